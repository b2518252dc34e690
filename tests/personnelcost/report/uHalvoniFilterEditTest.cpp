/*
 * Tests the rules behind the filter condition editor through plain functions that take strings and
 * return a result struct, so no window is opened. Closing checks the operation with both values,
 * leaving an edit checks that value alone, and a refresh decides which edits and look-up buttons
 * are open and what they hold. The remaining tests cover the list of selectable fields, the text
 * describing a whole grid, and the position of a window. No state passes from one test to another.
 */
#include "personnelcost/report/uHalvoniFilterEdit.h"

#include "personnelcost/report/uHalvoniFilterGrid.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNumberWithLetter = u"12a"_s;
const QString kTwoCommas = u"1,, 2"_s;
const QString kBeyond32Bits = u"99999999999"_s;

// One call of CheckFilterCondition with the complete result it must give. A refused row gets its
// inputs back unchanged, while an accepted row gets the rewritten values, for example 007 becomes
// 7.
struct ConditionCase
{
    const char *name;
    int operation;
    QString from;
    QString to;
    bool ok;
    TFilterEditField field;
    QString message; // empty when ok
    QString wantFrom;
    QString wantTo;
};

} // namespace

TEST(FilterConditionCheckTest, ClosingChecksTheConditionInOrder)
{
    // The messages come from the same functions the check uses, so the table tests which message
    // is chosen and not its wording.
    const QString fromNotNumeric = FilterFromNotNumericMessage();
    const QString toNotNumeric = FilterToNotNumericMessage();
    const QString list = FilterValueListMessage();
    const QString greater = FilterFromGreaterThanToMessage();
    // Only the range, operation 0, keeps its to value: "equal" is given 9 and returns it empty.
    // Single numbers lose blanks and leading zeros, so " -05 " becomes -5, but lists stay as
    // typed. 99999999999 is above 2147483647 and counts as not numeric. For 9 to 3 both numbers
    // are valid, and the error is placed on the from edit.
    const ConditionCase cases[] = {
        {"equal, number with a letter",
         1,
         kNumberWithLetter,
         {},
         false,
         TFilterEditField::From,
         fromNotNumeric,
         kNumberWithLetter,
         {}},
        {"equal, leading zeros", 1, u"007"_s, u"9"_s, true, TFilterEditField::None, {}, u"7"_s, {}},
        {"not equal, signed with blanks",
         8,
         u" -05 "_s,
         {},
         true,
         TFilterEditField::None,
         {},
         u"-5"_s,
         {}},
        {"less, beyond 32 bits",
         4,
         kBeyond32Bits,
         {},
         false,
         TFilterEditField::From,
         fromNotNumeric,
         kBeyond32Bits,
         {}},
        {"contains, list",
         6,
         u"1, 2, 3"_s,
         u"4"_s,
         true,
         TFilterEditField::None,
         {},
         u"1, 2, 3"_s,
         {}},
        {"contains, two commas",
         6,
         kTwoCommas,
         {},
         false,
         TFilterEditField::From,
         list,
         kTwoCommas,
         {}},
        {"contains not, letter",
         7,
         u"1, x"_s,
         {},
         false,
         TFilterEditField::From,
         list,
         u"1, x"_s,
         {}},
        {"range, from above to", 0, u"9"_s, u"3"_s, false, TFilterEditField::From, greater, u"9"_s,
         u"3"_s},
        {"range, to no number", 0, u"1"_s, u"x"_s, false, TFilterEditField::To, toNotNumeric,
         u"1"_s, u"x"_s},
        {"range, from no number", 0, u"a"_s, u"5"_s, false, TFilterEditField::From, fromNotNumeric,
         u"a"_s, u"5"_s},
        {"range, rewritten",
         0,
         u"010"_s,
         u"020"_s,
         true,
         TFilterEditField::None,
         {},
         u"10"_s,
         u"20"_s},
        {"range, equal bounds",
         0,
         u"1033"_s,
         u"1033"_s,
         true,
         TFilterEditField::None,
         {},
         u"1033"_s,
         u"1033"_s},
        {"range, negative bounds compare as numbers",
         0,
         u"-10"_s,
         u"-2"_s,
         true,
         TFilterEditField::None,
         {},
         u"-10"_s,
         u"-2"_s},
        {"no operation empties", -1, u"5"_s, u"6"_s, true, TFilterEditField::None, {}, {}, {}},
    };
    for (const ConditionCase &c : cases) {
        // The rows share the same expectations, so the case name is what tells a failing row from
        // the others.
        SCOPED_TRACE(c.name);
        const TFilterEditCheck r = CheckFilterCondition(c.operation, c.from, c.to);
        EXPECT_EQ(r.Ok, c.ok);
        EXPECT_EQ(r.Field, c.field);
        EXPECT_EQ(r.Message, c.message);
        EXPECT_EQ(r.FromValue, c.wantFrom);
        EXPECT_EQ(r.ToValue, c.wantTo);
    }
}

TEST(FilterConditionCheckTest, LeavingAnEditChecksThatEdit)
{
    // The text 12a is tried again below with operation 6 and gets the list message there, so the
    // message depends on the operation and not only on the text.
    EXPECT_EQ(CheckFilterFromValue(1, kNumberWithLetter).Message, FilterFromNotNumericMessage());
    EXPECT_EQ(CheckFilterFromValue(0, u"+042"_s).FromValue, u"42"_s);
    EXPECT_TRUE(CheckFilterFromValue(7, u"4, 5, 6"_s).Ok);
    // A list of one number is valid, no comma is needed.
    EXPECT_EQ(CheckFilterFromValue(7, u"4"_s).FromValue, u"4"_s);
    // a plain number is no list for "enthält" once it carries a letter
    EXPECT_EQ(CheckFilterFromValue(6, kNumberWithLetter).Message, FilterValueListMessage());
    const TFilterEditCheck to = CheckFilterToValue(u"3x"_s);
    EXPECT_FALSE(to.Ok);
    EXPECT_EQ(to.Field, TFilterEditField::To);
    EXPECT_EQ(to.Message, FilterToNotNumericMessage());
    EXPECT_EQ(CheckFilterToValue(u"0009"_s).ToValue, u"9"_s);
    // An empty to value does not pass as a number here, although FilterEditRefresh fills an empty
    // one with 0 when a range is chosen.
    EXPECT_FALSE(CheckFilterToValue(QString()).Ok);
}

TEST(FilterConditionCheckTest, RefreshOpensTheEditsTheOperationUses)
{
    // no operation: everything closed and empty
    TFilterEditState s = FilterEditRefresh(-1, u"5"_s, u"6"_s, u"KOSTENSTELLE"_s);
    // Negating the joined flags demands that all four are false, just as the && form below demands
    // that all four are true.
    EXPECT_FALSE(s.FromEnabled || s.ToEnabled || s.FromLookup || s.ToLookup);
    EXPECT_EQ(s.FromValue, QString());
    EXPECT_EQ(s.ToValue, QString());
    // a range: both open, empty values become 0
    s = FilterEditRefresh(0, QString(), QString(), u"KOSTENSTELLE"_s);
    EXPECT_TRUE(s.FromEnabled && s.ToEnabled && s.FromLookup && s.ToLookup);
    EXPECT_EQ(s.FromValue, u"0"_s);
    EXPECT_EQ(s.ToValue, u"0"_s);
    // another operation: the to value goes
    s = FilterEditRefresh(3, u"7"_s, u"9"_s, u"KOSTENSTELLE"_s);
    EXPECT_TRUE(s.FromEnabled);
    EXPECT_FALSE(s.ToEnabled || s.ToLookup);
    EXPECT_EQ(s.FromValue, u"7"_s);
    EXPECT_EQ(s.ToValue, QString());
    // fields without values to pick keep their look-up buttons closed
    for (const QString &field : {u"ABRECHNUNGSMONAT"_s, u"ABTEILUNG"_s, u"AUFTRAGSNUMMER"_s}) {
        // The range is used because it opens both look-up buttons for KOSTENSTELLE above, so
        // closed buttons here can only come from the field.
        s = FilterEditRefresh(0, u"1"_s, u"2"_s, field);
        EXPECT_TRUE(s.FromEnabled && s.ToEnabled) << field.toStdString();
        EXPECT_FALSE(s.FromLookup || s.ToLookup) << field.toStdString();
    }
}

TEST(FilterFieldChoicesTest, EveryDataFieldButAbteilungSorted)
{
    const QStringList choices = FilterFieldChoices();
    // The number is fixed on purpose: whoever adds or removes a selectable field has to adjust it
    // here.
    EXPECT_EQ(choices.size(), 61);
    EXPECT_FALSE(choices.contains(u"ABTEILUNG"_s));
    EXPECT_TRUE(choices.contains(u"PERSONALNUMMER"_s));
    // Shows that ABTEILUNG is left out as a whole name, not every name that contains it.
    EXPECT_TRUE(choices.contains(u"TEXTABTEILUNG"_s));
    QStringList sorted = choices;
    // sort() compares by character code and not by locale, so the choices have to be in that
    // order.
    sorted.sort();
    EXPECT_EQ(choices, sorted);
    for (const QString &c : choices)
        EXPECT_FALSE(c.contains(u'{') || c.contains(u'}')) << c.toStdString();
}

TEST(FilterInfoTextTest, TellsEveryConditionRowWithItsConditions)
{
    TFilterGrid grid;
    // Column 2 stays unbound and must leave no trace in the text. A new grid already has one
    // condition row, so the two added rows make three.
    grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 1, u"KOSTENSTELLE"_s);
    grid.SetColumnField(TFilterGridChange(grid, u"Filter").Write(), 3, u"LOHNARTENNUMMER"_s);
    grid.AddARow(TFilterGridChange(grid, u"Filter").Write());
    grid.AddARow(TFilterGridChange(grid, u"Filter").Write());
    grid.SetCondition(TFilterGridChange(grid, u"Filter").Write(), 1, 1, 0, u"100"_s, u"200"_s);
    grid.SetCondition(TFilterGridChange(grid, u"Filter").Write(), 3, 1, 6, u"1, 2"_s, QString());
    grid.SetCondition(TFilterGridChange(grid, u"Filter").Write(), 3, 2, 8, u"5"_s,
                      QString()); // row 2: column 1 holds no condition
    // Row 3 has no condition but still gets its heading. The separating lines hold one blank each
    // and are not empty strings, which matters because the lists are compared entry by entry.
    const QStringList want{
        u"Liefere alle Datensätze für die selektierten Zeiträume, "_s,
        u"bei denen folgende Bedingungen zutreffen: "_s,
        u" "_s,
        u" "_s,
        u"1. BEDINGUNG"_s,
        u"============="_s,
        u"  KOSTENSTELLE 100-200"_s,
        u"  LOHNARTENNUMMER in  1, 2"_s,
        u" "_s,
        u"oder 2. BEDINGUNG "_s,
        u"=================="_s,
        u"  LOHNARTENNUMMER <>5"_s,
        u" "_s,
        u"oder 3. BEDINGUNG "_s,
        u"=================="_s,
    };
    EXPECT_EQ(HalvoniFilterInfoLines(grid), want);
}

TEST(PlaceWindowAtTest, KeepsTheWindowInsideTheMainWindow)
{
    EXPECT_EQ(PlaceWindowAt(QPoint(100, 50), 300, 1000), QPoint(100, 50));
    EXPECT_EQ(PlaceWindowAt(QPoint(700, 50), 300, 1000), QPoint(700, 50)); // ends at the edge
    // 701 + 300 is 1001 and passes the width of 1000, so x becomes 1000 - 300 - 4 = 696. At 700
    // the sum is exactly 1000 and the point stays. The y value is passed through in each case.
    EXPECT_EQ(PlaceWindowAt(QPoint(701, 50), 300, 1000), QPoint(696, 50)); // 4 inside
    EXPECT_EQ(PlaceWindowAt(QPoint(950, 80), 300, 1000), QPoint(696, 80));
}
