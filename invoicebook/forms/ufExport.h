#pragma once

// The export dialog "Datenexport": the invoices of the current company for a range of
// periods and voucher dates, by status and assignment text, into a worksheet "Export"
// handed to the spreadsheet program or into a tab-separated text file. Every choice is
// remembered per user.

#include "invoicebook/uExport.h"

#include <QtWidgets/QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TDatabase;
class TFirmenListItem;

class TfExport : public QDialog
{
    Q_OBJECT

public:
    // zuordnungItems and zuordnungIndex: the main window's assignment-text filter (entry 0:
    // no filter).
    TfExport(QWidget *parent, TDatabase &db, const TFirmenListItem &firma,
             const QStringList &zuordnungItems, int zuordnungIndex);
    ~TfExport() override;

    // True when the query has rows (then Data() holds them); writes the choices.
    bool PrepareQry();
    const TExportData &Data() const { return m_data; }

    // The two exports (buttons "nach Excel via OLE" and "als ASCII Datei, Tab getrennt").
    void BitBtn1Click();
    void BitBtn3Click();

private:
    void cbBezeichnerChange();
    void cbBemClick();
    void periodLeft(QLineEdit *edit);
    void dateLeft(QLineEdit *edit);
    TExportSettings currentSettings() const;
    void noRecords();
    // A period or date that cannot be read: says which field and why; true when refused.
    bool criteriaRefused();

    TDatabase &m_db;
    int m_firma = 0;
    bool m_kstMitSatzart = false;
    TExportData m_data;

    QLineEdit *edPeriodeVon = nullptr;
    QLineEdit *edPeriodeBis = nullptr;
    QLineEdit *edDatVon = nullptr;
    QLineEdit *edDatBis = nullptr;
    QButtonGroup *rgStatus = nullptr;
    QCheckBox *cbFieldnames = nullptr;
    QCheckBox *cbAufteilung = nullptr;
    QCheckBox *cbBem = nullptr;
    QComboBox *cbBezeichner = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn3 = nullptr;
};

// The menu command "Daten&export": the dialog, modal, freed afterwards.
void ShowExport(QWidget *parent, TDatabase &db, const TFirmenListItem &firma,
                const QStringList &zuordnungItems, int zuordnungIndex);
