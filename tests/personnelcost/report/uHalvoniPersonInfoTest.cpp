/*
 * Checks how report texts are built from templates whose {PLACEHOLDER} parts are filled from an
 * employee's master data. The fixture puts one employee into the lists reached through
 * MasterDataLists() and one matching row into a ThvList. Single tests then install further lists
 * and call the GetPerson... methods on that row. Since those lists are shared state outside the
 * fixture object, they are cleared around each fixture test. The last test calls the formatting
 * helpers directly and needs no lists.
 */
#include "personnelcost/report/uHalvoniPersonInfo.h"

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniList.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace MorvekPersonalstamm32TypeDef;

namespace {

class PersonInfoTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears first as well as in TearDown, so a test starts without records left by code that
        // ran earlier in the same process.
        FreeMasterDataLists();
        auto persons = std::make_unique<TPersonalstammList>();
        auto p = std::make_unique<TPersonalstammListItem>();
        p->FIRMENNUMMER = 1;
        p->PERSONALNUMMER = 100;
        p->FAMILIENNAME = u"Muster"_s;
        p->VORNAME = u"Erika"_s;
        p->ANREDE_SZ = 2;
        p->ARBEITNEHMERORT_1 = u"Bonn"_s;
        p->ARBEITNEHMERORT_2 = u"Beuel"_s;
        p->EINTRITTSDATUM = 20150401;
        // Non-owning pointer, taken before the move empties p. It stays valid only as long as
        // PersonalstammList keeps the item.
        employee = p.get();
        persons->Add(std::move(p));
        MasterDataLists().PersonalstammList = std::move(persons);

        // Company 1 and number 100 are the same in the key, the row and the employee record;
        // change them together, or the row no longer points to Erika Muster.
        auto key = std::make_unique<ThvFieldList>();
        auto f = std::make_unique<ThvFieldListItem>();
        f->FieldName = u"PERSONALNUMMER"_s;
        f->SetAsInteger(100);
        key->Add(std::move(f));
        auto row = std::make_unique<ThvDataRowListItem>();
        row->Firma = 1;
        row->Personalnummer = 100;
        row->Periode = 202403;
        list.AddSorted(std::move(key), 202403, std::move(row));
        list.ReportDate = EncodeDate(2024, 3, 31);
    }
    void TearDown() override { FreeMasterDataLists(); }

    // Entry 0 and column 0 are the only ones the fixture fills; tests for a missing entry or
    // column call GetPersonInfo directly with -1.
    QString info(const QString &tmpl, bool showZero = false)
    {
        return list.GetPersonInfo(0, 1, 0, tmpl, showZero);
    }

    ThvList list;
    TPersonalstammListItem *employee = nullptr;
};

} // namespace

TEST_F(PersonInfoTextTest, FillsMasterPlaceholders)
{
    // With showZero off, an empty date or number becomes one space, not an empty string; with it
    // on, a formatted zero appears. KRANKENKASSE_SATZ_ALLGEMEIN shows 0,00 even when it is off.
    // Unknown placeholders stay in the text, and a repeated one is replaced each time.
    // BESCHAEFTIGUNGSDAUER gives 8 because from 1 April 2015 to the report date, 31 March 2024,
    // nine years are one day short.
    const struct
    {
        QString tmpl;
        bool showZero;
        QString expected;
    } cases[] = {
        {u"{FAMILIENNAME}, {VORNAME}"_s, false, u"Muster, Erika"_s},
        {u"{ANREDE_SZ_NurBez}"_s, false, u"Frau"_s},
        {u"{ANREDE_SZ_NurWert}"_s, false, u"2"_s},
        {u"{ANREDE_SZ}"_s, false, u"2 Frau"_s},
        {u"ohne Platzhalter"_s, false, u"ohne Platzhalter"_s},
        {u"{UNBEKANNT} {VORNAME}{VORNAME}"_s, false, u"{UNBEKANNT} ErikaErika"_s},
        {u"{GEBURTSDATUM}"_s, false, u" "_s},
        {u"{GEBURTSDATUM}"_s, true, u"00.00.0000"_s},
        {u"{EINTRITTSDATUM}"_s, false, u"01.04.2015"_s},
        {u"{ARBEITNEHMERORT_2}"_s, false, u"Beuel"_s},
        {u"{REGELARBEIT_TAG_TARIF}"_s, false, u" "_s},
        {u"{REGELARBEIT_TAG_TARIF}"_s, true, u"0,00"_s},
        {u"{LS_BETRAG_01}"_s, false, u" "_s},
        {u"{LS_BETRAG_01}"_s, true, u"0,00"_s},
        {u"{LEISTUNGSFAKTOR}"_s, true, u"0,0000"_s},
        {u"{KRANKENKASSE_SATZ_ALLGEMEIN}"_s, false, u"0,00"_s},
        {u"{FREIER_TEXT_1 (Freier Text 1)}"_s, false, QString()},
        {u"{TAETIGKEITS_ID_NurBez}"_s, false, u"unbekannt"_s},
        {u"{BESCHAEFTIGUNGSDAUER}"_s, false, u"8"_s},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing template by
    // its text.
    for (const auto &c : cases)
        EXPECT_EQ(info(c.tmpl, c.showZero), c.expected) << c.tmpl.toStdString();
}

TEST_F(PersonInfoTextTest, FreeFieldsCarryTheirCaption)
{
    auto free = std::make_unique<TAnFreieFelderList>();
    auto ff = std::make_unique<TAnFreieFelderListItem>();
    ff->FIRMENNUMMER = 1;
    ff->PERSONALNUMMER = 100;
    ff->FREIER_TEXT[0] = u"Dienstwagen"_s;
    // Free dates are held as ddmmyyyy, unlike EINTRITTSDATUM, which is yyyymmdd. Array indexes
    // start at 0 and placeholder numbers at 1, so element 1 is read through FREIES_DATUM_2.
    ff->FREIES_DATUM[1] = 15032024; // ddmmyyyy
    ff->FREIE_SZ[2] = 1;
    free->Add(std::move(ff));
    MasterDataLists().AnFreieFelderList = std::move(free);
    // The captions are shared too, so the test puts them back at the end. Keep to EXPECT macros in
    // between: a failing ASSERT would return before the restore.
    const TFreieFelderCaptions saved = FreieFelderCaptions();
    // Braces in a caption would clash with the placeholder's own, so the template names this field
    // as "Auto K" without them.
    FreieFelderCaptions()[0][0] = u"Auto {K}"_s;
    EXPECT_EQ(info(u"{FREIER_TEXT_1 (Auto K)}"_s), u"Dienstwagen"_s);
    EXPECT_EQ(info(u"{FREIES_DATUM_2 (Freier Datum 2)}"_s), u"15.03.2024"_s);
    EXPECT_EQ(info(u"{FREIE_ENTSCHEIDUNG_3 (Freier Entsch. 3)_NurBez}"_s), u"ja"_s);
    FreieFelderCaptions() = saved;
}

TEST_F(PersonInfoTextTest, NoEntryOrNoColumnGivesTheEmptyText)
{
    EXPECT_EQ(list.GetPersonInfo(-1, 1, 0, u"{VORNAME}"_s, false), QString());
    EXPECT_EQ(list.GetPersonInfo(0, 1, -1, u"{VORNAME}"_s, false), QString());
    // This destroys the employee record, so the fixture's employee pointer must not be used from
    // here on.
    MasterDataLists().PersonalstammList.reset();
    EXPECT_EQ(info(u"{VORNAME}"_s), QString());
}

TEST_F(PersonInfoTextTest, TransfersOfTheKindAreJoinedByCr)
{
    auto transfers = std::make_unique<TAnUeberweisungenList>();
    // Only Bausparkasse and Fonds pass for person 100, kind 1 and month 202403. Fremd and Nachbar
    // belong to other persons, Gehalt has kind 0, Abgelaufen ended in 202312 and Zukünftig starts
    // in 202405. A 0 in from or to leaves that side of the period open.
    const struct
    {
        int persnr;
        int kind;
        int from;
        int to;
        double amount;
        const char16_t *name;
    } records[] = {
        {99, 1, 0, 0, 5, u"Fremd"},           {100, 1, 0, 0, 40, u"Bausparkasse"},
        {100, 0, 0, 0, 1000, u"Gehalt"},      {100, 1, 202301, 202312, 7, u"Abgelaufen"},
        {100, 1, 202405, 0, 9, u"Zukünftig"}, {100, 1, 202401, 0, 0, u"Fonds"},
        {101, 1, 0, 0, 3, u"Nachbar"},
    };
    for (const auto &r : records) {
        auto t = std::make_unique<TAnUeberweisungenListItem>();
        t->FIRMENNUMMER = 1;
        t->PERSONALNUMMER = r.persnr;
        t->UEBERWEISUNGSART = r.kind;
        t->VON_GUELTIG_DATUM = r.from;
        t->BIS_GUELTIG_DATUM = r.to;
        t->UEBERW_BETRAG_1 = r.amount;
        t->EMPFAENGER_NAME = QString::fromUtf16(r.name);
        transfers->Add(std::move(t));
    }
    MasterDataLists().AnUeberweisungenList = std::move(transfers);
    // Matches are joined by \r with none after the last. Fonds ends in two spaces: one from the
    // template, one standing for its zero amount.
    EXPECT_EQ(
        list.GetPersonUeberweisungInfo(0, 0, u"{EMPFAENGERNAME}: {BETRAG}"_s, false, 1, 202403),
        u"Bausparkasse: 40,00\rFonds:  "_s);
    EXPECT_EQ(list.GetPersonUeberweisungInfo(0, 0, u"{UEBERWEISUNGSART}"_s, false, 0, 202403),
              u"0 Lohn/Gehalt"_s);
    EXPECT_EQ(list.GetPersonUeberweisungInfo(0, -1, u"{BETRAG}"_s, false, 1, 202403), QString());
}

TEST_F(PersonInfoTextTest, EraAndBgTakeTheFirstValidRecord)
{
    auto companies = std::make_unique<TFirmenList>();
    auto c = std::make_unique<TFirmenListItem>();
    c->FIRMENNUMMER = 1;
    c->ABRECHNUNGSMONAT = 202403;
    companies->Add(std::move(c));
    MasterDataLists().FirmenList = std::move(companies);

    auto era = std::make_unique<TAnEraList>();
    // Both records cover the same months, so only their order decides; group 7 was added first and
    // must win.
    for (const int group : {7, 8}) {
        auto r = std::make_unique<TAnEraListItem>();
        r->Firmennummer = 1;
        r->Personalnummer = 100;
        r->Von_Monatsdatum = 202401;
        r->Bis_Monatsdatum = 999999;
        r->Entgeltgruppe = group;
        r->Arbeitsaufgabe_Bez_1 = u"Montage"_s;
        era->Add(std::move(r));
    }
    MasterDataLists().AnEraList = std::move(era);
    // The template has no space between the first two placeholders, yet the result reads "7
    // Montage", so the filling supplies it. An empty month value prints as 00.0000, without a day
    // part.
    EXPECT_EQ(list.GetPersonEraInfo(0, 1, 0,
                                    u"EG {ENTGELTGRUPPE}{ARBEITSAUFGABE_BEZ_1} {ZULAGE_01} "
                                    u"{NAECHSTEHOEHERSTUFUNG}"_s,
                                    true),
              u"EG 7 Montage 0,00 00.0000"_s);

    auto bg = std::make_unique<TAnBGList>();
    auto b = std::make_unique<TAnBGListItem>();
    b->Firmennummer = 1;
    b->Personalnummer = 100;
    b->Von_Gueltig_Datum = 202401;
    b->Bis_Gueltig_Datum = 202412;
    // The trailing blanks must vanish: code and short name come out as "12A Büro" with a single
    // space.
    b->BG_Gefahrtarif[0] = u"12A  "_s;
    b->GTS_Kurzname[0] = u"Büro"_s;
    b->GTS_Prozent[0] = 100;
    bg->Add(std::move(b));
    MasterDataLists().AnBGList = std::move(bg);
    EXPECT_EQ(list.GetPersonBGInfo(0, 1, 0, u"{GEFAHRENTARIF_1}: {PROZENT_1} {PROZENT_2}"_s, false,
                                   202406),
              u"12A Büro: 100,00  "_s);
    // 202501 lies after the record's last month, 202412, so no record applies and the text is
    // empty.
    EXPECT_EQ(list.GetPersonBGInfo(0, 1, 0, u"{GEFAHRENTARIF_1}"_s, false, 202501), QString());
}

TEST_F(PersonInfoTextTest, RemindersOfTheEmployeeInTheColumnsRanges)
{
    auto reminders = std::make_unique<TWiedervorlageList>();
    for (const int persnr : {100, 101}) {
        auto w = std::make_unique<TWiedervorlageListItem>();
        w->FIRMENNUMMER = 1;
        w->PERSONALNUMMER = persnr;
        w->WVL_TEXTNUMMER = 15;
        w->ERINNERUNGSDATUM_1 = 202403;
        w->INFORMATIONSTEXT = persnr == 100 ? u"Probezeit"_s : u"Nachbar"_s;
        reminders->Add(std::move(w));
    }
    MasterDataLists().WiedervorlageList = std::move(reminders);
    // The four last arguments are two inclusive ranges, months first and then text numbers. The
    // reminder has 202403 and 15, so starting at 202404 or at 16 below leaves it out.
    const QString text = list.GetPersonWiedervorlagen(0, 1, 0, 202401, 202412, 0, 99);
    EXPECT_TRUE(text.contains(u"Probezeit"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Nachbar"_s));
    EXPECT_EQ(list.GetPersonWiedervorlagen(0, 1, 0, 202404, 202412, 0, 99), QString());
    EXPECT_EQ(list.GetPersonWiedervorlagen(0, 1, 0, 202401, 202412, 16, 99), QString());
    EXPECT_EQ(list.GetPersonWiedervorlagen(0, 1, -1, 202401, 202412, 0, 99), QString());
}

TEST(PersonInfoHelpersTest, DatesAndCodeTexts)
{
    using namespace HalvoniPersonInfo;
    EXPECT_EQ(FormatPersonDate(0), u"00.00.0000"_s);
    // 1 January 1900 counts as no date, like 0; the following day is the first one printed. Month
    // 13 also falls back to zeros.
    EXPECT_EQ(FormatPersonDate(19000101), u"00.00.0000"_s);
    EXPECT_EQ(FormatPersonDate(19000102), u"02.01.1900"_s);
    EXPECT_EQ(FormatPersonDate(20241399), u"00.00.0000"_s);
    EXPECT_EQ(DdMmYyyyToYyyyMmDd(0), 0);
    // As an integer, 01.03.2024 loses its leading zero and has seven digits; the conversion must
    // still read day 1, month 3.
    EXPECT_EQ(DdMmYyyyToYyyyMmDd(1032024), 20240301);
    EXPECT_EQ(TransferKindText(4), u"Pfändung"_s);
    EXPECT_EQ(TransferKindText(6), u"unbekannt"_s);
    EXPECT_EQ(PaymentKindText(8), u"Entgelt"_s);
    EXPECT_EQ(PaymentKindText(-1), u"unbekannt"_s);
}
