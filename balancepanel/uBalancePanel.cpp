/*
 * Stores the rows, columns, cells and settings of a report grid and steers each change of its
 * sheet through a change scope. A setter opens a TBalanceChangeScope and uses its token to reach
 * the sheet through TSheetStore::Edit or EditCells, which announce the write before they hand
 * anything out, so the undo copy still sees the old state. Nested scopes share fScope: the
 * outermost one fixes the undo kind and, on closing, sets the changed mark and emits Invalidated.
 * Cell objects exist just for cells that differ from the defaults; they come from a chunk pool, go
 * back to it through ReleaseIfDefault, and readers get a shared default object in their place. A
 * cell's text is either stored in its row or, while fTextShowsValue is set, formatted from the
 * value on each read. Dialogs, progress and messages go to a host object whose base class supplies
 * answers for a program that has set none.
 */
#include "balancepanel/uBalancePanel.h"

#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelSettings.h"
#include "expression/uVariables.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "foundation/uWindows.h"
#include "platform/BlockPool.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"
#include "platform/ProgressSink.h"
#include "platform/SysUtils.h"

#include <QtCore/QDate>
#include <QtCore/QRegularExpression>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::Literals::StringLiterals;

// ---- number formats and frames ---------------------------------------------------------------

const TNumberFormatInfo &NumberFormatInfo(int index)
{
    // The position in this table is the number a cell stores, so entries must keep their places.
    // Entry 7 shows nothing at all. The last three repeat the formats with two, one and no
    // decimals, but FormatValue divides by 1000 first: 1234567 under entry 12 becomes 1234.567 and
    // shows as 1.235 when the thousand separator is a point.
    static const std::array<TNumberFormatInfo, NumberFormatCount> formats = {{
        {u"%.2n"_s, false, QString(), false},
        {u"%.2n"_s, false, u"#.##0,00"_s, false},
        {u"%.1n"_s, false, u"#.##0,0"_s, false},
        {u"%.0n"_s, false, u"#.##0"_s, false},
        {u"%.2n %%"_s, false, u"#.##0,00 %"_s, false},
        {u"%.1n %%"_s, false, u"#.##0,0 %"_s, false},
        {u"%.0n %%"_s, false, u"#.##0 %"_s, false},
        {QString(), false, QString(), true},
        {u"%.3n"_s, false, u"#.##0,000"_s, false},
        {u"%.4n"_s, false, u"#.##0,0000"_s, false},
        {u"%.2n"_s, true, u"#.##0,00"_s, false},
        {u"%.1n"_s, true, u"#.##0,0"_s, false},
        {u"%.0n"_s, true, u"#.##0"_s, false},
    }};
    // a damaged file may carry any byte: it shows as the first format
    return formats[index >= 0 && index < NumberFormatCount ? size_t(index) : 0];
}

namespace {

// Takes the text of Format as long as that is plain digits. When a large value comes out in
// exponent notation, the digits are written again by hand with the same separators.
QString formatBalanceNumber(const QString &NumberFormat, double Value)
{
    QString text = Format(NumberFormat, {Value});
    // The texts of NaN and the infinities may contain letters too, so they leave here before the
    // search for an E can send them into the rebuilding.
    if (!std::isfinite(Value) || !text.contains(u'E'))
        return text;
    // "%.<decimals>n" and what follows it (" %%")
    static const QRegularExpression pattern(u"^%\\.(\\d)n(.*)$"_s);
    // The pattern accepts exactly one digit for the decimals. A format of another shape keeps the
    // exponent text, as there is nothing to derive the decimals from.
    const QRegularExpressionMatch match = pattern.match(NumberFormat);
    if (!match.hasMatch())
        return text;
    const int decimals = match.captured(1).toInt();
    const TFormatSettings &settings = FormatSettings();
    // The sign is taken off so that it does not count as a digit in the grouping below; it is put
    // in front separately. QString::number writes a point whatever the locale, which is why the
    // split looks for one.
    const QString digits = QString::number(std::fabs(Value), 'f', decimals);
    const qsizetype point = digits.indexOf(u'.');
    const QString whole = point < 0 ? digits : digits.left(point);
    text = Value < 0 ? u"-"_s : QString();
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A separator goes before a digit when the digits left, this one included, are a multiple
        // of three. For 1234567 that is at i = 1 (6 left) and i = 4 (3 left), giving 1.234.567; i
        // > 0 keeps a six-digit number from starting with a separator.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            text += settings.ThousandSeparator;
        text += whole.at(i);
    }
    // With no decimals there is no point in the digits, and no decimal separator may be added.
    if (point >= 0)
        text += settings.DecimalSeparator + digits.mid(point + 1);
    // Format would turn the escaped %% into one percent sign. The tail did not pass through Format
    // here, so that is done by hand.
    return text + QString(match.captured(2)).replace(u"%%"_s, u"%"_s);
}

// The settings a number's text depends on.
struct TNumberSettings
{
    QChar decimal;
    QChar thousand;
    QString currency;
    int currencyFormat = 0;
    int negCurrFormat = 0;
    int currencyDecimals = 0;

    // The order must follow the fields above, since they are filled by position. The values are
    // copied, so a later change of the global settings makes the next comparison fail.
    static TNumberSettings Of(const TFormatSettings &s)
    {
        return {s.DecimalSeparator, s.ThousandSeparator, s.CurrencyString,
                s.CurrencyFormat,   s.NegCurrFormat,     s.CurrencyDecimals};
    }
    // Compares member by member, so a new field takes part by itself, provided that Of fills it.
    bool operator==(const TNumberSettings &) const = default;
};

// The last number formatted, with what its text depends on: a recalculation formats each
// cell's value twice in a row (the column's rounded text, then what the cell shows).
struct TLastFormatted
{
    // Stays false until the first number is stored; without it an empty format with the value 0
    // could match the untouched entry.
    bool valid = false;
    QString format;
    double value = 0;
    TNumberSettings settings;
    QString text;

    bool matches(const QString &Format, double Value, const TNumberSettings &Settings) const
    {
        // the same bits: 0 and -0 differ, a NaN is never the same
        return valid && std::memcmp(&value, &Value, sizeof Value) == 0 && !std::isnan(Value) &&
               settings == Settings && format == Format;
    }
};

} // namespace

// Remembers one result per thread, which needs no lock. The settings are read on each call, so a
// changed separator leads to new formatting although format and value are the same.
QString FormatBalanceNumber(const QString &NumberFormat, double Value)
{
    thread_local TLastFormatted last;
    const TNumberSettings settings = TNumberSettings::Of(FormatSettings());
    if (last.matches(NumberFormat, Value, settings))
        return last.text;
    QString text = formatBalanceNumber(NumberFormat, Value);
    last = {true, NumberFormat, Value, settings, text};
    return text;
}

// Joins the codes the two cells on either side of an edge hold for it. Equal codes give that code
// again, and a 0 on one side leaves the other side's code. Different ones mix bitwise: dashed 1
// and dotted 2 give 3, the thin solid line, which also replaces a mix above MaxFrameCode.
int CombineFrameCodes(int own, int facing)
{
    const int code = own | facing;
    return code > MaxFrameCode ? 3 : code;
}

namespace {

int clampFrameCode(int code)
{
    return qBound(0, code, MaxFrameCode);
}

// A period YYYYMM of the month of Today, for a new grid.
int periodOf(TDateTime Today)
{
    const QDate today = ToQDate(Today);
    return today.year() * 100 + today.month();
}

// A static inside a function is made on first use, so the factory can be set during program start
// without regard to the order in which other statics are made.
std::function<std::unique_ptr<TColObjectBase>(TBalanceGrid *)> &headlineColumnFactory()
{
    static std::function<std::unique_ptr<TColObjectBase>(TBalanceGrid *)> factory;
    return factory;
}

} // namespace

// ---- progress -------------------------------------------------------------------------------

TBalanceProgress::TBalanceProgress(const TBalanceGrid &Grid, TBalanceProgressKind Kind)
    : fSink(Grid.Host().CreateProgress(Kind))
{}

// Ends a running display also when the calculation is left by an exception or an early return.
TBalanceProgress::~TBalanceProgress()
{
    Finish();
}

// Without a sink fRunning stays false, which turns MoveTo and Finish into no-ops; callers need not
// ask whether there is a display.
void TBalanceProgress::Start(int Max, const QString &Caption)
{
    if (!fSink)
        return;
    // A second Start first ends the run before it, so that each Start at the sink is paired with
    // one Finish.
    Finish();
    // An empty task still gets a range of 1, so the sink is not started with a maximum of zero.
    fSink->Start(qMax(Max, 1), Caption);
    fRunning = true;
    fPosition = 0;
}

// Callers give absolute positions, the sink wants steps. From 3, MoveTo(7) sends a step of 4; a
// following MoveTo(5) sends nothing, as the display does not run backwards.
void TBalanceProgress::MoveTo(int Position)
{
    if (!fRunning || Position <= fPosition)
        return;
    fSink->Step(Position - fPosition);
    fPosition = Position;
}

void TBalanceProgress::Finish()
{
    if (!fRunning)
        return;
    // Cleared before the sink is called, so that the destructor or a nested call cannot finish the
    // same run twice.
    fRunning = false;
    fSink->Finish();
}

// Width 0 is Qt's cosmetic pen: one pixel wide at any scaling. From code 3 on the line is solid
// and code - 2 wide, so 3 gives width 1 and 4 gives width 2. Code 0 and codes out of range draw
// nothing.
QPen FramePen(int code)
{
    if (code == 1)
        return QPen(Qt::black, 0, Qt::DashLine);
    if (code == 2)
        return QPen(Qt::black, 0, Qt::DotLine);
    if (code >= 3 && code <= MaxFrameCode)
        return QPen(Qt::black, code - 2, Qt::SolidLine);
    return QPen(Qt::NoPen);
}

// ---- cell object -----------------------------------------------------------------------------

// A sheet full of values touches the memory of its cell objects first: keep them small.
static_assert(sizeof(TCellObject) <= 32);

// Decides in trimExtension whether the block is freed. An attribute added to the block must be
// asked here too, or its value is lost as soon as the others are at their defaults.
bool TCellObject::TAttributes::IsEmpty() const
{
    return BarGroup == 0 && Reserved == 0 && YellowThreshold == 0 && RedThreshold == 0 &&
           Note.isEmpty();
}

namespace {

// The process's pool of blocks of that size, made once and never destroyed: a cell may be
// freed while the program ends.
template <std::size_t BlockSize> Platform::TBlockPool &lastingPool()
{
    // There is one pool for each block size, not for each type: two types of equal size share it.
    static auto *pool = new Platform::TBlockPool(BlockSize);
    return *pool;
}

} // namespace

// The size argument is ignored because the pool's blocks are exactly sizeof(TExtension). A class
// derived from it with more members would not fit.
void *TCellObject::TExtension::operator new(std::size_t)
{
    return lastingPool<sizeof(TExtension)>().Allocate();
}

void TCellObject::TExtension::operator delete(void *block)
{
    lastingPool<sizeof(TExtension)>().Release(block);
}

// Creates the extension and the attribute block inside it as needed. Callers run trimExtension
// after their write, since the value written may be the default again.
TCellObject::TAttributes &TCellObject::editAttributes()
{
    if (!fExtension)
        fExtension = std::make_unique<TExtension>();
    if (!fExtension->Attributes)
        fExtension->Attributes = std::make_unique<TAttributes>();
    return *fExtension->Attributes;
}

// Gives back what no longer holds anything, from the inside out: first the empty attribute block,
// then the extension, unless fHasResultList says that the result list inside it is in use.
void TCellObject::trimExtension()
{
    if (!fExtension)
        return;
    if (fExtension->Attributes && fExtension->Attributes->IsEmpty())
        fExtension->Attributes.reset();
    if (!fHasResultList && !fExtension->Attributes)
        fExtension.reset();
}

// A cell without an attribute block reads as the default, so reading allocates nothing.
qint32 TCellObject::BarGroup() const
{
    const TAttributes *own = attributes();
    return own ? own->BarGroup : 0;
}

// The comparison comes first so that writing 0 to a cell without attributes does not build a block
// just to drop it again. The other attribute setters follow the same steps: compare, edit, trim.
void TCellObject::SetBarGroup(const qint32 &X)
{
    if (X == BarGroup())
        return;
    editAttributes().BarGroup = X;
    trimExtension();
}

qint32 TCellObject::Reserved() const
{
    const TAttributes *own = attributes();
    return own ? own->Reserved : 0;
}

void TCellObject::SetReserved(const qint32 &X)
{
    if (X == Reserved())
        return;
    editAttributes().Reserved = X;
    trimExtension();
}

double TCellObject::YellowThreshold() const
{
    const TAttributes *own = attributes();
    return own ? own->YellowThreshold : 0;
}

void TCellObject::SetYellowThreshold(const double &X)
{
    if (X == YellowThreshold())
        return;
    editAttributes().YellowThreshold = X;
    trimExtension();
}

double TCellObject::RedThreshold() const
{
    const TAttributes *own = attributes();
    return own ? own->RedThreshold : 0;
}

void TCellObject::SetRedThreshold(const double &X)
{
    if (X == RedThreshold())
        return;
    editAttributes().RedThreshold = X;
    trimExtension();
}

QString TCellObject::Note() const
{
    const TAttributes *own = attributes();
    return own ? own->Note : QString();
}

void TCellObject::SetNote(const QString &X)
{
    if (X == Note())
        return;
    editAttributes().Note = X;
    trimExtension();
}

// A NaN or an infinity is kept in Value but does not count as a value, so readers must ask
// HasValue before they use Value.
void TCellObject::SetValue(double X)
{
    Value = X;
    HasValue = !IsNanOrInf(X);
}

// Tells whether the object can go without a visible loss. A result list and fTextShowsValue are
// not asked: a cell that has nothing else counts as default, and ReleaseIfDefault then frees the
// list with it.
bool TCellObject::IsDefault() const
{
    return FrameTop == 0 && FrameLeft == 0 && FrameBottom == 0 && FrameRight == 0 &&
           NumberFormat == 0 && ErrorCode == 0 && BackColor == clWhite && !HasValue &&
           (!attributes() || attributes()->IsEmpty());
}

// The pool hands a freed object to another cell without constructing it anew, so each field must
// be set back here. One left out would show up in the next cell that gets the object.
void TCellObject::Reset()
{
    Value = 0;
    HasValue = false;
    FrameTop = FrameLeft = FrameBottom = FrameRight = 0;
    NumberFormat = 0;
    BackColor = clWhite;
    ErrorCode = 0;
    fHasResultList = false;
    fTextShowsValue = false;
    fExtension.reset();
}

// Copies value, frames, format, colour, error and attributes, but neither the result list nor
// fTextShowsValue: whether the target's text follows its value remains the target's matter.
void TCellObject::AssignAttributes(const TCellObject &Source)
{
    Value = Source.Value;
    HasValue = Source.HasValue;
    FrameTop = Source.FrameTop;
    FrameLeft = Source.FrameLeft;
    FrameBottom = Source.FrameBottom;
    FrameRight = Source.FrameRight;
    NumberFormat = Source.NumberFormat;
    BackColor = Source.BackColor;
    ErrorCode = Source.ErrorCode;
    // Entered also when just the target has attributes: the source's getters then deliver
    // defaults, which overwrite the old ones, and trimExtension drops the emptied block.
    if (Source.attributes() || attributes()) {
        TAttributes &own = editAttributes();
        own.BarGroup = Source.BarGroup();
        own.Reserved = Source.Reserved();
        own.YellowThreshold = Source.YellowThreshold();
        own.RedThreshold = Source.RedThreshold();
        own.Note = Source.Note();
        trimExtension();
    }
}

// Creates the list on first request and marks it as in use, even if it stays empty. The list lies
// inside the extension, so the pointer ends with the next Reset.
TResultList *TCellObject::GetResultList()
{
    if (!fExtension)
        fExtension = std::make_unique<TExtension>();
    fHasResultList = true;
    return &fExtension->ResultList;
}

// Adds up the object, its extension, what the list reports and the attribute block. The characters
// of the note are not included.
std::size_t TCellObject::HeldBytes() const
{
    std::size_t bytes = sizeof(TCellObject);
    if (fExtension) {
        bytes += sizeof(TExtension) + fExtension->ResultList.HeldBytes();
        if (fExtension->Attributes)
            bytes += sizeof(TAttributes);
    }
    return bytes;
}

// ---- column object base ----------------------------------------------------------------------

TColObjectBase::TColObjectBase(TBalanceGrid *Grid) : fGrid(Grid) {}

TColObjectBase::~TColObjectBase() = default;

// UpdateColHeaders writes this text into row 0, so a column class that does not override it gets
// an empty heading.
QString TColObjectBase::Headline() const
{
    return QString();
}

// A column class that is not a TColObject stays with null here. GetColObject then reports no
// column for it, while GetColObjectBase still finds it.
TColObject *TColObjectBase::ColObject()
{
    return nullptr;
}

// The grid's constructor asks for the factory, so it has to be set before the first grid is made;
// grids made without it have no object in column 1.
void SetHeadlineColumnFactory(
    std::function<std::unique_ptr<TColObjectBase>(TBalanceGrid *)> factory)
{
    headlineColumnFactory() = std::move(factory);
}

// ---- traffic lights --------------------------------------------------------------------------

TTrafficLights TTrafficLights::Defaults()
{
    TTrafficLights t;
    t.Relative = false;
    // Three levels count at the start, yet indexes 3 and 4 are filled as well, so that raising
    // Count meets defined levels.
    t.Count = 3;
    t.Levels[0] = {1000, 0xD8FFD8};
    t.Levels[1] = {500, 0xD8FFFF};
    t.Levels[2] = {0, 0xD8D8FF};
    t.Levels[3] = {0, 0xFFD8D8};
    t.Levels[4] = {0, 0xFFD8FF};
    return t;
}

// The layout is fixed and little-endian on every machine: the flag in byte 0, the count at 4, then
// eight bytes per level with the threshold first and the colour second. Level 2 thus has its
// threshold at 24 and its colour at 28. Bytes not written, such as 1 to 3, stay zero.
// TrafficLightBlockSize must cover 8 + 8 * Levels.size().
QByteArray TTrafficLights::ToBytes() const
{
    QByteArray bytes(TrafficLightBlockSize, '\0');
    char *p = bytes.data();
    p[0] = Relative ? 1 : 0;
    qToLittleEndian<qint32>(Count, p + 4);
    for (size_t i = 0; i < Levels.size(); ++i) {
        qToLittleEndian<qint32>(Levels[i].Threshold, p + 8 + i * 8);
        qToLittleEndian<qint32>(Levels[i].Color, p + 12 + i * 8);
    }
    return bytes;
}

// The exact size is required before anything is read; a block of another length returns false and
// leaves the settings as they were.
bool TTrafficLights::FromBytes(const QByteArray &bytes)
{
    if (bytes.size() != TrafficLightBlockSize)
        return false;
    const char *p = bytes.constData();
    Relative = p[0] != 0;
    Count = qFromLittleEndian<qint32>(p + 4);
    for (size_t i = 0; i < Levels.size(); ++i) {
        Levels[i].Threshold = qFromLittleEndian<qint32>(p + 8 + i * 8);
        Levels[i].Color = qFromLittleEndian<qint32>(p + 12 + i * 8);
    }
    return true;
}

// ---- the pool of cell objects ----------------------------------------------------------------

// The cell objects of a grid in chunks of 512 taken from a pool the grids share, freed ones
// kept for reuse: a sheet full of values costs one block per chunk, not per cell.
class TBalanceGrid::TCellPool
{
public:
    TCellPool() = default;
    // A copy would hold the same chunks and destroy their cells a second time.
    TCellPool(const TCellPool &) = delete;
    TCellPool &operator=(const TCellPool &) = delete;
    ~TCellPool()
    {
        for (size_t i = 0; i < fChunks.size(); ++i) {
            // Each chunk but the last is full. After 1000 cells made there are two chunks, with
            // 512 and 488 objects. Cells on the free list are still constructed objects, so they
            // are destroyed here with the rest and must not be destroyed in Release.
            const size_t made = i + 1 < fChunks.size() ? kChunkSize : fUsed;
            std::destroy_n(fChunks[i], made);
            chunkPool().Release(fChunks[i]);
        }
    }
    // Freed cells are used first; they were reset on release and need no construction. A new
    // object is built in place in the last chunk, and fUsed counts for that chunk alone.
    TCellObject *Acquire()
    {
        if (!fFree.empty()) {
            TCellObject *cell = fFree.back();
            fFree.pop_back();
            return cell;
        }
        if (fChunks.empty() || fUsed == kChunkSize) {
            // Room for the pointer is made before the block is taken: the push_back can then not
            // throw and lose the block.
            fChunks.reserve(fChunks.size() + 1);
            fChunks.push_back(static_cast<TCellObject *>(chunkPool().Allocate()));
            fUsed = 0;
        }
        return new (fChunks.back() + fUsed++) TCellObject;
    }
    // The object stays constructed, but its extension is freed at once. The caller must forget the
    // pointer, because the next Acquire may give the same object to another cell.
    void Release(TCellObject *cell)
    {
        cell->Reset();
        fFree.push_back(cell);
    }

private:
    static constexpr size_t kChunkSize = 512;
    static Platform::TBlockPool &chunkPool()
    {
        return lastingPool<kChunkSize * sizeof(TCellObject)>();
    }
    std::vector<TCellObject *> fChunks; // the objects made: all of each chunk but the last's fUsed
    size_t fUsed = 0;
    std::vector<TCellObject *> fFree;
};

// ---- the one entry for every change -----------------------------------------------------------

void TBalanceChange::Writing() const
{
    fGrid.writing();
}

void TBalanceChange::WritingCells(int ARow) const
{
    fGrid.writingCells(ARow);
}

// Announces the write before the reference is returned, so writing() can save the sheet in its old
// state. Taking the sheet through Edit therefore counts as a change even if nothing is written
// afterwards.
TBalanceGrid::TSheet &TBalanceGrid::TSheetStore::Edit(const TBalanceChange &Change)
{
    // a token of another grid's change writes this one outside its scope
    if (&Change.Grid() != &fOwner)
        Platform::AssertFailed("&Change.Grid() == &fOwner");
    Change.Writing();
    return fSheet;
}

TBalanceGrid::TRowCells TBalanceGrid::TSheetStore::EditCells(const TBalanceChange &Change, int ARow)
{
    if (&Change.Grid() != &fOwner)
        Platform::AssertFailed("&Change.Grid() == &fOwner");
    // the heading row's texts are the columns' headings, no cells of a data row
    if (ARow >= 1)
        Change.WritingCells(ARow);
    else
        Change.Writing();
    // at() checks the row: a negative number turns into a huge index and throws, as does a row
    // beyond the last.
    return TRowCells(fOwner, fSheet, fSheet.Rows.at(size_t(ARow)));
}

// Whether the operation is allowed is decided once, on opening. A refused scope tests false, does
// not touch fScope and is not closed later.
TBalanceChangeScope::TBalanceChangeScope(TBalanceGrid &Grid, QStringView Operation, TUndoOp Kind,
                                         bool MarkAtEnd)
    : fGrid(Grid), fChange(Grid), fRefused(Grid.refusedWhileCalculating(Operation))
{
    if (fRefused)
        return;
    TBalanceGrid::TScopeState &scope = fGrid.fScope;
    fOutermost = scope.Depth == 0;
    // Just the outermost scope sets these values. When a setter runs inside a larger operation,
    // Depth goes from 1 to 2 and the setter's own undo kind is ignored, so the whole operation
    // becomes one undo step.
    if (scope.Depth++ == 0) {
        scope.Kind = Kind;
        scope.MarkAtEnd = MarkAtEnd;
        scope.KeepChanged = false;
        scope.Written = false;
        scope.PendingAtOpen = fGrid.fPending.Any;
    }
}

// Runs on every way out, exceptions included, so what was written before an error is still marked
// and told.
TBalanceChangeScope::~TBalanceChangeScope()
{
    if (!fRefused)
        fGrid.closeScope(fChange);
}

// A refused scope has no right to write. Where a calculation may be running, test the scope before
// taking its token.
const TBalanceChange &TBalanceChangeScope::Change() const
{
    if (fRefused)
        Platform::AssertFailed("a refused change scope writes");
    return fChange;
}

// Counts for the outermost scope alone: a nested operation cannot take away the changed mark that
// the operation around it has earned.
void TBalanceChangeScope::KeepChanged() const
{
    if (!fRefused && fOutermost)
        fGrid.fScope.KeepChanged = true;
}

// The refusal goes to the trace and not into an exception, so a setter called during a calculation
// simply returns without effect.
bool TBalanceGrid::refusedWhileCalculating(QStringView Operation) const
{
    if (!Calculating())
        return false;
    TraceMsg(tkWarning, 0,
             u"%1 ist nicht möglich: Der Bericht wird gerade berechnet."_s.arg(Operation));
    return true;
}

bool TBalanceGrid::startWrite()
{
    ++fRevision;
    // a report read replaces what the cells step would put back
    if (Loading())
        fCellStep = nullptr;
    // Returns true once per outermost scope, at its first write, and only if an undo step is
    // wanted. The exchange must stay on the left: with the operands swapped, a write without undo
    // would not set Written, and closeScope would neither mark nor tell it.
    return !std::exchange(fScope.Written, true) && fScope.Kind != unNone;
}

void TBalanceGrid::writing()
{
    // the rows may change: who reads them is taken anew until the scope closes
    ++fStructureRevision;
    fStructureWriteOpen = true;
    // the sheet before the operation's first write
    if (startWrite())
        saveForUndo(fScope.Kind);
    // the step that holds the cells written so far (this operation's, or one it joined, or
    // the newest when a write without undo follows it) must bring this write back too
    if (fCellStep)
        promoteNewestStep();
}

void TBalanceGrid::SetChanged(const TBalanceChange &Change, bool value)
{
    // the mark of another grid's change would be no change of this one
    if (&Change.Grid() != this) {
        Platform::AssertFailed("&Change.Grid() == this");
        return;
    }
    fChanged = value;
}

// Inner scopes only count down; marking, the second structure count and the signal belong to the
// outermost.
void TBalanceGrid::closeScope(const TBalanceChange &Change)
{
    if (fScope.Depth > 1) {
        --fScope.Depth;
        return;
    }
    // the outermost scope marks while it is still open: the marks are written with its token
    bool tell = fScope.Written;
    if (fScope.Written && !fScope.KeepChanged)
        fChanged = true;
    // The call stands before the || on purpose: with tell in front, markPending would be skipped
    // whenever something had been written. While Steps is above zero nothing is marked here;
    // stepClosed takes care of it.
    if (fScope.MarkAtEnd && fScope.Steps == 0 && fPending.Any)
        tell = markPending(Change) || tell;
    // Counted up a second time at the end, because whatever was read from the structure between
    // the first write and now may already be out of date.
    if (std::exchange(fStructureWriteOpen, false))
        ++fStructureRevision;
    // The depth is back at 0 before the signal, so a slot that changes the grid opens an outermost
    // scope of its own. During destruction nobody is told.
    fScope.Depth = 0;
    if (tell && !fDestroying)
        Q_EMIT Invalidated();
}

void TBalanceGrid::stepClosed()
{
    // a command's undo step tells the view once whatever it changed
    if (fScope.Depth == 0)
        MarkReadersOutdated();
    Q_EMIT Invalidated();
}

void TBalanceGrid::MarkReadersOutdated()
{
    if (!fPending.Any)
        return;
    // Opened without undo and without marking at the end, since the marking is done right here and
    // closeScope would otherwise try it again.
    const TBalanceChangeScope change(*this, u"MarkReadersOutdated", unNone, false);
    if (change && markPending(change.Change()))
        Q_EMIT Invalidated();
}

// ---- grid ------------------------------------------------------------------------------------

TBalanceGrid::TSheet::TSheet() = default;
// Defined here, where TCellPool is a complete type; the unique_ptr to it cannot be deleted without
// that.
TBalanceGrid::TSheet::~TSheet() = default;

TBalanceGrid::TBalanceGrid(QObject *parent) : QObject(parent)
{
    // One scope spans the whole set-up, so the setters called below run nested in it and the sheet
    // is announced and closed as one operation.
    const TBalanceChangeScope change(*this, u"TBalanceGrid");
    TSheet &sheet = fSheet.Edit(change.Change());
    // The pool and the variables must exist first: cells are taken from the pool, and SetBaseDate
    // writes into the variables.
    sheet.Pool = std::make_unique<TCellPool>();
    sheet.Variables = std::make_unique<TVariablenList>();
    // the program's clock, which tests pin (a new grid has no host of its own yet)
    const TDateTime today = DateOf(ClockNow());
    sheet.BasisPeriode = periodOf(today);
    sheet.BaseCurrency = u"EUR"_s;
    // A new sheet has the heading row 0 and one data row.
    setRowCount(change.Change(), 2);
    setColCount(change.Change(), 2);
    // a fresh data row and the heading column, as a new report starts
    SetRowObject(change.Change(), 1, std::make_unique<TRowObject>(this));
    if (headlineColumnFactory())
        SetColObject(change.Change(), 1, headlineColumnFactory()(this));
    // Comes after the heading column was set, because a changed base date also rewrites the column
    // headings.
    SetBaseDate(FirstDayOfMonth(today));
    // A grid just made must not count as changed, although its set-up has written to the sheet.
    change.KeepChanged();
}

TBalanceGrid::~TBalanceGrid()
{
    // the rows' and columns' objects go first, while the grid is whole, and tell nobody
    fDestroying = true;
    fClipboard.Clear();
    const TBalanceChangeScope change(*this, u"~TBalanceGrid", unNone, false);
    if (!change)
        return;
    // Emptying the sheet is no change of the report, so the changed mark stays as it was.
    change.KeepChanged();
    TSheet &sheet = fSheet.Edit(change.Change());
    for (TGridRow &row : sheet.Rows) {
        freeRowCells(sheet, row);
        row.object.reset();
    }
    sheet.ColObjects.clear();
}

// The slot must be cleared together with the release, as the pool may soon hand the object to
// another cell. An empty slot is passed over, so whole rows can be run through without asking.
void TBalanceGrid::freeCell(TSheet &Sheet, TCellSlot &slot)
{
    if (!slot.get())
        return;
    Sheet.Pool->Release(slot.get());
    slot.ref() = nullptr;
    --Sheet.CellObjectCount;
}

void TBalanceGrid::freeRowCells(TSheet &Sheet, TGridRow &row)
{
    for (TCellSlot &slot : row.cells)
        freeCell(Sheet, slot);
}

// Opens the scope and passes on; the overload with a token is for callers that already run inside
// one. Most setters come in such pairs. During a calculation the scope is refused and nothing
// happens.
void TBalanceGrid::SetColCount(int value)
{
    if (const TBalanceChangeScope change(*this, u"SetColCount"); change)
        setColCount(change.Change(), value);
}

void TBalanceGrid::setColCount(const TBalanceChange &Change, int value)
{
    value = qMax(value, 1);
    if (value == ColCount())
        return;
    const size_t n = size_t(value);
    DropBarMeasures();
    TSheet &sheet = fSheet.Edit(Change);
    // Cells cut off go back to the pool before the resize drops their slots, otherwise their
    // objects would be out of reach until the pool is destroyed. A row without any text keeps its
    // text vector empty instead of growing it.
    for (TGridRow &row : sheet.Rows) {
        for (size_t c = n; c < row.cells.size(); ++c)
            freeCell(sheet, row.cells[c]);
        row.cells.resize(n);
        if (!row.texts.empty())
            row.texts.resize(n);
    }
    sheet.ColObjects.resize(n);
    // There is one width more than there are columns; GetColWidthMM and SetColWidthMM accept the
    // index ColCount() for it.
    sheet.ColWidthsMM.resize(n + 1, 0.0);
    sheet.ColCount = value;
}

void TBalanceGrid::SetRowCount(int value)
{
    if (const TBalanceChangeScope change(*this, u"SetRowCount"); change)
        setRowCount(change.Change(), value);
}

void TBalanceGrid::setRowCount(const TBalanceChange &Change, int value)
{
    value = qMax(value, 1);
    if (value == RowCount())
        return;
    const size_t n = size_t(value);
    DropBarMeasures();
    TSheet &sheet = fSheet.Edit(Change);
    // Rows go from the end, each after its cells were returned to the pool.
    while (sheet.Rows.size() > n) {
        freeRowCells(sheet, sheet.Rows.back());
        sheet.Rows.pop_back();
    }
    while (sheet.Rows.size() < n) {
        TGridRow row;
        // A new row must have a slot for each column at once, since readers index the slots after
        // checking just the column count.
        row.cells.resize(size_t(sheet.ColCount));
        sheet.Rows.push_back(std::move(row));
    }
    sheet.RowHeightsMM.resize(n + 1, 0.0);
}

// Outside the grid the text is empty. For a cell that shows its value the text is formatted anew
// on each call, so it follows the current separators; otherwise the stored text counts, and a row
// without texts has none.
QString TBalanceGrid::Cells(int ACol, int ARow) const
{
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount())
        return QString();
    const TGridRow &row = fSheet->Rows[size_t(ARow)];
    if (const TCellObject *cell = row.cells[size_t(ACol)].get(); cell && cell->fTextShowsValue)
        return FormatValue(*cell, QString());
    return row.texts.empty() ? QString() : row.texts[size_t(ACol)];
}

void TBalanceGrid::SetCells(int ACol, int ARow, const QString &text)
{
    if (const TBalanceChangeScope change(*this, u"SetCells", unNone, false); change)
        SetCells(change.Change(), ACol, ARow, text);
}

void TBalanceGrid::SetCells(const TBalanceChange &Change, int ACol, int ARow, const QString &text)
{
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount())
        return;
    const TGridRow &shown = fSheet->Rows[size_t(ARow)];
    const TCellObject *cell = shown.cells[size_t(ACol)].get();
    const bool fromValue = cell && cell->fTextShowsValue;
    // An equal stored text ends the call before anything is noted or written. A text that comes
    // from the value is not compared: it must become a stored text even if both read the same.
    if (!fromValue && (shown.texts.empty() ? text.isEmpty() : shown.texts[size_t(ACol)] == text))
        return; // the cell holds that text
    NoteCellChanged(ACol, ARow);
    DropBarMeasures(ACol);
    TRowCells row = fSheet.EditCells(Change, ARow);
    // With the flag still set, Cells would go on showing the value and ignore the new text.
    if (TCellObject *own = row.Cell(ACol))
        own->fTextShowsValue = false;
    std::vector<QString> &texts = row.Texts();
    // The row's text vector is created with the first text that is not empty. Clearing a cell in a
    // row without texts needs none.
    if (texts.empty()) {
        if (text.isEmpty())
            return;
        texts.resize(size_t(ColCount()));
    }
    texts[size_t(ACol)] = text;
}

// ---- objects in cells ------------------------------------------------------------------------

TRowObject *TBalanceGrid::GetRowObject(int ARow)
{
    if (ARow < 0 || ARow >= RowCount())
        return nullptr;
    // The object is told its row on each access, so its number is right even if rows were moved
    // since. The const overload cannot do that and returns the object as it stands.
    TRowObject *object = fSheet->Rows[size_t(ARow)].object.get();
    if (object)
        object->SetTheRow(ARow);
    return object;
}

const TRowObject *TBalanceGrid::GetRowObject(int ARow) const
{
    return ARow >= 0 && ARow < RowCount() ? fSheet->Rows[size_t(ARow)].object.get() : nullptr;
}

void TBalanceGrid::SetRowObject(int ARow, std::unique_ptr<TRowObject> RowObject)
{
    if (const TBalanceChangeScope change(*this, u"SetRowObject"); change)
        SetRowObject(change.Change(), ARow, std::move(RowObject));
}

void TBalanceGrid::SetRowObject(const TBalanceChange &Change, int ARow,
                                std::unique_ptr<TRowObject> RowObject)
{
    // the object would be lost: no caller puts one outside the grid
    MORVEK_CHECK(ARow >= 0 && ARow < RowCount());
    // Kept as a plain pointer because the unique_ptr is empty after the move below.
    TRowObject *object = RowObject.get();
    DropBarMeasures();
    TSheet &sheet = fSheet.Edit(Change);
    // the one that goes is freed when the grid holds the new one (its destructor tells the host)
    std::unique_ptr<TRowObject> old =
        std::exchange(sheet.Rows[size_t(ARow)].object, std::move(RowObject));
    old.reset();
    if (!object)
        return;
    object->SetGrid(this);
    object->SetTheRow(ARow);
    if (!Loading())
        object->GetObjectID();
    // PixelsToMM divides by the zoom and the factor takes that out again, so Height() counts as
    // pixels at zoom 1. At 96 dpi and zoom 2, 48 pixels give 6.35 mm, times 2 is 12.7 mm, the same
    // height as at zoom 1.
    if (object->AutoHeight())
        sheet.RowHeightsMM[size_t(ARow)] = PixelsToMM(object->Height()) * GetZoom();
    noteRowsCame(ARow, ARow);
}

// Passes the ownership to the caller; the row stays in the grid without an object. Null comes back
// for a row outside, for a row that has no object and while the report is calculated, when the
// object remains where it is.
std::unique_ptr<TRowObject> TBalanceGrid::TakeRowObject(int ARow)
{
    MORVEK_CHECK_RETURN(ARow >= 0 && ARow < RowCount(), nullptr);
    const TBalanceChangeScope change(*this, u"TakeRowObject");
    if (!change)
        return nullptr;
    DropBarMeasures();
    return std::move(fSheet.Edit(change.Change()).Rows[size_t(ARow)].object);
}

TColObjectBase *TBalanceGrid::GetColObjectBase(int ACol)
{
    if (ACol < 0 || ACol >= ColCount())
        return nullptr;
    // As with the rows, the column number is refreshed on access.
    TColObjectBase *object = fSheet->ColObjects[size_t(ACol)].get();
    if (object)
        object->SetTheCol(ACol);
    return object;
}

TColObject *TBalanceGrid::GetColObject(int ACol)
{
    TColObjectBase *object = GetColObjectBase(ACol);
    return object ? object->ColObject() : nullptr;
}

const TColObject *TBalanceGrid::GetColObject(int ACol) const
{
    TColObjectBase *object =
        ACol >= 0 && ACol < ColCount() ? fSheet->ColObjects[size_t(ACol)].get() : nullptr;
    return object ? object->ColObject() : nullptr;
}

void TBalanceGrid::SetColObject(int ACol, std::unique_ptr<TColObjectBase> ColObject)
{
    if (const TBalanceChangeScope change(*this, u"SetColObject"); change)
        SetColObject(change.Change(), ACol, std::move(ColObject));
}

void TBalanceGrid::SetColObject(const TBalanceChange &Change, int ACol,
                                std::unique_ptr<TColObjectBase> ColObject)
{
    // the object would be lost: no caller puts one outside the grid
    MORVEK_CHECK(ACol >= 0 && ACol < ColCount());
    TColObjectBase *object = ColObject.get();
    DropBarMeasures(ACol);
    std::unique_ptr<TColObjectBase> old =
        std::exchange(fSheet.Edit(Change).ColObjects[size_t(ACol)], std::move(ColObject));
    old.reset();
    if (!object)
        return;
    object->SetGrid(this);
    object->SetTheCol(ACol);
    // The heading column yields null here, so just real data columns are reported as changed.
    if (const TColObject *column = GetColObject(ACol))
        NoteColumnChanged(*column);
}

std::unique_ptr<TColObjectBase> TBalanceGrid::TakeColObject(int ACol)
{
    MORVEK_CHECK_RETURN(ACol >= 0 && ACol < ColCount(), nullptr);
    const TBalanceChangeScope change(*this, u"TakeColObject");
    if (!change)
        return nullptr;
    DropBarMeasures(ACol);
    return std::move(fSheet.Edit(change.Change()).ColObjects[size_t(ACol)]);
}

const TCellObject &TBalanceGrid::DefaultCellObject()
{
    static const TCellObject defaults;
    return defaults;
}

// Gives readers an object for a cell that has none, so they need no null test. To learn whether a
// cell has an object of its own, ask HasCellObject.
const TCellObject *TBalanceGrid::GetCellObject(int ACol, int ARow) const
{
    const TCellObject *cell = cellSlot(ACol, ARow);
    return cell ? cell : &DefaultCellObject();
}

// Creates the object if the cell has none and returns null outside the data cells. A text shown
// from the value is not fixed here, so whoever changes the value or the number format but wants
// the old text kept takes EditCellObject. After the write ReleaseIfDefault should follow.
TCellObject *TBalanceGrid::acquireCell(const TBalanceChange &Change, int ACol, int ARow)
{
    if (!isDataCell(ACol, ARow))
        return nullptr;
    // whoever takes the object may write its value or bar group
    DropBarMeasures(ACol);
    return fSheet.EditCells(Change, ARow).Own(ACol);
}

TCellObject *TBalanceGrid::ownCell(TSheet &Sheet, TCellSlot &slot)
{
    if (!slot.get()) {
        slot.ref() = Sheet.Pool->Acquire();
        ++Sheet.CellObjectCount;
    }
    // CellObjectCount goes up just when an object was really taken; freeCell is its counterpart.
    return slot.get();
}

// Turns a text that follows the value into a stored one, so a change of value or format does not
// alter it. A cell showing 1.234,50 keeps that text when SetCellValue then writes 99.
void TBalanceGrid::keepShownText(const TBalanceChange &Change, int ACol, int ARow)
{
    const TCellObject *cell = cellSlot(ACol, ARow);
    if (cell && cell->fTextShowsValue)
        SetCells(Change, ACol, ARow, FormatValue(*cell, QString()));
}

TCellObject *TBalanceGrid::EditCellObject(const TBalanceChange &Change, int ACol, int ARow)
{
    // The text must be fixed while the cell still has its old value and format, hence before the
    // object is handed out.
    keepShownText(Change, ACol, ARow);
    return acquireCell(Change, ACol, ARow);
}

// Creates cell and list if needed; KeptResultList looks up an existing list and creates nothing.
// The text is left alone, since it does not depend on the list.
TResultList *TBalanceGrid::CellResultList(const TBalanceChange &Change, int ACol, int ARow)
{
    TCellObject *cell = acquireCell(Change, ACol, ARow);
    return cell ? cell->GetResultList() : nullptr;
}

const TResultList *TBalanceGrid::KeptResultList(int ACol, int ARow) const
{
    const TCellObject *cell = cellSlot(ACol, ARow);
    return cell && cell->fHasResultList ? &cell->fExtension->ResultList : nullptr;
}

// Belongs after the last use of a pointer from acquireCell: when the cell is at its defaults, its
// object goes back to the pool and the pointer is void.
void TBalanceGrid::ReleaseIfDefault(const TBalanceChange &Change, int ACol, int ARow)
{
    if (!isDataCell(ACol, ARow))
        return;
    // called after a write through the object
    DropBarMeasures(ACol);
    const TCellObject *cell = cellSlot(ACol, ARow);
    if (cell && cell->IsDefault())
        fSheet.EditCells(Change, ARow).Free(ACol);
}

void TBalanceGrid::FreeCellObject(int ACol, int ARow)
{
    const TBalanceChangeScope change(*this, u"FreeCellObject", unNone, false);
    if (!change || !cellSlot(ACol, ARow))
        return;
    // The value goes with the object, so the text shown from it is stored first and the cell looks
    // the same afterwards.
    keepShownText(change.Change(), ACol, ARow);
    DropBarMeasures(ACol);
    fSheet.EditCells(change.Change(), ARow).Free(ACol);
}

bool TBalanceGrid::HasCellObject(int ACol, int ARow) const
{
    return cellSlot(ACol, ARow) != nullptr;
}

// ---- percent bars ----------------------------------------------------------------------------

TBarColumnMeasures *TBalanceGrid::KeptBarMeasures(int ACol)
{
    // Column 0 has no bars. The vector grows on first use, so a pointer taken earlier is void
    // after the column count has grown or after DropBarMeasures() has emptied it.
    if (ACol < 1 || ACol >= ColCount())
        return nullptr;
    if (fBarMeasures.size() < size_t(ColCount()))
        fBarMeasures.resize(size_t(ColCount()));
    return &fBarMeasures[size_t(ACol)];
}

void TBalanceGrid::DropBarMeasures(int ACol)
{
    // every cell write passes here: what was not measured stays as it is
    if (ACol >= 0 && size_t(ACol) < fBarMeasures.size() && fBarMeasures[size_t(ACol)].Measured)
        fBarMeasures[size_t(ACol)] = {};
}

// Used when rows, columns or row objects change, which can touch the measures of each column.
void TBalanceGrid::DropBarMeasures()
{
    fBarMeasures.clear();
}

// ---- what a sum reads ------------------------------------------------------------------------

TBalanceGrid::TSumRows TBalanceGrid::SumRowsOf(int ARow) const
{
    TSumRows rows;
    const TRowObject *sum =
        ARow >= 1 && ARow < RowCount() ? fSheet->Rows[size_t(ARow)].object.get() : nullptr;
    if (!sum)
        return rows;
    // The walk goes on while rows lie at this level or deeper: at the sum's own level if
    // SumSameLevel is set, else one below it. It runs upwards unless SumDown is set. Example: a
    // sum in row 6 at level 1 without SumSameLevel takes rows 5, 4 and 3 of level 2 and stops at
    // row 2 of level 1, giving First 3, Last 5 and End 2.
    const int level = sum->PanelLevel() + (sum->SumSameLevel() ? 0 : 1);
    const int step = sum->SumDown() ? 1 : -1;
    int i = ARow + step;
    for (; i >= 1 && i < RowCount(); i += step) {
        const TRowObject *row = fSheet->Rows[size_t(i)].object.get();
        // A row without an object ends the walk as well.
        if (!row || row->PanelLevel() < level)
            break;
    }
    const int last = i - step;
    // If the very first neighbour stops the walk, last is the sum's own row and First and Last
    // keep their initial values.
    if (last != ARow) {
        rows.First = qMin(ARow + step, last);
        rows.Last = qMax(ARow + step, last);
    }
    // Names the row that stopped the walk, or -1 when it ran to the end of the data rows; the
    // heading row 0 counts as beyond that end.
    rows.End = i >= 1 && i < RowCount() ? i : -1;
    return rows;
}

// ---- cell values -----------------------------------------------------------------------------

double TBalanceGrid::cellValueFromText(int ACol, int ARow) const
{
    const TCellObject *cell = GetCellObject(ACol, ARow);
    if (cell->HasValue)
        return cell->Value;
    // The error turns into a NaN, which any further arithmetic carries along instead of silently
    // counting the cell as 0.
    if (cell->ErrorCode == 1)
        return std::numeric_limits<double>::quiet_NaN();
    QString text = Trim(Cells(ACol, ARow));
    bool percent = false;
    // A typed percentage is read as its fraction: with a decimal comma, 12,5 % gives 0.125. The
    // blank before the sign is trimmed as well.
    if (text.endsWith(u'%')) {
        text = Trim(text.chopped(1));
        percent = true;
    }
    const double value = ParseFloatOrZero(text);
    return percent ? value / 100 : value;
}

void TBalanceGrid::SetCellValue(int ACol, int ARow, double X)
{
    if (const TBalanceChangeScope change(*this, u"SetCellValue", unNone, false); change)
        SetCellValue(change.Change(), ACol, ARow, X);
}

// Writes the value and leaves the shown text as it is. A NaN or infinity leaves the cell without a
// value, so its object may go at once.
void TBalanceGrid::SetCellValue(const TBalanceChange &Change, int ACol, int ARow, double X)
{
    TCellObject *cell = EditCellObject(Change, ACol, ARow);
    if (!cell)
        return;
    NoteCellChanged(ACol, ARow);
    cell->SetValue(X);
    if (!cell->HasValue)
        ReleaseIfDefault(Change, ACol, ARow);
}

void TBalanceGrid::SetCellValueShown(int ACol, int ARow, double X)
{
    if (const TBalanceChangeScope change(*this, u"SetCellValueShown", unNone, false); change)
        SetCellValueShown(change.Change(), ACol, ARow, X);
}

// Writes the value and lets the text follow it. No string is stored for the cell: an old one is
// cleared, and Cells formats the value on demand.
void TBalanceGrid::SetCellValueShown(const TBalanceChange &Change, int ACol, int ARow, double X)
{
    TCellObject *cell = acquireCell(Change, ACol, ARow);
    if (!cell)
        return;
    NoteCellChanged(ACol, ARow);
    if (std::vector<QString> &texts = fSheet.EditCells(Change, ARow).Texts(); !texts.empty())
        texts[size_t(ACol)] = QString();
    cell->SetValue(X);
    cell->fTextShowsValue = true;
    if (!cell->HasValue)
        ReleaseIfDefault(Change, ACol, ARow); // no value: its text is empty either way
}

QString TBalanceGrid::FormatValue(const TCellObject &Cell, const QString &Text)
{
    const TNumberFormatInfo &format = NumberFormatInfo(Cell.NumberFormat);
    // A hidden format wins over everything, also over the fallback text. That text is returned
    // just for a cell without a value.
    if (format.Hidden)
        return QString();
    if (!Cell.HasValue)
        return Text;
    const double shown = format.Thousands ? Cell.Value / 1000 : Cell.Value;
    return FormatBalanceNumber(format.DisplayFormat, shown);
}

// ---- cell attributes -------------------------------------------------------------------------

template <typename T, typename Get, typename Set>
void TBalanceGrid::setCellAttribute(int ACol, int ARow, const T &value, Get get, Set set,
                                    TUndoOp undo)
{
    // Compared before the scope is opened, so setting what is already there makes no undo step and
    // no changed mark.
    if (get(*GetCellObject(ACol, ARow)) == value || !isDataCell(ACol, ARow))
        return;
    const TBalanceChangeScope change(*this, u"SetCellAttribute", undo);
    if (!change)
        return;
    // the attributes but the number format leave a text shown from the value as it is
    if (TCellObject *cell = acquireCell(change.Change(), ACol, ARow)) {
        set(*cell, value);
        // Setting an attribute back to its default may have been the last thing that kept the
        // object.
        ReleaseIfDefault(change.Change(), ACol, ARow);
    }
}

template <typename T>
void TBalanceGrid::setCellField(int ACol, int ARow, T TCellObject::*field, const T &value,
                                TUndoOp undo)
{
    // Adapts a plain member to setCellAttribute; setCellAccessor does the same for attributes that
    // are reached through a getter and a setter.
    setCellAttribute(
        ACol, ARow, value, [field](const TCellObject &cell) -> const T & { return cell.*field; },
        [field](TCellObject &cell, const T &x) { cell.*field = x; }, undo);
}

template <typename T>
void TBalanceGrid::setCellAccessor(int ACol, int ARow, T (TCellObject::*get)() const,
                                   void (TCellObject::*set)(const T &), const T &value,
                                   TUndoOp undo)
{
    setCellAttribute(
        ACol, ARow, value, [get](const TCellObject &cell) { return (cell.*get)(); },
        [set](TCellObject &cell, const T &x) { (cell.*set)(x); }, undo);
}

// An edge belongs to two cells, so the one above is asked for its bottom too: own code 0 and 3
// above give 3. The three getters below work the same way with their neighbours.
int TBalanceGrid::GetFrameTop(int ACol, int ARow) const
{
    return CombineFrameCodes(GetCellObject(ACol, ARow)->FrameTop,
                             GetCellObject(ACol, ARow - 1)->FrameBottom);
}

int TBalanceGrid::GetFrameBottom(int ACol, int ARow) const
{
    return CombineFrameCodes(GetCellObject(ACol, ARow)->FrameBottom,
                             GetCellObject(ACol, ARow + 1)->FrameTop);
}

int TBalanceGrid::GetFrameLeft(int ACol, int ARow) const
{
    return CombineFrameCodes(GetCellObject(ACol, ARow)->FrameLeft,
                             GetCellObject(ACol - 1, ARow)->FrameRight);
}

int TBalanceGrid::GetFrameRight(int ACol, int ARow) const
{
    return CombineFrameCodes(GetCellObject(ACol, ARow)->FrameRight,
                             GetCellObject(ACol + 1, ARow)->FrameLeft);
}

void TBalanceGrid::setFrameEdge(int ACol, int ARow, int Value, int current, int dCol, int dRow,
                                quint8 TCellObject::*own, quint8 TCellObject::*facing)
{
    // Brought into range before the comparison, so a code out of range that ends up as the current
    // one changes nothing.
    Value = clampFrameCode(Value);
    if (current == Value)
        return;
    const TBalanceChangeScope change(*this, u"SetFrame", unSetCellObject);
    if (!change)
        return;
    // an edge lies on both cells: each side stores the code (outside the data cells nothing);
    // a text shown from the value stays so
    const auto write = [&](int c, int r, quint8 TCellObject::*edge, int code) {
        if (!isDataCell(c, r))
            return;
        if (TCellObject *cell = acquireCell(change.Change(), c, r)) {
            cell->*edge = quint8(code);
            ReleaseIfDefault(change.Change(), c, r);
        }
    };
    // Both sides must get the same code, since the getters join them. Clearing the top of a cell
    // alone, while the cell above keeps 3 as its bottom, would still read as 0 | 3 = 3.
    write(ACol, ARow, own, Value);
    write(ACol + dCol, ARow + dRow, facing, Value);
}

void TBalanceGrid::SetFrameTop(int ACol, int ARow, int Value)
{
    setFrameEdge(ACol, ARow, Value, GetFrameTop(ACol, ARow), 0, -1, &TCellObject::FrameTop,
                 &TCellObject::FrameBottom);
}

void TBalanceGrid::SetFrameBottom(int ACol, int ARow, int Value)
{
    setFrameEdge(ACol, ARow, Value, GetFrameBottom(ACol, ARow), 0, 1, &TCellObject::FrameBottom,
                 &TCellObject::FrameTop);
}

void TBalanceGrid::SetFrameLeft(int ACol, int ARow, int Value)
{
    setFrameEdge(ACol, ARow, Value, GetFrameLeft(ACol, ARow), -1, 0, &TCellObject::FrameLeft,
                 &TCellObject::FrameRight);
}

void TBalanceGrid::SetFrameRight(int ACol, int ARow, int Value)
{
    setFrameEdge(ACol, ARow, Value, GetFrameRight(ACol, ARow), 1, 0, &TCellObject::FrameRight,
                 &TCellObject::FrameLeft);
}

double TBalanceGrid::GetYellowThreshold(int ACol, int ARow) const
{
    return GetCellObject(ACol, ARow)->YellowThreshold();
}

// Has no undo step of its own; inside a larger operation the write belongs to that operation's
// step. The same holds for the red threshold.
void TBalanceGrid::SetYellowThreshold(int ACol, int ARow, double Value)
{
    setCellAccessor(ACol, ARow, &TCellObject::YellowThreshold, &TCellObject::SetYellowThreshold,
                    Value, unNone);
}

double TBalanceGrid::GetRedThreshold(int ACol, int ARow) const
{
    return GetCellObject(ACol, ARow)->RedThreshold();
}

void TBalanceGrid::SetRedThreshold(int ACol, int ARow, double Value)
{
    setCellAccessor(ACol, ARow, &TCellObject::RedThreshold, &TCellObject::SetRedThreshold, Value,
                    unNone);
}

int TBalanceGrid::GetBarGroup(int ACol, int ARow) const
{
    return GetCellObject(ACol, ARow)->BarGroup();
}

// Repeats the steps of setCellAttribute because the cell must also be noted as read differently,
// and that has to happen inside the scope.
void TBalanceGrid::SetBarGroup(int ACol, int ARow, int Value)
{
    if (GetBarGroup(ACol, ARow) == Value || !isDataCell(ACol, ARow))
        return;
    const TBalanceChangeScope change(*this, u"SetBarGroup", unSetCellObject);
    if (!change)
        return;
    // a percent cell reads the row it relates to
    NoteCellReadChanged(ACol, ARow);
    if (TCellObject *cell = acquireCell(change.Change(), ACol, ARow)) {
        cell->SetBarGroup(Value);
        ReleaseIfDefault(change.Change(), ACol, ARow);
    }
}

int TBalanceGrid::GetNumberFormat(int ACol, int ARow) const
{
    return GetCellObject(ACol, ARow)->NumberFormat;
}

void TBalanceGrid::SetNumberFormat(int ACol, int ARow, int Value)
{
    // the field is a byte: keep what fits, as a file would; a number above 12 shows as 0
    const auto format = quint8(qBound(0, Value, 255));
    if (GetNumberFormat(ACol, ARow) == format || !isDataCell(ACol, ARow))
        return;
    const TBalanceChangeScope change(*this, u"SetNumberFormat", unSetCellObject);
    if (!change)
        return;
    // Cells goes on returning the text made with the old number format; it is stored before the
    // new one takes effect.
    keepShownText(change.Change(), ACol, ARow);
    if (TCellObject *cell = acquireCell(change.Change(), ACol, ARow)) {
        cell->NumberFormat = format;
        ReleaseIfDefault(change.Change(), ACol, ARow);
    }
}

TColor TBalanceGrid::GetBackColor(int ACol, int ARow) const
{
    return GetCellObject(ACol, ARow)->BackColor;
}

void TBalanceGrid::SetBackColor(int ACol, int ARow, TColor Value)
{
    setCellField(ACol, ARow, &TCellObject::BackColor, Value, unSetCellObject);
}

int TBalanceGrid::GetCellError(int ACol, int ARow) const
{
    return GetCellObject(ACol, ARow)->ErrorCode;
}

void TBalanceGrid::SetCellError(int ACol, int ARow, int Value)
{
    setCellField(ACol, ARow, &TCellObject::ErrorCode, qint32(Value), unSetCellObject);
}

// For callers that already hold a token. It opens no scope, so undo and marks follow the operation
// around it.
void TBalanceGrid::SetCellError(const TBalanceChange &Change, int ACol, int ARow, int Value)
{
    if (GetCellError(ACol, ARow) == Value)
        return;
    if (TCellObject *cell = acquireCell(Change, ACol, ARow)) {
        cell->ErrorCode = Value;
        ReleaseIfDefault(Change, ACol, ARow);
    }
}

QString TBalanceGrid::GetNote(int ACol, int ARow) const
{
    return GetCellObject(ACol, ARow)->Note();
}

void TBalanceGrid::SetNote(int ACol, int ARow, const QString &Value)
{
    setCellAccessor(ACol, ARow, &TCellObject::Note, &TCellObject::SetNote, Value, unSetCellObject);
}

// ---- sizes -----------------------------------------------------------------------------------

void TBalanceGrid::SetPixelsPerInch(int value)
{
    // A value below 1 falls back to 96; PixelsToMM divides by this number, so it must not become
    // zero.
    fPixelsPerInch = value >= 1 ? value : 96;
}

int TBalanceGrid::MMToPixels(double mm) const
{
    // At 96 dpi and zoom 1.5, 25.4 mm make 96 * 1 * 1.5 = 144 pixels.
    const double px = double(fPixelsPerInch) * mm / 25.4 * GetZoom();
    if (!(std::abs(px) < 1e9)) // NaN, infinities and absurd sizes from a damaged file
        return 0;
    return int(std::nearbyint(px)); // the default rounding mode: halves to even
}

double TBalanceGrid::PixelsToMM(int px) const
{
    return double(px) / double(fPixelsPerInch) * 25.4 / GetZoom();
}

double TBalanceGrid::GetColWidthMM(int ACol) const
{
    // Outside the range the answer is -1, which no stored width can be, since the setter keeps
    // them at 0 or above.
    return ACol < 0 || ACol > ColCount() ? -1 : fSheet->ColWidthsMM[size_t(ACol)];
}

double TBalanceGrid::GetRowHeightMM(int ARow) const
{
    return ARow < 0 || ARow > RowCount() ? -1 : fSheet->RowHeightsMM[size_t(ARow)];
}

namespace {

// A size as a report file keeps it: a pixel count from 0 to a million.
double boundedSizeMM(double mm)
{
    // Infinity gives 0, not the maximum. The test comes first because std::clamp would let a NaN
    // through.
    return std::isfinite(mm) ? std::clamp(mm, 0.0, TBalanceGrid::MaxSizeMM) : 0.0;
}

// The bounds of the stored settings, one rule each for the single setters and SetSettings.
double boundedMarginMM(double mm)
{
    return std::isfinite(mm) ? std::clamp(mm, 10.0, 1000.0) : 10.0;
}

TSingleLineFilter boundedFilter(TSingleLineFilter value)
{
    // Relies on slfLessThan being the last filter: one added behind it would be turned into
    // slfNone here.
    return value > slfLessThan ? slfNone : value;
}

// Not a number keeps the scale there was.
double boundedPrintScale(double value, double was)
{
    return std::isnan(value) ? was : qBound(0.5, value, 2.0);
}

double boundedZoom(double value)
{
    // Zero, negative numbers, NaN and infinity mean normal size, not the smallest zoom; the limits
    // apply to usable factors alone.
    return value > 0 && std::isfinite(value)
               ? std::clamp(value, TBalanceGrid::MinZoomFactor, TBalanceGrid::MaxZoomFactor)
               : 1.0;
}

} // namespace

void TBalanceGrid::SetZoomFactor(double value)
{
    // Bounded first, so asking for more than the maximum while already there makes no undo step.
    value = boundedZoom(value);
    if (value == fSheet->Zoom)
        return;
    const TBalanceChangeScope change(*this, u"Zoom", unZoom);
    if (!change)
        return;
    // the pixel sizes follow from the millimetres at the new zoom; rows folded away keep no
    // height (RowHeights)
    const TBalanceFlagScope zooming(*this, TBalanceFlag::Zooming);
    setZoom(change.Change(), value);
}

void TBalanceGrid::setZoom(const TBalanceChange &Change, double value)
{
    value = boundedZoom(value);
    if (value != fSheet->Zoom)
        fSheet.Edit(Change).Zoom = value;
}

void TBalanceGrid::SetColWidthMM(int ACol, double mm)
{
    mm = boundedSizeMM(mm);
    // The checks stand before the scope to avoid an empty undo step; the overload with a token
    // repeats them for callers that come to it directly.
    if (ACol < 0 || ACol > ColCount() || fSheet->ColWidthsMM[size_t(ACol)] == mm)
        return;
    if (const TBalanceChangeScope change(*this, u"SetColWidthMM", unSetProperties); change)
        setColWidthMM(change.Change(), ACol, mm);
}

void TBalanceGrid::setColWidthMM(const TBalanceChange &Change, int ACol, double mm)
{
    mm = boundedSizeMM(mm);
    if (ACol < 0 || ACol > ColCount() || fSheet->ColWidthsMM[size_t(ACol)] == mm)
        return;
    fSheet.Edit(Change).ColWidthsMM[size_t(ACol)] = mm;
}

void TBalanceGrid::SetRowHeightMM(int ARow, double mm)
{
    mm = boundedSizeMM(mm);
    if (ARow < 0 || ARow > RowCount() || fSheet->RowHeightsMM[size_t(ARow)] == mm)
        return;
    if (const TBalanceChangeScope change(*this, u"SetRowHeightMM", unSetProperties); change)
        setRowHeightMM(change.Change(), ARow, mm);
}

void TBalanceGrid::setRowHeightMM(const TBalanceChange &Change, int ARow, double mm)
{
    mm = boundedSizeMM(mm);
    if (ARow < 0 || ARow > RowCount() || fSheet->RowHeightsMM[size_t(ARow)] == mm)
        return;
    fSheet.Edit(Change).RowHeightsMM[size_t(ARow)] = mm;
}

int TBalanceGrid::ColWidths(int ACol) const
{
    // Here the index ColCount() gives 0, although GetColWidthMM has an entry for it.
    return ACol < 0 || ACol >= ColCount() ? 0 : MMToPixels(fSheet->ColWidthsMM[size_t(ACol)]);
}

int TBalanceGrid::RowHeights(int ARow) const
{
    return ARow < 0 || ARow >= RowCount() ? 0 : MMToPixels(fSheet->RowHeightsMM[size_t(ARow)]);
}

// FoldedUp() is -1 for a row that is not folded away. A row without an object cannot be folded and
// shows its stored height.
int TBalanceGrid::ShownRowHeight(int ARow) const
{
    // a row folded away keeps its height for unfolding (a dialog may have set one)
    if (ARow >= 0 && ARow < RowCount())
        if (const TRowObject *row = fSheet->Rows[size_t(ARow)].object.get();
            row && row->FoldedUp() != -1)
            return 0;
    return RowHeights(ARow);
}

void TBalanceGrid::ApplyAutoHeight(int ARow)
{
    // Takes Height() as pixels at zoom 1, like SetRowObject. SetRowHeightMM does the bounding, the
    // comparison and the undo step.
    if (const TRowObject *object = GetRowObject(ARow))
        SetRowHeightMM(ARow, PixelsToMM(object->Height()) * GetZoom());
}

// The unlocked state is taken from a fresh object, so the defaults are written down in one place.
// A lock added to the settings must be added here too.
void TBalanceReportSettings::ClearLocks()
{
    const TBalanceReportSettings none;
    Lock_ReadOnly = none.Lock_ReadOnly;
    Lock_UpdateGrid = none.Lock_UpdateGrid;
    Lock_EraseDataOnSave = none.Lock_EraseDataOnSave;
    Lock_PasswordRequired = none.Lock_PasswordRequired;
    Lock_PasswordLoad = none.Lock_PasswordLoad;
    Lock_LockLocked = none.Lock_LockLocked;
    Lock_PasswordLock = none.Lock_PasswordLock;
}

// Passwords are checked before the scope opens, so an exception leaves the grid and its undo steps
// untouched.
void TBalanceGrid::SetSettings(const TBalanceReportSettings &value)
{
    // a password the report cannot hold would be stored altered, and nobody could type it
    for (const auto &[field, password] :
         {std::pair{u"Passwort beim Öffnen"_s, &value.Lock_PasswordLoad},
          std::pair{u"Passwort der Sperren"_s, &value.Lock_PasswordLock}})
        if (const QString why = BalancePasswordRefusal(*password); !why.isEmpty())
            throw Exception(field + u": "_s + why);
    if (const TBalanceChangeScope change(*this, u"SetSettings"); change)
        setSettings(change.Change(), value);
}

void TBalanceGrid::setSettings(const TBalanceChange &Change, const TBalanceReportSettings &value)
{
    TBalanceReportSettings bounded = value;
    for (double &mm : bounded.Margins)
        mm = boundedMarginMM(mm);
    bounded.SingleLineFilter = boundedFilter(bounded.SingleLineFilter);
    // The old scale is handed in because a NaN keeps it instead of falling back to a fixed number.
    bounded.PrintScale = boundedPrintScale(bounded.PrintScale, fSheet->Settings.PrintScale);
    // Compared after the bounding: settings that differ from the current ones just by values out
    // of range are no change.
    if (bounded == fSheet->Settings)
        return;
    fSheet.Edit(Change).Settings = std::move(bounded);
}

// ---- published properties -------------------------------------------------------------------

template <typename T>
void TBalanceGrid::setGridProperty(T TSheet::*field, const T &value, TUndoOp undo,
                                   QStringView Operation)
{
    // Compares first, so setting the same value makes neither an undo step nor a changed mark.
    if ((*fSheet).*field == value)
        return;
    if (const TBalanceChangeScope change(*this, Operation, undo); change)
        fSheet.Edit(change.Change()).*field = value;
}

void TBalanceGrid::SetColor(TColor value)
{
    // The colour is not part of the sheet, so it needs no scope and makes no undo step; that is
    // why the signal is emitted here directly.
    if (value == fColor)
        return;
    fColor = value;
    Q_EMIT Invalidated();
}

void TBalanceGrid::SetColorInvalidData(TColor value)
{
    setGridProperty(&TSheet::ColorInvalidData, value, unNone, u"SetColorInvalidData");
}

void TBalanceGrid::SetSingleAccountPrint(bool Accounts, bool NoZero)
{
    fPrintAccounts = Accounts;
    fPrintNoZero = NoZero;
}

void TBalanceGrid::SetSingleLineDown(bool value)
{
    setGridProperty(&TSheet::SingleLineDown, value, unNone, u"SetSingleLineDown");
}

void TBalanceGrid::SetBasisPeriode(int value)
{
    if (value == fSheet->BasisPeriode)
        return;
    const TBalanceChangeScope change(*this, u"SetBasisPeriode", unSetProperties);
    if (!change)
        return;
    fSheet.Edit(change.Change()).BasisPeriode = value;
    // Headings may name the period, so they are rewritten under the same token and one undo brings
    // both back.
    UpdateColHeaders(change.Change());
}

void TBalanceGrid::SetBaseDate(TDateTime value)
{
    if (value == fSheet->BaseDate)
        return;
    const TBalanceChangeScope change(*this, u"SetBaseDate", unSetProperties);
    if (!change)
        return;
    TSheet &sheet = fSheet.Edit(change.Change());
    sheet.BaseDate = value;
    // Keeps the variable in step with the date. The quotes make it a text in expressions, and it
    // is written in the short date format valid now; a later change of that format does not reach
    // it.
    sheet.Variables->SetExpression(
        u"{BaseDate}"_s, u'"' + FormatDateTime(FormatSettings().ShortDateFormat, value) + u'"');
    UpdateColHeaders(change.Change());
}

void TBalanceGrid::SetBaseCurrency(const QString &value)
{
    setGridProperty(&TSheet::BaseCurrency, value, unSetProperties, u"SetBaseCurrency");
}

// Each access counts as a write, with undo copy and changed mark, even if the caller just reads
// through the reference.
TVariablenList &TBalanceGrid::Variables(const TBalanceChange &Change)
{
    return *fSheet.Edit(Change).Variables;
}

void TBalanceGrid::UpdateColHeaders()
{
    if (const TBalanceChangeScope change(*this, u"UpdateColHeaders"); change)
        UpdateColHeaders(change.Change());
}

void TBalanceGrid::UpdateColHeaders(const TBalanceChange &Change)
{
    // A column without an object keeps the heading it has. SetCells skips texts that are the same,
    // so a repeated call writes nothing.
    for (int c = 0; c < ColCount(); ++c)
        if (TColObjectBase *object = GetColObjectBase(c))
            SetCells(Change, c, 0, object->Headline());
}

// ---- the host ----------------------------------------------------------------------------------

namespace {

std::shared_ptr<IBalanceGridHost> &programHost()
{
    static std::shared_ptr<IBalanceGridHost> host;
    return host;
}

} // namespace

// Passing null takes the host away, after which ProgramBalanceGridHost falls back to its built-in
// default.
void SetBalanceGridHost(std::shared_ptr<IBalanceGridHost> Host)
{
    programHost() = std::move(Host);
}

std::shared_ptr<IBalanceGridHost> BalanceGridHost()
{
    return programHost();
}

// The reference is valid as long as that host stays set. Code that must keep the host longer takes
// a share through BalanceGridHost.
IBalanceGridHost &ProgramBalanceGridHost()
{
    if (const std::shared_ptr<IBalanceGridHost> &host = programHost())
        return *host;
    static IBalanceGridHost defaults;
    return defaults;
}

// The grid's own host comes first, then the program's, then the default one, so the result is a
// usable object in each case.
IBalanceGridHost &TBalanceGrid::Host() const
{
    return fHost ? *fHost : ProgramBalanceGridHost();
}

// These base methods answer for a program without dialogs. The text is left as it is, and false
// says that no edit took place.
bool IBalanceGridHost::EditCellText(const TBalanceGrid::TCellEditRequest &, QString &)
{
    return false;
}

std::optional<int> IBalanceGridHost::EditRow(TRowObject &, int)
{
    return std::nullopt;
}

std::optional<bool> IBalanceGridHost::EditColumn(TColObject &, int)
{
    return std::nullopt;
}

// 3 is the row dialog's code for cancelled, so without a dialog the row counts as not edited.
int IBalanceGridHost::RowEditDialog(TRowObject &, const QPoint &)
{
    return 3;
}

std::unique_ptr<Platform::IProgressSink> IBalanceGridHost::CreateProgress(TBalanceProgressKind)
{
    return Platform::CreateProgressSink();
}

void IBalanceGridHost::OpenWorkbook(TWorkbook &, const QString &) {}

// Without a window to show it in, the message goes to the trace.
void IBalanceGridHost::ShowError(const QString &Message)
{
    TraceMsg(tkError, 0, Message);
}

TDateTime IBalanceGridHost::Now()
{
    // The global function is meant: without the :: the name would find this method and call itself
    // without end.
    return ::Now();
}

bool IBalanceGridHost::AskLoadPassword(const QString &)
{
    return false;
}

int IBalanceGridHost::PrinterOrientation()
{
    return 0;
}

void IBalanceGridHost::SetPrinterOrientation(int) {}

QPagedPaintDevice *IBalanceGridHost::Printer()
{
    return nullptr;
}

// ---- engine start ----------------------------------------------------------------------------

void InitBalancePanel(TReportType ProductKind)
{
    // The settings for the product are set up before the classes are registered, and the shared
    // default cell is built at start instead of at the first read.
    InitBalancePanelSettings(ProductKind);
    (void)TBalanceGrid::DefaultCellObject();
    RegisterBalancePanelClasses();
}
