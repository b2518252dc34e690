#pragma once

// Companies of one suite application with their settings and fiscal years, and the
// lookups on them (fiscal year of a month, lock range, DEM/EUR factor).

#include "foundation/uMorvekBasisInfos.h"
#include "platform/DateTime.h"
#include "platform/OwnedList.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

// Deutsche Mark per euro, fixed since 1999.
inline constexpr double DemPerEur = 1.95583;

// One fiscal year of one company.
class TGeschJahrListItem
{
public:
    QString Bezeichnung; // at most 4 characters, matched against the company's Geschaeftsjahr
    int PeriodeVon = 0;  // yyyymm
    int PeriodeBis = 0;  // yyyymm; closing periods 13-15 may follow month 12
    TDateTime BuchDatVon = 0;
    TDateTime BuchDatBis = 0;
    TDateTime SperrdatumVon = 0; // 0: not set
    TDateTime SperrdatumBis = 0; // 0: open end
    int AktuellePeriode = 0;     // yyyymm
    QString Hauswaehrung;        // at most 3 characters
    quint16 Kalenderjahr = 0;

    // Copies everything but the lock range.
    void Assign(const TGeschJahrListItem &item);
    // The date lies in the month of the current period.
    bool CheckBuchungsdatum(TDateTime aDate) const;
    bool IsLocked(TDateTime dat) const;
};

// The fiscal years of a company, in ascending order of their first period.
class TGeschJahrList : public TOwnedList<TGeschJahrListItem>
{
public:
    // The first fiscal year of exactly that name; nullptr when none.
    TGeschJahrListItem *GetJahr(const QString &index) const;
    // Names with the list index as object.
    void FillStringList(TStringObjectList &strings) const;
};

// Depreciation areas of a fixed-asset company; the numbers are stored.
enum TAFABereich : quint8 {
    afaFiskalisch = 0,
    afaHandelsrechtlich = 1,
    afaKalkulatorisch = 2,
    afaInvalid = 3,
};
// Bit n for area n.
using TAFABereiche = quint8;
constexpr TAFABereiche AFABereichBit(TAFABereich area)
{
    return TAFABereiche(1u << area);
}

// One company of one application.
class TFirmenListItem
{
public:
    TFirmenListItem();
    virtual ~TFirmenListItem();
    TFirmenListItem(const TFirmenListItem &) = delete;
    TFirmenListItem &operator=(const TFirmenListItem &) = delete;

    int Firmennummer = 0;
    QString Bezeichnung;
    QString Geschaeftsjahr; // at most 4 characters
    QString Hauswaehrung;   // at most 3 characters
    bool Filiallogik = false;
    bool Valutaeingabe = false;
    quint16 BelegnummerLen = 0;
    quint16 SachkontoLen = 0;
    quint16 PersonenkontoLen = 0;
    bool KORE = false;
    int KOREfirma = 0;      // -1: none
    int KOREStammFirma = 0; // -1: none
    bool KORESatzart = false;
    bool KOREPruefenANBEZ = false;
    bool KSTundKTReingabe = false;
    bool KOAeingabe = false;
    bool KSTundKTRnull = false;
    bool Zelbau = false;
    bool UEBERGR_ANSCHRIFT = false;
    bool UEBERGR_SACHKONTEN = false;
    bool UEBERGR_BILGUV_POS = false;
    bool UEBERGR_BUCHARTEN = false;
    bool UEBERGR_STEUERS = false;
    bool UEBERGR_ZAHLKOND = false;
    bool UEBERGR_WAEHRUNGEN = false;
    int Waehrung_Kurstyp = 0;
    bool Waehrung_Kursdatum = false;
    bool Waehrung_FesteKurse = false;
    TGeschJahrList GeschJahre;
    TAFABereich AFABereich = afaFiskalisch;
    TAFABereiche AFABereiche = 0;
    TDateTime PWAbrechnungsmonat = 0;
    bool ZugriffErlaubt = false;

    bool IsEUR() const { return Hauswaehrung == QLatin1String("EUR"); }
    // The fiscal year named by Geschaeftsjahr; nullptr when none.
    TGeschJahrListItem *AktuellesGJ() const { return GetAktuellesGJ(); }
    TGeschJahrListItem *GetAktuellesGJ() const;

    // Copies all but KOAeingabe, KSTundKTRnull and Zelbau; the fiscal years are copied
    // through TGeschJahrListItem::Assign.
    virtual void Assign(const TFirmenListItem &item);

    double GetConversionFactor(int periode) const;
    double GetCurrentConversionFactor(bool fromEur) const;
    // The fiscal year of the date's month; nullptr when none.
    TGeschJahrListItem *GetGJ(TDateTime datum) const;
    // Index and period of the fiscal year holding the month (yyyymm); when none holds
    // it, the next later (First) or the last earlier (Last) fiscal year. iGJ = -1 when
    // there is none, and for a month that names no date.
    void MonthToGJFirst(int month, int &iGJ, int &period) const;
    void MonthToGJLast(int month, int &iGJ, int &period) const;

private:
    void monthToGJ(int month, int &iGJ, int &period, bool first) const;
};

// The companies of one application; remembers the last company found.
class TFirmenList : public TOwnedList<TFirmenListItem>
{
public:
    TFirmenList() = default;
    virtual ~TFirmenList() = default;

    // These forget the company ItemOf remembered when it goes.
    void Delete(int index);
    void Clear();

    int IndexOf(int firma) const;
    TFirmenListItem *ItemOf(int firma);
    // 0 for a company that is not in the list.
    int GetSachkontoLen(int firma);
    int GetPersonenkontoLen(int firma);
    // Company numbers with the number as object.
    void FillStringList(TStringObjectList &strings) const;
    // Appends copies of the source's companies (the list is not emptied first).
    void Assign(const TFirmenList &sourceList);

private:
    int fLastCompanyNo = -1;
    TFirmenListItem *fLastCompanyItem = nullptr;
};

// One currency of one company's exchange-rate rows.
class TWaehrungListItem
{
public:
    int Firmennummer = 0; // 0: rows shared by all companies
    int WaehrungNr = 0;
    QString Bezeichnung; // ISO code or short name, at most 3 characters
};

// The currencies of a company, each once, in the order of their numbers.
class TWaehrungList : public TOwnedList<TWaehrungListItem>
{
public:
    using TOwnedList::IndexOf;
    int IndexOf(int firma, int nummer) const;
    TWaehrungListItem *ItemOf(int firma, int nummer) const;
    // The name of the first currency of that number (any company); the home currency
    // for 0 and for a number that is not in the list.
    QString GetBezeichnung(int nummer) const;
    // The number of the first currency of exactly that name; 0 when none.
    int GetWaehrungNr(const QString &bezeichnung) const;
    // Names with the currency number as object.
    void FillStringList(TStringObjectList &strings) const;

    // The home currency of the company the list was read for.
    QString Hauswaehrung;
};
