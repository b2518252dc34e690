#pragma once

// TfReportSettings ("Berichtseinstellungen"): the report's own settings in four tabs —
// "Allgemein" (name, description, owner, report type, base period, base date; the base
// currency shown only: it is the program's, not stored in a report), "Darstellung" (heading rows
// and title columns repeated in print, level indent, outline, the colour of values not current,
// group accounts, the traffic-light levels), "Variablen" (the report variables) and "Sperren"
// (read-only, no recalculation, erase data on save, the load password, the password of the lock
// settings). A lock tab protected by its password stays disabled until "Entsperren..." was answered
// with it.
//
// The dialog reads and writes the grid through TReportSettings only (the grid's stored
// settings value and the rest the dialog shows): ReadReportSettings fills it from the grid,
// ApplyReportSettings writes it back (SetSettings and the grid's setters) as one undo step. Nothing
// reaches the grid before OK; a field that cannot be read is refused with a message naming it and
// keeps the dialog open.

#include "balancepanel/uBalancePanel.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QWidget;

// The grid's stored settings and what the dialog shows besides them.
struct TReportSettings : TBalanceReportSettings
{
    int BasisPeriode = 0;
    TDateTime BaseDate = 0;
    // Shown, not applied: the program's base currency, which no report stores.
    QString BaseCurrency;

    TColor ColorInvalidData = 0;

    // The report variables (name without braces, expression) in list order; the variables the
    // grid keeps itself ("{BaseDate}", "{BasisPeriode}") are not among them.
    QList<QPair<QString, QString>> Variables;

    bool operator==(const TReportSettings &) const = default;
};

TReportSettings ReadReportSettings(TBalanceGrid &Grid);
// Writes what differs through the grid's setters; one undo snapshot for all of it. False
// when nothing differed.
bool ApplyReportSettings(TBalanceGrid &Grid, const TReportSettings &Settings);

// The German name of a report type.
QString ReportTypeText(TReportType Type);

class TfReportSettings : public QDialog
{
    Q_OBJECT

public:
    // RowCount and ColCount bound the heading rows and title columns.
    TfReportSettings(const TReportSettings &Settings, int RowCount, int ColCount,
                     QWidget *parent = nullptr);

    // What the dialog holds after OK.
    const TReportSettings &Settings() const { return fSettings; }
    // True while the lock tab may be changed (no lock password, or it was given).
    bool LocksUnlocked() const { return fLocksUnlocked; }
    // A report that may not be edited: only the lock tab can be changed (and is shown).
    void SetLocksOnly();

private:
    QWidget *CreateGeneralTab();
    QWidget *CreateLookTab(int RowCount, int ColCount);
    QWidget *CreateVariablesTab();
    QWidget *CreateLocksTab();
    void FillLights();
    void PickColor(QPushButton *Button);
    void UnlockClicked();
    void UpdateLockControls();
    // Reads every field into fSettings; false (with the message shown, the field focused)
    // for the first one that cannot be read.
    bool ReadFields();

    TReportSettings fSettings;
    bool fLocksUnlocked = true;
    QTabWidget *pcTabs = nullptr;
    QLineEdit *edReportName = nullptr;
    QLineEdit *edReportDescription = nullptr;
    QLineEdit *edReportOwner = nullptr;
    QComboBox *cbReportType = nullptr;
    QLineEdit *edBasisPeriode = nullptr;
    QLineEdit *edBaseDate = nullptr;
    QLineEdit *edBaseCurrency = nullptr;
    QSpinBox *seHeaderLines = nullptr;
    QSpinBox *seLeftMarginLines = nullptr;
    QSpinBox *seLevelIndent = nullptr;
    QCheckBox *chkShowOutline = nullptr;
    QPushButton *btColorInvalidData = nullptr;
    QCheckBox *chkUseKonzernkonto = nullptr;
    QCheckBox *chkLightsRelative = nullptr;
    QSpinBox *seLightCount = nullptr;
    QTableWidget *tbLights = nullptr;
    QTableWidget *tbVariables = nullptr;
    QCheckBox *chkReadOnly = nullptr;
    QCheckBox *chkNoRecalc = nullptr;
    QCheckBox *chkEraseData = nullptr;
    QCheckBox *chkPasswordRequired = nullptr;
    QLineEdit *edPasswordLoad = nullptr;
    QLineEdit *edPasswordLoad2 = nullptr;
    QCheckBox *chkLockLocked = nullptr;
    QLineEdit *edPasswordLock = nullptr;
    QLineEdit *edPasswordLock2 = nullptr;
    QPushButton *btUnlock = nullptr;
    QWidget *fLockControls = nullptr;
};

// The dialog over the grid's settings; on OK they are applied (one undo step). True when
// something was changed.
bool EditReportSettings(TBalanceGrid &Grid, QWidget *parent);
