#pragma once

// The sort-order dialog "Sortierung festlegen" of a detail band (also "Feldliste
// zusammenstellen" for field lists). The order text is a sequence of entries "Feld;" where
// a field name may carry a suffix: a trailing "-" (descending) or a part from "[" on. The
// left list shows the dataset's field labels, the right one the order; a field may stand
// in the order more than once. Entries whose field the dataset lacks are dropped.

#include <QtCore/QString>
#include <QtWidgets/QDialog>

class TDataSet;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

class TfSortOrder : public QDialog
{
    Q_OBJECT

public:
    // A dataset without fields is opened for the dialog's time and closed again.
    TfSortOrder(QWidget *owner, TDataSet *aDataSet, const QString &oldOrder,
                const QString &caption = QString());
    ~TfSortOrder() override;

    // The order text; valid after OK.
    QString SortOrderStr;

    void Include();
    void IncludeAll();
    void Exclude();
    void ExcludeAll();
    void MoveUp();
    void MoveDown();

    void accept() override;

private:
    TDataSet *m_dataSet = nullptr;
    bool m_openedDataSet = false;
    QListWidget *SrcList = nullptr;
    QListWidget *DstList = nullptr;
    QLineEdit *edFeldname = nullptr;
    QToolButton *btnInclude = nullptr;
    QToolButton *btnIncludeAll = nullptr;
    QToolButton *btnExclude = nullptr;
    QToolButton *btnExcludeAll = nullptr;
    QToolButton *btnUp = nullptr;
    QToolButton *btnDown = nullptr;

    void ReadOrder(const QString &order);
    void AddDst(const QString &text, int fieldIndex);
    void UpdateButtons();
    void FollowSelection();
    void SwapWith(int offset);
};
