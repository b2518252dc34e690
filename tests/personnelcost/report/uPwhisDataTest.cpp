// The single values behind a cell: the records of one evaluation entry in a period range
// through the value filters, their texts and sums, the clipboard text and the archive
// search's arguments.

#include "personnelcost/report/uPwhisData.h"

#include "foundation/uVisionObj.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniList.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"

#include "tests/common/TestSupport.h"
#include "tests/personnelcost/report/CostCentreRecords.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace MorvekPersonalstamm32TypeDef;

namespace {

// One row of the fixture's table, handed field by field to AddCostCentre7Record.
struct Record
{
    int periode;
    int persnr;
    int lohnart;
    double euro;
    double menge;
};

// One entry (cost centre 7 of company 1) with records in three periods, one employee with
// a name and one wage type with a designation.
class PwhisDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::Responder().Reset();
        // The fractions used (.5 and .25) are exact in binary, so sums carry no rounding error.
        // Employee 43 and wage type 200 get no master data below, which gives the tests a record
        // whose name and designation cannot be found.
        const Record records[] = {{201502, 42, 100, 10.5, 1},
                                  {201503, 42, 100, 1000, 2.5},
                                  {201503, 43, 200, -0.25, 0},
                                  {201504, 42, 100, 7, 0}};
        for (const Record &r : records)
            AddCostCentre7Record(list, r.periode, r.persnr, r.lohnart, r.euro, r.menge, 7);
        auto person = std::make_unique<TPersonalstammListItem>();
        person->FIRMENNUMMER = 1;
        person->PERSONALNUMMER = 42;
        person->FAMILIENNAME = u"Müller"_s;
        person->VORNAME = u"Jörg"_s;
        // The list takes ownership; person is null from here on and must not be used again.
        persons.Add(std::move(person));
        auto wage = std::make_unique<TLohnartenListItem>();
        wage->FIRMENNUMMER = 1;
        wage->LOHNARTENNUMMER = 100;
        wage->LOHNARTENBEZEICHNG = u"Gehalt"_s;
        // The validity range has to enclose the periods of the records, 201502 to 201504, for the
        // designation to apply to them.
        wage->VON_MONATSDATUM = 200001;
        wage->BIS_MONATSDATUM = 999999;
        wageTypes.Add(std::move(wage));
    }

    // Adds a condition on one field with only the lower value set. With operation 1 this acts as a
    // test for equality: wage type 200 selects the one record carrying it, not those with 100.
    static void addFilter(TFilterDefList &filters, const QString &field, const QString &value)
    {
        auto cell = std::make_unique<TFilterDefListItem>();
        cell->DataField = field;
        cell->Operation = 1;
        cell->FromValue = value;
        filters.AddSorted(std::move(cell));
    }

    ThvList list;
    TPersonalstammList persons;
    TLohnartenList wageTypes;
};

// Sums one column, picked by a pointer to member, so the same loop serves amount and quantity. No
// lines give 0.
double sumOf(const std::vector<TPwhisLine> &lines, double TPwhisLine::*member)
{
    double sum = 0;
    for (const TPwhisLine &line : lines)
        sum += line.*member;
    return sum;
}

} // namespace

TEST_F(PwhisDataTest, RecordsOfThePeriodRangeWithNames)
{
    // All four records fall into one entry, because they share company and cost centre. Index 0 in
    // the calls below relies on this.
    ASSERT_EQ(list.Count(), 1);
    // Both ends of the period range are included: 201503 gives two lines and 201504 one, while the
    // record of 201502 with 10.5 stays out. A null filter list means no restriction.
    const std::vector<TPwhisLine> lines =
        LoadPwhisLines(list, 0, 201503, 201504, nullptr, &persons, &wageTypes);
    ASSERT_EQ(lines.size(), 3u);
    // The texts are in German notation, with a dot for thousands, a comma and two decimals, and
    // the name is put together as surname, comma, first name. Column order matters, since the
    // clipboard text takes these lists as they are.
    EXPECT_EQ(PwhisLineTexts(lines[0]),
              (QStringList{u"1"_s, u"201503"_s, u"42"_s, u"Müller, Jörg"_s, u"100"_s, u"Gehalt"_s,
                           u"1.000,00"_s, u"2,50"_s}));
    // unknown employee and wage type: blank name and designation
    EXPECT_EQ(PwhisLineTexts(lines[1]), (QStringList{u"1"_s, u"201503"_s, u"43"_s, QString(),
                                                     u"200"_s, QString(), u"-0,25"_s, u"0,00"_s}));
    // The lines keep the order of the periods, so the later month comes last.
    EXPECT_EQ(lines[2].Periode, 201504);
    // 1000 - 0.25 + 7 = 1006.75; the 10.5 of the month before the range would show up here at
    // once.
    EXPECT_DOUBLE_EQ(sumOf(lines, &TPwhisLine::BetragEuro), 1000 - 0.25 + 7);
}

TEST_F(PwhisDataTest, ValueFiltersChooseTheRecords)
{
    TFilterDefList wage200;
    addFilter(wage200, u"LOHNARTENNUMMER"_s, u"200"_s);
    // The range covers the whole year, so the filter alone decides: of four records only that of
    // employee 43 has wage type 200.
    std::vector<TPwhisLine> lines =
        LoadPwhisLines(list, 0, 201501, 201512, &wage200, &persons, &wageTypes);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Personalnummer, 43);

    // an empty filter list takes every record
    TFilterDefList none;
    // The name lists may be null as well; the records are still delivered.
    EXPECT_EQ(LoadPwhisLines(list, 0, 201501, 201512, &none, nullptr, nullptr).size(), 4u);

    TFilterDefList nothing;
    addFilter(nothing, u"LOHNARTENNUMMER"_s, u"999"_s);
    lines = LoadPwhisLines(list, 0, 201501, 201512, &nothing, &persons, &wageTypes);
    EXPECT_TRUE(lines.empty());
    // With no line left the sums are 0 and must still print as an amount, not as a blank.
    EXPECT_EQ(PwhisAmountText(sumOf(lines, &TPwhisLine::BetragEuro)), u"0,00"_s);
    EXPECT_EQ(PwhisAmountText(sumOf(lines, &TPwhisLine::Menge)), u"0,00"_s);
}

TEST_F(PwhisDataTest, EntryOutsideTheListGivesNoLines)
{
    // The list has one entry, so 1 is the first index past the end and -1 lies before the start.
    // Both must return an empty result without touching the list, even with the widest period
    // range.
    EXPECT_TRUE(LoadPwhisLines(list, 1, 0, 999999, nullptr, nullptr, nullptr).empty());
    EXPECT_TRUE(LoadPwhisLines(list, -1, 0, 999999, nullptr, nullptr, nullptr).empty());
}

TEST_F(PwhisDataTest, ClipboardTextQuotesThePeriodAndEndsWithTheSums)
{
    // Every column title is followed by a tab, the last one too, and the record lines are built
    // the same way. The sums line ends with a tab but has no line break.
    const QString header =
        u"FirmenNr\tAbr.Monat\tPers.Nr.\tName\tLoaNr.\tBez.\tBetragEUR\tMenge\t\r\n"_s;
    // Without records the header is followed directly by the sums.
    EXPECT_EQ(PwhisClipboardText({}, u"0,00"_s, u"0,00"_s),
              header + u"Summen:\t\t\t\t0,00\t0,00\t"_s);
    const std::vector<TPwhisLine> lines =
        LoadPwhisLines(list, 0, 201503, 201503, nullptr, &persons, &wageTypes);
    QList<QStringList> texts;
    for (const TPwhisLine &line : lines)
        texts << PwhisLineTexts(line);
    // The sums arrive as finished texts and are not worked out from the lines: 999,75 is 1000 -
    // 0,25. Only the period is put in quotes; an unknown name leaves an empty field between two
    // tabs, so the later columns keep their places.
    EXPECT_EQ(PwhisClipboardText(texts, u"999,75"_s, u"2,50"_s),
              header + u"1\t\"201503\"\t42\tMüller, Jörg\t100\tGehalt\t1.000,00\t2,50\t\r\n"
                       u"1\t\"201503\"\t43\t\t200\t\t-0,25\t0,00\t\r\n"
                       u"Summen:\t\t\t\t999,75\t2,50\t"_s);
}

TEST(ArchiveSearchTest, ArgumentsAndFailingStart)
{
    // The personnel number is padded with zeros to nine digits, while the period is passed on
    // unchanged.
    EXPECT_EQ(ArchiveSearchArguments(42, 201503),
              (QStringList{u"PW"_s, u"BELEG"_s, u"000000042"_s, u"201503"_s}));
    EXPECT_EQ(ArchiveSearchArguments(42, 201503).join(u' '), u"PW BELEG 000000042 201503"_s);

    const QString server = TestSupport::FreshDir(u"archive-server"_s);
    SetServerDirectory(server);
    TestSupport::WriteFile(server + u"/search.exe"_s, "#!/bin/sh\n");
    EXPECT_EQ(ArchiveSearchProgram(), server + u"/search.exe"_s);

    QString program;
    QStringList arguments;
    const TArchiveStarter previous =
        SetArchiveStarter([&](const QString &p, const QStringList &a, int &, QString &) {
            program = p;
            arguments = a;
            return true;
        });
    EXPECT_FALSE(StartArchiveSearch(0, 201503)) << "no personnel number, no search";
    // Still empty, so the missing number was caught before the starter was called.
    EXPECT_TRUE(program.isEmpty());
    EXPECT_TRUE(StartArchiveSearch(42, 201503));
    EXPECT_EQ(program, server + u"/search.exe"_s);
    EXPECT_EQ(arguments, ArchiveSearchArguments(42, 201503));

    // the real start: a file that cannot be run is reported and nothing else happens
    SetArchiveStarter(nullptr);
    // Clears earlier messages so that the count of 1 belongs to the failed start alone.
    TestSupport::Responder().Reset();
    EXPECT_FALSE(StartArchiveSearch(42, 201503));
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    // Only the beginning is compared, because the text after it depends on the error the system
    // reports.
    EXPECT_TRUE(TestSupport::Responder().messages[0].text.startsWith(
        u"Fehler beim Start der Archiv Anfrage '"_s + server + u"/search.exe'. Fehler "_s))
        << TestSupport::Responder().messages[0].text.toStdString();
    SetArchiveStarter(previous);
}
