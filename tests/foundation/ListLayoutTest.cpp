// The column layout string read and written without a list: what a list writes comes
// back the same, the forms stored by older programs are read, and a damaged text is
// refused whole with the reason.
#include "foundation/ListLayout.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Two bytes: the escape character and the tab's code 9 with 0x80 added, which keeps the stored
// text free of control characters.
const QByteArray kTab = "|\x89"; // a tab, escaped
// Holds the escape character itself as well as letters outside ASCII, so reading back shows that
// both survive.
const QString kUmlautCaption = u"Größe|Maß"_s;

} // namespace

TEST(ListLayoutTest, WrittenLayoutsReadBackTheSame)
{
    // The first value selects the short form, which stores widths only; its columns therefore
    // carry no number, alignment or caption that could be lost. The third layout sits on the upper
    // limits and leaves both sort values unset.
    const TListLayout layouts[] = {
        {false,
         {{0, 154, 0, u"Zuordnungstext"_s},
          {1, 89, 1, u"Belegnummer"_s},
          {7, 0, 2, kUmlautCaption}},
         0,
         1},
        {true, {{0, 70, 0, QString()}, {0, 0, 0, QString()}}, -1, 0},
        {false,
         {{ListLayoutMaxColumns, ListLayoutMaxWidth, 2, QString()}},
         std::nullopt,
         std::nullopt},
    };
    for (const TListLayout &layout : layouts) {
        const QByteArray text = ListLayoutString(layout);
        // The cast is needed because char may be signed: an escaped byte such as 0x89 would then
        // be negative and seem to lie below 32.
        for (const char c : text)
            EXPECT_GE(static_cast<unsigned char>(c), 32u) << "no control characters";
        TListLayout back;
        QString why;
        ASSERT_TRUE(ReadListLayout(text, back, why)) << why.toStdString();
        EXPECT_EQ(back, layout);
    }
    EXPECT_TRUE(ListLayoutString(layouts[0])
                    .startsWith("0" + kTab + "154" + kTab + "0" + kTab + "Zuordnungstext" + kTab +
                                "1" + kTab));
    // The short form starts with the number of columns, followed by one width for each, here 70
    // and 0, and then the two sort values.
    EXPECT_TRUE(
        ListLayoutString(layouts[1]).startsWith("WO2" + kTab + "70" + kTab + "0" + kTab + "-1S0S"));
}

TEST(ListLayoutTest, DamagedTextsAreRefusedWithTheReason)
{
    QByteArray manyColumns;
    // The loop includes the limit itself and so builds 257 columns, one more than allowed.
    for (int c = 0; c <= ListLayoutMaxColumns; ++c)
        manyColumns += "1" + kTab + "40" + kTab + "0" + kTab + "S" + kTab;
    // 3000000000 and 2147483648 do not fit a signed 32-bit int, yet the reason must quote them as
    // written and not as a wrapped number. Tabs that are not escaped make the text no layout at
    // all.
    const struct
    {
        QByteArray text;
        QString why; // empty: nothing stored, silently nothing to apply
    } cases[] = {
        {"", QString()},
        {"   ", QString()},
        {"0\t40\t0\tA\t0S0S", u"kein Spaltenlayout"_s},
        {"-1" + kTab + "40" + kTab + "0" + kTab + "A" + kTab + "0S0S", u"Kennung -1"_s},
        {"3000000000" + kTab + "40" + kTab + "0" + kTab + "A" + kTab, u"Kennung 3000000000"_s},
        {manyColumns, u"mehr als 256 Spalten"_s},
        {"WO2147483648" + kTab + "70" + kTab, u"Spaltenzahl 2147483648"_s},
        {"WO257" + kTab, u"Spaltenzahl 257"_s},
        {"WO-3" + kTab, u"Spaltenzahl -3"_s},
        {"0" + kTab + "-1" + kTab + "0" + kTab + "A" + kTab, u"Breite -1"_s},
        {"0" + kTab + "5001" + kTab + "0" + kTab + "A" + kTab, u"Breite 5001"_s},
        {"WO2" + kTab + "40" + kTab + "-5" + kTab, u"Spalte 2: Breite -5"_s},
        {"0" + kTab + "40" + kTab + "3" + kTab + "A" + kTab, u"Ausrichtung 3"_s},
        {"0" + kTab + "40" + kTab + "-1" + kTab + "A" + kTab, u"Ausrichtung -1"_s},
        {"0S0S|\xC1", u"keine Spalte"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.left(60).toStdString());
        // The target starts with recognisable content, so a reader that filled it before finding
        // the damage would be noticed.
        TListLayout layout{false, {{5, 5, 0, u"bleibt"_s}}, 0, 0};
        const TListLayout before = layout;
        QString why;
        EXPECT_FALSE(ReadListLayout(c.text, layout, why));
        EXPECT_EQ(layout, before);
        if (c.why.isEmpty())
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        else
            EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
    }
}

// Fields read as their numeric prefix and sort columns out of range, as stored texts
// always were: read, not refused.
TEST(ListLayoutTest, LenientFormsOfOlderTextsAreRead)
{
    // "1x" and "5o" read as 1 and 5, "?" as 0. The sort values 99999 and 7 become -1 and 0. 0xFF
    // works as an escape character too. The literals are split because a hex escape would swallow
    // following hex digits, such as the "44" or the "e". A width missing in the short form is 0.
    const struct
    {
        QByteArray text;
        TListLayout expected;
    } cases[] = {
        {"1x" + kTab + "5o" + kTab + "?" + kTab + "B" + kTab, {false, {{1, 5, 0, u"B"_s}}, {}, {}}},
        {"0" + kTab + "40" + kTab + "0" + kTab + "A" + kTab + "99999S7S",
         {false, {{0, 40, 0, u"A"_s}}, -1, 0}},
        {QByteArray("3\xFF\x89"
                    "44\xFF\x89"
                    "2\xFF\x89"
                    "Stra\xDF"
                    "e\xFF\x89"
                    "-1S1S"),
         {false, {{3, 44, 2, u"Straße"_s}}, -1, 1}},
        {"WO3" + kTab + "0" + kTab + "70" + kTab,
         {true, {{0, 0, 0, {}}, {0, 70, 0, {}}, {0, 0, 0, {}}}, {}, {}}},
    };
    for (const auto &c : cases) {
        TListLayout layout;
        QString why;
        EXPECT_TRUE(ReadListLayout(c.text, layout, why)) << why.toStdString();
        EXPECT_EQ(layout, c.expected) << c.text.toStdString();
    }
}
