#pragma once

// The dialog "Firmenauswahl": one company of the current client, taken only when the
// logged-in user has the start right for it under the caller's application and program.
//
// Main thread only.

#include "foundation/uMorvekBasisInfos.h"

#include <QtWidgets/QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class TFirmenList;
class TFirmenListItem;

class TfFirmenauswahl : public QDialog
{
    Q_OBJECT

public:
    // Firma: the company to preselect (may be null; matched by its number). List: the
    // companies to offer; null takes the shared list of the current application
    // (GetCompanies), which the dialog does not own.
    TfFirmenauswahl(QWidget *AOwner, TFirmenListItem *Firma, bool AlleErlaubt, int Programmnummer,
                    TMorvekApp App, TFirmenList *List = nullptr);
    ~TfFirmenauswahl() override;

    // In: the preselected company; out: the chosen one, null after cancel, for "alle"
    // or while a refused right keeps the dialog open.
    TFirmenListItem *fResult = nullptr;
    bool fAlleErlaubt = false;
    int fProgrammnummer = 0;
    TMorvekApp fApplication = varNone;
    TFirmenList *FirmenList = nullptr;

    // The OK button's work: closes with the chosen company, or stays open with a message.
    void btOKClick();
    // Cancel, Escape or the close button: no company.
    void reject() override;

private:
    void cbFirmaChange();
    TFirmenListItem *chosenCompany() const;

    QComboBox *cbFirma = nullptr;
    QLabel *lbFirma = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;
};
