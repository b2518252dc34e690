#include "personnelcost/report/uHalvoniReportFile.h"

#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniMovementQuery.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uTLogger.h"

#include "foundation/uPropertyStream.h"
#include "foundation/uValueStream.h"
#include "foundation/utCrypt.h"
#include "platform/Codepages.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FileReplace.h"
#include "platform/PlatformHooks.h"
#include "reportengine/uCellPainter.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <array>
#include <cstring>

#ifdef __linux__
#include <fcntl.h>
#endif
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace HvdFileDetail {

constexpr int kColorLimitsSize = 88;
constexpr int kCellRecordSize = 256;
constexpr int kCellLetters = 2 * kCellRecordSize;
QString errorHeader()
{
    return u"Error!"_s;
}

// The cell key's keystream over one cell record. The scrambler's keystream depends only on
// the key and the position, so XOR-ing it is the same as scrambling each record, without
// an exponential per byte and cell.
const std::array<std::uint8_t, kCellRecordSize> &cellKeystream()
{
    static const std::array<std::uint8_t, kCellRecordSize> stream = [] {
        std::array<std::uint8_t, kCellRecordSize> zero{};
        ScrambleBuffer(zero, CryptKeys::ReportCells);
        return zero;
    }();
    return stream;
}

// The cell text as its 256-byte short-string record (Windows-1252, cut to 255
// characters, the rest 0), scrambled to 512 letters, stored as the long string value
// the writer makes of them: the tag, the length and the letters (all below 128).
using CellValue = std::array<char, 5 + kCellLetters>;
void cellValue(const QString &text, CellValue &value)
{
    std::array<std::uint8_t, kCellRecordSize> record{};
    const qsizetype n = std::min<qsizetype>(text.size(), 255);
    for (qsizetype i = 0; i < n; ++i)
        record[size_t(i + 1)] = std::uint8_t(Cp1252::fromUnicode(text.at(i)));
    record[0] = std::uint8_t(n);
    value[0] = char(TValueType::vaLString);
    qToLittleEndian<qint32>(kCellLetters, value.data() + 1);
    const auto &ks = cellKeystream();
    char *out = value.data() + 5;
    for (int i = 0; i < kCellRecordSize; ++i) {
        const std::uint8_t b = record[size_t(i)] ^ ks[size_t(i)];
        out[2 * i] = char('A' + (b >> 4));
        out[2 * i + 1] = char('A' + (b & 0x0F));
    }
}

// The text of a cell record's letters; a text of the wrong length gives the empty text.
QString cellText(const char *letters, qsizetype size)
{
    if (size != kCellLetters)
        return {};
    const auto &ks = cellKeystream();
    std::array<std::uint8_t, kCellRecordSize> record;
    for (int i = 0; i < kCellRecordSize; ++i)
        record[size_t(i)] =
            std::uint8_t(16 * (letters[2 * i] - 'A') + (letters[2 * i + 1] - 'A')) ^ ks[size_t(i)];
    QString text(record[0], Qt::Uninitialized);
    for (int i = 0; i < record[0]; ++i)
        text[i] = Cp1252::toUnicode(char(record[size_t(i + 1)]));
    return text;
}

// A cell's letters as any string value. The usual long string is read into a buffer of
// the reader's own, without a copy per cell.
QString readCellText(TValueReader &r, std::array<char, kCellLetters> &buffer)
{
    if (r.NextValue() != TValueType::vaLString) {
        const QByteArray letters = r.ReadAnsiString();
        return cellText(letters.constData(), letters.size());
    }
    r.ReadValue();
    std::array<char, 4> length;
    r.Read(length.data(), 4);
    const qint32 n = qFromLittleEndian<qint32>(length.data());
    if (n != kCellLetters) {
        if (n < 0)
            throw EReadError(
                u"Ungültige Länge %1 in der Berichtsdatei bei Position %2."_s.arg(n).arg(
                    r.Position()));
        r.ReadRawBytes(n); // checked against the bytes left
        return {};
    }
    r.Read(buffer.data(), n);
    return cellText(buffer.data(), n);
}

// The stored header values of a report.
struct Header
{
    int FileId = 0;
    int YearPeriodFrom = 0;
    int YearPeriodTo = 0;
    int RowCount = 1;
    int ColCount = 1;
    bool ShowOutline = true;
    bool AutoCalc = false;
    int LevelIndent = 0;
    int HeaderLines = 0;
    int LeftMarginLines = 0;
    int MarginTop = 10;
    int MarginLeft = 10;
    int MarginBottom = 10;
    int MarginRight = 10;
    QByteArray ColorLimits;
    int SingleLineFilter = 0;
    double SingleLineFValue = 0;
    QString ReportTitle;
    bool FixWindow = false;
    TDateTime ReportDate = 0;
    int DurationBase = 0;
    bool SuppressNullValues = false;
    quint8 PrinterOrientation = 0;
    int ReportPeriod = 0;
    int FteBase = 0;
    bool IgnoreNebenKst = false;
    bool PrintFilename = true;
    bool UseArbeitnehmerBstArk = false;
    double PrintScale = 1.0;
};

Header headerOf(const THalvoniGrid &g)
{
    Header h;
    h.FileId = g.FileId;
    h.YearPeriodFrom = g.YearPeriodFrom();
    h.YearPeriodTo = g.YearPeriodTo();
    h.RowCount = g.RowCount();
    h.ColCount = g.ColCount();
    h.ShowOutline = g.ShowOutline();
    h.AutoCalc = g.AutoCalc();
    h.LevelIndent = g.LevelIndent();
    h.HeaderLines = g.HeaderLines();
    h.LeftMarginLines = g.LeftMarginLines();
    h.MarginTop = g.MarginTop();
    h.MarginLeft = g.MarginLeft();
    h.MarginBottom = g.MarginBottom();
    h.MarginRight = g.MarginRight();
    h.ColorLimits = g.ColorLimits();
    h.SingleLineFilter = int(g.SingleLineFilter());
    h.SingleLineFValue = g.SingleLineFValue();
    h.ReportTitle = g.ReportTitle();
    h.FixWindow = g.FixWindow();
    h.ReportDate = g.ReportDate();
    h.DurationBase = g.DurationBase();
    h.SuppressNullValues = g.SuppressNullValues();
    h.PrinterOrientation = g.PrinterOrientation();
    h.ReportPeriod = g.ReportPeriod();
    h.FteBase = g.FteBase();
    h.IgnoreNebenKst = g.IgnoreNebenKst();
    h.PrintFilename = g.PrintFilename();
    h.UseArbeitnehmerBstArk = g.UseArbeitnehmerBstArk();
    h.PrintScale = g.PrintScale();
    return h;
}

void writeFilterItem(TValueWriter &w, const THvdFilterItem &item, bool withPlace)
{
    w.WriteString(item.DataField);
    w.WriteInteger(item.Operation);
    w.WriteString(item.FromValue);
    w.WriteString(item.ToValue);
    if (withPlace) {
        w.WriteInteger(item.Column);
        w.WriteInteger(item.Row);
    }
}

THvdFilterItem readFilterItem(TValueReader &r, bool withPlace)
{
    THvdFilterItem item;
    item.DataField = r.ReadString();
    item.Operation = r.ReadInteger();
    item.FromValue = r.ReadString();
    item.ToValue = r.ReadString();
    if (withPlace) {
        item.Column = r.ReadInteger();
        item.Row = r.ReadInteger();
    }
    return item;
}

// The progress display of a long step (only while a view shows the grid), advanced at
// most every 800 ms.
class Progress
{
public:
    explicit Progress(const THalvoniGrid &grid)
    {
        if (grid.Visible)
            m_sink = grid.Host().CreateProgress();
    }
    ~Progress()
    {
        if (m_sink)
            m_sink->Finish();
    }
    void Start(int max, const QString &caption, int intervalMs = 800)
    {
        m_interval = intervalMs;
        m_pending = 0;
        m_last = Now();
        if (m_sink)
            m_sink->Start(max, caption);
    }
    void Step()
    {
        if (!m_sink)
            return;
        ++m_pending;
        const TDateTime now = Now();
        if ((now - m_last) * 86400000.0 >= m_interval) {
            m_sink->Step(m_pending);
            m_pending = 0;
            m_last = now;
        }
    }

private:
    std::unique_ptr<Platform::IProgressSink> m_sink;
    int m_interval = 800;
    int m_pending = 0;
    TDateTime m_last = 0;
};

// ---- writing ------------------------------------------------------------------------------

// A large report file goes to the disk while the rest is still being written: every few
// megabytes, what was written so far is handed to the disk without waiting for it, so
// that the save file's closing sync finds little left to do. Other devices (memory
// streams) are left alone.
class EarlyWriteback
{
public:
    explicit EarlyWriteback(QIODevice &device)
    {
#ifdef __linux__
        if (auto *file = qobject_cast<QFileDevice *>(&device))
            m_file = file->handle() >= 0 ? file : nullptr;
#else
        (void)device;
#endif
    }
    void Step(TValueWriter &w)
    {
#ifdef __linux__
        if (!m_file || w.Position() - m_done < kStep)
            return;
        w.FlushBuffer();
        if (!m_file->flush())
            return; // the writer reports the failure with its next write
        const qint64 end = w.Position();
        ::sync_file_range(m_file->handle(), m_done, end - m_done, SYNC_FILE_RANGE_WRITE);
        m_done = end;
#else
        (void)w;
#endif
    }

private:
    static constexpr qint64 kStep = 8 << 20;
    QFileDevice *m_file = nullptr;
    qint64 m_done = 0;
};

// What a line without a row object (an empty line) and a column without a column object (a
// plain one) are saved as.
std::unique_ptr<TPersRowObject> standInRow(THalvoniGrid &g)
{
    auto space = std::make_unique<TPersRowObject>(&g);
    space->SetPanelType(HalvoniPanelDefs::ptSpace);
    return space;
}

std::unique_ptr<TPersColObject> standInColumn(THalvoniGrid &g, int c)
{
    return std::make_unique<TPersColObject>(&g, c);
}

// The lines and columns without an object take the stand-in they are saved as, so that the
// report shows what its file holds; while an evaluation runs it writes the grid alone, and
// the stand-ins are saved without being placed.
void placeStandIns(THalvoniGrid &g)
{
    const auto missing = [&g] {
        for (int r = 1; r < g.RowCount(); ++r)
            if (!g.GetRowObject(r))
                return true;
        for (int c = 1; c < g.ColCount(); ++c)
            if (!g.GetColObject(c))
                return true;
        return false;
    };
    if (g.ChangesRefused() || !missing())
        return;
    const THalvoniGridChange change(g, u"Speichern");
    if (!change)
        return;
    for (int r = 1; r < g.RowCount(); ++r)
        if (!g.GetRowObject(r))
            g.SetRowObject(change.Write(), r, standInRow(g));
    for (int c = 1; c < g.ColCount(); ++c)
        if (!g.GetColObject(c))
            g.SetColObject(change.Write(), c, standInColumn(g, c));
}

// Writes a report part by part, one member function per part of ReportReader (writeCells
// beside readCells, ...), called by Run in the sequence the reader's Run reads them.
class ReportWriter
{
public:
    ReportWriter(QIODevice &device, IHvdFilterLists *lists, THvdStreamKind kind, Progress &progress)
        : m_device(device), m_w(device), m_lists(lists), m_kind(kind), m_progress(progress)
    {
        // The cells alone are half a kilobyte each: the file goes out in pieces of 16 KB, the
        // file device's own chunk (a larger piece it splits, moving the rest for each chunk).
        m_w.SetBufferSize(16384);
    }

    void Run(THalvoniGrid &g)
    {
        TLogger &log = Logger();
        writeHeader(g);
        log.EndTransaction(false);
        writeCells(g);
        writeRowObjects(g);
        writeColumnObjects(g);
        writeRowHeights(g);
        writeColWidths(g);
        if (m_kind == THvdStreamKind::Snapshot) {
            writeViewState(g.ViewState());
            writeExecutedFlags(g);
        }
        m_w.FlushBuffer();
    }

private:
    // Fields 1 to 29; the grid's FileId becomes the build number.
    void writeHeader(THalvoniGrid &g)
    {
        g.FileId = THalvoniGrid::GetBuildNumber();
        const Header h = headerOf(g);
        m_w.WriteInteger(h.FileId);
        m_w.WriteInteger(h.YearPeriodFrom);
        m_w.WriteInteger(h.YearPeriodTo);
        m_w.WriteInteger(h.RowCount);
        m_w.WriteInteger(h.ColCount);
        m_w.WriteBoolean(h.ShowOutline);
        m_w.WriteBoolean(h.AutoCalc);
        m_w.WriteInteger(h.LevelIndent);
        m_w.WriteInteger(h.HeaderLines);
        m_w.WriteInteger(h.LeftMarginLines);
        m_w.WriteInteger(h.MarginTop);
        m_w.WriteInteger(h.MarginLeft);
        m_w.WriteInteger(h.MarginBottom);
        m_w.WriteInteger(h.MarginRight);
        QByteArray limits = h.ColorLimits.left(kColorLimitsSize);
        limits.append(QByteArray(kColorLimitsSize - limits.size(), '\0'));
        m_w.WriteRawBytes(limits);
        m_w.WriteInteger(h.SingleLineFilter);
        m_w.WriteFloat(h.SingleLineFValue);
        // (the old filter block of files before id 60 is never written)
        m_w.WriteString(h.ReportTitle);
        m_w.WriteInteger(h.FixWindow ? 1 : 0);
        writeGeneralFilter(h);
        m_w.WriteInteger(h.DurationBase);
        m_w.WriteBoolean(h.SuppressNullValues);
        m_w.WriteInteger(h.PrinterOrientation);
        m_w.WriteInteger(h.ReportPeriod);
        m_w.WriteInteger(h.FteBase);
        m_w.WriteBoolean(h.IgnoreNebenKst);
        m_w.WriteBoolean(h.PrintFilename);
        m_w.WriteBoolean(h.UseArbeitnehmerBstArk);
        m_w.WriteFloat(h.PrintScale);
    }

    // The report date and the general filter's cells (none without a general filter list).
    void writeGeneralFilter(const Header &h)
    {
        m_w.WriteDate(h.ReportDate);
        IHvdFilterList *general = m_lists ? m_lists->GeneralFilter() : nullptr;
        const int count = general ? general->Count() : 0;
        m_w.WriteInteger(count);
        for (int i = 0; i < count; ++i)
            writeFilterItem(m_w, general->Item(i), true);
    }

    // Field 30: every cell's scrambled text and frame word, row by row.
    void writeCells(const THalvoniGrid &g)
    {
        const int rows = g.RowCount();
        const int cols = g.ColCount();
        m_progress.Start(rows, u"Speichere Zellinhalte..."_s, 1600);
        CellValue cell;
        EarlyWriteback writeback(m_device);
        for (int r = 1; r < rows; ++r) {
            for (int c = 1; c < cols; ++c) {
                cellValue(g.Cells(c, r), cell);
                m_w.Write(cell.data(), qint64(cell.size()));
                m_w.WriteInteger(qint32(g.FrameWord(c, r)));
            }
            writeback.Step(m_w);
            m_progress.Step();
        }
    }

    // Field 31: a line's record each; a line without a row object gets an empty line's.
    void writeRowObjects(THalvoniGrid &g)
    {
        TLogger &log = Logger();
        const int rows = g.RowCount();
        m_progress.Start(rows, u"Speichere Zeilenobjekte..."_s);
        for (int r = 1; r < rows; ++r) {
            log.BeginTransaction(u"Speichere Zeilenobjekte, Zelle "_s + QString::number(r));
            const TPersRowObject *row = g.GetRowObject(r);
            const std::unique_ptr<TPersRowObject> standIn = row ? nullptr : standInRow(g);
            WriteQObjectComponent(m_w, row ? *row : *standIn);
            log.EndTransaction(false);
            m_progress.Step();
        }
    }

    // Field 32: a column's record each with its filter lists; a column without a column
    // object gets a plain one's.
    void writeColumnObjects(THalvoniGrid &g)
    {
        const int cols = g.ColCount();
        m_progress.Start(cols, u"Speichere Spalten-Objekte..."_s);
        for (int c = 1; c < cols; ++c) {
            writeColumn(g, c);
            m_progress.Step();
        }
    }

    void writeColumn(THalvoniGrid &g, int c)
    {
        const std::unique_ptr<TPersColObject> standIn =
            g.GetColObject(c) ? nullptr : standInColumn(g, c);
        TPersColObject *col = standIn ? standIn.get() : g.GetColObject(c);
        WriteQObjectComponent(m_w, *col);
        if (auto *group = qobject_cast<TPersColObjGroup *>(col)) {
            IHvdFilterList *list = m_lists ? m_lists->SubGroups(*group) : nullptr;
            m_w.WriteString(list ? list->OthersCaption() : u"Sonstige"_s);
            m_w.WriteBoolean(list ? list->OthersActive() : true);
            writeListItems(list);
        } else if (auto *range = qobject_cast<TPersColObjRange *>(col)) {
            writeListItems(m_lists ? m_lists->ValueFilters(*range) : nullptr);
        }
    }

    // A column's filter list; nullptr: written empty.
    void writeListItems(IHvdFilterList *list)
    {
        const int n = list ? list->Count() : 0;
        m_w.WriteInteger(n);
        for (int i = 0; i < n; ++i)
            writeFilterItem(m_w, list->Item(i), false);
    }

    // Fields 33 and 34.
    void writeRowHeights(const THalvoniGrid &g)
    {
        m_progress.Start(g.RowCount(), u"Speichere Zeilenhöhen..."_s);
        for (int r = 1; r < g.RowCount(); ++r)
            m_w.WriteInteger(g.RowHeights(r));
    }

    void writeColWidths(const THalvoniGrid &g)
    {
        m_progress.Start(g.ColCount(), u"Speichere Spaltenbreiten..."_s);
        for (int c = 1; c < g.ColCount(); ++c)
            m_w.WriteInteger(g.ColWidths(c));
    }

    // Field 35, snapshots only: the view's state whole, then the Executed flags.
    void writeViewState(const THalvoniViewState &v)
    {
        m_w.WriteInteger(v.Col);
        m_w.WriteInteger(v.Row);
        m_w.WriteInteger(v.Selection.Top);
        m_w.WriteInteger(v.Selection.Left);
        m_w.WriteInteger(v.Selection.Bottom);
        m_w.WriteInteger(v.Selection.Right);
        m_w.WriteInteger(v.TopRow);
        m_w.WriteInteger(v.LeftCol);
    }

    void writeExecutedFlags(THalvoniGrid &g)
    {
        for (int r = 1; r < g.RowCount(); ++r)
            m_w.WriteBoolean(g.GetRowObject(r)->Executed());
        for (int c = 1; c < g.ColCount(); ++c)
            m_w.WriteBoolean(g.GetColObject(c)->Executed());
    }

    QIODevice &m_device;
    TValueWriter m_w;
    IHvdFilterLists *m_lists;
    THvdStreamKind m_kind;
    Progress &m_progress;
};

void writeReport(THalvoniGrid &g, QIODevice &device, IHvdFilterLists *lists, THvdStreamKind kind)
{
    placeStandIns(g);
    TLogger &log = Logger();
    log.BeginTransaction(u"Speiche Gridangaben"_s);
    Progress progress(g);
    progress.Start(1, u"Speichere Grid..."_s);
    // a memory stream grows once, not in steps of the writer's buffer
    if (auto *buffer = qobject_cast<QBuffer *>(&device))
        buffer->buffer().reserve(qsizetype(buffer->pos() +
                                           qint64(g.RowCount()) * g.ColCount() * 522 +
                                           qint64(g.RowCount() + g.ColCount()) * 512 + 4096));
    ReportWriter(device, lists, kind, progress).Run(g);
    log.EndTransaction(true);
}

// ---- reading ------------------------------------------------------------------------------

struct StagedList
{
    TPersColObject *column = nullptr;
    bool subGroups = false;
    QString othersCaption;
    bool othersActive = true;
    std::vector<THvdFilterItem> items;
};

// What a stream holds, read completely before anything of it is put in place.
struct Staged
{
    Header header;
    bool hasGeneralFilter = false;
    bool convertOldFilter = false;
    std::vector<THvdFilterItem> general;
    std::unique_ptr<THalvoniGrid> grid; // cells, objects and sizes
    std::vector<StagedList> columnLists;
    std::optional<THalvoniViewState> viewState; // snapshots only
};

// A change of the staged worksheet: the reader's own, which no one else sees and no run
// refuses.
class TStagedChange : public THalvoniGridChange
{
public:
    explicit TStagedChange(Staged &s) : THalvoniGridChange(*s.grid, u"Öffnen") {}
};

class ReportReader
{
public:
    ReportReader(QIODevice &device, IHvdFilterLists *lists, THvdStreamKind kind, Progress &progress)
        : m_device(device), m_r(device), m_lists(lists), m_kind(kind), m_progress(progress)
    {}

    // The parts in the order ReportWriter::Run writes them.
    void Run(Staged &s)
    {
        readHeader(s);
        readCells(s);
        readRowObjects(s);
        readColumnObjects(s);
        readRowHeights(s);
        readColWidths(s);
        if (m_kind == THvdStreamKind::Snapshot) {
            readViewState(s);
            readExecutedFlags(s);
        }
    }

private:
    qint64 bytesLeft() const { return m_device.size() - m_r.Position(); }

    // A count of items that each take at least minBytes must fit in what is left.
    void checkCount(qint64 count, qint64 minBytes, const QString &what)
    {
        if (count < 0 || count > bytesLeft() / minBytes)
            throw EReadError(
                u"Ungültige Anzahl %1 (%2) in der Berichtsdatei bei Position %3."_s.arg(count)
                    .arg(what)
                    .arg(m_r.Position()));
    }

    IHvdFilterList *generalFilter()
    {
        IHvdFilterList *list = m_lists ? m_lists->GeneralFilter() : nullptr;
        if (!list)
            throw Exception(u"Objekt \"fFilterDefinion\" existiert nicht!"_s);
        return list;
    }

    void readHeader(Staged &s)
    {
        Header &h = s.header;
        const int id = m_r.ReadInteger();
        if (id < 1)
            throw EReadError(u"Die Datei ist keine Berichtsdatei (Dateikennung %1)."_s.arg(id));
        if (id > THalvoniGrid::GetBuildNumber())
            throw EReadError(u"THalvoniGrid.LoadFromFile FileId "_s + QString::number(id) +
                             u" nicht implementiert."_s);
        h.FileId = id;
        h.YearPeriodFrom = m_r.ReadInteger();
        h.YearPeriodTo = m_r.ReadInteger();
        h.RowCount = m_r.ReadInteger();
        h.ColCount = m_r.ReadInteger();
        // every cell takes at least 4 bytes, every row and column at least 10
        const qint64 left = bytesLeft();
        const qint64 rows = qint64(h.RowCount) - 1;
        const qint64 cols = qint64(h.ColCount) - 1;
        if (rows < 0 || cols < 0 || rows > left / 10 || cols > left / 10 ||
            (cols > 0 && rows > (left - 10 * (rows + cols)) / (4 * cols)))
            throw EReadError(
                u"Ungültige Größe %1 x %2 in der Berichtsdatei bei Position %3."_s.arg(h.RowCount)
                    .arg(h.ColCount)
                    .arg(m_r.Position()));
        h.ShowOutline = m_r.ReadBoolean();
        h.AutoCalc = m_r.ReadBoolean();
        h.LevelIndent = m_r.ReadInteger();
        h.HeaderLines = m_r.ReadInteger();
        h.LeftMarginLines = m_r.ReadInteger();
        h.MarginTop = m_r.ReadInteger();
        h.MarginLeft = m_r.ReadInteger();
        h.MarginBottom = m_r.ReadInteger();
        h.MarginRight = m_r.ReadInteger();
        h.ColorLimits = m_r.ReadRawBytes(kColorLimitsSize);
        const qint64 at = m_r.Position();
        h.SingleLineFilter = m_r.ReadInteger();
        if (h.SingleLineFilter < 0 || h.SingleLineFilter > 3)
            throw EReadError(
                u"Ungültiger Einzeilenfilter %1 in der Berichtsdatei bei Position %2."_s
                    .arg(h.SingleLineFilter)
                    .arg(at));
        h.SingleLineFValue = m_r.ReadFloat();

        if (id >= 2 && id <= HvdFileIds::LastOldFilterBlock)
            readOldFilterBlock(s);
        if (id >= HvdFileIds::FirstTitle)
            h.ReportTitle = m_r.ReadString();
        if (id >= HvdFileIds::FirstFixWindow)
            h.FixWindow = m_r.ReadInteger() != 0;
        if (id >= HvdFileIds::FirstReportDate)
            readGeneralFilter(s);
        if (id >= HvdFileIds::FirstDurationBase) {
            h.DurationBase = m_r.ReadInteger();
            h.SuppressNullValues = m_r.ReadBoolean();
        }
        if (id >= HvdFileIds::FirstOrientation)
            h.PrinterOrientation = m_r.ReadInteger() != 0 ? 1 : 0;
        if (id >= HvdFileIds::FirstFixWindow)
            h.ReportPeriod = m_r.ReadInteger();
        if (id >= HvdFileIds::FirstFteBase) {
            h.FteBase = m_r.ReadInteger();
            h.IgnoreNebenKst = m_r.ReadBoolean();
        }
        h.PrintFilename = id >= HvdFileIds::FirstPrintFilename ? m_r.ReadBoolean() : false;
        h.UseArbeitnehmerBstArk =
            id >= HvdFileIds::FirstUseArbeitnehmerBstArk ? m_r.ReadBoolean() : false;
        if (id >= HvdFileIds::FirstPrintScale)
            h.PrintScale = m_r.ReadFloat();
    }

    // The report date and the general filter's cells (id 60 on).
    void readGeneralFilter(Staged &s)
    {
        generalFilter();
        s.header.ReportDate = m_r.ReadDate();
        const int n = m_r.ReadInteger();
        checkCount(n, 12, u"Filterzellen"_s);
        s.general.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const qint64 cellAt = m_r.Position();
            s.general.push_back(readFilterItem(m_r, true));
            checkGeneralCell(s.general.back(), i + 1, n, cellAt);
        }
        s.hasGeneralFilter = true;
    }

    // A general filter cell sits in one of the filter grid's columns and in a row that the
    // cells can fill (every row holds a cell of each bound column), and names one of the
    // operations; the operation is checked before it is narrowed to the cell's byte.
    void checkGeneralCell(const THvdFilterItem &item, int number, int count, qint64 at)
    {
        auto refuse = [&](const QString &why) {
            throw EReadError(
                u"Ungültige Filterbedingung %1 in der Berichtsdatei bei Position %2: %3"_s
                    .arg(number)
                    .arg(at)
                    .arg(why));
        };
        if (item.Column < 1 || item.Column > TFilterGrid::DataColCount)
            refuse(u"ungültige Spalte (%1)."_s.arg(item.Column));
        if (item.Row < 1 || item.Row > count)
            refuse(u"ungültige Zeile (%1)."_s.arg(item.Row));
        if (item.Operation < -1 || item.Operation >= FilterOperationCount)
            refuse(u"ungültige Operation (%1)."_s.arg(item.Operation));
    }

    // Files before id 60: per data field its filter texts, turned into filter cells.
    void readOldFilterBlock(Staged &s)
    {
        const int fields = m_r.ReadInteger();
        checkCount(fields, 4, u"Filterfelder"_s);
        for (int f = 0; f < fields; ++f) {
            const QString field = m_r.ReadString();
            const int texts = m_r.ReadInteger();
            checkCount(texts, 2, u"Filtertexte"_s);
            for (int k = 1; k <= texts; ++k) {
                const QString text = m_r.ReadString().trimmed();
                std::vector<THvdFilterCondition> conditions;
                if (!text.isEmpty()) {
                    generalFilter();
                    conditions = m_lists->ParseFilterText(text);
                }
                if (conditions.empty())
                    s.general.push_back({field, -1, {}, {}, 0, k});
                for (const THvdFilterCondition &cond : conditions)
                    s.general.push_back(
                        {field, cond.Operation, cond.FromValue, cond.ToValue, 0, k});
            }
            if (!field.isEmpty()) {
                for (int k = texts + 1; k <= 3; ++k)
                    s.general.push_back({field, -1, {}, {}, 0, k});
            }
        }
        if (!s.general.empty()) {
            generalFilter();
            s.convertOldFilter = true;
        }
    }

    // Field 30 into the staged worksheet, made at the header's size.
    void readCells(Staged &s)
    {
        const Header &h = s.header;
        s.grid = std::make_unique<THalvoniGrid>();
        const TStagedChange staged(s);
        const THalvoniGridWrite &w = staged.Write();
        THalvoniGrid &g = *s.grid;
        g.SetColCount(w, 1);
        g.SetRowCount(w, 1);
        g.SetColCount(w, h.ColCount);
        g.SetRowCount(w, h.RowCount);
        const bool scrambled = h.FileId >= HvdFileIds::FirstScrambledCells;
        std::array<char, kCellLetters> letters;
        m_progress.Start(h.RowCount, u"Lade Zeilen..."_s);
        for (int r = 1; r < h.RowCount; ++r) {
            for (int c = 1; c < h.ColCount; ++c) {
                g.SetCells(w, c, r, scrambled ? readCellText(m_r, letters) : m_r.ReadString());
                g.SetFrameWord(w, c, r, quint32(m_r.ReadInteger()));
            }
            m_progress.Step();
        }
    }

    // Field 31.
    void readRowObjects(Staged &s)
    {
        const TStagedChange staged(s);
        THalvoniGrid &g = *s.grid;
        m_progress.Start(g.RowCount(), u"Generiere Zeilen..."_s);
        for (int r = 1; r < g.RowCount(); ++r) {
            m_progress.Step();
            auto created = std::make_unique<TPersRowObject>(&g);
            TPersRowObject *row = created.get();
            g.SetRowObject(staged.Write(), r, std::move(created));
            ReadComponentClassName(m_r); // the line's object is always a row object
            const QStringList problems = ReadQObjectRecord(m_r, *row);
            if (!problems.isEmpty())
                throw EReadError(u"Zeile %1 der Berichtsdatei: %2"_s.arg(r).arg(problems.first()));
        }
    }

    // Field 32.
    void readColumnObjects(Staged &s)
    {
        m_progress.Start(s.grid->ColCount(), u"Generiere Spalten..."_s);
        for (int c = 1; c < s.grid->ColCount(); ++c) {
            readColumn(s, c);
            m_progress.Step();
        }
    }

    void readColumn(Staged &s, int c)
    {
        const TStagedChange staged(s);
        THalvoniGrid &g = *s.grid;
        const int id = s.header.FileId;
        const qint64 at = m_r.Position();
        const QString className = ReadComponentClassName(m_r);
        const TPersColObjectFactory factory = FindPersColObjectClass(className);
        QStringList problems;
        TPersColObject *col = nullptr;
        if (!factory) {
            // the record is skipped whole; the column keeps a plain object
            SkipComponentRecord(m_r);
            auto plain = std::make_unique<TPersColObject>(&g, c);
            col = plain.get();
            col->TakeColumnName(errorHeader());
            col->SetCaption(errorHeader());
            g.SetColObject(staged.Write(), c, std::move(plain));
            problems << u"Unbekannte Spaltenklasse %1 bei Position %2."_s.arg(className).arg(at);
        } else {
            std::unique_ptr<TPersColObject> made = factory(&g, c);
            col = made.get();
            g.SetColObject(staged.Write(), c, std::move(made));
            problems = ReadQObjectRecord(m_r, *col);
        }
        if (id >= HvdFileIds::FirstColumnLists) {
            if (qobject_cast<TPersColObjGroup *>(col)) {
                StagedList list{col, true, {}, true, {}};
                list.othersCaption = m_r.ReadString();
                list.othersActive = m_r.ReadBoolean();
                readListItems(list);
                s.columnLists.push_back(std::move(list));
            } else if (qobject_cast<TPersColObjRange *>(col)) {
                StagedList list{col, false, {}, true, {}};
                readListItems(list);
                s.columnLists.push_back(std::move(list));
            }
        }
        if (id < HvdFileIds::FirstFixWindow) {
            col->TakeColumnName(col->Caption());
            if (auto *group = qobject_cast<TPersColObjGroup *>(col))
                group->SetSumShowType(MorvekPersonalstamm32TypeDef::sstHeader);
            if (auto *info = qobject_cast<TPersColObjPersonInfo *>(col))
                info->SetFieldText(info->FieldText().replace(u"}"_s, u"_NurWert}"_s));
        }
        if (problems.isEmpty()) {
            g.SetCells(staged.Write(), c, 0, col->ColumnName());
        } else {
            g.SetCells(staged.Write(), c, 0, errorHeader());
            Platform::Trace(11, u"Spalte %1 der Berichtsdatei nicht lesbar"_s.arg(c),
                            problems.join(u'\n'));
        }
    }

    void readListItems(StagedList &list)
    {
        const int n = m_r.ReadInteger();
        checkCount(n, 8, u"Filterzellen"_s);
        list.items.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            list.items.push_back(readFilterItem(m_r, false));
    }

    // Fields 33 and 34.
    void readRowHeights(Staged &s)
    {
        const TStagedChange staged(s);
        THalvoniGrid &g = *s.grid;
        m_progress.Start(g.RowCount(), u"Lade Zeilenbreiten..."_s);
        for (int r = 1; r < g.RowCount(); ++r) {
            g.SetRowHeights(staged.Write(), r, m_r.ReadInteger());
            m_progress.Step();
        }
    }

    void readColWidths(Staged &s)
    {
        const TStagedChange staged(s);
        THalvoniGrid &g = *s.grid;
        m_progress.Start(g.ColCount(), u"Lade Spaltenbreiten..."_s);
        for (int c = 1; c < g.ColCount(); ++c) {
            g.SetColWidths(staged.Write(), c, m_r.ReadInteger());
            m_progress.Step();
        }
    }

    // Field 35, snapshots only.
    void readViewState(Staged &s)
    {
        THalvoniViewState v;
        v.Col = m_r.ReadInteger();
        v.Row = m_r.ReadInteger();
        v.Selection.Top = m_r.ReadInteger();
        v.Selection.Left = m_r.ReadInteger();
        v.Selection.Bottom = m_r.ReadInteger();
        v.Selection.Right = m_r.ReadInteger();
        v.TopRow = m_r.ReadInteger();
        v.LeftCol = m_r.ReadInteger();
        s.viewState = v;
    }

    void readExecutedFlags(Staged &s)
    {
        THalvoniGrid &g = *s.grid;
        for (int r = 1; r < g.RowCount(); ++r)
            g.GetRowObject(r)->SetExecuted(m_r.ReadBoolean());
        for (int c = 1; c < g.ColCount(); ++c)
            g.GetColObject(c)->SetExecuted(m_r.ReadBoolean());
    }

    QIODevice &m_device;
    TValueReader m_r;
    IHvdFilterLists *m_lists;
    THvdStreamKind m_kind;
    Progress &m_progress;
};

void applyHeader(const THalvoniGridWrite &write, const Header &h)
{
    THalvoniGrid &g = write.Grid();
    g.FileId = h.FileId;
    g.SetYearPeriodFrom(write, h.YearPeriodFrom);
    g.SetYearPeriodTo(write, h.YearPeriodTo);
    g.SetShowOutline(write, h.ShowOutline);
    g.SetAutoCalc(write, h.AutoCalc);
    g.SetLevelIndent(write, h.LevelIndent);
    g.SetHeaderLines(write, h.HeaderLines);
    g.SetLeftMarginLines(write, h.LeftMarginLines);
    g.SetMargins(write, {h.MarginLeft, h.MarginTop, h.MarginRight, h.MarginBottom});
    g.SetColorLimits(write, h.ColorLimits);
    g.SetSingleLineFilter(write, THalvoniGrid::TSingleLineFilter(h.SingleLineFilter));
    g.SetSingleLineFValue(write, h.SingleLineFValue);
    g.SetReportTitle(write, h.ReportTitle);
    g.SetFixWindow(write, h.FixWindow);
    g.SetReportDate(write, h.ReportDate);
    g.SetDurationBase(write, h.DurationBase);
    g.SetSuppressNullValues(write, h.SuppressNullValues);
    g.SetPrinterOrientation(write, h.PrinterOrientation);
    g.SetReportPeriod(write, h.ReportPeriod);
    g.SetFteBase(write, h.FteBase);
    g.SetIgnoreNebenKst(write, h.IgnoreNebenKst);
    g.SetPrintFilename(write, h.PrintFilename);
    g.SetUseArbeitnehmerBstArk(write, h.UseArbeitnehmerBstArk);
    g.SetPrintScale(write, h.PrintScale);
}

// Puts what was read in place of the grid's report.
// Field names of group columns and filter cells later go into the movement query's SQL:
// a file may name only fields of the data-field table (empty names stay empty).
void checkFieldNames(const Staged &s)
{
    auto check = [](const QString &name) {
        if (!name.isEmpty() && !IsMovementFieldName(name))
            throw EReadError(u"Der Bericht nennt das Feld \"%1\", das kein bekanntes Datenfeld "
                             u"ist, und wurde nicht geladen."_s.arg(name));
    };
    for (int c = 1; c < s.grid->ColCount(); ++c)
        if (const auto *group = qobject_cast<const TPersColObjGroup *>(s.grid->GetColObject(c)))
            check(group->DataFieldName());
    for (const THvdFilterItem &item : s.general)
        check(item.DataField);
    for (const StagedList &list : s.columnLists)
        if (!list.subGroups) // a sub-group's DataField is its name
            for (const THvdFilterItem &item : list.items)
                check(item.DataField);
}

void apply(const THalvoniGridWrite &write, Staged &s, IHvdFilterLists *lists, THvdStreamKind kind)
{
    THalvoniGrid &g = write.Grid();
    THalvoniGrid &from = *s.grid;
    // the staged worksheet is the reader's own: no one else sees it, no run refuses it
    const TStagedChange staged(s);
    const int rows = from.RowCount();
    const int cols = from.ColCount();
    g.SnapshotsSuspended = true;
    g.SetColCount(write, 1);
    g.SetRowCount(write, 1);
    // a snapshot brings back the view's state it was taken with, whole; a file keeps none,
    // so its report starts on its first cell, scrolled home, as a new report does
    g.SetViewState(s.viewState ? *s.viewState : THalvoniViewState{});
    g.SetColCount(write, cols);
    g.SetRowCount(write, rows);
    g.TakeCells(write, staged.Write()); // the same size: it cannot fail
    for (int r = 1; r < rows; ++r) {
        g.SetRowObject(write, r, from.TakeRowObject(staged.Write(), r));
        g.SetRowHeights(write, r, from.RowHeights(r));
    }
    for (int c = 1; c < cols; ++c) {
        g.SetColObject(write, c, from.TakeColObject(staged.Write(), c));
        g.SetColWidths(write, c, from.ColWidths(c));
    }
    applyHeader(write, s.header);

    if (IHvdFilterList *general = lists ? lists->GeneralFilter() : nullptr) {
        general->Clear();
        for (const THvdFilterItem &item : s.general)
            general->Add(item);
        if (s.convertOldFilter)
            general->KonvertOlderVersions();
    }
    if (lists) {
        for (const StagedList &staged : s.columnLists) {
            IHvdFilterList *list =
                staged.subGroups
                    ? lists->SubGroups(*qobject_cast<TPersColObjGroup *>(staged.column))
                    : lists->ValueFilters(*qobject_cast<TPersColObjRange *>(staged.column));
            if (!list)
                continue;
            list->Clear();
            if (staged.subGroups) {
                list->SetOthersCaption(staged.othersCaption);
                list->SetOthersActive(staged.othersActive);
            }
            for (const THvdFilterItem &item : staged.items)
                list->Add(item);
        }
    }

    Progress progress(g);
    progress.Start(rows, u"Setze Zeilenhöhen..."_s);
    for (int r = 1; r < rows; ++r) {
        const TPersRowObject *row = g.GetRowObject(r);
        if (row->AutoHeight())
            g.SetRowHeights(write, r, row->GetAutoHeight(g));
        progress.Step();
    }
    if (kind == THvdStreamKind::File)
        g.SetChanged(false);
    progress.Start(1, u"Lade Druckeinstellungen..."_s);
    g.SnapshotStream.clear();
    g.SnapshotsSuspended = false;
}

// A report file being read: its size taken once at opening. The reader checks every length
// against the bytes left, and a plain file would ask the file system each time; a file
// that shrinks meanwhile just ends early, which the reader refuses.
class ReportFile : public QFile
{
public:
    using QFile::QFile;
    bool open(OpenMode mode) override
    {
        const bool ok = QFile::open(mode);
        m_size = ok ? QFile::size() : 0;
        return ok;
    }
    qint64 size() const override { return m_size; }

private:
    qint64 m_size = 0;
};

} // namespace HvdFileDetail

void SaveReportToStream(THalvoniGrid &Grid, QIODevice &Device, IHvdFilterLists *Lists,
                        THvdStreamKind Kind)
{
    RegisterReportStreamHints();
    HvdFileDetail::writeReport(Grid, Device, Lists, Kind);
    // an undo snapshot is no save: the report stays changed
    if (Kind == THvdStreamKind::File)
        Grid.SetChanged(false);
}

bool LoadReportFromStream(const THalvoniGridWrite &Write, QIODevice &Device, IHvdFilterLists *Lists,
                          THvdStreamKind Kind)
{
    THalvoniGrid &Grid = Write.Grid();
    if (!Device.isOpen() || !Device.isReadable())
        return false;
    RegisterReportStreamHints();
    // the reader checks counts against the bytes left, so it needs a device with a size
    std::unique_ptr<QBuffer> whole;
    QIODevice *device = &Device;
    if (Device.isSequential()) {
        whole = std::make_unique<QBuffer>();
        whole->setData(Device.readAll());
        whole->open(QIODevice::ReadOnly);
        device = whole.get();
    } else if (Kind == THvdStreamKind::Snapshot) {
        Device.seek(0);
    }
    HvdFileDetail::Staged staged;
    // what an older file lacks keeps the value the report had
    staged.header = HvdFileDetail::headerOf(Grid);
    {
        HvdFileDetail::Progress progress(Grid);
        progress.Start(1, u"Generiere Grid..."_s);
        HvdFileDetail::ReportReader reader(*device, Lists, Kind, progress);
        reader.Run(staged);
    }
    HvdFileDetail::checkFieldNames(staged);
    HvdFileDetail::apply(Write, staged, Lists, Kind);
    return true;
}

void SaveReportFile(THalvoniGrid &Grid, const QString &FileName, IHvdFilterLists *Lists,
                    const Platform::TReplaceOptions &Options)
{
    const bool changed = Grid.Changed();
    try {
        Platform::ReplaceFile(
            FileName,
            [&](QIODevice &device) {
                SaveReportToStream(Grid, device, Lists, THvdStreamKind::File);
            },
            Options);
    } catch (...) {
        Grid.SetChanged(changed);
        throw;
    }
}

void LoadReportFile(const THalvoniGridWrite &Write, const QString &FileName, IHvdFilterLists *Lists)
{
    HvdFileDetail::ReportFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(
            u"Die Datei %1 kann nicht geöffnet werden: %2"_s.arg(FileName, file.errorString()));
    try {
        LoadReportFromStream(Write, file, Lists, THvdStreamKind::File);
    } catch (Exception &e) {
        e.SetMessage(FileName + u": "_s + e.Message());
        throw;
    }
}

// A snapshot is taken when none is held, when the kind of change differs from the last one
// (kind 1, typing, never starts a new one), or when the last is more than 10 seconds old.
// The new snapshot is written over the held one in its buffer: a large report would
// otherwise fault in a fresh buffer of its whole size on every snapshot. A snapshot that
// fails midway leaves none rather than half of one.
void SaveUndoSnapshot(THalvoniGrid &Grid, quint8 Kind, IHvdFilterLists *Lists)
{
    if (Grid.SnapshotsSuspended)
        return;
    const TDateTime now = Now();
    const bool due = Grid.SnapshotStream.isEmpty() ||
                     (Kind != Grid.LastSnapshotKind && Kind != 1) ||
                     (now - Grid.LastSnapshotTime) * 86400.0 > 10.0;
    if (due) {
        Grid.LastSnapshotKind = Kind;
        // resize keeps the capacity; QBuffer would otherwise write over the old bytes and
        // leave a longer old snapshot's tail behind
        Grid.SnapshotStream.resize(0);
        try {
            QBuffer buffer(&Grid.SnapshotStream);
            buffer.open(QIODevice::WriteOnly);
            SaveReportToStream(Grid, buffer, Lists, THvdStreamKind::Snapshot);
            buffer.close();
        } catch (...) {
            Grid.SnapshotStream = QByteArray();
            throw;
        }
    }
    Grid.LastSnapshotTime = now;
}

bool HasUndoSnapshot(const THalvoniGrid &Grid)
{
    return !Grid.SnapshotStream.isEmpty();
}

void RegisterReportStreamHints()
{
    static const bool done = [] {
        RegisterFontStreamType();
        TStreamHints row;
        row.Colors = {"Color"};
        row.FontColors = {{"Font", "FontColor"}};
        RegisterStreamHints(TPersRowObject::staticMetaObject, row);

        TStreamHints column;
        // reading a name must not rename the references of the columns read before
        column.Setters = {{"ColumnName", [](QObject &o, const QVariant &v) {
                               static_cast<TPersColObject &>(o).TakeColumnName(v.toString());
                           }}};
        RegisterStreamHints(TPersColObject::staticMetaObject, column);

        TStreamHints group;
        group.Colors = {"RowColor"};
        group.FontColors = {{"RowFont", "RowFontColor"}};
        group.Enums = {
            {"AndruckArt", {u"aaWertBez"_s, u"aaNurWert"_s, u"aaNurBez"_s}},
            {"SumShowType", {u"sstBoth"_s, u"sstHeader"_s, u"sstFooter"_s, u"sstNone"_s}}};
        RegisterStreamHints(TPersColObjGroup::staticMetaObject, group);

        TStreamHints info;
        info.Enums = {{"ExcelNumberFormat", {u"xnfNumber"_s, u"xnfDatum"_s, u"xnfText"_s}}};
        RegisterStreamHints(TPersColObjPersonInfo::staticMetaObject, info);
        return true;
    }();
    (void)done;
}
