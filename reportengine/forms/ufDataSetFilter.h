#pragma once

// The dataset-filter dialog "Filterdefinition": up to three OR-joined groups of
// conditions, one tab each ("Bedingung 1", "...oder Bedingung 2", "...oder Bedingung 3").
// A group ends with a condition whose conjunction is OR; a new condition on the tab after
// the last group opens that group by setting OR on the condition before it.
//
// InstallSortFilterDialogs puts the three dialogs behind the property inspector's sort,
// field-list, SQL-filter and dataset-filter entries.

#include "foundation/uDataSetFilterDefinition.h"

#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <memory>

class TDataSet;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabBar;
class QToolButton;
class QTreeWidget;

class TfDataSetFilter : public QDialog
{
    Q_OBJECT

public:
    // A dataset without fields is opened; the dialog is only shown with a dataset.
    TfDataSetFilter(QWidget *owner, TDataSet *aDataSet, const QString &oldFilter);
    ~TfDataSetFilter() override;

    // Valid after OK.
    QString FilterStr;
    TDataSetFilterDef &DataSetFilterDef() { return *m_def; }

    // The group of the condition at index (0 = first tab); the number of groups.
    int GroupOf(int index) const;
    int GroupCount() const;
    // Shows the tab's group; a tab past the last group + 1 goes back to that one.
    void ShowTab(int tab);
    int CurrentTab() const;

    void AddClick();
    void NewClick();
    void DeleteClick();
    void DeleteAllClick();

    void accept() override;

private:
    TDataSet *m_dataSet = nullptr;
    std::unique_ptr<TDataSetFilterDef> m_def;
    QList<int> m_shown; // condition index per list row
    QTabBar *tcGroups = nullptr;
    QTreeWidget *lvConditions = nullptr;
    QComboBox *cbFeld = nullptr;
    QComboBox *cbOp = nullptr;
    QLineEdit *edWert = nullptr;
    QPushButton *btnAdd = nullptr;
    QCheckBox *cbIsNumeric = nullptr;
    QToolButton *btnNew = nullptr;
    QToolButton *btnDelete = nullptr;
    QToolButton *btnDeleteAll = nullptr;

    int SelectedCondition() const;
    void RowSelected();
    void UpdateNumeric();
    void InsertCondition(int index, std::unique_ptr<TDataSetFilterDefItem> item);
};

void InstallSortFilterDialogs();
