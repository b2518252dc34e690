/*
 * Collects the data for printing one invoice: the head row and its booking rows, copied from the
 * database into two memory datasets. Open reads the head first, because its discountable amount
 * enters the discount of each booking row. While the booking rows are copied, a function works out
 * the additional columns for the current row, such as names, due dates and amounts. Display texts
 * are attached after the copying, as they belong to the fields created there. BelegdruckTitel
 * stands apart and only forms a title from voucher numbers.
 */
#include "invoicebook/Belegdruck.h"

#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "platform/Database.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kBelegAmountFormat = u"#,##0.00"_s;
constexpr int kBelegKSTMask = 1023;

// One additional column of the booking rows; size is given for the text columns and 0 for the
// others.
struct TBelegCalcDef
{
    const char16_t *name;
    TFieldType type;
    int size;
};

// The order is binding: the values function in Open returns its list by position, without names. A
// new column needs its entry here and its value there at the same place, or the later columns
// receive the wrong data.
const TBelegCalcDef kBelegCalcDefs[] = {
    {u"Betrag", ftFloat, 0},
    {u"KontoBez", ftString, 120},
    {u"Adresse", ftString, 250},
    {u"KSTBez", ftString, 120},
    {u"KTRBez", ftString, 120},
    {u"GegenkontoBez", ftString, 150},
    {u"SkontoProzent", ftFloat, 0},
    {u"SkontoProzent2", ftFloat, 0},
    {u"SkontoDat", ftDateTime, 0},
    {u"SkontoDat2", ftDateTime, 0},
    {u"NettoDat", ftDateTime, 0},
    {u"Zahlungskondition", ftString, 120},
    {u"SkontoBetrag", ftFloat, 0},
    {u"SkontoBetrag2", ftFloat, 0},
    {u"Waehrungskurs", ftFloat, 0},
    {u"SteuerbetragMinus", ftFloat, 0},
    {u"Firmenbezeichnung", ftString, 80},
    {u"Benutzername", ftString, 40},
    {u"Rechnungswaehrung", ftString, 3},
    {u"Faelligkeit", ftDateTime, 0},
};

// The stored columns under their own spelling (a file database gives them in capitals).
QString BelegColumnName(const QString &name)
{
    // Compared without regard to case, so "BELEGDAT" is given the spelling in RechnungColumns. A
    // column not listed there keeps the name the query gave it.
    for (const QString &column : RechnungColumns())
        if (column.compare(name, Qt::CaseInsensitive) == 0)
            return column;
    return name;
}

// The query's rows into the memory dataset, extra columns behind the stored ones.
void BelegFillFrom(TQuery &q, TMemDataSet &target, const QList<TFieldDef> &extra,
                   const std::function<QVariantList(const TQuery &)> &extraValues)
{
    target.Close();
    QList<TFieldDef> defs;
    for (const auto &f : q.FieldList())
        defs.append(TFieldDef{BelegColumnName(f->FieldName()), f->DataType(), f->Size()});
    defs += extra;
    target.SetFieldDefs(defs);
    // Copies from the query's current row onward and leaves it at the end. The query must
    // therefore be freshly opened, and whatever else is needed from its rows has to be read
    // beforehand.
    for (; !q.Eof(); q.Next()) {
        QVariantList values;
        for (int i = 0; i < q.FieldCount(); ++i)
            values << q.Fields(i).Value();
        // An empty function means no additional columns. Otherwise it must return as many values
        // as extra has definitions, in the same order.
        if (extraValues)
            values += extraValues(q);
        target.AppendRecord(values);
    }
}

// For dates stored as whole numbers: NULL and 0 print nothing, and a number that does not convert
// to a date above 0 is printed as the number itself.
QString BelegIntDateText(const TField &field)
{
    const int value = field.IsNull() ? 0 : field.AsInteger();
    if (value == 0)
        return QString();
    const TDateTime date = IntDateToDate(value);
    return date > 0 ? FormatDateTime(FormatSettings().ShortDateFormat, date)
                    : QString::number(value);
}

// A missing field is skipped, so the same setup serves the head, which lacks the calculated
// columns, and the booking rows. The handler keeps its own copy of text, so a temporary lambda may
// be passed.
void BelegSetText(TDataSet &ds, const QString &name,
                  const std::function<QString(const TField &)> &text)
{
    if (TField *f = ds.FindField(name))
        f->SetOnGetText([text](const TField &sender, QString &out, bool) { out = text(sender); });
}

// The texts of the stored codes.
void BelegSetDisplayTexts(TDataSet &ds, const TFirmenListItem *firma)
{
    // Captured by value in the handlers below, which run later, when a field's text is asked for.
    const bool satzart = firma && firma->KORESatzart;
    for (const char16_t *name : {u"KontoNr", u"Gegenkonto"})
        BelegSetText(ds, QString::fromUtf16(name),
                     [](const TField &f) { return KontoToStr(f.AsInteger(), true); });
    for (const char16_t *name : {u"KST", u"KTR"})
        BelegSetText(ds, QString::fromUtf16(name), [satzart](const TField &f) {
            // no cost object: nothing printed rather than a "0"
            return f.IsNull() || f.AsInteger() == 0 ? QString()
                                                    : KontoToStr(f.AsInteger(), satzart);
        });
    for (const char16_t *name : {u"BelegDat", u"FaelligDat", u"BuchDat", u"Valutadatum",
                                 u"Kursdatum", u"UebergabeDat", u"Aenderungsdatum"})
        BelegSetText(ds, QString::fromUtf16(name), BelegIntDateText);
    for (const char16_t *name : {u"SkontoDat", u"SkontoDat2", u"NettoDat", u"Faelligkeit"})
        BelegSetText(ds, QString::fromUtf16(name), [](const TField &f) {
            // A calculated date of 0 stands for "no date" and prints as nothing; day 1 is the
            // first one shown.
            const TDateTime d = f.IsNull() ? 0 : f.AsDateTime();
            return d >= 1 ? FormatDateTime(FormatSettings().ShortDateFormat, d) : QString();
        });
    BelegSetText(ds, u"Buchungsschluessel"_s,
                 [](const TField &f) { return BuchungsschluesselText(f.AsInteger()); });
    BelegSetText(ds, u"Buchungsperiode"_s,
                 [](const TField &f) { return PeriodToStr15(f.AsInteger()); });
    for (const char16_t *name : {u"Bruttobetrag", u"Steuerbetrag", u"FW_Betrag", u"Betrag",
                                 u"SteuerbetragMinus", u"SkontoBetrag", u"SkontoBetrag2"})
        if (TField *f = ds.FindField(QString::fromUtf16(name)))
            f->SetDisplayFormat(kBelegAmountFormat);
    // the voucher number is a whole number kept in a float column
    if (TField *f = ds.FindField(u"Belegnummer"_s))
        f->SetDisplayFormat(u"0"_s);
}

// The three readers treat a missing column like NULL and give 0 or an empty text, so the
// calculations need no checks of their own.
int BelegInt(const TQuery &q, const char16_t *name)
{
    const TField *f = q.FindField(QString::fromUtf16(name));
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

double BelegFloat(const TQuery &q, const char16_t *name)
{
    const TField *f = q.FindField(QString::fromUtf16(name));
    return f && !f->IsNull() ? f->AsFloat() : 0;
}

QString BelegText(const TQuery &q, const char16_t *name)
{
    const TField *f = q.FindField(QString::fromUtf16(name));
    return f && !f->IsNull() ? f->AsString().trimmed() : QString();
}

} // namespace

// Built from the definition table at the first call and kept, so the returned reference stays
// valid.
const QStringList &BelegdruckCalcFields()
{
    static const QStringList names = [] {
        QStringList out;
        for (const TBelegCalcDef &d : kBelegCalcDefs)
            out << QString::fromUtf16(d.name);
        return out;
    }();
    return names;
}

// firma may be null: Open then works with company number 0 and leaves the company name empty.
TBelegdruckDaten::TBelegdruckDaten(TDatabase &db, const TFirmenListItem *firma)
    : m_db(db), m_firma(firma)
{
    qryKopfsatz.SetName(u"qryKopfsatz"_s);
    qryBuchungen.SetName(u"qryBuchungen"_s);
    UlxIntegration = ProgramSettings().UlxIntegration;
    ObnIntegration = ProgramSettings().ObnIntegration;
    if (const TUserListItem *user = CurrentUser())
        Benutzername = user->Username;
}

TBelegdruckDaten::~TBelegdruckDaten() = default;

// Queries only the first and last entry and takes the list's order as given: numbers 1001, 1002
// and 1003 give "Belege 1001 bis 1003". If either row is not found, the title falls back to a
// general word.
QString BelegdruckTitel(TDatabase &db, const QList<int> &lfdNrs)
{
    const auto nummer = [&db](int lfdNr) -> QString {
        TQuery q(&db);
        q.SQL().Add(u"SELECT Belegnummer FROM  LMRechnungen WHERE LfdNr = :LfdNr"_s);
        MapDataSetTableNames(q);
        q.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
        q.Open();
        // The number sits in a float column; "%.0f" prints it without decimals.
        return q.Eof() ? QString() : Format(u"%.0f"_s, {q.Fields(0).AsFloat()});
    };
    if (lfdNrs.isEmpty())
        return u"Belegdruck"_s;
    const QString first = nummer(lfdNrs.first());
    if (lfdNrs.size() == 1)
        return first.isEmpty() ? u"Belegdruck"_s : u"Beleg "_s + first;
    const QString last = nummer(lfdNrs.last());
    if (first.isEmpty() || last.isEmpty())
        return u"Belege"_s;
    return u"Belege %1 bis %2"_s.arg(first, last);
}

void TBelegdruckDaten::Close()
{
    qryKopfsatz.Close();
    qryBuchungen.Close();
}

// May be called again for another invoice, since it closes both datasets first. A head number that
// is not found raises no error here: the head simply stays without a row.
void TBelegdruckDaten::Open(int kopfsatzLfdNr)
{
    Close();
    // Stays 0 when there is no head row, which makes both discount amounts 0.
    double betragSkontofaehig = 0;
    {
        TQuery q(&m_db);
        q.SetName(u"qryKopfsatz"_s);
        q.SQL().Add(u"SELECT * FROM  LMRechnungen WHERE LfdNr = :LfdNr"_s);
        MapDataSetTableNames(q);
        q.ParamByName(u"LfdNr"_s).SetAsInteger(kopfsatzLfdNr);
        q.Open();
        // Read before BelegFillFrom, which moves the query past its last row.
        if (!q.Eof())
            betragSkontofaehig = BelegFloat(q, u"BetragSkontofaehig");
        BelegFillFrom(q, qryKopfsatz, {}, {});
    }
    BelegSetDisplayTexts(qryKopfsatz, m_firma);

    QList<TFieldDef> calc;
    for (const TBelegCalcDef &d : kBelegCalcDefs)
        calc.append(TFieldDef{QString::fromUtf16(d.name), d.type, d.size});

    const TFirmenListItem *firma = m_firma;
    const int firmaNr = firma ? firma->Firmennummer : 0;
    const QString user = Benutzername.isEmpty() ? u"---"_s : Benutzername;
    const bool ulxObn = UlxIntegration || ObnIntegration;
    // Runs once per booking row, called from BelegFillFrom with the query on that row. It captures
    // Open's local variables by reference and so must not be kept beyond this call.
    const auto values = [&](const TQuery &q) -> QVariantList {
        const double fw = BelegFloat(q, u"FW_Betrag");
        const double steuer = BelegFloat(q, u"Steuerbetrag");
        const double brutto = BelegFloat(q, u"Bruttobetrag");

        QString kontoBez = u"[Konto]"_s;
        QString adresse;
        if (const TKontenListItem *k = FindKonto(firma, BelegInt(q, u"KontoNr"), 7)) {
            kontoBez = k->Bezeichnung;
            adresse = k->Adresse ? k->Adresse->Adresse(adfGermany) : QString();
        } else {
            adresse = u"Adresse nicht gefunden"_s;
        }

        QString kstBez;
        try {
            if (const TKSTListItem *kst = FindKSTItem(firma, BelegInt(q, u"KST"), kBelegKSTMask))
                kstBez = kst->Bezeichnung;
        } catch (const std::exception &) {
            kstBez = u"???"_s;
        }

        QString ktrBez;
        try {
            const TKSTListItem *ktr = nullptr;
            const int nr = BelegInt(q, u"KTR");
            // The first matching case decides: the text key KTR_Ulx with one of the two
            // integrations on and KOREStammFirma at -1, then the company's KTR list if KOAeingabe
            // is set, else the KST list, searched with the KTR number. Without a company the last
            // case applies.
            if (ulxObn && firma && firma->KOREStammFirma == -1)
                ktr = FindKSTItemAlpha(firma, BelegText(q, u"KTR_Ulx"));
            else if (firma && firma->KOAeingabe)
                ktr = FindKTRItem(firma, nr, kBelegKSTMask);
            else
                ktr = FindKSTItem(firma, nr, kBelegKSTMask);
            if (ktr)
                ktrBez = ktr->Bezeichnung;
        } catch (const std::exception &) {
            ktrBez = u"???"_s;
        }

        const int gegenkonto = BelegInt(q, u"Gegenkonto");
        const QString gegenkontoBez =
            gegenkonto == 0 ? u"div"_s : GetKontoText(firmaNr, gegenkonto, 0);

        // These defaults remain when the row has no known payment term: no discount, and dates
        // that print as nothing.
        double skontoProzent = 0, skontoProzent2 = 0;
        TDateTime skontoDat = 0, skontoDat2 = 0, nettoDat = 0;
        QString zahlungskondition;
        const TZahlkondList *terms = CompanyLists().Zahlkond;
        const int term = terms ? terms->IndexOf(firmaNr, BelegInt(q, u"ZahlkondSchluessel")) : -1;
        if (term >= 0) {
            const TZahlkondListItem *t = terms->Items(term);
            skontoProzent = t->SkontoProzent;
            skontoProzent2 = t->Skonto2Prozent;
            const TDateTime beleg = IntDateToDate(BelegInt(q, u"BelegDat"));
            const TDateTime valuta = IntDateToDate(BelegInt(q, u"Valutadatum"));
            skontoDat = t->SkontoFaellig(beleg, valuta);
            skontoDat2 = t->Skonto2Faellig(beleg, valuta);
            nettoDat = t->NettoFaellig(beleg, valuta);
            zahlungskondition = t->Bezeichnung;
        }

        // the amounts' currency: an invoice without one is in the home currency
        QString waehrung = BelegText(q, u"Waehrung");
        if (waehrung.isEmpty() && firma)
            waehrung = firma->Hauswaehrung;
        // the invoice's own due date; the payment term's only where none is stored
        const int faelligDat = BelegInt(q, u"FaelligDat");
        // With neither a stored date nor a payment term this is 0 and prints as nothing.
        const TDateTime faelligkeit = faelligDat != 0 ? IntDateToDate(faelligDat) : nettoDat;

        // In the order of kBelegCalcDefs. With FW_Betrag 100 and Steuerbetrag 19, Betrag is 119
        // and SteuerbetragMinus -19. The discount amounts are based on the head's amount, not the
        // row's: 2 percent of 500 gives 10, the same in each row with that term.
        return {
            steuer + fw,
            kontoBez,
            adresse,
            kstBez,
            ktrBez,
            gegenkontoBez,
            skontoProzent,
            skontoProzent2,
            skontoDat,
            skontoDat2,
            nettoDat,
            zahlungskondition,
            skontoProzent * betragSkontofaehig / 100,
            skontoProzent2 * betragSkontofaehig / 100,
            KursFromInt(BelegInt(q, u"Kurs"), fw, brutto),
            -steuer,
            firma ? firma->Bezeichnung : QString(),
            user,
            waehrung,
            faelligkeit,
        };
    };
    {
        TQuery q(&m_db);
        q.SetName(u"qryBuchungen"_s);
        q.SQL().Add(
            u"SELECT * FROM  LMRechnungen WHERE KopfsatzLfdNr = :KopfsatzLfdNr ORDER BY LfdNr"_s);
        MapDataSetTableNames(q);
        q.ParamByName(u"KopfsatzLfdNr"_s).SetAsInteger(kopfsatzLfdNr);
        q.Open();
        BelegFillFrom(q, qryBuchungen, calc, values);
    }
    // Possible only now, because BelegFillFrom has just created these fields from the definitions.
    for (const QString &name : BelegdruckCalcFields())
        qryBuchungen.FieldByName(name).SetCalculated(true);
    // Repeated at every Open, since the fields are defined anew each time and the handlers hang on
    // them.
    BelegSetDisplayTexts(qryBuchungen, m_firma);
    qryKopfsatz.Open();
    qryBuchungen.Open();
}
