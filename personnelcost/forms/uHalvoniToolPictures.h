#pragma once

// The pictures of the main window's format tool bar, drawn in code: the frame buttons (a cell
// square with the edges the button sets), the frame styles of the style box, the column
// commands and the two views.

#include <QtGui/QIcon>
#include <QtGui/QPixmap>

namespace HalvoniToolPictures {

// The frame button of a side code (0 top .. 7 inner lines both ways, as the frame buttons);
// Indeterminate draws the edges grey and dotted, for a selection whose frames differ.
QIcon FramePicture(int Side, bool Indeterminate);
// A style box item 0..5: a horizontal line on white, dashed, dotted or 1..4 pixels wide.
QPixmap FrameStylePicture(int Item, const QSize &Size);

enum TCommandPicture {
    cpEditColumn,
    cpDeleteColumn,
    cpMoveLeft,
    cpMoveRight,
    cpOpenLevel,
    cpCloseLevel,
    cpOutlineView,
    cpTableView,
};
QIcon CommandPicture(TCommandPicture Kind);

} // namespace HalvoniToolPictures
