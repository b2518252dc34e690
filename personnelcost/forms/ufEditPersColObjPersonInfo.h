#pragma once

// TfEditPersColObjPersonInfo ("Arbeitnehmer-Info"): title, the employee group column, the
// kind of information with its spreadsheet format, transfer kind and alignment; tab of the
// master-data fields (template with field insertion, month or current record), tab of the
// reminders (period range and reason range, reasons picked from the payroll texts).

#include "personnelcost/forms/ufEditPersColObjBase.h"

class QPlainTextEdit;
class QTabWidget;
class QToolButton;

// The field names offered for a kind of information, braces removed, sorted; the free
// fields carry their captions in brackets.
QStringList PersonInfoFieldNames(HalvoniPanelDefs::TInfoDataType Type);
// Whether the current data source offers the employers' liability insurance data.
bool PersonInfoOffersInsurance();

class TfEditPersColObjPersonInfo : public TfEditPersColObjBase
{
    Q_OBJECT

public:
    TfEditPersColObjPersonInfo(TPersColObject &Column, QWidget *parent);
    void Fill() override;
    void Apply() override;
    bool MovesUp() const override { return true; }

    void DatatypeChosen();
    // "Datenfeld hinzufügen": the chosen field as placeholder at the template's caret.
    void AddField();
    // F7 or "...": the reason picker for a reason field.
    void PickReason(QLineEdit *Edit);

protected:
    bool CheckOK() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    HalvoniPanelDefs::TInfoDataType CurrentType() const;
    void UpdateMonth();

    QLineEdit *edTitle = nullptr;
    QComboBox *cbColumn = nullptr;
    QComboBox *cbDatatype = nullptr;
    QComboBox *cbExcelFormat = nullptr;
    QWidget *pnUeberweisungsart = nullptr;
    QComboBox *cbUeberweisungsart = nullptr;
    QComboBox *cbAlignment = nullptr;
    QCheckBox *cbShowZero = nullptr;
    QCheckBox *cbVisible = nullptr;
    QTabWidget *Tabs = nullptr;
    QWidget *tsStamm = nullptr;
    QWidget *tsWiedervorlage = nullptr;
    QComboBox *cbField = nullptr;
    QComboBox *cbFieldAndruck = nullptr;
    QLineEdit *edMonth = nullptr;
    QCheckBox *cbCurrent = nullptr;
    QPlainTextEdit *meFieldText = nullptr;
    QLineEdit *edFrom = nullptr;
    QLineEdit *edTo = nullptr;
    TDynamicPeriod *fFromDyn = nullptr;
    TDynamicPeriod *fToDyn = nullptr;
    QLineEdit *edGrundVon = nullptr;
    QLineEdit *edGrundBis = nullptr;
};
