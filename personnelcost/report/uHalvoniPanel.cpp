/*
 * Holds the worksheet of a payroll report: cell texts and frame words, with an optional object per
 * row and per column that describes it. A column lives in fCols and at the same index in the texts
 * and frames of every row, so structural changes touch all three and then renumber the objects.
 * Methods that alter rows, columns or cells take a THalvoniGridWrite, such as the one a
 * THalvoniGridChange hands out; that change is refused during an evaluation and holds back
 * repainting until the outermost one ends. Messages and progress go through the host, and progress
 * calls made during an evaluation yield the run.
 */
#include "personnelcost/report/uHalvoniPanel.h"

#include "BuildVersion.h"
#include "personnelcost/report/uHalvoniNumbers.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uHalvoniReportFile.h"
#include "platform/Dialogs.h"
#include "platform/PlatformHooks.h"
#include "platform/ProgressSink.h"
#include "platform/SysUtils.h"

#include <QtCore/QDate>
#include <QtCore/QElapsedTimer>
#include <QtCore/QtEndian>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using HalvoniPanelDefs::TRowType;

namespace HalvoniPanelDetail {

constexpr quint32 kNibble = 0xF;
// Shifts of the four edges inside a frame word, four bits each: the word 0x1002 has left style 1
// and top style 2. The bits above 15 are no edges.
constexpr int kTop = 0;
constexpr int kRight = 4;
constexpr int kBottom = 8;
constexpr int kLeft = 12;

// These names are compared with the class name Qt's meta object reports, so they must match the
// class declarations letter for letter.
const QString kGroupClass = u"TPersColObjGroup"_s;
const QString kPersonInfoClass = u"TPersColObjPersonInfo"_s;

// The low two bits decide whether a style counts as a line: 0, 4 and 8 do not, while 1, 2, 3, 5
// and 9 do.
bool hasLine(int value)
{
    return (value & 3) != 0;
}

} // namespace HalvoniPanelDetail

// Builds a block of 88 bytes with a fixed little-endian layout, the same on every processor: a 3
// at offset 4, then five pairs of 8 bytes from offset 8 to 47. Bytes 0 to 3 and 48 to 87 stay
// zero.
QByteArray DefaultColorLimits()
{
    QByteArray block(88, '\0');
    auto put = [&block](int offset, quint32 value) {
        qToLittleEndian(value, block.data() + offset);
    };
    put(4, 3);
    const quint32 pairs[5][2] = {
        {1000, 0xD8FFD8}, {500, 0xD8FFFF}, {0, 0xD8D8FF}, {0, 0xFFD8D8}, {0, 0xFFD8FF}};
    for (int i = 0; i < 5; ++i) {
        put(8 + i * 8, pairs[i][0]);
        put(12 + i * 8, pairs[i][1]);
    }
    return block;
}

THalvoniGrid::THalvoniGrid(QObject *parent) : QObject(parent)
{
    fReportTitle = u"Berichtstitel"_s;
    fReportDate = Now();
    // the platform's clock, which tests pin
    const QDate today = ToQDate(fReportDate);
    // A period is year * 100 + month: month 3 of the year 2000 gives 200003, and the year range
    // then runs from 200001 to 200012.
    fReportPeriod = today.year() * 100 + today.month();
    fYearPeriodFrom = today.year() * 100 + 1;
    fYearPeriodTo = today.year() * 100 + 12;
    FileId = GetBuildNumber();
    fColorLimits = DefaultColorLimits();
    LastSnapshotTime = Now();
    // DeleteAllRows and DeleteAllColumns address row 1 and column 1, so a raw matrix of two by two
    // must stand before they run. newRow sizes a row from fCols, which is still empty here; hence
    // the resizing below.
    fRows.push_back(newRow());
    fRows.push_back(newRow());
    fCols.resize(2);
    for (TGridRow &row : fRows) {
        row.texts.resize(2);
        row.frames.resize(2);
    }
    {
        // the empty report, made as every change makes it
        const THalvoniGridChange change(*this, u"Neu");
        DeleteAllRows(change.Write(), true);
        DeleteAllColumns(change.Write(), true);
        SetRowCount(change.Write(), 2);
        fFixedRows = 1;
        // DeleteAllColumns has just made three default columns; cutting the count to two keeps the
        // group column at index 1 and drops the line and range columns.
        SetColCount(change.Write(), 2);
        fFixedCols = 1;
    }
    // Building the empty report set the flag; a new grid counts as unchanged.
    fChanged = false;
    PaintingEnabled = true;
    fShowOutline = true;
}

THalvoniGrid::~THalvoniGrid() = default;

IHalvoniGridHost &THalvoniGrid::Host() const
{
    // the defaults keep no state: one serves every grid without a host
    static IHalvoniGridHost defaults;
    return fHost ? *fHost : defaults;
}

// The defaults from here on serve a grid without a host: nobody is asked, so the edits return
// false and the file name stays empty, and messages go to the trace.
bool IHalvoniGridHost::EditColumn(TPersColObject &, QPoint &, TNavigation &)
{
    return false;
}

bool IHalvoniGridHost::EditCellText(THalvoniGrid &, int, int, QString &, const QFont *)
{
    return false;
}

std::unique_ptr<Platform::IProgressSink> IHalvoniGridHost::CreateProgress()
{
    return Platform::CreateProgressSink();
}

void IHalvoniGridHost::ShowMessage(const QString &Text, TMsgDlgType Kind)
{
    Platform::Trace(Kind == mtError || Kind == mtWarning ? 17 : 18, Text);
}

QString IHalvoniGridHost::AskSaveFileName(const TFileDialogRequest &)
{
    return {};
}

void IHalvoniGridHost::ShowStatus(const QString &Text)
{
    Platform::Trace(18, Text);
}

// ---- the evaluation's run -----------------------------------------------------------------------

namespace HalvoniPanelDetail {

// Each call handed to the display is a yield of the run on the grid.
class TRunProgress : public Platform::IProgressSink
{
public:
    // Takes a display that is borrowed or one that is owned; the owned one wins. fDisplay is
    // declared before fOwned and so reads Owned.get() before the pointer is moved away. With the
    // two members swapped, an owned display would be lost to fDisplay.
    TRunProgress(THalvoniGrid &Grid, Platform::IProgressSink *Display,
                 std::unique_ptr<Platform::IProgressSink> Owned = nullptr)
        : fGrid(Grid), fDisplay(Owned ? Owned.get() : Display), fOwned(std::move(Owned))
    {}
    void Start(int max, QString caption) override
    {
        yield([&] { fDisplay->Start(max, std::move(caption)); });
    }
    void Step(int n) override
    {
        yield([&] { fDisplay->Step(n); });
    }
    void SetPosition(int position, const QString &text) override
    {
        yield([&] { fDisplay->SetPosition(position, text); });
    }
    void Finish() override
    {
        yield([&] { fDisplay->Finish(); });
    }
    void SetStatus(const QString &text) override
    {
        yield([&] { fDisplay->SetStatus(text); });
    }
    void HideStatus() override
    {
        yield([&] { fDisplay->HideStatus(); });
    }
    void AllowCancel() override
    {
        yield([&] { fDisplay->AllowCancel(); });
    }
    // Without a display the call is never made, so the answer stays false and the run goes on.
    bool Cancelled() override
    {
        bool cancelled = false;
        yield([&] { cancelled = fDisplay->Cancelled(); });
        return cancelled;
    }
    // A plain question to the display, asked without yielding the run.
    bool TakesInput() const override { return fDisplay && fDisplay->TakesInput(); }

private:
    // The guard must span the whole call: whatever the display runs meanwhile, such as event
    // handling, then finds the run away from the grid. Its destructor ends the yield, also when
    // the call throws.
    template <typename F> void yield(F call)
    {
        if (!fDisplay)
            return;
        const THalvoniRunYield away(fGrid);
        call();
    }
    THalvoniGrid &fGrid;
    Platform::IProgressSink *fDisplay;
    std::unique_ptr<Platform::IProgressSink> fOwned;
};

} // namespace HalvoniPanelDetail

// Display stays the caller's and must outlive the returned sink; the overload below takes
// ownership instead.
std::unique_ptr<Platform::IProgressSink> HalvoniRunProgress(THalvoniGrid &Grid,
                                                            Platform::IProgressSink *Display)
{
    return std::make_unique<HalvoniPanelDetail::TRunProgress>(Grid, Display);
}

std::unique_ptr<Platform::IProgressSink>
HalvoniRunProgress(THalvoniGrid &Grid, std::unique_ptr<Platform::IProgressSink> Display)
{
    return std::make_unique<HalvoniPanelDetail::TRunProgress>(Grid, nullptr, std::move(Display));
}

// Outside an evaluation the caller gets the host's display bare. During one it is wrapped, so that
// each call on it yields the run. The result may be null when the host has no display, which
// callers must test.
std::unique_ptr<Platform::IProgressSink> THalvoniGrid::CreateProgress()
{
    std::unique_ptr<Platform::IProgressSink> display = Host().CreateProgress();
    if (!display || !Evaluating())
        return display;
    return HalvoniRunProgress(*this, std::move(display));
}

// True tells the caller to stop; the user has then already been told. Operation becomes the start
// of a German sentence, so it must be a German word: "Neu" gives "Neu ist nicht möglich: …".
bool THalvoniGrid::RefusedWhileEvaluating(QStringView Operation) const
{
    if (!ChangesRefused())
        return false;
    const QString text =
        u"%1 ist nicht möglich: Die Daten werden gerade aktualisiert."_s.arg(Operation);
    Platform::Trace(17, text);
    // the host shows it where the run lets it paint: its window's status line
    Host().ShowStatus(text);
    return true;
}

// Only an accepted change raises the depth, and the destructor lowers it under the same condition.
// Changes may nest on one grid, since they share the counter.
THalvoniGridChange::THalvoniGridChange(THalvoniGrid &Grid, QStringView Operation)
    : fGrid(Grid), fWrite(Grid), fRefused(Grid.RefusedWhileEvaluating(Operation))
{
    if (!fRefused)
        ++fGrid.fChangeDepth;
}

// Callers test the change before they ask for its write. Asking a refused change is a programming
// error and ends in the assertion, because a write would then reach the grid in the middle of an
// evaluation.
const THalvoniGridWrite &THalvoniGridChange::Write() const
{
    if (fRefused)
        Platform::AssertFailed("a refused change of the grid writes");
    return fWrite;
}

// ---- cells ------------------------------------------------------------------------------

THalvoniGrid::TGridRow THalvoniGrid::newRow() const
{
    // The vectors take their size from fCols, so the columns must already have their final count
    // when a row is made; otherwise column indexes would not fit the row.
    TGridRow row;
    row.texts.resize(fCols.size());
    row.frames.resize(fCols.size());
    row.height = DefaultRowHeight();
    return row;
}

bool THalvoniGrid::inside(int ACol, int ARow) const
{
    return ACol >= 0 && ARow >= 0 && ACol < ColCount() && ARow < RowCount();
}

void THalvoniGrid::invalidate()
{
    // Nothing is sent while painting is off or a change is open. The end of the outermost change
    // sends one signal in place of the many its steps would have caused.
    if (!PaintingEnabled || fChangeDepth != 0)
        return;
    // a slot that runs now is not the run
    const THalvoniRunYield away(*this);
    Q_EMIT Invalidated();
}

void THalvoniGrid::invalidateRow(int ARow)
{
    // A row signal held back here is not sent later for the row; the end of the change repaints
    // the whole grid, which covers it.
    if (!PaintingEnabled || fChangeDepth != 0)
        return;
    const THalvoniRunYield away(*this);
    Q_EMIT RowInvalidated(ARow);
}

THalvoniGridChange::~THalvoniGridChange()
{
    // With two nested changes the depth goes from 2 to 1 to 0, and only the step to 0 repaints. A
    // refused change never raised the depth and must not lower it.
    if (!fRefused && --fGrid.fChangeDepth == 0)
        fGrid.invalidate();
}

void THalvoniGrid::SetColCount(const THalvoniGridWrite &, int value)
{
    // Column 0 always stays. Columns are dropped and added at the right end, and each row follows
    // in the same step, so that texts and frames keep as many entries as fCols.
    value = qMax(value, 1);
    while (ColCount() > value) {
        fCols.back().object.reset();
        fCols.pop_back();
        for (TGridRow &row : fRows) {
            row.texts.pop_back();
            row.frames.pop_back();
        }
    }
    while (ColCount() < value) {
        fCols.push_back(TGridCol{nullptr, DefaultColWidth()});
        for (TGridRow &row : fRows) {
            row.texts.emplace_back();
            row.frames.push_back(0);
        }
    }
    // the current cell stays out of the fixed column while there is a column beside it
    fView.Col = qBound(qMin(FixedCols(), ColCount() - 1), fView.Col, ColCount() - 1);
    invalidate();
}

void THalvoniGrid::SetRowCount(const THalvoniGridWrite &, int value)
{
    value = qMax(value, 1);
    while (RowCount() > value) {
        fRows.back().object.reset();
        fRows.pop_back();
    }
    // room for all new rows at once, still growing by at least half for a row at a time
    if (size_t(value) > fRows.capacity())
        fRows.reserve(std::max(size_t(value), fRows.capacity() + fRows.capacity() / 2));
    while (RowCount() < value)
        fRows.push_back(newRow());
    // With one fixed row and five rows the current row is held between 1 and 4. With a single row
    // the lower bound falls to 0, because qBound needs a minimum that is not above the maximum.
    fView.Row = qBound(qMin(FixedRows(), RowCount() - 1), fView.Row, RowCount() - 1);
    invalidate();
}

QString THalvoniGrid::Cells(int ACol, int ARow) const
{
    return inside(ACol, ARow) ? fRows[size_t(ARow)].texts[size_t(ACol)] : QString();
}

// A position outside the grid is ignored. The write neither repaints nor sets fChanged; operations
// that need either do it themselves.
void THalvoniGrid::SetCells(const THalvoniGridWrite &, int ACol, int ARow, const QString &text)
{
    if (inside(ACol, ARow))
        fRows[size_t(ARow)].texts[size_t(ACol)] = text;
}

// Row 0 and column 0 carry no frames: reading them gives 0 and SetFrameWord drops the write. The
// frame getters rely on this at the upper and left borders.
quint32 THalvoniGrid::FrameWord(int ACol, int ARow) const
{
    return inside(ACol, ARow) && ACol >= 1 && ARow >= 1 ? fRows[size_t(ARow)].frames[size_t(ACol)]
                                                        : 0;
}

void THalvoniGrid::SetFrameWord(const THalvoniGridWrite &, int ACol, int ARow, quint32 word)
{
    if (inside(ACol, ARow) && ACol >= 1 && ARow >= 1)
        fRows[size_t(ARow)].frames[size_t(ACol)] = word;
}

// Moves the texts and frames of Source into this grid without copying them. Both grids must have
// the same size and be two different objects, otherwise nothing moves and the result is false.
// Objects, widths and heights stay where they are.
bool THalvoniGrid::TakeCells(const THalvoniGridWrite &, const THalvoniGridWrite &SourceWrite)
{
    THalvoniGrid &Source = SourceWrite.Grid();
    if (&Source == this || Source.RowCount() != RowCount() || Source.ColCount() != ColCount())
        return false;
    for (size_t r = 0; r < fRows.size(); ++r) {
        TGridRow &to = fRows[r];
        TGridRow &from = Source.fRows[r];
        to.texts.swap(from.texts);
        to.frames.swap(from.frames);
        // After the swap Source holds this grid's former contents; blanking them leaves it with
        // its size but with empty cells.
        std::fill(from.texts.begin(), from.texts.end(), QString());
        std::fill(from.frames.begin(), from.frames.end(), 0u);
    }
    invalidate();
    Source.invalidate();
    return true;
}

int THalvoniGrid::ColWidths(int ACol) const
{
    return ACol >= 0 && ACol < ColCount() ? fCols[size_t(ACol)].width : 0;
}

void THalvoniGrid::SetColWidths(const THalvoniGridWrite &, int ACol, int width)
{
    if (ACol >= 0 && ACol < ColCount())
        fCols[size_t(ACol)].width = width;
}

int THalvoniGrid::RowHeights(int ARow) const
{
    return ARow >= 0 && ARow < RowCount() ? fRows[size_t(ARow)].height : 0;
}

void THalvoniGrid::SetRowHeights(const THalvoniGridWrite &, int ARow, int height)
{
    if (ARow >= 0 && ARow < RowCount())
        fRows[size_t(ARow)].height = height;
}

// ToIndex is the position the column has afterwards: in A B C D, moving index 1 to index 3 gives A
// C D B. The width and object travel in fCols, texts and frames in each row.
void THalvoniGrid::MoveColumn(const THalvoniGridWrite &, int FromIndex, int ToIndex)
{
    if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0 || FromIndex >= ColCount() ||
        ToIndex >= ColCount())
        return;
    const auto move = [FromIndex, ToIndex](auto &v) {
        auto item = std::move(v[size_t(FromIndex)]);
        v.erase(v.begin() + FromIndex);
        v.insert(v.begin() + ToIndex, std::move(item));
    };
    move(fCols);
    for (TGridRow &row : fRows) {
        move(row.texts);
        move(row.frames);
    }
    // Objects keep their own index, and nothing before the smaller of the two positions has
    // shifted.
    renumberCols(qMin(FromIndex, ToIndex));
    invalidate();
}

void THalvoniGrid::MoveRow(const THalvoniGridWrite &, int FromIndex, int ToIndex)
{
    if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0 || FromIndex >= RowCount() ||
        ToIndex >= RowCount())
        return;
    // Texts, frames, height and object are one TGridRow, so a single move carries the whole line.
    TGridRow row = std::move(fRows[size_t(FromIndex)]);
    fRows.erase(fRows.begin() + FromIndex);
    fRows.insert(fRows.begin() + ToIndex, std::move(row));
    renumberRows(qMin(FromIndex, ToIndex));
    invalidate();
}

// The selection collapses to the new cell. A wider selection must therefore be set after the
// current cell, never before it.
void THalvoniViewState::SetCurrentCell(int ACol, int ARow)
{
    Col = ACol;
    Row = ARow;
    Selection = TGridRect{ACol, ARow, ACol, ARow};
}

void THalvoniGrid::SetCol(int value)
{
    fView.SetCurrentCell(value, fView.Row);
}

void THalvoniGrid::SetRow(int value)
{
    fView.SetCurrentCell(fView.Col, value);
}

// ---- published properties -------------------------------------------------------------------

void THalvoniGrid::SetColor(const THalvoniGridWrite &, HalvoniPanelDefs::TColor value)
{
    fColor = value;
    invalidate();
}

void THalvoniGrid::SetColorInvalidData(const THalvoniGridWrite &, HalvoniPanelDefs::TColor value)
{
    changeSetting(fColorInvalidData, value);
}

void THalvoniGrid::SetLevelIndent(const THalvoniGridWrite &, int value)
{
    changeSetting(fLevelIndent, value);
}

void THalvoniGrid::SetHeaderLines(const THalvoniGridWrite &, int value)
{
    changeSetting(fHeaderLines, value);
}

void THalvoniGrid::SetLeftMarginLines(const THalvoniGridWrite &, int value)
{
    changeSetting(fLeftMarginLines, value);
}

void THalvoniGrid::SetShowOutline(const THalvoniGridWrite &, bool value)
{
    changeSetting(fShowOutline, value);
}

void THalvoniGrid::SetSingleLineFilter(const THalvoniGridWrite &, TSingleLineFilter value)
{
    changeSetting(fSingleLineFilter, value, false);
}

void THalvoniGrid::SetSingleLineFValue(const THalvoniGridWrite &, double value)
{
    changeSetting(fSingleLineFValue, value, false);
}

void THalvoniGrid::SetPrintScale(const THalvoniGridWrite &, double value)
{
    if (value == fPrintScale)
        return;
    // A scale of 3.0 is stored as 2.0. The page size is worked out after the store so that it sees
    // the new scale.
    fPrintScale = std::clamp(value, 0.5, 2.0);
    UpdatePageSize();
}

void THalvoniGrid::SetFixWindow(const THalvoniGridWrite &, bool value)
{
    changeSetting(fFixWindow, value, false);
}

// ---- accessors ------------------------------------------------------------------------------

TPersRowObject *THalvoniGrid::GetRowObject(int ARow)
{
    if (ARow < 0 || ARow >= RowCount())
        return nullptr;
    TPersRowObject *object = fRows[size_t(ARow)].object.get();
    // Access through this version refreshes the object's own index. The const version below
    // cannot, and relies on renumberRows having run after each shift.
    if (object)
        object->SetTheRow(ARow);
    return object;
}

const TPersRowObject *THalvoniGrid::GetRowObject(int ARow) const
{
    return ARow >= 0 && ARow < RowCount() ? fRows[size_t(ARow)].object.get() : nullptr;
}

// Replaces the row's object, and the former one is destroyed. A null object empties the row
// without setting fChanged. The row takes the object's height only when the object sizes itself
// (AutoHeight).
void THalvoniGrid::SetRowObject(const THalvoniGridWrite &, int ARow,
                                std::unique_ptr<TPersRowObject> RowObject)
{
    // the object would be lost: no caller puts one outside the grid
    MORVEK_CHECK(ARow >= 0 && ARow < RowCount());
    TPersRowObject *object = RowObject.get();
    // The grid is the QObject parent and also owns the object through the unique_ptr. Both fit
    // together because members are destroyed before the QObject base, and a dying child leaves its
    // parent's list.
    if (object && object->parent() != this)
        object->setParent(this);
    fRows[size_t(ARow)].object = std::move(RowObject);
    if (object) {
        object->SetTheRow(ARow);
        if (object->AutoHeight())
            fRows[size_t(ARow)].height = object->Height();
        fChanged = true;
    }
}

// Hands the object to the caller and leaves the row in place without one. The parent is cleared
// because the grid would otherwise delete, at its own end, an object it no longer owns.
std::unique_ptr<TPersRowObject> THalvoniGrid::TakeRowObject(const THalvoniGridWrite &, int ARow)
{
    MORVEK_CHECK_RETURN(ARow >= 0 && ARow < RowCount(), nullptr);
    std::unique_ptr<TPersRowObject> object = std::move(fRows[size_t(ARow)].object);
    if (object)
        object->setParent(nullptr);
    return object;
}

TPersColObject *THalvoniGrid::GetColObject(int ACol)
{
    if (ACol < 0 || ACol >= ColCount())
        return nullptr;
    TPersColObject *object = fCols[size_t(ACol)].object.get();
    if (object)
        object->SetTheCol(ACol);
    return object;
}

const TPersColObject *THalvoniGrid::GetColObject(int ACol) const
{
    return ACol >= 0 && ACol < ColCount() ? fCols[size_t(ACol)].object.get() : nullptr;
}

// Works like SetRowObject, except that the column keeps its width whatever the object is.
void THalvoniGrid::SetColObject(const THalvoniGridWrite &, int ACol,
                                std::unique_ptr<TPersColObject> ColObject)
{
    // the object would be lost: no caller puts one outside the grid
    MORVEK_CHECK(ACol >= 0 && ACol < ColCount());
    TPersColObject *object = ColObject.get();
    if (object && object->parent() != this)
        object->setParent(this);
    fCols[size_t(ACol)].object = std::move(ColObject);
    if (object) {
        object->SetTheCol(ACol);
        fChanged = true;
    }
}

std::unique_ptr<TPersColObject> THalvoniGrid::TakeColObject(const THalvoniGridWrite &, int ACol)
{
    MORVEK_CHECK_RETURN(ACol >= 0 && ACol < ColCount(), nullptr);
    std::unique_ptr<TPersColObject> object = std::move(fCols[size_t(ACol)].object);
    if (object)
        object->setParent(nullptr);
    return object;
}

// Tells each object from First on where it now stands. Needed after an insertion, removal or move,
// because those change positions without touching the objects.
void THalvoniGrid::renumberRows(int First)
{
    for (int r = qMax(First, 0); r < RowCount(); ++r)
        if (TPersRowObject *object = fRows[size_t(r)].object.get())
            object->SetTheRow(r);
}

void THalvoniGrid::renumberCols(int First)
{
    for (int c = qMax(First, 0); c < ColCount(); ++c)
        if (TPersColObject *object = fCols[size_t(c)].object.get())
            object->SetTheCol(c);
}

bool THalvoniGrid::IsColumnObject(int ACol) const
{
    return GetColObject(ACol) != nullptr;
}

// The value is parsed from the text, so it has the precision the cell shows: 1234.567 written as
// "1.234,57" comes back as 1234.57. An empty cell or a position outside the grid gives 0.
double THalvoniGrid::GetCellValue(int ACol, int ARow) const
{
    return ReportCellValue(Cells(ACol, ARow));
}

// LastCol is included and may lie beyond the grid. The class name must match exactly, so a derived
// class does not count.
int THalvoniGrid::CountColumnsOfClass(const QString &ClassName, int LastCol) const
{
    int count = 0;
    for (int c = 0; c <= LastCol && c < ColCount(); ++c) {
        const TPersColObject *col = GetColObject(c);
        if (col && QLatin1StringView(col->metaObject()->className()) == ClassName)
            ++count;
    }
    return count;
}

// The level counts from 0: column 3 with one person-info column to its left gives 3 - 1 - 1 = 1.
// Any other column to the left counts as a group, so the result is a group level only while groups
// and person infos stand first.
int THalvoniGrid::GetGroupLevel(int ACol) const
{
    return ACol - CountColumnsOfClass(HalvoniPanelDetail::kPersonInfoClass, ACol) - 1;
}

// Returns 0 for no match, which cannot be confused with a hit since the search ends at column 1.
// GetInsertPosition builds on it: 0 + 1 is the first usable column.
int THalvoniGrid::LastColumnOfClass(const QString &ClassName) const
{
    for (int c = ColCount() - 1; c >= 1; --c) {
        const TPersColObject *col = GetColObject(c);
        if (col && QLatin1StringView(col->metaObject()->className()) == ClassName)
            return c;
    }
    return 0;
}

// Level counts from 0 over the columns of type ctGroup, whatever stands between them; -1 when
// there are fewer groups.
int THalvoniGrid::GroupColumnOfLevel(int Level) const
{
    int level = 0;
    for (int c = 1; c < ColCount(); ++c) {
        const TPersColObject *col = GetColObject(c);
        if (col && col->ColumnType() == ctGroup) {
            if (level == Level)
                return c;
            ++level;
        }
    }
    return -1;
}

// The field name is read through Qt's property system, so no cast to a group class is needed. A
// column without the property yields an empty name and matches only an empty search.
int THalvoniGrid::FindGroupColumn(const QString &DataFieldName) const
{
    for (int c = 1; c < ColCount(); ++c) {
        const TPersColObject *col = GetColObject(c);
        if (col && col->ColumnType() == ctGroup &&
            col->property("DataFieldName").toString() == DataFieldName)
            return c;
    }
    return -1;
}

// Upper and lower case count here, while SetDistinctColumnName ignores case when it looks for a
// free name.
int THalvoniGrid::FindOtherColumnByName(int ExceptCol, const QString &Name) const
{
    for (int c = 1; c < ColCount(); ++c) {
        const TPersColObject *col = GetColObject(c);
        if (c != ExceptCol && col && col->ColumnName() == Name)
            return c;
    }
    return -1;
}

// Row 0 shows the column's name and row 1 its headline. Call it after either has changed, because
// the cells hold copies. A column without an object keeps its texts.
void THalvoniGrid::RefreshColumnHeader(const THalvoniGridWrite &Write, int ACol)
{
    const TPersColObject *col = GetColObject(ACol);
    if (!col)
        return;
    SetCells(Write, ACol, 0, col->ColumnName());
    if (RowCount() > 1)
        SetCells(Write, ACol, 1, col->Headline());
}

QString THalvoniGrid::GetVersionText()
{
    return Format(u"%d.%d.%2.2d.%d"_s, {MORVEK_VERSION_MAJOR, MORVEK_VERSION_MINOR,
                                        MORVEK_VERSION_PATCH, MORVEK_VERSION_TWEAK});
}

int THalvoniGrid::GetBuildNumber()
{
    return MORVEK_VERSION_TWEAK;
}

void THalvoniGrid::SaveToFile(QIODevice &Stream)
{
    SaveReportToStream(*this, Stream, FilterLists, THvdStreamKind::File);
}

bool THalvoniGrid::LoadFromFile(const THalvoniGridWrite &Write, QIODevice &Stream)
{
    return LoadReportFromStream(Write, Stream, FilterLists, THvdStreamKind::File);
}

void THalvoniGrid::SaveUndoSnapshot(quint8 Kind)
{
    ::SaveUndoSnapshot(*this, Kind, FilterLists);
}

// ---- frames -------------------------------------------------------------------------------------

int THalvoniGrid::nibble(int ACol, int ARow, int shift) const
{
    return int((FrameWord(ACol, ARow) >> shift) & HalvoniPanelDetail::kNibble);
}

// Replaces one edge and leaves the other bits alone, those above 15 included: style 3 at the right
// edge turns 0x1052 into 0x1032. Value is cut to four bits.
void THalvoniGrid::setNibble(const THalvoniGridWrite &, int ACol, int ARow, int shift, int Value)
{
    if (!inside(ACol, ARow) || ACol < 1 || ARow < 1)
        return;
    quint32 &word = fRows[size_t(ARow)].frames[size_t(ACol)];
    word = (word & ~(HalvoniPanelDetail::kNibble << shift)) |
           ((quint32(Value) & HalvoniPanelDetail::kNibble) << shift);
}

// Two cells share an edge, and either may hold its line. The result is therefore the cell's own
// top OR the bottom of the cell above: 0 here and 1 above give 1. The other three getters work the
// same way with their neighbours.
int THalvoniGrid::GetFrameTop(int ACol, int ARow) const
{
    using namespace HalvoniPanelDetail;
    int value = nibble(ACol, ARow, kTop);
    if (ARow >= 2)
        value |= nibble(ACol, ARow - 1, kBottom);
    return value;
}

int THalvoniGrid::GetFrameRight(int ACol, int ARow) const
{
    using namespace HalvoniPanelDetail;
    int value = nibble(ACol, ARow, kRight);
    if (ACol + 1 < ColCount())
        value |= nibble(ACol + 1, ARow, kLeft);
    return value;
}

int THalvoniGrid::GetFrameBottom(int ACol, int ARow) const
{
    using namespace HalvoniPanelDetail;
    int value = nibble(ACol, ARow, kBottom);
    if (ARow + 1 < RowCount())
        value |= nibble(ACol, ARow + 1, kTop);
    return value;
}

int THalvoniGrid::GetFrameLeft(int ACol, int ARow) const
{
    using namespace HalvoniPanelDetail;
    int value = nibble(ACol, ARow, kLeft);
    if (ACol >= 2)
        value |= nibble(ACol - 1, ARow, kRight);
    return value;
}

// A line is stored in this cell alone, since the getter also looks at the neighbour. Removing one
// must clear the neighbour's side too: with 0 here and 1 in the bottom of the cell above, the line
// would otherwise still show. The other three setters mirror this.
void THalvoniGrid::SetFrameTop(const THalvoniGridWrite &Write, int ACol, int ARow, int Value)
{
    using namespace HalvoniPanelDetail;
    // The comparison uses the merged edge, so setting what already shows writes nothing and does
    // not mark the report as changed.
    if (Value == GetFrameTop(ACol, ARow))
        return;
    setNibble(Write, ACol, ARow, kTop, Value);
    if (!hasLine(Value) && ARow > 1)
        setNibble(Write, ACol, ARow - 1, kBottom, Value);
    fChanged = true;
}

void THalvoniGrid::SetFrameRight(const THalvoniGridWrite &Write, int ACol, int ARow, int Value)
{
    using namespace HalvoniPanelDetail;
    if (Value == GetFrameRight(ACol, ARow))
        return;
    setNibble(Write, ACol, ARow, kRight, Value);
    if (!hasLine(Value) && ACol + 1 < ColCount())
        setNibble(Write, ACol + 1, ARow, kLeft, Value);
    fChanged = true;
}

void THalvoniGrid::SetFrameBottom(const THalvoniGridWrite &Write, int ACol, int ARow, int Value)
{
    using namespace HalvoniPanelDetail;
    if (Value == GetFrameBottom(ACol, ARow))
        return;
    setNibble(Write, ACol, ARow, kBottom, Value);
    if (!hasLine(Value) && ARow + 1 < RowCount())
        setNibble(Write, ACol, ARow + 1, kTop, Value);
    fChanged = true;
}

void THalvoniGrid::SetFrameLeft(const THalvoniGridWrite &Write, int ACol, int ARow, int Value)
{
    using namespace HalvoniPanelDetail;
    if (Value == GetFrameLeft(ACol, ARow))
        return;
    setNibble(Write, ACol, ARow, kLeft, Value);
    if (!hasLine(Value) && ACol > 1)
        setNibble(Write, ACol - 1, ARow, kRight, Value);
    fChanged = true;
}

bool THalvoniGrid::IsPercentSuppressed(int ACol, int ARow) const
{
    // This flag is bit 16, above the four edges, so the edge setters leave it as it is.
    return (FrameWord(ACol, ARow) & 0x10000) != 0;
}

// Examines the edges of Rect that Which selects: 0x1 top, 0x2 left, 0x4 bottom, 0x8 right, 0x10
// inner horizontal, 0x20 inner vertical. FirstValue is the first style that is not 0 in the order
// of the blocks below, and the result tells whether there was one.
bool THalvoniGrid::GetFrameState(const TGridRect &Rect, int Which, bool &AllSet, bool &AllEqual,
                                 int &FirstValue) const
{
    // Starts with all bits set and orValue with none. The two end up equal exactly when the
    // examined edges have the same style: 1 and 1 give 1 and 1, whereas 1 and 0 give 0 and 1.
    int andValue = -1;
    int orValue = 0;
    FirstValue = 0;
    const auto examine = [&](int value) {
        andValue &= value;
        orValue |= value;
        if (FirstValue == 0 && value != 0)
            FirstValue = value;
    };
    if (Which & 0x1)
        for (int c = Rect.Left; c <= Rect.Right; ++c)
            examine(GetFrameTop(c, Rect.Top));
    if (Which & 0x4)
        for (int c = Rect.Left; c <= Rect.Right; ++c)
            examine(GetFrameBottom(c, Rect.Bottom));
    if (Which & 0x2)
        for (int r = Rect.Top; r <= Rect.Bottom; ++r)
            examine(GetFrameLeft(Rect.Left, r));
    if (Which & 0x8)
        for (int r = Rect.Top; r <= Rect.Bottom; ++r)
            examine(GetFrameRight(Rect.Right, r));
    if (Which & 0x20) {
        if (Rect.Left >= Rect.Right)
            andValue = 0; // one column has no inner vertical lines
        // Each inner line is read once, as the right edge of the column before it; GetFrameRight
        // adds the left edge of the next column.
        for (int c = Rect.Left; c < Rect.Right; ++c)
            for (int r = Rect.Top; r <= Rect.Bottom; ++r)
                examine(GetFrameRight(c, r));
    }
    if (Which & 0x10) {
        // A single row has no inner horizontal lines, so AllSet has to come out false.
        if (Rect.Top >= Rect.Bottom)
            andValue = 0;
        for (int r = Rect.Top; r < Rect.Bottom; ++r)
            for (int c = Rect.Left; c <= Rect.Right; ++c)
                examine(GetFrameBottom(c, r));
    }
    AllSet = andValue != 0;
    AllEqual = andValue == orValue;
    return FirstValue != 0;
}

// ---- small operations -------------------------------------------------------------------

void THalvoniGrid::SetMargins(const THalvoniGridWrite &, const TGridRect &Rect)
{
    // Rect carries four margins here, not cells. A margin below 10 is raised to 10.
    fMarginLeft = qMax(Rect.Left, 10);
    fMarginTop = qMax(Rect.Top, 10);
    fMarginRight = qMax(Rect.Right, 10);
    fMarginBottom = qMax(Rect.Bottom, 10);
    fChanged = true;
}

double THalvoniGrid::GetColWidthMM(int ACol) const
{
    // Rounded to half millimetres: 100 pixels at 96 per inch are 26.46 mm, doubled 52.9, rounded
    // 53, halved 26.5.
    return double(Round(ColWidths(ACol) * 25.4 / fPixelsPerInch * 2)) / 2;
}

double THalvoniGrid::GetRowHeightMM(int ARow) const
{
    return double(Round(RowHeights(ARow) * 25.4 / fPixelsPerInch * 2)) / 2;
}

void THalvoniGrid::SetColWidthMM(const THalvoniGridWrite &Write, int ACol, double mm)
{
    // The comparison is made in pixels: 26.5 mm at 96 per inch are 100.16, so 100, and a column
    // already that wide does not mark the report as changed.
    const int width = int(Round(fPixelsPerInch * mm / 25.4));
    if (width != ColWidths(ACol)) {
        SetColWidths(Write, ACol, width);
        fChanged = true;
    }
}

void THalvoniGrid::SetRowHeightMM(const THalvoniGridWrite &Write, int ARow, double mm)
{
    const int height = int(Round(fPixelsPerInch * mm / 25.4));
    if (height != RowHeights(ARow)) {
        SetRowHeights(Write, ARow, height);
        fChanged = true;
    }
}

int THalvoniGrid::FindAccount(int, int &Found) const
{
    Found = 0;
    return -1;
}

bool THalvoniGrid::DeleteAccount(int) const
{
    return false;
}

bool THalvoniGrid::SelectNextAccount() const
{
    return false;
}

// ---- rows ------------------------------------------------------------------------------------

void THalvoniGrid::AddRow(const THalvoniGridWrite &Write, const QString &PanelName,
                          const QString &Caption, bool HasChilds, TRowType PanelType,
                          HalvoniPanelDefs::TPanelColAlign ColumnAlign, int PanelLevel)
{
    const int lastHeight = RowHeights(RowCount() - 1);
    SetRowCount(Write, RowCount() + 1);
    SetRowHeights(Write, RowCount() - 2, lastHeight);
    auto created = std::make_unique<TPersRowObject>(this);
    // The grid takes ownership before the properties are set, so the plain pointer is kept for the
    // calls below.
    TPersRowObject *object = created.get();
    SetRowObject(Write, RowCount() - 1, std::move(created));
    object->SetPanelName(PanelName);
    object->SetPanelType(PanelType);
    object->SetSumSameLevel(false);
    object->SetPanelLevel(PanelLevel);
    object->SetCaption(Caption);
    object->SetColumnAlign(ColumnAlign);
    object->SetHasChilds(HasChilds);
    // The height is asked for again now that the properties are in place; SetRowObject could only
    // see a bare object.
    SetRowHeights(Write, RowCount() - 1, object->Height());
    fChanged = true;
}

// Puts a new line above or below the current row and returns its index. The line takes font,
// level, height and colour from the current row's object when there is one. Without a current row
// it is appended at the end.
int THalvoniGrid::InsertRow(const THalvoniGridWrite &Write, bool Below)
{
    auto created = std::make_unique<TPersRowObject>(this);
    TPersRowObject *object = created.get();
    if (fView.Row < 0) {
        fRows.push_back(newRow());
        const int target = RowCount() - 1;
        SetRowHeights(Write, target, object->Height());
        SetRowObject(Write, target, std::move(created));
        if (fHeaderLines >= target)
            ++fHeaderLines;
        fChanged = true;
        invalidate();
        return target;
    }
    if (const TPersRowObject *current = GetRowObject(fView.Row)) {
        object->SetFont(current->Font());
        object->SetPanelLevel(current->PanelLevel());
        object->SetHeight(current->Height());
        object->SetColor(current->Color());
    }
    const int target = qMin(Below ? fView.Row + 1 : fView.Row, RowCount());
    // the new row starts as a copy of the frames of the row that stood at the target
    TGridRow row = newRow();
    if (target < RowCount())
        row.frames = fRows[size_t(target)].frames;
    fRows.insert(fRows.begin() + target, std::move(row));
    renumberRows(target + 1);
    // left and right edges of the neighbour the new row belongs to
    const int source = Below ? target - 1 : target + 1;
    if (source >= 1 && source < RowCount() - 1) {
        // The mask keeps the right edge (bits 4 to 7) and the left edge (bits 12 to 15): 0x1234
        // becomes 0x1030. This replaces the frames copied above, so top and bottom lines of the
        // neighbour are not doubled.
        for (int c = 1; c < ColCount(); ++c)
            fRows[size_t(target)].frames[size_t(c)] =
                fRows[size_t(source)].frames[size_t(c)] & 0xF0F0;
    }
    SetRowHeights(Write, target, object->Height());
    SetRowObject(Write, target, std::move(created));
    // A line put into the header area makes the header longer: with fHeaderLines 3 an insertion at
    // 2 gives 4, one at 4 leaves 3.
    if (fHeaderLines >= target)
        ++fHeaderLines;
    fChanged = true;
    invalidate();
    return target;
}

// Takes the whole line out and ignores an index outside the grid. The header shrinks when the line
// belonged to it, and the current row is held inside the grid; the selection is left as it was.
void THalvoniGrid::DeleteARow(const THalvoniGridWrite &, int ARow)
{
    if (ARow < 0 || ARow >= RowCount())
        return;
    fRows[size_t(ARow)].object.reset();
    fRows.erase(fRows.begin() + ARow);
    renumberRows(ARow);
    if (fHeaderLines >= ARow)
        --fHeaderLines;
    fView.Row = qMin(fView.Row, RowCount() - 1);
    fChanged = true;
    invalidate();
}

void THalvoniGrid::DeleteSelectedRows(const THalvoniGridWrite &Write)
{
    const TGridRect sel = fView.Selection;
    // Row 0 can never be deleted this way, and an empty or reversed selection does nothing.
    if (sel.Top <= 0 || sel.Bottom < sel.Top)
        return;
    // The former state is restored at the end rather than set to true, since the caller may have
    // switched painting off itself.
    const bool painting = PaintingEnabled;
    PaintingEnabled = false;
    const int formerTopRow = fView.TopRow;
    const int bottom = qMin(sel.Bottom, RowCount() - 1);
    for (int r = sel.Top; r <= bottom; ++r)
        fRows[size_t(r)].object.reset();
    // From the bottom up, so that no index still to come shifts and the header loses one per line
    // of its own. With fHeaderLines 3 and rows 2 to 4 deleted, row 4 changes nothing, row 3 gives
    // 2 and row 2 gives 1.
    for (int r = bottom; r >= sel.Top; --r) {
        fRows.erase(fRows.begin() + r);
        if (fHeaderLines >= r)
            --fHeaderLines;
    }
    renumberRows(sel.Top);
    // Only row 0 is left, so a fresh header line is made; the report keeps a row 1.
    if (RowCount() < 2)
        DeleteAllRows(Write, true);
    const int newRow = qMin(sel.Top, RowCount() - 1);
    fView.SetCurrentCell(1, newRow);
    // The scroll position stays if its row lies above the deleted ones. Otherwise the view starts
    // at the row that moved up into their place.
    fView.TopRow = formerTopRow < sel.Top ? formerTopRow : newRow;
    fView.LeftCol = fView.Col;
    fChanged = true;
    PaintingEnabled = painting;
    invalidate();
}

// With NewHeader all rows but row 0 go and a fresh column-header line is added. Without it row 1
// keeps its object, and its texts are written again from the column objects.
void THalvoniGrid::DeleteAllRows(const THalvoniGridWrite &Write, bool NewHeader)
{
    fView.Row = 1;
    const int currentCol = fView.Col;
    std::unique_ptr<Platform::IProgressSink> progress;
    if (Visible) {
        progress = CreateProgress();
        if (progress)
            progress->Start(RowCount() - 1, u"Lösche Zeilen..."_s);
    }
    QElapsedTimer painted;
    painted.start();
    int pending = 0;
    const int lowest = NewHeader ? 1 : 2;
    for (int r = RowCount() - 1; r >= lowest; --r) {
        // Rows only lose their contents in this loop. Their number stays until SetRowCount below,
        // so indexes remain valid if the display repaints during Step.
        fRows[size_t(r)].object.reset();
        std::fill(fRows[size_t(r)].frames.begin() + 1, fRows[size_t(r)].frames.end(), 0u);
        ++pending;
        // Progress is passed on at most about every 800 ms, with the rows gathered since the last
        // time, because each call to the display costs time.
        if (progress && painted.elapsed() >= 800) {
            progress->Step(pending);
            pending = 0;
            painted.restart();
        }
    }
    SetRowCount(Write, NewHeader ? 1 : 2);
    if (NewHeader)
        AddRow(Write, u"Zelle"_s + QString::number(RowCount() - 1), QString(), false,
               HalvoniPanelDefs::ptColHeader, HalvoniPanelDefs::pcaRight, 0);
    fFixedRows = 1;
    // Clears the header texts of every column, including those without an object, which
    // RefreshColumnHeader would leave untouched.
    for (int r = 0; r <= 1 && r < RowCount(); ++r)
        for (QString &text : fRows[size_t(r)].texts)
            text.clear();
    for (int c = 0; c < ColCount(); ++c)
        RefreshColumnHeader(Write, c);
    SetRowHeights(Write, 0, DefaultRowHeight());
    SetColWidths(Write, 0, DefaultRowHeight());
    // the column-header line stays without a new header (an evaluation clears the rows so):
    // the report keeps repeating it on every printed page as it did
    fHeaderLines = NewHeader ? 0 : qMin(fHeaderLines, RowCount() - 1);
    if (progress)
        progress->Finish();
    fView.Col = currentCol;
    fChanged = true;
    invalidate();
}

// ---- columns -------------------------------------------------------------------------------

int THalvoniGrid::GetInsertPosition(const QString &ClassName) const
{
    using namespace HalvoniPanelDetail;
    // Group and person-info columns form an area at the left, and this is its last column, 0 when
    // there is none. With area 2 in a grid of six columns, a group goes to 3 when column 4 is
    // current and to 1 when column 1 is. A range column goes to 4 and to 3 in the same cases.
    const int area = qMax(LastColumnOfClass(kGroupClass), LastColumnOfClass(kPersonInfoClass));
    if (ColCount() > 2 && (ClassName == kPersonInfoClass || ClassName == kGroupClass))
        return fView.Col <= area ? fView.Col : area + 1;
    if (fView.Col > area)
        return fView.Col;
    return qMin(area + 1, ColCount() - 1);
}

// Appends a column at the right end, gives it an object and a free name, then moves it into place.
// The new column becomes the current one and its index is returned. An unknown class name gives -1
// and changes nothing.
int THalvoniGrid::AddColumn(const THalvoniGridWrite &Write, const QString &ClassName)
{
    const TPersColObjectFactory factory = FindPersColObjectClass(ClassName);
    if (!factory)
        return -1;
    // Asked before the grid grows, because the position depends on the present number of columns.
    const int position = GetInsertPosition(ClassName);
    const int lastWidth = ColWidths(ColCount() - 1);
    SetColCount(Write, ColCount() + 1);
    const int last = ColCount() - 1;
    SetColObject(Write, last, factory(this, -1));
    SetDistinctColumnName(Write, last);
    SetColWidths(Write, last - 1, lastWidth);
    SetCells(Write, last, 0, GetColObject(last)->ColumnName());
    MoveColumn(Write, last, position);
    fFixedCols = ColCount() < 2 ? 0 : 1;
    if (position <= ColCount() - 1) {
        fView.SetCurrentCell(position, 1);
    }
    if (ClassName == u"TPersColObjLine"_s)
        SetColWidths(Write, position, 15);
    fChanged = true;
    return fView.Col;
}

// Unlike AddColumn this keeps the current row and takes the width and the top and bottom edges
// from the column at the insertion point. Returns the new column's index, or -1 for an unknown
// class.
int THalvoniGrid::InsertColumn(const THalvoniGridWrite &Write, const QString &ClassName)
{
    const TPersColObjectFactory factory = FindPersColObjectClass(ClassName);
    if (!factory)
        return -1;
    const int position = GetInsertPosition(ClassName);
    const int oldCount = ColCount();
    // The column is first created at the current one, or at the end when there is none, and moved
    // to its proper position last.
    const int n = fView.Col >= 0 && fView.Col < oldCount ? fView.Col : oldCount;
    const int width = ColWidths(n < oldCount ? n : oldCount - 1);
    // the column whose top and bottom edges the new one takes (after the shift)
    const int source = n < oldCount ? n + 1 : oldCount - 1;
    // fCols and all rows must have the new entry before the object and the frames are set, since
    // those setters address both by index.
    fCols.insert(fCols.begin() + n, TGridCol{nullptr, width});
    for (TGridRow &row : fRows) {
        row.texts.insert(row.texts.begin() + n, QString());
        row.frames.insert(row.frames.begin() + n, 0u);
    }
    renumberCols(n + 1);
    SetColObject(Write, n, factory(this, n));
    SetDistinctColumnName(Write, n);
    SetColWidths(Write, n, width);
    SetCells(Write, n, 0, GetColObject(n)->ColumnName());
    for (int r = 1; r < RowCount(); ++r) {
        SetFrameTop(Write, n, r, nibble(source, r, HalvoniPanelDetail::kTop));
        SetFrameBottom(Write, n, r, nibble(source, r, HalvoniPanelDetail::kBottom));
    }
    // Width, frames and texts were set at n; the move carries them along. A group created at 4
    // behind an area that ends at 2 lands at 3.
    MoveColumn(Write, n, position);
    fView.SetCurrentCell(position, fView.Row);
    fChanged = true;
    invalidate();
    return position;
}

void THalvoniGrid::DeleteSelectedColumns(const THalvoniGridWrite &Write)
{
    ColumnDeletionActive = true;
    const TGridRect sel = fView.Selection;
    // Only a selection over the full height, starting at row 0 or 1, means whole columns. Other
    // selections are left alone, and column 0 cannot be deleted.
    if (sel.Top <= 1 && sel.Bottom == RowCount() - 1 && sel.Left > 0) {
        // From right to left, so that the indexes still to come stay valid and the margin columns
        // are counted down one by one.
        for (int c = qMin(sel.Right, ColCount() - 1); c >= sel.Left; --c) {
            const bool painting = PaintingEnabled;
            PaintingEnabled = false;
            fCols[size_t(c)].object.reset();
            fCols.erase(fCols.begin() + c);
            for (TGridRow &row : fRows) {
                row.texts.erase(row.texts.begin() + c);
                row.frames.erase(row.frames.begin() + c);
            }
            if (fLeftMarginLines >= c)
                --fLeftMarginLines;
            // This can only happen in the last round, after column 1 went, so the default columns
            // made here are not deleted by the loop.
            if (ColCount() < 2)
                DeleteAllColumns(Write, true);
            PaintingEnabled = painting;
        }
        renumberCols(sel.Left);
        fView.Col = qMin(fView.Col, ColCount() - 1);
        fChanged = true;
        invalidate();
    }
    ColumnDeletionActive = false;
}

// Without NewDefault one empty column 1 remains for the caller to fill or remove. With it the
// report gets its default columns.
void THalvoniGrid::DeleteAllColumns(const THalvoniGridWrite &Write, bool NewDefault)
{
    for (int c = ColCount() - 1; c >= 1; --c) {
        if (!fCols[size_t(c)].object)
            continue;
        fCols[size_t(c)].object.reset();
        for (int r = 1; r < RowCount(); ++r)
            fRows[size_t(r)].frames[size_t(c)] = 0;
    }
    SetColCount(Write, 2);
    if (NewDefault) {
        // Each of these lands at position 1, before the ones added earlier, so the order becomes
        // group, line, range. The empty column is pushed to the end, where SetColCount cuts it
        // off.
        AddColumn(Write, u"TPersColObjRange"_s);
        AddColumn(Write, u"TPersColObjLine"_s);
        AddColumn(Write, u"TPersColObjGroup"_s);
        SetColCount(Write, ColCount() - 1);
    }
    fFixedCols = 1;
    for (TGridRow &row : fRows) {
        row.texts[0].clear();
        if (row.texts.size() > 1)
            row.texts[1].clear();
    }
    // the header texts of column 1 went with the clearing; the objects still name them
    for (int c = 1; c < ColCount(); ++c)
        RefreshColumnHeader(Write, c);
    SetRowHeights(Write, 0, DefaultRowHeight());
    SetColWidths(Write, 0, DefaultRowHeight());
    fLeftMarginLines = 0;
    fChanged = true;
    invalidate();
}

void THalvoniGrid::DeleteAll(const THalvoniGridWrite &Write)
{
    DeleteAllRows(Write, true);
    DeleteAllColumns(Write, true);
    fView.SetCurrentCell(1, 1);
    // Both deletions set the flag; an emptied report counts as unchanged.
    fChanged = false;
}

// Removes the value lines whose calculated, plan and range cells are all 0. The cell text decides,
// so "0,00" counts as zero even when the sum behind it was 0.004, and so does a text that is no
// number. Lines of other types stay.
void THalvoniGrid::DeleteZeroRows(const THalvoniGridWrite &Write)
{
    if (RowCount() < 3)
        return;
    // From the bottom up, because DeleteARow shifts the rows below; rows 0 and 1 are never looked
    // at.
    for (int r = RowCount() - 1; r >= 2; --r) {
        const TPersRowObject *row = GetRowObject(r);
        if (!row || row->PanelType() != HalvoniPanelDefs::ptValue)
            continue;
        bool keep = false;
        for (int c = ColCount() - 1; c >= 1 && !keep; --c) {
            const TPersColObject *col = GetColObject(c);
            if (!col)
                continue;
            const int type = col->ColumnType();
            // the cells were written in the German format: read them back the same way
            if ((type == ctCalc || type == ctPlan || type == ctRange) && GetCellValue(c, r) != 0)
                keep = true;
        }
        if (keep)
            continue;
        for (int c = 1; c < ColCount(); ++c) {
            SetCells(Write, c, r, QString());
            fRows[size_t(r)].frames[size_t(c)] = 0;
        }
        DeleteARow(Write, r);
    }
}

void THalvoniGrid::ApplyGroupFormat(const THalvoniGridWrite &Write, int ACol)
{
    using namespace HalvoniPanelDefs;
    const auto *group = qobject_cast<const TPersColObjGroup *>(GetColObject(ACol));
    if (!group)
        return;
    int frame = 0;
    if (group->RowFrameTop() || group->RowFrameBottom() || group->RowFrameRect()) {
        // Turns the group's style number into an edge style: -1 gives 1, 0 gives 2, 1 gives 3, 2
        // gives 1 and 3 gives 5. From 2 on the result leaves remainder 1 when divided by 4, so
        // hasLine sees a line in it.
        const int w = group->RowFrameStyle();
        frame = w < 0 ? 1 : w == 0 ? 2 : w == 1 ? 3 : 4 * w - 7;
    }
    for (int r = 1; r < RowCount(); ++r) {
        TPersRowObject *row = GetRowObject(r);
        // Column 1 formats the lines of level 0, column 2 those of level 1, and so on.
        if (!row || row->PanelLevel() + 1 != ACol)
            continue;
        const TRowType type = row->PanelType();
        if (!IsEvaluatedLineType(type))
            continue;
        row->SetFont(group->RowFont());
        row->SetFontColor(group->RowFontColor());
        row->SetColor(group->RowColor());
        // Lines run from the group's own column to the right end of the report; the cells to the
        // left are not touched.
        for (int c = ACol; c < ColCount(); ++c) {
            if (group->RowFrameTop() || group->RowFrameRect())
                SetFrameTop(Write, c, r, frame);
            if (group->RowFrameBottom() || group->RowFrameRect())
                SetFrameBottom(Write, c, r, frame);
        }
        // A rectangle already has its top and bottom from the loop; these two edges close it at
        // the group's column and at the last column.
        if (group->RowFrameRect()) {
            SetFrameLeft(Write, ACol, r, frame);
            SetFrameRight(Write, ColCount() - 1, r, frame);
        }
    }
    invalidate();
}

void THalvoniGrid::MoveSelectedPanel(const THalvoniGridWrite &Write, bool Up)
{
    const TGridRect sel = fView.Selection;
    const bool inside = sel.Top >= 1 && sel.Top <= sel.Bottom && sel.Bottom < RowCount();
    if (!inside || (Up ? sel.Top <= 1 : sel.Bottom >= RowCount() - 1)) {
        Beep();
        return;
    }
    // The block moves by sending the one neighbouring row to its other side. Moving rows 3 and 4
    // up takes row 2 to index 4, so the order 1 2 3 4 5 becomes 1 3 4 2 5.
    if (Up)
        MoveRow(Write, sel.Top - 1, sel.Bottom);
    else
        MoveRow(Write, sel.Bottom + 1, sel.Top);
    const int step = Up ? -1 : 1;
    // Selection and current row follow the block, so that repeated calls keep moving the same
    // lines.
    fView.Selection = TGridRect{sel.Left, sel.Top + step, sel.Right, sel.Bottom + step};
    fView.Row += step;
    fChanged = true;
    invalidate();
}

void THalvoniGrid::SelectAllPanels(bool Select)
{
    fView.Selection = Select ? TGridRect{1, 1, ColCount() - 1, RowCount() - 1} : TGridRect{};
    invalidate();
}

// Adds a number to the column's name when another column's name begins with it, ignoring case. The
// number starts at the count of such columns and rises until the name is free: beside SUM and
// SUM_2 a new SUM tries SUM_2 and becomes SUM_3.
void THalvoniGrid::SetDistinctColumnName(const THalvoniGridWrite &, int ACol)
{
    TPersColObject *column = GetColObject(ACol);
    if (!column)
        return;
    const QString name = column->ColumnName();
    const QString upper = name.toUpper();
    int count = 0;
    for (int c = 1; c < ColCount(); ++c) {
        const TPersColObject *other = GetColObject(c);
        if (c != ACol && other && other->ColumnName().left(name.size()).toUpper() == upper)
            ++count;
    }
    if (count == 0)
        return;
    // a name freed by a deleted column must not be handed out twice
    const auto taken = [&](const QString &candidate) {
        for (int c = 1; c < ColCount(); ++c) {
            const TPersColObject *other = GetColObject(c);
            if (c != ACol && other &&
                other->ColumnName().compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    while (taken(name + u'_' + QString::number(count)))
        ++count;
    // the references to the name belong to the other column that has it
    column->TakeColumnName(name + u'_' + QString::number(count));
}

// Applies a change to each line object in the selection, cut to the rows of the grid. Rows without
// an object are skipped. The report is marked as changed even when no line was met.
template <typename F> void THalvoniGrid::forSelectedRows(F apply)
{
    const int top = qMax(fView.Selection.Top, 0);
    const int bottom = qMin(fView.Selection.Bottom, RowCount() - 1);
    for (int r = top; r <= bottom; ++r) {
        if (TPersRowObject *object = GetRowObject(r)) {
            apply(r, *object);
            invalidateRow(r);
        }
    }
    fChanged = true;
}

void THalvoniGrid::SetPanelFont(const THalvoniGridWrite &Write, const QFont &Font)
{
    // the lines' heights follow their fonts: the view lays out again when the change ends
    forSelectedRows([this, &Write, &Font](int r, TPersRowObject &object) {
        object.SetFont(Font);
        // The height is read after the new font is in place, and only for lines that size
        // themselves; a height set by hand stays.
        if (object.AutoHeight())
            SetRowHeights(Write, r, object.Height());
    });
}

void THalvoniGrid::SetPanelColor(const THalvoniGridWrite &, HalvoniPanelDefs::TColor Color)
{
    forSelectedRows([Color](int, TPersRowObject &object) { object.SetColor(Color); });
}

void THalvoniGrid::SetPanelLevel(const THalvoniGridWrite &, int Value, bool Relative)
{
    forSelectedRows([Value, Relative](int, TPersRowObject &object) {
        // A relative change stops at level 0: level 1 with -2 gives 0. An absolute value is stored
        // as given.
        object.SetPanelLevel(Relative ? qMax(object.PanelLevel() + Value, 0) : Value);
    });
}

void THalvoniGrid::SetRowType(const THalvoniGridWrite &, TRowType Type)
{
    forSelectedRows([Type](int, TPersRowObject &object) { object.SetPanelType(Type); });
}

void THalvoniGrid::SetPanelShowOn(const THalvoniGridWrite &, HalvoniPanelDefs::TAccountType Value)
{
    forSelectedRows([Value](int, TPersRowObject &object) {
        if (object.PanelShowOn() != Value)
            object.SetPanelShowOn(Value);
    });
}

void THalvoniGrid::SetColumnAlign(const THalvoniGridWrite &, HalvoniPanelDefs::TPanelColAlign Value)
{
    forSelectedRows([Value](int, TPersRowObject &object) { object.SetColumnAlign(Value); });
}

void THalvoniGrid::SetSumSameLevel(const THalvoniGridWrite &, bool Value)
{
    forSelectedRows([Value](int, TPersRowObject &object) {
        // A selection may mix line types; lines that are not sums keep their setting.
        if (object.PanelType() == HalvoniPanelDefs::ptSum)
            object.SetSumSameLevel(Value);
    });
}

void THalvoniGrid::SetCaption(const THalvoniGridWrite &, const QString &Text)
{
    forSelectedRows([&Text](int, TPersRowObject &object) { object.SetCaption(Text); });
}
