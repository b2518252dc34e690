/*
 * Checks the lookup of a country name by key and of a nationality adjective by country code, then
 * compares the whole country table with the list in nationality-keys.tsv. The first two tests use
 * chosen keys and codes, among them ones that must find nothing. The last walks table and list in
 * step, so both must hold the same rows in the same order.
 */
#include "personnelcost/data/uMorvekPwLaender.h"

#include "TableFile.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(MorvekPwLaenderTest, CountryNameOfAKey)
{
    // A key with no row, such as 500, -1 or 1000, gives an empty string. QString() also compares
    // equal to an empty string that is not null, so the two are not told apart here.
    const std::pair<int, QString> cases[] = {
        {0, u"Deutschland"_s},
        {121, u"Albanien"_s},
        {122, u"Bosnien und Herzegowina"_s},
        {268, u"São Tomé und Príncipe"_s},
        {999, u"ohne Angabe"_s},
        {500, QString()},
        {-1, QString()},
        {1000, QString()},
    };
    for (const auto &[key, name] : cases)
        EXPECT_EQ(CountryNameOf(key), name) << key;
}

TEST(MorvekPwLaenderTest, NationalityOfACountryCode)
{
    // White space around a code is ignored, but not inside it, and case counts: " D " and "\tD"
    // find "deutsch", while "D K" and "d" find nothing.
    const std::pair<QString, QString> cases[] = {
        {u" D "_s, u"deutsch"_s},
        {u"D"_s, u"deutsch"_s},
        {u"\tD"_s, u"deutsch"_s},
        {u"d"_s, QString()},
        {QString(), QString()},
        {u"   "_s, QString()},
        {u"BIH"_s, u"bosnischherzegowinisch"_s},
        {u"STP"_s, u"sãotoméisch"_s},
        {u"OTI"_s, u"von Timor-Leste"_s}, // phrases keep their hyphens
        {u"YU"_s, u"jugoslawisch"_s},
        {u"DK"_s, u"dänisch"_s},
        {u"D K"_s, QString()},
        {u"XX"_s, QString()},
    };
    for (const auto &[code, adjective] : cases)
        EXPECT_EQ(NationalityOfCountryCode(code), adjective) << code.toStdString();
}

TEST(MorvekPwLaenderTest, TableHoldsEveryRowOfItsList)
{
    const QList<QStringList> rows = ReadTableFile(u"nationality-keys.tsv"_s);
    const auto table = MorvekPwLaender();
    ASSERT_EQ(qsizetype(table.size()), rows.size());
    // Without this minimum an empty list and an empty table would agree and the loop would check
    // nothing.
    ASSERT_GT(rows.size(), 200);
    int previous = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList &row = rows[i];
        ASSERT_EQ(row.size(), 4) << i;
        const TMorvekPwLand &land = table[size_t(i)];
        // The list may hyphenate an adjective that the table stores as one word, so hyphens are
        // dropped unless the text contains a space.
        QString adjective = row[2];
        if (!adjective.contains(u' '))
            adjective.remove(u'-');
        EXPECT_EQ(land.Schluessel, row[0].toInt()) << i;
        EXPECT_EQ(QString::fromUtf16(land.Land), row[1]) << i;
        EXPECT_EQ(QString::fromUtf16(land.Nationalitaet), adjective) << i;
        EXPECT_EQ(QString::fromUtf16(land.Kennzeichen), row[3]) << i;
        EXPECT_LE(QString::fromUtf16(land.Kennzeichen).size(), 3) << i;
        EXPECT_GT(land.Schluessel, previous) << "keys ascend, each once";
        previous = land.Schluessel;
        EXPECT_EQ(CountryNameOf(land.Schluessel), row[1]);
    }
}
