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
class TKSTListItem;
class TMWSTList;
struct TRechnungRow;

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
// current tax. A non-deductible key moves the tax of a modified net into the net; an
// untouched net keeps net and tax as they are.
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
    TDateTime BelegDat = 0;
    QString Menge; // the quantity as shown, and its unit
    QString ME;
    const TMWSTList *MWST = nullptr;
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

// ---- The rules every line meets ----------------------------------------------------------

// A line as it is stored: the numbers of its fields.
struct TZeilenWerte
{
    int Gegenkonto = 0;
    int KST = 0;
    int KTR = 0;     // 0 also when the cost unit is the add-on cost accounting's text
    int UStSchl = 0; // negative: a fixed key, or the untaxed rest of a partial base
    double Menge = 0;
    QString ME;
    int Kasse = 0;          // the invoice's cash desk: personal accounts are contra accounts
    TDateTime BelegDat = 0; // the date of the tax table
    TDateTime BuchDat = 0;  // the date of the account's lock and deletion
};
// The numbers of a stored line (head or split line) of the invoice table.
TZeilenWerte ZeilenWerte(const TRechnungRow &zeile);

// What a line fails: the field and why, in words that name the field first
// ("Gegenkonto: 4999.0 ist nicht angelegt."). No field: the line meets every rule.
struct TZeilenMangel
{
    TZeilenFeld Feld = TZeilenFeld::Keins;
    QString Grund;
    explicit operator bool() const { return Feld != TZeilenFeld::Keins; }
};

// The rules a line must meet wherever it is captured, saved, checked, transferred or
// imported, the first it fails: the contra account exists (with a cash desk also a personal
// account) and is neither deleted nor locked for booking at the booking date (unless
// "_SperrdatumIgnorieren?"); the tax key is in the company's tax table at the voucher date (a
// fixed or partial-base key, stored negative, by its absolute value;
// SteuerschluesselDerZeile) and is the one the contra account prescribes, if any
// (VorgeschriebenerSteuerschluessel, by absolute value); the cost centre and cost unit
// the line names exist where the company keeps cost accounting (among the cost objects read
// for it, KostenobjekteGelesen; unless an add-on cost accounting takes them, or "Prüfstufe:
// Eingegebene KST etc. prüfen?" is off); a quantity has its unit. vollstaendig: also what an
// invoice needs before it is checked: a contra account, and a cost object where the company
// keeps cost accounting and the contra account asks for one. mwst: the whole tax table
// (GetMWSTTab) or the company's at the date.
TZeilenMangel ZeilenMangel(const TZeilenWerte &z, const TFirmenListItem *firma,
                           const TMWSTList *mwst, bool vollstaendig);
// "Beleg 310016 (Konto 70001.2), Zeile 2: " and the reason: a line's failure named with its
// invoice (voucher number and account) and its place (1 for the first line).
QString ZeilenMangelText(const TRechnungRow &kopf, int zeile, const TZeilenMangel &m);

// The cost unit and the cost centre of a line as the line editor looks them up: the cost
// unit among the value lines where the company captures cost types, else among the cost
// objects of kinds 2 to 4; the cost centre among kinds 1, 3 and 4 (also 2 where the company
// does not capture both apart; any kind with the Obn integration).
TKSTListItem *FindZeilenKTR(const TFirmenListItem *firma, int ktr);
TKSTListItem *FindZeilenKST(const TFirmenListItem *firma, int kst);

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

// The tax key a contra account prescribes for its lines (UStSchl); 0 where it prescribes
// none, and for a personal account or one without VAT, which take no key.
int VorgeschriebenerSteuerschluessel(const TKontenListItem *gk);

// The contra account's look-up: general-ledger accounts only, or with a cash desk also
// debtors and creditors.
TKontenListItem *FindGegenkonto(const TFirmenListItem *firma, int konto, int kassennummer);
