// The report stream of the balance grid (SaveToFile, LoadFromFile, CheckSave, NewReport) and
// its undo snapshots (SaveForUndo, Undo, Redo).
//
// A report is one stream in the filer encoding (foundation/uValueStream): a header of
// settings and locks, every cell's text and cell record, the row and column objects as
// component records (foundation/uPropertyStream), the sizes, the variables and the columns'
// property expressions. Version 24 is written; versions 1 to 24 are read, each with the
// header fields it has, and older layouts are converted after reading.
//
// Reading is all or nothing: the stream is read into a grid of its own and only swapped in
// when it was read completely. Every count, length and index from the stream is checked
// against the bytes left or its range before it is used; a damaged stream raises EReadError
// with a German message, and the report shown before stays as it was.
//
// The two passwords are only scrambled (foundation/utCrypt) and the cells can be read
// without them: the lock keeps honest users out, it protects nothing. They are never traced.

#include "balancepanel/uBalancePanel.h"

#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "expression/uVariables.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uPropertyStream.h"
#include "foundation/uTrace.h"
#include "foundation/uValueStream.h"
#include "foundation/uWindows.h"
#include "foundation/utCrypt.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Codepages.h"
#include "platform/Exception.h"
#include "platform/FileReplace.h"
#include "platform/PlatformHooks.h"
#include "platform/SysUtils.h"
#include "reportengine/uCellPainter.h"
#include "reportengine/uPropertyList.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCellMarker = -4;
// The largest row height or column width a report file takes, in pixels.
constexpr int kMaxSizePixels = 1000000;
constexpr char16_t kPropExprMarker[] = u"PropExpr";

// The frame codes of an old frame word's four bits.
constexpr std::array<quint8, 16> kOldFrameCodes{0, 3, 1, 2, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6};

// A password as the stream holds it: in Windows-1252, "?" for a character it lacks, cut to
// its length (SetSettings refuses both, but older reports were written so).
QByteArray passwordBytes(const QString &password)
{
    return Cp1252::fromUnicode(password).left(BalancePasswordMaxLength);
}

QString scramblePassword(const QString &password)
{
    if (password.isEmpty())
        return QString();
    QByteArray text;
    ScrambleString(passwordBytes(password), text, CryptKeys::BalancePasswords);
    return QString::fromLatin1(text);
}

QString unscramblePassword(const QString &text)
{
    if (text.isEmpty())
        return QString();
    QByteArray bytes;
    UnscrambleString(text.toLatin1(), bytes, CryptKeys::BalancePasswords);
    return Cp1252::toUnicode(bytes);
}

bool isIntegerValue(TValueType t)
{
    return t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32 ||
           t == TValueType::vaInt64;
}

// The stored form of the row objects' colour and font, and a column's Accounts that a
// damaged text cannot stop halfway through a record.
void registerStreamHints()
{
    static const bool done = [] {
        RegisterFontStreamType();
        TStreamHints row;
        row.Colors = {"Color"};
        row.FontColors = {{"Font", "FontColor"}};
        RegisterStreamHints(TRowObject::staticMetaObject, row);

        TStreamHints column;
        column.Setters = {{"Accounts", [](QObject &o, const QVariant &v) {
                               auto &col = static_cast<TColObject &>(o);
                               try {
                                   col.SetAccounts(v.toString());
                               } catch (const Exception &e) {
                                   o.setProperty("streamProblem", e.Message());
                               }
                           }}};
        RegisterStreamHints(TColObject::staticMetaObject, column);
        return true;
    }();
    (void)done;
}

// What a stream holds besides the grid it is read into: the stored settings (starting as the
// grid's, so what an older stream lacks keeps the grid's value) and what is handed on.
struct TStreamHeader
{
    int Version = 0;
    std::optional<TDateTime> SaveDate;
    int RowCount = 1;
    int ColCount = 1;
    TBalanceReportSettings Settings;
    std::optional<int> Orientation;
    std::optional<int> BasisPeriode;
    std::optional<TDateTime> BaseDate;
    std::optional<TGridRect> Selection;
};

} // namespace

QString BalancePasswordRefusal(const QString &Password)
{
    for (const char32_t ch : Password.toUcs4()) {
        const QString text = QString::fromUcs4(&ch, 1);
        if (text.size() != 1 || !Cp1252::canEncode(text.front()))
            return u"Das Zeichen \"%1\" (U+%2) kann im Bericht nicht gespeichert werden; "
                   u"möglich sind die Zeichen des westeuropäischen Windows-Zeichensatzes "
                   u"(Windows-1252)."_s.arg(
                       text, QString::number(uint(ch), 16).toUpper().rightJustified(4, u'0'));
    }
    if (Password.size() > BalancePasswordMaxLength)
        return u"Das Passwort hat %1 Zeichen; der Bericht speichert höchstens %2."_s
            .arg(Password.size())
            .arg(BalancePasswordMaxLength);
    return QString();
}

bool BalancePasswordMatches(const QString &Typed, const QString &Stored)
{
    return Typed == Stored || Cp1252::toUnicode(passwordBytes(Typed)) == Stored;
}

TDateTime TBalanceGrid::ClockNow() const
{
    return Host().Now();
}

// ---- writing -----------------------------------------------------------------------------------

// Writes one grid as a report stream, part by part in the order the reader takes them (see
// the head of this file); a snapshot adds the selection and the Executed flags.
class TBalanceStreamWriter
{
public:
    TBalanceStreamWriter(TBalanceGrid &Grid, QIODevice &Stream, bool Memory)
        : g(Grid), w(Stream), memory(Memory), rows(Grid.RowCount()), cols(Grid.ColCount())
    {
        w.SetBufferSize(16384);
    }

    void Write(TDateTime Written)
    {
        writeHead(Written);
        writeCells();
        writeObjects();
        writeSizes();
        writeVariablesAndProperties();
        if (memory)
            writeSnapshotState();
        w.FlushBuffer();
    }

private:
    void writeHead(TDateTime written)
    {
        const TBalanceReportSettings &s = g.Settings();
        w.WriteInteger(BalanceStreamVersion);
        w.WriteDate(written);
        w.WriteBoolean(s.Lock_ReadOnly);
        w.WriteBoolean(s.Lock_UpdateGrid);
        w.WriteBoolean(s.Lock_EraseDataOnSave);
        w.WriteBoolean(s.Lock_PasswordRequired);
        w.WriteString(scramblePassword(s.Lock_PasswordLoad));
        w.WriteBoolean(s.Lock_LockLocked);
        w.WriteString(scramblePassword(s.Lock_PasswordLock));
        w.WriteInteger(rows);
        w.WriteInteger(cols);
        w.WriteBoolean(s.ShowOutline);
        w.WriteBoolean(s.AutoCalc);
        w.WriteInteger(s.LevelIndent);
        w.WriteInteger(s.HeaderLines);
        w.WriteInteger(s.LeftMarginLines);
        w.WriteInteger(qint64(std::lround(s.Margins[1]))); // top
        w.WriteInteger(qint64(std::lround(s.Margins[0]))); // left
        w.WriteInteger(qint64(std::lround(s.Margins[3]))); // bottom
        w.WriteInteger(qint64(std::lround(s.Margins[2]))); // right
        // what a plain field of the value may hold is written as the reader takes it
        TTrafficLights lights = s.TrafficLights;
        lights.Count = qBound(0, lights.Count, int(lights.Levels.size()));
        w.WriteRawBytes(lights.ToBytes());
        w.WriteInteger(int(s.SingleLineFilter));
        w.WriteFloat(s.SingleLineFValue);
        w.WriteFloat(s.PrintScale);
        int orientation = 0;
        try {
            orientation = g.Host().PrinterOrientation() == 1 ? 1 : 0;
        } catch (const Exception &) {
            orientation = 0; // no printer to ask
        }
        w.WriteInteger(orientation);
        w.WriteInteger(s.ReportType <= repQUV_CTvsCC ? int(s.ReportType) : int(repFiBu));
        w.WriteInteger(s.UseKonzernkonto ? 1 : 0);
        w.WriteInteger(s.PrintLevel);
        w.WriteInteger(s.FixWindow ? 1 : 0);
        w.WriteInteger(s.ShowPage ? 1 : 0);
        w.WriteInteger(s.ShowDate ? 1 : 0);
        w.WriteInteger(s.ShowFilename ? 1 : 0);
        w.WriteString(s.ReportName);
        w.WriteString(s.ReportDescription);
        w.WriteString(s.ReportOwner);
    }

    void writeCells()
    {
        for (int r = 1; r < rows; ++r) {
            const TBalanceGrid::TGridRow &row = g.fSheet->Rows[size_t(r)];
            for (int c = 1; c < cols; ++c) {
                const TCellObject *cell = row.cells[size_t(c)].get();
                // a text shown from the value: a file holds the text, a snapshot only the mark
                // (2 for HasValue below)
                const bool shown = cell && cell->TextShowsValue() && cell->HasValue;
                if (shown)
                    w.WriteString(memory ? QString() : TBalanceGrid::FormatValue(*cell, QString()));
                else
                    w.WriteString(row.texts.empty() ? QString() : row.texts[size_t(c)]);
                if (!cell) {
                    w.WriteInteger(0);
                    continue;
                }
                w.WriteInteger(1);
                w.WriteInteger(kCellMarker);
                w.WriteInteger(cell->FrameTop);
                w.WriteInteger(cell->FrameBottom);
                w.WriteInteger(cell->FrameLeft);
                w.WriteInteger(cell->FrameRight);
                w.WriteInteger(cell->Reserved());
                w.WriteFloat(cell->YellowThreshold());
                w.WriteFloat(cell->RedThreshold());
                w.WriteInteger(cell->BackColor);
                w.WriteInteger(cell->BarGroup());
                w.WriteInteger(cell->NumberFormat);
                w.WriteFloat(cell->Value);
                w.WriteInteger(shown && memory ? 2 : cell->HasValue ? 1 : 0);
                w.WriteString(cell->Note());
                if (memory && cell->ErrorCode != 0)
                    marks.push_back({r, c, cell->ErrorCode});
            }
            rowDone(cols - 1);
        }
    }

    void rowDone(int cells)
    {
        if (g.fStreamProgress)
            (*g.fStreamProgress)(cells);
    }

    void writeObjects()
    {
        // A row without row object is written as an empty line, a column without column object
        // as a plain column (the reader expects a record for each). A file save puts them into
        // the grid, so that grid and file agree; a snapshot leaves the grid as it is.
        std::unique_ptr<TRowObject> spaceRow;
        std::unique_ptr<TColObject> plainColumn;
        for (int r = 1; r < rows; ++r) {
            TRowObject *row = g.GetRowObject(r);
            if (!row) {
                auto space = std::make_unique<TRowObject>(memory ? nullptr : &g);
                space->SetPanelType(BalanceRowDefs::ptSpace);
                row = space.get();
                if (memory)
                    spaceRow = std::move(space);
                else
                    g.SetRowObject(r, std::move(space));
            }
            WriteQObjectComponent(w, *row);
            rowDone(TBalanceGrid::StreamRowObjectCells);
        }
        for (int c = 1; c < cols; ++c) {
            TColObject *col = g.GetColObject(c);
            if (!col) {
                if (memory) {
                    plainColumn = std::make_unique<TColObject>(nullptr, c);
                    col = plainColumn.get();
                } else {
                    g.SetColObject(c, std::make_unique<TColObject>(&g, c));
                    col = g.GetColObject(c);
                }
            }
            col->SetWriting(true);
            const auto writing = qScopeGuard([col] { col->SetWriting(false); });
            WriteQObjectComponent(w, *col);
        }
    }

    void writeSizes()
    {
        w.WriteFloat(g.GetZoom());
        // the setters bound the millimetres; a resolution far above a screen's is bounded here
        for (int r = 1; r < rows; ++r)
            w.WriteInteger(qBound(0, g.RowHeights(r), kMaxSizePixels));
        for (int c = 1; c < cols; ++c)
            w.WriteInteger(qBound(0, g.ColWidths(c), kMaxSizePixels));
    }

    void writeVariablesAndProperties()
    {
        const TVariablenList &variables = g.Variables();
        w.WriteInteger(variables.CountActive());
        for (int i = 0; i < variables.Count(); ++i) {
            const TVariable *v = variables.Items(i);
            if (v->Deleted())
                continue;
            w.WriteString(v->Name_WithBrackets());
            w.WriteString(v->Expression());
        }
        w.WriteString(QString::fromUtf16(kPropExprMarker));
        for (int c = 1; c < cols; ++c) {
            w.WriteInteger(c);
            if (const TColObject *col = g.GetColObject(c))
                col->PropertyList().Write(w);
            else
                w.WriteString(u"#END#"_s);
        }
    }

    void writeSnapshotState()
    {
        w.WriteInteger(g.fView.Selection.Top);
        w.WriteInteger(g.fView.Selection.Left);
        w.WriteInteger(g.fView.Selection.Bottom);
        w.WriteInteger(g.fView.Selection.Right);
        const TBalanceGrid::TPendingOutdated current = g.snapshotCurrent();
        for (int r = 1; r < rows; ++r)
            w.WriteBoolean(current.Rows[size_t(r)]);
        for (int c = 1; c < cols; ++c)
            w.WriteBoolean(current.Columns[size_t(c)]);
        // the marks that stand in place of a value (a file keeps none: a report read is
        // computed anew), few on a sheet
        w.WriteInteger(qint64(marks.size()));
        for (const TCellMark &mark : marks) {
            w.WriteInteger(mark.Row);
            w.WriteInteger(mark.Col);
            w.WriteInteger(mark.Code);
        }
    }

    TBalanceGrid &g;
    TValueWriter w;
    const bool memory;
    const int rows;
    const int cols;
    // the cells' error codes, taken while the cells are written
    struct TCellMark
    {
        int Row;
        int Col;
        qint32 Code;
    };
    std::vector<TCellMark> marks;
};

namespace {

// A file written while a calculation runs would hold values half computed as current ones.
void refuseSaveWhileCalculating(const TBalanceChangeScope &Change)
{
    if (!Change)
        throw Exception(u"Der Bericht kann nicht gespeichert werden: Er wird gerade berechnet."_s);
}

} // namespace

void TBalanceGrid::SaveToFile(const QString &FileName, QIODevice &Stream, TBalanceStreamKind Kind)
{
    registerStreamHints();
    if (Kind == TBalanceStreamKind::Memory) {
        // a snapshot is no save: nothing of the grid changes
        if (auto *buffer = qobject_cast<QBuffer *>(&Stream)) {
            buffer->buffer().clear();
            buffer->seek(0);
        } else {
            Stream.seek(0);
        }
        TBalanceStreamWriter(*this, Stream, true).Write(ClockNow());
        return;
    }
    const TBalanceChangeScope change(*this, u"Speichern", unNone, false);
    refuseSaveWhileCalculating(change);
    change.KeepChanged();
    // the cells go before the file is written (the rows and columns stay); a write that
    // fails puts them back
    std::optional<TCellData> erased;
    if (Settings().Lock_EraseDataOnSave)
        erased = eraseCellData(change.Change());
    this->FileName = FileName;
    auto restoreCells = qScopeGuard([&] {
        if (erased)
            restoreCellData(change.Change(), *erased);
    });
    const TDateTime written = ClockNow();
    TBalanceStreamWriter(*this, Stream, false).Write(written);
    restoreCells.dismiss();
    SetChanged(change.Change(), false);
    // the file now carries this date: the next CheckSave compares with it
    SaveDate = written;
}

void TBalanceGrid::SaveToFile(const QString &FileName)
{
    const TBalanceChangeScope change(*this, u"Speichern", unNone, false);
    refuseSaveWhileCalculating(change);
    change.KeepChanged();
    // a failed save leaves the report as it was before, also the cells a report that erases
    // its data on save had emptied for the file
    std::optional<TCellData> erased;
    auto restore =
        qScopeGuard([&, changed = Changed(), oldName = this->FileName, oldDate = SaveDate] {
            if (erased)
                restoreCellData(change.Change(), *erased);
            SetChanged(change.Change(), changed);
            this->FileName = oldName;
            SaveDate = oldDate;
        });
    if (Settings().Lock_EraseDataOnSave)
        erased = eraseCellData(change.Change());
    Platform::ReplaceFile(FileName, [&](QIODevice &device) {
        SaveToFile(FileName, device, TBalanceStreamKind::File);
    });
    restore.dismiss();
}

// ---- reading -----------------------------------------------------------------------------------

// Reads one stream into a grid of its own (see the head of this file).
class TBalanceStreamReader
{
public:
    TBalanceStreamReader(QIODevice &device, bool memory, TBalanceGrid &target)
        : m_device(device), m_memory(memory), m_target(target), m_size(device.size())
    {
        m_r.emplace(device);
        Header.Settings = target.Settings();
    }

    TStreamHeader Header;
    std::unique_ptr<TBalanceGrid> Grid;

    void Run()
    {
        readHeader();
        readBody();
    }

private:
    TValueReader &r() { return *m_r; }
    // the size is taken once: a file answers it with a system call
    qint64 bytesLeft() { return m_size - r().Position(); }

    [[noreturn]] void damaged(const QString &what, qint64 at)
    {
        throw EReadError(u"%1 bei Position %2."_s.arg(what).arg(at));
    }

    // A count of items that each take at least minBytes must fit in what is left.
    void checkCount(qint64 count, qint64 minBytes, const QString &what, qint64 at)
    {
        if (count < 0 || count > bytesLeft() / minBytes)
            damaged(u"Ungültige Anzahl %1 (%2)"_s.arg(count).arg(what), at);
    }

    int readRange(int lo, int hi, const QString &what)
    {
        const qint64 at = r().Position();
        const int v = r().ReadInteger();
        if (v < lo || v > hi)
            damaged(u"Ungültiger Wert %1 (%2)"_s.arg(v).arg(what), at);
        return v;
    }

    void readRows()
    {
        TStreamHeader &h = Header;
        const qint64 at = r().Position();
        h.RowCount = r().ReadInteger();
        h.ColCount = r().ReadInteger();
        // every row and column takes at least a component record (8 bytes), every cell a
        // text (2 bytes)
        const qint64 left = bytesLeft();
        const qint64 rows = qint64(h.RowCount) - 1;
        const qint64 cols = qint64(h.ColCount) - 1;
        if (rows < 0 || cols < 0 || rows > left / 8 || cols > left / 8 ||
            (cols > 0 && rows > left / (2 * cols)))
            damaged(u"Ungültige Größe %1 x %2"_s.arg(h.RowCount).arg(h.ColCount), at);
        h.Settings.ShowOutline = r().ReadBoolean();
        h.Settings.AutoCalc = r().ReadBoolean();
    }

    void readMargins()
    {
        std::array<double, 4> &margins = Header.Settings.Margins;
        margins[1] = r().ReadInteger(); // top
        margins[0] = r().ReadInteger(); // left
        margins[3] = r().ReadInteger(); // bottom
        margins[2] = r().ReadInteger(); // right
    }

    void readTrafficLights()
    {
        const qint64 at = r().Position();
        TTrafficLights lights;
        lights.FromBytes(r().ReadRawBytes(TrafficLightBlockSize));
        if (lights.Count < 0 || lights.Count > int(lights.Levels.size()))
            damaged(u"Ungültige Anzahl %1 der Ampelstufen"_s.arg(lights.Count), at);
        Header.Settings.TrafficLights = lights;
    }

    void readBlock()
    {
        readTrafficLights();
        Header.Settings.SingleLineFilter =
            TSingleLineFilter(readRange(slfNone, slfLessThan, u"Einzeilenfilter"_s));
        Header.Settings.SingleLineFValue = r().ReadFloat();
    }

    void readReportType()
    {
        Header.Settings.ReportType = TReportType(readRange(0, 9, u"Berichtsart"_s));
    }

    void readPrintSettings()
    {
        readReportType();
        Header.Settings.UseKonzernkonto = r().ReadInteger() != 0;
        Header.Settings.PrintLevel = r().ReadInteger();
        Header.Settings.FixWindow = isIntegerValue(r().NextValue()) && r().ReadInteger() != 0;
    }

    QString readPassword()
    {
        const qint64 at = r().Position();
        const QString text = r().ReadString();
        // two letters a character; the writer never writes more than SetSettings takes
        if (text.size() % 2 != 0 || text.size() > 2 * BalancePasswordMaxLength)
            damaged(u"Ungültiger Passworttext"_s, at);
        return unscramblePassword(text);
    }

    void readHeader()
    {
        TStreamHeader &h = Header;
        TBalanceReportSettings &s = h.Settings;
        const qint64 at = r().Position();
        const int v = r().ReadInteger();
        TraceMsg(tkSettings, 0,
                 u"TBalanceGrid.LoadFromFile(): Dateiversion "_s + QString::number(v));
        if (v > BalanceStreamVersion)
            throw Exception(Format(u"Die Datei (Dateiversion %d) wurde mit einer neueren Version "
                                   u"des Programms (Dateiversion %d) erstellt. Bitte installieren "
                                   u"Sie die aktuellste Version."_s,
                                   {v, BalanceStreamVersion}));
        if (v < 1)
            damaged(u"Ungültige Dateiversion %1"_s.arg(v), at);
        h.Version = v;
        if (v < 9)
            s.ReportType = repFiBu;
        if (v >= 10)
            h.SaveDate = r().ReadDate();
        if (v > 18) {
            s.Lock_ReadOnly = r().ReadBoolean();
            s.Lock_UpdateGrid = r().ReadBoolean();
            s.Lock_EraseDataOnSave = r().ReadBoolean();
            s.Lock_PasswordRequired = r().ReadBoolean();
            s.Lock_PasswordLoad = readPassword();
            if (s.Lock_PasswordRequired && !m_target.SilentLoad) {
                if (!m_target.Host().AskLoadPassword(s.Lock_PasswordLoad))
                    throw Exception(u"Ungültiges Passwort!"_s);
            }
            s.Lock_LockLocked = r().ReadBoolean();
            s.Lock_PasswordLock = readPassword();
        }
        readRows();
        s.LevelIndent = r().ReadInteger();
        s.HeaderLines = v >= 2 ? r().ReadInteger() : 0;
        s.LeftMarginLines = v >= 3 ? r().ReadInteger() : 0;
        if (v >= 4)
            readMargins();
        else
            s.Margins = TBalanceReportSettings().Margins;
        if (v == 4 || v == 5)
            readTrafficLights();
        if (v >= 6)
            readBlock();
        if (v >= 8) {
            s.PrintScale = r().ReadFloat();
            h.Orientation = r().ReadInteger();
        }
        if (v >= 13)
            readPrintSettings();
        else if (v == 12) {
            readReportType();
            s.UseKonzernkonto = r().ReadInteger() != 0;
        } else if (v >= 9)
            readReportType();
        if (v >= 16) {
            s.ShowPage = r().ReadInteger() != 0;
            s.ShowDate = r().ReadInteger() != 0;
            s.ShowFilename = r().ReadInteger() != 0;
        }
        if (v > 16) {
            s.ReportName = r().ReadString();
            s.ReportDescription = r().ReadString();
            s.ReportOwner = r().ReadString();
        }
    }

    void readCellRecord(TBalanceGrid &g, int c, int row)
    {
        const int v = Header.Version;
        const qint64 at = r().Position();
        int first = r().ReadInteger();
        int marker = 0;
        if (first < 0) {
            if (first < kCellMarker)
                damaged(u"Ungültige Zellkennung %1"_s.arg(first), at);
            marker = first;
            first = readFrame();
        } else if (first > MaxFrameCode) {
            damaged(u"Ungültiger Rahmen %1"_s.arg(first), at);
        }
        TCellObject *cell = g.EditCellObject(change(), c, row);
        cell->FrameTop = quint8(first);
        cell->FrameBottom = quint8(readFrame());
        cell->FrameLeft = quint8(readFrame());
        cell->FrameRight = quint8(readFrame());
        cell->SetReserved(r().ReadInteger());
        if (marker <= -1) {
            cell->SetYellowThreshold(r().ReadFloat());
            cell->SetRedThreshold(r().ReadFloat());
        }
        cell->BackColor = r().ReadInteger();
        cell->SetBarGroup(r().ReadInteger());
        if (marker <= -2)
            cell->NumberFormat = quint8(readRange(0, 255, u"Zahlenformat"_s));
        if (marker <= -3) {
            cell->SetValue(r().ReadFloat());
            const int has = r().ReadInteger();
            cell->HasValue = has != 0 && !IsNanOrInf(cell->Value);
            // a snapshot's mark of a text shown from the value (files hold the text)
            cell->fTextShowsValue = m_memory && has == 2 && cell->HasValue;
        }
        if (marker <= -4)
            cell->SetNote(r().ReadString());
        if (v >= 16 && v <= 23 && cell->BackColor == 0)
            cell->BackColor = clWhite;
        // a snapshot holds the objects the grid held, also one whose mark follows below (its
        // value, a NaN, kept): it gives them back as they were
        if (!m_memory)
            g.ReleaseIfDefault(change(), c, row);
    }

    int readFrame() { return readRange(0, MaxFrameCode, u"Rahmen"_s); }

    void readBody()
    {
        const TStreamHeader &h = Header;
        const int v = h.Version;
        Grid = std::make_unique<TBalanceGrid>(); // loading until it is put in place
        TBalanceGrid &g = *Grid;
        m_change.emplace(g, u"LoadFromFile");
        g.SetPixelsPerInch(m_target.PixelsPerInch());
        g.setZoom(change(), 1.0);
        g.setRowCount(change(), 1);
        g.setColCount(change(), 1);
        g.setColCount(change(), h.ColCount);
        g.setRowCount(change(), h.RowCount);
        const int rows = h.RowCount;
        const int cols = h.ColCount;

        std::vector<quint32> frameWords;
        if (v == 5 || v == 6)
            frameWords.resize(size_t(rows) * size_t(cols), 0);
        for (int row = 1; row < rows; ++row) {
            for (int c = 1; c < cols; ++c) {
                g.SetCells(change(), c, row, r().ReadString());
                if (v >= 7) {
                    const qint64 at = r().Position();
                    const int has = r().ReadInteger();
                    if (has == 1)
                        readCellRecord(g, c, row);
                    else if (has != 0)
                        damaged(u"Ungültige Zellkennung %1"_s.arg(has), at);
                } else if (v >= 5) {
                    frameWords[size_t(row) * size_t(cols) + size_t(c)] = quint32(r().ReadInteger());
                }
            }
            rowDone(cols - 1);
        }
        if (!frameWords.empty()) {
            for (int row = 1; row < rows; ++row) {
                for (int c = 1; c < cols; ++c) {
                    const quint32 word = frameWords[size_t(row) * size_t(cols) + size_t(c)];
                    if (word == 0)
                        continue;
                    TCellObject *cell = g.EditCellObject(change(), c, row);
                    cell->FrameTop = kOldFrameCodes[word & 0xF];
                    cell->FrameRight = kOldFrameCodes[(word >> 4) & 0xF];
                    cell->FrameBottom = kOldFrameCodes[(word >> 8) & 0xF];
                    cell->FrameLeft = kOldFrameCodes[(word >> 12) & 0xF];
                    g.ReleaseIfDefault(change(), c, row);
                }
            }
        }

        for (int row = 1; row < rows; ++row) {
            g.SetRowObject(change(), row, std::make_unique<TRowObject>(&g));
            TRowObject *object = g.GetRowObject(row);
            ReadComponentClassName(r()); // a line's object is always a row object
            const QStringList problems = ReadQObjectRecord(r(), *object);
            if (!problems.isEmpty())
                throw EReadError(u"Zeile %1: %2"_s.arg(row).arg(problems.first()));
            if (v < 7)
                object->SetObjectID(row);
            rowDone(TBalanceGrid::StreamRowObjectCells);
        }

        for (int c = 1; c < cols; ++c)
            readColumn(g, c);

        if (v > 22) {
            const qint64 at = r().Position();
            const double zoom = r().ReadFloat();
            if (!(zoom > 0.01 && zoom < 100))
                damaged(u"Ungültiger Zoomfaktor"_s, at);
            g.setZoom(change(), zoom);
        }
        for (int row = 1; row < rows; ++row)
            g.setRowHeightMM(change(), row, g.PixelsToMM(readSize(u"Zeilenhöhe"_s)));
        for (int c = 1; c < cols; ++c)
            g.setColWidthMM(change(), c, g.PixelsToMM(readSize(u"Spaltenbreite"_s)));

        if (v > 10) {
            g.Variables(change()).Clear();
            const qint64 at = r().Position();
            const int n = r().ReadInteger();
            checkCount(n, 4, u"Variablen"_s, at);
            for (int i = 0; i < n; ++i) {
                const QString name = r().ReadString();
                const QString expression = r().ReadString();
                TVariablenList &list = g.Variables(change());
                const int index = list.FindVariable(name, erNone);
                TVariable *variable = index >= 0 ? list.Items(index) : list.AddVariable(name);
                try {
                    variable->SetExpression(expression);
                } catch (const Exception &) {
                    // an expression that does not compute stays as written
                }
                if (name.compare(u"{BasisPeriode}"_s, Qt::CaseInsensitive) == 0) {
                    try {
                        Header.BasisPeriode = StrToPeriod15(variable->AsString());
                    } catch (const Exception &) {
                    }
                } else if (name.compare(u"{BaseDate}"_s, Qt::CaseInsensitive) == 0) {
                    Header.BaseDate = ParseDateTimeOrZero(variable->AsString());
                }
            }
        }
        if (v > 14) {
            r().ReadString(); // the marker "PropExpr"
            for (int i = 1; i < cols; ++i) {
                const int n = readRange(1, cols - 1, u"Spaltennummer"_s);
                g.GetColObject(n)->PropertyList(change()).Read(r());
            }
        }
        if (m_memory) {
            TGridRect sel;
            sel.Top = r().ReadInteger();
            sel.Left = r().ReadInteger();
            sel.Bottom = r().ReadInteger();
            sel.Right = r().ReadInteger();
            Header.Selection = sel;
            for (int row = 1; row < rows; ++row)
                g.GetRowObject(row)->SetExecuted(change(), r().ReadBoolean());
            for (int c = 1; c < cols; ++c)
                g.GetColObject(c)->SetExecuted(change(), r().ReadBoolean());
            const int cells =
                int(qMin(qint64(rows - 1) * (cols - 1), qint64(std::numeric_limits<int>::max())));
            const int marks = readRange(0, cells, u"Zellmarken"_s);
            for (int i = 0; i < marks; ++i) {
                const int row = readRange(1, rows - 1, u"Zeile"_s);
                const int c = readRange(1, cols - 1, u"Spalte"_s);
                g.SetCellError(change(), c, row, int(r().ReadInteger()));
            }
        }
        convertOlder(g);
    }

    void rowDone(int cells)
    {
        if (m_target.fStreamProgress)
            (*m_target.fStreamProgress)(cells);
    }

    int readSize(const QString &what)
    {
        const qint64 at = r().Position();
        const int px = r().ReadInteger();
        if (px < 0 || px > kMaxSizePixels)
            damaged(u"Ungültige %1 %2"_s.arg(what).arg(px), at);
        return px;
    }

    // A column that cannot be taken shows "Error!"; a plain column object keeps its place.
    void errorColumn(TBalanceGrid &g, int c, const QString &className, const QString &message)
    {
        if (!g.GetColObject(c)) {
            auto plain = std::make_unique<TColObject>(&g, c);
            plain->SetCaption(u"Error!"_s);
            g.SetColObject(c, std::move(plain));
        }
        g.SetCells(c, 0, u"Error!"_s);
        TraceMsg(tkError, 3,
                 u"TBalanceGrid.LoadFromFile(ColObject["_s + QString::number(c) + u","_s +
                     className + u"]): "_s + message);
    }

    // Starts a new reader at a byte offset (after a column whose record could not be read
    // to its end).
    void restartAt(qint64 at)
    {
        m_r.reset();
        m_device.seek(at);
        m_r.emplace(m_device);
    }

    void readColumn(TBalanceGrid &g, int c)
    {
        const qint64 at = r().Position();
        const QString className = ReadComponentClassName(r());
        const qint64 afterName = r().Position();
        const TComponentFactory factory = FindComponentClass(className);
        std::unique_ptr<QObject> object(factory ? factory(&g, c) : nullptr);
        auto *column = qobject_cast<TColObjectBase *>(object.get());
        if (!column || !column->ColObject()) {
            SkipComponentRecord(r());
            g.SetColObject(c, nullptr);
            errorColumn(g, c, className,
                        factory ? u"Die Klasse ist keine Spaltenklasse."_s
                                : u"Unbekannte Spaltenklasse (Position %1)."_s.arg(at));
            return;
        }
        object.release();
        g.SetColObject(c, std::unique_ptr<TColObjectBase>(column));
        TColObject *col = column->ColObject();
        QStringList problems;
        try {
            problems = ReadQObjectRecord(r(), *col);
        } catch (const EStreamError &) {
            throw;
        } catch (const Exception &e) {
            // a setter refused a value: the rest of the record is skipped
            restartAt(afterName);
            SkipComponentRecord(r());
            problems << e.Message();
        }
        const QVariant streamProblem = col->property("streamProblem");
        if (streamProblem.isValid()) {
            problems << streamProblem.toString();
            col->setProperty("streamProblem", QVariant());
        }
        if (!problems.isEmpty()) {
            errorColumn(g, c, className, problems.join(u' '));
            return;
        }
        g.SetCells(c, 0, col->Headline());
        if (Header.Version < 18) {
            if (IsOfsString(col->DateFromStr()))
                col->SetDateFromStr(
                    FormatDateTime(u"yyyymmdd"_s, OfsStringToDate(col->DateFromStr(), false,
                                                                  m_target.ClockNow())));
            if (IsOfsString(col->DateToStr()))
                col->SetDateToStr(FormatDateTime(
                    u"yyyymmdd"_s, OfsStringToDate(col->DateToStr(), false, m_target.ClockNow())));
        }
    }

    static QString accountItems(int companyFrom, int companyTo, qint64 from, qint64 to)
    {
        QList<int> companies;
        if (companyFrom == 0 && companyTo == 999) {
            companies << 0;
        } else if (const TFirmenList *list = GetCompanies()) {
            for (int i = 0; i < list->Count(); ++i) {
                const int number = list->Items(i)->Firmennummer;
                if (number >= companyFrom && number <= companyTo)
                    companies << number;
            }
        }
        QString text;
        for (const int company : companies)
            text += from == to ? u"[%1]±%2;"_s.arg(company).arg(from)
                               : u"[%1]±%2-%3;"_s.arg(company).arg(from).arg(to);
        return text;
    }

    void convertOlder(TBalanceGrid &g)
    {
        const int v = Header.Version;
        const int rows = g.RowCount();
        const int cols = g.ColCount();
        if (v <= 12) {
            for (int row = 1; row < rows; ++row) {
                const TRowObject *object = g.GetRowObject(row);
                if (!object || object->PanelType() != BalanceRowDefs::ptColHeader)
                    continue;
                for (int c = 1; c < cols; ++c) {
                    TCellObject *cell = g.EditCellObject(change(), c, row);
                    cell->FrameTop = 3;
                    cell->FrameBottom = 3;
                }
            }
        }
        if (v < 14) {
            for (int c = 1; c < cols; ++c) {
                TColObject *col = g.GetColObject(c);
                QString text;
                if (auto *wz = qobject_cast<TColObjWZ *>(col)) {
                    const qint64 from = wz->WZFrom() / 10 + qint64(wz->WZFrom() % 10) * 100000000;
                    const qint64 to = wz->WZTo() / 10 + qint64(wz->WZTo() % 10) * 100000000;
                    text = accountItems(wz->CompanyFrom(), wz->CompanyTo(), from, to);
                } else if (auto *kst = qobject_cast<TColObjKST *>(col)) {
                    for (int k = 0; k <= 5; ++k) {
                        if (!(kst->Bereiche() & (1 << k)))
                            continue;
                        const qint64 from = kst->KSTFrom() / 10 + qint64(k + 1) * 100000000;
                        const qint64 to = kst->KSTTo() / 10 + qint64(k + 1) * 100000000;
                        text += accountItems(kst->CompanyFrom(), kst->CompanyTo(), from, to);
                    }
                } else {
                    continue;
                }
                if (text.isEmpty())
                    continue;
                try {
                    col->SetAccounts(text);
                } catch (const Exception &e) {
                    errorColumn(g, c, QString::fromLatin1(col->metaObject()->className()),
                                e.Message());
                }
            }
        }
        if (v < 20) {
            for (int c = 1; c < cols; ++c) {
                auto *percent = qobject_cast<TColObjPercent *>(g.GetColObject(c));
                if (!percent)
                    continue;
                for (int x = 1; x < cols; ++x) {
                    TColObject *other = g.GetColObject(x);
                    if (!other || other->Caption() != percent->Column())
                        continue;
                    if (other->ColumnName().isEmpty())
                        other->SetColumnName(u"C"_s + QString::number(x));
                    percent->SetColumn(other->ColumnName());
                }
            }
        }
        if (v < 22) {
            for (int row = 1; row < rows; ++row)
                if (TRowObject *object = g.GetRowObject(row))
                    object->SetFolded(false);
        }
    }

    const TBalanceChange &change() const { return m_change->Change(); }

    QIODevice &m_device;
    bool m_memory;
    TBalanceGrid &m_target;
    qint64 m_size;
    std::optional<TValueReader> m_r;
    // the staged grid's change while it is read (closed before the grid goes)
    std::optional<TBalanceChangeScope> m_change;
};

void TBalanceGrid::swapContent(const TBalanceChange &Change, const TBalanceChange &FromChange)
{
    TBalanceGrid &From = FromChange.Grid();
    // the measures belong to the sheet that goes
    DropBarMeasures();
    From.DropBarMeasures();
    TSheet &mine = fSheet.Edit(Change);
    TSheet &theirs = From.fSheet.Edit(FromChange);
    std::swap(mine.Rows, theirs.Rows);
    std::swap(mine.ColCount, theirs.ColCount);
    std::swap(mine.ColObjects, theirs.ColObjects);
    std::swap(mine.ColWidthsMM, theirs.ColWidthsMM);
    std::swap(mine.RowHeightsMM, theirs.RowHeightsMM);
    std::swap(mine.Pool, theirs.Pool);
    std::swap(mine.CellObjectCount, theirs.CellObjectCount);
    std::swap(mine.Variables, theirs.Variables);
    std::swap(fHighestRowID, From.fHighestRowID);
    // the notes were of the sheet that goes; a report brings its own Executed flags
    fPending = {};
    From.fPending = {};
    for (TBalanceGrid *g : {this, &From}) {
        for (int r = 0; r < g->RowCount(); ++r) {
            if (TRowObject *object = g->fSheet->Rows[size_t(r)].object.get()) {
                object->SetGrid(g);
                object->SetTheRow(r);
            }
        }
        for (int c = 0; c < g->ColCount(); ++c) {
            if (TColObjectBase *object = g->fSheet->ColObjects[size_t(c)].get()) {
                object->SetGrid(g);
                object->SetTheCol(c);
            }
        }
    }
}

void TBalanceGrid::giveFixedCellsDefaultSizes(const TBalanceChange &Change)
{
    if (!(GetRowHeightMM(0) > 0))
        fSheet.Edit(Change).RowHeightsMM[0] = HeadingRowHeightMM;
    if (!(GetColWidthMM(0) > 0))
        fSheet.Edit(Change).ColWidthsMM[0] = MarkerColWidthMM;
}

void TBalanceGrid::LoadFromFile(const QString &FileName, QIODevice &Stream, TBalanceStreamKind Kind)
{
    // the calculation reads the rows and columns a report read now would replace
    const TBalanceChangeScope change(*this, u"LoadFromFile");
    if (!change)
        throw Exception(u"Der Bericht kann nicht geladen werden: Er wird gerade berechnet."_s);
    // a report read is as changed as it says
    change.KeepChanged();
    loadFromFile(change.Change(), FileName, Stream, Kind);
}

void TBalanceGrid::loadFromFile(const TBalanceChange &Change, const QString &FileName,
                                QIODevice &Stream, TBalanceStreamKind Kind)
{
    registerStreamHints();
    const bool memory = Kind == TBalanceStreamKind::Memory;
    const bool wasChanged = Changed();
    fFlags[size_t(TBalanceFlag::Loading)] = true;
    // the loading state ends also when the report cannot be read
    const auto loaded = qScopeGuard([this] { fFlags[size_t(TBalanceFlag::Loading)] = false; });
    // the source cell of the format painter is gone with the report shown
    if (fView.CopyingFormat())
        EndCopyFormat();
    std::unique_ptr<TBalanceGrid> staged;
    std::optional<TStreamHeader> header;
    if (!memory && FileName.endsWith(u".WRE"_s, Qt::CaseInsensitive)) {
        // the old format is not read: an empty report
        staged = std::make_unique<TBalanceGrid>();
        const TBalanceChangeScope empty(*staged, u"LoadFromFile");
        staged->Variables(empty.Change()).Clear();
    } else {
        if (!Stream.isOpen() || !Stream.isReadable())
            throw EInOutError(u"Die Datei %1 kann nicht gelesen werden."_s.arg(FileName));
        // the reader checks counts against the bytes left: it needs a device with a size
        std::unique_ptr<QBuffer> whole;
        QIODevice *device = &Stream;
        if (Stream.isSequential()) {
            whole = std::make_unique<QBuffer>();
            whole->setData(Stream.readAll());
            whole->open(QIODevice::ReadOnly);
            device = whole.get();
        } else if (memory) {
            Stream.seek(0);
        }
        TBalanceStreamReader reader(*device, memory, *this);
        try {
            reader.Run();
        } catch (EStreamError &e) {
            const QString where =
                FileName.isEmpty() ? u"Der Bericht"_s : u"Die Datei %1"_s.arg(FileName);
            e.SetMessage(where + u" ist beschädigt und wurde nicht geladen: "_s + e.Message());
            throw;
        }
        staged = std::move(reader.Grid);
        header = std::move(reader.Header);
    }

    // from here on nothing can fail: the report is put in place
    const TBalanceChangeScope stagedChange(*staged, u"LoadFromFile");
    const TDateTime previousDate = SaveDate;
    swapContent(Change, stagedChange.Change());
    if (memory) {
        // an undo step keeps the heading row and the marker column as they were shown
        TSheet &sheet = fSheet.Edit(Change);
        sheet.RowHeightsMM[0] = staged->fSheet->RowHeightsMM[0];
        sheet.ColWidthsMM[0] = staged->fSheet->ColWidthsMM[0];
    }
    giveFixedCellsDefaultSizes(Change);
    if (header) {
        const TStreamHeader &h = *header;
        setZoom(Change, staged->fSheet->Zoom);
        if (h.SaveDate && !memory)
            SaveDate = *h.SaveDate;
        else
            SaveDate = previousDate;
        TBalanceReportSettings settings = h.Settings;
        settings.HeaderLines = qBound(0, settings.HeaderLines, RowCount() - 1);
        settings.LeftMarginLines = qBound(0, settings.LeftMarginLines, ColCount() - 1);
        setSettings(Change, settings);
        if (h.Orientation) {
            try {
                Host().SetPrinterOrientation(*h.Orientation);
            } catch (const Exception &) {
            }
        }
        if (h.BasisPeriode)
            SetBasisPeriode(*h.BasisPeriode);
        if (h.BaseDate)
            SetBaseDate(*h.BaseDate);
        if (h.Selection) {
            TGridRect sel = *h.Selection;
            sel.Left = qBound(-1, sel.Left, ColCount() - 1);
            sel.Right = qBound(-1, sel.Right, ColCount() - 1);
            sel.Top = qBound(-1, sel.Top, RowCount() - 1);
            sel.Bottom = qBound(-1, sel.Bottom, RowCount() - 1);
            fView.Selection = sel;
        }
    } else {
        setZoom(Change, 1.0);
        TSheet &sheet = fSheet.Edit(Change);
        sheet.Settings.HeaderLines = 0;
        sheet.Settings.LeftMarginLines = 0;
    }
    if (Variables().FindVariable(u"{BaseDate}"_s, erNone) < 0)
        Variables(Change).SetExpression(
            u"{BaseDate}"_s,
            u'"' + FormatDateTime(FormatSettings().ShortDateFormat, BaseDate()) + u'"');
    for (int r = 1; r < RowCount(); ++r) {
        TRowObject *object = GetRowObject(r);
        if (!object)
            continue;
        if (object->AutoHeight() && object->FoldedUp() == -1)
            setRowHeightMM(Change, r, PixelsToMM(object->Height()) * GetZoom());
        else if (object->FoldedUp() != -1 && GetRowHeightMM(r) > 0)
            object->SetFoldedUp(-1);
    }
    if (!memory)
        this->FileName = FileName;
    SetChanged(Change, memory ? wasChanged : false);
    if (!SilentLoad)
        ClearUndo();
}

void TBalanceGrid::LoadFromFile(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(
            u"Die Datei %1 kann nicht geöffnet werden: %2"_s.arg(FileName, file.errorString()));
    // a large file shows its progress once the read lasts, as a calculation does: moved by the
    // bytes read as each row is read
    constexpr int Steps = 1000;
    TBalanceProgress progress(*this, TBalanceProgressKind::Open);
    progress.Start(Steps, OpenProgressCaption);
    const qint64 size = std::max<qint64>(file.size(), 1);
    const std::function<void(int)> rowsRead = [&](int) {
        progress.MoveTo(int(std::min<qint64>(file.pos() * Steps / size, Steps)));
    };
    const QScopedValueRollback told(fStreamProgress, &rowsRead);
    LoadFromFile(FileName, file, TBalanceStreamKind::File);
}

QString TBalanceGrid::ReadComponentClassName(QIODevice &Stream, qint64 Position)
{
    const qint64 remembered = Stream.pos();
    QString name;
    if (Stream.seek(Position + 4)) {
        char length = 0;
        if (Stream.getChar(&length)) {
            const QByteArray chars = Stream.read(quint8(length));
            if (chars.size() == quint8(length))
                name = Cp1252::toUnicode(chars);
        }
    }
    Stream.seek(remembered);
    return name;
}

bool TBalanceGrid::CheckSave(const QString &FileName)
{
    if (SaveDate == 0 || !QFileInfo::exists(FileName))
        return true;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    try {
        TValueReader r(file);
        const int version = r.ReadInteger();
        if (version < 10 || version > BalanceStreamVersion)
            return false;
        return r.ReadDate() == SaveDate;
    } catch (const Exception &) {
        return false;
    }
}

void TBalanceGrid::NewReport()
{
    const TBalanceChangeScope change(*this, u"NewReport", unNew);
    if (!change)
        return;
    // the undo snapshot of the report shown until now; a new report is unchanged
    change.Change().Writing();
    change.KeepChanged();
    newReport(change.Change());
}

void TBalanceGrid::newReport(const TBalanceChange &Change)
{
    {
        // loading until the report is in place, and no longer (a new grid is loading until
        // its host starts a report)
        fFlags[size_t(TBalanceFlag::Loading)] = true;
        const auto loaded = qScopeGuard([this] { fFlags[size_t(TBalanceFlag::Loading)] = false; });
        TBalanceGrid fresh;
        const TBalanceChangeScope freshChange(fresh, u"NewReport");
        fresh.Variables(freshChange.Change()).Clear();
        swapContent(Change, freshChange.Change());
        giveFixedCellsDefaultSizes(Change);
        setZoom(Change, 1.0);
        TBalanceReportSettings &settings = fSheet.Edit(Change).Settings;
        settings.HeaderLines = 0;
        settings.LeftMarginLines = 0;
        // a new report is nobody's yet: the name, description and author of the report shown
        // before would go into its file and its workbook's name
        settings.ReportName.clear();
        settings.ReportDescription.clear();
        settings.ReportOwner.clear();
        settings.ClearLocks();
        fView.Selection = TGridRect{1, 1, 1, 1};
    }
    SetChanged(Change, false);
    FileName.clear();
    if (fView.CopyingFormat())
        EndCopyFormat();
}

// ---- undo snapshots ----------------------------------------------------------------------------

namespace {

QString undoKindName(TUndoOp kind)
{
    static const std::array<const char16_t *, 18> names{
        u"unNone",          u"unGeneralChange", u"unSort",          u"unMoveSelectedPanel",
        u"unSetProperties", u"unInsertRow",     u"unInsertColumn",  u"unDelete",
        u"unEditCell",      u"unDrag",          u"unSetCellObject", u"unUpdateData",
        u"unFormatCell",    u"unNew",           u"unForcedSave",    u"unRowHeight",
        u"unColumnWidth",   u"unZoom"};
    return size_t(kind) < names.size() ? QString::fromUtf16(names[size_t(kind)]) : QString();
}

// Where a snapshot's pieces end: a rolling hash over the last 64 bytes (gear hash), cut where
// its top bits are all zero, so that bytes inserted or removed early in the stream leave the
// cuts, and so the pieces, after them as they were. Pieces are 16 to 64 KB (about 24 KB on
// average; the hash runs only past the minimum): small enough to stay out of the allocator's
// own mappings.
constexpr qsizetype kMinPiece = 16 * 1024;
constexpr qsizetype kMaxPiece = 64 * 1024;
constexpr quint64 kCutMask = 0xFFF8000000000000ULL; // 13 bits: a cut every 8 KB past the minimum

const std::array<quint64, 256> &gearTable()
{
    static const std::array<quint64, 256> table = [] {
        std::array<quint64, 256> t{};
        quint64 x = 0x9E3779B97F4A7C15ULL;
        for (quint64 &v : t) { // splitmix64: fixed values, the same cuts in every run
            x += 0x9E3779B97F4A7C15ULL;
            quint64 z = x;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            v = z ^ (z >> 31);
        }
        return t;
    }();
    return table;
}

} // namespace

// The device an undo snapshot is written into: it cuts the stream into pieces as it comes and
// keeps a piece equal to one of the snapshot before by sharing that one; the piece's buffer is
// then written again (memory already touched) instead of fresh memory being taken.
class TSnapshotWriteDevice : public QIODevice
{
public:
    explicit TSnapshotWriteDevice(const TBalanceSnapshot &Before)
    {
        for (size_t i = 0; i < Before.fPieces.size(); ++i)
            fBefore.emplace(Before.fHashes[i], Before.fPieces[i]);
        fPiece.reserve(kMaxPiece);
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    TBalanceSnapshot Take()
    {
        if (!fPiece.isEmpty())
            endPiece();
        return std::move(fSnapshot);
    }

    qint64 size() const override { return fSnapshot.fSize + fPiece.size(); }

protected:
    qint64 readData(char *, qint64) override { return -1; }

    qint64 writeData(const char *Data, qint64 Len) override
    {
        const std::array<quint64, 256> &gear = gearTable();
        qint64 done = 0;
        while (done < Len) {
            const qsizetype have = fPiece.size();
            const qint64 room = std::min<qint64>(Len - done, kMaxPiece - have);
            // the hash sees the 64 bytes before the minimum size first
            const qint64 from = std::max<qint64>(0, kMinPiece - 64 - have);
            const qint64 check = std::min(room, std::max<qint64>(from, kMinPiece - 1 - have));
            const uchar *bytes = reinterpret_cast<const uchar *>(Data + done);
            quint64 hash = fHash;
            for (qint64 i = from; i < check; ++i)
                hash = (hash << 1) + gear[bytes[i]];
            qint64 cut = -1;
            for (qint64 i = check; i < room; ++i) {
                hash = (hash << 1) + gear[bytes[i]];
                if (!(hash & kCutMask)) {
                    cut = i + 1;
                    break;
                }
            }
            fHash = hash;
            const qint64 take = cut >= 0 ? cut : room;
            fPiece.append(Data + done, take);
            done += take;
            if (cut >= 0 || fPiece.size() >= kMaxPiece)
                endPiece();
        }
        return Len;
    }

private:
    void endPiece()
    {
        // a key from the piece's length, its ends and the rolling hash (which saw its last
        // bytes): cheap to take, and a piece found by it is compared byte by byte
        const QByteArrayView bytes(fPiece);
        const qsizetype edge = std::min<qsizetype>(64, bytes.size());
        const size_t hash = qHashMulti(0, bytes.size(), fHash, bytes.first(edge), bytes.last(edge));
        fSnapshot.fSize += fPiece.size();
        fSnapshot.fHashes.push_back(hash);
        const auto [first, last] = fBefore.equal_range(hash);
        const auto same =
            std::find_if(first, last, [this](const auto &p) { return p.second == fPiece; });
        if (same != last) {
            fSnapshot.fPieces.push_back(same->second);
            fPiece.resize(0); // the buffer takes the next piece
        } else {
            fPiece.squeeze();
            fSnapshot.fPieces.push_back(std::move(fPiece));
            fBefore.emplace(hash, fSnapshot.fPieces.back()); // repeated pieces within the stream
            fPiece = QByteArray();
            fPiece.reserve(kMaxPiece);
        }
        fHash = 0;
    }

    std::unordered_multimap<size_t, QByteArray> fBefore;
    TBalanceSnapshot fSnapshot;
    QByteArray fPiece;
    quint64 fHash = 0;
};

namespace {

// Reads a snapshot's pieces as one stream, without putting them together first.
class TSnapshotReadDevice : public QIODevice
{
public:
    explicit TSnapshotReadDevice(const TBalanceSnapshot &Snapshot) : fSnapshot(Snapshot)
    {
        qint64 at = 0;
        for (const QByteArray &piece : Snapshot.Pieces()) {
            fStarts.push_back(at);
            at += piece.size();
        }
        // the stream reader buffers itself; the device reads where it was put
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    qint64 size() const override { return fSnapshot.Size(); }
    bool seek(qint64 Pos) override
    {
        if (!QIODevice::seek(Pos))
            return false;
        fAt = Pos;
        return true;
    }

protected:
    qint64 readData(char *Data, qint64 MaxSize) override
    {
        qint64 &at = fAt;
        qint64 done = 0;
        const std::vector<QByteArray> &pieces = fSnapshot.Pieces();
        size_t i = size_t(std::upper_bound(fStarts.begin(), fStarts.end(), at) - fStarts.begin());
        while (done < MaxSize && i > 0 && i <= pieces.size()) {
            const QByteArray &piece = pieces[i - 1];
            const qint64 offset = at - fStarts[i - 1];
            const qint64 n = std::min<qint64>(MaxSize - done, piece.size() - offset);
            if (n > 0) {
                std::memcpy(Data + done, piece.constData() + offset, size_t(n));
                done += n;
                at += n;
            }
            ++i;
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const TBalanceSnapshot &fSnapshot;
    std::vector<qint64> fStarts;
    qint64 fAt = 0;
};

TBalanceSnapshot snapshotOf(TBalanceGrid &grid, TBalanceUndoStore &store)
{
    TSnapshotWriteDevice device(store.Remembered());
    grid.SaveToFile(QString(), device, TBalanceStreamKind::Memory);
    TBalanceSnapshot snapshot = device.Take();
    store.Remember(snapshot);
    return snapshot;
}

} // namespace

TBalanceGrid::TPendingOutdated TBalanceGrid::snapshotCurrent() const
{
    // what is current as the grid answered it before the operation that takes the snapshot:
    // what the notes since the last marking leave outdated is not (a snapshot drops the notes
    // when it is loaded)
    const TPendingOutdated outdated = snapshotOutdated();
    const auto pending = [](const std::vector<char> &flags, int i) {
        return size_t(i) < flags.size() && flags[size_t(i)];
    };
    TPendingOutdated current;
    current.Rows.resize(size_t(std::max(RowCount(), 0)));
    for (int r = 1; r < RowCount(); ++r) {
        const TRowObject *row = GetRowObject(r);
        current.Rows[size_t(r)] = row && row->Executed() && !pending(outdated.Rows, r);
    }
    current.Columns.resize(size_t(std::max(ColCount(), 0)));
    for (int c = 1; c < ColCount(); ++c) {
        const TColObject *col = GetColObject(c);
        current.Columns[size_t(c)] = col && col->Executed() && !pending(outdated.Columns, c);
    }
    return current;
}

// A calculation writes the cells' texts, values, marks and formats, their result lists and the
// Executed flags: this holds them of some rows as a report stream would (a cell's result
// list not, which a report read has none of either), with the flags of every row and column
// (what the notes leave outdated as not current, as a snapshot writes them) and the
// selection. Put back into the sheet it was taken of, it gives the grid what loading the whole
// report of that moment would: what it holds, the result lists of its cells dropped, the
// notes dropped.
class TBalanceCellSnapshot
{
public:
    // The rows (every one when Rows is null) of the grid as they are, each told to RowsDone
    // when given (which may raise).
    static std::shared_ptr<TBalanceCellSnapshot> Take(const TBalanceGrid &Grid,
                                                      const std::vector<int> *Rows,
                                                      const std::function<void(int)> *RowsDone)
    {
        auto snapshot = Begin(Grid);
        TBalanceCellSnapshot &s = *snapshot;
        const size_t count = Rows ? Rows->size() : size_t(std::max(s.fRows - 1, 0));
        s.fRowIndexes.reserve(count);
        s.fTexts.reserve(count);
        s.fCells.reserve(count * s.width());
        if (Rows) {
            for (const int r : *Rows)
                s.add(Grid, r, RowsDone);
        } else {
            for (int r = 1; r < s.fRows; ++r)
                s.add(Grid, r, RowsDone);
        }
        return snapshot;
    }

    // No rows yet, the flags and the selection as they are: the rows are taken by Hold.
    static std::shared_ptr<TBalanceCellSnapshot> Begin(const TBalanceGrid &Grid)
    {
        auto snapshot = std::make_shared<TBalanceCellSnapshot>();
        TBalanceCellSnapshot &s = *snapshot;
        s.fRows = Grid.RowCount();
        s.fCols = Grid.ColCount();
        TBalanceGrid::TPendingOutdated current = Grid.snapshotCurrent();
        s.fRowsExecuted = std::move(current.Rows);
        s.fColsExecuted = std::move(current.Columns);
        s.fSelection = Grid.fView.Selection;
        return snapshot;
    }

    // Takes data row ARow as the grid shows it, unless it holds the row already (a row held
    // is the row before its first write since Begin).
    void Hold(const TBalanceGrid &Grid, int ARow)
    {
        if (ARow < 1 || ARow >= fRows)
            return;
        // the sheet's shape is written through TBalanceChange::Writing, which ends the step's
        // rows before it
        MORVEK_CHECK(Grid.RowCount() == fRows && Grid.ColCount() == fCols);
        if (fHeld.empty())
            fHeld.resize(size_t(fRows));
        if (fHeld[size_t(ARow)])
            return;
        fHeld[size_t(ARow)] = true;
        add(Grid, ARow, nullptr);
    }

    // Keeps only the rows that the grid shows otherwise now.
    void KeepChanged(const TBalanceGrid &Grid)
    {
        if (Grid.RowCount() != fRows || Grid.ColCount() != fCols)
            return; // (the sheet's shape is not a calculation's to change)
        const size_t width = size_t(std::max(fCols - 1, 0));
        size_t kept = 0;
        for (size_t i = 0; i < fRowIndexes.size(); ++i) {
            const TBalanceGrid::TGridRow &row = Grid.fSheet->Rows[size_t(fRowIndexes[i])];
            bool same = row.texts == fTexts[i];
            for (size_t c = 1; same && c <= width; ++c)
                same = fCells[i * width + c - 1].Equals(row.cells[c].get());
            if (same)
                continue;
            if (kept != i) {
                fRowIndexes[kept] = fRowIndexes[i];
                fTexts[kept] = std::move(fTexts[i]);
                std::move(fCells.begin() + qsizetype(i * width),
                          fCells.begin() + qsizetype((i + 1) * width),
                          fCells.begin() + qsizetype(kept * width));
            }
            ++kept;
        }
        fRowIndexes.resize(kept);
        fTexts.resize(kept);
        fCells.resize(kept * width);
        fRowIndexes.shrink_to_fit();
        fTexts.shrink_to_fit();
        fCells.shrink_to_fit();
    }

    // Puts the rows, the flags and the selection back into the grid of the change (the sheet
    // it was taken of: the same rows and columns).
    void PutBack(const TBalanceChange &Change) const
    {
        TBalanceGrid &g = Change.Grid();
        if (g.RowCount() != fRows || g.ColCount() != fCols)
            throw Exception(u"Der Bericht kann nicht zurückgesetzt werden: Seine Zeilen oder "
                            u"Spalten haben sich geändert."_s);
        // the source cell of the format painter goes with the report shown, as in a load
        if (g.fView.CopyingFormat())
            g.EndCopyFormat();
        // the flags below are what is current: the writes note nothing
        const QScopedValueRollback notesOff(g.fNotesOff, g.fNotesOff + 1);
        g.DropBarMeasures();
        TBalanceGrid::TSheet &sheet = g.fSheet.Edit(Change);
        const size_t width = size_t(std::max(fCols - 1, 0));
        const TCell *cell = fCells.data();
        for (size_t i = 0; i < fRowIndexes.size(); ++i) {
            TBalanceGrid::TGridRow &row = sheet.Rows[size_t(fRowIndexes[i])];
            row.texts = fTexts[i];
            for (size_t c = 1; c <= width; ++c, ++cell) {
                TBalanceGrid::TCellSlot &slot = row.cells[c];
                if (cell->HasObject)
                    cell->PutInto(*g.ownCell(sheet, slot));
                else
                    g.freeCell(sheet, slot);
            }
            if (g.fStreamProgress)
                (*g.fStreamProgress)(int(width));
        }
        for (int r = 1; r < fRows; ++r)
            if (TRowObject *row = g.GetRowObject(r))
                row->SetExecuted(Change, fRowsExecuted[size_t(r)]);
        for (int c = 1; c < fCols; ++c)
            if (TColObject *col = g.GetColObject(c))
                col->SetExecuted(Change, fColsExecuted[size_t(c)]);
        g.fView.Selection = fSelection;
        // the notes were of the sheet that goes: the flags above say what is current
        g.fPending = {};
    }

    const std::vector<int> &RowIndexes() const { return fRowIndexes; }

    qint64 HeldBytes() const
    {
        qint64 bytes = qint64(
            sizeof(*this) + fRowIndexes.capacity() * sizeof(int) +
            fCells.capacity() * sizeof(TCell) + fTexts.capacity() * sizeof(std::vector<QString>) +
            fRowsExecuted.capacity() + fColsExecuted.capacity() + fHeld.capacity() / 8);
        for (const std::vector<QString> &texts : fTexts) {
            bytes += qint64(texts.capacity() * sizeof(QString));
            for (const QString &text : texts)
                bytes += text.size() * qint64(sizeof(QChar));
        }
        for (const TCell &cell : fCells)
            if (cell.Attributes)
                bytes += qint64(sizeof(TCellObject::TAttributes)) +
                         cell.Attributes->Note.size() * qint64(sizeof(QChar));
        return bytes;
    }

private:
    size_t width() const { return size_t(std::max(fCols - 1, 0)); }
    // Appends row ARow of the grid.
    void add(const TBalanceGrid &Grid, int ARow, const std::function<void(int)> *RowsDone)
    {
        const TBalanceGrid::TGridRow &row = Grid.fSheet->Rows[size_t(ARow)];
        fRowIndexes.push_back(ARow);
        fTexts.push_back(row.texts);
        const size_t n = width();
        for (size_t c = 1; c <= n; ++c)
            fCells.emplace_back().TakeFrom(row.cells[c].get());
        if (RowsDone)
            (*RowsDone)(int(n));
    }

    // A cell as a report stream holds it; HasObject false: no object.
    struct TCell
    {
        double Value = 0;
        TColor BackColor = clWhite;
        qint32 ErrorCode = 0;
        bool HasObject = false;
        bool HasValue = false;
        bool TextShowsValue = false;
        quint8 FrameTop = 0;
        quint8 FrameLeft = 0;
        quint8 FrameBottom = 0;
        quint8 FrameRight = 0;
        quint8 NumberFormat = 0;
        std::unique_ptr<TCellObject::TAttributes> Attributes; // when not at their defaults

        void TakeFrom(const TCellObject *Cell)
        {
            HasObject = Cell != nullptr;
            if (!Cell)
                return;
            Value = Cell->Value;
            BackColor = Cell->BackColor;
            ErrorCode = Cell->ErrorCode;
            HasValue = Cell->HasValue;
            TextShowsValue = Cell->fTextShowsValue;
            FrameTop = Cell->FrameTop;
            FrameLeft = Cell->FrameLeft;
            FrameBottom = Cell->FrameBottom;
            FrameRight = Cell->FrameRight;
            NumberFormat = Cell->NumberFormat;
            if (const TCellObject::TAttributes *own = Cell->attributes(); own && !own->IsEmpty())
                Attributes = std::make_unique<TCellObject::TAttributes>(*own);
        }
        // The cell holds what Cell holds (bit for bit: a NaN equals itself).
        bool Equals(const TCellObject *Cell) const
        {
            if (!Cell)
                return !HasObject;
            if (!HasObject || std::memcmp(&Value, &Cell->Value, sizeof Value) != 0 ||
                BackColor != Cell->BackColor || ErrorCode != Cell->ErrorCode ||
                HasValue != Cell->HasValue || TextShowsValue != Cell->fTextShowsValue ||
                FrameTop != Cell->FrameTop || FrameLeft != Cell->FrameLeft ||
                FrameBottom != Cell->FrameBottom || FrameRight != Cell->FrameRight ||
                NumberFormat != Cell->NumberFormat)
                return false;
            const TCellObject::TAttributes *own = Cell->attributes();
            const bool ownEmpty = !own || own->IsEmpty();
            if (!Attributes || ownEmpty)
                return !Attributes && ownEmpty;
            return Attributes->BarGroup == own->BarGroup && Attributes->Reserved == own->Reserved &&
                   std::memcmp(&Attributes->YellowThreshold, &own->YellowThreshold,
                               sizeof(double)) == 0 &&
                   std::memcmp(&Attributes->RedThreshold, &own->RedThreshold, sizeof(double)) ==
                       0 &&
                   Attributes->Note == own->Note;
        }
        void PutInto(TCellObject &Cell) const
        {
            Cell.Reset();
            Cell.Value = Value;
            Cell.BackColor = BackColor;
            Cell.ErrorCode = ErrorCode;
            Cell.HasValue = HasValue;
            Cell.fTextShowsValue = TextShowsValue;
            Cell.FrameTop = FrameTop;
            Cell.FrameLeft = FrameLeft;
            Cell.FrameBottom = FrameBottom;
            Cell.FrameRight = FrameRight;
            Cell.NumberFormat = NumberFormat;
            if (Attributes)
                Cell.editAttributes() = *Attributes;
        }
    };

    int fRows = 0;
    int fCols = 0;
    std::vector<int> fRowIndexes;
    std::vector<std::vector<QString>> fTexts; // per row held
    std::vector<TCell> fCells;                // per row held, its data cells
    std::vector<char> fRowsExecuted;          // by row index
    std::vector<char> fColsExecuted;          // by column index
    TGridRect fSelection;
    std::vector<bool> fHeld; // by row index, for Hold
};

QByteArray TBalanceSnapshot::Bytes() const
{
    if (fPieces.size() == 1)
        return fPieces.front();
    QByteArray bytes;
    bytes.reserve(fSize);
    for (const QByteArray &piece : fPieces)
        bytes.append(piece);
    return bytes;
}

void TBalanceGrid::notifyUndoState()
{
    Q_EMIT OnUndoStateChanged();
}

bool TBalanceUndoStore::Due(TUndoOp Kind, TDateTime Now)
{
    const TDateTime last = std::exchange(fLastTime, Now);
    if (fStepDepth > 0 && std::exchange(fStepTaken, true))
        return false; // the step's first snapshot holds the state before it
    // a user action's step is an undo step of its own, however soon after the last one; so
    // is a calculation (finished or cancelled, it wrote the whole sheet)
    const bool due = fStepDepth > 0 || fUndo.empty() || Kind == unForcedSave ||
                     Kind == unUpdateData || (Kind != fLastKind && Kind != unGeneralChange) ||
                     (Now - last) * 86400.0 > 0.5;
    if (due)
        fLastKind = Kind;
    return due;
}

void TBalanceUndoStore::Remember(const TBalanceSnapshot &Snapshot)
{
    fLast = Snapshot;
}

qint64 TBalanceUndoStore::HeldBytes() const
{
    std::unordered_set<const void *> seen;
    qint64 bytes = 0;
    for (const auto *list : {&fUndo, &fRedo})
        for (const TBalanceUndoEntry &entry : *list) {
            for (const QByteArray &piece : entry.Report.Pieces())
                if (seen.insert(piece.constData()).second)
                    bytes += piece.size();
            if (entry.Cells && seen.insert(entry.Cells.get()).second)
                bytes += entry.Cells->HeldBytes();
        }
    return bytes;
}

void TBalanceUndoStore::PushUndo(TBalanceUndoEntry Entry)
{
    fUndo.push_back(std::move(Entry));
    if (fUndo.size() > size_t(Limit))
        fUndo.erase(fUndo.begin());
}

bool TBalanceUndoStore::ClearUndo()
{
    fLast = TBalanceSnapshot();
    return !std::exchange(fUndo, {}).empty();
}

bool TBalanceUndoStore::ClearRedo()
{
    return !std::exchange(fRedo, {}).empty();
}

void TBalanceUndoStore::ForgetLastRequest()
{
    fLastKind = unNone;
    fLastTime = 0;
}

void TBalanceUndoStore::OpenStep()
{
    if (fStepDepth++ == 0)
        fStepTaken = false;
}

void TBalanceGrid::SaveForUndo(TUndoOp Kind)
{
    // the busy states write inside an operation that took its own
    if (InsertingColumn() || Zooming())
        return;
    saveForUndo(Kind);
}

void TBalanceGrid::saveForUndo(TUndoOp Kind, TStepKind Step)
{
    // a calculation's own writes (values, errors, formats) belong to its one step: the
    // snapshot taken before the run holds the sheet its undo brings back
    if (Loading() || Calculating())
        return;
    pushUndoSnapshot(Kind, nullptr, Step);
}

void TBalanceGrid::pushUndoSnapshot(TUndoOp Kind, const std::function<void(int)> *RowsDone,
                                    TStepKind Step)
{
    std::optional<TBalanceUndoEntry> entry;
    std::shared_ptr<TBalanceCellSnapshot> written;
    if (fUndo.Due(Kind, ClockNow())) {
        const QScopedValueRollback told(fStreamProgress, RowsDone ? RowsDone : fStreamProgress);
        if (Step == TStepKind::RunCells) {
            auto cells = TBalanceCellSnapshot::Take(*this, nullptr, fStreamProgress);
            fRunSnapshot = cells;
            entry = TBalanceUndoEntry{{}, std::move(cells)};
        } else if (Step == TStepKind::WrittenCells) {
            written = TBalanceCellSnapshot::Begin(*this);
            entry = TBalanceUndoEntry{{}, written};
        } else {
            entry = TBalanceUndoEntry{snapshotOf(*this, fUndo), nullptr};
        }
    } else if (!fUndo.UndoList().empty() && fUndo.UndoList().back().Cells &&
               !(Step == TStepKind::WrittenCells && fCellStep &&
                 fUndo.UndoList().back().Cells == fCellStep)) {
        // the newest step covers this change too: a calculation's holds its cells only, a
        // command's that no longer takes rows the rows it wrote only
        promoteNewestStep();
    }
    ClearRedo();
    if (!entry)
        return;
    TraceLine(tkValue, u"SaveForUndo("_s + undoKindName(Kind) + u")"_s);
    // the step before no longer takes the rows written
    fCellStep = std::move(written);
    fUndo.PushUndo(std::move(*entry));
    notifyUndoState();
}

void TBalanceGrid::writingCells(int ARow)
{
    if (startWrite())
        saveForUndo(fScope.Kind, TStepKind::WrittenCells);
    if (fCellStep)
        fCellStep->Hold(*this, ARow);
}

void TBalanceGrid::promoteNewestStep()
{
    fCellStep = nullptr;
    if (fUndo.UndoList().empty() || !fUndo.UndoList().back().Cells)
        return;
    keepRunChanges();
    fUndo.ReplaceNewestUndo({reportBefore(fUndo.UndoList().size() - 1), nullptr});
}

void TBalanceGrid::keepRunChanges()
{
    if (const auto cells = std::exchange(fRunSnapshot, nullptr))
        cells->KeepChanged(*this);
}

TBalanceSnapshot TBalanceGrid::UndoSnapshotNow()
{
    return snapshotOf(*this, fUndo);
}

void TBalanceGrid::ClearUndo()
{
    fCellStep = nullptr;
    fUndo.ClearUndo();
    notifyUndoState();
    ClearRedo();
}

void TBalanceGrid::ClearRedo()
{
    if (fUndo.ClearRedo())
        notifyUndoState();
}

namespace {

// Loads a snapshot without the password question and without touching the undo lists.
void loadSnapshot(const TBalanceChange &Change, TBalanceUndoStore &store,
                  const TBalanceSnapshot &snapshot)
{
    TBalanceGrid &grid = Change.Grid();
    TSnapshotReadDevice device(snapshot);
    {
        const QScopedValueRollback silent(grid.SilentLoad, true);
        grid.LoadFromFile(QString(), device, TBalanceStreamKind::Memory);
    }
    grid.SetChanged(Change, true);
    // the report shown is this one now: the next snapshot shares its pieces
    store.Remember(snapshot);
}

} // namespace

TBalanceSnapshot TBalanceGrid::reportBefore(size_t Index)
{
    const std::vector<TBalanceUndoEntry> &list = fUndo.UndoList();
    if (!list.at(Index).Cells)
        return list[Index].Report;
    size_t whole = Index;
    while (whole < list.size() && list[whole].Cells)
        ++whole;
    const TBalanceSnapshot from =
        whole < list.size() ? list[whole].Report : snapshotOf(*this, fUndo);
    // the calculations' steps go back on a grid of their own, which writes as this one does
    TBalanceGrid staged;
    staged.SetHost(fHost);
    TBalanceUndoStore store;
    const TBalanceChangeScope change(staged, u"reportBefore");
    loadSnapshot(change.Change(), store, from);
    for (size_t k = whole; k-- > Index;)
        list[k].Cells->PutBack(change.Change());
    return snapshotOf(staged, fUndo);
}

QByteArray TBalanceGrid::UndoSnapshot(int Index)
{
    keepRunChanges();
    return reportBefore(size_t(Index)).Bytes();
}

TBalanceUndoEntry TBalanceGrid::entryNow(const TBalanceUndoEntry &Entry)
{
    if (Entry.Cells)
        return {{}, TBalanceCellSnapshot::Take(*this, &Entry.Cells->RowIndexes(), fStreamProgress)};
    return {snapshotOf(*this, fUndo), nullptr};
}

void TBalanceGrid::putBack(const TBalanceChange &Change, const TBalanceUndoEntry &Entry)
{
    if (!Entry.Cells) {
        loadSnapshot(Change, fUndo, Entry.Report);
        return;
    }
    Entry.Cells->PutBack(Change);
    SetChanged(Change, true);
}

// As TBalanceChange::Writing takes the snapshot of the outermost scope's kind before its first
// write, but under the running state and told row by row; a snapshot given up leaves the lists
// as they were.
void TBalanceGrid::saveCalculationSnapshot(const std::function<void(int)> &RowsDone)
{
    if (fScope.Written)
        return;
    // the run's cells when the run is the whole operation; an operation that goes on writing
    // after it (whose scope holds the run's) takes the whole report
    if (fScope.Kind != unNone && !Loading())
        pushUndoSnapshot(fScope.Kind, &RowsDone,
                         fScope.Depth == 1 ? TStepKind::RunCells : TStepKind::Whole);
    // the run's writes take no second one
    fScope.Written = true;
}

// The progress display of an undo or a redo while it lives: for a whole report, the report
// shown written into its snapshot and the other one read, row by row (the one read taken to be
// as large as the one shown); for a cells step, the rows it holds taken of the report shown and
// put back. It shows once the step lasts, without a cancel (neither stops halfway).
class TUndoProgress
{
public:
    TUndoProgress(TBalanceGrid &Grid, const QString &Caption, const TBalanceUndoEntry &Entry)
        : fProgress(Grid, TBalanceProgressKind::Undo),
          fTotal(std::max<qint64>(2 * workOf(Grid, Entry), 1)), fRowsDone([this](int Cells) {
              fDone += Cells;
              fProgress.MoveTo(int(std::min<qint64>(fDone * Steps / fTotal, Steps)));
          }),
          fTold(Grid.fStreamProgress, &fRowsDone)
    {
        fProgress.Start(Steps, Caption);
    }
    TUndoProgress(const TUndoProgress &) = delete;
    TUndoProgress &operator=(const TUndoProgress &) = delete;

private:
    static constexpr int Steps = 1000;
    // The cells one side of the step goes through.
    static qint64 workOf(const TBalanceGrid &Grid, const TBalanceUndoEntry &Entry)
    {
        const qint64 cols = std::max(Grid.ColCount() - 1, 0);
        if (Entry.Cells)
            return qint64(Entry.Cells->RowIndexes().size()) * cols;
        return qint64(Grid.RowCount() - 1) * (cols + TBalanceGrid::StreamRowObjectCells);
    }
    TBalanceProgress fProgress;
    const qint64 fTotal;
    qint64 fDone = 0;
    const std::function<void(int)> fRowsDone;
    const QScopedValueRollback<const std::function<void(int)> *> fTold;
};

bool TBalanceGrid::Undo()
{
    // the snapshots are moved by hand: the scope takes none
    const TBalanceChangeScope change(*this, u"Undo");
    if (!change || !CanUndo() || Loading())
        return false;
    fCellStep = nullptr;
    keepRunChanges();
    const TUndoProgress progress(*this, u"Rückgängig..."_s, fUndo.UndoList().back());
    TBalanceUndoEntry current = entryNow(fUndo.UndoList().back());
    putBack(change.Change(), fUndo.UndoList().back());
    fUndo.PopUndo();
    fUndo.PushRedo(std::move(current));
    // the next change starts a snapshot of its own
    fUndo.ForgetLastRequest();
    notifyUndoState();
    return true;
}

bool TBalanceGrid::Redo()
{
    const TBalanceChangeScope change(*this, u"Redo");
    if (!change || !CanRedo() || Loading())
        return false;
    fCellStep = nullptr;
    const TUndoProgress progress(*this, u"Wiederherstellen..."_s, fUndo.RedoList().back());
    TBalanceUndoEntry current = entryNow(fUndo.RedoList().back());
    putBack(change.Change(), fUndo.RedoList().back());
    fUndo.PopRedo();
    fUndo.PushUndo(std::move(current));
    fUndo.ForgetLastRequest();
    notifyUndoState();
    return true;
}

// The snapshot first: it is the one the next snapshot shares its pieces with, in the lists
// kept too.
TBalanceRevertPoint::TBalanceRevertPoint(TBalanceGrid &Grid)
    : fGrid(Grid), fReport(Grid.UndoSnapshotNow()), fUndo(Grid.fUndo), fView(Grid.fView),
      fChanged(Grid.Changed())
{}

void TBalanceRevertPoint::Revert()
{
    // the lists and the changed flag are put back by hand: the scope keeps them
    const TBalanceChangeScope change(fGrid, u"Revert");
    if (!change)
        return;
    change.KeepChanged();
    loadSnapshot(change.Change(), fGrid.fUndo, fReport);
    fGrid.fUndo = fUndo;
    fGrid.fView = fView;
    fGrid.SetChanged(change.Change(), fChanged);
    fGrid.notifyUndoState();
}
