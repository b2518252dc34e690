#pragma once

// "Buchungsassistent konfigurieren": the booking assistant's templates of a company (and
// those of every company) in the master-data browser: name (45 characters, stored in two
// parts), "firmenübergreifend", tax key, contra account, cost centre, cost unit, booking
// text and the booking kind the template is offered for. The contra account, cost centre
// and cost unit are read as every account field reads one (ReadTypedKonto) and show at once
// what they read with its name or that it does not exist; one that cannot be read is not
// saved (the save names the field).

#include "invoicebook/BookingTemplates.h"
#include "invoicebook/forms/ufStammdatenBrowser.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TAccountEcho;
class TFirmenListItem;

// The caption of the name field, also over the list's column of names.
inline const QString TemplateNameCaption = QStringLiteral("Bezeichnung");

class TfBuchungenMerken : public TfStammdatenBrowser
{
    Q_OBJECT

public:
    // AKasse: the company number the new templates belong to.
    TfBuchungenMerken(QWidget *AOwner, TDatabase &db, TFirmenListItem &AFirma, int AKasse);
    ~TfBuchungenMerken() override;

    void sbEditClick() override;
    void sbSaveClick() override;
    void sbCancelClick() override;
    void btInsertClick() override;
    void sbRefreshClick() override;

    // The contra account's exit: its name, and whether the key can be chosen; an account
    // the user changed to clears the key (a personal account, one without VAT) or brings its
    // own. The template's values are shown as they are stored.
    void edGegenkontoExit();
    void edKSTExit();
    void edKTRExit();
    // The pickers (buttons, or F7 in the field, which keeps the focus).
    void sbSelectGKtoClick();
    void sbSelectKSTClick();
    void sbSelectKTRClick();

protected:
    QString SelectionSQL() const override;
    void SetSelectionParameters(TQuery &query) override;
    void ShowDetail(int id) override;
    void PrepareInsert() override;
    bool DetailModified() const override;
    int StoreDetail(bool inserting) override;
    void DeleteDetail(int id) override;
    QWidget *FirstDataEdit() const override;

private:
    TBookingTemplate panelTemplate() const;
    // Refuses (EEingabeAbgelehnt, the field focused) a template whose line fails the rules
    // every line meets.
    void pruefeVorlage(const TBookingTemplate &t);
    void showTemplate(const TBookingTemplate &t);
    void selectUStSchl(int key);

    bool eventFilter(QObject *watched, QEvent *event) override;

    TFirmenListItem &Firma;
    int Kasse = 0;
    TBookingTemplate m_shown;
    int m_vorschlagGegenkonto = 0; // the account whose key rules the fields hold

    QLineEdit *edBez = nullptr;
    QCheckBox *cbUebergreifend = nullptr;
    QComboBox *cbUStSchl = nullptr;
    QLineEdit *edGegenkonto = nullptr;
    QLabel *lbGegenkonto = nullptr;
    QLineEdit *edKST = nullptr;
    QLabel *lbKST = nullptr;
    QLabel *lbKTRCaption = nullptr;
    QLineEdit *edKTR = nullptr;
    QLabel *lbKTR = nullptr;
    TAccountEcho *fGegenkontoEcho = nullptr;
    TAccountEcho *fKSTEcho = nullptr;
    TAccountEcho *fKTREcho = nullptr;
    QLineEdit *edBuchungstext = nullptr;
    QComboBox *cbBS = nullptr;
};

// The menu command "&Buchungsassistent konfigurieren": the editor for the company, modal;
// the assistant's template list is read again afterwards.
void ShowBuchungenMerken(QWidget *parent, TDatabase &db, TFirmenListItem &firma);
