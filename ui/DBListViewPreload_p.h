#pragma once

// The list's state for keys, mouse, header tracking and editing, shared by its own
// sources (DBListViewPreloadInput.cpp, DBListViewPreloadEdit.cpp). Not for callers.

#include "ui/DBListViewPreload.h"

#include <QtCore/QPersistentModelIndex>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

class TCheckComboBox;
class TfInPlaceLineEdit;

struct TDBListViewPreload::Input
{
    // type-ahead
    QString searchString;
    qint64 searchTime = 0;
    TTickSource tickSource;

    // header: a divider or a column dragged by the user
    bool headerPressed = false;
    bool forwardingRelease = false;
    bool isSizing = false;
    int sizingCol = -1;
    bool isColumnDrag = false;
    int dragCol = -1;
    int dragOrd = -1;
    bool undoingMove = false;

    QString currentToolTip;
    bool inVScroll = false;
    int lastHAction = -1; // the scroll bar's last action (QAbstractSlider::SliderAction)
    const TImageList *smallImages = nullptr;
    bool checkboxes = false;

    // the cell editor: position (display position, row) and the cell it stands on, which
    // follows its row through sorts and its column through header moves
    bool cellEditEnabled = false;
    int cellEditCol = 0;
    int cellEditRow = 0;
    int cellEditPopupWidth = -1;
    QPointer<TCheckComboBox> cellEdit;
    QPersistentModelIndex cellEditCell;
    // the text the editor showed when it was placed: the user changed it when it differs
    QString cellEditLoaded;
    bool settingEditor = false;

    // the row editor while it is open, and the row it edits
    QPointer<TfInPlaceLineEdit> inPlaceLineEdit;
    int lineEditRow = -1;
};

namespace DBListViewInput {
// Tags of the row editor's field controls: 42000 + column index.
constexpr int kFieldTagBase = 42000;
// The number of the cursor over a row's picture.
constexpr int crIconClick = 10;
} // namespace DBListViewInput
