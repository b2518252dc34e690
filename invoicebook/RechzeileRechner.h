#pragma once

// The rules of the two split-line editors without their windows: how net, tax and gross
// follow each other and the tax key, and the checks of the line editor's OK.
//
// Amounts typed by the user are multiplied with VZ (the lines' sign of the booking key,
// ZeilenVZ in RechnungKopf.h); a value the user did not touch already carries its sign.
//
// Main thread only.

#include "platform/DateTime.h"

#include <QtCore/QString>

class TFirmenListItem;
class TKontenListItem;

struct TZeilenBetraege
{
    double Netto = 0;
    double Steuer = 0;
    double Brutto = 0;
};

// The key was confirmed: tax = gross × back-calculation factor to cents, net the rest.
// f is 0 without a key, for a key without percentage and for a non-deductible key.
TZeilenBetraege BetraegeAusBrutto(double brutto, double f);

// The net was confirmed. steuerFaktor: the rate as a fraction (0 without a key). A
// modified net is multiplied by VZ and its tax computed; an untouched one keeps the
// current tax. A non-deductible key moves the tax into the net.
TZeilenBetraege NettoBestaetigt(double netto, bool modified, int vz, double steuerFaktor,
                                bool nichtAbzgfhg, double aktuelleSteuer);

// The tax was confirmed. A net that cannot be read is computed back from the tax.
TZeilenBetraege SteuerBestaetigt(double steuer, bool modified, int vz, bool nettoLesbar,
                                 double netto, double steuerFaktor);

// A gross typed into the net field ("119B"): g = |value| × VZ, split by the key's
// back-calculation factor (0 without a key or for a non-deductible key).
TZeilenBetraege BruttoImNettofeld(double wert, int vz, double rueckrechFaktor);

// The assistant's new template keeps the gross and splits it again by the new key's
// back-calculation factor (the gross unsplit without a key).
TZeilenBetraege NeuAufteilen(double brutto, bool mitSchluessel, double rueckrechFaktor);

// ---- The OK of the line editor -------------------------------------------------------------

// The fields the checks may send the user back to.
enum class TZeilenFeld { Keins, UstSchl, Gegenkonto, KTR, KST };

// What the editor shows when OK is pressed (the number checks of the edits passed).
struct TZeilenEingabe
{
    const TFirmenListItem *Firma = nullptr;
    bool UStListeAktiv = true; // the tax-key list is enabled
    bool UStGewaehlt = false;  // a key is selected
    int UStSchl = 0;           // the selected key
    // The number in the key field (-1: none or no number), and whether it is the stored key
    // of a line that may not change it.
    int UStSchlFeld = -1;
    bool UStSchlFixiert = false;
    QString Gegenkonto;
    QString KTR;
    bool KTRAktiv = false;
    QString KST;
    bool KSTAktiv = false;
    int Herkunft = 0;
    int Kassennummer = 0;
    TDateTime BuchDat = 0;
    int VZ = 1;
    int BS = 4; // absolute booking kind
};

struct TZeilenPruefung
{
    bool Ok = false;
    TZeilenFeld Feld = TZeilenFeld::Keins; // where the focus goes on a refusal
    // Why, naming the field, for a refusal that shows no message of its own ("" otherwise).
    QString Hinweis;
    // Texts the editor takes over: emptied cost objects, "gesperrt" captions, and the tax
    // key the contra account prescribes (0: unchanged).
    bool KTRLeeren = false;
    bool KSTLeeren = false;
    QString KTRCaption;
    QString KSTCaption;
    bool KTRGesperrt = false;
    bool KSTGesperrt = false;
    int KorrigierterUStSchl = 0;
};

// Checks 1 and 3 to 12 of the line editor's OK in their order; the messages and questions
// go through the dialog seam, the beep is the caller's. Settings from ProgramSettings().
// Before them, a key in the key field that the tax table lacks (no version valid at the
// voucher date) is refused naming it, also while the key field is locked: the line would
// book no tax at all.
TZeilenPruefung PruefeZeile(const TZeilenEingabe &e);

// The refusal of a tax key the company's tax table lacks; woher names where it came from
// ("" for the key field).
QString SteuerschluesselFehltHinweis(int key, const QString &woher = QString());

// Checks 4 to 6 on a found contra account: locked for booking at the date (traced as a
// warning always, refused unless "_SperrdatumIgnorieren?"), deleted before it, marked for
// deletion (the user may ignore that). False when the account is refused; the messages go
// through the dialog seam.
bool PruefeGegenkontoSperre(const TKontenListItem &gk, int konto, TDateTime buchDat);

// The contra account's look-up: general-ledger accounts only, or with a cash desk also
// debtors and creditors.
TKontenListItem *FindGegenkonto(const TFirmenListItem *firma, int konto, int kassennummer);
