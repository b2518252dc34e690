#pragma once

// The pictures of the invoice book's windows, drawn here rather than loaded: the tool
// buttons, the status images of the invoice list (the status digit, 5 for an incomplete
// invoice), the remark marker and the lock image of the open-item list.

#include <QtGui/QIcon>
#include <QtGui/QPixmap>

namespace InvoiceBookIcons {

enum TIcon {
    icCompany,
    icRefresh,
    icFind,
    icHistory,
    icRemark,
    icCalendar,
    icOK,
    icCancel,
};
QIcon Icon(TIcon icon);

// The status image of an invoice (0 captured, 1 checked, 2 transfer undone, 3
// transferred, 4 reversed, 5 incomplete); a null pixmap for other numbers.
QPixmap StatusImage(int status);
// The remark marker and the lock of an open item.
QPixmap RemarkMarker();
QPixmap LockImage();

// The picture in front of a row's first cell: the state image (when the list has one)
// beside the item's image; a null icon when both are empty.
QIcon RowIcon(const QPixmap &state, const QPixmap &image, bool withStateSlot);

} // namespace InvoiceBookIcons
