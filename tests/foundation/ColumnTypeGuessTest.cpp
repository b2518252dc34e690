// Column types and decimal places guessed from texts alone, as grids without a list view
// use them; the list view's own table of cases is in tests/ui/DBListViewPreloadTest.cpp.
#include "foundation/ColumnTypeGuess.h"
#include "foundation/RtfText.h"

#include <QtCore/QStringList>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The returned function keeps its own copy of the list, so it stays usable after the argument is
// gone. A row past the end yields a null QString, because value() tolerates an index out of range.
TColumnTextOf textsOf(const QStringList &texts)
{
    return [texts](int row) { return texts.value(row); };
}

} // namespace

TEST(ColumnTypeGuessTest, TypesFromTheTextsOfAColumn)
{
    // One decimal among whole numbers makes the column numeric, a lone "-" or an empty cell does
    // not decide the type, and a single text that is no date turns a date column into strings.
    const struct
    {
        QStringList texts;
        TSortColType type;
    } cases[] = {
        {{}, sctDetect},
        {{u"-"_s, u"12,50"_s, u"3"_s}, sctNumeric},
        {{u"1"_s, u"2"_s, u"2,5"_s}, sctNumeric},
        {{u"7"_s, QString(), u"8"_s}, sctInteger},
        {{u"03.2024"_s}, sctPeriod},
        {{u"15.05.2024"_s, u"abc"_s}, sctString},
        {{u"0171 1234567"_s}, sctTelephone},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GuessColumnType(int(c.texts.size()), textsOf(c.texts)), c.type)
            << c.texts.join(u'|').toStdString();
}

TEST(ColumnTypeGuessTest, DecimalPlacesFromTheTexts)
{
    // In the fourth case the places are 5, 0, 0 and 0, so the mean of 1.25 is lifted to 2. In the
    // last they are 3, 3 and 5, and the mean of about 3.67 gives 4.
    const struct
    {
        QStringList texts;
        int places;
    } cases[] = {
        {{}, 0},
        {{u"12"_s, u"3"_s}, 0},
        {{u"1,5"_s, u"2,25"_s}, 2},
        {{u"1,12345"_s, u"2"_s, u"3"_s, u"4"_s}, 2}, // above 2: the mean, at least 2
        {{u"1,123"_s, u"2,123"_s, u"3,12345"_s}, 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GuessDecimalPlaces(int(c.texts.size()), textsOf(c.texts), u','), c.places)
            << c.texts.join(u'|').toStdString();
}

TEST(RtfTextTest, RichTextBecomesPlainText)
{
    const std::pair<QString, QString> cases[] = {
        {u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}Zeile 1\\par Gr\\'f6\\'dfe\\par}"_s,
         u"Zeile 1\r\nGröße"_s},
        {u"{\\rtf1\\ansi {\\*\\generator X;}A\\tab B\\~C \\{x\\}\\u8364?}"_s,
         u"A\tB\u00a0C {x}€"_s},
        {u"NULL"_s, QString()},
        {u"kein RTF {\\b}"_s, u"kein RTF {\\b}"_s},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(RtfTextToPlainText(in), out) << in.toStdString();
}
