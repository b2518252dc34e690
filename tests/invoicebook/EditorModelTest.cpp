// The invoice editor's rules without windows: the signs of the booking kinds, a change of
// kind, the proposals of new lines with the partial base, the amount rules of both line
// editors, the period text, and the line model with its deletion mark and sums.
#include "invoicebook/RechnungKopf.h"
#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/RechzeileRechner.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekMWST32TypeDef.h"
#include "platform/DateTime.h"

#include <QtTest/QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Amounts compared to the cent.
#define EXPECT_CENTS(actual, expected) EXPECT_NEAR((actual), (expected), 0.0001)

// Multiplying a gross amount by this factor gives the tax inside it: 119 * 19 / 119 = 19. At 7 %
// the same gross of 119 holds 7.785, so 7.79 after rounding.
const double kRueck19 = 19.0 / 119.0;
const double kRueck7 = 7.0 / 107.0;

// Company 1 with its own keys: 1 = 19 %, 2 = 7 %, 4 = 19 % not deductible, 7 = 19 % on
// half the amount (a partial base), 8 = stored with a full base of 100 %.
struct TaxKeys
{
    // Every key belongs to company 1, the company the context hands over with the list. The fourth
    // argument marks a key whose tax is not deductible; the third is the share of the amount that
    // the key applies to.
    TaxKeys()
    {
        firma.Firmennummer = 1;
        add(1, 19, 1.0, false);
        add(2, 7, 1.0, false);
        add(4, 19, 1.0, true);
        add(7, 19, 0.5, false);
        add(8, 19, 0, false);
    }
    // Adds one key, valid from 2007 and so in force on the context's voucher date of 15 May 2024.
    // The list takes ownership of the item.
    void add(int key, double percent, double base, bool notDeductible)
    {
        auto item = std::make_unique<TMWSTListItem>();
        item->Firmennummer = 1;
        item->Schluessel = key;
        item->GueltigAb = EncodeDate(2007, 1, 1);
        item->Prozentsatz = percent;
        item->Bezeichnung = u"Vorsteuer %1 %"_s.arg(percent);
        // The same calculation as the constants above: 19 / (100 + 19) takes the tax out of a
        // gross amount.
        item->RueckrechFaktor = percent / (100 + percent);
        item->BasisEntgelt = base;
        item->nichtAbzgfhg = notDeductible;
        list.Add(std::move(item));
    }
    // The context points at this object's list and company, so the TaxKeys object must outlive
    // every TInsertPos built from it. The amount is the head's and has the opposite sign of the
    // lines: -119 calls for lines that add up to +119.
    TRechZeilenKontext kontext(double fwBetrag) const
    {
        TRechZeilenKontext k;
        k.FWBetrag = fwBetrag;
        k.MWST = &list;
        k.Firma = &firma;
        k.BelegDatum = EncodeDate(2024, 5, 15);
        k.StandardUStSchl = 1;
        // The contra account of last resort. It differs from the 3400 of savedLine, so a test can
        // tell a default from a copied account.
        k.StandardGegenkonto = [] { return 4930; };
        return k;
    }
    TFirmenListItem firma;
    TMWSTList list;
};

// A line with a positive LfdNr counts as stored, one with -1 as new; the deletion test depends on
// that difference. Net and tax must add up to the gross, as nothing here recalculates them.
TRechZeile savedLine(int lfdNr, double brutto, double netto, double steuer)
{
    TRechZeile z;
    z.LfdNr = lfdNr;
    z.Brutto = brutto;
    z.Netto = netto;
    z.Steuer = steuer;
    z.UStSchl = u"1"_s;
    z.Gegenkonto = u"3400.0"_s;
    return z;
}

} // namespace

// ---- Signs --------------------------------------------------------------------------------

TEST(EditorSignTest, HeadAmountAndLineSignPerStoredKey)
{
    struct Case
    {
        int storedKey;
        double expectedHead; // of an amount of 119
        int vz;
    };
    const Case cases[] = {
        {3, 119, -1},  // outgoing invoice
        {4, -119, 1},  // incoming invoice
        {5, -119, 1},  // outgoing credit note
        {6, 119, -1},  // incoming credit note
        {96, 119, -1}, // reversal of an incoming invoice (-4 + 100)
        {97, -119, 1}, // reversal of an outgoing invoice
        {-4, 119, -1}, // a reversal stored with the plain negative key
        {0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.storedKey);
        EXPECT_CENTS(HeadAmount(c.storedKey, 119), c.expectedHead);
        // The sign comes from the key alone: 119 and -119 give the same head amount, so an amount
        // that already has a sign is not turned twice.
        EXPECT_CENTS(HeadAmount(c.storedKey, -119), c.expectedHead);
        EXPECT_EQ(ZeilenVZ(c.storedKey), c.vz);
    }
    // Keys outside the known kinds give 0, not a guessed sign.
    EXPECT_EQ(BuchungsartSign(11), 0);
    EXPECT_EQ(BuchungsartSign(-1), 0);
}

// Kinds 4 and 5 have a negative head, 3 and 6 a positive one. From 4 to 5 the head stays -119 and
// the lines stay as they are; from 4 to 3 it becomes 119, and the line of 100 must become -100 to
// keep the balance.
TEST(EditorSignTest, ChangingTheKindNegatesTheLinesOnlyWhenTheSideChanges)
{
    struct Case
    {
        int from, to;
        bool negated;
    };
    const Case cases[] = {{4, 5, false}, {4, 3, true}, {4, 6, true}, {3, 6, false}, {5, 3, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(u"%1 -> %2"_s.arg(c.from).arg(c.to).toStdString());
        TRechnungKopf kopf;
        kopf.Row.Buchungsschluessel = c.from;
        kopf.SetBrutto(119);
        // The whole amount is open to discount here, so this field must turn its sign together
        // with the head; the last check of the loop compares the two.
        kopf.Row.BetragSkontofaehig = kopf.Row.FW_Betrag;
        TRechZeilenModel zeilen;
        // Lines have the opposite sign of their head: kind 4 has a head of -119, so side is 1 and
        // the lines are 100 and 19.
        const double side = -BetragSign(c.from);
        zeilen.Anfuegen(savedLine(11, side * 100, side * 84.03, side * 15.97));
        zeilen.Anfuegen(savedLine(12, side * 19, side * 15.97, side * 3.03));

        BuchungsartWechseln(kopf, zeilen, c.to);

        EXPECT_EQ(kopf.Row.Buchungsschluessel, c.to);
        EXPECT_CENTS(kopf.Row.FW_Betrag, HeadAmount(c.to, 119));
        const double factor = c.negated ? -1 : 1;
        EXPECT_CENTS(zeilen.Zeile(0).Brutto, factor * side * 100);
        EXPECT_CENTS(zeilen.Zeile(0).Netto, factor * side * 84.03);
        EXPECT_CENTS(zeilen.Zeile(1).Steuer, factor * side * 3.03);
        // the lines still balance the head
        EXPECT_CENTS(zeilen.SummeBrutto(), -kopf.Row.FW_Betrag);
        EXPECT_CENTS(kopf.Row.BetragSkontofaehig, kopf.Row.FW_Betrag);
    }
}

// ---- New lines -----------------------------------------------------------------------------

TEST(EditorInsertPosTest, ProposesWhatIsMissingUntilTheLinesBalance)
{
    TaxKeys keys;
    TRechZeilenModel zeilen;
    // Qt's tester watches the model from here on and checks its signals and indexes at each
    // change, so a row inserted or removed without proper notice shows up too. It is declared
    // after the model and so is destroyed before it.
    QAbstractItemModelTester tester(&zeilen);
    TInsertPos insert(zeilen, keys.kontext(-119));
    std::vector<TRechZeile> proposed;
    // Takes the place of the line editor. The proposal is already a row of the model when this is
    // called; returning true accepts it, returning false cancels it.
    insert.Bearbeiten = [&](int row) {
        proposed.push_back(zeilen.Zeile(row));
        if (proposed.size() == 1) {
            // the user changes the first proposal to 100,00 gross
            TRechZeile z = zeilen.Zeile(row);
            // Taking 100 of the 119 leaves 19 open, so a second proposal must follow: 19 * 19 /
            // 119 = 3.03 tax and 15.97 net.
            z.Brutto = 100;
            z.Netto = 84.03;
            z.Steuer = 15.97;
            zeilen.Setzen(row, z);
        }
        // Run should stop by itself after two lines because they balance the head. Should it ask a
        // third time, false ends the loop and the size check below reports it.
        return proposed.size() <= 2;
    };
    insert.Run(0, 0, -1);

    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_CENTS(proposed[0].Brutto, 119);
    EXPECT_CENTS(proposed[0].Netto, 100);
    EXPECT_CENTS(proposed[0].Steuer, 19);
    EXPECT_EQ(proposed[0].UStSchl, u"1"_s);
    EXPECT_EQ(proposed[0].LfdNr, -1);
    EXPECT_EQ(proposed[0].Gegenkonto, u"4930.0"_s);
    EXPECT_CENTS(proposed[1].Brutto, 19);
    EXPECT_CENTS(proposed[1].Netto, 15.97);
    EXPECT_CENTS(proposed[1].Steuer, 3.03);
    // the second line keeps the first one's contra account
    EXPECT_EQ(proposed[1].Gegenkonto, u"4930.0"_s);
    EXPECT_EQ(zeilen.Count(), 2);
    EXPECT_CENTS(zeilen.SummeBrutto(), 119);
    EXPECT_EQ(insert.SelectedRow, 1);
}

// The stored line covers 100 of 119, so one proposal for the missing 19 is made. Cancelling it
// must take its row out again and also end the run, or the same 19 would be proposed without end.
TEST(EditorInsertPosTest, ACancelledLineIsRemovedAgain)
{
    TaxKeys keys;
    TRechZeilenModel zeilen;
    zeilen.Anfuegen(savedLine(11, 100, 84.03, 15.97));
    TInsertPos insert(zeilen, keys.kontext(-119));
    int calls = 0;
    insert.Bearbeiten = [&](int) {
        ++calls;
        return false;
    };
    insert.Run(0, 0, -1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(zeilen.Count(), 1);
}

TEST(EditorInsertPosTest, ProposalCopiesTheSelectedLineButNotItsAmountNorAccount)
{
    TaxKeys keys;
    TRechZeilenModel zeilen;
    TRechZeile first = savedLine(11, 100, 93.46, 6.54);
    first.UStSchl = u"2"_s;
    first.KST = u"1000"_s;
    first.Text = u"Büromaterial"_s;
    first.Menge = 10;
    first.ME = u"Stk"_s;
    first.Geloescht = true;
    zeilen.Anfuegen(first);
    zeilen.Anfuegen(savedLine(12, 50, 42.02, 7.98));
    TInsertPos insert(zeilen, keys.kontext(-207));
    // Selects the line the proposal is copied from. It is the deleted one on purpose: its key,
    // cost centre, text and quantity are taken over, its deletion mark is not.
    insert.SelectedRow = 0;
    // the deleted line does not count: 157 is missing
    const TRechZeile z = insert.Vorschlag(0, 0, 4210);
    EXPECT_EQ(z.UStSchl, u"2"_s);
    EXPECT_EQ(z.KST, u"1000"_s);
    EXPECT_EQ(z.Text, u"Büromaterial"_s);
    EXPECT_CENTS(z.Menge, 10);
    EXPECT_FALSE(z.Geloescht);
    EXPECT_EQ(z.LfdNr, -1);
    EXPECT_CENTS(z.Brutto, 157);
    // Calculated with the copied key 2: 157 * 7 / 107 = 10.27. The standard key 1 would give
    // 25.07.
    EXPECT_CENTS(z.Steuer, 10.27);
    // LetztesGegenkonto is kept by the setting
    EXPECT_EQ(z.Gegenkonto, u"4210.0"_s);
}

// The key is the head account's own if it has one, otherwise the standard key. For the contra
// account, the account's fixed one goes before the last one used, which counts only while the
// setting keeps it; without either, the cash account goes before the default 4930.
TEST(EditorInsertPosTest, AccountOfTheHeadAndSettingsChooseKeyAndContraAccount)
{
    TaxKeys keys;
    TRechZeilenModel zeilen;
    struct Case
    {
        int kontoUStSchl, fixSachkonto, letztes;
        bool beibehalten;
        int kassenkonto;
        QString key, contra;
    };
    const Case cases[] = {
        {0, 0, -1, true, 0, u"1"_s, u"4930.0"_s},
        {2, 0, -1, true, 0, u"2"_s, u"4930.0"_s},
        {0, 3400, 4210, true, 0, u"1"_s, u"3400.0"_s},
        {0, 0, 4210, true, 0, u"1"_s, u"4210.0"_s},
        {0, 0, 4210, false, 0, u"1"_s, u"4930.0"_s},
        {0, 0, 4210, false, 1600, u"1"_s, u"1600.0"_s},
    };
    for (const Case &c : cases) {
        TRechZeilenKontext k = keys.kontext(-119);
        k.KontoUStSchl = c.kontoUStSchl;
        k.KontoFixSachkonto = c.fixSachkonto;
        k.GegenkontoBeibehalten = c.beibehalten;
        k.Kassenkonto = c.kassenkonto;
        TInsertPos insert(zeilen, k);
        // A last contra account of -1 means there is none yet, so the first two cases fall through
        // to the default although the setting is on.
        const TRechZeile z = insert.Vorschlag(0, 0, c.letztes);
        EXPECT_EQ(z.UStSchl, c.key) << c.contra.toStdString();
        EXPECT_EQ(z.Gegenkonto, c.contra);
    }
}

// Key 7 applies to half the amount, so an accepted line is cut to that half and the remainder is
// proposed as a line of its own. The remainder is the gross less the rounded first part, 0.25 -
// 0.12 = 0.13, not a second rounded half; otherwise the lines would miss the head by a cent.
TEST(EditorInsertPosTest, PartialBaseSplitsTheAcceptedLine)
{
    struct Case
    {
        double head, brutto, netto, steuer;
        double firstBrutto, firstNetto, firstSteuer, rest;
    };
    const Case cases[] = {
        {-119, 119, 100, 19, 59.50, 50.00, 9.50, 59.50},
        // halves to even: 0,125 gives 0,12 and 0,025 gives 0,02
        {-0.25, 0.25, 0.20, 0.05, 0.12, 0.10, 0.02, 0.13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.brutto);
        TaxKeys keys;
        TRechZeilenModel zeilen;
        TInsertPos insert(zeilen, keys.kontext(c.head));
        std::vector<TRechZeile> proposed;
        insert.Bearbeiten = [&](int row) {
            // Only the first proposal is edited. The second must stay as Run made it, since its
            // key and amounts are what is checked.
            if (proposed.empty()) {
                TRechZeile z = zeilen.Zeile(row);
                z.UStSchl = u"7"_s;
                z.Brutto = c.brutto;
                z.Netto = c.netto;
                z.Steuer = c.steuer;
                zeilen.Setzen(row, z);
            }
            // This copy is taken before the split, which happens once the callback has returned.
            // The shortened first line is therefore read from the model below, not from this list.
            proposed.push_back(zeilen.Zeile(row));
            return true;
        };
        insert.Run(0, 0, -1);
        ASSERT_EQ(proposed.size(), 2u);
        EXPECT_CENTS(zeilen.Zeile(0).Brutto, c.firstBrutto);
        EXPECT_CENTS(zeilen.Zeile(0).Netto, c.firstNetto);
        EXPECT_CENTS(zeilen.Zeile(0).Steuer, c.firstSteuer);
        // the rest with the negated key and no tax
        EXPECT_EQ(proposed[1].UStSchl, u"-7"_s);
        EXPECT_CENTS(proposed[1].Brutto, c.rest);
        EXPECT_CENTS(proposed[1].Netto, c.rest);
        EXPECT_CENTS(proposed[1].Steuer, 0);
        EXPECT_CENTS(zeilen.SummeBrutto(), -c.head);
    }
}

// Key 8 has a stored base of 0, which must count as the full amount and not as a partial base of
// nothing. The accepted line then covers the whole 119, so no second call follows.
TEST(EditorInsertPosTest, AFullOrNoBaseDoesNotSplit)
{
    for (const QString &key : {u"1"_s, u"8"_s}) {
        TaxKeys keys;
        TRechZeilenModel zeilen;
        TInsertPos insert(zeilen, keys.kontext(-119));
        int calls = 0;
        insert.Bearbeiten = [&](int row) {
            TRechZeile z = zeilen.Zeile(row);
            z.UStSchl = key;
            zeilen.Setzen(row, z);
            ++calls;
            return true;
        };
        insert.Run(0, 0, -1);
        EXPECT_EQ(calls, 1) << key.toStdString();
        EXPECT_EQ(zeilen.Count(), 1);
    }
}

// ---- Amount rules of the line editors -----------------------------------------------------------

TEST(EditorAmountTest, NetTaxAndGrossFollowEachOther)
{
    struct Case
    {
        const char *name;
        // Filled by the function under test while the table is built, so one loop can check the
        // results of different functions.
        TZeilenBetraege actual;
        double netto, steuer, brutto;
    };
    // A typed net is entered without regard to the side and gets its sign from the third argument:
    // 100 with -1 gives -100. One that was not typed already has its sign and keeps its tax. With
    // a tax that is not deductible, a typed 100 becomes a net of 119 and no tax. A tax typed
    // without a net gives the net from the rate: 19 / 0.19 = 100.
    const Case cases[] = {
        {"net 100 at 19 %", NettoBestaetigt(100, true, 1, 0.19, false, 0), 100, 19, 119},
        {"net 100 on the outgoing side", NettoBestaetigt(100, true, -1, 0.19, false, 0), -100, -19,
         -119},
        {"net not typed keeps its tax", NettoBestaetigt(-100, false, -1, 0.19, false, -19), -100,
         -19, -119},
        {"not deductible", NettoBestaetigt(100, true, 1, 0.19, true, 0), 119, 0, 119},
        // a stored non-deductible line that carries tax, its net left by Tab: nothing moves
        {"not deductible, net not typed", NettoBestaetigt(1547.42, false, 1, 0.19, true, 294.01),
         1547.42, 294.01, 1841.43},
        {"119B with 19 %", BruttoImNettofeld(119, 1, kRueck19), 100, 19, 119},
        {"119B without key", BruttoImNettofeld(119, 1, 0), 119, 0, 119},
        {"119B on the outgoing side", BruttoImNettofeld(119, -1, kRueck19), -100, -19, -119},
        {"key change keeps the gross", BetraegeAusBrutto(119, kRueck7), 111.21, 7.79, 119},
        {"key without tax", BetraegeAusBrutto(119, 0), 119, 0, 119},
        {"tax typed", SteuerBestaetigt(20, true, 1, true, 100, 0.19), 100, 20, 120},
        {"tax typed without net", SteuerBestaetigt(19, true, 1, false, 0, 0.19), 100, 19, 119},
        {"assistant 19 % to 7 %", NeuAufteilen(119, true, kRueck7), 111.21, 7.79, 119},
        {"assistant on the outgoing side", NeuAufteilen(-119, true, kRueck7), -111.21, -7.79, -119},
        {"assistant without key", NeuAufteilen(119, false, 0), 119, 0, 119},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CENTS(c.actual.Netto, c.netto);
        EXPECT_CENTS(c.actual.Steuer, c.steuer);
        EXPECT_CENTS(c.actual.Brutto, c.brutto);
        // Holds for every row: net and tax must add up to the gross exactly, whichever of them was
        // rounded.
        EXPECT_CENTS(c.actual.Netto + c.actual.Steuer, c.actual.Brutto);
    }
}

TEST(EditorAmountTest, TheGrossTypedIntoTheNetFieldStaysAfterTheNetIsConfirmed)
{
    // "119B": the net field shows the net with its sign, the exit keeps it and the tax
    for (int vz : {1, -1}) {
        const TZeilenBetraege b = BruttoImNettofeld(119, vz, kRueck19);
        // The net goes back in as not typed, together with its tax. That way leaving the field
        // neither works out the tax anew nor changes the sign on the outgoing side.
        const TZeilenBetraege after = NettoBestaetigt(b.Netto, false, vz, 0.19, false, b.Steuer);
        EXPECT_CENTS(after.Brutto, 119 * vz);
        EXPECT_CENTS(after.Netto, 100 * vz);
    }
}

TEST(EditorAmountTest, CentsRoundHalvesToEven)
{
    // 0.125 and 0.375 are exact in binary, so they are true halves: the first goes down to the
    // even 2, the second up to the even 8.
    EXPECT_CENTS(Cents(0.125), 0.12);
    EXPECT_CENTS(Cents(0.375), 0.38);
    EXPECT_CENTS(Cents(-0.125), -0.12);
    EXPECT_EQ(BetragText(1234.5), u"1.234,50"_s);
}

// ---- Head texts ------------------------------------------------------------------------------

TEST(EditorHeadTest, PeriodTexts)
{
    struct Case
    {
        QString text;
        bool ok;
        int period;
    };
    // The year 2024 handed over below fills in for a text without one. Two-digit years are
    // completed, 24 to 2024 but 99 to 1999. Period 13 is accepted although no such month exists,
    // while 0, 16 and a five-digit year are refused.
    const Case cases[] = {
        {u"3"_s, true, 202403},    {u"3."_s, true, 202403},      {u"13.24"_s, true, 202413},
        {u"3.99"_s, true, 199903}, {u"05.2023"_s, true, 202305}, {u"0.2024"_s, false, 0},
        {u"16.2024"_s, false, 0},  {u"x"_s, false, 0},           {u"1.20245"_s, false, 0},
    };
    for (const Case &c : cases) {
        int period = 0;
        EXPECT_EQ(PeriodeAusText(c.text, 2024, period), c.ok) << c.text.toStdString();
        // The period is compared only for accepted texts; what a refused text leaves in it is not
        // laid down here.
        if (c.ok) {
            EXPECT_EQ(period, c.period) << c.text.toStdString();
        }
    }
    EXPECT_EQ(PeriodText(202403), u"03.2024"_s);
}

TEST(EditorHeadTest, DateFieldsStoreTodayForAnEmptyText)
{
    // Fixes the clock at noon on 15 May 2024; the half day shows that the time does not get into
    // the stored date.
    SetNowProvider([] { return EncodeDate(2024, 5, 15) + 0.5; });
    EXPECT_EQ(IntDateFromText(QString()), 20240515);
    EXPECT_EQ(IntDateFromText(u"01.02.2024"_s), 20240201);
    EXPECT_EQ(IntDateFromText(u"kein Datum"_s), 0);
    EXPECT_EQ(IntDateText(20240201), u"01.02.2024"_s);
    EXPECT_EQ(IntDateText(0), QString());
    // With true, digits without a comma are read as cents, so 11900 is 119.00, while a text with a
    // comma is taken as written. With false, 11900 stays 11900.
    EXPECT_CENTS(BetragFromText(u"11900"_s, true), 119);
    EXPECT_CENTS(BetragFromText(u"119,5"_s, true), 119.5);
    EXPECT_CENTS(BetragFromText(u"11900"_s, false), 11900);
    // The provider is shared by the whole process, so it is taken back here; later tests would
    // otherwise run on the fixed date.
    SetNowProvider({});
}

// ---- The line model -------------------------------------------------------------------------

TEST(EditorLineModelTest, DeletingMarksSavedLinesAndRemovesNewOnes)
{
    TRechZeilenModel zeilen;
    QAbstractItemModelTester tester(&zeilen);
    zeilen.Anfuegen(savedLine(11, 100, 84.03, 15.97));
    zeilen.Anfuegen(savedLine(12, 19, 15.97, 3.03));
    TRechZeile fresh = savedLine(-1, 5, 4.20, 0.80);
    zeilen.Anfuegen(fresh);
    EXPECT_CENTS(zeilen.SummeBrutto(), 124);

    // The result tells whether the row is gone from the model. A stored line stays as a marked row
    // and gives false, so the row numbers after it do not move.
    EXPECT_FALSE(zeilen.LoeschenUmschalten(0));
    EXPECT_TRUE(zeilen.Zeile(0).Geloescht);
    EXPECT_EQ(zeilen.data(zeilen.index(0, 0), RechZeileMarkeRole).toInt(), RechZeileGeloescht);
    // The marked line no longer counts: 124 - 100 = 24 gross, 15.97 + 4.20 = 20.17 net and 3.03 +
    // 0.80 = 3.83 tax.
    EXPECT_CENTS(zeilen.SummeBrutto(), 24);
    EXPECT_CENTS(zeilen.SummeNetto(), 20.17);
    EXPECT_CENTS(zeilen.SummeSteuer(), 3.83);

    // A second call on the same row takes the mark off again, and the line counts in the sums as
    // before.
    EXPECT_FALSE(zeilen.LoeschenUmschalten(0));
    EXPECT_FALSE(zeilen.Zeile(0).Geloescht);
    EXPECT_CENTS(zeilen.SummeBrutto(), 124);

    // The new line was never stored, so there is nothing to mark: its row is removed at once.
    EXPECT_TRUE(zeilen.LoeschenUmschalten(2));
    EXPECT_EQ(zeilen.Count(), 2);
}

TEST(EditorLineModelTest, CellTextsAndSorting)
{
    TRechZeilenModel zeilen;
    QAbstractItemModelTester tester(&zeilen);
    zeilen.Anfuegen(savedLine(11, 1234.5, 1037.39, 197.11));
    zeilen.Anfuegen(savedLine(12, -19, -15.97, -3.03));
    EXPECT_EQ(zeilen.data(zeilen.index(0, rzBrutto)).toString(), u"1.234,50"_s);
    EXPECT_EQ(zeilen.data(zeilen.index(1, rzSteuer)).toString(), u"-3,03"_s);
    EXPECT_EQ(zeilen.data(zeilen.index(0, rzID)).toString(), u"11"_s);
    EXPECT_EQ(zeilen.data(zeilen.index(0, rzBuchArt)).toString(), u"-1"_s);
    EXPECT_EQ(TRechZeilenModel::Caption(rzGegenkonto), u"GegenKto"_s);
    zeilen.sort(rzBrutto, Qt::AscendingOrder);
    // Sorting moves the lines themselves, so a row number kept from before no longer names the
    // same line; LfdNr does.
    EXPECT_EQ(zeilen.Zeile(0).LfdNr, 12);
    zeilen.sort(rzBrutto, Qt::DescendingOrder);
    EXPECT_EQ(zeilen.Zeile(0).LfdNr, 11);
}

// A cell made from a stored number stands for that number, also one that no typed text
// gives back; a text typed over it is read as typed. The same for the quantity shown in the
// line editors.
TEST(EditorLineModelTest, CellsOfStoredValuesStayThoseValues)
{
    // The cells show how a stored number is built: the kind in steps of 100000000, then the
    // account number. 500000812 is account 812 of kind 5, shown as 812.5, and 2000000123 is
    // account 123 of kind 20. Without kinds the number is shown whole, and 0 is an empty cell.
    const struct
    {
        int stored;
        bool withKind;
        const char16_t *cell;
    } cases[] = {
        {3400, true, u"3400.0"}, {8125, true, u"8125.0"},          {500000812, true, u"812.5"},
        {0, true, u""},          {100001000, false, u"100001000"}, {2000000123, true, u"123.20"},
        {-5, false, u"-5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        TRechZeile z;
        z.SetzeGegenkonto(c.stored);
        // Only the cost centre can be kept without a kind, so the same flag must be passed again
        // when its value is read back.
        z.SetzeKST(c.stored, c.withKind);
        EXPECT_EQ(z.KST, QString::fromUtf16(c.cell));
        EXPECT_EQ(z.GegenkontoWert(), c.stored);
        EXPECT_EQ(z.KSTWert(c.withKind), c.stored);
    }
    // typed over: read as typed, a number without a point ending with its kind
    TRechZeile z;
    z.SetzeGegenkonto(3400);
    // Writes the text directly, as typing over the cell does. The number remembered from 3400 must
    // then give way: the last digit of 4930 becomes the kind, which leaves account 493.
    z.Gegenkonto = u"4930"_s;
    EXPECT_EQ(z.GegenkontoWert(), 493);
    z.Gegenkonto = u"4930,0"_s;
    EXPECT_EQ(z.GegenkontoWert(), 4930);
    z.Gegenkonto = u"abc"_s;
    EXPECT_EQ(z.GegenkontoWert(), 0);

    EXPECT_EQ(MengeText(0), QString());
    // Quantities round a half up, unlike Cents, which makes 0.12 of the same value.
    EXPECT_EQ(MengeText(0.125), u"0,13"_s);
    // The second argument is the stored quantity. A text equal to the way it is shown gives back
    // the stored 0.125, so confirming an unchanged field loses no decimals; any other text is read
    // as typed.
    EXPECT_EQ(MengeAusText(u"0,13"_s, 0.125), 0.125);
    EXPECT_EQ(MengeAusText(u"0,14"_s, 0.125), 0.14);
    EXPECT_EQ(MengeAusText(u"1.234,50"_s, 1234.5), 1234.5);
    // An emptied field means 0 and does not fall back to the stored quantity.
    EXPECT_EQ(MengeAusText(QString(), 0.125), 0);
}
