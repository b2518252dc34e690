#pragma once

// The suite's accounts in memory: an account with its postal address, an owning and
// sortable list of accounts for a range of companies, the declared open-item record and
// the table that names, captions and sizes the 63 account fields for display.
//
// Account numbers are one integer: kind digit * 100000000 + number, the kind digit being
// the record kind (0 general ledger, 1 debtor, 2 creditor).
//
// Ownership: a list with AutoFree (the default) owns its items and frees them when they
// leave it. A list without AutoFree only refers to items that another list owns (the
// sub-lists of BuildSubLists); it must be cleared or destroyed before that list frees
// them. An item's Owner is the list that took it in last; when a referring list lets an
// item go, the item's Owner goes back to the list that owns it.
//
// The classes take no locks: a list belongs to one thread at a time (see
// uPersonenkontenThread for the hand-over of lists read in the background).

#include "foundation/UtStrin.h"
#include "platform/DateTime.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

class TBezeichList;
class TKontenList;

// Kinds of general-ledger accounts; the numbers are stored.
enum TSachkontenart : quint8 {
    saEntgelt = 0,
    saAktiva = 1,
    saPassiva = 2,
    saAufwandt = 3,
    saErtrag = 4,
};
// Bit n for Kontenart n (0 to 7).
using TSachkontenarten = quint8;
constexpr TSachkontenarten SachkontenartBit(int kontenart)
{
    return TSachkontenarten(1u << kontenart);
}

enum TKontoSortOrder : quint8 { sokontoAscending = 0, sokontoDescending = 1 };

// What TAdresse::Compare looks at.
enum TCheckingRule : quint8 {
    checkStaat = 0,
    checkPLZ = 1,
    checkPLZ_Postfach = 2,
    checkName = 3,
    checkStrasse = 4,
    checkOrt = 5,
    checkTelefon = 6,
};
using TCheckingRules = quint8;
constexpr TCheckingRules CheckingRuleBit(TCheckingRule rule)
{
    return TCheckingRules(1u << rule);
}

enum TAdressFormat : quint8 { adfNone = 0, adfGermany = 1 };

// The account fields; the numbers are the column tags of saved list layouts.
enum TktoFields : quint8 {
    ktoFirmennummer,
    ktoSatzart,
    ktoKontenart,
    ktoKontonummer,
    ktoKontoNr,
    ktoKontonummerAlpha,
    ktoKonzernKontoNr,
    ktoStatus,
    ktoMatchcode,
    ktoKurzanschrift,
    ktoBezeichnung,
    ktoKostenrechnungSZ,
    ktoFixKST,
    ktoFixSachkonto,
    ktoUStSchl,
    ktoOhneUst,
    ktoZahlKond,
    ktoWaehrung,
    ktoMenge,
    ktoMengeneinheit,
    ktoA_Sortierbegriff1,
    ktoA_Sortierbegriff2,
    ktoOrt,
    ktoPLZ,
    ktoLand,
    ktoKundengruppe,
    ktoZahlgruppe,
    ktoLoeschdatum,
    ktoBuchSperrDatVon,
    ktoFordVerbindlSZ,
    ktoVertrieb_Eink_Nr,
    ktoProfitcenter,
    ktoVerkaufsbezirk,
    ktoPositionBWA,
    ktoFinanzplanGruppe,
    ktoKonzernKontoBez,
    ktoStatusAnz,
    ktoBuchSperrDatBis,
    ktoFreigabedatum,
    ktoGruppenschl1,
    ktoGruppenschl2,
    ktoHirarchiestufe,
    ktoSummenbildung,
    ktoBankKonto,
    ktoBankBLZ,
    ktoFirmaAlpha,
    ktoKontenplan,
    ktoArtikelNr,
    ktoBestand,
    ktoArtikelgruppeNr,
    ktoArtikelgruppe,
    ktoArtikelgruppeChildlist,
    ktoQuv_CC,
    ktoQuv_CT,
    ktoQuv_CU,
    ktoQuv_CQ,
    ktoUnterKOA,
    ktoValidFrom,
    ktoValidUntil,
    ktoZugriffVerboten,
    ktoBankIBAN,
    ktoBankBIC,
    ktoNone,
};
inline constexpr int KontoFieldCount = 63;

// Name, caption, alignment, default width and kind of each account field, by TktoFields.
const TFieldProperties &KontoFieldProperties(TktoFields field);

// The designations of group accounts (ktoKonzernKontoBez), keyed "%15.15d" of the group
// account number times ten plus its kind digit. Empty at start; whoever wants the texts
// fills it. A new run (ResetRunState) starts with a new, empty list. Main thread.
TBezeichList &KonzernKontoBezList();

// The postal address of a personal account.
class TAdresse
{
public:
    QString Name1;
    QString Name2;
    QString Abteilung;
    QString PLZ_Postfach;
    QString Postfach;
    QString Strasse;
    QString PLZ;
    QString Ort1;
    QString Ort2;
    QString Land; // upper case
    QString Telefon1;
    QString Telefon2;
    qint16 Kundengruppe = 0;
    qint16 Zahlgruppe = 0;

    void Assign(const TAdresse &item);
    // Similarity 0 (different) to 100 (equal) under the rules; 0 for nullptr and when
    // no name, street or town text is there to compare.
    int Compare(const TAdresse *item, TCheckingRules checkingRules) const;
    // Name lines and street, an empty line, postal code and town, and the country when
    // it is not Germany; lines separated by CR LF. Both formats give the same text.
    QString Adresse(TAdressFormat adressFormat) const;
};

// One account (or a row of another master-data kind shown like an account).
class TKontenListItem
{
public:
    TKontenListItem();
    virtual ~TKontenListItem();
    TKontenListItem(const TKontenListItem &) = delete;
    TKontenListItem &operator=(const TKontenListItem &) = delete;

    // The list that took the item in last; nullptr while in none.
    TKontenList *Owner() const { return m_owner; }

    void *LinkedObject = nullptr; // free for callers, not owned
    quint16 Firmennummer = 0;
    QString Firma;
    QString Kontenplan;
    quint16 Satzart = 0;
    quint16 Kontenart = 0;
    int Kontonummer = 0; // -1: the row has only an alphanumeric code
    int KontoNrInt = 0;
    QString KontonummerAlpha;
    int KonzernKontoNr = 0;
    quint16 Status = 0;
    quint16 StatusAnz = 0;
    QString Matchcode;
    QString Kurzanschrift;
    QString Bezeichnung;
    bool KostenrechnungSZ = false;
    bool ZugriffVerboten = false;
    int FixKST = 0;
    int FixSachkonto = 0;
    qint16 UStSchl = 0; // 0: none
    bool OhneUst = false;
    qint16 ZahlKond = 0;
    qint16 Waehrung = 0;
    int Menge = 0;
    QString Mengeneinheit;
    QString A_Sortierbegriff1;
    QString A_Sortierbegriff2;
    TDateTime Loeschdatum = 0;
    TDateTime BuchSperrDatVon = 0;
    TDateTime BuchSperrDatBis = 0;
    TDateTime ValidFrom = 0;
    TDateTime ValidUntil = 0;
    QChar FordVerbindlSZ;
    QString Vertrieb_Eink_Nr;
    int Profitcenter = 0;
    QString Verkaufsbezirk;
    qint16 PositionBWA = 0;
    QString FinanzplanGruppe;
    TDateTime Freigabedatum = 0;
    int Gruppenschl1 = 0;
    int Gruppenschl2 = 0;
    quint16 Hirarchiestufe = 0;
    quint16 SummenbildungSZ = 0;
    QString Bank1BLZ;
    QString Bank1Konto;
    QString Bank1IBAN;
    QString Bank1BIC;
    // nullptr for general-ledger accounts and short-form personal accounts
    std::unique_ptr<TAdresse> Adresse;

    // UStSchl is 0 or the key asked for.
    bool ValidateUStSchl(int checkUStSchl) const;
    // Within the booking lock: an unset start locks everything up to the end, an unset
    // end leaves the lock open.
    bool IsLocked(TDateTime dat) const;
    // Deleted before the date (not on the deletion day itself).
    bool IsDeleted(TDateTime dat) const;
    // Any deletion date is set, past or future.
    bool WillBeDeleted(TDateTime dat) const;
    // Debtor or creditor (100000000 to 299999999).
    bool IsPersonenkonto() const;
    // Copies the fields the account dialogs and invoices use and the address; Owner,
    // KontoNrInt, KontonummerAlpha, KonzernKontoNr, StatusAnz, FixSachkonto, Menge,
    // Mengeneinheit, A_Sortierbegriff2 and the bank fields stay. nullptr does nothing.
    void Assign(const TKontenListItem *item);
    // The first field 0 to 61 whose name is exactly that; ktoFirmennummer when none.
    static TktoFields GetFieldIndexByName(const QString &name);
    // The display text of one field (see KontoFieldProperties). Account numbers show
    // their kind digit as the owner list's SatzartFiBu and SatzartKoRe say; without an
    // owner they show it and an error is traced.
    QString GetFieldValue(TktoFields field) const;

    // Items alive in the process, for leak checks.
    static int InstanceCount();

private:
    friend class TKontenList;
    TKontenList *m_owner = nullptr;
    TKontenList *m_home = nullptr; // the owning list
};

// How a read of a list ended.
enum class TKontenReadStatus : quint8 {
    NotRead,  // new or cleared
    Complete, // every company of the range was read
    Aborted,  // stopped through the abort flag: the list is incomplete
    Failed,   // a query or a fetch failed: the list holds what the other companies gave
};

// The accounts of a range of companies.
class TKontenList
{
public:
    TKontenList();
    virtual ~TKontenList();
    TKontenList(const TKontenList &) = delete;
    TKontenList &operator=(const TKontenList &) = delete;

    int Count() const { return int(m_items.size()); }
    // Raises EListError for an index outside the list.
    TKontenListItem *Items(int index) const;
    TKontenListItem *operator[](int index) const { return Items(index); }
    // Takes the item into an owning list (a soft assertion fails for a referring one,
    // and the item is freed).
    TKontenListItem *Add(std::unique_ptr<TKontenListItem> item);
    // Refers to an item owned elsewhere (lists without AutoFree only).
    void AddReference(TKontenListItem *item);
    // Takes the item out; an owning list frees it.
    void Delete(int index);
    // Forgets the loaded range, the read status and IsNumeric_Code, then removes every
    // item.
    virtual void Clear();
    // Empties this list and moves the source's items, range, sort settings and read status
    // in; the display switches (SatzartFiBu, SatzartKoRe) stay. The source ends empty.
    // Both must own their items.
    void TakeOver(TKontenList &source);

    // Sorts by SortBy and SortOrder; items that compare equal keep their order.
    void SortList();
    // Copies range and switches, then appends copies of the source's items (existing
    // items stay).
    void Assign(const TKontenList &sourceList);
    // The first item of that company (0: any) and account (-1: any); -1 when none.
    // Linear, announced in the profiling trace.
    int IndexOf(int firmennummer, int kontonummer) const;
    TKontenListItem *FindItem(int firmennummer, int kontonummer) const;
    // The first item of exactly that company and code; -1 when none.
    int IndexOfAlpha(int firmennummer, const QString &kontonummerAlpha) const;
    // Clears the given lists (any may be nullptr), makes them referring lists and adds
    // this list's items by kind: debtors, creditors, balance-sheet (Kontenart 0-2) and
    // profit-and-loss (3-4) general-ledger accounts. FilterFirma 0 takes every company.
    void BuildSubLists(TKontenList *BIL, TKontenList *GuV, TKontenList *DEB, TKontenList *KRE,
                       int filterFirma);
    // The rows of a three-column account list: the number, "%8d.%1.1d" and the name, for
    // the general-ledger accounts whose Kontenart (0 to 7) is in the set.
    QList<QStringList> ListViewRows(TSachkontenarten sachkontenarten) const;

    bool AutoFree() const { return fAutoFree; }
    // Only while the list is empty.
    void SetAutoFree(bool on);
    bool Treelike() const { return fTreelike; }
    void SetTreelike(bool on) { fTreelike = on; }
    TKontoSortOrder SortOrder() const { return fSortOrder; }
    void SetSortOrder(TKontoSortOrder order) { fSortOrder = order; }
    TktoFields SortBy() const { return fSortBy; }
    void SetSortBy(TktoFields field) { fSortBy = field; }
    // No item has Kontonummer -1; worked out once per filling.
    bool IsNumeric_Code() const;

    // The loaded range of companies; -1 and -1: nothing loaded.
    int FirmennummerVon = -1;
    int FirmennummerBis = -1;
    // Account numbers and fixed cost centres are shown with their kind digit.
    bool SatzartFiBu = true;
    bool SatzartKoRe = true;

    TKontenReadStatus ReadStatus() const { return m_readStatus; }
    bool Incomplete() const
    {
        return m_readStatus == TKontenReadStatus::Aborted ||
               m_readStatus == TKontenReadStatus::Failed;
    }
    // Set by the readers; notice is the German text for the user.
    void SetReadStatus(TKontenReadStatus status, const QString &notice = QString());
    // The notice of an incomplete read, once: empty on every later call.
    QString TakeReadNotice();

private:
    void release(TKontenListItem *item);
    void releaseAll();

    std::vector<TKontenListItem *> m_items;
    TKontoSortOrder fSortOrder = sokontoAscending;
    TktoFields fSortBy = ktoFirmennummer;
    bool fTreelike = false;
    bool fAutoFree = true;
    mutable int fIsNumeric_Code = -1;
    TKontenReadStatus m_readStatus = TKontenReadStatus::NotRead;
    QString m_readNotice;
};

// One open item; declared for callers, no reader fills it.
struct TOPListItem
{
    int Firmennummer = 0;
    int Kontonummer = 0;
    double Belegnummer = 0;
    int Unterbelegnummer = 0;
    int UnterOPnummer = 0;
    double Betrag = 0;   // home currency
    double BetragFW = 0; // foreign currency
    QString WaehrungFW;  // at most 7 characters
    TDateTime Belegdatum = 0;
    TDateTime FaelligDat = 0;
    QString Schluessel_BEZ; // at most 7 characters
    double Steuer = 0;
    QString Buchungstext; // at most 40 characters
    QString Zuordnung;    // at most 22 characters
    int Status = 0;
    bool Locked = false;
};
