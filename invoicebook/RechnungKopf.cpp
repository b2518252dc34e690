/*
 * Holds the rules for one invoice head: the sign of its amounts, the reading of typed amounts and
 * periods, whether it was changed, and whether its voucher already exists. The sign functions
 * build on BetragSign, which folds the stored key and looks up the sign of its kind. TRechnungKopf
 * is filled by StartAppend or Load; both set Row and OldRow alike, so a later edit of Row shows up
 * as a difference. TBelegExists works apart from that state and keeps its last database answer
 * between calls.
 */
#include "invoicebook/RechnungKopf.h"

#include "foundation/UtMath.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uRegistry.h"
#include "foundation/uTrace.h"
#include "invoicebook/Startup.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Database.h"
#include "platform/ExceptionText.h"
#include "platform/SysUtils.h"

#include <cmath>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

// ---- Sign rules -------------------------------------------------------------------------

int BuchungsartSign(int kind)
{
    // The position in the table is the kind, so the order must not change: index 3 is +1, index 4
    // is -1. Index 0 holds 0, the same answer as for a kind outside the table.
    static constexpr int kSigns[] = {0, +1, -1, +1, -1, -1, +1, +1, -1, -1, +1};
    return kind >= 0 && kind <= 10 ? kSigns[kind] : 0;
}

// Key 4 folds to 4 and gives +1 * -1 = -1. Its reversal 96 folds to -4 and gives -1 * -1 = +1, the
// opposite side. A key whose kind has no sign gives 0.
int BetragSign(int storedKey)
{
    const int folded = NormalizeBuchungsschluessel(storedKey);
    return FloatSign(folded) * BuchungsartSign(std::abs(folded));
}

int ZeilenVZ(int storedKey)
{
    return -BetragSign(storedKey);
}

// The sign of the amount passed in is dropped, so applying this twice changes nothing more: key 4
// turns both 119 and -119 into -119, key 96 turns them into +119. A key with sign 0 makes the
// amount 0.
double HeadAmount(int storedKey, double amount)
{
    return BetragSign(storedKey) * std::fabs(amount);
}

// The product is -1 only when one key is positive and the other negative: 3 to 4 switches, 96 to 3
// does not, since both are +1. A key with sign 0 on either side gives 0 and so counts as no
// switch.
bool SeiteWechselt(int oldStoredKey, int newStoredKey)
{
    return BetragSign(oldStoredKey) * BetragSign(newStoredKey) == -1;
}

// ---- Field texts ------------------------------------------------------------------------

int IntDateFromText(const QString &text)
{
    return DateToIntDate(ParseDateTimeOrZero(text));
}

double BetragFromText(const QString &text, bool autoDezimal)
{
    // The division applies only when the separator is absent: with automatic decimals "119" is
    // 1.19, while a text with the separator is taken as typed. The separator comes from the
    // current format settings.
    if (autoDezimal && !text.contains(FormatSettings().DecimalSeparator))
        return ParseFloatOrZero(text) / 100;
    return ParseFloatOrZero(text);
}

bool BetragImRahmen(double amount)
{
    return AmountInRange(amount);
}

QString BetragRahmenHinweis(const QString &feld)
{
    return AmountRangeMessage(feld);
}

QString BetragLesbarHinweis(const QString &feld, const QString &text)
{
    return feld + u": \u201e"_s + Trim(text) + u"\u201c ist kein gültiger Betrag."_s;
}

QString KontoLesbarHinweis(const QString &feld, const QString &text)
{
    return feld + u": \u201e"_s + Trim(text) + u"\u201c ist keine gültige Nummer."_s;
}

// Splits at the first point and writes to period only on success, so the caller's value survives a
// refusal. With the current year 2024, "3" gives 202403; "3.7" gives 200703 and "13.99" gives
// 199913.
bool PeriodeAusText(const QString &text, int currentYear, int &period)
{
    QString t = Trim(text);
    const int point = t.indexOf(u'.');
    QString monthText = point < 0 ? t : t.left(point);
    QString yearText = point < 0 ? QString() : t.mid(point + 1);
    // Covers both a missing point and a point with nothing after it.
    if (yearText.isEmpty())
        yearText = QString::number(currentYear);
    bool okMonth = false, okYear = false;
    const int month = monthText.toInt(&okMonth);
    int year = yearText.toInt(&okYear);
    if (!okMonth || !okYear || yearText.size() > 4 || month < 1 || month > 15 || year < 0)
        return false;
    // The order of the two steps matters: a year below 50 is lifted above 2000 first, so the next
    // test catches only 50 to 99. Years from 100 on stay as typed.
    if (year < 50)
        year += 2000;
    if (year < 100)
        year += 1900;
    period = year * 100 + month;
    return true;
}

QString PeriodText(int period)
{
    // The inverse of the packing year * 100 + month: 202403 splits into 3 and 2024 and shows as
    // 03.2024.
    return Format(u"%2.2d.%4.4d"_s, {period % 100, period / 100});
}

// ---- The head ------------------------------------------------------------------------

bool SameRechnungRow(const TRechnungRow &a, const TRechnungRow &b)
{
    // Modified() rests on this comparison, so a column added to TRechnungRow has to be added here
    // too, or its changes go unnoticed. Amounts are compared exactly, which works because OldRow
    // starts as a copy of Row.
    return a.LfdNr == b.LfdNr && a.Firmennummer == b.Firmennummer && a.KontoNr == b.KontoNr &&
           a.KST == b.KST && a.BelegDat == b.BelegDat && a.FaelligDat == b.FaelligDat &&
           a.Gegenkonto == b.Gegenkonto && a.BuchDat == b.BuchDat && a.IsDM == b.IsDM &&
           a.UstSchluessel == b.UstSchluessel && a.ZahlkondSchluessel == b.ZahlkondSchluessel &&
           a.Zuordnungstext == b.Zuordnungstext && a.Fremdbelegnummer == b.Fremdbelegnummer &&
           a.Status == b.Status && a.Buchungsschluessel == b.Buchungsschluessel &&
           a.Bruttobetrag == b.Bruttobetrag && a.UStProz == b.UStProz &&
           a.Steuerbetrag == b.Steuerbetrag && a.Buchungsperiode == b.Buchungsperiode &&
           a.Valutadatum == b.Valutadatum && a.KopfsatzLfdNr == b.KopfsatzLfdNr &&
           a.Buchungstext == b.Buchungstext && a.Filiale == b.Filiale &&
           a.BetragSkontofaehig == b.BetragSkontofaehig && a.Kasse == b.Kasse &&
           a.Waehrung == b.Waehrung && a.Kursdatum == b.Kursdatum && a.Kurs == b.Kurs &&
           a.FW_Betrag == b.FW_Betrag && a.Herkunft == b.Herkunft &&
           a.UebergabeDat == b.UebergabeDat && a.UebergabeNr == b.UebergabeNr && a.KTR == b.KTR &&
           a.HatBemerkung == b.HatBemerkung && a.Belegnummer == b.Belegnummer &&
           a.KTR_Ulx == b.KTR_Ulx && a.OhneWarenwert == b.OhneWarenwert && a.Menge == b.Menge &&
           a.Mengeneinheit == b.Mengeneinheit && a.Auftragsnummer == b.Auftragsnummer &&
           a.Lfd_Nr_Adresse == b.Lfd_Nr_Adresse && a.Aenderungsdatum == b.Aenderungsdatum &&
           a.Aenderungs_ID == b.Aenderungs_ID && a.Freigabe_ID == b.Freigabe_ID;
}

void TRechnungKopf::StartAppend(const TFirmenListItem *firma, int firmennummer, int kasse,
                                int kassenKonto)
{
    const TProgramSettings &settings = ProgramSettings();
    // The head is built in a local row and copied to both members at the end, so nothing of a
    // previously open head remains and Modified() starts as false.
    TRechnungRow row;
    row.LfdNr = -1;
    row.Firmennummer = firmennummer;
    row.KopfsatzLfdNr = 0;
    row.Kasse = kasse;
    row.BuchDat = DateToIntDate(Date());
    row.Status = u"0"_s;
    // firma may be null; the currency is then empty.
    row.Waehrung = firma ? firma->Hauswaehrung : QString();
    row.Herkunft = u"0"_s;
    row.UebergabeNr = 0;
    row.OhneWarenwert = u"0"_s;
    row.HatBemerkung = u"0"_s;
    // a cash desk books on its own account unless the program names a default
    row.Gegenkonto = kassenKonto > 0 ? settings.StandardGegenkonto : kassenKonto;
    // The period is in yyyymm form; without a stored setting it is 200011, November 2000.
    row.Buchungsperiode = GetHKLocalInteger(LumerantSection(), u"__VorerfassungBuchper"_s, 200011);
    row.UstSchluessel = 999;
    // The stored key is used only when all booking kinds are enabled; otherwise a new head is an
    // incoming invoice.
    row.Buchungsschluessel = settings.AlleBuchungsarten
                                 ? GetHKLocalInteger(LumerantSection(), u"__BS"_s, 4)
                                 : int(bsEingangsrechnung);
    Row = row;
    OldRow = row;
    IsNew = true;
}

bool TRechnungKopf::Load(TDatabase &db, int lfdNr)
{
    TQuery query(&db);
    query.SQL().Add(u"SELECT * FROM  LMRechnungen WHERE LfdNr = :LfdNr"_s);
    // Works on the finished SQL text, so it follows the last Add and precedes Open.
    MapDataSetTableNames(query);
    query.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
    query.Open();
    if (query.Eof())
        return false;
    Row = ReadRechnungRow(query);
    OldRow = Row;
    IsNew = false;
    return true;
}

int TRechnungKopf::FoldedKey() const
{
    return NormalizeBuchungsschluessel(Row.Buchungsschluessel);
}

bool TRechnungKopf::IsReversal() const
{
    return IstStornoSchluessel(Row.Buchungsschluessel);
}

// Needed after the booking key has changed, because the stored amount still carries the old key's
// sign. Only FW_Betrag is adjusted; Steuerbetrag keeps its value.
void TRechnungKopf::NormalizeBetragSign()
{
    Row.FW_Betrag = HeadAmount(Row.Buchungsschluessel, Row.FW_Betrag);
}

void TRechnungKopf::SetBrutto(double typed)
{
    Row.FW_Betrag = HeadAmount(Row.Buchungsschluessel, typed);
}

TDateTime TRechnungKopf::BelegDatum() const
{
    // A date of 0 stands for none.
    const TDateTime d = IntDateToDate(Row.BelegDat);
    return d == 0 ? Date() : d;
}

// ---- Duplicate vouchers ------------------------------------------------------------------

TBelegExists::TBelegExists(TDatabase &db)
    : CheckOP([](int firma, int konto, double beleg) { return ::CheckOP(firma, konto, beleg); }),
      m_db(db)
{}

TBelegExists::~TBelegExists() = default;

// Only the answer from the invoice table is remembered; the open-item look-up runs again on each
// call that gets that far.
bool TBelegExists::Check(const TRechnungRow &head)
{
    try {
        // The own LfdNr is part of the comparison because the query excludes that row, so the
        // answer holds for this head only.
        if (!m_known || m_firma != head.Firmennummer || m_beleg != head.Belegnummer ||
            m_key != head.Buchungsschluessel || m_konto != head.KontoNr || m_lfdNr != head.LfdNr) {
            // Cleared before the query runs, so a failure halfway cannot leave an old answer
            // marked as valid.
            m_known = false;
            TQuery query(&m_db.ShortWaits());
            query.SQL().Add(u"SELECT LfdNr FROM  LMRechnungen"_s);
            // KontoNr <> 0 makes account 0 match nothing, and KopfsatzLfdNr = 0 keeps the search
            // to heads, which carry 0 there.
            query.SQL().Add(u"WHERE Firmennummer = :Firmennummer AND Belegnummer = :Belegnummer "
                            u"AND Buchungsschluessel = :Buchungsschluessel AND KontoNr = "
                            u":KontoNr AND LfdNr <> :EigeneLfdNr AND KontoNr <> 0 AND "
                            u"KopfsatzLfdNr = 0"_s);
            MapDataSetTableNames(query);
            query.ParamByName(u"Firmennummer"_s).SetAsInteger(head.Firmennummer);
            query.ParamByName(u"Belegnummer"_s).SetAsFloat(head.Belegnummer);
            // The key is compared as stored, not folded, so an invoice with key 4 and its reversal
            // with 96 do not count as duplicates of each other.
            query.ParamByName(u"Buchungsschluessel"_s).SetAsInteger(head.Buchungsschluessel);
            query.ParamByName(u"KontoNr"_s).SetAsInteger(head.KontoNr);
            query.ParamByName(u"EigeneLfdNr"_s).SetAsInteger(head.LfdNr);
            query.Open();
            m_found = !query.Eof();
            m_known = true;
            m_firma = head.Firmennummer;
            m_beleg = head.Belegnummer;
            m_key = head.Buchungsschluessel;
            m_konto = head.KontoNr;
            m_lfdNr = head.LfdNr;
        }
        // A hit among the heads settles the question and spares the open-item look-up.
        if (m_found)
            return true;
        // With no function set, only the invoice table decides.
        return CheckOP && CheckOP(head.Firmennummer, head.KontoNr, head.Belegnummer);
    } catch (const std::exception &e) {
        // Also reached when the open-item look-up throws; the next call then queries the table
        // again. The caller cannot tell this false from a voucher that was not found.
        m_known = false;
        TraceMsg(tkError, 0, u"TfEditRechnung.BelegExists: "_s + ExceptionText(e));
        return false;
    }
}
