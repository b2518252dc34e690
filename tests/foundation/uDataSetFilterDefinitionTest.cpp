// The dataset filter: its text form, the record test and the WHERE clause it adds.
#include "foundation/uDataSetFilterDefinition.h"
#include "foundation/uTrace.h"

#include "common/EngineConnection.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "platform/Database.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds a single quote, which ends a text literal in SQL. The name stands in row 4 of the memory
// dataset and of the engine table, so a value pasted into a statement as it is would break there.
const QString kQuoteName = u"O'Neil"_s;
// As part of a quoted literal this value would close the text and a bracket, and the rest would
// run as a statement of its own. The binding test therefore looks for a single quote in the
// finished SQL.
const QString kInjection = u"'); DROP TABLE Belege; --"_s;

using TestSupport::TracedLines;

// Rows for the record test: ID, Amount (text in the German form), Name, Note.
void fillRows(TMemDataSet &ds)
{
    // Amount is a text field here, so the record test has to turn the text into a number before it
    // compares: "1.234,5" counts as 1234.5, with the dot for thousands and the comma for decimals.
    ds.AddField(u"ID"_s, ftInteger);
    ds.AddField(u"Amount"_s, ftString, 20);
    ds.AddField(u"Name"_s, ftString, 40);
    ds.AddField(u"Note"_s, ftString, 40);
    ds.AppendRecord({1, u"50,5"_s, u"Apfel"_s, u"a"_s});
    // Row 2 has an empty Note and row 3 a null one. The pair tells the NULL operator, which passes
    // row 3, from ZERO, which passes both.
    ds.AppendRecord({2, u"100"_s, u"Birne"_s, u""_s});
    ds.AppendRecord({3, u"1.234,5"_s, u"Kirsche"_s, QVariant()});
    ds.AppendRecord({4, u"-20"_s, kQuoteName, u"x"_s});
    ds.AppendRecord({5, u"kein Betrag"_s, u"Apfel"_s, u"b"_s});
}

// Gives the reference result that the other tests compare with: it walks the dataset and keeps the
// ID of each record that RecordOK accepts. The dataset is opened and closed here, so callers hand
// it over closed and may use it again. For a query the run has a second effect: its fields are
// known afterwards, which AddWhereToQuery depends on.
std::set<int> passingIds(TDataSetFilterDef &def, TDataSet &ds)
{
    std::set<int> ids;
    ds.Open();
    for (ds.First(); !ds.Eof(); ds.Next())
        if (def.RecordOK(&ds))
            ids.insert(ds.FieldByName(u"ID"_s).AsInteger());
    ds.Close();
    return ids;
}

} // namespace

// Pins the text form of one item: the negation mark, the alias in brackets, a second bracket for
// the database name, the operator token and the value, with the conjunction between two items. The
// same text is then read into a fresh definition and compared piece by piece.
TEST(FilterDefTextTest, WritesThePiecesAndReadsThemBack)
{
    TDataSetFilterDef def;
    TDataSetFilterDefItem *a = def.Add();
    a->Negation = true;
    a->AliasName = u"A"_s;
    a->FieldNameDB = u"A_DB"_s;
    a->Operation = coGreaterEqual;
    a->FieldValue = 100;
    a->IsNumeric = true;
    a->Conjunction = cjOR;
    TDataSetFilterDefItem *b = def.Add();
    b->AliasName = u"B"_s;
    b->FieldNameDB = u"B"_s;
    b->Operation = coEqual;
    b->FieldValue = u"x"_s;
    b->Conjunction = cjOR; // the last item's conjunction is not written

    const QString text = def.FilterStr();
    // Item b has the same alias and database name, so its name is written once. Item a has two
    // different names and gets both brackets. The number stands bare, the text in quotes.
    EXPECT_EQ(text, u"*NOT*[A] [A_DB] >= 100~OR~[B] = \"x\""_s);
    // Counts the items whose conjunction is OR, the last one included, so the result is 2 although
    // a single ~OR~ is in the text.
    EXPECT_EQ(def.Count_OR(), 2);

    TDataSetFilterDef read;
    read.SetFilterStr(text);
    ASSERT_EQ(read.Count(), 2);
    const TDataSetFilterDefItem &ra = *read[0];
    EXPECT_TRUE(ra.Negation);
    EXPECT_EQ(ra.AliasName, u"A"_s);
    EXPECT_EQ(ra.FieldNameDB, u"A_DB"_s);
    EXPECT_EQ(ra.Operation, coGreaterEqual);
    // The number 100 went in as an integer and comes back as text, because the filter text carries
    // no type. What is left of the type is IsNumeric, told by the missing quotes.
    EXPECT_EQ(ra.FieldValue, QVariant(u"100"_s));
    EXPECT_TRUE(ra.IsNumeric);
    EXPECT_EQ(ra.Conjunction, cjOR);
    const TDataSetFilterDefItem &rb = *read[1];
    EXPECT_FALSE(rb.Negation);
    // With no second bracket in the text, the database name is filled from the alias.
    EXPECT_EQ(rb.FieldNameDB, u"B"_s);
    EXPECT_EQ(rb.Operation, coEqual);
    EXPECT_EQ(rb.FieldValue, QVariant(u"x"_s));
    EXPECT_FALSE(rb.IsNumeric);
    // No conjunction follows the last item, so the OR set on b is lost and the reader leaves AND.
    // The text written again is the same, since this value is not part of it.
    EXPECT_EQ(rb.Conjunction, cjAND);
    EXPECT_EQ(read.FilterStr(), text);

    TDataSetFilterDef empty;
    EXPECT_EQ(empty.FilterStr(), QString());
    empty.SetFilterStr(QString());
    EXPECT_EQ(empty.Count(), 0);
}

TEST(FilterDefTextTest, EveryOperatorRoundTripsAndOddTextsAreCut)
{
    // Runs over the whole operator range by number, so an operator added below CompOpCount is
    // covered without a change here. Both value forms are tried, because the token has to be told
    // apart from a bare value as well as from a quoted one.
    for (int op = 0; op < CompOpCount; ++op) {
        for (bool numeric : {true, false}) {
            TDataSetFilterDef def;
            TDataSetFilterDefItem *item = def.Add();
            item->AliasName = u"Feld"_s;
            item->FieldNameDB = u"Feld"_s;
            item->Operation = TCompOp(op);
            item->FieldValue = numeric ? u"12,5"_s : u"Müller & Söhne"_s;
            item->IsNumeric = numeric;
            TDataSetFilterDef read;
            read.SetFilterStr(def.FilterStr());
            ASSERT_EQ(read.Count(), 1) << def.FilterStr().toStdString();
            EXPECT_EQ(read[0]->Operation, TCompOp(op)) << CompOpToken(TCompOp(op)).toStdString();
            EXPECT_EQ(read[0]->FieldValue, item->FieldValue);
            EXPECT_EQ(read[0]->IsNumeric, numeric);
        }
    }
    EXPECT_EQ(CompOpDisplayName(coGreaterEqual), u"größer oder gleich"_s);
    // coNone stands for a token the reader does not know, and it has a display name too. A filter
    // with a broken item can still be shown.
    EXPECT_EQ(CompOpDisplayName(coNone), u"ungültig"_s);

    const struct
    {
        const char16_t *text;
        TCompOp op;
        const char16_t *value;
    } cases[] = {
        {u"[F] LIKE \"a\"", coNone, u"a"},   // unknown token
        {u"[F] = \"a~b\"", coEqual, u"a~b"}, // a "~" inside the quotes belongs to the value
        // a single quote inside ends the value; the rest up to the "~" is dropped
        {u"[F] = \"say \"hi\"\"", coEqual, u"say "},
    };
    for (const auto &c : cases) {
        TDataSetFilterDef def;
        def.SetFilterStr(QString::fromUtf16(c.text));
        // At least one item, not exactly one: what the reader makes of the rest of an odd text is
        // left open, and the checks below look at the first item.
        ASSERT_GE(def.Count(), 1);
        EXPECT_EQ(def[0]->Operation, c.op) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(def[0]->FieldValue.toString(), QString::fromUtf16(c.value));
    }
}

// The values contain the marks of the text form itself: separators, brackets, quotes and the
// negation mark. If one of them were read as structure, the list would grow or the second item
// would change, so the test checks both the count and item b.
TEST(FilterDefTextTest, HostileValuesRoundTripAndAddNoCondition)
{
    const QString hostile[] = {
        u"\"~OR~["_s,
        u"a~b"_s,
        u"~"_s,
        u"~~"_s,
        u"\""_s,
        u"\"\""_s,
        u"say \"hi\""_s,
        u"x\"~AND~[Y] = \"1"_s,
        u"*NOT*[Z] = \"1\"~OR~"_s,
        u"] [B] <> "_s,
        u"end~"_s,
        u" blanks kept "_s,
        QString(),
    };
    for (const QString &value : hostile) {
        SCOPED_TRACE(value.toStdString());
        for (bool numeric : {false, true}) {
            TDataSetFilterDef def;
            TDataSetFilterDefItem *a = def.Add();
            a->AliasName = a->FieldNameDB = u"A"_s;
            a->Operation = coEqual;
            a->FieldValue = value;
            // The flag decides how the value is written, not what it contains. A value such as
            // "a~b" therefore also has to survive without quotes around it, where no closing quote
            // shows its end.
            a->IsNumeric = numeric;
            a->Conjunction = cjOR;
            TDataSetFilterDefItem *b = def.Add();
            b->AliasName = b->FieldNameDB = u"B"_s;
            b->Operation = coLess;
            b->FieldValue = u"2"_s;
            b->IsNumeric = true;

            TDataSetFilterDef read;
            // A plain quote inside a quoted value ends it, as the test above shows for "say "hi"".
            // The same value comes back whole here, so FilterStr has to write such quotes in
            // another way than as they stand.
            read.SetFilterStr(def.FilterStr());
            ASSERT_EQ(read.Count(), 2) << def.FilterStr().toStdString();
            // bare (numeric) values are trimmed when read
            EXPECT_EQ(read[0]->FieldValue.toString(), numeric ? value.trimmed() : value)
                << def.FilterStr().toStdString();
            EXPECT_EQ(read[0]->IsNumeric, numeric);
            EXPECT_EQ(read[0]->Operation, coEqual);
            EXPECT_EQ(read[0]->Conjunction, cjOR);
            EXPECT_EQ(read[1]->AliasName, u"B"_s);
            EXPECT_EQ(read[1]->Operation, coLess);
            EXPECT_EQ(read[1]->FieldValue.toString(), u"2"_s);
            // Trimming changes a bare value with blanks at its ends: " blanks kept " is read as
            // "blanks kept", and its text would then differ from the first one. Those cases are
            // left out of the comparison.
            if (!numeric || value == value.trimmed()) {
                EXPECT_EQ(read.FilterStr(), def.FilterStr());
            }
        }
    }
}

TEST(FilterDefListTest, DeletingPassesAnOrOnAndAssignCopies)
{
    TDataSetFilterDef def;
    def.SetFilterStr(u"[A] = 1~AND~[B] = 2~OR~[C] = 3"_s);
    ASSERT_EQ(def.Count(), 3);
    EXPECT_EQ(def.Count_OR(), 1);
    TDataSetFilterDefItem *second = def[1];
    // The removed item B carried the OR to C. A takes it over, so "A AND B OR C" turns into "A OR
    // C". Had A kept its AND, the filter would demand A and C together and let fewer records pass.
    EXPECT_TRUE(def.DeleteItem(second));
    ASSERT_EQ(def.Count(), 2);
    EXPECT_EQ(def[0]->AliasName, u"A"_s);
    EXPECT_EQ(def[0]->Conjunction, cjOR);

    TDataSetFilterDef other;
    other.SetFilterStr(u"[X] = 9"_s);
    // An item that belongs to another definition is refused with false.
    EXPECT_FALSE(def.DeleteItem(other[0]));

    TDataSetFilterDef copy;
    copy.Assign(&def);
    EXPECT_EQ(copy.FilterStr(), def.FilterStr());
    // Assign makes new items and sets their Owner to the copy. With shared items a change to one
    // definition would show in the other.
    EXPECT_NE(copy[0], def[0]);
    EXPECT_EQ(copy[0]->Owner, &copy);
    // Assigning null leaves the list as it was, with two items; it does not empty it.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Count(), 2);
}

TEST(FilterDefRecordTest, GroupsNegationAndOperatorsDecide)
{
    // One dataset serves all the cases, which works because passingIds closes it after each run.
    TMemDataSet ds;
    fillRows(ds);
    // AND binds tighter than OR. In the first combined case row 2 passes through Amount >= 100 and
    // Birne, rows 1 and 5 pass through Apfel alone, and row 3 fails in spite of its 1234.5. In the
    // next case row 5 is an Apfel too, but its "kein Betrag" counts as 0, which is not above 50.
    const struct
    {
        const char16_t *filter;
        std::set<int> ids;
    } cases[] = {
        {u"", {1, 2, 3, 4, 5}},
        // a AND b OR c
        {u"[Amount] >= 100~AND~[Name] = \"Birne\"~OR~[Name] = \"Apfel\"", {1, 2, 5}},
        {u"[Name] = \"Apfel\"~AND~[Amount] > 50~OR~[ID] = 4", {1, 4}},
        // a last OR that fails fails the record
        {u"[ID] = 99~OR~[ID] = 98~OR~", {}},
        // numbers in the German form; text that is no number reads as 0
        {u"[Amount] > 1.000,5", {3}},
        {u"[Amount] ZERO 0", {5}},
        {u"*NOT*[Amount] < 0", {1, 2, 3, 5}},
        {u"[Name] <> \"Apfel\"", {2, 3, 4}},
        {u"[Name] < \"Birne\"", {1, 5}},
        {u"[Name] {.} \"irn\"", {2}},
        {u"[Name] IN \"Apfel,Birne\"", {1, 2, 5}},
        {u"[Note] NULL \"\"", {3}},
        // an empty text passes "is zero", also for null
        {u"[Note] ZERO \"\"", {2, 3}},
        // a field the dataset lacks fails, negated or not
        {u"*NOT*[Missing] = \"x\"", {}},
        {u"[Missing] = \"x\"~OR~[ID] = 2", {2}},
    };
    for (const auto &c : cases) {
        TDataSetFilterDef def;
        def.SetFilterStr(QString::fromUtf16(c.filter));
        EXPECT_EQ(passingIds(def, ds), c.ids) << QString::fromUtf16(c.filter).toStdString();
        // The definition knows its dataset just while it tests a record. After the run the pointer
        // has to be null again, so that it does not outlive the dataset.
        EXPECT_EQ(def.CurrentDataSet(), nullptr);
    }
}

// --- the WHERE clause, as text ------------------------------------------------------------

class FilterWhereTextTest : public testing::Test
{
protected:
    // Recording is switched on before Open. The database then answers queries from the queued
    // results and keeps the statements it was sent, so these tests compare texts and parameters
    // and need no engine.
    void SetUp() override
    {
        db.SetRecording(true);
        db.Open();
    }

    // A query of the recording database whose fields are known (opened once).
    void prepare(const QStringList &lines, const std::function<void()> &beforeOpen = {})
    {
        // The statement is assigned before the callback runs, because a parameter can be set once
        // the text names it. The callback in turn runs before Open, which needs the values.
        query.SQL().Assign(lines);
        if (beforeOpen)
            beforeOpen();
        // The queued result has to be there before Open fetches it. It has fields but no rows,
        // since the clause depends on names and types alone: number, text, date, date-time,
        // boolean and blob fields are each treated in their own way.
        db.QueueResult(TScriptedResult::Rows({{u"ID"_s, ftInteger, 0},
                                              {u"Amount"_s, ftFloat, 0},
                                              {u"Name"_s, ftString, 40},
                                              {u"Day"_s, ftDate, 0},
                                              {u"Stamp"_s, ftDateTime, 0},
                                              {u"Flag"_s, ftBoolean, 0},
                                              {u"Memo"_s, ftBlob, 0}},
                                             {}));
        query.Open();
        // Closing keeps the field list, so the clause is added to a closed query whose types are
        // known.
        query.Close();
    }

    // Prepares the query anew for each call, because AddWhereToQuery changes the SQL lines in
    // place and a second filter would be put on top of the first.
    QString spliced(const QStringList &lines, const QString &filter)
    {
        prepare(lines);
        TDataSetFilterDef def;
        def.SetFilterStr(filter);
        def.AddWhereToQuery(query);
        return query.SQL().Text();
    }

    // The query gets a pointer to the database, so the database is declared first: members are
    // built in this order and destroyed in the reverse one.
    TDatabase db;
    TQuery query{&db};
};

// Checks where the clause is put. An old condition needs brackets of its own: in "new AND Name =
// 'x' OR ID > 5" the rows with an ID above 5 would pass the filter unchecked.
TEST_F(FilterWhereTextTest, ClauseGoesBehindWhereOrBeforeTheTail)
{
    const struct
    {
        QStringList sql;
        const char16_t *filter;
        // The exact text, with CR LF behind each line. Each condition comes with a blank on both
        // sides and is set between "(" and " )" or joined by " AND ", which gives the doubled
        // blanks. Each OR group has its own bracket.
        const char16_t *expected;
    } cases[] = {
        // an old condition is bracketed behind the new one; the lines stay
        {{u"SELECT ID, Amount, Name FROM Belege"_s, u"WHERE Name = 'x' OR ID > 5"_s,
          u"ORDER BY ID"_s},
         u"[ID] = 7",
         u"SELECT ID, Amount, Name FROM Belege\r\nWHERE ( ( (ID=7)  )) AND (Name = 'x' OR ID > 5)"
         u"\r\nORDER BY ID\r\n"},
        {{u"SELECT * FROM Belege ORDER BY ID"_s},
         u"[Amount] > 10,5",
         u"SELECT * FROM Belege WHERE ( (Amount>10.5)  ) ORDER BY ID\r\n"},
        // GROUP BY comes before HAVING and ORDER BY: the clause goes in front of it
        {{u"SELECT Name, SUM(Amount) FROM Belege GROUP BY Name HAVING SUM(Amount) > 0 ORDER BY Name"_s},
         u"[ID] > 3",
         u"SELECT Name, SUM(Amount) FROM Belege WHERE ( (ID>3)  ) GROUP BY Name HAVING SUM(Amount) "
         u"> 0 ORDER BY Name\r\n"},
        {{u"SELECT * FROM Belege"_s},
         u"[ID] <= 3~OR~[Amount] ZERO 0",
         u"SELECT * FROM Belege WHERE ( ((ID<=3) OR ID IS NULL) ) OR "
         u"( ((Amount=0) OR Amount IS NULL)  )\r\n"},
        // operators without SQL form keep the clause valid
        {{u"SELECT * FROM Belege"_s},
         u"[Amount] > 100~AND~[Name] {.} \"x\"~OR~[ID] IN \"1,2\"",
         u"SELECT * FROM Belege WHERE ( (Amount>100)  AND  (1=1) ) OR ( (1=1)  )\r\n"},
        // a WHERE inside brackets belongs to a subquery
        {{u"SELECT * FROM Belege WHERE ID IN (SELECT ID FROM Alt WHERE X = 1) ORDER BY ID"_s},
         u"*NOT*[ID] = 2",
         u"SELECT * FROM Belege WHERE ( ( (NOT (ID=2) OR ID IS NULL)  )) AND "
         u"(ID IN (SELECT ID FROM Alt WHERE X = 1)) ORDER BY ID\r\n"},
        // a line comment never swallows what is put in behind it
        {{u"SELECT * FROM Belege -- alle Belege"_s},
         u"[ID] = 7",
         u"SELECT * FROM Belege -- alle Belege\r\n WHERE ( (ID=7)  )\r\n"},
        {{u"SELECT * FROM Belege -- alle"_s, u"ORDER BY ID -- nach Nummer"_s},
         u"[ID] = 7",
         u"SELECT * FROM Belege -- alle\r\n WHERE ( (ID=7)  )\r\nORDER BY ID -- nach Nummer\r\n"},
        {{u"SELECT * FROM Belege"_s, u"WHERE Name = 'x' -- nur x"_s, u"ORDER BY ID"_s},
         u"[ID] = 7",
         u"SELECT * FROM Belege\r\nWHERE ( ( (ID=7)  )) AND (Name = 'x' -- nur x\r\n)\r\nORDER BY "
         u"ID\r\n"},
        // "--" in a text or after a block comment is no line comment
        {{u"SELECT * FROM Belege WHERE Name <> '--' /* -- */"_s},
         u"[ID] = 7",
         u"SELECT * FROM Belege WHERE ( ( (ID=7)  )) AND (Name <> '--' /* -- */)\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(spliced(c.sql, QString::fromUtf16(c.filter)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.filter).toStdString();
}

// Takes the condition of a single item straight from MakeWhereStatement. The SQL of the query is
// not touched, so one prepared query serves the whole table.
TEST_F(FilterWhereTextTest, ConditionPerOperatorAndNegation)
{
    prepare({u"SELECT * FROM Belege"_s});
    // In SQL a comparison with NULL is not true, and NOT does not make it true, so such rows drop
    // out unless they are asked for. Whether they are wanted follows from putting 0 in: "not ID >
    // 5" holds for 0 and gets the "IS NULL" part, while "ID > 5" does not hold and goes without
    // it.
    const struct
    {
        const char16_t *filter;
        // The margin on a double is a ten-trillionth of its value: for 0,3 it is about
        // 0.00000000000003, so the sum 0.30000000000000004 still counts as equal. For 0 the margin
        // is 0 as well and plain equality remains. Where the text is (1=1), SQL lets the row
        // through and leaves the decision to RecordOK.
        const char16_t *expected;
    } cases[] = {
        {u"[ID] = 5", u" (ID=5) "},
        // NULL reads as 0 in the record test: where 0 passes, NULL rows are asked for too
        {u"*NOT*[ID] = 5", u" (NOT (ID=5) OR ID IS NULL) "},
        {u"[ID] <> 5", u" (NOT (ID=5) OR ID IS NULL) "},
        {u"*NOT*[ID] <> 5", u" (ID=5) "},
        {u"[ID] NULL 0", u" (ID IS NULL) "},
        {u"*NOT*[ID] NULL 0", u" (ID IS NOT NULL) "},
        {u"[ID] ZERO 0", u" ((ID=0) OR ID IS NULL) "},
        {u"*NOT*[ID] ZERO 0", u" NOT (ID=0) "},
        {u"[Name] ZERO \"\"", u" ((Name='') OR Name IS NULL) "},
        {u"[ID] > 5", u" (ID>5) "},
        {u"*NOT*[ID] > 5", u" ((ID<=5) OR ID IS NULL) "},
        {u"[ID] >= 5", u" (ID>=5) "},
        {u"*NOT*[ID] >= 5", u" ((ID<5) OR ID IS NULL) "},
        {u"[ID] < 5", u" ((ID<5) OR ID IS NULL) "},
        {u"*NOT*[ID] < 5", u" (ID>=5) "},
        {u"[ID] <= 5", u" ((ID<=5) OR ID IS NULL) "},
        {u"*NOT*[ID] <= 5", u" (ID>5) "},
        // a double compares at its shown digits in the record test (0.1 + 0.2 = 0,3): the
        // bounds that include the value are widened, the strict ones are not
        {u"[Amount] = -1.234,75",
         u" (Amount>=-1234.7500000001235 AND Amount<=-1234.7499999998765) "},
        {u"[Amount] = 0", u" ((Amount=0) OR Amount IS NULL) "},
        {u"[Amount] <= 0,3", u" ((Amount<=0.30000000000002996) OR Amount IS NULL) "},
        {u"[Amount] >= 0,3", u" (Amount>=0.29999999999997) "},
        {u"*NOT*[Amount] < 0,3", u" (Amount>=0.29999999999997) "},
        {u"*NOT*[Amount] > 0,3", u" ((Amount<=0.30000000000002996) OR Amount IS NULL) "},
        {u"*NOT*[Amount] <> 0,3", u" (Amount>=0.29999999999997 AND Amount<=0.30000000000002996) "},
        {u"[Amount] < 0,3", u" ((Amount<0.3) OR Amount IS NULL) "},
        {u"[Amount] <> 0,3", u" (NOT (Amount=0.3) OR Amount IS NULL) "},
        // what the engine compares otherwise than the record test is left to the record test:
        // texts but for "ist Null" (collation: case, umlauts, trailing blanks, decomposed and
        // invisible characters), a text compared as a number, "ist Null" but as a number,
        // booleans (compared as their texts)
        {u"[Name] = \"b\"", u" (1=1) "},
        {u"[Name] < \"b\"", u" (1=1) "},
        {u"*NOT*[Name] >= \"b\"", u" (1=1) "},
        {u"[Name] <> \"b\"", u" (1=1) "},
        {u"*NOT*[Name] = \"b\"", u" (1=1) "},
        {u"*NOT*[Name] ZERO \"\"", u" (1=1) "},
        {u"[Name] = 5", u" (1=1) "},
        {u"[ID] ZERO \"\"", u" (1=1) "},
        {u"[Day] ZERO 0", u" (1=1) "},
        {u"[Flag] = True", u" (1=1) "},
        {u"*NOT*[Flag] NULL 0", u" (Flag IS NOT NULL) "},
        {u"[ID] NOP 5", u" (1=1) "},
        {u"*NOT*[ID] {.} 5", u" (1=1) "},
        {u"[ID] IN 5", u" (1=1) "},
        // values that are no literal of the field's type are refused
        {u"[ID] = abc", u" (1=1) "},
        {u"[Day] = \"kein Datum\"", u" (1=1) "},
        {u"[Memo] = \"x\"", u" (1=1) "},
        {u"[Missing] = 1", u" (1=1) "},
    };
    for (const auto &c : cases) {
        TDataSetFilterDef def;
        def.SetFilterStr(QString::fromUtf16(c.filter));
        // MakeWhereStatement finds the field through the current dataset of the definition.
        // AddWhereToQuery is not called here, so the test sets the pointer itself and takes it
        // back at the end of the round.
        def.fCurrentDataSet = &query;
        // New bindings for each case, so that the check below sees what this one condition has
        // bound.
        TWhereBindings bindings(&query);
        EXPECT_EQ(def[0]->MakeWhereStatement(bindings), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.filter).toStdString();
        // Numbers are written into the condition as literals and bind nothing. A refused value,
        // such as "kein Datum" for a date field, must not leave a parameter behind that the text
        // does not name.
        EXPECT_TRUE(bindings.Values().isEmpty());
        def.fCurrentDataSet = nullptr;
    }
}

TEST_F(FilterWhereTextTest, ValuesAreBoundAndNeverPartOfTheText)
{
    // The query already uses the name DSFilter1 with a value of its own. The filter has to step
    // over it and start at DSFilter2, or the old condition would compare with a value of the
    // filter.
    prepare({u"SELECT * FROM Belege WHERE Name <> :DSFilter1"_s},
            [this] { query.ParamByName(u"DSFilter1"_s).SetAsString(u"alt"_s); });
    TDataSetFilterDef def;
    // a date-time's equality reaches down to a millisecond before it: SQLite compares the
    // stored text, and "… 10:00:00" comes before "… 10:00:00.000"
    def.SetFilterStr(u"[Stamp] = \"01.02.2024 10:00:00\"~AND~[Day] >= \"31.12.2024\""_s);
    // The new item stands behind the two read ones. A conjunction belongs to the item before it,
    // so the OR that separates the third item is set on def[1].
    def.Add()->AliasName = u"Name"_s;
    def[1]->Conjunction = cjOR;
    def[2]->Operation = coEqual;
    // Comparing texts is left to the record test, so this condition turns into (1=1) and the value
    // reaches neither the SQL text nor a parameter.
    def[2]->FieldValue = kInjection;
    const QStringList trace = TracedLines([&] { def.AddWhereToQuery(query); });

    const QString sql = query.SQL().Text();
    EXPECT_EQ(sql, u"SELECT * FROM Belege WHERE ( ( (Stamp>=:DSFilter2 AND Stamp<=:DSFilter3)  "
                   u"AND  (Day>=:DSFilter4) ) OR ( (1=1)  )) AND (Name <> :DSFilter1)\r\n"_s);
    // Dates and date-times are bound and the text value is left out, so no quoted literal can be
    // in the statement. A single quote would mean that a value was written into it.
    EXPECT_FALSE(sql.contains(u'\''));
    // Changing the SQL lines must not lose the values of the parameters that were there before.
    EXPECT_EQ(query.ParamByName(u"DSFilter1"_s).AsString(), u"alt"_s);
    const QDateTime stamp(QDate(2024, 2, 1), QTime(10, 0));
    // The equality on Stamp takes two parameters, 09:59:59.999 as the lower bound and 10:00:00 as
    // the upper one.
    EXPECT_EQ(query.ParamByName(u"DSFilter2"_s).Value(), QVariant(stamp.addMSecs(-1)));
    EXPECT_EQ(query.ParamByName(u"DSFilter3"_s).Value(), QVariant(stamp));
    EXPECT_EQ(query.ParamByName(u"DSFilter4"_s).Value(), QVariant(QDate(2024, 12, 31)));
    EXPECT_TRUE(TestSupport::AnyLineContains(
        trace, u"TDataSetFilterDef.AddWhereToQuery(): WHERE Clause: [ ( (Stamp>=:DSFilter2"_s));

    // Drops what prepare has recorded, so that the one statement left is the filtered query.
    db.ClearRecorded();
    query.Open();
    ASSERT_EQ(db.Recorded().size(), 1);
    // The value also has to arrive with the statement that is sent, not just stand in the
    // parameter list of the query.
    EXPECT_EQ(db.Recorded()[0].Param(u"DSFilter4"_s), QVariant(QDate(2024, 12, 31)));
}

// A column name cannot be bound as a parameter; it has to be written into the text. For that
// reason a name is accepted if it matches a column of the query and is otherwise answered with
// (1=1).
TEST_F(FilterWhereTextTest, DatabaseNamesMustNameAColumnOfTheQuery)
{
    // The result calls the column ID, the table calls it Nummer. The second bracket of a filter
    // gives the name for the SQL, and Nummer can be known from the select list alone, because the
    // result has no such field.
    prepare({u"SELECT b.Nummer AS ID, Amount, Name FROM Belege b"_s});
    const struct
    {
        const char16_t *filter;
        // A name may be qualified or bare, and its case does not matter: "name" matches Name and
        // is written as the filter has it. A column the query does not have, a second dot and a
        // name with further SQL in it are refused.
        const char16_t *expected;
    } cases[] = {
        {u"[ID] [b.Nummer] = 4", u" (b.Nummer=4) "},
        {u"[ID] [Nummer] = 4", u" (Nummer=4) "},
        {u"[Name] [name] ZERO \"\"", u" ((name='') OR name IS NULL) "},
        {u"[ID] [Passwort] = 4", u" (1=1) "},
        {u"[ID] [ID=ID) OR (1] = 4", u" (1=1) "},
        {u"[ID] [Nummer; DROP TABLE Belege] = 4", u" (1=1) "},
        {u"[ID] [b.Nummer.x] = 4", u" (1=1) "},
    };
    for (const auto &c : cases) {
        TDataSetFilterDef def;
        def.SetFilterStr(QString::fromUtf16(c.filter));
        def.fCurrentDataSet = &query;
        TWhereBindings bindings(&query);
        QString condition;
        const QStringList trace =
            TracedLines([&] { condition = def[0]->MakeWhereStatement(bindings); });
        EXPECT_EQ(condition, QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.filter).toStdString();
        // Both directions are checked: a refused name leaves a trace line, and an accepted one
        // must not.
        EXPECT_EQ(TestSupport::AnyLineContains(trace, u"names no column of the query"_s),
                  condition == u" (1=1) "_s);
        def.fCurrentDataSet = nullptr;
    }
}

TEST_F(FilterWhereTextTest, FieldsOfANeverOpenedQueryAreLookedUpLater)
{
    // This query was never open, so it has no fields and no type for ID is known. The filter still
    // has to give a valid clause, which is (1=1).
    query.SQL().Add(u"SELECT * FROM Belege"_s);
    TDataSetFilterDef def;
    def.SetFilterStr(u"[ID] = 5"_s);
    def.AddWhereToQuery(query);
    EXPECT_EQ(query.SQL().Text(), u"SELECT * FROM Belege WHERE ( (1=1)  )\r\n"_s);
    // The failed lookup shows as -1. It must not be kept as a final answer, because the same
    // definition is used again below.
    EXPECT_EQ(def[0]->FieldIndex(), -1);

    query.SQL().Clear();
    prepare({u"SELECT * FROM Belege"_s});
    // Now the fields are known, and the unchanged definition finds ID and writes the real
    // condition.
    def.AddWhereToQuery(query);
    EXPECT_EQ(query.SQL().Text(), u"SELECT * FROM Belege WHERE ( (ID=5)  )\r\n"_s);
}

// --- the WHERE clause on the engines: SQL and record test agree ----------------------------

class FilterEngineTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        const QString connection = TestSupport::EngineConnection(QString::fromLatin1(GetParam()),
                                                                 u"filterdb"_s, u"filter.db"_s);
        // The failure ends SetUp, and GoogleTest then skips the test body but still runs TearDown.
        // That is why TearDown asks whether the database is connected.
        if (connection.isEmpty())
            GTEST_FAIL() << "no server";
        db.SetLoginPrompt(false);
        db.SetConnectionString(connection);
        db.Open();
        // One table per test: tests of a folder may run side by side on one server.
        table = u"h12_belege_"_s +
                QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name())
                    .section(u'/', 0, 0)
                    .left(30)
                    .toLower();
        // Removes what an aborted run may have left. T needs the table name, so it is first used
        // after the name is put together: the test name up to the slash, cut to 30 characters and
        // in lower case.
        db.Execute(T(u"DROP TABLE IF EXISTS h12_belege"_s));
        db.Execute(T(u"CREATE TABLE h12_belege (ID INTEGER, Amount DOUBLE PRECISION, "
                     u"Name VARCHAR(40), Day DATE, Note VARCHAR(40))"_s));
        TQuery ins(&db);
        ins.SQL().Add(T(u"INSERT INTO h12_belege VALUES (:ID, :AMOUNT, :NAME, :DAY, :NOTE)"_s));
        const struct
        {
            int id;
            double amount;
            QString name;
            QDate day;
            // An invalid QVariant stands for NULL, as in row 3. Rows 2 and 5 share the amount 100,
            // so an equality on Amount can pick more than one row.
            QVariant note;
        } rows[] = {
            {1, 50.5, u"Apfel"_s, QDate(2024, 1, 15), u"a"_s},
            {2, 100, u"Birne"_s, QDate(2024, 2, 1), u"c"_s},
            {3, 1234.5, u"Kirsche"_s, QDate(2023, 12, 31), QVariant()},
            {4, -20, kQuoteName, QDate(2024, 6, 30), u"x"_s},
            {5, 100, u"Apfel"_s, QDate(2024, 3, 15), u"b"_s},
        };
        for (const auto &r : rows) {
            // One statement is run for each row and keeps its parameter values in between, so each
            // of them is set every time. Note therefore needs the Clear for NULL, or row 3 would
            // get the "c" of row 2.
            ins.ParamByName(u"ID"_s).SetAsInteger(r.id);
            ins.ParamByName(u"AMOUNT"_s).SetAsFloat(r.amount);
            ins.ParamByName(u"NAME"_s).SetAsString(r.name);
            ins.ParamByName(u"DAY"_s).SetAsDate(FromQDate(r.day));
            if (r.note.isValid())
                ins.ParamByName(u"NOTE"_s).SetAsString(r.note.toString());
            else
                ins.ParamByName(u"NOTE"_s).Clear();
            ins.ExecSQL();
        }
    }
    void TearDown() override
    {
        if (db.Connected())
            db.Execute(T(u"DROP TABLE IF EXISTS h12_belege"_s));
    }
    // Puts the real table name in place of the short one. The real name begins with the short one,
    // so a text may go through here just once: a second pass would lengthen the name again. The
    // argument is a copy, and the text of the caller stays as it is.
    QString T(QString sql) const { return sql.replace(u"h12_belege"_s, table); }

    TDatabase db;
    QString table;
};

// Compares three sets for each filter: what the record test takes from the unfiltered table, what
// the SQL clause returns, and what is left when the record test also runs over the SQL rows.
TEST_P(FilterEngineTest, SqlAndRecordTestPickTheSameRows)
{
    const struct
    {
        const char16_t *filter;
        bool sqlNarrows; // false: the record test decides (no SQL form, or texts but for "=")
    } cases[] = {
        {u"[Amount] = 100", true},
        {u"*NOT*[Amount] > 100", true},
        {u"[Amount] >= 50,5~AND~[Name] = \"Apfel\"~OR~[Name] = \"O'Neil\"", false},
        {u"[Name] <> \"Apfel\"", false},
        {u"[Name] < \"Birne\"", false},
        {u"*NOT*[Name] >= \"Kirsche\"~AND~[ID] > 1", false},
        {u"[Note] NULL \"\"", true},
        {u"*NOT*[Note] NULL \"\"", true},
        {u"[Day] = \"31.12.2023\"", true},
        {u"[Name] = \"'); DROP TABLE h12_belege; --\"", false},
        {u"[Name] {.} \"irn\"", false},
        {u"[Amount] > 0~AND~[Name] IN \"Apfel Birne\"", false},
    };
    TQuery query(&db);
    const QString select = T(u"SELECT ID, Amount, Name, Day, Note FROM h12_belege ORDER BY ID"_s);
    for (const auto &c : cases) {
        // Filter texts go through T as well, so that the value with the DROP statement names the
        // table that is really there.
        const QString filterText = T(QString::fromUtf16(c.filter));
        TDataSetFilterDef def;
        def.SetFilterStr(filterText);

        query.SQL().Clear();
        query.SQL().Add(select);
        // Has to run before the clause is added: it needs the unfiltered query for the reference
        // set, and its Open makes the fields known from which the clause is built.
        const std::set<int> byRecord = passingIds(def, query);

        def.AddWhereToQuery(query);
        std::set<int> bySql;
        std::set<int> bySqlAndRecord;
        query.Open();
        for (; !query.Eof(); query.Next()) {
            // The rows are collected twice in one pass. For the filter with Apfel or O'Neil the
            // clause passes all five rows, because its text conditions are (1=1), and the record
            // test brings them down to 1, 4 and 5.
            bySql.insert(query.Fields(0).AsInteger());
            if (def.RecordOK(&query))
                bySqlAndRecord.insert(query.Fields(0).AsInteger());
        }
        query.Close();
        // Where SQL cannot express the whole filter it may return too many rows but never too few.
        // std::includes needs sorted ranges, which a std::set gives.
        if (c.sqlNarrows)
            EXPECT_EQ(bySql, byRecord) << filterText.toStdString();
        else
            EXPECT_TRUE(std::includes(bySql.begin(), bySql.end(), byRecord.begin(), byRecord.end()))
                << filterText.toStdString();
        // Holds for both kinds of filter: the clause together with the record test gives the same
        // rows as the record test alone. A row wrongly dropped by SQL would be missing here.
        EXPECT_EQ(bySqlAndRecord, byRecord) << filterText.toStdString();
    }
    // The table still exists and has its five rows after the filter whose value contains a DROP
    // statement.
    TQuery count(&db);
    count.SQL().Add(T(u"SELECT COUNT(*) FROM h12_belege"_s));
    count.Open();
    EXPECT_EQ(count.Fields(0).AsInteger(), 5);
}

// Combines nine field and value pairs with six operators, plain and negated, which makes 108
// filters. Each one is run through the record test and through SQL.
TEST_P(FilterEngineTest, EveryComparisonAgreesOnDatesNumbersAndTexts)
{
    // Values written as the filter dialog keeps them: dates and numbers quoted or bare, so
    // a comparison as texts ("15.01.2024" > "01.02.2024", "50,5" > "100") would differ.
    const QString values[] = {
        u"[Day] OP \"01.02.2024\""_s, u"[Day] OP 31.12.2023"_s, u"[Day] OP \"1.2.24\""_s,
        u"[Amount] OP \"100\""_s,     u"[Amount] OP 50,5"_s,    u"[Amount] OP \"1.000\""_s,
        u"[ID] OP \"10\""_s,          u"[Name] OP \"Birne\""_s, u"[Name] OP \"Apfel\""_s,
    };
    const QString ops[] = {u"="_s, u"<>"_s, u"<"_s, u"<="_s, u">"_s, u">="_s};
    TQuery query(&db);
    const QString select = T(u"SELECT ID, Amount, Name, Day, Note FROM h12_belege ORDER BY ID"_s);
    for (const QString &value : values)
        for (const QString &op : ops)
            for (const QString &negation : {QString(), u"*NOT*"_s}) {
                QString filterText = negation + value;
                // The blanks belong to the placeholder, so the letters OP inside a name or a value
                // would not be replaced.
                filterText.replace(u" OP "_s, u' ' + op + u' ');
                SCOPED_TRACE(filterText.toStdString());
                TDataSetFilterDef def;
                def.SetFilterStr(filterText);
                query.SQL().Clear();
                query.SQL().Add(select);
                // The reference comes first here too, for the open query gives the field types
                // with which quoted dates and numbers are turned into values for SQL.
                const std::set<int> byRecord = passingIds(def, query);
                def.AddWhereToQuery(query);
                std::set<int> bySql;
                for (query.Open(); !query.Eof(); query.Next())
                    bySql.insert(query.Fields(0).AsInteger());
                query.Close();
                // texts compare by the engine's collation: the record test decides there
                if (value.startsWith(u"[Name]"_s))
                    EXPECT_TRUE(std::includes(bySql.begin(), bySql.end(), byRecord.begin(),
                                              byRecord.end()));
                else
                    EXPECT_EQ(byRecord, bySql);
            }
}

// If a clause ended up inside a line comment, the statement would stay valid and return too many
// rows without an error. The test therefore counts on the rows and not on the text.
TEST_P(FilterEngineTest, LineCommentsDoNotSwallowTheFilter)
{
    // Each line ends in a comment, so there is one before each place where the clause may go. The
    // first line alone names the table and needs T.
    const QStringList sql = {
        T(u"SELECT ID, Amount, Name, Day, Note FROM h12_belege -- alle Belege"_s),
        u"WHERE ID < 5 -- ohne die letzte"_s, u"ORDER BY ID -- nach Nummer"_s};
    const struct
    {
        QStringList lines;
        // Rows 2 and 5 have the amount 100. With "ID < 5" still in force row 2 remains, and
        // without the WHERE line both do.
        std::set<int> ids;
    } cases[] = {
        {sql, {2}},
        {{sql[0], sql[2]}, {2, 5}},
        {{sql[0]}, {2, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines.join(u" | "_s).toStdString());
        TQuery query(&db);
        query.SQL().Assign(c.lines);
        TDataSetFilterDef def;
        def.SetFilterStr(u"[Amount] = 100"_s);
        // the fields are known once the query was open
        query.Open();
        query.Close();
        def.AddWhereToQuery(query);
        std::set<int> bySql;
        for (query.Open(); !query.Eof(); query.Next())
            bySql.insert(query.Fields(0).AsInteger());
        query.Close();
        EXPECT_EQ(bySql, c.ids) << query.SQL().Text().toStdString();
    }
}

// The string is used twice: SetUp picks the engine by it, and the function below makes it the end
// of the test name. GoogleTest allows letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Engines, FilterEngineTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });
