#pragma once

// The dialog "Feldauswahl" (column chooser): which columns a data list view shows and in
// which order, or, in row mode, which entries it lists. The available candidates stand on
// the left (sorted), the chosen ones on the right in their order; buttons move entries
// across and up and down, and entries can be dragged within the right list. The
// candidates come from the fields of a dataset, from the list view's own columns, or from
// an entry table the caller prepares (Cols, then FillSrcDst). OK rebuilds the list view's
// columns (or rows); the caller stores the new layout. Cancel leaves the list view alone.
//
// Main thread only.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class TDataSet;
class TDBListViewPreload;
class TDstListBox;

// What the chooser chooses; the numbers are stored by callers.
enum TResultData { lvoRows = 0, lvoColumns = 1 };

// One candidate.
struct TCol
{
    QString Caption;     // the name the lists show
    QString DisplayName; // the caption of the column that shows it
    // The column width in pixels; in dataset mode below 1: measured when the column is
    // built.
    int Width = 0;
    Qt::AlignmentFlag Alignment = Qt::AlignLeft; // left, right or centre
    int Tag = 0;                                 // field index, column tag or the caller's value
};

class TfFeldauswahl : public QDialog
{
    Q_OBJECT

public:
    // Owner: the parent window. aDataSet: the fields to offer (may be nullptr: then the
    // list view's columns, or the entry table). Raises EOpenOnce when an MDI frame shows a
    // chooser already.
    TfFeldauswahl(QWidget *Owner, TDataSet *aDataSet, TDBListViewPreload *aListView,
                  TResultData aOrientation);
    ~TfFeldauswahl() override;

    // The entry table; in dataset mode entry i belongs to field i. A caller that
    // prepares it fills it after construction and calls FillSrcDst again.
    QList<TCol> Cols;
    int ColsCount() const { return int(Cols.size()); }

    // Fills both lists from the current source; nothing without a list view.
    void FillSrcDst();

    // The buttons' and lists' work (public for the keyboard and for tests).
    void IncludeBtnClick();
    void ExcludeBtnClick();
    void IncAllBtnClick();
    void ExcAllBtnClick();
    void sbUpClick();
    void sbDownClick();
    // Drag and drop within DstList: the line current at the start moves to the line
    // current at the drop.
    void DstListStartDrag();
    void DstListDragDrop();
    // Applies the choice to the list view; OK then closes the dialog.
    void btApplyClick();
    void btOKClick();

    TDataSet *TheDataSet = nullptr;
    TDBListViewPreload *TheListView = nullptr;
    TResultData TheOrientation = lvoColumns;
    // The chooser opened TheDataSet itself and closes it again.
    bool OpenedByForm = false;

protected:
    void done(int result) override;

private:
    friend class TDstListBox;
    void MoveSelected(QListWidget *List, QListWidget *Items);
    void SetItem(QListWidget *List, int Index);
    static int GetFirstSelection(const QListWidget *List);
    void SetButtons();
    void addLine(QListWidget *list, const QString &text, int id);
    int measuredWidth(int field, const QString &caption) const;

    int iDragged = -1;
    QLabel *SrcLabel = nullptr;
    QLabel *DstLabel = nullptr;
    QListWidget *SrcList = nullptr;
    TDstListBox *DstList = nullptr;
    QToolButton *IncAllBtn = nullptr;
    QToolButton *IncludeBtn = nullptr;
    QToolButton *ExcludeBtn = nullptr;
    QToolButton *ExAllBtn = nullptr;
    QToolButton *sbUp = nullptr;
    QToolButton *sbDown = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *BitBtn2 = nullptr;
};
