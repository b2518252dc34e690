#pragma once

#include <QtWidgets/QDialog>

class QAction;
class QMenu;
class QPushButton;
class TDBListViewPreload;

// The column-order dialog of a data list view: one row per column in the order the
// header shows them, marked "ja" when the column is to be seen. Rows are moved by
// dragging them or by the context menu; Enter or a double click switches the mark,
// Insert sets it and Delete clears it. OK gives the list the new order and hides the
// unmarked columns (width 0); a hidden column that is marked again comes back 100 pixels
// wide. Cancel leaves the list as it was.
class TfDBListView_MoveColumns : public QDialog
{
    Q_OBJECT

public:
    // The dialog for that list; the list's window is its owner.
    explicit TfDBListView_MoveColumns(TDBListViewPreload *AOwner);
    ~TfDBListView_MoveColumns() override;

    TDBListViewPreload *dblListViewColumns;
    QWidget *Panel3;
    QPushButton *btOK;
    QPushButton *btCancel;
    QMenu *PopupMenu1;
    QAction *pAllVisible;
    QAction *pAllInvisible;
    QAction *pMoveTop;
    QAction *pMoveBottom;

    // The selected row's mark: switched, cleared, set.
    void dblListViewColumnsKey_DblClick();
    void dblListViewColumnsKey_Delete();
    void dblListViewColumnsKey_Insert();
    // The dragged row goes to the row under the point (viewport coordinates); below the
    // last row it goes to the end.
    void dblListViewColumnsDragDrop(int source, const QPoint &at);
    // pAllVisible marks every row, pAllInvisible none.
    void pAllInvisibleClick(QAction *sender);
    // pMoveTop moves the selected row to the top, pMoveBottom to the end.
    void pMoveTopClick(QAction *sender);
    // Applies order and marks to the list.
    void btOKClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setMark(int row, bool visible);
    bool marked(int row) const;

    TDBListViewPreload *fParentListView;
    int m_dragSource = -1;
    QPoint m_pressAt;
    bool m_dragging = false;
};
