#pragma once

// TfNewHalvoniReport: the new-report wizard. Three pages collect the title and company, the
// group fields (in order) and a general filter of the wizard's own; OK builds the report's
// columns and filter from them (ApplyNewReport). Until OK neither the report nor the main
// window's filter is touched.

#include <QtWidgets/QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class TFilterGrid;
class THalvoniGrid;
class TframeHalvoniFilter;

class TfNewHalvoniReport : public QDialog
{
    Q_OBJECT
public:
    // Grid: the (emptied) report; MainFilter: the main window's filter, which takes the
    // wizard's filter on OK (nullptr: the grid's FilterDefinition takes it).
    TfNewHalvoniReport(THalvoniGrid &Grid, TFilterGrid *MainFilter, QWidget *parent = nullptr);
    ~TfNewHalvoniReport() override;

    TframeHalvoniFilter *Frame() const { return frameHalvoniFilter; }
    // The group fields in the destination list, in order.
    QStringList Groups() const;

    void btNextClick();
    void btPrevClick();
    void IncludeBtnClick();
    void IncAllBtnClick();
    void ExcludeBtnClick();
    void ExAllBtnClick();
    void sbUpClick();
    void sbDownClick();
    void UpdateListButtons();
    // Leaving the first page: the default conditions into row 1 of the wizard's filter.
    void tsAllgemeinExit();
    void btOKClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void include(bool all);
    void exclude(bool all);
    void pageChanged(int index);
    void updateNavigation();
    bool groupsActive() const;

    THalvoniGrid &fGrid;
    TFilterGrid *fMainFilter;
    QTabWidget *PageControl;
    QLineEdit *edTitle;
    QComboBox *cbbFirma;
    QListWidget *SrcList;
    QListWidget *DstList;
    QToolButton *IncludeBtn;
    QToolButton *IncAllBtn;
    QToolButton *ExcludeBtn;
    QToolButton *ExAllBtn;
    QToolButton *sbUp;
    QToolButton *sbDown;
    TframeHalvoniFilter *frameHalvoniFilter;
    QPushButton *btPrev;
    QPushButton *btNext;
    int fPage = 0;
};

// Shows the wizard for Grid; true when the report was built (OK).
bool ExecuteNewReportWizard(THalvoniGrid &Grid, TFilterGrid *MainFilter, QWidget *parent);
