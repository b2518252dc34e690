#pragma once

// How a column object paints a data cell of the balance grid: the background (fill,
// traffic light, frames, note and error marks), the text by the row's kind (captions,
// headings spanning the sheet, values right-aligned by the result column, "########" when a
// value does not fit), the percent bars, the separator and page-break lines and the
// outline marks of the caption column. The screen view and the print routine paint through
// the same functions; what differs between them (selection colours, where the data columns
// start, the canvas's resolution, a text handed in for printing) comes in the context.
//
// Backgrounds, frames, fonts and texts go through the neutral cell painter
// (reportengine/uCellPainter); the frames are the pens of the grid's own frame codes
// (FramePen).

#include "balancepanel/uBalancePanelRowObjects.h"
#include "reportengine/uCellPainter.h"

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>

class QPainter;
class QFontMetrics;
class TBalanceGrid;
class TColObject;

// The font of the row painted last (the cells of a row share it).
struct TCellFontCache
{
    const TRowObject *Row = nullptr;
    double Zoom = 0;
    bool TextGiven = false;
    QFont Font;
};

struct TBalancePaintContext
{
    // The colours of a selected cell (the system's highlight).
    QColor Highlight = QColor(0x30, 0x8C, 0xC6);
    QColor HighlightText = QColor(Qt::white);
    // Where column 1 starts on this canvas: headings of the kinds that span all data
    // columns begin there (screen: the marker column less the columns scrolled out of view;
    // printing: 0).
    int DataLeft = 0;
    // The width those headings span: 0 for every data column of the grid (the screen); the
    // print routine gives the width of the columns on the page, so that a heading centred
    // or right-aligned over the page stands on every column range's page.
    int DataWidth = 0;
    // Font heights are the grid's pixels: the grid's vertical resolution over the canvas's
    // (1 on the screen; the print routine sets its own).
    double FontScale = 1.0;
    // The grid's print font percentage, applied when a text is handed in.
    double PrintFontPercent = 100;
    // The colour of values not computed anew; invalid: the grid's ColorInvalidData (the
    // screen's pale grey). Paper takes a darker one that stays readable.
    QColor NotCurrentColor;
    // The same on a selected cell, where the pale grey fades into the highlight; invalid:
    // NotCurrentOnHighlight of the two colours above (the view works it out once a paint).
    QColor NotCurrentSelectedColor;
    // Shared by the cells of one paint pass (nullptr: none); a row's font must not change
    // during the pass. (The percent bars' measures are kept by the grid: KeptBarMeasures.)
    TCellFontCache *Fonts = nullptr;
};

// ---- pure pieces ----------------------------------------------------------------------------

// The traffic light of a value: 0 none, 1 yellow, 2 red. Both thresholds must be non-zero;
// with Red above Yellow high values are bad, otherwise low ones.
int TrafficLightOf(double Value, double RedThreshold, double YellowThreshold);
// The text drawn for a value in Width pixels: the text when it fits (word-wrapped,
// right-aligned), else "########".
QString FittedCellText(const QFontMetrics &Metrics, const QString &Text, int Width);
constexpr QLatin1StringView kCellTooNarrowText("########");

// How a column paints a row of a kind: only the background, the base text, or the percent
// bar (percent columns with ShowBar in value rows).
enum TCellPaintRule { cprBackground, cprText, cprBar, cprCaption };
TCellPaintRule CellPaintRule(const TColObject &Column, int RowType);
// The text of a cell as it is shown: in a caption cell of a value row (cprCaption) the row's
// caption with its variables, whatever the cell holds (the drawing writes nothing into the
// cell); else the cell's text.
QString ShownCellText(const TBalanceGrid &Grid, int ACol, int ARow);

// True when the cell of Column in Row shows a value in the colour of values not computed
// anew (the row or the column changed since the last calculation, and the report's
// calculation is not locked).
bool ShowsNotCurrentValue(const TColObject &Column, const TRowObject &Row);
// True when some data cell of the grid does.
bool HasNotCurrentValues(const TBalanceGrid &Grid);

// The contrast of two colours as the accessibility guidelines measure it: 1 (the same
// lightness) to 21 (black on white).
double ContrastRatio(const QColor &A, const QColor &B);
// The colour of a value not computed anew on a selected cell: a grey readable on the
// highlight (a contrast of 4.5 at least) that stays apart from the highlight's text (3 at
// least), the closest to the highlight of those, so it still looks faded beside a current
// value; where no grey does both, the grey most readable on the highlight.
QColor NotCurrentOnHighlight(const QColor &Highlight, const QColor &HighlightText);

// The traffic-light image at a zoom (drawn, a 12-pixel disc at zoom 1).
QImage TrafficLightImage(int Light, double Zoom);

// ---- painting -------------------------------------------------------------------------------

// Paints the data cell of Column in Row into Rect: Text empty on the screen (the cell's own
// text is drawn), the text to print otherwise.
void DrawColumnCell(QPainter &Canvas, const QRect &Rect, const QString &Text, TColObject &Column,
                    TRowObject *Row, TGridDrawState State, const TBalancePaintContext &Context);
// Everything of a cell but its text; leaves the row's font and colour and no brush on the
// painter.
void DrawColumnCellBackground(QPainter &Canvas, const QRect &Rect, bool TextGiven,
                              TColObject &Column, TRowObject *Row, TGridDrawState State,
                              const TBalancePaintContext &Context);
// The font a cell of Row is drawn in (the row's font, scaled from the grid's resolution to
// the canvas's and by the zoom; once more by the print percentage when TextGiven).
QFont CellFont(const TBalanceGrid &Grid, const TRowObject *Row, double Zoom, bool TextGiven,
               const TBalancePaintContext &Context);
// The width Text needs in Row's font at zoom 1, plus the row's indentation and a margin of
// 10 (the automatic column width).
int GetTextWidth(const TBalanceGrid &Grid, const QString &Text, const TRowObject *Row);
