/*
 * Reads general-ledger, debtor and creditor accounts for a range of companies into sorted lists
 * and checks for open items. For each company a SQL text is built for the datasource group,
 * TAccountRead runs it, and a row reader turns columns, taken by position, into list items; finish
 * then sorts and records the outcome. The unit keeps one list for each of the three account types
 * and reuses it while the requested range equals the recorded one, which is written after a
 * complete read. ReadPersonenkonten works on a database and list of the caller instead, but obeys
 * the same unit-wide abort flag. InitKontenstamm32 must come before the entries that use the
 * unit's database.
 */
#include "masterdata/uMorvekKontenstamm32.h"

#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "masterdata/MasterDataReader.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <QtCore/QHash>

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kKontenUnit = u"uMORVEKKontenstamm32"_s;
const QString kKontenNotConnected = u"MorvekKontenstamm32.DLL: Database not connected!"_s;

// The unit's lists, owned here, and the switches that shape a read. The database is borrowed from
// the caller of InitKontenstamm32.
struct TKontenState
{
    TDatabase *database = nullptr;
    std::unique_ptr<TKontenList> sachkonten;
    std::unique_ptr<TKontenList> debitoren;
    std::unique_ptr<TKontenList> kreditoren;
    // The two filters affect the general-ledger query alone, and take effect when it next runs.
    bool ohneKlasse9 = false;
    bool ohneTageskonten = false;
    // Goes up whenever the lists are dropped. Code that remembers the value from before a read can
    // compare it afterwards to see whether its result still belongs to the current state.
    int generation = 0;
    // Stops every read at its next row; the readers of other threads look at it too.
    std::atomic<bool> aborted{false};

    // What DoneKontenstamm32 does. The generation goes on counting, so that a list read
    // before is not handed over afterwards.
    void Reset()
    {
        // The fields are reset one by one: the atomic member rules out assigning a fresh object,
        // and the generation must not start again from 0.
        sachkonten.reset();
        debitoren.reset();
        kreditoren.reset();
        database = nullptr;
        ohneKlasse9 = false;
        ohneTageskonten = false;
        ++generation;
        aborted.store(false);
    }
};

TKontenState &kontenState()
{
    return RunState<TKontenState>();
}

using TGroup = TDatasourceGroup;

QString num(qint64 value)
{
    return QString::number(value);
}

// ---- SQL texts ----------------------------------------------------------------------------

QStringList sachkontenSql(TDatasourceType kind, int firma, bool ohneKlasse9, bool ohneTageskonten)
{
    // The select texts share 19 columns, 0 to 18, in one order, because readSachkontoRow reads
    // them by position. A column added to one text has to be added to the others at the same
    // place.
    const QString isamSelect =
        u"SELECT FIRMENNUMMER, KONTENART, SACHKONTO_NR, KURZBEZEICHN, MATCHCODE,   "
        u"KOSTENRECHNUNG_SZ, STEUERSATZNUMMER, KONTENGRUPPE_KZ, KST_FIX_NR, MENGEN_SZ, MENGEN_KZ,  "
        u" "
        u"KONZERN_KONTO_NR, A_SORTIERBEGRIFF1, A_SORTIERBEGRIFF2, Positions_Nr_BWK, "
        u"Finanzplan_Gruppe,  SPERRDAT_VON, SPERRDAT_BIS, LOESCHDAT FROM FBSAC "_s;
    // Account numbers are put together as kind * 100000000 + number, so kind '4' with 4711 gives
    // 400004711. The fixed cost centre is built the other way round, number * 10 + kind: 4711 with
    // kind 2 gives 47112. readSachkontoRow rearranges it where needed.
    const QString msSqlSelect =
        u"SELECT Firmennummer, Kontenart, convert(int, Sachkonto_SA)*100000000+Sachkonto_NR, "
        u"Bezeichnung, Matchcode,   Kostenrechnung_SZ, Steuersatznummer, Kontengruppe_KZ, "
        u"convert(int, KST_FIX_SA)+KST_FIX_NR * 10, Mengen_SZ, Mengen_KZ,   convert(int, "
        u"Konzern_Konto_SA)*100000000+Konzern_Konto_NR, A_Sortierbegriff1, A_Sortierbegriff2, "
        u"Positions_Nr_BWK, Finanzplangruppe,   Sperrdat_von, Sperrdat_bis, Loeschdatum FROM "
        u"Sachkonto "_s;
    const QString upperSelect =
        u"SELECT FIRMENNUMMER, KONTENART, SACHKONTO_SA*100000000+SACHKONTO_NR, BEZEICHNUNG, "
        u"MATCHCODE,   Kostenrechnung_SZ, STEUERSATZNUMMER, Kontengruppe_KZ, "
        u"KST_FIX_SA+KST_FIX_NR * 10, MENGEN_SZ, MENGEN_KZ,   "
        u"Konzern_Konto_SA*100000000+Konzern_Konto_NR, A_Sortierbegriff1, A_Sortierbegriff2, "
        u"Positions_Nr_BWK, Finanzplangruppe,   Sperrdat_von, Sperrdat_bis, Loeschdatum FROM "
        u"SACHKONTO "_s;
    const QString db2Select =
        u"SELECT FIRMENNUMMER, KONTENART, int(SACHKONTO_SA)*100000000+SACHKONTO_NR, BEZEICHNUNG, "
        u"MATCHCODE,   Kostenrechnung_SZ, STEUERSATZNUMMER, Kontengruppe_KZ, "
        u"int(KST_FIX_SA)+KST_FIX_NR * 10, MENGEN_SZ, MENGEN_KZ,   "
        u"int(Konzern_Konto_SA)*100000000+Konzern_Konto_NR, A_Sortierbegriff1, "
        u"A_Sortierbegriff2, Positions_Nr_BWK, Finanzplangruppe,   Sperrdat_von, Sperrdat_bis, "
        u"Loeschdatum FROM SACHKONTO "_s;

    QString select, where, klasse9, tageskonten;
    switch (DatasourceGroupOf(kind)) {
    case TGroup::Isam:
        select = isamSelect;
        where = u"WHERE FIRMENNUMMER=%d"_s;
        // On ISAM the kind is part of the number, so leaving out class 9 means numbers below
        // 900000000; the relational tables compare the separate kind column as text.
        klasse9 = u" AND SACHKONTO_NR < 900000000 "_s;
        tageskonten = u" AND TAGESKONTO_SZ < 2 "_s;
        break;
    case TGroup::MsSql:
        select = msSqlSelect;
        where = u"WHERE Firmennummer=%d"_s;
        klasse9 = u" AND Sachkonto_SA < '9' "_s;
        tageskonten = u" AND Tageskonto_SZ < '2' "_s;
        break;
    case TGroup::Oracle:
        select = upperSelect;
        where = u"WHERE FIRMENNUMMER=%d"_s;
        klasse9 = u" AND SACHKONTO_SA < '9' "_s;
        tageskonten = u" AND TAGESKONTO_SZ < '2' "_s;
        break;
    case TGroup::Informix:
    case TGroup::MySql:
        select = upperSelect;
        where = u"WHERE FIRMENNUMMER=%d"_s;
        klasse9 = u" AND SACHKONTO_SA < '9' "_s;
        tageskonten = u" AND TAGESKONTO_SZ < 2 "_s;
        break;
    case TGroup::Db2:
        select = db2Select;
        where = u"WHERE FIRMENNUMMER=%d"_s;
        klasse9 = u" AND SACHKONTO_SA < '9' "_s;
        tageskonten = u" AND TAGESKONTO_SZ < '2' "_s;
        break;
    case TGroup::None:
        return {};
    }
    // The WHERE clause is on the first line, so each filter can simply be appended as a further
    // AND line.
    QStringList lines{select + Format(where, {firma})};
    if (ohneKlasse9)
        lines.append(klasse9);
    if (ohneTageskonten)
        lines.append(tageskonten);
    return lines;
}

// The columns of the full personal-account query in four pieces: the second part of the
// union repeats them line by line, the first part has them on its first line.
struct TPersonenSelect
{
    // Together the pieces give columns 0 to 36: 0 to 9 account data, 10 to 23 address and fixed
    // account, 24 to 32 locks and groups, 33 to 36 bank data. TPersonenRows depends on these
    // positions.
    QString pieces[4];
    QString from1; // FROM of the first part
    QString from2; // FROM of the second part
};

TPersonenSelect personenSelect(TGroup group)
{
    if (group == TGroup::MsSql) {
        return {{u"SELECT P.Firmennummer, P.Perskto_SA, P.Perskto_NR, A.Name_1, A.Kurzanschrift, "
                 u"P.Matchcode, P.Zahl_Kond_Nummer, P.Steuersatznummer, A.Waehrungsnummer, "
                 u"P.Kontenart, "_s,
                 u" Name_2, Abteilung_Empfaeng, PLZ_Postfach, Postfach, Strasse, Postleitzahl, "
                 u"Ort_1, Ort_2, Land, Telefonnummer1, Telefonnummer2, A_Sortierbegriff1, "
                 u"A_Sortierbegriff3, convert(int, P.Fix_Sachkonto_SA)*100000000+"
                 u"P.Fix_Sachkonto_NR, "_s,
                 u" P.Loeschdatum, P.Buchensperrdat_von, P.Buchensperrdat_bis, A.Kundengruppe, "
                 u"A.Zahlgruppe, P.Ford_Verbindl_SZ, P.Vertrieb_Eink_Nr, P.Profitcenter_NR, "
                 u"P.Verkaufsbezirk_KZ, "_s,
                 u" Bank1_Kontonummer, Bank1_Leitzahl, Internat_Bank_Nr, Bank3_Leitzahl "_s},
                u"FROM Anschrift A, Personenkonto P "_s,
                u"FROM Anschrift A, Personenkonto P "_s};
    }
    // Db2 differs from the other groups handled here in converting the kind with int() before the
    // multiplication; the column order is the same.
    const bool db2 = group == TGroup::Db2;
    const QString first =
        u"SELECT P.FIRMENNUMMER, P.PERSKTO_SA, P.PERSKTO_NR, A.NAME_1, A.KURZANSCHRIFT, "
        u"P.MATCHCODE, P.Zahl_Kond_Nummer, P.Steuersatznummer, A.WAEHRUNGSNUMMER, P.KONTENART, "_s;
    const QString second =
        u" NAME_2, ABTEILUNG_EMPFAENG, PLZ_POSTFACH, POSTFACH, STRASSE, POSTLEITZAHL, ORT_1, "
        u"ORT_2, LAND, TELEFONNUMMER1, TELEFONNUMMER2, A_Sortierbegriff1, A_Sortierbegriff3, "_s +
        (db2 ? u"int(P.FIX_SACHKONTO_SA)*100000000+P.FIX_SACHKONTO_NR, "_s
             : u"P.FIX_SACHKONTO_SA*100000000+P.FIX_SACHKONTO_NR, "_s);
    const QString third =
        u" P.Loeschdatum, P.Buchensperrdat_von, P.Buchensperrdat_bis, A.Kundengruppe, "
        u"A.Zahlgruppe, P.Ford_Verbindl_SZ, P.Vertrieb_Eink_Nr, P.Profitcenter_Nr, "
        u"P.Verkaufsbezirk_KZ, "_s;
    const QString fourth =
        db2 ? u" Bank1_Kontonummer, Bank1_Leitzahl, Internat_Bank_Nr, Bank3_Leitzahl "_s
            : u" BANK1_KONTONUMMER, BANK1_LEITZAHL, Internat_Bank_Nr, Bank3_Leitzahl "_s;
    return {{first, second, third, fourth},
            db2 ? u"FROM ANSCHRIFT A, Personenkonto P "_s : u"FROM ANSCHRIFT A, PERSONENKONTO P "_s,
            u"FROM ANSCHRIFT A, Personenkonto P "_s};
}

// Has 38 columns, one more than the relational text: NAME_1_B at position 35 moves IBAN and BIC to
// 36 and 37. TPersonenRows allows for this through m_isam.
QStringList personenIsamSql(int firma, const QString &kind, bool shared)
{
    const QStringList head = {
        u"SELECT P.FIRMENNUMMER, P.PERSKTO_SA, P.PERSKTO_NR, A.NAME_1, A.KURZANSCHRIFT, P.MATCHCODE, "_s,
        u"  P.ZAHL_KOND_NUMMER, P.STEUERSATZNUMMER, A.WAEHRUNGSNUMMER, P.KONTENART, "_s,
        u"  NAME_2, ABTEILUNG_EMPFAENG, PLZ_POSTFACH, POSTFACH, STRASSE, POSTLEITZAHL, "_s,
        u"  ORT_1, ORT_2, STAATEN_KZ, TELEFONNUMMER1, TELEFONNUMMER2, A_SORTIERBEGRIFF1, "
        u"A_SORTIERBEGRIFF3, P.FIX_SACHKONTO_NR, "_s};
    QStringList lines = head;
    // The first part selects blanks as IBAN and BIC, because both parts of the union need the same
    // number of columns and the second part has real values there.
    lines
        << u"  P.LOESCHDAT_VON, P.BUCHEN_SPERRDAT_VO, P.BUCHEN_SPERRDAT_BI, A.KUNDENGRUPPE_MAH, "_s
        << u"  A.ZAHLGRUPPE, P.FORD_VERBINDL_SZ, P.VERTRIEB_EINK_NR, P.PROFITCENTER_NR, "
           u"P.VERKAUFSBEZIRK_KZ, "_s
        << u"  A.BANK1_BANKKONTO_NR, A.BANK1_LEITZAHL, A.NAME_1_B, ' ' as IBAN, ' ' as BIC "_s
        << u"FROM ANKOM A, ANPER P "_s << Format(u"WHERE (A.FIRMENNUMMER=%D) "_s, {firma})
        << u" AND P.FIRMENNUMMER = A.FIRMENNUMMER AND P.PERSKTO_NR = A.PERSKTO_NR AND "
           u"P.PERSKTO_SA = A.PERSKTO_SA AND A.BELEG_NR=0 "_s
        << u" AND A.LEERSTELLE < '0' "_s;
    if (!kind.isEmpty())
        lines << u" AND P.PERSKTO_SA = "_s + kind;
    // With shared addresses the accounts are split by ANSCHRIFTSVERB_ART: 1 finds its address by
    // account number in ANKOM, 0 by matchcode in ANKOM_M. UNION ALL does not remove duplicates, so
    // it is this split that keeps an account out of both parts.
    if (shared) {
        lines << u" AND P.ANSCHRIFTSVERB_ART = 1 "_s << u"UNION ALL "_s << head
              << u"  P.LOESCHDAT_VON, P.BUCHEN_SPERRDAT_VO, P.BUCHEN_SPERRDAT_BI, "
                 u"A.KUNDENGRUPPE_MAH, A.ZAHLGRUPPE, "_s
              << u"  P.FORD_VERBINDL_SZ, P.VERTRIEB_EINK_NR, P.PROFITCENTER_NR, "
                 u"P.VERKAUFSBEZIRK_KZ, "_s
              << u"  A.BANK1_BANKKONTO_NR, A.BANK1_LEITZAHL, A.NAME_1_B, INTERNAT_BANK_NR, "
                 u"BANK3_LEITZAHL "_s
              << u"FROM ANKOM_M A, ANPER P "_s << u" WHERE P.MATCHCODE = A.ANSCHRIFTEN_SCHL "_s
              << u" AND P.FIRMENNUMMER = "_s + num(firma) << u" AND A.BELEG_NR=0 "_s
              << u" AND P.ANSCHRIFTSVERB_ART = 0 "_s;
        if (!kind.isEmpty())
            lines << u"  AND P.PERSKTO_SA = "_s + kind;
    }
    return lines;
}

QStringList personenFullSql(TGroup group, int firma, const QString &kind, bool shared)
{
    if (group == TGroup::Isam)
        return personenIsamSql(firma, kind, shared);

    // The address key is three digits of company, the kind twice and eight digits of number.
    // Company 7, kind 1, number 4711: 1007 without its first digit is 007, 200004711 without its
    // first digit is 00004711, giving 0071100004711. Adding 1000 and 200000000 is what keeps the
    // leading zeros.
    QString where, kindLine, keyLine, documentLine;
    switch (group) {
    case TGroup::MsSql:
        where = u"WHERE P.Firmennummer=%d "_s;
        // The kind is quoted as text for SQL Server and Db2 and written as a number for the other
        // groups; kindLine is used only when a kind was asked for.
        kindLine = u" AND P.Perskto_SA = '"_s + kind + u'\'';
        keyLine = u"AND (Substring(Str(1000+P.Firmennummer,4),2,3)+P.Perskto_SA+P.Perskto_SA+"
                  u"Substring(str(200000000+P.Perskto_NR,9),2,8)=A.Anschriften_SL)"_s;
        documentLine = u"AND Belegnummer=0"_s;
        break;
    case TGroup::Db2:
        where = u"WHERE P.Firmennummer=%d "_s;
        kindLine = u" AND P.PersKto_SA = '"_s + kind + u'\'';
        keyLine = u" AND (Substring(Char(1000+P.Firmennummer),2,3)||P.PersKto_SA||P.PersKto_SA||"
                  u"Substring(Char(200000000+P.PersKto_NR),2,8)=A.Anschriften_SL)"_s;
        documentLine = u" AND Belegnummer=0"_s;
        break;
    case TGroup::Oracle:
        where = u"WHERE P.Firmennummer = %d "_s;
        kindLine = u" AND P.PersKto_SA = "_s + kind;
        // the key column is two characters longer here
        keyLine = kind.isEmpty()
                      ? u"and To_Char(P.Firmennummer,'FM099')||To_Char(P.PersKto_SA)||"
                        u"To_Char(P.PersKto_SA)||To_Char(P.PersKto_NR,'FM09999999')||'  '"
                        u"=A.Anschriften_SL"_s
                      : u"and '"_s + Format(u"%3.3d"_s, {firma}) + kind + kind +
                            u"'||To_Char(P.PersKto_NR,'FM09999999')||'  '=A.Anschriften_SL"_s;
        documentLine = u"AND Belegnummer=0"_s;
        break;
    case TGroup::Informix:
        where = u"WHERE P.Firmennummer=%d "_s;
        kindLine = u" AND P.PersKto_SA = "_s + kind;
        keyLine = u"AND (Substr(1000+P.Firmennummer,2,3)||P.PersKto_SA||P.PersKto_SA||"
                  u"Substr(200000000+P.PersKto_NR,2,8)=A.Anschriften_SL)"_s;
        documentLine = u"AND Belegnummer=0"_s;
        break;
    case TGroup::MySql:
        where = u"WHERE P.Firmennummer=%d "_s;
        kindLine = u" AND P.PersKto_SA = "_s + kind;
        keyLine = u"AND (Concat(Substr(1000+P.Firmennummer,2,3),P.PersKto_SA,P.PersKto_SA,"
                  u"Substr(200000000+P.PersKto_NR,2,8))=A.Anschriften_SL)"_s;
        documentLine = u"AND Belegnummer=0"_s;
        break;
    default:
        return {};
    }

    // Both parts of the union take their columns from this one object, so their number and order
    // cannot drift apart.
    const TPersonenSelect s = personenSelect(group);
    QStringList lines{s.pieces[0] + s.pieces[1] + s.pieces[2] + s.pieces[3] + s.from1,
                      Format(where, {firma})};
    if (!kind.isEmpty())
        lines << kindLine;
    lines << keyLine << documentLine;
    // Accounts with Anschriftsverb_Art 1 keep the join by address key; those with 0 get the
    // address whose key equals their matchcode. Without sharing, neither condition is added and
    // the key join applies to the whole company.
    if (shared) {
        lines << u" AND P.Anschriftsverb_Art = 1 "_s << u"UNION ALL"_s << s.pieces[0] << s.pieces[1]
              << s.pieces[2] << s.pieces[3] << s.from2
              << (group == TGroup::MsSql ? u"WHERE P.Matchcode = A.Anschriften_SL"_s
                                         : u"WHERE P.MATCHCODE = A.Anschriften_SL"_s)
              << u" AND P.Firmennummer = "_s + num(firma) << u" AND Belegnummer=0"_s
              << u" AND P.Anschriftsverb_Art = 0 "_s;
        // Each half of a union has its own WHERE, so the kind must be repeated here; otherwise the
        // second half would bring in the other kind of account.
        if (!kind.isEmpty())
            lines << kindLine;
    }
    return lines;
}

// Reads the account table without any address. Columns 0 to 2 are the same as in the full query,
// so TPersonenRows finds kind and number at the same positions; column 3 is the matchcode.
QStringList personenKurzSql(TGroup group, int firma, const QString &kind)
{
    QStringList lines;
    QString kindLine;
    switch (group) {
    case TGroup::Isam:
        lines << u"SELECT P.FIRMENNUMMER, P.PERSKTO_SA, P.PERSKTO_NR, P.MATCHCODE "_s
              << u"FROM ANPER P "_s << Format(u"WHERE (P.FIRMENNUMMER=%D) "_s, {firma});
        kindLine = u" AND P.PERSKTO_SA = "_s + kind;
        break;
    case TGroup::MsSql:
    case TGroup::MySql:
        lines << u"SELECT P.Firmennummer, P.Perskto_SA, P.Perskto_NR, P.Matchcode FROM "
                 u"Personenkonto P "_s
              << Format(u"WHERE P.Firmennummer=%d "_s, {firma});
        kindLine = u" AND P.Perskto_SA = '"_s + kind + u'\'';
        break;
    case TGroup::Oracle:
        lines << u"SELECT P.FIRMENNUMMER, P.PERSKTO_SA, P.PERSKTO_NR, P.MATCHCODE FROM "
                 u"PERSONENKONTO P "_s
              << Format(u"WHERE P.Firmennummer = %d "_s, {firma});
        kindLine = u" AND P.PersKto_SA = "_s + kind;
        break;
    case TGroup::Informix:
        lines << u"SELECT P.FIRMENNUMMER, P.PERSKTO_SA, P.PERSKTO_NR, P.MATCHCODE FROM "
                 u"PERSONENKONTO P "_s
              << Format(u"WHERE P.Firmennummer=%d "_s, {firma});
        kindLine = u" AND P.PersKto_SA = "_s + kind;
        break;
    case TGroup::Db2:
        lines << u"SELECT P.FIRMENNUMMER, P.PERSKTO_SA, P.PERSKTO_NR, P.MATCHCODE FROM "
                 u"Personenkonto P "_s
              << Format(u"WHERE P.Firmennummer=%d "_s, {firma});
        kindLine = u" AND P.PersKto_SA = '"_s + kind + u'\'';
        break;
    case TGroup::None:
        return {};
    }
    if (!kind.isEmpty())
        lines << kindLine;
    return lines;
}

QStringList checkOpSql(TDatasourceType kind, int firma, int konto, double belegnummer)
{
    // Splits the account for the relational tables, which store kind and number apart: 100004711
    // gives kind 1 and number 4711. The ISAM text compares the whole number.
    const int satzart = konto / 100000000;
    const int nummer = konto % 100000000;
    // The document number is a double; "%.0f" writes it without decimals or an exponent, as large
    // numbers would otherwise get.
    const QString beleg = Format(u"%.0f"_s, {belegnummer});
    switch (DatasourceGroupOf(kind)) {
    case TGroup::Isam:
        return {u"SELECT count(1) FROM FBOPS O WHERE "_s,
                u"( O.FIRMENNUMMER="_s + num(firma) + u" and O.SATZART= 0 and O.KONTO_NR="_s +
                    num(konto) + u" and O.BELEGNUMMER="_s + beleg + u" ) or "_s,
                u"( O.FIRMENNUMMER="_s + num(firma) + u" and O.SATZART=10 and O.KONTO_NR="_s +
                    num(konto) + u" and O.BELEGNUMMER="_s + beleg + u" )    "_s};
    case TGroup::MsSql:
    case TGroup::Oracle:
    case TGroup::Db2:
    case TGroup::MySql:
    case TGroup::Informix: {
        const QString sa = u"'"_s + num(satzart) + u"'"_s;
        const QString first = Format(u"( O.FIRMENNUMMER=%d and O.SATZART= 0 and O.KONTO_SA=%s and "
                                     u"O.KONTO_NR=%d and O.Belegnummer=%.0f ) or "_s,
                                     {firma, sa, nummer, belegnummer});
        const QString second = Format(u"( O.FIRMENNUMMER=%d and O.SATZART=10 and O.KONTO_SA=%s and "
                                      u"O.KONTO_NR=%d and O.Belegnummer=%.0f )    "_s,
                                      {firma, sa, nummer, belegnummer});
        if (DatasourceGroupOf(kind) == TGroup::Informix)
            return {u"SELECT count(O.FIRMENNUMMER) FROM Offene_Posten O WHERE "_s, first, second};
        // The brackets around the two alternatives are needed because AND binds more tightly than
        // OR: without them the amount condition would apply to the second alternative alone. The
        // ISAM and Informix texts have no such condition and need no brackets.
        return {u"SELECT count(1) FROM Offene_Posten O WHERE ( "_s, first, second,
                u" ) and O.EW_BETRAG<>0"_s};
    }
    case TGroup::None:
        return {};
    }
    return {};
}

// ---- The read of one list ------------------------------------------------------------------

void kontenTraceIfActive(int kind, const QString &text, const QString &detail = QString())
{
    if (TraceActive)
        TraceMsg(kind, 0, text, detail);
}

// An integer column, 0 when it cannot be read as one.
int intOrZero(const TField &field)
{
    try {
        return field.AsInteger();
    } catch (const Exception &) {
        return 0;
    }
}

// Carries one read across several companies: readCompany is called for each, then finish once. In
// between it remembers whether the read was stopped and which companies failed. It holds the
// options by reference, so they must outlive it.
class TAccountRead
{
public:
    TAccountRead(TDatabase &db, const TKontenReadOptions &options, QString routine)
        : m_db(db), m_options(options), m_routine(std::move(routine))
    {}

    bool stopRequested() const
    {
        // Two flags can stop a read: the unit-wide one and the one the caller may pass in the
        // options. Relaxed loads are enough, since the flags announce no other data.
        return kontenState().aborted.load(std::memory_order_relaxed) ||
               (m_options.Stop && m_options.Stop->load(std::memory_order_relaxed));
    }

    // Runs the query; rowReader gets each row while no stop is asked for. A query that
    // cannot be opened or a fetch that fails is traced and marks the company as failed.
    template <typename RowReader>
    void readCompany(int firma, const QStringList &lines, RowReader &&rowReader)
    {
        // After a stop, the remaining companies of the caller's loop end here without a query, as
        // long as the flag stays set.
        if (stopRequested()) {
            m_aborted = true;
            return;
        }
        TQuery query(&m_db);
        SetQueryText(query, lines);
        try {
            OpenQuery(query);
        } catch (const Exception &e) {
            // A company that fails is noted and the read goes on with the next, so the list still
            // holds the companies that could be read.
            kontenTraceIfActive(tkErrorSQL, m_routine + u": "_s + e.Message(), query.SQL().Text());
            m_failedCompanies.append(firma);
            return;
        }
        // The column objects are collected once for each query, so the row readers can index them
        // directly for every row.
        std::vector<TField *> fields;
        fields.reserve(size_t(query.FieldCount()));
        for (int i = 0; i < query.FieldCount(); ++i)
            fields.push_back(&query.Fields(i));
        while (!query.Eof()) {
            // The hook runs before the stop test, so a stop requested inside it takes effect
            // before the current row is read.
            if (m_options.RowHook)
                m_options.RowHook();
            if (stopRequested()) {
                m_aborted = true;
                return;
            }
            // Called outside the try block: an exception that left the row reader would end the
            // whole read instead of counting as a failed company. The readers therefore handle
            // conversion errors of a row themselves.
            rowReader(fields);
            try {
                query.Next();
            } catch (const Exception &e) {
                // The rows fetched before the failure stay in the list; finish reports it as
                // incomplete.
                kontenTraceIfActive(tkErrorSQL, m_routine + u": "_s + e.Message(),
                                    query.SQL().Text());
                m_failedCompanies.append(firma);
                return;
            }
        }
    }

    void traceRowError(const Exception &e) const
    {
        kontenTraceIfActive(tkError, m_routine + u": "_s + e.Message());
    }

    // Sorts the list by account and records how the read ended.
    TKontenReadStatus finish(TKontenList &list, int firmaVon, int firmaBis, const QString &noun)
    {
        // Sorting is done for an incomplete list as well, so that it can be shown and searched
        // like a complete one.
        list.SetSortOrder(sokontoAscending);
        list.SetSortBy(ktoKontonummer);
        list.SortList();
        // A stop is reported in preference to failed companies, even when both happened.
        if (m_aborted) {
            list.SetReadStatus(TKontenReadStatus::Aborted,
                               u"Das Lesen der "_s + noun +
                                   u" wurde abgebrochen; die Liste ist unvollständig."_s);
        } else if (!m_failedCompanies.isEmpty()) {
            QStringList numbers;
            for (int firma : m_failedCompanies)
                numbers.append(num(firma));
            // For failed companies 3 and 7 of the debtors the text begins "Die Debitoren der
            // Firmen 3, 7 konnten nicht gelesen werden".
            list.SetReadStatus(
                TKontenReadStatus::Failed,
                u"Die "_s + noun + (numbers.size() == 1 ? u" der Firma "_s : u" der Firmen "_s) +
                    numbers.join(u", "_s) +
                    u" konnten nicht gelesen werden; die Liste ist unvollständig."_s);
        } else {
            // The range is recorded for a complete read alone. The cache tests compare it with the
            // requested range, so an aborted or failed read does not mark its range as loaded.
            list.FirmennummerVon = firmaVon;
            list.FirmennummerBis = firmaBis;
            list.SetReadStatus(TKontenReadStatus::Complete);
        }
        return list.ReadStatus();
    }

    const TKontenReadOptions &options() const { return m_options; }

private:
    TDatabase &m_db;
    const TKontenReadOptions &m_options;
    QString m_routine;
    bool m_aborted = false;
    QList<int> m_failedCompanies;
};

// The companies of the range that the list knows, in ascending order.
QList<TKontenFirma> companiesInRange(const QList<TKontenFirma> &companies, int von, int bis)
{
    // Companies that do not exist in the list are not queried, however wide the range is; a range
    // whose start lies above its end gives nothing.
    QList<TKontenFirma> result;
    for (const TKontenFirma &c : companies) {
        if (c.Firmennummer >= von && c.Firmennummer <= bis)
            result.append(c);
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const TKontenFirma &a, const TKontenFirma &b) {
                         return a.Firmennummer < b.Firmennummer;
                     });
    return result;
}

QList<TKontenFirma> knownCompanies()
{
    // Copies the few settings a read needs, so that it holds no pointers into the company list,
    // which the next InitFirmen32 frees.
    QList<TKontenFirma> result;
    if (TFirmenList *list = GetCompanies()) {
        for (int i = 0; i < list->Count(); ++i)
            result.append(KontenFirmaOf(*list->Items(i)));
    }
    return result;
}

QString personenNoun(int satzart)
{
    // Only used for the wording of the read status; a kind other than 1 or 2, such as 0 for both,
    // is named in general terms.
    return satzart == 1 ? u"Debitoren"_s : satzart == 2 ? u"Kreditoren"_s : u"Personenkonten"_s;
}

// ---- General-ledger accounts --------------------------------------------------------------

void readSachkontoRow(TAccountRead &read, const std::vector<TField *> &f,
                      const TKontenFirma &company, TKontenList &list)
{
    auto item = std::make_unique<TKontenListItem>();
    // Taken from the company being read, not from column 0: with shared accounts the row belongs
    // to company 0.
    item->Firmennummer = quint16(company.Firmennummer);
    try {
        item->Kontenart = quint16(intOrZero(*f[1]));
        item->Kontonummer = intOrZero(*f[2]);
        item->Bezeichnung = f[3]->AsString();
        item->Matchcode = f[4]->AsString();
        item->KostenrechnungSZ = intOrZero(*f[5]) != 0;
        item->UStSchl = qint16(intOrZero(*f[6]));
        const int group = intOrZero(*f[7]);
        // Groups 1 to 4 set the flag; 0, which also stands for an unreadable value, and 5 upwards
        // do not.
        item->OhneUst = group >= 1 && group <= 4;
        item->FixKST = intOrZero(*f[8]);
        // Turns number * 10 + kind into the form the cost-object list uses: 47112 / 10 + 2 *
        // 100000000 = 200004711. Without KORESatzart the value is kept as read.
        if (company.KORESatzart)
            item->FixKST = item->FixKST / 10 + (item->FixKST % 10) * 100000000;
        item->Menge = int(ParseIntOrZero(f[9]->AsString()));
        item->Mengeneinheit = f[10]->AsString();
        item->KonzernKontoNr = intOrZero(*f[11]);
        item->A_Sortierbegriff1 = f[12]->AsString();
        item->A_Sortierbegriff2 = f[13]->AsString();
        // Unlike the columns read through intOrZero, a conversion error here goes to the catch
        // below, and the account is left out after a trace.
        item->PositionBWA = qint16(f[14]->AsInteger());
        item->FinanzplanGruppe = f[15]->AsString();
        item->BuchSperrDatVon = FieldToDateTime(*f[16]);
        item->BuchSperrDatBis = FieldToDateTime(*f[17]);
        item->Loeschdatum = FieldToDateTime(*f[18]);
        if (item->BuchSperrDatVon != 0 || item->BuchSperrDatBis != 0) {
            // always traced: a locked account surprises users most
            TraceMsg(
                tkOther, 0,
                Format(u"Sachkontensperre auf %s: Sperrdat von %s [%s] bis %s [%s]"_s,
                       {KontoToStr(item->Kontonummer, true), DateToStr(item->BuchSperrDatVon),
                        f[16]->AsString(), DateToStr(item->BuchSperrDatBis), f[17]->AsString()}));
        }
    } catch (const Exception &e) {
        read.traceRowError(e);
        return;
    }
    // Reached only when the columns were read without an exception, so no half-filled account gets
    // into the list.
    list.Add(std::move(item));
}

TKontenReadStatus readSachkonten(TDatabase &db, const QList<TKontenFirma> &companies, int von,
                                 int bis, TKontenList &list, const TKontenReadOptions &options,
                                 bool ohneKlasse9, bool ohneTageskonten)
{
    TAccountRead read(db, options, kKontenUnit + u".GetSachkonten"_s);
    for (const TKontenFirma &company : companiesInRange(companies, von, bis)) {
        // Companies sharing the general-ledger accounts read those of company 0. If 3 and 5 both
        // share them, the query runs twice and the list holds each account once under 3 and once
        // under 5.
        const int queried = company.UebergrSachkonten ? 0 : company.Firmennummer;
        read.readCompany(
            company.Firmennummer,
            sachkontenSql(options.Kind, queried, ohneKlasse9, ohneTageskonten),
            [&](const std::vector<TField *> &f) { readSachkontoRow(read, f, company, list); });
    }
    return read.finish(list, von, bis, u"Sachkonten"_s);
}

// ---- Personal accounts ----------------------------------------------------------------

// Reads one row of either personal-account query into an item of the list.
class TPersonenRows
{
public:
    // Made anew for each company, because the accounts already seen are remembered by number
    // alone.
    TPersonenRows(TAccountRead &read, TKontenList &list, const TKontenFirma &company, bool isam,
                  bool kurz)
        : m_read(read), m_list(list), m_company(company), m_isam(isam), m_kurz(kurz)
    {}

    void operator()(const std::vector<TField *> &f)
    {
        int kontonummer = 0;
        try {
            // The ISAM number already includes the kind; elsewhere it is added, so kind 1 and
            // number 4711 give 100004711. A row whose number cannot be read is traced and skipped
            // before an item exists.
            kontonummer =
                m_isam ? f[2]->AsInteger() : f[2]->AsInteger() + f[1]->AsInteger() * 100000000;
        } catch (const Exception &e) {
            m_read.traceRowError(e);
            return;
        }
        // A company that shares addresses may list an account twice; the later row fills
        // the item again. Looked up in a hash: the list may hold tens of thousands.
        TKontenListItem *item = nullptr;
        if (m_company.UebergrAnschrift)
            item = m_seen.value(kontonummer, nullptr);
        const bool isNew = item == nullptr;
        if (isNew) {
            item = m_list.Add(std::make_unique<TKontenListItem>());
            if (m_company.UebergrAnschrift)
                m_seen.insert(kontonummer, item);
        }
        item->Firmennummer = quint16(m_company.Firmennummer);
        item->Kontonummer = kontonummer;
        item->Satzart = quint16(kontonummer / 100000000);
        // The short query has just the matchcode, which stands in for name and short address too.
        // The item gets no address object.
        if (m_kurz) {
            try {
                item->Bezeichnung = f[3]->AsString();
                item->Kurzanschrift = item->Bezeichnung;
                item->Matchcode = item->Bezeichnung;
            } catch (const Exception &e) {
                m_read.traceRowError(e);
            }
            return;
        }
        readColumns(*item, f);
        // The address is built on the side and attached when complete, so an account met before
        // keeps its earlier address if this row fails.
        auto adresse = std::make_unique<TAdresse>();
        try {
            fillAddress(*adresse, *item, f);
        } catch (const Exception &) {
            // the row goes without a trace; an account found earlier keeps what it had
            if (isNew) {
                // The hash entry has to go together with the item; otherwise a later row with the
                // same number would write to a deleted one. The item was just added at the end, so
                // the last index is the right one.
                m_seen.remove(kontonummer);
                m_list.Delete(m_list.Count() - 1);
            }
            return;
        }
        item->Adresse = std::move(adresse);
    }

private:
    void readColumns(TKontenListItem &item, const std::vector<TField *> &f)
    {
        // One try block covers the whole row: the first column that fails is traced, and the
        // columns after it are not read. The account itself stays in the list.
        try {
            // ISAM keeps the name in two columns, NAME_1 and NAME_1_B at position 35; they are
            // joined without a blank.
            item.Bezeichnung = m_isam ? f[3]->AsString() + f[35]->AsString() : f[3]->AsString();
            item.Kurzanschrift = f[4]->AsString();
            item.Matchcode = f[5]->AsString();
            item.ZahlKond = qint16(f[6]->AsInteger());
            item.UStSchl = qint16(f[7]->AsInteger());
            item.Waehrung = qint16(f[8]->AsInteger());
            item.Kontenart = quint16(f[9]->AsInteger());
            item.A_Sortierbegriff1 = f[21]->AsString();
            // Column 22 is A_Sortierbegriff3 in the full personal-account queries, so this field
            // has another source than its namesake in the general-ledger list.
            item.A_Sortierbegriff2 = f[22]->AsString();
            if (m_isam) {
                // a number field filled with blanks reads as 202020202
                const int fix = intOrZero(*f[23]);
                // The last digit is cut off on ISAM: 12345670 becomes 1234567. The relational
                // query delivers the composed number, which is taken unchanged.
                item.FixSachkonto = fix == 202020202 ? 0 : fix / 10;
            } else {
                item.FixSachkonto = f[23]->AsInteger();
            }
            item.Loeschdatum = FieldToDateTime(*f[24]);
            item.BuchSperrDatVon = FieldToDateTime(*f[25]);
            item.BuchSperrDatBis = FieldToDateTime(*f[26]);
            const QString ford = f[29]->AsString();
            // An empty column becomes a blank, since taking the first character of an empty string
            // is not allowed.
            item.FordVerbindlSZ = ford.isEmpty() ? QChar(u' ') : ford.at(0);
            item.Vertrieb_Eink_Nr = f[30]->AsString();
            item.Profitcenter = f[31]->AsInteger();
            item.Verkaufsbezirk = f[32]->AsString();
            item.Bank1Konto = f[33]->AsString();
            item.Bank1BLZ = f[34]->AsString();
            // The extra name column of the ISAM query moves IBAN and BIC up by one, from 35 and 36
            // to 36 and 37.
            item.Bank1IBAN = f[m_isam ? 36 : 35]->AsString();
            item.Bank1BIC = f[m_isam ? 37 : 36]->AsString();
        } catch (const Exception &e) {
            m_read.traceRowError(e);
        }
    }

    static void fillAddress(TAdresse &a, const TKontenListItem &item,
                            const std::vector<TField *> &f)
    {
        // Uses the name readColumns has put into the item, including the joined ISAM halves, so
        // readColumns must have run before.
        a.Name1 = item.Bezeichnung;
        a.Name2 = f[10]->AsString();
        a.Abteilung = f[11]->AsString();
        a.PLZ_Postfach = f[12]->AsString().trimmed();
        a.Postfach = f[13]->AsString();
        a.Strasse = f[14]->AsString();
        a.PLZ = f[15]->AsString().trimmed();
        a.Ort1 = f[16]->AsString();
        a.Ort2 = f[17]->AsString();
        // Trimmed and put into capitals, so " de " and "DE" compare as equal.
        a.Land = f[18]->AsString().trimmed().toUpper();
        a.Telefon1 = f[19]->AsString();
        a.Telefon2 = f[20]->AsString();
        a.Kundengruppe = qint16(f[27]->AsInteger());
        a.Zahlgruppe = qint16(f[28]->AsInteger());
    }

    TAccountRead &m_read;
    TKontenList &m_list;
    const TKontenFirma &m_company;
    const bool m_isam;
    const bool m_kurz;
    // Filled only for companies that share addresses. The pointers refer to items owned by the
    // list, so an item must not be deleted while its entry remains.
    QHash<int, TKontenListItem *> m_seen;
};

// Connects the unit's database when it does not keep its connection; false (after the
// message) when it is not connected.
bool connectUnitDatabase()
{
    TKontenState &st = kontenState();
    MORVEK_CHECK_RETURN(st.database, false);
    return ConnectOnDemand(*st.database, kKontenNotConnected);
}

void readPersonenCache(int von, int bis, std::unique_ptr<TKontenList> &list, int satzart, bool kurz)
{
    if (!list)
        list = std::make_unique<TKontenList>();
    // A list whose recorded range equals the request is used as it stands, without checking the
    // connection. A range that merely lies within the recorded one is read anew.
    if (list->FirmennummerVon == von && list->FirmennummerBis == bis)
        return;
    // Without a connection the list keeps its contents and its recorded range.
    if (!connectUnitDatabase())
        return;
    const QList<TKontenFirma> companies = knownCompanies();
    TKontenReadOptions options;
    options.Kind = CurrentDatasourceType();
    options.Satzart = satzart;
    options.Kurz = kurz;
    ReadPersonenkonten(*kontenState().database, companies, von, bis, *list, options);
}

// Shared by GetDebitoren and GetKreditoren. Exceptions are traced and go no further, and List is
// set in any case, so the caller must look at the read status to learn whether the accounts are
// complete.
void readCache(int von, int bis, TKontenList *&List, std::unique_ptr<TKontenList> &cache,
               int satzart, bool kurz, const QString &routine)
{
    try {
        readPersonenCache(von, bis, cache, satzart, kurz);
    } catch (const std::exception &e) {
        kontenTraceIfActive(tkError, routine + u": "_s + ExceptionText(e));
    }
    if (!cache)
        cache = std::make_unique<TKontenList>();
    List = cache.get();
}

TKontenList &cacheOf(std::unique_ptr<TKontenList> &cache)
{
    if (!cache)
        cache = std::make_unique<TKontenList>();
    return *cache;
}

} // namespace

// ---- Entries -------------------------------------------------------------------------------

void InitKontenstamm32(const QString &SettingsKey, TMorvekApp App, TDatabase *Database)
{
    Q_UNUSED(SettingsKey);
    Q_UNUSED(App);
    TKontenState &st = kontenState();
    // The filters and the abort flag keep their values; only DoneKontenstamm32 resets them as
    // well. Raising the generation tells holders of older results that the lists were dropped.
    st.database = Database;
    st.sachkonten.reset();
    st.debitoren.reset();
    st.kreditoren.reset();
    ++st.generation;
}

void DoneKontenstamm32()
{
    kontenState().Reset();
}

TDatabase *KontenDatabase()
{
    return kontenState().database;
}

int KontenCacheGeneration()
{
    return kontenState().generation;
}

void SetSachkontenFilter(bool OhneKlasse9, bool OhneTageskonten)
{
    kontenState().ohneKlasse9 = OhneKlasse9;
    kontenState().ohneTageskonten = OhneTageskonten;
}

void AbortKontenRead()
{
    // The flag stays set until ResetKontenRead or DoneKontenstamm32, so reads started in the
    // meantime end before their first query. notify_all wakes threads that wait on the atomic.
    kontenState().aborted.store(true);
    kontenState().aborted.notify_all();
}

void ResetKontenRead()
{
    kontenState().aborted.store(false);
    // Notifies as well, since a thread may be waiting for the flag to be cleared.
    kontenState().aborted.notify_all();
}

bool KontenReadAborted()
{
    return kontenState().aborted.load();
}

const std::atomic<bool> &KontenReadAbortFlag()
{
    // Hands out the flag itself, not its value, so that a caller can wait on it or go on watching
    // it.
    return kontenState().aborted;
}

void GetSachkonten(int FirmaVon, int FirmaBis, TKontenList *&List)
{
    TKontenState &st = kontenState();
    TKontenList &cache = cacheOf(st.sachkonten);
    if (cache.FirmennummerVon == FirmaVon && cache.FirmennummerBis == FirmaBis) {
        List = &cache;
        return;
    }
    // Tested before the cache is cleared: without a connection the earlier accounts remain and
    // List is left as it was.
    if (!connectUnitDatabase())
        return;
    // Fetched before Clear, because reading the company list can raise; the cached accounts then
    // survive.
    const QList<TKontenFirma> companies = knownCompanies();
    cache.Clear();
    TKontenReadOptions options;
    options.Kind = CurrentDatasourceType();
    // The status returned is not passed on; it is also stored in the list, where callers can find
    // it. Exceptions reach the caller, unlike in GetDebitoren and GetKreditoren.
    readSachkonten(*st.database, companies, FirmaVon, FirmaBis, cache, options, st.ohneKlasse9,
                   st.ohneTageskonten);
    List = &cache;
}

void GetPersonenkontenIntern(int FirmaVon, int FirmaBis, std::unique_ptr<TKontenList> &List,
                             int Kind)
{
    // Works on a list the caller owns, created here when the pointer is empty. Exceptions are not
    // caught, and a kind of 0 reads debtors and creditors together.
    readPersonenCache(FirmaVon, FirmaBis, List, Kind, false);
}

void GetPersonenkontenKurz(int FirmaVon, int FirmaBis, std::unique_ptr<TKontenList> &List, int Kind)
{
    readPersonenCache(FirmaVon, FirmaBis, List, Kind, true);
}

void GetDebitoren(int FirmaVon, int FirmaBis, TKontenList *&List, bool Kurz)
{
    readCache(FirmaVon, FirmaBis, List, kontenState().debitoren, 1, Kurz,
              kKontenUnit + u".GetDebitoren"_s);
}

void GetKreditoren(int FirmaVon, int FirmaBis, TKontenList *&List, bool Kurz)
{
    readCache(FirmaVon, FirmaBis, List, kontenState().kreditoren, 2, Kurz,
              kKontenUnit + u".GetKreditoren"_s);
}

TKontenList &SachkontenCache()
{
    // Gives access without reading: before the first read the list is created empty, so the
    // reference can be used at once.
    return cacheOf(kontenState().sachkonten);
}

TKontenList &DebitorenCache()
{
    return cacheOf(kontenState().debitoren);
}

TKontenList &KreditorenCache()
{
    return cacheOf(kontenState().kreditoren);
}

bool CheckOP(int Firma, int Konto, double Belegnummer)
{
    // False therefore means either that no open item was found or that there is no connection.
    if (!connectUnitDatabase())
        return false;
    // the user waits for it (the invoice save checks with it): a silent server ends it after the
    // short wait
    TQuery query(&kontenState().database->ShortWaits());
    SetQueryText(query, checkOpSql(CurrentDatasourceType(), Firma, Konto, Belegnummer));
    try {
        OpenQuery(query);
        return !query.Eof() && query.Fields(0).AsInteger() > 0;
    } catch (const Exception &e) {
        kontenTraceIfActive(tkErrorSQL, kKontenUnit + u".CheckOP: "_s + e.Message(),
                            query.SQL().Text());
        // Raised again after the trace, so that a failed check is not taken for "no open item".
        throw;
    }
}

TKontenFirma KontenFirmaOf(const TFirmenListItem &company)
{
    // A plain copy of the four settings the account reads use, independent of the lifetime of the
    // company item.
    TKontenFirma result;
    result.Firmennummer = company.Firmennummer;
    result.UebergrAnschrift = company.UEBERGR_ANSCHRIFT;
    result.UebergrSachkonten = company.UEBERGR_SACHKONTEN;
    result.KORESatzart = company.KORESatzart;
    return result;
}

TKontenReadStatus ReadPersonenkonten(TDatabase &db, const QList<TKontenFirma> &Companies,
                                     int FirmaVon, int FirmaBis, TKontenList &List,
                                     const TKontenReadOptions &Options)
{
    // Empties the list first and does not look at its recorded range, so each call queries the
    // database. Apart from the abort flag, no state of the unit is used: database, companies and
    // datasource kind come from the caller.
    List.Clear();
    TAccountRead read(db, Options, kKontenUnit + u".GetPersonenkontenIntern"_s);
    const bool isam = DatasourceGroupOf(Options.Kind) == TGroup::Isam;
    for (const TKontenFirma &company : companiesInRange(Companies, FirmaVon, FirmaBis)) {
        // Passed on by reference, so the accounts it remembers last for all rows of this company
        // and end with it.
        TPersonenRows rows(read, List, company, isam, Options.Kurz);
        read.readCompany(company.Firmennummer,
                         PersonenkontenSql(Options.Kind, company.Firmennummer, Options.Satzart,
                                           Options.Kurz, company.UebergrAnschrift),
                         rows);
    }
    return read.finish(List, FirmaVon, FirmaBis, personenNoun(Options.Satzart));
}

QStringList PersonenkontenSql(TDatasourceType Kind, int Firma, int Satzart, bool Kurz,
                              bool UebergrAnschrift)
{
    // Kind 0 becomes an empty text, which the builders take as "no filter": debtors and creditors
    // are then read together.
    const QString kind = Satzart != 0 ? num(Satzart) : QString();
    const TGroup group = DatasourceGroupOf(Kind);
    // The short text ignores UebergrAnschrift, because it joins no address table.
    return Kurz ? personenKurzSql(group, Firma, kind)
                : personenFullSql(group, Firma, kind, UebergrAnschrift);
}
