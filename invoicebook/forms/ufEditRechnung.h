#pragma once

// The invoice editor "Buchungen vorerfassen / bearbeiten": the head of one invoice or
// credit note (kind, voucher, account, amounts, texts) and its split lines, edited in
// memory. StartAppend opens a new invoice, StartEdit a stored one (a reversal copy and a
// read-only opening show everything but let nothing change except looking at the
// lines). The lines are edited in place by the split-line editor or, with the assistant
// button down, by the booking assistant. Cancel discards everything: nothing is written
// before the save.
//
// Main thread only.

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QAbstractButton;
class TDatabase;
class TFirmenListItem;
class THeaderControl;
class TRechnungKopf;
class TRechZeilenListe;
class TRechZeilenModel;

class TfEditRechnung : public QDialog
{
    Q_OBJECT

public:
    // db: the program's connection (dbMORVEK).
    explicit TfEditRechnung(TDatabase &db, QWidget *parent = nullptr);
    ~TfEditRechnung() override;

    bool AlreadyIgnoredBNr = false;
    bool AlreadyIgnoredDat = false;
    bool IsAppending = false;
    bool IsReadOnly = false;
    TFirmenListItem *Firma = nullptr;
    int Kassennummer = 0;
    int Kassenkonto = 0;
    int Kassenwaehrung = 0;
    bool ChangesMade = false;
    int LastSavedID = -1;

    // A new head of the company (cash desk, cash account and currency 0 from the main
    // window; the assignment text and ID are not used by the new head).
    void StartAppend(int CompanyNo, int Kasse, int KassenKto, int Waehrung,
                     const QString &Zuordnung, int ID);
    // The stored head ID; false when there is none (the dialog is then not to be shown).
    bool StartEdit(int ID, int KassenKto, int Waehrung, bool ReadOnly);
    // Fills the controls from the head.
    void InitFields();
    // The duplicate-voucher check on the head as it is now.
    bool BelegExists();
    // FW_Betrag takes the sign of the booking key.
    void NormalizeBetragSign();

    TRechnungKopf &Kopf() const;
    TRechZeilenModel &Zeilen() const;
    TRechZeilenListe *dblRechAufteilung() const;
    THeaderControl *hcCaption() const;
    THeaderControl *hcSum() const;

    // After the lines were read (realPreload: names and templates too) or changed: tax
    // texts, sums and the head's tax.
    void dblRechAufteilungAfterPreload(bool realPreload);
    // Enters new lines, proposing what is missing (see TInsertPos).
    void InsertPos(double Uebertrag, int LetzterUStSchl, int LetztesGegenkonto);
    // Edits the row in place; the editor's modal result. A stored or accepted line opened
    // and confirmed without a change keeps every value; a new line (neu, from InsertPos)
    // takes the proposals of its proposed contra account or template.
    int EditPosNeu(int row, bool neu = false);
    int EditPosEasy(int row, bool neu = false);
    void dblRechAufteilungKey_Insert();
    void dblRechAufteilungKey_Enter();
    void dblRechAufteilungKey_Delete();
    void hcCaptionSectionClick(int section);
    // The booking kind was left: the new key, its signs, the lines' side.
    void cbBuchungsartExit();

    // Leaving the currency into the list starts the lines while they do not balance.
    void cbWaehrungExit(QWidget *next);

    // The head fields as they are left (nothing happens when the focus goes to "Abbrechen").
    // The account: its name, the booking text from it, the one-time address button and
    // load; typed anew, its payment term and (gross still 0) currency; then the duplicate
    // question. An unknown account is refused unless the invoice was imported.
    void edKontoExit();
    // "Scannen": the scan window of the voucher number typed (a hint without one). The
    // button is shown once a scanner is known (TScannerProbe, asked once per run).
    void sbScanDialogClick();
    bool ScanButtonOffered() const;
    // The account picker (also F7 in the account).
    void sbSelectKontoClick();
    // A number other than 0, then the duplicate question.
    void edBelegNrExit();
    // "+" in the voucher number: the cash desk's last number plus 1.
    void edBelegNrPlus();
    // The date against the current period of the company, asked once until retyped.
    void edBelegDatExit();
    // A value date before the voucher date asks.
    void edValutaExit();
    // The chosen payment term: its key, and the discountable amount it allows.
    void cbZKChange(bool withSender);

    // "Speichern": the checks in their order, then head, lines, deletions and one-time
    // address in one transaction. True when the invoice was saved; on a refusal or a
    // database error (its message shown) the dialog stays open with every value.
    bool btSaveCloseClick();
    // "nächster Beleg": saves and starts the next new invoice in the same dialog.
    void btOKClick();
    // Called with the head's LfdNr after each save while the setting
    // "_Belegliste automatisch aktualisieren?" is on (the main window re-reads the row).
    std::function<void(int lfdNr)> OnGespeichert;
    // The one-time address dialog the editor owns.
    class TfDivAdresseingabe *DivAdresse() const;

    // Why the last value or save was refused ("Feld: Grund"), as the status line under the
    // head shows it; empty when nothing was refused since.
    QString Hinweis() const;
    void ZeigeHinweis(QWidget *field, const QString &text);

    // Head or lines differ from what was opened or last saved (never in a read-only
    // opening). Closing then asks before the changes are thrown away.
    bool Ungespeichert() const;
    // Escape, "Abbrechen" and the window's close: with unsaved changes only after the user
    // agreed to discard them.
    void reject() override;
    // Keeps the state of the assistant button for the next invoice.
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitTextColumn();
    // False (refused with its hint) when the date field holds a text that is no date.
    // True without unsaved changes, else the user's answer to the discard question.
    bool VerwerfenErlaubt();
    bool DatumLesbar(class QLineEdit *edit, const QString &feld);

    struct Private;
    std::unique_ptr<Private> d;
};

// Opens the invoice editor modally for the invoice with head lfdNr of the company
// (lfdNr -1: a new invoice of the company), read-only when asked; the dialog's result
// (QDialog::Accepted, or Rejected also when the invoice no longer exists). changesMade
// tells whether an invoice was saved. prepare, when given, sees the opened editor just
// before it is shown.
int EditRechnung(TDatabase &db, int firma, int lfdNr, bool readOnly, QWidget *parent,
                 bool *changesMade = nullptr,
                 const std::function<void(TfEditRechnung &)> &prepare = {});
