#pragma once

// The row tools of the host window: the commands on the selection that the "Bearbeiten"
// menu, the context menus of the row markers, the column headings and the cells and their
// keys run (deleting rows or columns, clearing cells, moving rows or columns, selecting
// everything, the row properties, the sort with traffic-light colours and finding or
// deleting an account), and their dialogs.
//
// The commands are members of TfMainSarvelo (ufMainSarvelo.h) and are added through its
// guarded actions; what does not need the window lives here.

#include "balancepanel/uBalancePanelRowObjects.h"

#include <QtGui/QFont>
#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TAccountEcho;
class TBalanceGrid;

// What the row properties dialog shows and returns.
struct TRowProperties
{
    QFont Font;
    TColor Color = clWhite;
    int Level = 0;
    TRowType Kind = BalanceRowDefs::ptAccount;
    TEvaluationType ShowOn = atAlways;
    TPanelColumn ResultColumn = pcRight;
    bool SumSameLevel = false;
};

// The properties of the selection's first data row (the current row without a selection).
TRowProperties RowPropertiesOf(const TRowObject &Row);
// Writes every property that differs between Before and After to the selected rows (the
// whole rows of the selection, which becomes whole rows) through the grid's row settings:
// one undo step. False when nothing differed.
bool ApplyRowProperties(TBalanceGrid &Grid, const TRowProperties &Before,
                        const TRowProperties &After);

// "Zeileneigenschaften": font, colour, level, kind, show-on, value position and "sum same
// level" of the selected rows.
class TfRowProperties : public QDialog
{
    Q_OBJECT

public:
    TfRowProperties(const TRowProperties &Values, bool AnySumRow, QWidget *Parent = nullptr);
    TRowProperties Values() const;

private:
    QFontComboBox *cbFontName = nullptr;
    QSpinBox *seFontSize = nullptr;
    QCheckBox *cbBold = nullptr;
    QCheckBox *cbItalic = nullptr;
    QComboBox *cbColor = nullptr;
    QSpinBox *seLevel = nullptr;
    QComboBox *cbKind = nullptr;
    QComboBox *cbShowOn = nullptr;
    QComboBox *cbResultColumn = nullptr;
    QCheckBox *cbSumSameLevel = nullptr;
    TRowProperties fValues;
};

// "Sortieren": the column (its heading), the direction and the traffic-light colours.
class TfSortRows : public QDialog
{
    Q_OBJECT

public:
    TfSortRows(TBalanceGrid &Grid, int Column, QWidget *Parent = nullptr);
    int Column() const;
    // 1 ascending, 2 descending (SortRows' Order)
    int Order() const;
    bool Colourize() const;

private:
    void ColumnChosen();

    TBalanceGrid &fGrid;
    QComboBox *cbColumn = nullptr;
    QComboBox *cbOrder = nullptr;
    QCheckBox *cbTrafficLight = nullptr;
};

// "Konto suchen" / "Konto aus den Zeilen entfernen": the company (0: the ranges without a
// company) and the account, typed and read as every account field reads one ("Konto.Art",
// a number without the point ending with its kind) and shown at once below the field with
// its name or that it does not exist. OK refuses a text that is no account, naming it.
class TfAccountQuery : public QDialog
{
    Q_OBJECT

public:
    // Account -1: none yet (the field starts empty).
    TfAccountQuery(const QString &Caption, int Company, int Account, QWidget *Parent = nullptr);
    int Company() const;
    // The account read after OK.
    int Account() const;

private:
    bool take();

    QSpinBox *seCompany = nullptr;
    QLineEdit *edAccount = nullptr;
    QLabel *lbAccountEcho = nullptr;
    TAccountEcho *fEcho = nullptr;
    int fAccount = -1;
};
