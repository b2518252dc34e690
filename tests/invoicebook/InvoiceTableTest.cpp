/*
 * Checks the invoice table's stored forms without a database and then its reading and writing on
 * two engines. The first tests feed fixed values to the conversions of status, booking key,
 * account number and exchange rate, and to the routine that builds a reversed copy of an invoice.
 * The parameterised fixtures open a seeded database per engine name and choose the table names to
 * match before a query runs, then reset those shared names afterwards. The last test works from a
 * list of cases: each writes a text through one program routine and hands back readers, which run
 * after the write and must find the text as cut to its column's width.
 */
#include "invoicebook/InvoiceTable.h"

#include "common/TestSupport.h"
#include "foundation/SharedTableNames.h"
#include "foundation/UtStrin.h"
#include "invoicebook/BookingTemplates.h"
#include "invoicebook/DivAdresse.h"
#include "invoicebook/InvoiceList.h"
#include "invoicebook/InvoiceRows.h"
#include "invoicebook/OpenItemActions.h"
#include "invoicebook/OpenItemList.h"
#include "invoicebook/Remarks.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uExport.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/SuiteEngine.h"
#include "platform/Database.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// ---- Codes
// ---------------------------------------------------------------------------------------

TEST(InvoiceTableTest, StatusDigitsAndTheHistory)
{
    // The status is stored as a digit in a text column, so the code is compared as text and not as
    // a number.
    EXPECT_EQ(StatusCode(stErfasst), u"0"_s);
    EXPECT_EQ(StatusCode(stGeprueft), u"1"_s);
    EXPECT_EQ(StatusCode(stUebergabeStorniert), u"2"_s);
    EXPECT_EQ(StatusCode(stUebergeben), u"3"_s);
    EXPECT_EQ(StatusCode(stStorniert), u"4"_s);
    // Status 5 lies one past the last digit tested above and must not count as history. Only
    // transferred (3) and reversed (4) invoices do; a reversed transfer (2) does not.
    for (int status = 0; status <= 5; ++status)
        EXPECT_EQ(IsHistoryStatus(status), status == 3 || status == 4) << status;
}

// A reversal is stored in one of two ways, as the negated key or as 100 minus the key: -4 and 96
// both stand for a reversed ER. Keys 9 and 10 share the kinds of 7 and 8. An unknown key gives two
// blanks, and a negative one still gets the prefix, so -11 shows as "storno" with blanks while 50
// shows blanks alone.
TEST(InvoiceTableTest, VoucherKindOfEveryStoredKey)
{
    const struct
    {
        int stored;
        const char16_t *kind;
        const char16_t *shown;
    } cases[] = {
        {0, u"  ", u"  "},         {1, u"SO", u"SO"},          {2, u"HA", u"HA"},
        {3, u"AR", u"AR"},         {4, u"ER", u"ER"},          {5, u"AG", u"AG"},
        {6, u"EG", u"EG"},         {7, u"AZ", u"AZ"},          {8, u"EZ", u"EZ"},
        {9, u"AZ", u"AZ"},         {10, u"EZ", u"EZ"},         {11, u"  ", u"  "},
        {-4, u"ER", u"storno ER"}, {96, u"ER", u"storno ER"},  {97, u"AR", u"storno AR"},
        {-6, u"EG", u"storno EG"}, {94, u"EG", u"storno EG"},  {95, u"AG", u"storno AG"},
        {50, u"  ", u"  "},        {-11, u"  ", u"storno   "},
    };
    // The kind leaves the reversal out and the shown text adds it, so both are checked from the
    // same stored key.
    for (const auto &c : cases) {
        EXPECT_EQ(Belegart(c.stored), QString::fromUtf16(c.kind)) << c.stored;
        EXPECT_EQ(BuchungsschluesselText(c.stored), QString::fromUtf16(c.shown)) << c.stored;
    }
    // The names are listed in key order without a key 0, so key k stands at index k - 1. Inserting
    // a name in the middle would shift the keys after it.
    const QStringList names = BuchungsschluesselNamen();
    ASSERT_EQ(names.size(), 8);
    EXPECT_EQ(names.first(), u"1 - Sollbuchung"_s);
    EXPECT_EQ(names.at(bsEingangsrechnung - 1), u"4 - Eingangsrechnung"_s);
    EXPECT_EQ(names.last(), u"8 - Eingangszahlung"_s);
}

TEST(InvoiceTableTest, AccountNumbersCarryTheirKind)
{
    // The kind sits above the eight lower digits of the account: 200070001 is kind 2 with number
    // 70001 and is shown as "70001.2". General ledger accounts have kind 0, so 4930 is its own
    // number.
    const struct
    {
        int konto, art, nummer;
        const char16_t *shown;
    } cases[] = {
        {200070001, kaKreditor, 70001, u"70001.2"},
        {100010001, kaDebitor, 10001, u"10001.1"},
        {4930, kaSachkonto, 4930, u"4930.0"},
        {0, kaSachkonto, 0, u"0.0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KontoArt(c.konto), c.art) << c.konto;
        EXPECT_EQ(KontoNummer(c.konto), c.nummer) << c.konto;
        // Putting the parts together again must give the stored account, so splitting loses
        // nothing.
        EXPECT_EQ(MakeKonto(c.art, c.nummer), c.konto);
        EXPECT_EQ(KontoAnzeige(c.konto), QString::fromUtf16(c.shown));
    }
}

// ---- Exchange rate
// ---------------------------------------------------------------------------------

TEST(InvoiceTableTest, RateIsStoredWithEightSignificantDigits)
{
    // The decimal point is not stored. A rate from one upwards is scaled to eight digits, 150.5 to
    // 15050000; a smaller one to seven, 0.85 to 8500000. As 0.085 gives 8500000 too, the stored
    // number alone does not tell the rate. Zero and negative rates are stored as 0.
    const struct
    {
        double rate;
        int stored;
    } cases[] = {
        {150.5, 15050000},
        {0.85, 8500000},
        {1.0, 10000000},
        {1.0856, 10856000},
        {0.085, 8500000},
        {162.35, 16235000},
        {0.0123456789, 1234568},
        {9.99999, 99999900},
        // halves go to the even neighbour
        {12345678.5, 12345678},
        {12345679.5, 12345680},
        // no rate
        {0.0, 0},
        {-1.5, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KursToInt(c.rate), c.stored) << c.rate;
}

TEST(InvoiceTableTest, RateIsReadBackThroughTheAmounts)
{
    // The digits come from the stored number and the power of ten from the ratio of the two
    // amounts: 8500000 with 85.0 to 100.0 reads as 0.85, with 8.5 to 100.0 as 0.085. The ratio is
    // only a guide: for 99999900 it is exactly 10, yet the rate must be 9.99999 and not 99.9999.
    // Without a stored rate, without a gross amount or with amounts of different sign, the rate
    // falls back to 1.
    const struct
    {
        const char *what;
        int stored;
        double fw, brutto, rate;
    } cases[] = {
        {"rate above ten", 15050000, 15050.0, 100.0, 150.5},
        {"rate below one", 8500000, 85.0, 100.0, 0.85},
        {"below one tenth", 8500000, 8.5, 100.0, 0.085},
        {"home currency", 10000000, 50.0, 50.0, 1.0},
        {"incoming invoice, both negative", 10856000, -108.56, -100.0, 1.0856},
        // the amounts in cents put the ratio on the other side of ten
        {"just below ten", 99999900, 100.0, 10.0, 9.99999},
        {"no gross amount", 10856000, 108.56, 0.0, 1.0},
        {"amounts of different sign", 10856000, 108.56, -100.0, 1.0},
        {"nothing stored", 0, 108.56, 100.0, 1.0},
        {"home currency, a cent apart", 10000000, 50.0, 49.99, 1.0},
        // powers of ten beyond those a double holds exactly
        {"tiny rate", 10000000, 1e-14, 100.0, 1e-16},
        {"tinier rate", 12345670, 1.23456e-15, 100.0, 1.234567e-17},
    };
    // The tolerance is relative, since the expected rates run from 150.5 down to about 1e-17,
    // where a fixed one would accept nearly anything.
    for (const auto &c : cases)
        EXPECT_NEAR(KursFromInt(c.stored, c.fw, c.brutto), c.rate, c.rate * 1e-9) << c.what;
}

TEST(InvoiceTableTest, RateSurvivesTheWayThroughTheStoredAmounts)
{
    // The rates lie on both sides of one and ten, and one amount is negative as on an incoming
    // invoice. All fit into the stored digits, so only the choice of the power of ten can go
    // wrong.
    for (double rate : {1.0856, 0.9537, 162.35, 0.0071234, 7.4561, 25.123, 1234.5})
        for (double fw : {1234.56, -89.9, 0.5, 100000.0}) {
            const double brutto = BruttoAusFW(fw, rate);
            // A small amount at a high rate rounds to nothing: 0.5 at 162.35 is about 0.003, which
            // is 0.00 in cents. The ratio is then undefined and the rate would read as 1, so the
            // pair is passed over.
            if (brutto == 0)
                continue;
            const double back = KursFromInt(KursToInt(rate), fw, brutto);
            // The gross amount is already rounded here. For 0.5 at 25.123 it is 0.02, a ratio of
            // 25, which is still near enough to place the decimal point.
            EXPECT_NEAR(back, rate, rate * 1e-7) << rate << " " << fw;
        }
}

TEST(InvoiceTableTest, GrossAmountInCentsWithHalvesToEven)
{
    // The foreign amount is divided by the rate and rounded to cents, with the sign kept.
    EXPECT_DOUBLE_EQ(BruttoAusFW(108.56, 1.0856), 100.0);
    EXPECT_DOUBLE_EQ(BruttoAusFW(-108.56, 1.0856), -100.0);
    // 0.125 and 0.375 have exact binary forms, so they are real ties: 12.5 cents go down to 12 and
    // 37.5 cents up to 38. Rounding halves away from zero would give 0.13 for the first.
    EXPECT_DOUBLE_EQ(BruttoAusFW(0.125, 1.0), 0.12);
    EXPECT_DOUBLE_EQ(BruttoAusFW(0.375, 1.0), 0.38);
    EXPECT_DOUBLE_EQ(BruttoAusFW(1000.0, 162.35), 6.16);
}

// ---- Reversed copies
// ---------------------------------------------------------------------------------------

// An incoming invoice in dollars, transferred and reversed: the head with two lines of the
// other side whose tax carries the opposite sign.
QVariantMap reversedHead()
{
    // The map holds what a reversal has to reset, such as transfer number, release and remark
    // flag, at values other than the reset ones, so that a column merely copied shows up. It has
    // no KopfsatzLfdNr, Gegenkonto or Menge.
    return {{u"LfdNr"_s, 41},
            {u"Firmennummer"_s, 2},
            {u"KontoNr"_s, 200070001},
            {u"Buchungsschluessel"_s, bsEingangsrechnung},
            {u"Status"_s, StatusCode(stStorniert)},
            {u"Herkunft"_s, u"0"_s},
            {u"Waehrung"_s, u"USD"_s},
            {u"Kurs"_s, 10856000},
            {u"FW_Betrag"_s, -238.8},
            {u"Bruttobetrag"_s, -219.97},
            {u"BetragSkontofaehig"_s, -238.8},
            {u"Steuerbetrag"_s, 33.19},
            {u"UstSchluessel"_s, 999},
            {u"UebergabeNr"_s, 17},
            {u"UebergabeDat"_s, 20240520},
            {u"Freigabe_ID"_s, u"BRN"_s},
            {u"HatBemerkung"_s, u"1"_s},
            {u"Belegnummer"_s, 100041.0}};
}

QList<QVariantMap> reversedLines()
{
    QList<QVariantMap> lines;
    // The lines add up to the head with the sign turned: 119.4 twice is 238.8, and 109.99 plus
    // 109.98 is 219.97. The odd cent makes the two gross amounts differ.
    const struct
    {
        int lfdNr, gegenkonto, ustSchluessel;
        double fw, brutto, steuer;
    } cases[] = {{42, 3400, 1, 119.4, 109.99, -19.06}, {43, 4930, 2, 119.4, 109.98, -7.81}};
    for (const auto &c : cases) {
        // Each line starts as a copy of the head, and the insert replaces the values of keys
        // already there. What is not listed stays the head's, notably BetragSkontofaehig at
        // -238.8, which the reversal test relies on.
        QVariantMap line = reversedHead();
        line.insert({{u"LfdNr"_s, c.lfdNr},
                     {u"KopfsatzLfdNr"_s, 41},
                     {u"Gegenkonto"_s, c.gegenkonto},
                     {u"UstSchluessel"_s, c.ustSchluessel},
                     {u"FW_Betrag"_s, c.fw},
                     {u"Bruttobetrag"_s, c.brutto},
                     {u"Steuerbetrag"_s, c.steuer},
                     {u"HatBemerkung"_s, u"0"_s},
                     {u"Menge"_s, 10.0}});
        lines.append(line);
    }
    return lines;
}

TEST(InvoiceTableTest, ReversalNegatesTheInvoiceAndPointsBackToIt)
{
    const QVariantMap head = reversedHead();
    const QList<QVariantMap> lines = reversedLines();
    // 100 - 4 gives 96, the second of the two forms a reversed key can take; the call for the
    // invoice without lines uses the negated form.
    const int reversedKey = 100 - bsEingangsrechnung;
    // The counter goes in as the last number used and comes back as the last one given out: from
    // 50 the three rows get 51, 52 and 53.
    int lfdNr = 50;
    const QList<QVariantMap> copy = ReversalRows(head, lines, reversedKey, lfdNr);
    ASSERT_EQ(copy.size(), 3);
    EXPECT_EQ(lfdNr, 53);

    // A column absent from the map reads as 0 here, so a comparison through this helper does not
    // tell a missing value from a zero.
    const auto number = [](const QVariantMap &row, const QString &column) {
        return row.value(column).toDouble();
    };
    // what the copy's rows change, whatever row they copy
    for (int r = 0; r < copy.size(); ++r) {
        const QVariantMap &row = copy.at(r);
        // The copy keeps the order of its source, head first, so row r of the copy belongs to line
        // r - 1.
        const QVariantMap &source = r == 0 ? head : lines.at(r - 1);
        SCOPED_TRACE(r);
        EXPECT_EQ(row.value(u"LfdNr"_s).toInt(), 51 + r);
        // Every row points to its own original and not to the original's head: 51 to 41, 52 to 42
        // and 53 to 43.
        EXPECT_EQ(row.value(u"Herkunft"_s).toString(), source.value(u"LfdNr"_s).toString());
        EXPECT_EQ(row.value(u"Buchungsschluessel"_s).toInt(), reversedKey);
        EXPECT_EQ(BuchungsschluesselText(row.value(u"Buchungsschluessel"_s).toInt()),
                  u"storno ER"_s);
        // The copy is a new invoice that has still to be checked and transferred, so it starts as
        // entered, without transfer data, release or remark, although its source is already in the
        // history.
        EXPECT_EQ(row.value(u"Status"_s).toString(), StatusCode(stErfasst));
        EXPECT_EQ(row.value(u"UebergabeNr"_s).toInt(), 0);
        EXPECT_EQ(row.value(u"UebergabeDat"_s).toInt(), 0);
        EXPECT_EQ(row.value(u"Freigabe_ID"_s).toString(), u" "_s);
        EXPECT_EQ(row.value(u"HatBemerkung"_s).toString(), u"0"_s);
        // BetragSkontofaehig is left out of this list because only the head's is negated. The
        // exact comparison holds since a change of sign does not round.
        for (const QString &column : {u"FW_Betrag"_s, u"Bruttobetrag"_s, u"Steuerbetrag"_s})
            EXPECT_EQ(number(row, column), -number(source, column)) << column.toStdString();
        // the rest is the original's
        for (const QString &column :
             {u"Firmennummer"_s, u"KontoNr"_s, u"Gegenkonto"_s, u"UstSchluessel"_s, u"Waehrung"_s,
              u"Kurs"_s, u"Belegnummer"_s, u"Menge"_s})
            EXPECT_EQ(row.value(column), source.value(column)) << column.toStdString();
    }

    // the head stays a head, its discountable amount and tax turn round with it
    const QVariantMap &copyHead = copy.first();
    // The source head has no such column, so the value must not have been filled with a number;
    // being 0 is what marks a row as a head.
    EXPECT_EQ(copyHead.value(u"KopfsatzLfdNr"_s).toInt(), 0);
    EXPECT_EQ(number(copyHead, u"BetragSkontofaehig"_s), 238.8);
    EXPECT_GT(number(copyHead, u"FW_Betrag"_s), 0);
    EXPECT_LT(number(copyHead, u"Steuerbetrag"_s), 0);
    // the lines belong to the copy's head and still balance it, tax of the opposite sign
    double fwSum = 0;
    for (const QVariantMap &line : copy.mid(1)) {
        EXPECT_EQ(line.value(u"KopfsatzLfdNr"_s).toInt(), 51);
        // The lines keep the value of their source, -238.8, while the copy's head now has 238.8.
        EXPECT_EQ(number(line, u"BetragSkontofaehig"_s), -238.8);
        EXPECT_GT(number(line, u"Steuerbetrag"_s), 0);
        fwSum += number(line, u"FW_Betrag"_s);
    }
    // The lines sum to -238.8 against a head of 238.8. Half a cent is allowed for adding doubles.
    EXPECT_NEAR(fwSum, -number(copyHead, u"FW_Betrag"_s), 0.005);

    // an invoice without lines gives its head alone, under the next number
    const QList<QVariantMap> alone = ReversalRows(head, {}, -bsEingangsrechnung, lfdNr);
    ASSERT_EQ(alone.size(), 1);
    EXPECT_EQ(alone.first().value(u"LfdNr"_s).toInt(), 54);
    EXPECT_EQ(alone.first().value(u"Buchungsschluessel"_s).toInt(), -bsEingangsrechnung);
    EXPECT_EQ(lfdNr, 54);
}

// ---- Rows on the engines
// -------------------------------------------------------------------------

class InvoiceRowTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        // GTEST_FAIL returns from SetUp, and after a fatal failure there the test body does not
        // run, though TearDown still does.
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        // The table names depend on the kind of the opened engine, so they can be set only after
        // Open and must be set before a query is built.
        SetInvoiceBookTableNames(engine.Kind);
    }
    void TearDown() override { ResetSharedTableNames(); }

    // Members are destroyed in reverse order, so the engine goes before the database and the
    // builder that were passed to its Open. Keep that order when adding members.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

TEST_P(InvoiceRowTest, EveryColumnIsWrittenAndNoneIsNull)
{
    // A new column changes this count and needs a value in the expected map below as well.
    ASSERT_EQ(RechnungColumns().size(), 44);
    EXPECT_EQ(RechnungColumns().first(), u"LfdNr"_s);
    EXPECT_EQ(RechnungColumns().last(), u"Freigabe_ID"_s);

    // IsDM, Kasse, KopfsatzLfdNr, Lfd_Nr_Adresse and Freigabe_ID are left at their defaults on
    // purpose: they show that an untouched field is written as 0 or as an empty text and not as
    // NULL. The umlauts check the text encoding on the way.
    TRechnungRow row;
    row.LfdNr = 90001;
    row.Firmennummer = 3;
    row.KontoNr = 200079999;
    row.KST = 1200;
    row.BelegDat = 20240514;
    row.FaelligDat = 20240613;
    row.Gegenkonto = 4650;
    row.BuchDat = 20240515;
    row.UstSchluessel = 999;
    row.ZahlkondSchluessel = 2;
    row.Zuordnungstext = u"Rechnung prüfen"_s;
    row.Fremdbelegnummer = u"Ü-2024/17"_s;
    row.Status = u"1"_s;
    row.Buchungsschluessel = 96;
    row.Bruttobetrag = 100;
    row.UStProz = 19;
    row.Steuerbetrag = -17.33;
    row.Buchungsperiode = 202405;
    row.Valutadatum = 20240516;
    row.Buchungstext = u"Schweißdraht für Halle Süd"_s;
    row.Filiale = 4;
    row.BetragSkontofaehig = 98.5;
    row.Waehrung = u"USD"_s;
    row.Kursdatum = 20240514;
    row.Kurs = 10856000;
    row.FW_Betrag = 108.56;
    row.Herkunft = u"4711"_s;
    row.UebergabeDat = 20240520;
    row.UebergabeNr = 12;
    row.KTR = 2001;
    row.HatBemerkung = u"1"_s;
    row.Belegnummer = 100123;
    row.KTR_Ulx = u"KTR-A7"_s;
    row.OhneWarenwert = u"1"_s;
    row.Menge = 2.5;
    row.Mengeneinheit = u"kg"_s;
    row.Auftragsnummer = u"A-77"_s;
    row.Aenderungsdatum = 20240515;
    row.Aenderungs_ID = u"ANN"_s;
    TQuery insert(&db);
    InsertRechnungRow(insert, row);
    // the same query serves the next row
    row.LfdNr = 90002;
    row.KopfsatzLfdNr = 90001;
    InsertRechnungRow(insert, row);
    // A statement appended to the first instead of replacing it would make this two lines, and the
    // query would no longer be usable for a series of rows.
    EXPECT_EQ(insert.SQL().Count(), 1);

    TQuery read(&db);
    read.SQL().Add(u"SELECT * FROM "_s + SharedTableNames().Rechnungen +
                   u" WHERE LfdNr = :LfdNr"_s);
    read.ParamByName(u"LfdNr"_s).SetAsInteger(90001);
    read.Open();
    ASSERT_FALSE(read.Eof());
    // The type of each value picks the comparison further down, so amounts must be written as
    // 100.0 and not 100; an integer here would be compared as an integer and drop the cents.
    const QVariantMap expected{
        {u"LfdNr"_s, 90001},
        {u"Firmennummer"_s, 3},
        {u"KontoNr"_s, 200079999},
        {u"KST"_s, 1200},
        {u"BelegDat"_s, 20240514},
        {u"FaelligDat"_s, 20240613},
        {u"Gegenkonto"_s, 4650},
        {u"BuchDat"_s, 20240515},
        {u"IsDM"_s, u""_s},
        {u"UstSchluessel"_s, 999},
        {u"ZahlkondSchluessel"_s, 2},
        {u"Zuordnungstext"_s, u"Rechnung prüfen"_s},
        {u"Fremdbelegnummer"_s, u"Ü-2024/17"_s},
        {u"Status"_s, u"1"_s},
        {u"Buchungsschluessel"_s, 96},
        {u"Bruttobetrag"_s, 100.0},
        {u"UStProz"_s, 19.0},
        {u"Steuerbetrag"_s, -17.33},
        {u"Buchungsperiode"_s, 202405},
        {u"Valutadatum"_s, 20240516},
        {u"KopfsatzLfdNr"_s, 0},
        {u"Buchungstext"_s, u"Schweißdraht für Halle Süd"_s},
        {u"Filiale"_s, 4},
        {u"BetragSkontofaehig"_s, 98.5},
        {u"Kasse"_s, 0},
        {u"Waehrung"_s, u"USD"_s},
        {u"Kursdatum"_s, 20240514},
        {u"Kurs"_s, 10856000},
        {u"FW_Betrag"_s, 108.56},
        {u"Herkunft"_s, u"4711"_s},
        {u"UebergabeDat"_s, 20240520},
        {u"UebergabeNr"_s, 12},
        {u"KTR"_s, 2001},
        {u"HatBemerkung"_s, u"1"_s},
        {u"Belegnummer"_s, 100123.0},
        {u"KTR_Ulx"_s, u"KTR-A7"_s},
        {u"OhneWarenwert"_s, u"1"_s},
        {u"Menge"_s, 2.5},
        {u"Mengeneinheit"_s, u"kg"_s},
        {u"Auftragsnummer"_s, u"A-77"_s},
        {u"Lfd_Nr_Adresse"_s, 0},
        {u"Aenderungsdatum"_s, 20240515},
        {u"Aenderungs_ID"_s, u"ANN"_s},
        {u"Freigabe_ID"_s, u""_s},
    };
    // A column missing from the map would yield an empty variant and be compared as 0, which a
    // default column would pass. The count rules that out.
    ASSERT_EQ(expected.size(), 44);
    for (const QString &column : RechnungColumns()) {
        const TField &field = read.FieldByName(column);
        EXPECT_FALSE(field.IsNull()) << column.toStdString();
        const QVariant want = expected.value(column);
        // Texts are trimmed before comparing because an empty one may come back as a blank.
        if (want.typeId() == QMetaType::QString)
            EXPECT_EQ(Trim(field.AsString()), want.toString()) << column.toStdString();
        else if (want.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(field.AsFloat(), want.toDouble()) << column.toStdString();
        else
            EXPECT_EQ(field.AsInteger(), want.toInt()) << column.toStdString();
    }
    // an empty text is kept as one blank, never as NULL
    if (engine.Kind == dtTransoft) {
        EXPECT_EQ(read.FieldByName(u"IsDM"_s).AsString(), u" "_s);
    }
}

TEST_P(InvoiceRowTest, FixtureHoldsEveryStatusKindAndCurrency)
{
    // Only heads of real companies are looked at. The sorting by the selected column matters,
    // since the results are compared as whole lists.
    const auto values = [this](const QString &column) {
        TQuery q(&db);
        q.SQL().Add(u"SELECT DISTINCT "_s + column + u" FROM "_s + SharedTableNames().Rechnungen +
                    u" WHERE KopfsatzLfdNr = 0 AND Firmennummer > 0 ORDER BY 1"_s);
        q.Open();
        QStringList result;
        for (; !q.Eof(); q.Next())
            result.append(Trim(q.Fields(0).AsString()));
        return result;
    };
    EXPECT_EQ(values(u"Status"_s), (QStringList{u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
    EXPECT_EQ(values(u"Waehrung"_s), (QStringList{u"CHF"_s, u"EUR"_s, u"JPY"_s, u"USD"_s}));
    // These keys are checked one by one, so the fixture may hold others besides. Both forms of a
    // reversed incoming invoice, -4 and 96, have to be there.
    for (const QString &key : {u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"-4"_s, u"96"_s})
        EXPECT_TRUE(values(u"Buchungsschluessel"_s).contains(key)) << key.toStdString();
    EXPECT_EQ(values(u"Firmennummer"_s), (QStringList{u"1"_s, u"2"_s, u"3"_s}));

    // every head balances with its lines and the stored rate gives its gross amount back
    TQuery heads(&db);
    // The table is joined with itself, head to lines, and summed per head. A head without lines
    // finds no partner and drops out of the check.
    heads.SQL().Add(u"SELECT H.LfdNr, H.FW_Betrag, H.Bruttobetrag, H.Kurs, SUM(L.FW_Betrag)"_s);
    heads.SQL().Add(u"FROM "_s + SharedTableNames().Rechnungen + u" H, "_s +
                    SharedTableNames().Rechnungen + u" L"_s);
    heads.SQL().Add(u"WHERE L.KopfsatzLfdNr = H.LfdNr AND H.KopfsatzLfdNr = 0"_s);
    heads.SQL().Add(u"GROUP BY H.LfdNr, H.FW_Betrag, H.Bruttobetrag, H.Kurs"_s);
    heads.Open();
    int count = 0;
    for (; !heads.Eof(); heads.Next(), ++count) {
        const double fw = heads.Fields(1).AsFloat();
        const double brutto = heads.Fields(2).AsFloat();
        EXPECT_NEAR(heads.Fields(4).AsFloat(), -fw, 0.005) << heads.Fields(0).AsInteger();
        const double rate = KursFromInt(heads.Fields(3).AsInteger(), fw, brutto);
        // Computing the gross amount again from the rate read back may miss by one cent of
        // rounding; the extra 0.0001 absorbs the inexact doubles.
        EXPECT_NEAR(BruttoAusFW(fw, rate), brutto, 0.0101) << heads.Fields(0).AsInteger();
    }
    // With no rows the loop would pass without having checked anything, so a minimum number of
    // heads is required.
    EXPECT_GT(count, 200);
}

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceRowTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // The engine name becomes the end of the test's name, where only
                             // letters, digits and underscores are allowed.
                             return std::string(info.param);
                         });

// ---- Fixed-width texts ------------------------------------------------------------------------

// A character outside the basic plane: two UTF-16 units, one character of a column.
const QString kOutsideBasicPlane = QString::fromUcs4(U"\U0001F4CE");

TEST(InvoiceTableTest, ColumnTextCutsWholeCharacters)
{
    // With the pair appended this is 21 UTF-16 units but 20 characters, so it fits a width of 20
    // whole. At width 19 the pair must go entirely, as half of it would be no valid character.
    const QString a19 = QString(19, u'a');
    const struct
    {
        const char *what;
        QString text;
        int width;
        QString expected;
    } cases[] = {
        {"shorter", u"Büro"_s, 20, u"Büro"_s},
        {"at the width", u"Fremdleistungen Subu"_s, 20, u"Fremdleistungen Subu"_s},
        {"over the width", u"Fremdleistungen Subunternehmer"_s, 20, u"Fremdleistungen Subu"_s},
        {"a pair is one character", a19 + kOutsideBasicPlane + u"b"_s, 20,
         a19 + kOutsideBasicPlane},
        {"a pair beyond the width goes whole", a19 + kOutsideBasicPlane, 19, a19},
        {"no width", u"x"_s, 0, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ColumnText(c.text, c.width), c.expected) << c.what;
    // A width above zero marks a text column, and exactly the fourteen listed ones may have it.
    // The same fourteen stand in kRechnungTexte, so a new text column has to be added in both
    // places.
    for (const QString &column : RechnungColumns())
        EXPECT_EQ(RechnungTextBreite(column) > 0,
                  QStringList({u"IsDM"_s, u"Zuordnungstext"_s, u"Fremdbelegnummer"_s, u"Status"_s,
                               u"Buchungstext"_s, u"Waehrung"_s, u"Herkunft"_s, u"HatBemerkung"_s,
                               u"KTR_Ulx"_s, u"OhneWarenwert"_s, u"Mengeneinheit"_s,
                               u"Auftragsnummer"_s, u"Aenderungs_ID"_s, u"Freigabe_ID"_s})
                      .contains(column))
            << column.toStdString();
}

// A text of n characters with umlauts, its last one no blank.
QString textOf(int n)
{
    // The words hold no character outside the basic plane, so size() counts characters here. The
    // umlauts take two bytes each in UTF-8 and would reveal a width counted in bytes.
    const QString words = u"Fremdleistungen Subunternehmer für Büromöbel, Straße Süd "_s;
    QString text;
    while (text.size() < n)
        text += words;
    text.truncate(n);
    // The readers' results are compared without trailing blanks, so a lost last character would go
    // unnoticed if it were a blank. The check on n keeps the index from becoming -1.
    if (n > 0)
        text[n - 1] = u'Ü';
    return text;
}

// The invoice table's text columns in the row.
const struct
{
    const char16_t *column;
    // The pointer to member lets one test case write and read back whichever field it is given.
    QString TRechnungRow::*text;
} kRechnungTexte[] = {
    {u"IsDM", &TRechnungRow::IsDM},
    {u"Zuordnungstext", &TRechnungRow::Zuordnungstext},
    {u"Fremdbelegnummer", &TRechnungRow::Fremdbelegnummer},
    {u"Status", &TRechnungRow::Status},
    {u"Buchungstext", &TRechnungRow::Buchungstext},
    {u"Waehrung", &TRechnungRow::Waehrung},
    {u"Herkunft", &TRechnungRow::Herkunft},
    {u"HatBemerkung", &TRechnungRow::HatBemerkung},
    {u"KTR_Ulx", &TRechnungRow::KTR_Ulx},
    {u"OhneWarenwert", &TRechnungRow::OhneWarenwert},
    {u"Mengeneinheit", &TRechnungRow::Mengeneinheit},
    {u"Auftragsnummer", &TRechnungRow::Auftragsnummer},
    {u"Aenderungs_ID", &TRechnungRow::Aenderungs_ID},
    {u"Freigabe_ID", &TRechnungRow::Freigabe_ID},
};

// The one-time address's text columns.
const struct
{
    const char16_t *column;
    QString TDivAdresseDaten::*text;
    // These widths are literals, unlike those of the invoice columns, which are asked from
    // RechnungTextBreite. A changed column width has to be followed here.
    int width;
} kAdressTexte[] = {
    {u"Name_1", &TDivAdresseDaten::Name1, 40},
    {u"Name_2", &TDivAdresseDaten::Name2, 40},
    {u"Abteilung_Empfaeng", &TDivAdresseDaten::Ortsteil, 40},
    {u"PLZ_Postfach", &TDivAdresseDaten::PostfachPLZ, 10},
    {u"Postfach", &TDivAdresseDaten::Postfach, 10},
    {u"Strasse", &TDivAdresseDaten::Strasse, 40},
    {u"Postleitzahl", &TDivAdresseDaten::PLZ, 10},
    {u"Ort_1", &TDivAdresseDaten::Ort1, 40},
    {u"Ort_2", &TDivAdresseDaten::Ort2, 40},
    {u"Kurzanschrift", &TDivAdresseDaten::Kurzanschrift, 20},
    {u"Telefaxnummer", &TDivAdresseDaten::Telefax, 20},
    {u"Bank1_Leitzahl", &TDivAdresseDaten::BankBLZ, 20},
    {u"Bank1_Kontonummer", &TDivAdresseDaten::BankKontonummer, 20},
    {u"SWIFT_Adresse", &TDivAdresseDaten::SWIFT, 15},
    {u"Internat_Bank_Nr", &TDivAdresseDaten::IBAN, 35},
};

// Every text the program writes into a column of fixed width, at the width and beyond it,
// through the routine that writes it, read back by every reader of that column: each finds
// the text as the column holds it (the first characters), on either database. One keeps a
// longer text whole, the other refuses it.
class TextColumnTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        SetInvoiceBookTableNames(engine.Kind);
    }
    void TearDown() override
    {
        // Both settings are reached through free functions and not through the fixture, so they
        // would otherwise carry over to the test of the next engine.
        ResetSharedTableNames();
        ResetCurrentDatasourceType();
    }

    // A new head of company 1, status "1", in May 2024.
    int head()
    {
        // The counter rises with each use and starts at 0 for each test, as a new fixture object
        // is made. The bases 990000, 991000 and 992000 keep the voucher numbers of the different
        // cases apart.
        TRechnungRow kopf = InvoiceRows::Kopf(1, 200070001, 119, 19, 990000 + ++m_counter);
        return InvoiceRows::Insert(db, kopf);
    }
    std::optional<QString> rowText(int lfdNr, QString TRechnungRow::*text)
    {
        const TRechnungRow row = InvoiceRows::Row(db, lfdNr);
        // Row returns number -1 when nothing was found, so comparing the number separates a
        // missing row from one whose text is empty.
        return row.LfdNr == lfdNr ? std::optional<QString>(row.*text) : std::nullopt;
    }
    // The assignment text of the invoice as the list of current invoices shows it when
    // filtered by the text the user chose; nothing when the invoice is not listed.
    std::optional<QString> listed(int lfdNr, const QString &chosen)
    {
        TInvoiceListQuery q(&db);
        // EXPECT is used in these helpers because the ASSERT macros return without a value and do
        // not compile in a function that has to return one.
        EXPECT_TRUE(q.SetFilter({1, false, 0, 29991231, chosen, bfAlle}));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            if (q.FieldByName(u"LfdNr"_s).AsInteger() == lfdNr)
                return q.FieldByName(u"Zuordnungstext"_s).AsString();
        }
        return std::nullopt;
    }
    // ... as the export finds it, filtered by the chosen text.
    std::optional<QString> exported(int lfdNr, const QString &chosen)
    {
        TExportCriteria c;
        // The period and date bounds are as wide as they can be, so they exclude nothing and the
        // chosen text is what can lose the invoice.
        c.Firma = 1;
        c.PerVon = 0;
        c.PerBis = 999912;
        c.DatVon = 0;
        c.DatBis = 99991231;
        c.Aufteil = false;
        c.Zuordnung = chosen;
        const TExportData data = ReadExportData(db, c);
        // The exported rows are plain lists, so the positions are looked up by name. Both columns
        // must be among ExportColumns(), since at() does not accept -1.
        int lfdNrColumn = -1, textColumn = -1;
        for (int i = 0; i < ExportColumns().size(); ++i) {
            if (ExportColumns().at(i).Name == u"LfdNr"_s)
                lfdNrColumn = i;
            if (ExportColumns().at(i).Name == u"Zuordnungstext"_s)
                textColumn = i;
        }
        for (const QList<QVariant> &row : data.Rows) {
            if (row.at(lfdNrColumn).toInt() == lfdNr)
                return row.at(textColumn).toString();
        }
        return std::nullopt;
    }
    // The open items of company 1 that the filter lists.
    QList<TOPListItem> openItems(const TOpenItemsFilter &filter)
    {
        TQuery q(&db);
        EXPECT_TRUE(SetOpenItemsQuery(q, engine.Kind, filter));
        q.Open();
        QList<TOPListItem> items;
        for (; !q.Eof(); q.Next())
            items << OpenItemOf(q, 1, Now());
        return items;
    }
    static TOpenItemsFilter opFilter(const QStringList &texts, const QString &chosen)
    {
        // Zuordnungen holds the texts of a company and Zuordnung the single one chosen from them;
        // left empty, the list alone decides. Firma and Satzart must match those the action is
        // given later.
        TOpenItemsFilter f;
        f.Firma = 1;
        f.Satzart = 10;
        f.Kinds = bfAlle;
        f.Zuordnungen = texts;
        f.Zuordnung = chosen;
        return f;
    }
    std::optional<QString> opListed(double beleg, const TOpenItemsFilter &filter)
    {
        for (const TOPListItem &item : openItems(filter)) {
            // Comparing doubles exactly works because both numbers are read from the same stored
            // voucher by the same routine.
            if (item.Belegnummer == beleg)
                return item.Zuordnung;
        }
        return std::nullopt;
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    int m_counter = 0;
};

using TReader = std::function<std::optional<QString>()>;

struct TTextColumnCase
{
    // A case separates writing from reading: write runs once per text, and the readers it returns
    // are called later. By then its local variables are gone, so the readers must capture numbers
    // and texts by value.
    QString what;
    int width;
    // writes the text; then each reader gives the text it finds (nothing: not found)
    std::function<QList<std::pair<QString, TReader>>(const QString &text)> write;
};

TEST_P(TextColumnTest, WhatIsWrittenIsWhatEveryReaderFinds)
{
    QList<TTextColumnCase> cases;
    for (const auto &t : kRechnungTexte) {
        const QString column = QString::fromUtf16(t.column);
        const auto member = t.text;
        cases.append({u"invoice row inserted: "_s + column, RechnungTextBreite(column),
                      [this, member](const QString &text) -> QList<std::pair<QString, TReader>> {
                          TRechnungRow row =
                              InvoiceRows::Kopf(1, 200070001, 119, 19, 991000 + ++m_counter);
                          // The text is set after Kopf has filled the row, so it replaces the
                          // default there, for instance the status "1" or the currency.
                          row.*member = text;
                          const int lfdNr = InvoiceRows::Insert(db, row);
                          return {{u"row"_s, [=, this] { return rowText(lfdNr, member); }}};
                      }});
        cases.append({u"invoice row updated: "_s + column, RechnungTextBreite(column),
                      [this, member](const QString &text) -> QList<std::pair<QString, TReader>> {
                          // The stored row is read first and one field changed, so the update gets
                          // values the table already holds for the other columns.
                          TRechnungRow row = InvoiceRows::Row(db, head());
                          row.*member = text;
                          TQuery q(&db);
                          EXPECT_EQ(UpdateRechnungRow(q, row), 1);
                          const int lfdNr = row.LfdNr;
                          return {{u"row"_s, [=, this] { return rowText(lfdNr, member); }}};
                      }});
    }
    cases.append(
        {u"invoices handed on"_s, ZuordnungBreite,
         [this](const QString &text) -> QList<std::pair<QString, TReader>> {
             const int lfdNr = head();
             // The result is the number of invoices changed.
             EXPECT_EQ(LeiteRechnungenWeiter(db, {lfdNr}, text), 1);
             return {
                 {u"row"_s, [=, this] { return rowText(lfdNr, &TRechnungRow::Zuordnungstext); }},
                 {u"invoice list filtered by the text"_s,
                  [=, this] { return listed(lfdNr, text); }},
                 {u"export filtered by the text"_s, [=, this] { return exported(lfdNr, text); }},
             };
         }});
    cases.append({u"open item handed on"_s, ZuordnungBreite,
                  [this](const QString &text) -> QList<std::pair<QString, TReader>> {
                      const QStringList fixtureTexts = {u"Eingangsrechnung Material"_s,
                                                        u"Fremdleistungen Subunternehmer"_s,
                                                        u"Rechnung prüfen"_s};
                      // Without a chosen text the list of texts selects the items. An item handed
                      // on gets a text outside this list, so the run with the longer text starts
                      // from an item that still has a fixture text.
                      const QList<TOPListItem> items = openItems(opFilter(fixtureTexts, {}));
                      EXPECT_FALSE(items.isEmpty());
                      // The failed expectation does not stop the function, and first() needs a
                      // list that is not empty.
                      if (items.isEmpty())
                          return {};
                      const TOPListItem item = items.first();
                      TOPAktionWerte werte;
                      werte.Aktion = TOPAktion::Weiterleiten;
                      werte.Firma = 1;
                      werte.Satzart = 10;
                      werte.Zuordnung = text;
                      EXPECT_EQ(FuehreOPAktionAus(db, engine.Kind, werte, {item}), 1);
                      const double beleg = item.Belegnummer;
                      return {
                          {u"open items filtered by the text"_s,
                           [=, this] { return opListed(beleg, opFilter(fixtureTexts, text)); }},
                          {u"open items of the company's texts"_s,
                           [=, this] { return opListed(beleg, opFilter({text}, {})); }},
                      };
                  }});
    cases.append({u"remark"_s, RemarkLength,
                  [this](const QString &text) -> QList<std::pair<QString, TReader>> {
                      // Each text gets an invoice of its own, so the longer text does not
                      // overwrite the remark of the shorter one.
                      const int lfdNr = head();
                      SaveRemark(db, lfdNr, text);
                      return {{u"remark"_s, [=, this] { return LoadRemark(db, lfdNr); }}};
                  }});
    for (const auto &a : kAdressTexte) {
        const auto member = a.text;
        cases.append({u"one-time address: "_s + QString::fromUtf16(a.column), a.width,
                      [this, member](const QString &text) -> QList<std::pair<QString, TReader>> {
                          const int beleg = 992000 + ++m_counter;
                          TDivAdresse adresse;
                          adresse.LoadData(db, u"R"_s, 1, beleg, 200079999, 0);
                          // SWIFT and IBAN are among the texts written, so this has to hold before
                          // the data are filled in and saved.
                          EXPECT_TRUE(adresse.UseSWIFT_IBAN());
                          adresse.Daten.*member = text;
                          adresse.SaveData(db, u"R"_s, 1, beleg, 200079999, 0);
                          return {{u"address"_s, [=, this]() -> std::optional<QString> {
                                       // A second object does the reading, so the text comes from
                                       // the database and not from the one that was filled.
                                       // WasLoaded tells a missing address from one with an empty
                                       // field.
                                       TDivAdresse read;
                                       read.LoadData(db, u"R"_s, 1, beleg, 200079999, 0);
                                       if (!read.WasLoaded())
                                           return std::nullopt;
                                       return read.Daten.*member;
                                   }}};
                      }});
    }
    cases.append({u"booking template's text changed"_s, RechnungTextBreite(u"Buchungstext"_s),
                  [this](const QString &text) -> QList<std::pair<QString, TReader>> {
                      TBookingTemplate before;
                      before.Name = u"Vorlage %1"_s.arg(++m_counter);
                      before.Buchungstext = u"Miete"_s;
                      InsertBookingTemplate(db, before);
                      // The copy is taken after the insert, so the two templates differ in
                      // Buchungstext alone. The update is given both, the old state and the new
                      // one.
                      TBookingTemplate after = before;
                      after.Buchungstext = text;
                      EXPECT_TRUE(UpdateBookingTemplate(db, before, after));
                      const int lfdNr = before.LfdNr;
                      return {{u"template"_s, [=, this]() -> std::optional<QString> {
                                   const auto t = LoadBookingTemplate(db, lfdNr);
                                   return t ? std::optional<QString>(t->Buchungstext)
                                            : std::nullopt;
                               }}};
                  }});

    for (const TTextColumnCase &c : cases) {
        // The first length fills the column exactly and must survive whole, ending in its "Ü". The
        // second is seven characters too long, so the "Ü" is cut off with the rest.
        for (const int length : {c.width, c.width + 7}) {
            SCOPED_TRACE(c.what.toStdString() + ", " + std::to_string(length) + " characters");
            const QString text = textOf(length);
            // The cut can end on a blank, which a reader may or may not return. At width 35 the
            // first 35 characters are "Fremdleistungen Subunternehmer für " and the expected text
            // has 34.
            const QString expected = TrimTrailing(ColumnText(text, c.width));
            // An engine that refuses a text raises an exception. Catching it per text records the
            // failure and lets the remaining cases run.
            try {
                for (const auto &[reader, read] : c.write(text)) {
                    const std::optional<QString> found = read();
                    if (!found) {
                        ADD_FAILURE() << reader.toStdString() << " found nothing";
                        // A reader that finds nothing is reported, and the other readers of the
                        // same text are still tried, so one run names all that fail.
                        continue;
                    }
                    EXPECT_EQ(TrimTrailing(*found).toStdString(), expected.toStdString())
                        << reader.toStdString();
                }
            } catch (const Exception &e) {
                ADD_FAILURE() << "refused: " << e.Message().toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, TextColumnTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // The name tells in the test report which engine a failure belongs
                             // to.
                             return std::string(info.param);
                         });

} // namespace
