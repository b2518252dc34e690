/*
 * Checks the fixed-width records for postings, tax splits and addresses, 632, 394 and 1276 bytes
 * long, field by field. The field tables are tested first, because the later tests cut their
 * expected fields out of the records by name and offset through them. The formatting helpers
 * follow, then the three record classes, whose setters write into the record and whose getters
 * read it back. Many tests blank out the fields they expect and compare the rest with blanks, so a
 * stray write shows up anywhere in the record. Clock, running number and format settings are
 * global, and the base fixture resets them around each test.
 */
#include "invoicebook/uFiBuKopplungKardo.h"

#include "foundation/UtStrin.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "platform/Codepages.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

// Awkward inputs.
const QString kUmlautText = u"Büromaterial Größe ß"_s; // Windows-1252 bytes above 127
const QString kLongName = u"Schröder & Söhne Metallbau GmbH und Co. KG"_s; // 42 characters
const QString kTooLongVoucher = u"123456789012"_s;                         // one digit too many

// Windows-1252 has one byte per character, so a text's length in characters is also its width in
// the record.
QByteArray bytes(const QString &text)
{
    return Cp1252::fromUnicode(text);
}

QByteArray blanks(int n)
{
    return QByteArray(n, ' ');
}

// Cuts one field out of a record by the layout's offset and width. An unknown name fails the test
// and returns an empty text instead of indexing with -1.
QByteArray fieldText(const TSatzLayout &layout, const QByteArray &record, const char *name)
{
    const int index = layout.IndexOf(QString::fromLatin1(name));
    if (index < 0) {
        ADD_FAILURE() << "no field " << name << " in " << layout.Name;
        return {};
    }
    const TSatzFeld &f = layout.Felder[size_t(index)];
    return record.mid(f.Offset, f.Breite);
}

// Unlike the function above, this reports an unknown name only by returning -1.
int fieldOffset(const TSatzLayout &layout, const char *name)
{
    const int index = layout.IndexOf(QString::fromLatin1(name));
    return index < 0 ? -1 : layout.Felder[size_t(index)].Offset;
}

class KardoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The clock stands at 15.05.2024 14:30. The century window of two-digit years and the
        // batch number built from the time depend on it.
        SetNowProvider([] { return EncodeDate(2024, 5, 15) + EncodeTime(14, 30, 0, 0); });
        // Each test starts counting anew, so the first posting it creates has running number 1
        // whatever ran before.
        ResetKardoLaufendeNr();
    }
    void TearDown() override
    {
        SetNowProvider({});
        ResetKardoLaufendeNr();
        // The test with English separators changes this global setting. Restoring it here works
        // even when that test stops early.
        SetFormatSettings(TFormatSettings::German());
    }
};

// ---- Field tables ----------------------------------------------------------------------------

struct TLayoutCase
{
    const char *name;
    // A pointer to the function rather than the layout itself, so the layout is fetched when the
    // test runs and not while this table is initialised.
    const TSatzLayout &(*layout)();
    int length;
    int fields;
};

const TLayoutCase kLayouts[] = {
    {"XXSEQINP", &XXSEQINPLayout, 632, 93},
    {"XXSEQISA", &XXSEQISALayout, 394, 20},
    {"XXSEQIKO", &XXSEQIKOLayout, 1276, 92},
};

class LayoutTest : public KardoTest, public testing::WithParamInterface<TLayoutCase>
{
};

TEST_P(LayoutTest, FieldsTileTheRecordWithoutGapsOrOverlaps)
{
    const TSatzLayout &layout = GetParam().layout();
    EXPECT_STREQ(layout.Name, GetParam().name);
    EXPECT_EQ(layout.Laenge, GetParam().length);
    ASSERT_EQ(int(layout.Felder.size()), GetParam().fields);
    // The next field has to begin where the last one ended. Starting at 0 and ending at the record
    // length, this rules out gaps and overlaps together.
    int next = 0;
    std::set<std::string> names;
    for (const TSatzFeld &f : layout.Felder) {
        EXPECT_EQ(f.Offset, next) << f.Name;
        // A field of width 0 would not disturb the running offset, so it needs a check of its own.
        EXPECT_GT(f.Breite, 0) << f.Name;
        EXPECT_TRUE(names.insert(f.Name).second) << "twice: " << f.Name;
        // The position is computed from the address of the element, which works because the loop
        // takes a reference and not a copy.
        EXPECT_EQ(layout.IndexOf(QString::fromLatin1(f.Name)), int(&f - layout.Felder.data()));
        next = f.Offset + f.Breite;
    }
    EXPECT_EQ(next, layout.Laenge);
    // The helpers of these tests rely on -1 for an unknown name.
    EXPECT_EQ(layout.IndexOf(u"Gibtsnicht"_s), -1);
}

INSTANTIATE_TEST_SUITE_P(Records, LayoutTest, testing::ValuesIn(kLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(KardoTest, ReadFieldsGivesEveryFieldWithItsOffset)
{
    TKardoBuchung b(u"LM"_s, u"ER"_s);
    b.SetKonto(200070001);
    b.SetBuchungstext(kUmlautText);
    const QList<TSatzFeldText> fields = ReadFields(XXSEQINPLayout(), b.DataStr());
    ASSERT_EQ(fields.size(), 93);
    QByteArray joined;
    for (const TSatzFeldText &f : fields) {
        // The bytes collected so far are the offset the next field must report; at the end the
        // pieces joined together must give back the whole record.
        EXPECT_EQ(f.Offset, joined.size()) << qPrintable(f.Name);
        joined += f.Text;
    }
    EXPECT_EQ(joined, b.DataStr());
    EXPECT_EQ(fields[9].Name, u"Konto_SA"_s);
    EXPECT_EQ(fields[9].Text, "2");
    // a short record reads as if filled with blanks
    const QList<TSatzFeldText> shortFields = ReadFields(XXSEQINPLayout(), "LM007");
    EXPECT_EQ(shortFields[1].Text, "007");
    EXPECT_EQ(shortFields[2].Text, blanks(6));
}

TEST_F(KardoTest, SplitRecordsWantsFixedLinesWithCrLf)
{
    const QByteArray a(394, 'a');
    const QByteArray b(394, 'b');
    // The returned records come without their CR LF, and empty content is valid and gives no
    // records.
    EXPECT_EQ(SplitRecords(XXSEQISALayout(), a + "\r\n" + b + "\r\n", u"XXSEQISA"_s),
              (QList<QByteArray>{a, b}));
    EXPECT_TRUE(SplitRecords(XXSEQISALayout(), {}, u"XXSEQISA"_s).isEmpty());

    // The message counts records from 1 and names the file: a second line of 393 characters, a
    // last line without its end, and a lone LF in place of CR LF are each refused.
    const struct
    {
        const char *name;
        QByteArray content;
        const char16_t *message;
    } bad[] = {
        {"ShortSecondLine", a + "\r\n" + b.left(393) + "\r\n",
         u"/daten/XXSEQISA, Satz 2: der Satz ist nicht 394 Zeichen lang oder nicht mit CR LF "
         u"abgeschlossen."},
        {"TornTail", a + "\r\n" + b.left(100),
         u"/daten/XXSEQISA, Satz 2: der Satz ist nicht 394 Zeichen lang oder nicht mit CR LF "
         u"abgeschlossen."},
        {"LineFeedOnly", a + "\n",
         u"/daten/XXSEQISA, Satz 1: der Satz ist nicht 394 Zeichen lang oder nicht mit CR LF "
         u"abgeschlossen."},
    };
    for (const auto &c : bad) {
        try {
            SplitRecords(XXSEQISALayout(), c.content, u"/daten/XXSEQISA"_s);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf16(c.message)) << c.name;
        }
    }
}

// ---- Helpers ---------------------------------------------------------------------------------

TEST_F(KardoTest, HelpersFormatAndReadFields)
{
    char buf[16];
    // The buffer is filled with '#' first, so a function that writes past its width overwrites the
    // mark right behind the field and the result gets an extra text that matches no expectation.
    const auto put = [&buf](auto fn, int w) {
        std::memset(buf, '#', sizeof buf);
        fn(buf);
        return QByteArray(buf, w) + (buf[w] == '#' ? "" : "<overrun>");
    };
    EXPECT_EQ(put([](char *d) { PutIntField(7, 3, d); }, 3), "007");
    // Too long a number keeps its leading characters: -7 behaves like "-007" cut to "-00", and
    // 123456 in five places becomes 12345.
    EXPECT_EQ(put([](char *d) { PutIntField(-7, 3, d); }, 3), "-00");
    EXPECT_EQ(put([](char *d) { PutIntField(123456, 5, d); }, 5), "12345");
    // -1 stands for no value and is written as blanks, while 0 is a value and is written as
    // digits.
    EXPECT_EQ(put([](char *d) { PutIntFieldOrBlank(-1, 2, d); }, 2), "  ");
    EXPECT_EQ(put([](char *d) { PutIntFieldOrBlank(0, 2, d); }, 2), "00");
    EXPECT_EQ(put([](char *d) { PutFloatField(11, 0, d, 100042); }, 11), "00000100042");
    EXPECT_EQ(put([](char *d) { PutFloatField(6, 2, d, 7.5); }, 6), "007,50");

    // The width includes the sign at the end: 15 places are 11 digits, the comma, two decimals and
    // the sign.
    EXPECT_EQ(SignedAmountField(15, 1234.5), "00000001234,50+");
    // The sign comes from the value before rounding, so -0.004 is written as zero with a minus.
    EXPECT_EQ(SignedAmountField(15, -0.004), "00000000000,00-");
    EXPECT_EQ(SignedAmountField(15, 0.005), "00000000000,01+"); // halves away from zero
    EXPECT_EQ(SignedAmountField(6, -19), "19,00-");
    EXPECT_EQ(UnsignedAmountField(6, 19), "019,00");
    EXPECT_EQ(UnsignedAmountField(5, 2.5), "02,50");

    // Reading is lenient: a missing sign counts as plus, thousands separators are accepted, and
    // blank or unreadable fields give 0.
    const struct
    {
        const char *text;
        double value;
    } amounts[] = {{"00000001234,50+", 1234.5}, {"00000000119,00-", -119}, {"000000000001,5 ", 1.5},
                   {"               ", 0},      {"0000000abc,00+", 0},     {"1.234,56-", -1234.56}};
    for (const auto &a : amounts)
        EXPECT_DOUBLE_EQ(ParseSignedAmountField(a.text), a.value) << a.text;

    EXPECT_EQ(SwapSollHabenChar('1'), '2');
    EXPECT_EQ(SwapSollHabenChar('2'), '1');
    // Only '1' and '2' have a counterpart; whatever else comes in gives a blank.
    EXPECT_EQ(SwapSollHabenChar(' '), ' ');
    EXPECT_EQ(SwapSollHabenChar('x'), ' ');
}

// The fields are written without the class library's format parser; they must come out
// exactly as Format("%.2f") would write them, ties and all.
TEST_F(KardoTest, FixedTextIsTheClassLibrarysFormat)
{
    const TFormatSettings german = TFormatSettings::German();
    const auto expected = [&](double v, int decimals) {
        return Format(u"%.*f"_s, {decimals, v}, german).toLatin1();
    };
    // Values at or near a rounding tie. 0.125 is an exact tie in binary, while 2.675 is stored
    // slightly off the tie, so plain decimal reasoning can predict the wrong last digit. Signed
    // zeros, tiny and very large values are included.
    const double awkward[] = {0,
                              -0.0,
                              0.125,
                              0.375,
                              2.675,
                              1.005,
                              1.015,
                              1.025,
                              0.005,
                              0.015,
                              -0.004,
                              -0.005,
                              9.995,
                              99.995,
                              999999.995,
                              0.5,
                              1.5,
                              2.5,
                              -2.5,
                              1e14 + 0.5,
                              123456789012.345,
                              0.045,
                              1234.5,
                              -1190.4,
                              16666.666666666668,
                              129.77880184331798,
                              73.576036866359445,
                              1e-9,
                              -1e-9,
                              0.0049999999999999999,
                              99999999999.995};
    for (double v : awkward) {
        for (int decimals : {0, 1, 2, 4}) {
            EXPECT_EQ(FixedText(v, decimals), expected(v, decimals))
                << "value " << v << ", decimals " << decimals;
        }
    }
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    QRandomGenerator random(20240515);
    for (int i = 0; i < 200000; ++i) {
        // cents with a little binary noise, over twelve orders of magnitude
        const double scale = std::pow(10.0, random.bounded(12));
        // The first part lies between -10000 and 10000 in cents and is then scaled: the draw
        // 1119000 gives 119000, divided by 100 it is 1190, and a scale of 10000 leaves it at 1190.
        // The second part moves the value by 1e-12 down or up, or not at all.
        const double v = (random.bounded(2000001) - 1000000) / 100.0 * scale / 10000.0 +
                         (random.bounded(3) - 1) * 1e-12;
        const int decimals = random.bounded(3);
        // ASSERT ends the test at the first difference instead of reporting up to 200000 of them.
        ASSERT_EQ(FixedText(v, decimals), expected(v, decimals))
            << "value " << v << ", decimals " << decimals;
    }
}

TEST_F(KardoTest, NegativeUnsignedAmountIsRefused)
{
    try {
        // Even one cent below zero is refused, because the unsigned field has no place for a sign.
        UnsignedAmountField(6, -0.01);
        FAIL() << "no error";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), u"FloatToMORVEKFloat does not accept negative numbers"_s);
    }
}

TEST_F(KardoTest, DatesAsYYMMDD)
{
    EXPECT_EQ(DateToYYMMDD(0), blanks(6));
    EXPECT_EQ(DateToYYMMDD(EncodeDate(2024, 5, 9)), "240509");
    // The fraction of a day is the time, here 18:00, and must not change the date.
    EXPECT_EQ(DateToYYMMDD(EncodeDate(1999, 12, 31) + 0.75), "991231");
    // today is 15.05.2024: the century window of 50 years reaches back to 1974
    EXPECT_EQ(YYMMDDToDate("240509"), EncodeDate(2024, 5, 9));
    EXPECT_EQ(YYMMDDToDate("991231"), EncodeDate(1999, 12, 31));
    EXPECT_EQ(YYMMDDToDate("730101"), EncodeDate(2073, 1, 1));
    EXPECT_EQ(YYMMDDToDate("740101"), EncodeDate(1974, 1, 1));
    // Blanks, month 13, 30 February, a text one character short, a blank or a minus among the
    // digits: each gives 0, the same value that is written as blanks.
    for (const char *bad : {"      ", "241301", "240230", "24051", "2405 9", "24-509"})
        EXPECT_EQ(YYMMDDToDate(bad), 0) << bad;
}

TEST_F(KardoTest, VoucherKindTable)
{
    const struct
    {
        int storedKey;
        int index;
        const char *code;
        char flag;
        int sign;
    } cases[] = {
        {0, 0, "  ", ' ', 1},   {1, 1, "SO", '1', 1},    {2, 2, "HA", '2', 1},
        {3, 3, "AR", '1', 1},   {4, 4, "ER", '2', 1},    {5, 5, "AG", '2', -1},
        {6, 6, "EG", '1', -1},  {7, 7, "AZ", '2', 1},    {8, 8, "EZ", '1', 1},
        {9, 9, "AZ", '2', -1},  {10, 10, "EZ", '1', -1}, {96, 4, "ER", '2', 1},
        {-4, 4, "ER", '2', 1},  {94, 6, "EG", '1', -1},  {11, -1, "??", ' ', 1},
        {60, -1, "??", ' ', 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BelegartIndex(c.storedKey), c.index) << c.storedKey;
        const TBelegartEintrag &e = BelegartEintrag(c.index);
        EXPECT_STREQ(e.Code, c.code) << c.storedKey;
        EXPECT_EQ(e.SollHaben, c.flag) << c.storedKey;
        EXPECT_EQ(e.MengenVorzeichen, c.sign) << c.storedKey;
    }
}

// ---- XXSEQINP --------------------------------------------------------------------------------

TEST_F(KardoTest, FreshPostingRecord)
{
    const struct
    {
        const char16_t *code;
        const char *bs;
        char flag;
        char flagAsSplitLine;
    } cases[] = {
        {u"ER", "ER ", '2', '1'}, {u"AR", "AR ", '1', '2'}, {u"AZ", "AZ ", '2', '1'},
        {u"EZ", "EZ ", '1', '2'}, {u"EG", "EG ", '1', '2'}, {u"XY", "XY ", ' ', ' '},
        {u"", "   ", ' ', ' '},
    };
    // Counts along with the program's own counter: each new record takes exactly one number, and
    // the changes of kind at the end of the loop take none.
    int running = 0;
    for (const auto &c : cases) {
        // The three characters "LMX" are cut to the two the field holds. An unknown or empty code
        // is still accepted and leaves the debit/credit flag blank.
        TKardoBuchung b(u"LMX"_s, QString::fromUtf16(c.code));
        const QByteArray &d = b.DataStr();
        ASSERT_EQ(d.size(), 632);
        EXPECT_EQ(fieldText(XXSEQINPLayout(), d, "Applik_KZ"), "LM");
        EXPECT_EQ(fieldText(XXSEQINPLayout(), d, "Buchungsart_KZ"), "BUC");
        EXPECT_EQ(fieldText(XXSEQINPLayout(), d, "BS_Bezeichnung"), c.bs);
        EXPECT_EQ(d[113], c.flag) << c.bs;
        EXPECT_EQ(fieldText(XXSEQINPLayout(), d, "Laufende_Nr"),
                  QByteArray::number(++running).rightJustified(5, '0'));
        EXPECT_EQ(b.GetBuchungsart(), baBUC);
        // everything else is blank
        QByteArray rest = d;
        for (const char *set :
             {"Applik_KZ", "Buchungsart_KZ", "BS_Bezeichnung", "Soll_Haben_SZ", "Laufende_Nr"}) {
            // The fields just checked are overwritten with blanks in a copy, so that the remainder
            // can be compared with an entirely blank record.
            const int o = fieldOffset(XXSEQINPLayout(), set);
            const int w = fieldText(XXSEQINPLayout(), d, set).size();
            rest.replace(o, w, blanks(w));
        }
        EXPECT_EQ(rest, blanks(632)) << c.bs;

        // Turning the posting into a split line swaps the flag, for ER from '2' to '1', and going
        // on to DIV swaps it back. A blank flag stays blank.
        b.SetBuchungsart(baSAB);
        EXPECT_EQ(b.DataStr()[113], c.flagAsSplitLine) << c.bs;
        EXPECT_EQ(fieldText(XXSEQINPLayout(), b.DataStr(), "Buchungsart_KZ"), "SAB");
        b.SetBuchungsart(baDIV);
        EXPECT_EQ(b.DataStr()[113], c.flag) << c.bs;
    }
    EXPECT_EQ(KardoLaufendeNr(), running);
}

TEST_F(KardoTest, SettingTheKindItHasChangesNothing)
{
    TKardoBuchung b(u"LM"_s, u"ER"_s);
    b.InvertSollHabenKZ();
    EXPECT_EQ(b.DataStr()[113], '1');
    // If this call were treated as a change of kind, the flag would be set again and the inversion
    // lost.
    b.SetBuchungsart(baBUC); // already BUC: the inverted flag stays
    EXPECT_EQ(b.DataStr()[113], '1');
    // The unknown kind is ignored, so the record keeps the one it has.
    b.SetBuchungsart(baUnknown);
    EXPECT_EQ(b.GetBuchungsart(), baBUC);
    for (TBuchungsart kind : {baDIV, baSAB, baSVO, baSVP, baBUC}) {
        b.SetBuchungsart(kind);
        EXPECT_EQ(b.GetBuchungsart(), kind);
    }
}

TEST_F(KardoTest, ChangingTheVoucherKindTakesANewRunningNumber)
{
    TKardoBuchung b(u"LM"_s, u"ER"_s);
    b.SetOhneWarenwert(true);
    EXPECT_EQ(fieldText(XXSEQINPLayout(), b.DataStr(), "BS_Bezeichnung"), "ER-");
    b.SetBuchungsschluessel(u"AR"_s);
    // The new code is written over the whole three-character field, so the minus sign behind "ER"
    // is gone as well.
    EXPECT_EQ(fieldText(XXSEQINPLayout(), b.DataStr(), "BS_Bezeichnung"), "AR ");
    EXPECT_EQ(b.GetBuchungsschluessel(), u"AR "_s);
    EXPECT_EQ(b.DataStr()[113], '1');
    // The constructor took number 1, the change of code takes number 2.
    EXPECT_EQ(b.GetLaufende_Nr(), 2);
    // The setting survives although the minus sign has left the field, so the getter cannot be
    // reading it from there.
    EXPECT_TRUE(b.GetOhneWarenwert());
}

// One setter call and the fields it must change; every other field stays as it was.
struct TSetterCase
{
    const char *name;
    std::function<void(TKardoBuchung &)> set;
    // A call that must leave the record untouched has an empty list here.
    QList<std::pair<const char *, QByteArray>> fields; // field name, expected text
};

// A company whose cost objects carry their record kind in the last digit, and one with a
// cost-accounting master company.
const TFirmenListItem &company(int firma, int stammFirma)
{
    // The items live until the program ends and keep their address, as the map holds pointers to
    // them. The postings store that address. A number asked for again returns the first item,
    // whatever master company is passed the second time.
    static std::map<int, std::unique_ptr<TFirmenListItem>> companies;
    auto &item = companies[firma];
    if (!item) {
        item = std::make_unique<TFirmenListItem>();
        item->Firmennummer = firma;
        item->KOREStammFirma = stammFirma;
        item->KORESatzart = false;
    }
    return *item;
}

// The first company has no master company (-1), so its cost objects are split by their last digit.
// The second names a master company, and its cost objects stay whole.
const TFirmenListItem &kRotating = company(7, -1);
const TFirmenListItem &kPlain = company(8, 8);

const QList<TSetterCase> &setterCases()
{
    using B = TKardoBuchung;
    // A period in the form year and month is written as it is, other numbers are read as a day:
    // 199801 days from 30.12.1899 fall into January 2447, hence 244701. Zero is not treated alike
    // by the setters: the amount in own currency writes it with a plus sign, while quantity and
    // foreign amount leave their fields blank.
    static const QList<TSetterCase> cases = {
        {"Firmennummer", [](B &b) { b.SetFirmennummer(7); }, {{"Firmennummer", "007"}}},
        {"FilialeBoth",
         [](B &b) { b.SetFiliale(3); },
         {{"Von_Filialnummer", "0003"}, {"An_Filialnummer", "0003"}}},
        {"FilialeNone", [](B &b) { b.SetFiliale(0); }, {}},
        {"PeriodNumber",
         [](B &b) { b.SetBuchungsperiode(202405); },
         {{"Buchungsperiode", "202405"}}},
        {"PeriodOfADate",
         [](B &b) { b.SetBuchungsperiode(EncodeDate(2024, 3, 15)); },
         {{"Buchungsperiode", "202403"}}},
        {"PeriodZero", [](B &b) { b.SetBuchungsperiode(0); }, {{"Buchungsperiode", "000000"}}},
        {"PeriodBelowTheRangeIsADate",
         [](B &b) { b.SetBuchungsperiode(199801); },
         {{"Buchungsperiode", "244701"}}},
        {"EntryDateFillsTheBatchWithTheTime",
         [](B &b) { b.SetErfassungsdatum(EncodeDate(2024, 5, 15)); },
         {{"Erfassungsdatum", "240515"}, {"ErfassungsStapelNr", "051514"}}},
        {"EntryDateKeepsABatchNumber",
         [](B &b) {
             // The batch number is set first and must survive the date. Left blank it would be
             // filled with 051514: month 05, day 15 and the hour 14 of the fixed clock.
             b.SetErfassungsStapelNr(17);
             b.SetErfassungsdatum(EncodeDate(2024, 5, 15));
         },
         {{"Erfassungsdatum", "240515"}, {"ErfassungsStapelNr", "000017"}}},
        {"EntryDateZero", [](B &b) { b.SetErfassungsdatum(0); }, {}},
        {"RunningNumberKeepsLeadingDigits",
         [](B &b) { b.SetLaufende_Nr(100000); },
         {{"Laufende_Nr", "10000"}}},
        {"TransactionNumber", [](B &b) { b.SetTransaktionsNr(42); }, {{"Transakt_Nr", "00042"}}},
        {"CreditorAccount",
         [](B &b) { b.SetKonto(200070001); },
         {{"Konto_SA", "2"}, {"Konto_Nr", "00070001"}}},
        {"LedgerAccount",
         [](B &b) { b.SetKonto(4400); },
         {{"Konto_SA", "0"}, {"Konto_Nr", "00004400"}}},
        {"ContraAccount",
         [](B &b) { b.SetGegenkonto(100010001); },
         {{"Gegenkonto_SA", "1"}, {"Gegenkonto_Nr", "00010001"}}},
        {"ContraAccountOfADivHead",
         [](B &b) {
             // On a DIV head the contra account is dropped without an error, so the kind is the
             // only change.
             b.SetBuchungsart(baDIV);
             b.SetGegenkonto(4400);
         },
         {{"Buchungsart_KZ", "DIV"}}},
        {"VoucherNumber", [](B &b) { b.SetBelegnummer(100042); }, {{"Belegnummer", "00000100042"}}},
        {"VoucherDate",
         [](B &b) { b.SetBelegdatum(EncodeDate(2024, 5, 10)); },
         {{"Belegdatum", "240510"}}},
        {"ValueDate",
         [](B &b) { b.SetValutadatum(EncodeDate(2024, 5, 11)); },
         {{"Valutadatum", "240511"}}},
        {"ValueDateOfASplitLine",
         [](B &b) {
             // A split line takes no value date. The debit/credit flag changes just because the
             // kind did, from '2' to '1'.
             b.SetBuchungsart(baSAB);
             b.SetValutadatum(EncodeDate(2024, 5, 11));
         },
         {{"Buchungsart_KZ", "SAB"}, {"Soll_Haben_SZ", "1"}}},
        {"AmountNegative", [](B &b) { b.SetBetragEW(-119); }, {{"Betrag_EW", "00000000119,00-"}}},
        {"AmountZeroIsWritten", [](B &b) { b.SetBetragEW(0); }, {{"Betrag_EW", "00000000000,00+"}}},
        {"AmountElevenDigits",
         [](B &b) { b.SetBetragEW(98765432109.87); },
         {{"Betrag_EW", "98765432109,87+"}}},
        {"Tax", [](B &b) { b.SetSteuerbetragEW(19); }, {{"Steuer_Betrag_EW", "00000000019,00+"}}},
        {"TaxOfASplitLine",
         [](B &b) {
             b.SetBuchungsart(baSAB);
             b.SetSteuerbetragEW(19);
         },
         {{"Buchungsart_KZ", "SAB"}, {"Soll_Haben_SZ", "1"}}},
        {"TaxKey", [](B &b) { b.SetSteuersatznummer(2); }, {{"Steuersatznummer", "002"}}},
        {"TaxKeyNegative", [](B &b) { b.SetSteuersatznummer(-1); }, {}},
        {"TaxPercentage",
         [](B &b) { b.SetSteuerprozentsatz(19); },
         {{"Steuerprozentsatz", "019,00"}}},
        {"ForeignAmount", [](B &b) { b.SetBetragFW(-129.19); }, {{"Betrag_FW", "00000000129,19-"}}},
        {"ForeignAmountZero", [](B &b) { b.SetBetragFW(0); }, {}},
        {"ForeignTax",
         [](B &b) { b.SetSteuerbetragFW(20.6); },
         {{"Steuer_Betrag_FW", "00000000020,60+"}}},
        {"CurrencyNumber", [](B &b) { b.SetWaehrungsnummer(2); }, {{"Waehrungsnummer", "002"}}},
        {"ExternalNumber",
         [](B &b) { b.SetTextFremdbelegNr(u"RE-2024/0815"_s); },
         {{"Text_Fremdbeleg_Nr", "RE-2024/0815             "}}},
        {"AssignmentCut",
         [](B &b) { b.SetZuordnung(kLongName); },
         {{"Zuordnung", bytes(kLongName.left(20))}}},
        {"BookingTextWindows1252",
         [](B &b) { b.SetBuchungstext(kUmlautText); },
         {{"Buchungstext", bytes(kUmlautText) + blanks(50 - int(kUmlautText.size()))}}},
        {"Quantity", [](B &b) { b.SetMenge(-5); }, {{"Menge", "00000000005,00-"}}},
        {"QuantityZero", [](B &b) { b.SetMenge(0); }, {}},
        {"UnitShort", [](B &b) { b.SetME(u"m"_s); }, {{"Mengen_KZ", "m  "}}},
        {"UnitLong", [](B &b) { b.SetME(u"Kilogramm"_s); }, {{"Mengen_KZ", "Kil"}}},
        {"PlainCostObject",
         [](B &b) { b.SetKST_KTR1(12345); },
         {{"KST_KTR1_SA", "0"}, {"KST_KTR1_Nr", "00012345"}}},
        {"RotatedCostObject",
         [](B &b) {
             // With this company the last digit becomes the record kind: 12345 is split into 5 and
             // 1234. The company has to be assigned before the setter is called.
             b.Firma = &kRotating;
             b.SetKST_KTR1(12345);
         },
         {{"KST_KTR1_SA", "5"}, {"KST_KTR1_Nr", "00001234"}}},
        {"RotatedNeedsNoMasterCompany",
         [](B &b) {
             // The company has a master company, so the number is not split and the kind is 0.
             b.Firma = &kPlain;
             b.SetKST_KTR2(12345);
         },
         {{"KST_KTR2_SA", "0"}, {"KST_KTR2_Nr", "00012345"}}},
        {"IntegrationCostObject",
         [](B &b) {
             // The integration setting wins over the company's splitting: the number stays whole
             // and the kind is 1.
             b.Firma = &kRotating;
             b.ObnIntegration = true;
             b.SetKST_KTR1(12345);
         },
         {{"KST_KTR1_SA", "1"}, {"KST_KTR1_Nr", "00012345"}}},
        {"IntegrationCostObjectZero",
         [](B &b) {
             // Zero stays zero with integration too: kind 0 and a number of zeros, not kind 1.
             b.UlxIntegration = true;
             b.SetKOA_KST(0);
         },
         {{"KOA_KST_SA", "0"}, {"KOA_KST_Nr", "00000000"}}},
        {"ObnIntegrationLeavesCostTypes",
         [](B &b) {
             // This setting does not reach the KOA_KTR field, which keeps kind 0 for the same
             // number that KST_KTR1 writes with kind 1.
             b.ObnIntegration = true;
             b.SetKOA_KTR(12345);
         },
         {{"KOA_KTR_SA", "0"}, {"KOA_KTR_Nr", "00012345"}}},
        {"SecondCostObjectNeverIntegration",
         [](B &b) {
             b.UlxIntegration = true;
             b.SetKST_KTR2(12345);
         },
         {{"KST_KTR2_SA", "0"}, {"KST_KTR2_Nr", "00012345"}}},
        {"CostObjectsOfADivHead",
         [](B &b) {
             // None of the four cost fields is written on a DIV head; they stay blank rather than
             // zero.
             b.SetBuchungsart(baDIV);
             b.SetKST_KTR1(12345);
             b.SetKST_KTR2(1);
             b.SetKOA_KST(2);
             b.SetKOA_KTR(3);
         },
         {{"Buchungsart_KZ", "DIV"}}},
        {"PaymentTerm",
         [](B &b) { b.SetZahlungskondition(30); },
         {{"Zahlungskonditionsnummer", "030"}}},
        {"PaymentTermOfASplitLine",
         [](B &b) {
             // The payment term of a split line is ignored silently. The setters that need term
             // 999 therefore throw on such a line.
             b.SetBuchungsart(baSAB);
             b.SetZahlungskondition(30);
         },
         {{"Buchungsart_KZ", "SAB"}, {"Soll_Haben_SZ", "1"}}},
        {"IndividualPaymentTerm",
         [](B &b) {
             // Term 999 must be set first, as each of the setters after it throws with any other
             // term.
             b.SetZahlungskondition(999);
             b.SetSkonto1Tage(10);
             b.SetSkonto1Prozent(3);
             b.SetSkonto2Tage(20);
             b.SetSkonto2Prozent(1.5);
             b.SetNettoFaelligTage(30);
             b.SetSkto1FaelligDatum(EncodeDate(2024, 5, 25));
             b.SetSkto2FaelligDatum(EncodeDate(2024, 6, 4));
             b.SetNettoFaelligDatum(EncodeDate(2024, 6, 14));
         },
         {{"Zahlungskonditionsnummer", "999"},
          {"Skonto1_Tage", "010"},
          {"Skonto1_Prozent", "03,00"},
          {"Skonto2_Tage", "020"},
          {"Skonto2_Prozent", "01,50"},
          {"Netto_Faellig_Tage", "0030"},
          {"Skonto1_Faelligdatum", "240525"},
          {"Skonto2_Faelligdatum", "240604"},
          {"Netto_Faelligdatum", "240614"}}},
        {"DiscountableAmount",
         [](B &b) { b.SetSkontofaehig(-119); },
         {{"Skontofaehiger_Betrag", "00000000119,00-"}}},
        {"SecondDiscountZeroLeavesTheFirst",
         [](B &b) {
             // A second discount of zero is not written and leaves both its own field and the
             // first discount as they were.
             b.SetSkonto1Betrag(3.57);
             b.SetSkonto2Betrag(0);
         },
         {{"Skonto1_Betrag", "00000000003,57+"}}},
        {"ClearingNumberPadded",
         [](B &b) { b.SetVerrechBelegNr(u"123"_s); },
         {{"Verrechnungs_Belegnummer", "00000000123"}}},
        {"ClearingNumberCut",
         [](B &b) { b.SetVerrechBelegNr(kTooLongVoucher); },
         {{"Verrechnungs_Belegnummer", "12345678901"}}},
        {"OpenItemFlags",
         [](B &b) {
             b.SetOP_Status_KZ(u"G"_s);
             b.SetOP_Status_KZ_Extern(u"X"_s);
             b.SetOP_Sperr_KZ(u"LM"_s);
             b.SetOP_Sperrdat_von(EncodeDate(2024, 5, 15));
             b.SetOP_Sperrdat_bis(EncodeDate(2025, 5, 15));
         },
         {{"OP_Status_KZ", "G"},
          {"OP_Status_KZ_Extern", "X"},
          {"OP_Sperr_KZ", "LM"},
          {"OP_Sperrdat_von", "240515"},
          {"OP_Sperrdat_bis", "250515"}}},
        {"OrderAndDeliveryNote",
         [](B &b) {
             b.SetAuftragsnummer(u"A-4711"_s);
             // The text has 16 characters and the field 15, so the last digit is lost.
             b.SetLieferscheinnummer(u"KTR-ULX-00001234"_s);
         },
         {{"Auftragsnummer", "A-4711         "}, {"Lieferscheinnummer", "KTR-ULX-0000123"}}},
        {"DunningLevel",
         [](B &b) {
             b.SetMahnstufe(3);
             b.SetDatumLetzteMahung(EncodeDate(2024, 4, 30));
         },
         {{"Mahnstufe", "3"}, {"Datum_letzte_Mahnung", "240430"}}},
        {"DunningLevelNone", [](B &b) { b.SetMahnstufe(-1); }, {}},
        {"AmountsNotInEuro", [](B &b) { b.SetBetragEW_EUR(true); }, {{"Betrag_EW_EURO", "N"}}},
        {"AmountsInEuro", [](B &b) { b.SetBetragEW_EUR(false); }, {{"Betrag_EW_EURO", "J"}}},
        {"WithoutGoodsValue", [](B &b) { b.SetOhneWarenwert(true); }, {{"BS_Bezeichnung", "ER-"}}},
    };
    return cases;
}

class PostingSetterTest : public KardoTest, public testing::WithParamInterface<TSetterCase>
{
};

TEST_P(PostingSetterTest, WritesItsFieldsOnly)
{
    // Two postings built the same way: the untouched one supplies the expected text for the fields
    // the case does not name.
    TKardoBuchung fresh(u"LM"_s, u"ER"_s);
    TKardoBuchung b(u"LM"_s, u"ER"_s);
    GetParam().set(b);
    const TSatzLayout &layout = XXSEQINPLayout();
    for (const TSatzFeld &f : layout.Felder) {
        QByteArray expected = fresh.DataStr().mid(f.Offset, f.Breite);
        // The second posting has taken the next running number, so this field would differ anyway
        // and is compared with itself. A case that sets the number names the field in its list,
        // and the loop below then replaces this value.
        if (QByteArrayView(f.Name) == "Laufende_Nr")
            expected = b.DataStr().mid(f.Offset, f.Breite);
        for (const auto &[name, text] : GetParam().fields)
            if (QByteArrayView(f.Name) == name)
                expected = text;
        EXPECT_EQ(b.DataStr().mid(f.Offset, f.Breite), expected) << f.Name << " at " << f.Offset;
    }
    EXPECT_EQ(b.DataStr().size(), 632);
}

INSTANTIATE_TEST_SUITE_P(Fields, PostingSetterTest, testing::ValuesIn(setterCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(KardoTest, GettersReadTheFieldsBack)
{
    TKardoBuchung b(u"LM"_s, u"ER"_s);
    // Needed for reading as well as writing: 12345 is stored as 5 and 1234, and the getter puts
    // the two together again.
    b.Firma = &kRotating;
    b.SetFirmennummer(7);
    b.SetFiliale(12);
    b.SetBuchungsperiode(202405);
    // Set before the entry date, which would otherwise fill the blank batch number from the clock.
    b.SetErfassungsStapelNr(123456);
    b.SetErfassungsdatum(EncodeDate(2024, 5, 15));
    b.SetTransaktionsNr(3);
    b.SetKonto(200070001);
    b.SetGegenkonto(4400);
    b.SetKST_KTR1(12345);
    b.SetKST_KTR2(678);
    b.SetBelegnummer(100042);
    b.SetBelegdatum(EncodeDate(2024, 5, 10));
    b.SetValutadatum(EncodeDate(2024, 5, 11));
    b.SetBetragEW(-1190.4);
    b.SetSteuerbetragEW(190.07);
    b.SetSteuersatznummer(1);
    b.SetSteuerprozentsatz(19);
    b.SetBetragFW(-1292.37);
    b.SetWaehrungsnummer(2);
    b.SetMenge(-5.5);
    b.SetME(u"Stk"_s);
    b.SetBuchungstext(kUmlautText);
    b.SetBetragEW_EUR(true);
    b.SetMahnstufe(2);

    EXPECT_EQ(b.GetFirmennummer(), 7);
    EXPECT_EQ(b.GetFiliale(), 12);
    // The field holds year and month only, so the first day of the month comes back.
    EXPECT_EQ(b.GetBuchungsperiode(), EncodeDate(2024, 5, 1));
    EXPECT_EQ(b.GetErfassungsStapelNr(), 123456);
    EXPECT_EQ(b.GetErfassungsdatum(), EncodeDate(2024, 5, 15));
    EXPECT_EQ(b.GetTransaktionsNr(), 3);
    EXPECT_EQ(b.GetKonto(), 200070001);
    EXPECT_EQ(b.GetGegenkonto(), 4400);
    EXPECT_EQ(b.GetKST_KTR1(), 12345);
    EXPECT_EQ(b.GetKST_KTR2(), 678);
    EXPECT_EQ(b.GetBelegnummer(), 100042);
    EXPECT_EQ(b.GetBelegdatum(), EncodeDate(2024, 5, 10));
    EXPECT_EQ(b.GetValutadatum(), EncodeDate(2024, 5, 11));
    EXPECT_DOUBLE_EQ(b.GetBetragEW(), -1190.4);
    EXPECT_DOUBLE_EQ(b.GetSteuerbetragEW(), 190.07);
    EXPECT_EQ(b.GetSteuersatznummer(), 1);
    EXPECT_DOUBLE_EQ(b.GetSteuerprozentsatz(), 19);
    EXPECT_DOUBLE_EQ(b.GetBetragFW(), -1292.37);
    EXPECT_EQ(b.GetWaehrungsnummer(), 2);
    EXPECT_DOUBLE_EQ(b.GetMenge(), -5.5);
    EXPECT_EQ(b.GetME(), u"Stk"_s);
    // The getter does not trim: the text comes back padded with blanks to the field's 50
    // characters.
    EXPECT_EQ(b.GetBuchungstext(), PadRight(kUmlautText, 50));
    EXPECT_TRUE(b.GetBetragEW_EUR());
    EXPECT_EQ(b.GetMahnstufe(), 2);
    EXPECT_EQ(b.Applik_KZ(), u"LM"_s);

    // the same through the field table
    const TSatzLayout &layout = XXSEQINPLayout();
    // The generic access returns the fields as stored, without joining them: the account appears
    // as 2 and 70001, the split cost object as 5 and 1234. A blank date gives a null QDate, and a
    // blank text keeps its blanks.
    const struct
    {
        const char *field;
        QVariant value;
    } table[] = {
        {"Firmennummer", 7},
        {"Buchungsperiode", 202405},
        {"Konto_SA", 2},
        {"Konto_Nr", 70001},
        {"KST_KTR1_SA", 5},
        {"KST_KTR1_Nr", 1234},
        {"Belegnummer", 100042.0},
        {"Belegdatum", QDate(2024, 5, 10)},
        {"Betrag_EW", -1190.4},
        {"Steuerprozentsatz", 19.0},
        {"Steuersatznummer", 1},
        {"Menge", -5.5},
        {"Buchungstext", PadRight(kUmlautText, 50)},
        {"Betrag_EW_EURO", u"N"_s},
        {"Mahnstufe", 2},
        {"Unter_Belegnummer", u"   "_s},
        {"Skonto1_Faelligdatum", QDate()},
    };
    for (const auto &row : table)
        EXPECT_EQ(FieldValue(layout, b.DataStr(), QString::fromLatin1(row.field)), row.value)
            << row.field;
}

TEST_F(KardoTest, GettersOfBlankFields)
{
    TKardoBuchung b(u"LM"_s, u"ER"_s);
    // Blank numbers read as -1, which keeps them apart from a stored 0. Blank amounts, percentages
    // and dates read as 0.
    EXPECT_EQ(b.GetFirmennummer(), -1);
    EXPECT_EQ(b.GetFiliale(), -1);
    EXPECT_EQ(b.GetKonto(), -1);
    EXPECT_EQ(b.GetKST_KTR1(), -1);
    EXPECT_EQ(b.GetBelegnummer(), -1);
    EXPECT_EQ(b.GetBelegdatum(), 0);
    EXPECT_EQ(b.GetBuchungsperiode(), 0);
    EXPECT_EQ(b.GetBetragEW(), 0);
    EXPECT_EQ(b.GetSteuerprozentsatz(), 0);
    EXPECT_EQ(b.GetMahnstufe(), -1);
    EXPECT_FALSE(b.GetBetragEW_EUR());
    EXPECT_FALSE(b.GetOhneWarenwert());
    EXPECT_EQ(b.GetBuchungstext(), QString(50, u' '));
}

TEST_F(KardoTest, PaymentTermDetailsNeedTerm999)
{
    using B = TKardoBuchung;
    const std::function<void(B &)> setters[] = {
        [](B &b) { b.SetSkonto1Tage(10); },
        [](B &b) { b.SetSkonto1Prozent(3); },
        [](B &b) { b.SetSkonto2Tage(20); },
        [](B &b) { b.SetSkonto2Prozent(2); },
        [](B &b) { b.SetNettoFaelligTage(30); },
        [](B &b) { b.SetSkto1FaelligDatum(EncodeDate(2024, 5, 25)); },
        [](B &b) { b.SetSkto2FaelligDatum(EncodeDate(2024, 5, 25)); },
        [](B &b) { b.SetNettoFaelligDatum(EncodeDate(2024, 5, 25)); },
    };
    // Zero and the direct neighbour 998 are refused like an ordinary term such as 30.
    for (int term : {30, 0, 998}) {
        for (const auto &set : setters) {
            B b(u"LM"_s, u"ER"_s);
            b.SetZahlungskondition(term);
            const QByteArray before = b.DataStr();
            try {
                set(b);
                ADD_FAILURE() << "term " << term << ": no error";
            } catch (const Exception &e) {
                EXPECT_EQ(e.Message(), u"Zahlungskondition ist nicht 999"_s);
            }
            // The check comes before any write, so a refused call leaves the record byte for byte
            // as it was.
            EXPECT_EQ(b.DataStr(), before);
        }
    }
    // a split line has no payment term, so none of them can be set there either
    B line(u"LM"_s, u"ER"_s);
    line.SetBuchungsart(baSAB);
    // This call has no effect on a split line, so the condition for the next setter is not met
    // although 999 was passed.
    line.SetZahlungskondition(999);
    EXPECT_THROW(line.SetSkonto1Tage(10), Exception);
}

TEST_F(KardoTest, NegativePercentagesAreRefused)
{
    using B = TKardoBuchung;
    const std::function<void(B &)> setters[] = {
        [](B &b) { b.SetSteuerprozentsatz(-19); },
        [](B &b) { b.SetSkonto1Prozent(-1); },
        [](B &b) { b.SetSkonto2Prozent(-1); },
    };
    for (const auto &set : setters) {
        B b(u"LM"_s, u"ER"_s);
        // With this term the discount setters get past their own check, so the error seen below is
        // the one about the negative number.
        b.SetZahlungskondition(999);
        const QByteArray before = b.DataStr();
        try {
            set(b);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(), u"FloatToMORVEKFloat does not accept negative numbers"_s);
        }
        EXPECT_EQ(b.DataStr(), before);
    }
}

TEST_F(KardoTest, AmountsUseACommaWhateverTheRegionalSettings)
{
    TFormatSettings english = TFormatSettings::German();
    // Decimal and thousands separators are swapped compared with the German settings. Had the
    // record followed them, it would hold a point in the amount, and reading it back would go
    // wrong too.
    english.DecimalSeparator = u'.';
    english.ThousandSeparator = u',';
    SetFormatSettings(english);
    TKardoBuchung b(u"LM"_s, u"ER"_s);
    b.SetBetragEW(-1234.5);
    b.SetSteuerprozentsatz(7);
    b.SetBelegnummer(1234567);
    EXPECT_EQ(fieldText(XXSEQINPLayout(), b.DataStr(), "Betrag_EW"), "00000001234,50-");
    EXPECT_EQ(fieldText(XXSEQINPLayout(), b.DataStr(), "Steuerprozentsatz"), "007,00");
    EXPECT_EQ(fieldText(XXSEQINPLayout(), b.DataStr(), "Belegnummer"), "00001234567");
    EXPECT_DOUBLE_EQ(b.GetBetragEW(), -1234.5);
    EXPECT_DOUBLE_EQ(b.GetSteuerprozentsatz(), 7);
}

// ---- XXSEQISA ----------------------------------------------------------------------------------

TEST_F(KardoTest, TaxSplitAccumulatesPerKeyInTheOrderMet)
{
    TKardoSteueraufteilung s;
    // Arguments are key, net amount and tax. The third call meets key 1 again and adds to slot 1:
    // 100 + 10.004 is rounded to 110.00 and 19 + 1.904 to 20.90.
    s.AddRecord(1, 100, 19);
    s.AddRecord(2, 50, 3.5);
    s.AddRecord(1, 10.004, 1.904);
    EXPECT_EQ(s.GetSteuersatznummer(1), 1);
    EXPECT_EQ(s.GetSteuersatznummer(2), 2);
    EXPECT_EQ(s.GetSteuersatznummer(3), -1);
    // each sum is rounded to cents at each step
    EXPECT_DOUBLE_EQ(s.GetEntgeltbetrag(1), 110);
    EXPECT_DOUBLE_EQ(s.GetSteuerbetrag(1), 20.9);
    EXPECT_DOUBLE_EQ(s.GetEntgeltbetrag(2), 50);
    const QByteArray &d = s.DataStr();
    ASSERT_EQ(d.size(), 394);
    // The record groups by column, not by key: five keys of 3 characters from 67, five tax amounts
    // of 15 from 82, five net amounts of 15 from 157. The tax stands before the net amount, the
    // reverse of the order in AddRecord.
    EXPECT_EQ(d.mid(67, 15), "001002" + blanks(9));
    EXPECT_EQ(d.mid(82, 30), "00000000020,90+00000000003,50+");
    EXPECT_EQ(d.mid(112, 45), blanks(45));
    EXPECT_EQ(d.mid(157, 30), "00000000110,00+00000000050,00+");
    EXPECT_EQ(d.mid(232, 30), blanks(30)); // the percentages stay blank
}

TEST_F(KardoTest, TaxSplitGermanExample)
{
    TKardoSteueraufteilung s;
    s.AddRecord(1, 100, -19);
    // The field spans the amounts of all five slots, so the first 15 characters belong to slot 1.
    // Tax and net amount each carry their own sign.
    EXPECT_EQ(fieldText(XXSEQISALayout(), s.DataStr(), "Steuerbetrag").left(15), "00000000019,00-");
    EXPECT_EQ(fieldText(XXSEQISALayout(), s.DataStr(), "Entgeltbetrag").left(15),
              "00000000100,00+");
}

TEST_F(KardoTest, TaxSplitWithoutLinesIsBlank)
{
    TKardoSteueraufteilung s;
    EXPECT_EQ(s.DataStr(), blanks(394));
    for (int slot = 1; slot <= 5; ++slot) {
        EXPECT_EQ(s.GetSteuersatznummer(slot), -1);
        EXPECT_EQ(s.GetSteuerbetrag(slot), 0);
        EXPECT_EQ(s.GetEntgeltbetrag(slot), 0);
    }
    // Slots count from 1 to 5; numbers outside that range read like an empty slot.
    EXPECT_EQ(s.GetSteuersatznummer(0), -1);
    EXPECT_EQ(s.GetSteuersatznummer(6), -1);
}

TEST_F(KardoTest, SixthTaxKeyIsRefused)
{
    TKardoSteueraufteilung s;
    // The keys 10 to 50 occupy the five slots, so key 30 lies in slot 3 with a net amount of 3.
    for (int key = 1; key <= 5; ++key)
        s.AddRecord(key * 10, key, 0.1 * key);
    const QByteArray before = s.DataStr();
    try {
        s.AddRecord(60, 1, 1);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"Zu viele verschiedene Steuerschlüssel!"_s);
    }
    // The refused key must not leave a partial entry behind. The split can still be used
    // afterwards: another 1 for key 30 makes 4.
    EXPECT_EQ(s.DataStr(), before);
    s.AddRecord(30, 1, 1); // a known key still fits
    EXPECT_DOUBLE_EQ(s.GetEntgeltbetrag(3), 4);
}

TEST_F(KardoTest, TaxSplitCopiesTheHeadOfItsPosting)
{
    TKardoBuchung head(u"LM"_s, u"ER"_s);
    head.SetBuchungsart(baDIV);
    head.SetErfassungsStapelNr(17);
    head.SetTransaktionsNr(5);
    head.SetFirmennummer(7);
    head.SetBuchungsperiode(202405);
    head.SetErfassungsdatum(EncodeDate(2024, 5, 15));
    head.SetKonto(200079999);
    head.SetBelegnummer(100042);
    head.SetBelegdatum(EncodeDate(2024, 5, 10));
    head.SetBetragEW(-119);

    TKardoSteueraufteilung s;
    // Without a posting the call does nothing, and the record stays blank.
    s.FillFrom(nullptr);
    EXPECT_EQ(s.DataStr(), blanks(394));
    s.FillFrom(&head);
    const struct
    {
        const char *field;
        const char *posting;
        const char *text;
    } table[] = {
        {"Applik_KZ", "Applik_KZ", "LM"},
        {"Firmennummer", "Firmennummer", "007"},
        {"Buchungsperiode", "Buchungsperiode", "202405"},
        {"Erfassungsdatum", "Erfassungsdatum", "240515"},
        {"ErfassungsStapelNr", "ErfassungsStapelNr", "000017"},
        {"Laufende_Nr", "Laufende_Nr", "00001"},
        {"Transakt_Nr", "Transakt_Nr", "00005"},
        {"Konto_SA", "Konto_SA", "2"},
        {"Konto_Nr", "Konto_Nr", "00079999"},
        {"Belegnummer", "Belegnummer", "00000100042"},
        {"Unter_Belegnummer", "Unter_Belegnummer", "   "},
        {"Belegdatum", "Belegdatum", "240510"},
    };
    QByteArray rest = s.DataStr();
    for (const auto &row : table) {
        EXPECT_EQ(fieldText(XXSEQISALayout(), s.DataStr(), row.field), row.text) << row.field;
        // The posting is checked against the same text, so a match shows that both records hold
        // the same value and not merely a default of the split record.
        EXPECT_EQ(fieldText(XXSEQINPLayout(), head.DataStr(), row.posting), row.text) << row.field;
        const int o = fieldOffset(XXSEQISALayout(), row.field);
        rest.replace(o, qsizetype(strlen(row.text)), blanks(int(strlen(row.text))));
    }
    // The posting also had an amount set. It is not in the table above, so this comparison
    // requires that it was not copied.
    EXPECT_EQ(rest, blanks(394));
}

// ---- XXSEQIKO ----------------------------------------------------------------------------------

TEST_F(KardoTest, FreshAddressRecord)
{
    TKardoAnschriften a(u"LM"_s);
    const QByteArray &d = a.DataStr();
    ASSERT_EQ(d.size(), 1276);
    // Numeric fields of a new address are not uniformly blank: these start with zeros, or with 01
    // and 1 in two cases, while the account and the texts start blank.
    const struct
    {
        const char *field;
        QByteArray text;
    } defaults[] = {
        {"Applik_KZ", "LM"},
        {"Belegnummer", "00000000000"},
        {"Datenschutzklasse", "000"},
        {"Waehrungsnummer", "000"},
        {"BBN_BBS_Nummer", "0000000000000"},
        {"Kreditlimit", "00000000000"},
        {"Versicherungslimit", "00000000000"},
        {"Konzernlimit", "00000000000"},
        {"Wechselobligo", "00000000000"},
        {"Mahngruppe", "01"},
        {"Mahnung_Fax_Sz", "1"},
        {"Mahnungsart", "0"},
        {"Finanzdispogruppe", "00"},
        {"Zinsart", "0"},
        {"Zinsgruppe", "00"},
        {"Letztes_Zinsdatum", "000000"},
        {"Naechstes_Zinsdatum", "000000"},
        {"Zahlungs_Schluesselziffer", "00"},
        {"Abw_Bank_Personenkonto_SA", "0"},
        {"Zahlung_Vorg_Bank", "000"},
        {"Zahlgruppe", "00"},
        {"Bundesbank_Melde_Sz", "00"},
        {"Bank1_Land", "000"},
        {"Bank1_Leitzahl", QByteArray(15, '0')},
        {"Bank1_Bankkonto_Nummer", QByteArray(25, '0')},
        {"Bank2_Land", "000"},
        {"Bank2_Leitzahl", QByteArray(15, '0')},
        {"Bank2_Bankkonto_Nummer", QByteArray(25, '0')},
        {"Bank3_Land", "000"},
        {"Bank3_Leitzahl", QByteArray(15, '0')},
        {"Bank3_Bankkonto_Nummer", QByteArray(25, '0')},
        {"AZV_Zahlungsart", "00"},
        {"AZV_Weisungsschluessel", "00"},
        {"AZV_Kostenverrechnung", "00"},
        {"AZV_Dienstleistung", "000"},
        {"Vers_Anteil", "00"},
        {"Limits_bis_Datum", "000000"},
        {"Sz_Refefax", "0"},
    };
    QByteArray rest = d;
    for (const auto &row : defaults) {
        EXPECT_EQ(fieldText(XXSEQIKOLayout(), d, row.field), row.text) << row.field;
        rest.replace(fieldOffset(XXSEQIKOLayout(), row.field), row.text.size(),
                     blanks(int(row.text.size())));
    }
    // names, addresses, the account and everything else: blank
    EXPECT_EQ(rest, blanks(1276));
    EXPECT_EQ(a.Applik_KZ(), u"LM"_s);
    // What a blank number reads as depends on the field: -1 for the company, 0 for the language
    // key at the end of this list.
    EXPECT_EQ(a.GetInteger(Iko::Firmennummer), -1);
    EXPECT_EQ(a.GetKonto(), -1);
    // The class holds "0" but the number behind it is blank, and that already counts as no
    // account.
    EXPECT_EQ(a.GetAbw_Bank_Personenkonto(), -1);
    EXPECT_EQ(a.GetFloat(Iko::Belegnummer), 0);
    EXPECT_EQ(a.GetInteger(Iko::Mahngruppe), 1);
    EXPECT_EQ(a.GetInteger(Iko::Sprachenschluessel), 0); // blank reads 0
}

TEST_F(KardoTest, AddressFieldsByTheirFormat)
{
    // The cases cover texts cut or padded to the field, accounts split into class and number, and
    // amounts rounded to whole units. -1 blanks the interest fields, but the reminder group writes
    // it as a number, "-01" cut to "-0".
    const struct
    {
        const char *name;
        std::function<void(TKardoAnschriften &)> set;
        const char *field;
        QByteArray text;
    } cases[] = {
        {"NameCut", [](auto &a) { a.SetText(Iko::Name_1, kLongName + u"12345"_s); }, "Name_1",
         bytes(kLongName.left(40))},
        {"NameWindows1252", [](auto &a) { a.SetText(Iko::Name_2, u"Jürgen"_s); }, "Name_2",
         bytes(u"Jürgen"_s) + blanks(34)},
        {"InterestGroupNone", [](auto &a) { a.SetInteger(Iko::Zinsgruppe, -1); }, "Zinsgruppe",
         "  "},
        {"InterestDateNone", [](auto &a) { a.SetInteger(Iko::Letztes_Zinsdatum, -1); },
         "Letztes_Zinsdatum", blanks(6)},
        {"ReminderGroupNeverBlank", [](auto &a) { a.SetInteger(Iko::Mahngruppe, -1); },
         "Mahngruppe", "-0"},
        {"DebtorAccountClass", [](auto &a) { a.SetKonto(100010001); }, "Konto_SA", "1"},
        {"DebtorAccountNumber", [](auto &a) { a.SetKonto(100010001); }, "Konto_Nr", "00010001"},
        {"AccountThroughTheTable", [](auto &a) { a.SetInteger(Iko::Konto_Nr, 200079999); },
         "Konto_Nr", "00079999"},
        {"OtherBankAccount", [](auto &a) { a.SetAbw_Bank_Personenkonto(100010002); },
         "Abw_Bank_Personenkonto_NR", "00010002"},
        {"OtherBankAccountNone",
         [](auto &a) {
             a.SetAbw_Bank_Personenkonto(100010002);
             // Setting the class to 0 also clears the number written by the call before, so no
             // account number remains without its class.
             a.SetInteger(Iko::Abw_Bank_Personenkonto_SA, 0);
         },
         "Abw_Bank_Personenkonto_NR", blanks(8)},
        {"VoucherNumber", [](auto &a) { a.SetFloat(Iko::Belegnummer, 4711); }, "Belegnummer",
         "00000004711"},
        {"CreditLimit", [](auto &a) { a.SetFloat(Iko::Kreditlimit, 25000.4); }, "Kreditlimit",
         "00000025000"},
        {"Language", [](auto &a) { a.SetInteger(Iko::Sprachenschluessel, 1); },
         "Sprachenschluessel", "01"},
        {"BankCountry", [](auto &a) { a.SetInteger(Iko::Bank1_Land, 1); }, "Bank1_Land", "001"},
        {"Iban", [](auto &a) { a.SetText(Iko::IBAN_Nummer, u"DE89630500000001234567"_s); },
         "IBAN_Nummer", "DE89630500000001234567" + blanks(13)},
        {"LastField", [](auto &a) { a.SetInteger(Iko::Sz_Refefax, 1); }, "Sz_Refefax", "1"},
    };
    for (const auto &c : cases) {
        // A new record for each case, so no setter sees the fields of an earlier one.
        TKardoAnschriften a(u"LM"_s);
        c.set(a);
        EXPECT_EQ(fieldText(XXSEQIKOLayout(), a.DataStr(), c.field), c.text) << c.name;
        EXPECT_EQ(a.DataStr().size(), 1276) << c.name;
    }
}

TEST_F(KardoTest, AddressGettersReadBack)
{
    TKardoAnschriften a(u"LM"_s);
    a.SetInteger(Iko::Firmennummer, 7);
    a.SetKonto(200079999);
    a.SetFloat(Iko::Belegnummer, 4711);
    a.SetText(Iko::Matchcode, u"SCHROEDER"_s);
    a.SetInteger(Iko::Zinsgruppe, -1);
    EXPECT_EQ(a.GetInteger(Iko::Firmennummer), 7);
    EXPECT_EQ(a.GetKonto(), 200079999);
    // Asking for the class returns the whole account, class and number joined, and not just the
    // digit 2 that the field holds.
    EXPECT_EQ(a.GetInteger(Iko::Konto_SA), 200079999);
    EXPECT_EQ(a.GetFloat(Iko::Belegnummer), 4711);
    EXPECT_EQ(a.GetText(Iko::Matchcode), u"SCHROEDER      "_s);
    // -1 was written as blanks and blanks read as 0 here, so the value does not come back as it
    // was set.
    EXPECT_EQ(a.GetInteger(Iko::Zinsgruppe), 0);
    EXPECT_EQ(a.GetAbw_Bank_Personenkonto(), -1); // "0" and eight blanks is no number
    EXPECT_EQ(FieldValue(XXSEQIKOLayout(), a.DataStr(), u"Firmennummer"_s), QVariant(7));
    EXPECT_EQ(FieldValue(XXSEQIKOLayout(), a.DataStr(), u"Belegnummer"_s), QVariant(4711.0));
}

} // namespace
