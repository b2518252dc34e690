/*
 * Implements the column kinds of a report grid: each column object works out the text of its cells
 * for a given row, paints them and starts its own editing. GetCellText computes from the row, the
 * grid's value source or other columns, while painting takes the number texts from Grid.Cells
 * instead of computing them again. DrawCellText builds a TCellLook through CellLook, paints the
 * background, then the text, and the kinds fall back on the base class for line types they don't
 * treat specially. Columns refer to one another by name or caption and cache the index they find.
 * In the kinds, Assign copies the own fields first and the common ones last. A registry maps class
 * names to factories.
 */
#include "personnelcost/report/uHalvoniPanelColObjects.h"

#include "foundation/cStringWithParams.h"
#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniNumbers.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uHalvoniValueSource.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/SysUtils.h"
#include "reportengine/uCellPainter.h"

#include <QtCore/QDate>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPalette>

#include <cmath>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace ColObjectsDetail {

// A vector rather than a map keeps the order of registration, which RegisteredPersColObjectClasses
// passes on. Lookups are linear scans over a handful of entries.
struct TClassRegistry
{
    std::vector<std::pair<QString, TPersColObjectFactory>> classes;
};

template <typename T> TPersColObjectFactory factoryOf()
{
    // The owner becomes the QObject parent while the unique_ptr owns the column as well.
    // Destroying the column first takes it out of the parent's child list; a parent destroyed
    // first would delete a column the unique_ptr still holds.
    return [](QObject *owner, int col) -> std::unique_ptr<TPersColObject> {
        return std::make_unique<T>(owner, col);
    };
}

TClassRegistry &registry()
{
    // filled on first use rather than by static initialisers, which a static link drops
    static TClassRegistry reg = [] {
        TClassRegistry r;
        // The keys are matched exactly, case included, by FindPersColObjectClass. A new column
        // kind needs an entry here or a call of RegisterPersColObjectClass before it can be
        // created by name.
        r.classes = {
            {u"TPersColObject"_s, factoryOf<TPersColObject>()},
            {u"TPersColObjHeadline"_s, factoryOf<TPersColObjHeadline>()},
            {u"TPersColObjCalc"_s, factoryOf<TPersColObjCalc>()},
            {u"TPersColObjFormula"_s, factoryOf<TPersColObjFormula>()},
            {u"TPersColObjLine"_s, factoryOf<TPersColObjLine>()},
            {u"TPersColObjRange"_s, factoryOf<TPersColObjRange>()},
            {u"TPersColObjPlan"_s, factoryOf<TPersColObjPlan>()},
            {u"TPersColObjPercent"_s, factoryOf<TPersColObjPercent>()},
            {u"TPersColObjGroup"_s, factoryOf<TPersColObjGroup>()},
            {u"TPersColObjFF"_s, factoryOf<TPersColObjFF>()},
            {u"TPersColObjPersonInfo"_s, factoryOf<TPersColObjPersonInfo>()},
        };
        return r;
    }();
    return reg;
}

// The year as text, because it goes into default captions. The Range and Plan constructors turn it
// back into a number for their default periods, so "2024" becomes 202401 to 202412.
QString currentYear()
{
    return QString::number(ToQDate(Now()).year());
}

// The line's font and its colour (FallbackColor without a line), the highlight-text colour
// when selected, the height rescaled from the grid's resolution to the canvas's.
void cellFont(const QPainter &Canvas, TGridDrawState State, const THalvoniGrid &Grid,
              const TPersRowObject *RowObject, const QColor &FallbackColor, TCellLook &Look)
{
    QFont font = RowObject ? RowObject->Font() : Canvas.font();
    QColor color =
        RowObject ? HalvoniPanelDefs::ColorToQColor(RowObject->FontColor()) : FallbackColor;
    if (State & gdSelected)
        color = QGuiApplication::palette().color(QPalette::HighlightedText);
    // pixel heights are device pixels: a printer canvas needs more of them, unless the
    // print routine maps the grid's pixels onto the device itself
    const int canvasDpi =
        Canvas.device() && !Grid.IsPrinting ? Canvas.device()->logicalDpiY() : Grid.PixelsPerInch();
    // Works on the absolute height and sets it back negative, so the sign of the incoming height
    // makes no difference. Multiplying before dividing keeps the precision of the integer
    // arithmetic: height 11 from 96 to 600 dpi gives 6600 / 96 = 68.
    const int height = qAbs(HalvoniPanelDefs::FontHeight(font));
    HalvoniPanelDefs::SetFontHeight(font, -(height * canvasDpi / Grid.PixelsPerInch()));
    Look.Font = font;
    Look.FontColor = color;
}

} // namespace ColObjectsDetail

// Entry i belongs to entry i of ExcelNumberFormatCaptions, so the two arrays must be extended or
// reordered together.
const std::array<QString, 3> &ExcelNumberFormats()
{
    static const std::array<QString, 3> formats = {u"#.##0,00"_s, u"TT.MM.JJJJ"_s, u"@"_s};
    return formats;
}

const std::array<QString, 3> &ExcelNumberFormatCaptions()
{
    static const std::array<QString, 3> captions = {u"Zahl"_s, u"Datum"_s, u"Text"_s};
    return captions;
}

// ---- TPersColObject -------------------------------------------------------------------------

TPersColObject::TPersColObject(QObject *AOwner, int ACol) : QObject(AOwner), fTheCol(ACol) {}

// Tells the columns of the grid about the new name, so that those referring to this one by name
// follow it. An unchanged name returns early and leaves their caches alone.
void TPersColObject::SetColumnName(const QString &Value)
{
    if (Value == fColumnName)
        return;
    if (THalvoniGrid *grid = Grid()) {
        // Column 0 is skipped, as in the other column loops here. fColumnName is passed by
        // reference, so it has to keep the old name until the loop has ended; assigning it earlier
        // would make old and new name equal for the remaining columns.
        for (int c = 1; c < grid->ColCount(); ++c)
            if (TPersColObject *col = grid->GetColObject(c))
                col->ColumnRenamed(fColumnName, Value);
    }
    fColumnName = Value;
}

// qobject_cast also accepts descendants, so a kind derived from another one reports its ancestor's
// type unless it is tested before it. A plain TPersColObject ends up as ctUnknown.
int TPersColObject::ColumnType() const
{
    // the order of the tests is the program's: the first class that matches
    if (qobject_cast<const TPersColObjGroup *>(this))
        return ctGroup;
    if (qobject_cast<const TPersColObjFF *>(this))
        return ctFF;
    if (qobject_cast<const TPersColObjCalc *>(this))
        return ctCalc;
    if (qobject_cast<const TPersColObjFormula *>(this))
        return ctFormula;
    if (qobject_cast<const TPersColObjHeadline *>(this))
        return ctHeadline;
    if (qobject_cast<const TPersColObjLine *>(this))
        return ctLine;
    if (qobject_cast<const TPersColObjPercent *>(this))
        return ctPercent;
    if (qobject_cast<const TPersColObjPlan *>(this))
        return ctPlan;
    if (qobject_cast<const TPersColObjRange *>(this))
        return ctRange;
    if (qobject_cast<const TPersColObjPersonInfo *>(this))
        return ctPersonInfo;
    return ctUnknown;
}

// Copies the fields common to the column kinds. The overrides call it last, so fExecuted ends with
// the source's value even where copying the own fields has reset it.
void TPersColObject::Assign(const TPersColObject &Source)
{
    fCaption = Source.fCaption;
    // Goes through the setter, not the field, so that columns of this grid which refer to the old
    // name are renamed along with it.
    SetColumnName(Source.fColumnName);
    fTheCol = Source.fTheCol;
    fVisible = Source.fVisible;
    fExecuted = Source.fExecuted;
    fChangeSign = Source.fChangeSign;
}

// FillParams is virtual: Range and Plan supply their months and years there, so their captions
// follow the period without being edited.
QString TPersColObject::GetCaptionText() const
{
    TStringWithParams params;
    FillParams(params);
    return params.ReplaceParams(fCaption);
}

// Lets the host edit a copy of the text, so Text is untouched when the edit is refused or
// cancelled. The result is true only for a confirmed edit.
bool TPersColObject::EditCellText(int ACol, int ARow, QString &Text, bool UseRowFont)
{
    THalvoniGrid *grid = Grid();
    if (!grid)
        return false;
    const TPersRowObject *row = grid->GetRowObject(ARow);
    const QFont font = row ? row->Font() : QFont();
    QString edited = Text;
    // The font pointer refers to a local variable and is valid only during this call. It is null
    // when the row font isn't wanted or there is no row.
    if (!grid->Host().EditCellText(*grid, ACol, ARow, edited, UseRowFont && row ? &font : nullptr))
        return false;
    Text = edited;
    return true;
}

QString TPersColObject::GetCellText(TPersRowObject *)
{
    return QString();
}

// Leaves the dialog to the grid's host; without a grid nothing is confirmed. Kinds that cache a
// column index wrap this call and drop the cache afterwards, confirmed or not, since the dialog
// may have changed the reference.
bool TPersColObject::Edit(QPoint &ScreenPos, TNavigation &Navigation)
{
    THalvoniGrid *grid = Grid();
    return grid && grid->Host().EditColumn(*this, ScreenPos, Navigation);
}

// Only lines of type ptManual take typed values here; on the other types the cell can't be edited
// and the result is false.
bool TPersColObject::EditValue(const THalvoniGridWrite &Write, int ACol, int ARow)
{
    THalvoniGrid *grid = Grid();
    const TPersRowObject *row = grid ? grid->GetRowObject(ARow) : nullptr;
    if (!row || row->PanelType() != HalvoniPanelDefs::ptManual)
        return false;
    QString text = grid->Cells(ACol, ARow);
    if (!EditCellText(ACol, ARow, text, true))
        return false;
    // A text that parses as a number is brought into the report's number format; anything else is
    // kept as typed, so free text is possible in a manual line.
    double value = 0;
    if (TryParseReportNumber(text, value))
        text = FormatReportNumber(value);
    grid->SetCells(Write, ACol, ARow, text);
    grid->SetChanged(true);
    // Row 0 of the grid carries the column's name and is written along with the value.
    grid->SetCells(Write, ACol, 0, fColumnName);
    return true;
}

// Starts from an empty parameter list. Overrides must call this before they set their own
// parameters, otherwise those would be cleared again.
void TPersColObject::FillParams(TStringWithParams &Params) const
{
    Params.ClearParams();
}

// Does nothing here, as the base class refers to no other column. Kinds that store a column name
// override it to follow renames.
void TPersColObject::ColumnRenamed(const QString &, const QString &) {}

// Changes the canvas's font and pen and doesn't restore them, so a caller that still needs the old
// ones must save them. Without a row the current pen colour is kept, whereas CellLook falls back
// to black.
void PrepareCellFont(QPainter &Canvas, TGridDrawState State, const THalvoniGrid &Grid,
                     const TPersRowObject *RowObject)
{
    TCellLook look;
    ColObjectsDetail::cellFont(Canvas, State, Grid, RowObject, Canvas.pen().color(), look);
    Canvas.setFont(look.Font);
    Canvas.setPen(look.FontColor);
}

// Replaces a text that is too wide by as many # signs as it has characters, so that no cut-off
// number can be misread as a smaller one.
QString FitCellText(const QFontMetrics &Metrics, const QString &Text, int Width)
{
    // Measured with word wrap in a very tall rectangle, so only the width can fail: several words
    // may wrap and count as fitting as long as the longest one fits. A negative width, left by
    // indents wider than the cell, is measured as 0.
    const QRect needed = Metrics.boundingRect(QRect(0, 0, qMax(Width, 0), 20000),
                                              Qt::AlignRight | Qt::TextWordWrap, Text);
    if (needed.width() > Width)
        return QString(Text.size(), u'#');
    return Text;
}

// Collects font, colours and frames of a cell without changing the canvas. Text flags and indents
// are left for the callers, which set them per line type.
TCellLook TPersColObject::CellLook(const QPainter &Canvas, const THalvoniGrid &Grid,
                                   const TPersRowObject *RowObject, TGridDrawState State) const
{
    TCellLook look;
    ColObjectsDetail::cellFont(Canvas, State, Grid, RowObject, QColor(Qt::black), look);
    // The focused cell gets the highlight colour. One that is selected but not focused gets no
    // background here, nor does a cell without a row.
    if (State & gdFocused) {
        look.Background = QGuiApplication::palette().color(QPalette::Highlight);
    } else if (RowObject && !(State & gdSelected)) {
        // Group columns up to the line's level belong to the outer groups and stay white. On a
        // line of level 2, group columns 1 and 2 are white and column 3 has the line's own colour.
        const bool outerGroup = ColumnType() == ctGroup && fTheCol <= RowObject->PanelLevel();
        look.Background =
            outerGroup ? QColor(Qt::white) : HalvoniPanelDefs::ColorToQColor(RowObject->Color());
    }
    // Frames are looked up by column and row in the grid and exist only from column 1 and row 1
    // on. They are listed in the order top, right, bottom, left.
    if (fTheCol > 0 && RowObject && RowObject->TheRow() > 0) {
        const int row = RowObject->TheRow();
        look.Frames = {CellFramePen(Grid.GetFrameTop(fTheCol, row)),
                       CellFramePen(Grid.GetFrameRight(fTheCol, row)),
                       CellFramePen(Grid.GetFrameBottom(fTheCol, row)),
                       CellFramePen(Grid.GetFrameLeft(fTheCol, row))};
        // The last column has no neighbour to its right, so its right frame is marked to be drawn
        // inside the cell.
        look.RightFrameInside = fTheCol == Grid.ColCount() - 1;
    }
    return look;
}

void TPersColObject::DrawBackground(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                                    TPersRowObject *RowObject, TGridDrawState State)
{
    PaintCellBackground(Canvas, Rect, CellLook(Canvas, Grid, RowObject, State));
}

// The common painter, which switches on the type of the line. An invisible line paints nothing at
// all, and a missing row paints only the background.
void TPersColObject::DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                                  TPersRowObject *RowObject, TGridDrawState State)
{
    using namespace HalvoniPanelDefs;
    if (RowObject && !RowObject->Visible())
        return;
    TCellLook look = CellLook(Canvas, Grid, RowObject, State);
    DrawBackground(Canvas, Rect, Grid, RowObject, State);
    Canvas.setBackgroundMode(Qt::TransparentMode);
    if (!RowObject)
        return;
    const int h = qAbs(FontHeight(look.Font));
    // Text starts four tenths of the font height below the top of the cell: with a height of 11
    // that is 44 / 10 = 4 pixels. The kinds repeat this formula so that their texts stand on the
    // same line.
    const int shift = h * 4 / 10;
    const int wrap = Qt::TextWordWrap;
    const TRowType type = RowObject->PanelType();
    if (IsNumberLineType(type)) {
        look.TextFlags = Qt::AlignRight | wrap | Qt::TextDontClip;
        // The line's ColumnAlign moves the number in from the right edge by steps of three level
        // indents, plus a fixed 10 pixels. With a level indent of 10 and a value of 2 that is 10 *
        // 2 * 3 + 10 = 70 pixels.
        look.Indent =
            QMargins(0, shift, Grid.LevelIndent() * int(RowObject->ColumnAlign()) * 3 + 10, 0);
        // The text is fitted to the width left after the indents, not to the whole cell. The
        // appended blank is measured too and keeps a little distance from the edge.
        const QString shown =
            FitCellText(Canvas.fontMetrics(), Grid.Cells(fTheCol, RowObject->TheRow()) + u' ',
                        Rect.marginsRemoved(look.Indent).width());
        PaintCellText(Canvas, Rect, look, shown);
        return;
    }
    switch (type) {
    case ptColHeader: {
        const QPen pen = Canvas.pen();
        // A pen of width 0 is cosmetic in Qt: it stays one pixel wide however the painter is
        // scaled. The old pen is put back before the caption is painted.
        Canvas.setPen(QPen(Qt::black, 0));
        Canvas.drawLine(Rect.topLeft(), Rect.topRight());
        Canvas.drawLine(Rect.left(), Rect.bottom() - 1, Rect.right(), Rect.bottom() - 1);
        Canvas.setPen(pen);
        int align = AlignmentFlags(RowObject->Alignment());
        // The headline caption stands left and those of the listed number columns right, whatever
        // the line says, so that they match the cells below. The remaining kinds, Plan among them,
        // keep the line's own alignment.
        switch (ColumnType()) {
        case ctHeadline:
            align = Qt::AlignLeft;
            break;
        case ctRange:
        case ctCalc:
        case ctFormula:
        case ctPercent:
            align = Qt::AlignRight;
            break;
        default:
            break;
        }
        look.TextFlags = align | wrap | Qt::TextDontClip;
        look.Indent = QMargins(7, shift, 7, 0);
        PaintCellText(Canvas, Rect, look, GetCaptionText());
        break;
    }
    case ptLeft:
        look.TextFlags = Qt::AlignLeft | wrap;
        // The caption moves right by one level indent per level: with an indent of 10, a line of
        // level 2 starts 10 * 2 + 10 = 30 pixels from the left edge.
        look.Indent = QMargins(Grid.LevelIndent() * RowObject->PanelLevel() + 10, shift, 0, 0);
        look.ClipText = true;
        PaintCellText(Canvas, Rect, look, RowObject->Caption());
        break;
    case ptCenter: {
        int total = 0;
        for (int c = 1; c < Grid.ColCount(); ++c)
            total += Grid.ColWidths(c);
        int start = 0;
        // On paper the line starts at 0. On screen it starts behind column 0, moved left by the
        // widths of the columns scrolled out of view, so start can be negative.
        if (!Grid.IsPrinting) {
            start = Grid.ColWidths(0);
            for (int c = Grid.FixedCols(); c < Grid.LeftCol(); ++c)
                start -= Grid.ColWidths(c);
        }
        // the caption centred over the whole line, each cell showing its part
        look.TextFlags = Qt::AlignHCenter | wrap;
        // The margins are usually negative and widen the cell to the whole line. Printing three
        // columns of 100, the second cell has left 100 and width 100: left margin 0 - 100 = -100,
        // right margin 100 + 100 - 0 - 300 = -100, which gives the range 0 to 300 in which the
        // caption is centred.
        look.Indent =
            QMargins(start - Rect.left(), shift, Rect.left() + Rect.width() - start - total, 0);
        look.ClipText = true;
        PaintCellText(Canvas, Rect, look, RowObject->Caption());
        break;
    }
    case ptRight:
        look.TextFlags = Qt::AlignRight | wrap | Qt::TextDontClip;
        look.Indent = QMargins(0, shift, 10, 0);
        PaintCellText(Canvas, Rect, look, RowObject->Caption());
        break;
    case ptFF: {
        const QPen pen = Canvas.pen();
        Canvas.setPen(QPen(Qt::black, 3));
        const int y = Rect.top() + Rect.height() / 2;
        Canvas.drawLine(Rect.left(), y, Rect.right(), y);
        Canvas.setPen(pen);
        break;
    }
    default:
        // constants and blank lines show nothing in a column; the number lines went above
        break;
    }
}

// Shared painter of the columns with computed values: caption-only lines get just their
// background, the rest goes to the base class. The call to DrawCellText has to stay qualified,
// because the overrides call this method and a virtual call would recurse without end.
void TPersColObject::DrawComputedCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                                          TPersRowObject *RowObject, TGridDrawState State)
{
    using namespace HalvoniPanelDefs;
    if (RowObject && !RowObject->Visible())
        return;
    if (RowObject && IsCaptionOnlyLineType(RowObject->PanelType()))
        DrawBackground(Canvas, Rect, Grid, RowObject, State);
    else
        TPersColObject::DrawCellText(Canvas, Rect, Grid, RowObject, State);
}

// Returns the message to show the user, or an empty string if the name is acceptable. The name is
// checked in trimmed form, so blanks alone count as empty; storing a trimmed name is up to the
// caller.
QString ColumnNameRefusal(const TPersColObject &Column, const QString &Name)
{
    const QString name = Trim(Name);
    if (name.isEmpty())
        return u"Bitte hinterlegen Sie einen Spaltennamen!"_s;
    const THalvoniGrid *grid = Column.Grid();
    const int other = grid ? grid->FindOtherColumnByName(Column.TheCol(), name) : -1;
    if (other < 0)
        return {};
    // A column number of 0 or more can only have come from the grid, so the grid pointer needs no
    // further test here.
    return u"Sie haben diesen Spaltennamen bereits in der Spalte "_s + QString::number(other) +
           u" \""_s + grid->GetColObject(other)->Caption() + u"\" angegeben."_s + sLineBreak +
           u"Bitte hinterlegen Sie einen anderen Spaltennamen!"_s;
}

bool HasColumnName(const TPersColObject &Column)
{
    return !Column.ColumnName().isEmpty();
}

// ---- the kinds ----------------------------------------------------------------------------

TPersColObjHeadline::TPersColObjHeadline(QObject *AOwner, int ACol) : TPersColObject(AOwner, ACol)
{
    fCaption = u"Bezeichnung"_s;
}

QString TPersColObjHeadline::GetCellText(TPersRowObject *RowObject)
{
    return RowObject ? RowObject->Caption() : QString();
}

// Unlike the base class this allows editing on lines of other types than ptManual too. It writes
// both the grid cell and the row's caption, since the cell is painted from the caption and the two
// would otherwise drift apart.
bool TPersColObjHeadline::EditValue(const THalvoniGridWrite &Write, int ACol, int ARow)
{
    THalvoniGrid *grid = Grid();
    TPersRowObject *row = grid ? grid->GetRowObject(ARow) : nullptr;
    if (!row)
        return false;
    QString text = row->Caption();
    if (!EditCellText(ACol, ARow, text, true))
        return false;
    grid->SetCells(Write, ACol, ARow, text);
    row->SetCaption(text);
    grid->SetChanged(true);
    return true;
}

// Treats only visible number lines itself, showing the row's caption at the left, indented by
// level and clipped. The base class would print the grid's text at the right instead, and it
// handles all other cases.
void TPersColObjHeadline::DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                                       TPersRowObject *RowObject, TGridDrawState State)
{
    using namespace HalvoniPanelDefs;
    const TRowType type = RowObject ? RowObject->PanelType() : ptSpace;
    if (!RowObject || !RowObject->Visible() || !IsNumberLineType(type)) {
        TPersColObject::DrawCellText(Canvas, Rect, Grid, RowObject, State);
        return;
    }
    TCellLook look = CellLook(Canvas, Grid, RowObject, State);
    DrawBackground(Canvas, Rect, Grid, RowObject, State);
    const int shift = qAbs(FontHeight(look.Font)) * 4 / 10;
    look.TextFlags = Qt::AlignLeft | Qt::TextWordWrap;
    look.Indent = QMargins(Grid.LevelIndent() * RowObject->PanelLevel() + 10, shift, 0, 0);
    look.ClipText = true;
    PaintCellText(Canvas, Rect, look, RowObject->Caption());
}

TPersColObjLine::TPersColObjLine(QObject *AOwner, int ACol) : TPersColObject(AOwner, ACol) {}

void TPersColObjLine::DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                                   TPersRowObject *RowObject, TGridDrawState State)
{
    using namespace HalvoniPanelDefs;
    // Without a row the type falls back to ptSpace, so the line type tests below need no null
    // check of their own.
    const TRowType type = RowObject ? RowObject->PanelType() : ptSpace;
    if (IsAcrossColumnsLineType(type))
        TPersColObject::DrawCellText(Canvas, Rect, Grid, RowObject, State);
    else
        DrawBackground(Canvas, Rect, Grid, RowObject, State);
    // Lines that take the full width are not cut by the column's vertical line; on the others it
    // runs through the middle of the cell.
    if (IsFullWidthLineType(type))
        return;
    const QPen pen = Canvas.pen();
    Canvas.setPen(QPen(pen.color(), 0));
    const int x = Rect.left() + Rect.width() / 2;
    Canvas.drawLine(x, Rect.top(), x, Rect.bottom());
    Canvas.setPen(pen);
}

// There is nothing to set for this kind, so the attempt only beeps and counts as not confirmed.
bool TPersColObjLine::Edit(QPoint &, TNavigation &)
{
    Beep();
    return false;
}

TPersColObjFF::TPersColObjFF(QObject *AOwner, int ACol) : TPersColObject(AOwner, ACol)
{
    fVisible = false;
}

void TPersColObjFF::Assign(const TPersColObject &Source)
{
    fVisible = Source.Visible();
    TPersColObject::Assign(Source);
}

bool TPersColObjFF::Edit(QPoint &, TNavigation &)
{
    Beep();
    return false;
}

void TPersColObjFF::DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                                 TPersRowObject *RowObject, TGridDrawState State)
{
    using namespace HalvoniPanelDefs;
    if (RowObject && !RowObject->Visible())
        return;
    const TRowType type = RowObject ? RowObject->PanelType() : ptSpace;
    if (IsAcrossColumnsLineType(type))
        TPersColObject::DrawCellText(Canvas, Rect, Grid, RowObject, State);
    else
        DrawBackground(Canvas, Rect, Grid, RowObject, State);
    const QPen pen = Canvas.pen();
    Canvas.setPen(QPen(pen.color(), 3));
    const int x = Rect.left() + Rect.width() / 2;
    Canvas.drawLine(x, Rect.top(), x, Rect.bottom());
    Canvas.setPen(QPen(pen.color(), 0));
}

TPersColObjCalc::TPersColObjCalc(QObject *AOwner, int ACol) : TPersColObject(AOwner, ACol)
{
    fCaption = u"Differenz"_s;
    fColumnName = u"Differenz"_s;
}

// A source of another kind passes on only the common fields. The cached indices needn't be copied,
// as CachedColumn tests a cached column against the name before it uses it.
void TPersColObjCalc::Assign(const TPersColObject &Source)
{
    if (const auto *calc = qobject_cast<const TPersColObjCalc *>(&Source)) {
        fColumn1 = calc->fColumn1;
        fColumn2 = calc->fColumn2;
        fOP = calc->fOP;
    }
    TPersColObject::Assign(Source);
}

// Both operands are tested separately, as they may name the same column. The cached indices are
// dropped in any case, so the next access searches again.
void TPersColObjCalc::ColumnRenamed(const QString &OldName, const QString &NewName)
{
    if (fColumn1 == OldName)
        fColumn1 = NewName;
    if (fColumn2 == OldName)
        fColumn2 = NewName;
    fColumnIndex1 = -1;
    fColumnIndex2 = -1;
}

// Finds the first column from 1 on that Matches accepts, or returns -1. A cached index is reused
// only while its column still matches, so moved or replaced columns lead to a new search. A failed
// search isn't remembered: each call scans again until a match turns up. With several matches the
// leftmost wins, unless a later one is already cached and still matches.
template <typename F> int TPersColObject::CachedColumn(int &Cache, F Matches) const
{
    THalvoniGrid *grid = Grid();
    if (grid && Cache > 0) {
        const TPersColObject *cached = grid->GetColObject(Cache);
        if (cached && Matches(*cached))
            return Cache;
    }
    Cache = -1;
    for (int c = 1; grid && c < grid->ColCount(); ++c) {
        const TPersColObject *col = grid->GetColObject(c);
        if (col && Matches(*col)) {
            Cache = c;
            break;
        }
    }
    return Cache;
}

// Calc columns are refused as operands, so a Calc column can't build on itself or on another one.
// The operand must also report SumsValid.
int TPersColObjCalc::OperandColumn(const QString &Name, int &Cache) const
{
    return CachedColumn(Cache, [&Name](const TPersColObject &col) {
        return col.SumsValid() && !qobject_cast<const TPersColObjCalc *>(&col) &&
               col.ColumnName() == Name;
    });
}

// Takes both operand values for this row from the grid and combines them by fOP. If an operand
// can't be found the cell says so openly instead of staying blank, because the column's definition
// is then broken.
QString TPersColObjCalc::GetCellText(TPersRowObject *RowObject)
{
    if (!RowObject)
        return QString();
    const THalvoniGrid *grid = Grid();
    const int col1 = ColumnIndex1();
    const int col2 = ColumnIndex2();
    if (col1 <= 0 || col2 <= 0 || !grid)
        return u"Fehler!"_s;
    const int row = RowObject->TheRow();
    const double a = grid->GetCellValue(col1, row);
    const double b = grid->GetCellValue(col2, row);
    switch (fOP) {
    case 0:
        return FormatReportNumber(a - b);
    case 1:
        return FormatReportNumber(a + b);
    case 2:
        return FormatReportNumber(a * b);
    case 3:
        // A division by zero leaves the cell blank instead of showing infinity.
        return b == 0 ? QString() : FormatReportNumber(a / b);
    case 4: {
        if (a == 0)
            return QString();
        // The change from the first to the second operand in percent: a = 200 and b = 250 give 250
        // * 100 / 200 - 100 = 25. A base of 0 has no percentage, and no change at all is left
        // blank too.
        const double change = b * 100 / a - 100;
        return change == 0 ? QString() : FormatReportNumber(change) + u" %"_s;
    }
    default:
        return QString();
    }
}

void TPersColObjCalc::DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                                   TPersRowObject *RowObject, TGridDrawState State)
{
    DrawComputedCellText(Canvas, Rect, Grid, RowObject, State);
}

bool TPersColObjCalc::Edit(QPoint &ScreenPos, TNavigation &Navigation)
{
    const bool confirmed = TPersColObject::Edit(ScreenPos, Navigation);
    fColumnIndex1 = -1;
    fColumnIndex2 = -1;
    return confirmed;
}

TPersColObjFormula::TPersColObjFormula(QObject *AOwner, int ACol) : TPersColObject(AOwner, ACol)
{
    fCaption = u"Formel"_s;
    fColumnName = u"Formel"_s;
}

void TPersColObjFormula::Assign(const TPersColObject &Source)
{
    if (const auto *formula = qobject_cast<const TPersColObjFormula *>(&Source))
        fExpression = formula->fExpression;
    TPersColObject::Assign(Source);
}

void TPersColObjFormula::DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                                      TPersRowObject *RowObject, TGridDrawState State)
{
    DrawComputedCellText(Canvas, Rect, Grid, RowObject, State);
}

// A dynamic start is an offset in months from the grid's report period and so moves with it.
// Without a grid the fixed period applies even if the dynamic flag is set.
int TColumnPeriods::FromCalc(const THalvoniGrid *Grid) const
{
    if (PeriodFromDynamic && Grid)
        return IncPeriod12(Grid->ReportPeriod(), PeriodFromMonthOffset);
    return PeriodFrom;
}

int TColumnPeriods::ToCalc(const THalvoniGrid *Grid) const
{
    if (PeriodToDynamic && Grid)
        return IncPeriod12(Grid->ReportPeriod(), PeriodToMonthOffset);
    return PeriodTo;
}

// Splits periods of the form year * 100 + month: 202403 gives month 3 and year 2024. The month is
// passed as a number, without a leading zero.
void FillPeriodParams(TStringWithParams &Params, int FromCalc, int ToCalc)
{
    Params.SetParamInt(u"VonMonat"_s, FromCalc % 100);
    Params.SetParamInt(u"VonJahr"_s, FromCalc / 100);
    Params.SetParamInt(u"BisMonat"_s, ToCalc % 100);
    Params.SetParamInt(u"BisJahr"_s, ToCalc / 100);
}

// The sign is turned before anything else, so the zero test and the rounding see the value that is
// shown.
QString DataColumnText(double Value, bool ChangeSign, bool ShowZero, bool Count)
{
    const double v = ChangeSign ? -Value : Value;
    // the default rounding mode rounds half to even
    if (!ShowZero && std::nearbyint(v * 100) == 0)
        return u"  "_s;
    // Counts are rounded to whole numbers, halves away from zero, so 2.5 becomes 3. The zero test
    // above works on two decimals, so a count of 0.3 is not suppressed and appears as 0.
    if (Count)
        return FormatFloat(u"#,##0"_s, std::round(v), ReportFormatSettings());
    return FormatReportNumber(v);
}

// A new column covers January to December of the current year. It always has a filter list,
// possibly empty, so the other methods use fValueFilters without a null check.
TPersColObjRange::TPersColObjRange(QObject *AOwner, int ACol) : TPersColObject(AOwner, ACol)
{
    const QString year = ColObjectsDetail::currentYear();
    fCaption = year;
    fColumnName = fCaption;
    fPeriods.PeriodFrom = year.toInt() * 100 + 1;
    fPeriods.PeriodTo = year.toInt() * 100 + 12;
    fValueFilters = std::make_unique<TFilterDefList>();
}

// Defined here, where the types behind the unique_ptr members are complete, which their deletion
// requires.
TPersColObjRange::~TPersColObjRange() = default;

// Must run after each change to fValueFilters: GetCellText keeps the parsed form and would go on
// using the old filters. It also lifts an earlier refusal, so that the new filters get a try, and
// marks the column as not executed.
void TPersColObjRange::ValueFiltersChanged()
{
    fParsedFilter.reset();
    fFilterRefused = false;
    fExecuted = false;
}

void TPersColObjRange::Assign(const TPersColObject &Source)
{
    if (const auto *range = qobject_cast<const TPersColObjRange *>(&Source)) {
        fPeriods = range->fPeriods;
        fWerteArt = range->fWerteArt;
        fShowZeroValues = range->fShowZeroValues;
        fVorzeichenUmkehr = range->fVorzeichenUmkehr;
        // Copies into this column's own list, so the two columns don't share filters. Parsed
        // filter and refusal are then reset; the base Assign at the end sets fExecuted to the
        // source's value again.
        fValueFilters->Assign(range->fValueFilters.get());
        ValueFiltersChanged();
    }
    TPersColObject::Assign(Source);
}

void TPersColObjRange::FillParams(TStringWithParams &Params) const
{
    TPersColObject::FillParams(Params);
    FillPeriodParams(Params, PeriodFromCalc(), PeriodToCalc());
}

// Only ptValue lines with an entry in the value source have sums here; an index of -1 means the
// line has none. All other cells stay blank.
QString TPersColObjRange::GetCellText(TPersRowObject *RowObject)
{
    const THalvoniGrid *grid = Grid();
    if (!RowObject || RowObject->PanelType() != HalvoniPanelDefs::ptValue ||
        RowObject->PwHisIndex() == -1 || !grid || !grid->ValueSource)
        return QString();
    // A refusal is remembered for the whole column, so the error is traced once and not again for
    // each cell. ValueFiltersChanged clears it.
    if (fFilterRefused)
        return QString();
    double v = 0;
    // Covers the parsing as well as the query, so an Exception from either one blanks the column.
    // The filter is parsed on first need and kept for the following rows; with an empty filter
    // list the query receives a null pointer.
    try {
        if (!fParsedFilter && fValueFilters->Count() > 0)
            fParsedFilter = std::make_unique<ThvValueFilter>(*fValueFilters);
        // The line's level counts from 0 while the query is given the number of group levels,
        // hence the + 1.
        v = grid->ValueSource->GetSums(RowObject->PwHisIndex(), RowObject->PanelLevel() + 1,
                                       PeriodFromCalc(), PeriodToCalc(), fWerteArt,
                                       grid->Currency(), fParsedFilter.get());
    } catch (const Exception &e) {
        // value filters that cannot be applied show no sums rather than unfiltered ones
        fFilterRefused = true;
        TraceMsg(tkError, 0, u"Wertefilter der Spalte %1: %2"_s.arg(fColumnName, e.Message()));
        return QString();
    }
    return DataColumnText(v, fVorzeichenUmkehr, fShowZeroValues,
                          fWerteArt == HalvoniPanelDefs::waPersonalNrCount);
}

void TPersColObjRange::DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                                    TPersRowObject *RowObject, TGridDrawState State)
{
    DrawComputedCellText(Canvas, Rect, Grid, RowObject, State);
}

TPersColObjPlan::TPersColObjPlan(QObject *AOwner, int ACol) : TPersColObject(AOwner, ACol)
{
    const QString year = ColObjectsDetail::currentYear();
    fCaption = u"Plan "_s + year;
    fColumnName = fCaption;
    fPeriods.PeriodFrom = year.toInt() * 100 + 1;
    fPeriods.PeriodTo = year.toInt() * 100 + 12;
}

void TPersColObjPlan::Assign(const TPersColObject &Source)
{
    if (const auto *plan = qobject_cast<const TPersColObjPlan *>(&Source)) {
        fPeriods = plan->fPeriods;
        fWerteArt = plan->fWerteArt;
        fShowZeroValues = plan->fShowZeroValues;
        fVorzeichenUmkehr = plan->fVorzeichenUmkehr;
    }
    TPersColObject::Assign(Source);
}

void TPersColObjPlan::FillParams(TStringWithParams &Params) const
{
    TPersColObject::FillParams(Params);
    FillPeriodParams(Params, PeriodFromCalc(), PeriodToCalc());
}

QString TPersColObjPlan::GetCellText(TPersRowObject *RowObject)
{
    using namespace HalvoniPanelDefs;
    const THalvoniGrid *grid = Grid();
    if (!RowObject || !grid || !grid->ValueSource)
        return QString();
    const TRowType type = RowObject->PanelType();
    // Plan sums need at least one group level, so lines of level 0 stay blank. Unlike the Range
    // query, the level is passed on here without adding 1.
    if (!IsEvaluatedLineType(type) || RowObject->PwHisIndex() == -1 || RowObject->PanelLevel() == 0)
        return QString();
    const double v =
        grid->ValueSource->GetPlanSum(RowObject->PwHisIndex(), PeriodFromCalc(), PeriodToCalc(),
                                      RowObject->PanelLevel(), fWerteArt);
    return DataColumnText(v, fVorzeichenUmkehr, fShowZeroValues, false);
}

void TPersColObjPlan::DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                                   TPersRowObject *RowObject, TGridDrawState State)
{
    DrawComputedCellText(Canvas, Rect, Grid, RowObject, State);
}

TPersColObjPercent::TPersColObjPercent(QObject *AOwner, int ACol) : TPersColObject(AOwner, ACol)
{
    fCaption = u"Prozent"_s;
    fColumnName = u"Prozent"_s;
}

void TPersColObjPercent::Assign(const TPersColObject &Source)
{
    if (const auto *percent = qobject_cast<const TPersColObjPercent *>(&Source)) {
        fColumn = percent->fColumn;
        SetRowID(percent->fRowID);
        fShowBar = percent->fShowBar;
    }
    TPersColObject::Assign(Source);
}

void TPersColObjPercent::ColumnRenamed(const QString &OldName, const QString &NewName)
{
    if (fColumn == OldName)
        fColumn = NewName;
    fColumnIndex = -1;
}

// Setting the same value again keeps fExecuted; a real change marks the column as not executed,
// which also changes the colour of the bars.
void TPersColObjPercent::SetRowID(int value)
{
    if (value == fRowID)
        return;
    fRowID = value;
    fExecuted = false;
}

// Unlike the operands of a Calc column, the reference here may itself be a calculated column, as
// long as it reports SumsValid.
int TPersColObjPercent::ColumnIndex() const
{
    return CachedColumn(fColumnIndex, [this](const TPersColObject &col) {
        return col.SumsValid() && col.ColumnName() == fColumn;
    });
}

// Adds up the values that make 100 % for this line. From the line it walks up and down as long as
// the level doesn't drop below the line's own, then sums the lines of the same level and type.
// With levels 1, 2, 2, 1, a line of level 2 gets the two lines of level 2, and a line of level 1
// gets the first and the last, so deeper lines aren't counted twice.
double TPersColObjPercent::BlockSum(const TPersRowObject &RowObject) const
{
    const THalvoniGrid *grid = Grid();
    const int col = ColumnIndex();
    if (!grid || col <= 0)
        return 0;
    const int row = RowObject.TheRow();
    const int level = RowObject.PanelLevel();
    const auto inBlock = [&](int r) {
        const TPersRowObject *object = grid->GetRowObject(r);
        // A row without an object ends the block just as a line of a lower level does.
        return object && object->PanelLevel() >= level;
    };
    int first = row;
    while (first - 1 >= 0 && inBlock(first - 1))
        --first;
    int last = row;
    while (last + 1 <= grid->RowCount() - 1 && inBlock(last + 1))
        ++last;
    double sum = 0;
    for (int r = first; r <= last; ++r) {
        const TPersRowObject *object = grid->GetRowObject(r);
        if (object && object->PanelLevel() == level && object->PanelType() == RowObject.PanelType())
            sum += grid->GetCellValue(col, r);
    }
    return sum;
}

QString TPersColObjPercent::GetCellText(TPersRowObject *RowObject)
{
    const THalvoniGrid *grid = Grid();
    if (!grid || !RowObject)
        return QString();
    const int row = RowObject->TheRow();
    if (grid->IsPercentSuppressed(fTheCol, row))
        return QString();
    const int col = ColumnIndex();
    if (col <= 0)
        return QString();
    const double sum = BlockSum(*RowObject);
    // This also covers blocks whose values cancel out; the division below would otherwise fail.
    if (sum == 0)
        return QString();
    // Example: 50 in a block of 200 gives 25. DrawCellText cuts off the last two characters, the
    // blank and the percent sign, to get the number back, so a change to this suffix has to be
    // made there too.
    return FormatReportNumber(grid->GetCellValue(col, row) / sum * 100) + u" %"_s;
}

void TPersColObjPercent::DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                                      TPersRowObject *RowObject, TGridDrawState State)
{
    using namespace HalvoniPanelDefs;
    // Lines marked as not summed get nothing painted in this column, not even a background.
    if (!RowObject || !RowObject->Visible() || RowObject->NotSummed())
        return;
    const TRowType type = RowObject->PanelType();
    if (IsCaptionOnlyLineType(type)) {
        DrawBackground(Canvas, Rect, Grid, RowObject, State);
        return;
    }
    if (type == ptColHeader) {
        TPersColObject::DrawCellText(Canvas, Rect, Grid, RowObject, State);
        return;
    }
    // Without a bar the base class paints the percentage like any other number; the bar needs its
    // own layout from here on.
    if (!fShowBar) {
        TPersColObject::DrawCellText(Canvas, Rect, Grid, RowObject, State);
        return;
    }
    DrawBackground(Canvas, Rect, Grid, RowObject, State);
    Canvas.setBackgroundMode(Qt::TransparentMode);
    const QString text = Grid.Cells(fTheCol, RowObject->TheRow());
    if (text.isEmpty())
        return;
    TCellLook look = CellLook(Canvas, Grid, RowObject, State);
    const int h = qAbs(FontHeight(look.Font));
    look.TextFlags = Qt::AlignRight | Qt::TextDontClip;
    look.Indent = QMargins(0, h * 4 / 10, 10, 0);
    PaintCellText(Canvas, Rect, look, text);
    // the bar: 0 at the right end of its area, 100 % its whole width
    const QColor fontColor = Canvas.pen().color();
    // Measures a fixed wide sample, not the actual text, so that the bar areas of the rows have
    // the same width and their bars can be compared.
    const int textWidth = Canvas.fontMetrics().horizontalAdvance(u"_-0100,00 %"_s);
    const int left = Rect.left() + 10;
    const int right = Rect.left() + Rect.width() - textWidth - 10;
    const int top = Rect.top() + h * 2 / 10;
    const int bottom = Rect.top() + Rect.height() - h / 10;
    // In a cell too narrow or too low for a bar, the text already painted remains on its own.
    if (right <= left || bottom <= top)
        return;
    const QColor rowColor = ColorToQColor(RowObject->Color());
    Canvas.setPen(QPen(fontColor, 0));
    Canvas.setBrush(rowColor);
    Canvas.drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    const int area = right - left;
    const int x0 = right;
    double share = 0;
    // Removes the two-character suffix added by GetCellText. If the rest doesn't parse, share
    // stays 0 and no bar is drawn.
    TryParseReportNumber(text.left(text.size() - 2), share);
    // The width is a share of the bar area: with a cell of 200 at left 0 and a text width of 70,
    // the area runs from 10 to 120, and 50 % of its 110 pixels is 55.
    const int width = int(std::lround(share * area / 100));
    // Blue or red only if both the line and the column are executed. Otherwise the grid's colour
    // for invalid data shows that the figure may be out of date.
    const QColor barColor = RowObject->Executed() && fExecuted
                                ? (share >= 0 ? QColor(Qt::blue) : QColor(Qt::red))
                                : ColorToQColor(Grid.ColorInvalidData());
    if (width != 0) {
        // Positive bars grow to the left from the zero line at x0 and negative ones to the right.
        // The width has the sign of the share, so it is negated for a negative bar.
        const QRect bar = share >= 0 ? QRect(x0 - width, top, width, bottom - top)
                                     : QRect(x0, top, -width, bottom - top);
        Canvas.fillRect(bar, barColor);
    }
    // The zero line is drawn after the bar, which would otherwise cover it.
    Canvas.drawLine(x0, top, x0, bottom - 1);
    Canvas.setBrush(rowColor);
}

bool TPersColObjPercent::Edit(QPoint &ScreenPos, TNavigation &Navigation)
{
    const bool confirmed = TPersColObject::Edit(ScreenPos, Navigation);
    fColumnIndex = -1;
    return confirmed;
}

TPersColObjGroup::TPersColObjGroup(QObject *AOwner, int ACol)
    : TPersColObject(AOwner, ACol), fDataFieldName(u"FIRMENNUMMER"_s), fRowFont(u"ARIAL"_s)
{
    // the size of a new line's font, not the desktop's: the grid's default row height is
    // made for it, and unfolded lines get that height
    HalvoniPanelDefs::SetFontHeight(fRowFont, -11);
    fCaption = u"Firmennummer"_s;
    fColumnName = u"Firmennummer"_s;
    fExecuted = true;
    fSubGroups = std::make_unique<ThvSubGroupList>();
}

TPersColObjGroup::~TPersColObjGroup() = default;

// Takes a plain number, as it comes from outside the enum, and replaces any value beyond its first
// or last member by aaWertBez, so the field never holds an undefined one.
void TPersColObjGroup::SetAndruckArtValue(int value)
{
    fAndruckArt = value >= MorvekPersonalstamm32TypeDef::aaWertBez &&
                          value <= MorvekPersonalstamm32TypeDef::aaNurBez
                      ? MorvekPersonalstamm32TypeDef::TAndruckArt(value)
                      : MorvekPersonalstamm32TypeDef::aaWertBez;
}

// The same check for the kind of sums shown; values out of range become sstBoth.
void TPersColObjGroup::SetSumShowTypeValue(int value)
{
    fSumShowType = value >= MorvekPersonalstamm32TypeDef::sstBoth &&
                           value <= MorvekPersonalstamm32TypeDef::sstNone
                       ? MorvekPersonalstamm32TypeDef::TSumShowType(value)
                       : MorvekPersonalstamm32TypeDef::sstBoth;
}

// Compares the caption with its parameters filled in, where Calc and Percent compare the column
// name. If the caption contains the period, a change of period therefore changes the match as
// well.
int TPersColObjGroup::ValueGroupColumnIndex() const
{
    return CachedColumn(fValueGroupColumnIndex, [this](const TPersColObject &col) {
        return col.SumsValid() && !qobject_cast<const TPersColObjCalc *>(&col) &&
               col.GetCaptionText() == fValueGroupColumn;
    });
}

void TPersColObjGroup::Assign(const TPersColObject &Source)
{
    if (const auto *group = qobject_cast<const TPersColObjGroup *>(&Source)) {
        fDataFieldName = group->fDataFieldName;
        fRowFont = group->fRowFont;
        fRowFontColor = group->fRowFontColor;
        fRowColor = group->fRowColor;
        fRowFrameTop = group->fRowFrameTop;
        fRowFrameBottom = group->fRowFrameBottom;
        fRowFrameRect = group->fRowFrameRect;
        fRowFrameStyle = group->fRowFrameStyle;
        fFormFeedPrev = group->fFormFeedPrev;
        fFormFeedAfter = group->fFormFeedAfter;
        fGesamtsumme = group->fGesamtsumme;
        fShowLoaMengenBez = group->fShowLoaMengenBez;
        fIsValueGroup = group->fIsValueGroup;
        fAndruckArt = group->fAndruckArt;
        // The sub-groups are assigned into this column's own list, so that later changes to one
        // column don't reach the other.
        fSubGroups->AssignSubGroups(*group->fSubGroups);
    }
    TPersColObject::Assign(Source);
}

bool TPersColObjGroup::Edit(QPoint &ScreenPos, TNavigation &Navigation)
{
    const bool confirmed = TPersColObject::Edit(ScreenPos, Navigation);
    fValueGroupColumnIndex = -1;
    return confirmed;
}

// Decides which text a group column shows on a number line. The line's own column is its level
// plus 1 plus the number of person info columns counted for this column; with none of them, a line
// of level 0 has its text in column 1.
QString TPersColObjGroup::GroupText(const THalvoniGrid &Grid, const TPersRowObject &RowObject) const
{
    const int c = fTheCol;
    const int nInfo = Grid.CountColumnsOfClass(u"TPersColObjPersonInfo"_s, c);
    const int level = RowObject.PanelLevel();
    const int row = RowObject.TheRow();
    const int own = level + 1 + nInfo;
    if (c == own)
        return u"  "_s + Grid.Cells(c, row);
    // In the outline the columns to the right repeat the text of the own column, so that it can
    // run on through them; those to the left stay empty for the connecting lines.
    if (Grid.ShowOutline())
        return c >= own + 1 ? u"  "_s + Grid.Cells(own, row) : QString();
    // Without the outline the text may run on into just one more column, and only if the column
    // before it is a group column.
    if (c == own + 1 && c > 1 && qobject_cast<const TPersColObjGroup *>(Grid.GetColObject(c - 1)))
        return u"  "_s + Grid.Cells(c - 1, row);
    // Columns left of the own one describe the outer groups. On a line of level 2 without info
    // columns, columns 1 and 2 ask for the fields 0 and 1.
    if (c <= level + nInfo && RowObject.PwHisIndex() >= 0 && Grid.ValueSource)
        return u"  "_s + Grid.ValueSource->GetFieldDescription(RowObject.PwHisIndex(),
                                                               c - 1 - nInfo, fAndruckArt);
    return QString();
}

// Paints background, text and outline marks in this order. Without a row the base class does the
// work, and the outline is left out because it needs the row.
void TPersColObjGroup::DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                                    TPersRowObject *RowObject, TGridDrawState State)
{
    using namespace HalvoniPanelDefs;
    if (!RowObject) {
        TPersColObject::DrawCellText(Canvas, Rect, Grid, RowObject, State);
        return;
    }
    if (RowObject->Visible()) {
        const TRowType type = RowObject->PanelType();
        if (IsAcrossColumnsLineType(type)) {
            TPersColObject::DrawCellText(Canvas, Rect, Grid, RowObject, State);
        } else {
            // caption-only lines show their background; the number lines their group's text
            DrawBackground(Canvas, Rect, Grid, RowObject, State);
            const QString text = IsNumberLineType(type) ? GroupText(Grid, *RowObject) : QString();
            if (!text.isEmpty()) {
                TCellLook look = CellLook(Canvas, Grid, RowObject, State);
                const int nInfo = Grid.CountColumnsOfClass(u"TPersColObjPersonInfo"_s, fTheCol);
                const int own = RowObject->PanelLevel() + 1 + nInfo;
                // a group text starts in the group's own column and runs on to the right
                int shift = 0;
                // Moves the text left by the widths of the columns between its start and this one,
                // so each cell paints it at the same place on the canvas. If the own column is 100
                // wide, the next cell starts its text at -100 and shows the part from pixel 100
                // on.
                if (fTheCol >= own + 1)
                    for (int c = own; c < fTheCol; ++c)
                        shift += Grid.ColWidths(c);
                look.Indent =
                    QMargins(-shift, qAbs(FontHeight(look.Font)) * 4 / 10,
                             Grid.LevelIndent() * int(RowObject->ColumnAlign()) * 3 + 10, 0);
                // one line, not clipped: each cell shows its part through the grid's clipping
                look.TextFlags = Qt::AlignLeft | Qt::TextSingleLine | Qt::TextDontClip;
                PaintCellText(Canvas, Rect, look, text);
            }
        }
    }
    // The marks come last, because the background painted above would wipe them out.
    if (Grid.ShowOutline())
        DrawOutlineMarks(Canvas, Rect, Grid, *RowObject);
}

namespace ColObjectsDetail {

// Whether a line after row at level V of the same parent follows before the level ends.
bool hasFollowingSibling(const THalvoniGrid &grid, int row, int level)
{
    for (int r = row + 1; r < grid.RowCount(); ++r) {
        const TPersRowObject *object = grid.GetRowObject(r);
        if (!object)
            continue;
        // A ptSumPrevious line counts as one level deeper than its PanelLevel. It has to be tested
        // before the end condition below, as its lower level would otherwise stop the search.
        if (object->PanelLevel() == level ||
            (object->PanelType() == HalvoniPanelDefs::ptSumPrevious &&
             object->PanelLevel() + 1 == level))
            return true;
        if (object->PanelLevel() < level)
            return false;
    }
    return false;
}

} // namespace ColObjectsDetail

// Draws the tree lines of the outline. The column matching the line's level gets the branch to the
// line itself; other columns get at most a vertical line that connects lines above and below.
void TPersColObjGroup::DrawOutlineMarks(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                                        const TPersRowObject &RowObject)
{
    using namespace HalvoniPanelDefs;
    const int c = fTheCol;
    const int nInfo = Grid.CountColumnsOfClass(u"TPersColObjPersonInfo"_s, c);
    const int level = RowObject.PanelLevel();
    const int row = RowObject.TheRow();
    const int x0 = Rect.left() + 4;
    const int top = Rect.top();
    const int bottom = Rect.top() + Rect.height();
    const int middle = Rect.top() + Rect.height() / 2;
    Canvas.setPen(QPen(ColorToQColor(clMaroon), 0));
    if (c - nInfo == level) {
        const bool sibling = ColObjectsDetail::hasFollowingSibling(Grid, row, level);
        // With a sibling to come the vertical line runs on through the cell, otherwise it ends in
        // the middle and forms a corner. The 10 pixels above and below carry it across the borders
        // between the rows.
        Canvas.drawLine(x0, top - 10, x0, sibling ? bottom + 10 : middle);
        if (RowObject.PanelType() != ptSumPrevious)
            Canvas.drawLine(x0, middle, Rect.left() + Rect.width() + 10, middle);
        int groupColumns = 0;
        for (int k = 1; k < Grid.ColCount(); ++k)
            if (qobject_cast<const TPersColObjGroup *>(Grid.GetColObject(k)))
                ++groupColumns;
        const QImage *picture = nullptr;
        // Lines of type ptSum show whether they are folded, ptSumPrevious lines have their own
        // picture, and all other types have none.
        if (RowObject.PanelType() == ptSum)
            picture = RowObject.Collapsed() ? &Grid.CollapsedImage : &Grid.ExpandedImage;
        else if (RowObject.PanelType() == ptSumPrevious)
            picture = &Grid.SumPreviousImage;
        // The last group column has no deeper level to unfold, so it gets no picture. An image
        // that was never loaded is null and is skipped as well.
        if (c - nInfo < groupColumns - 1 && picture && !picture->isNull()) {
            // Centred vertically: in a row of 20 a picture 9 high starts at 11 / 2 = 5.5, rounded
            // to 6. It stands 5 pixels beyond the right edge, over the horizontal branch.
            const QPoint corner(Rect.left() + Rect.width() - picture->width() + 5,
                                top + int(std::lround((Rect.height() - picture->height()) / 2.0)));
            Canvas.fillRect(QRect(corner, QSize(picture->height() + 5, picture->width() + 5)),
                            Qt::white);
            Canvas.drawImage(corner, *picture);
        }
    } else if (row > 1 && Grid.GetRowObject(row - 1) &&
               ColObjectsDetail::hasFollowingSibling(Grid, row, c)) {
        const int previous = Grid.GetRowObject(row - 1)->PanelLevel();
        // Passes an outer level's line through this row. If the previous line isn't deeper, every
        // column but the one just right of the level qualifies; after a deeper one, only columns
        // left of the level do. For level 3 after level 2, column 1 gets its line if a level 1
        // line is still to come.
        if ((previous <= level && c - level != 1) || (previous > level && level > c))
            Canvas.drawLine(x0, top - 10, x0, bottom + 10);
    }
    Canvas.setPen(QPen(Qt::black, 0));
}

// Starts with the current year as its period and the current month as fPeriodStamm, for example
// 202401 to 202412 and 202403 in March 2024.
TPersColObjPersonInfo::TPersColObjPersonInfo(QObject *AOwner, int ACol)
    : TPersColObject(AOwner, ACol)
{
    fCaption = u"Arbeitnehmer-Info"_s;
    fColumnName = u"Arbeitnehmer-Info"_s;
    fExecuted = true;
    const QDate today = ToQDate(Now());
    fPeriods.PeriodFrom = today.year() * 100 + 1;
    fPeriods.PeriodTo = today.year() * 100 + 12;
    fPeriodStamm = today.year() * 100 + today.month();
    // Links the new column to the leftmost group column on PERSONALNUMMER. This works only if that
    // column is already in the grid; otherwise the reference stays as it was initialised.
    if (const THalvoniGrid *grid = Grid()) {
        for (int c = 1; c < grid->ColCount(); ++c) {
            const auto *group = qobject_cast<const TPersColObjGroup *>(grid->GetColObject(c));
            if (group && group->DataFieldName() == u"PERSONALNUMMER"_s) {
                fColumn = group->Caption();
                break;
            }
        }
    }
}

// Numbers outside the enum's range fall back to xnfNumber.
void TPersColObjPersonInfo::SetExcelNumberFormatValue(int value)
{
    fExcelNumberFormat =
        value >= xnfNumber && value <= xnfText ? TExcelNumberFormat(value) : xnfNumber;
}

// The link needs both the field PERSONALNUMMER and the same caption. If the group column's caption
// changes or the column is removed, the result is -1 and the cells turn blank.
int TPersColObjPersonInfo::ColumnIndex() const
{
    return CachedColumn(fColumnIndex, [this](const TPersColObject &col) {
        const auto *group = qobject_cast<const TPersColObjGroup *>(&col);
        return group && group->DataFieldName() == u"PERSONALNUMMER"_s &&
               group->Caption() == fColumn;
    });
}

void TPersColObjPersonInfo::Assign(const TPersColObject &Source)
{
    if (const auto *info = qobject_cast<const TPersColObjPersonInfo *>(&Source)) {
        SetColumn(info->fColumn);
        fFieldText = info->fFieldText;
        fPeriods = info->fPeriods;
        fShowZeroValues = info->fShowZeroValues;
        fPeriodStamm = info->fPeriodStamm;
        fPeriodStammUseCurrent = info->fPeriodStammUseCurrent;
        fDatatype = info->fDatatype;
        fGrundVon = info->fGrundVon;
        fGrundBis = info->fGrundBis;
        fUeberweisungsart = info->fUeberweisungsart;
    }
    TPersColObject::Assign(Source);
}

QString TPersColObjPersonInfo::GetCellText(TPersRowObject *RowObject)
{
    using namespace HalvoniPanelDefs;
    const THalvoniGrid *grid = Grid();
    if (!RowObject || !grid || !grid->ValueSource)
        return QString();
    if (!IsEvaluatedLineType(RowObject->PanelType()))
        return QString();
    const int entry = RowObject->PwHisIndex();
    const int col = ColumnIndex();
    const int level = RowObject->PanelLevel();
    // The info appears only on lines of the linked group's own level: a group in column 2 belongs
    // to lines of level 1. Lines further out cover several groups and deeper ones would repeat it.
    // Past this test level + 1 equals col.
    if (entry == -1 || col == -1 || col != level + 1)
        return QString();
    const IHalvoniValueSource &source = *grid->ValueSource;
    // Each kind of data has its own query on the value source; a value that matches no case leaves
    // the cell blank.
    switch (fDatatype) {
    case idtStamm:
        return source.GetPersonInfo(entry, level + 1, col, fFieldText, fShowZeroValues);
    case idtWiedervorlage:
        return source.GetPersonWiedervorlagen(entry, level + 1, col, PeriodFromCalc(),
                                              PeriodToCalc(), fGrundVon, fGrundBis);
    case idtUeberweisungenVwl:
        return source.GetPersonUeberweisungInfo(entry, col, fFieldText, fShowZeroValues,
                                                fUeberweisungsart, grid->ReportPeriod());
    case idtStammERA:
        return source.GetPersonEraInfo(entry, level + 1, col, fFieldText, fShowZeroValues);
    case idtStammBG:
        return source.GetPersonBGInfo(entry, level + 1, col, fFieldText, fShowZeroValues,
                                      fPeriodStammUseCurrent ? 999999 : fPeriodStamm);
    }
    return QString();
}

// Treats only the evaluated lines itself. Caption-only lines get just a background, and the rest,
// such as column headers, goes to the base class.
void TPersColObjPersonInfo::DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                                         TPersRowObject *RowObject, TGridDrawState State)
{
    using namespace HalvoniPanelDefs;
    if (!RowObject) {
        TPersColObject::DrawCellText(Canvas, Rect, Grid, RowObject, State);
        return;
    }
    if (!RowObject->Visible())
        return;
    const TRowType type = RowObject->PanelType();
    if (IsCaptionOnlyLineType(type)) {
        DrawBackground(Canvas, Rect, Grid, RowObject, State);
        return;
    }
    if (!IsEvaluatedLineType(type)) {
        TPersColObject::DrawCellText(Canvas, Rect, Grid, RowObject, State);
        return;
    }
    TCellLook look = CellLook(Canvas, Grid, RowObject, State);
    DrawBackground(Canvas, Rect, Grid, RowObject, State);
    const int row = RowObject->TheRow();
    // If the linked group column is gone, nothing is shown, even if the grid still holds a text
    // from before.
    const QString text = ColumnIndex() == -1 ? QString() : Grid.Cells(fTheCol, row);
    // The alignment is the column's own setting here, not that of the line as in a column header.
    look.TextFlags = AlignmentFlags(fAlignment) | Qt::TextWordWrap | Qt::TextDontClip;
    look.Indent = QMargins(2, qAbs(FontHeight(look.Font)) * 4 / 10,
                           Grid.LevelIndent() * int(RowObject->ColumnAlign()) * 3 + 10, 0);
    PaintCellText(Canvas, Rect, look, text);
    const QRect r = Rect.marginsRemoved(look.Indent);
    if (!Grid.ShowOutline())
        return;
    const int level = RowObject->PanelLevel();
    const int nInfo = Grid.CountColumnsOfClass(u"TPersColObjPersonInfo"_s, fTheCol);
    const TPersColObject *next = Grid.GetColObject(fTheCol + 1);
    // qobject_cast returns null for a null pointer, so without a next column both tests below fail
    // and no line is drawn.
    const auto *nextInfo = qobject_cast<const TPersColObjPersonInfo *>(next);
    // Continues the horizontal outline branch through this column when it lies between the branch
    // and the group text: either the next column is a group and this one sits at the line's level,
    // or the next one is an info column whose group stands at that level.
    if ((qobject_cast<const TPersColObjGroup *>(next) && row > 1 && nInfo + level == fTheCol) ||
        (nextInfo && nextInfo->ColumnIndex() == level)) {
        const int y = r.top() + int(std::lround(r.height() / 2.0));
        Canvas.setPen(QPen(ColorToQColor(clMaroon), 0));
        Canvas.drawLine(r.left() - 10, y, r.left() + r.width() + 10, y);
        Canvas.setPen(QPen(Qt::black, 0));
    }
}

bool TPersColObjPersonInfo::Edit(QPoint &ScreenPos, TNavigation &Navigation)
{
    const bool confirmed = TPersColObject::Edit(ScreenPos, Navigation);
    fColumnIndex = -1;
    return confirmed;
}

// ---- registry and hooks --------------------------------------------------------------------

TPersColObjectFactory FindPersColObjectClass(const QString &ClassName)
{
    for (const auto &[name, factory] : ColObjectsDetail::registry().classes)
        if (name == ClassName)
            return factory;
    return {};
}

// A name that is already known gets the new factory in its old place, so a built-in kind can be
// replaced without changing the order; new names go to the end.
void RegisterPersColObjectClass(const QString &ClassName, TPersColObjectFactory factory)
{
    auto &classes = ColObjectsDetail::registry().classes;
    for (auto &entry : classes) {
        if (entry.first == ClassName) {
            entry.second = std::move(factory);
            return;
        }
    }
    classes.emplace_back(ClassName, std::move(factory));
}

// Lists the built-in kinds first, then those added later, in the order of their registration.
QStringList RegisteredPersColObjectClasses()
{
    QStringList names;
    for (const auto &entry : ColObjectsDetail::registry().classes)
        names.append(entry.first);
    return names;
}
