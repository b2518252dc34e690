#pragma once

// The look of one worksheet cell and the one routine that paints it. The personnel-cost
// worksheet and the balance panel build a TCellLook for each cell from their row and column
// objects and paint it here, on the screen and on paper alike; what a cell shows beyond
// background, frames and one text (outline marks, bars, lines across) stays with its owner.
//
// Cells are rectangles as the class library uses them: a frame lies on the edge the next
// cell starts at (x + width, y + height), so the grid line between two cells carries the
// frame of either; the grid's last column keeps its right frame inside (RightFrameInside).
// Each worksheet stores its frames in codes of its own and hands the look their pens.

#include "platform/CellGrid.h"
#include "reportengine/uColor.h"

#include <QtCore/QMargins>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPen>
#include <QtGui/QTextLayout>

#include <array>

class QPainter;

// The text alignment of a worksheet row, stored by name in the worksheets' files: never
// rename.
namespace CellLookDefs {
Q_NAMESPACE
enum TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
Q_ENUM_NS(TAlignment)
} // namespace CellLookDefs
// The text alignment flags of a row's TAlignment (left, right, centred).
Qt::Alignment AlignmentFlags(CellLookDefs::TAlignment alignment);

// The edges of a cell, as the look's frames are ordered.
enum TCellFrameSide { cfTop = 0, cfRight = 1, cfBottom = 2, cfLeft = 3 };
// The pen of a frame code as the personnel-cost worksheet stores it per cell edge (black):
// bits 0-1 the line style (0 none, 1 solid, 2 dashed, 3 dotted), bits 2-3 the width in steps
// of two pixels (0: a hair line). A code without a style gives no line (Qt::NoPen).
QPen CellFramePen(int code);

struct TCellLook
{
    QFont Font;
    QColor FontColor = QColor(Qt::black);
    // An invalid colour leaves what lies under the cell.
    QColor Background;
    // Qt::Alignment and Qt::TextFlag bits of the text.
    int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    // The text's area inside the cell; a negative margin reaches beyond it (a caption
    // centred over several columns).
    QMargins Indent;
    // The text is cut at the cell's edges; otherwise only the painter's clipping holds.
    bool ClipText = false;
    // The frame line of each edge, by TCellFrameSide; Qt::NoPen draws none.
    std::array<QPen, 4> Frames{QPen(Qt::NoPen), QPen(Qt::NoPen), QPen(Qt::NoPen), QPen(Qt::NoPen)};
    bool RightFrameInside = false;
};

// Background and frames; leaves the look's font and its colour as the painter's font and
// pen, for what the owner paints over the cell.
void PaintCellBackground(QPainter &Canvas, const QRect &Cell, const TCellLook &Look);
// The text in the look's font and colour, in the cell less its indent.
void PaintCellText(QPainter &Canvas, const QRect &Cell, const TCellLook &Look, const QString &Text);
// Background, frames and text.
void PaintCell(QPainter &Canvas, const QRect &Cell, const TCellLook &Look, const QString &Text);

// A text of one line laid out once in a painter's font: measured for a fitting test and
// drawn as PaintCellText draws it unwrapped and aligned to the top, without being shaped a
// second time. Only for texts Fits allows.
class TCellTextLine
{
public:
    // Texts without line breaks in a font without lines drawn with it.
    static bool Fits(const QString &Text, const QFont &Font);
    TCellTextLine(const QString &Text, const QFont &Font);
    // The width as QFontMetrics::horizontalAdvance gives it.
    int Width() const;
    // PaintCellText(Canvas, Cell, Look, Text) for Look's flags without word wrap; the look's
    // font is the one the line was laid out in.
    void Paint(QPainter &Canvas, const QRect &Cell, const TCellLook &Look) const;

private:
    QString fText;
    QTextLayout fLayout;
};

// A font's height as the class library counts it: negative for the character height in
// pixels (a point size counts at 96 pixels per inch).
int FontHeight(const QFont &font);
// A font with that height (negative: character pixels; positive: cell pixels, taken alike).
void SetFontHeight(QFont &font, int height);
// Lets the component-record stream (foundation/uPropertyStream) store QFont properties as
// the class library's font records (height as above, name, fixed pitch, style). Part of the
// explicit registration of every stream that stores cell fonts; may run more than once.
void RegisterFontStreamType();
