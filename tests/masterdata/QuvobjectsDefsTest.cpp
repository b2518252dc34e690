// The kind letters of the report objects in the text form of account ranges.
#include "masterdata/QuvobjectsDefs.h"

#include <gtest/gtest.h>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(QuvobjectsDefsTest, KindOfTheFirstLetterCaseSensitively)
{
    const std::pair<QString, int> cases[] = {
        {u"A-Umsatz"_s, 1},
        {u"C"_s, 2},
        {u"S-Kasse"_s, 3},
        {u"s-kasse"_s, 4},
        {u"c"_s, 5},
        {u"t"_s, 6},
        {u"u"_s, 7},
        {u"p"_s, 8},
        {u"q"_s, 9},
        // no kind: another letter, a lower-case "a", nothing at all
        {u"x-Objekt"_s, -1},
        {u"a"_s, -1},
        {QString(), -1},
        {u"-A"_s, -1},
    };
    for (const auto &[text, kind] : cases)
        EXPECT_EQ(AccountKindOfLetter(text), kind) << text.toStdString();
}

TEST(QuvobjectsDefsTest, EveryKindButTheEmptyOneHasADistinctLetter)
{
    EXPECT_TRUE(AccountKindLetters[0].isEmpty());
    for (int kind = 1; kind < int(AccountKindLetters.size()); ++kind) {
        ASSERT_EQ(AccountKindLetters[size_t(kind)].size(), 1) << kind;
        EXPECT_EQ(AccountKindOfLetter(AccountKindLetters[size_t(kind)]), kind);
    }
}

} // namespace
