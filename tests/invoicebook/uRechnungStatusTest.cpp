/*
 * Tests how marked invoices change status, in three stages. The plan cases feed marked items and a
 * completeness callback to PlanStatusAenderung and compare the chosen direction, status and item
 * lists. The statement tests record what SetzeRechnungStatus sends, without opening a database.
 * The engine tests insert invoices of one head and two lines into a real database, run the status,
 * undo and reactivation calls, and read the rows back. Table names are shared state and have to be
 * set before any statement is built.
 */
#include "invoicebook/uRechnungStatus.h"

#include "foundation/SharedTableNames.h"
#include "invoicebook/InvoiceRows.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/SuiteEngine.h"
#include "platform/Database.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"

#include <gtest/gtest.h>

#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

// ---- Which items a command takes ----------------------------------------------------------------

struct TPlanCase
{
    const char *name;
    TStatusBefehl befehl;
    QList<TMarkierteRechnung> markiert;
    std::set<int> incomplete; // heads that fail the completeness check
    // Expected direction, taken from the first marked item: icon 0 gives true, icons 1 and 2 give
    // false. The history command has a direction too, although its status is "3" either way.
    bool zielGeprueft;
    const char16_t *status;
    QList<int> einbezogen;
    // Heads the callback rejected. They are missing from einbezogen, while items left out because
    // of their icon appear in neither list.
    QList<int> unvollstaendig;
};

const QList<TPlanCase> &planCases()
{
    // Built on the first call, so the list is ready whenever ValuesIn asks for it. In
    // HistoryFromCapturedFirst, head 10 has icon 0, so head 20 with icon 2 drops out; head 10
    // stays in although it is listed as incomplete, because the history does not ask.
    static const QList<TPlanCase> cases = {
        {"ThreeCheckedOneIncomplete",
         TStatusBefehl::Pruefen,
         {{10, 0}, {20, 0}, {30, 0}},
         {20},
         true,
         u"1",
         {10, 30},
         {20}},
        // icon 2 already shows "checked"; icon 1 was loaded with status 1 and is written again
        {"CheckedItemsLeftOutLoadedOnesWrittenAgain",
         TStatusBefehl::Pruefen,
         {{10, 0}, {20, 2}, {30, 1}},
         {},
         true,
         u"1",
         {10, 30},
         {}},
        // the first item decides: all marked items become not checked; a captured one is
        // still checked for completeness
        {"FirstItemCheckedUnchecksAll",
         TStatusBefehl::Pruefen,
         {{10, 2}, {20, 0}, {30, 1}},
         {20},
         false,
         u"0",
         {10, 30},
         {20}},
        {"UncheckingValidatesNothing",
         TStatusBefehl::Pruefen,
         {{10, 1}, {20, 2}},
         {10, 20},
         false,
         u"0",
         {10, 20},
         {}},
        // the history takes the direction's exception too, but validates nothing
        {"HistoryFromCapturedFirst",
         TStatusBefehl::Historie,
         {{10, 0}, {20, 2}, {30, 1}},
         {10},
         true,
         u"3",
         {10, 30},
         {}},
        {"HistoryFromCheckedFirst",
         TStatusBefehl::Historie,
         {{10, 1}, {20, 0}, {30, 2}},
         {},
         false,
         u"3",
         {10, 30},
         {}},
        {"NothingMarked", TStatusBefehl::Pruefen, {}, {}, false, u"", {}, {}},
    };
    return cases;
}

// GoogleTest finds this overload through the type's namespace and shows the case name instead of
// the raw bytes of the struct.
void PrintTo(const TPlanCase &c, std::ostream *os)
{
    *os << c.name;
}

class PlanStatusTest : public testing::TestWithParam<TPlanCase>
{
};

TEST_P(PlanStatusTest, ChoosesDirectionAndItems)
{
    const TPlanCase &c = GetParam();
    QList<int> validated;
    // The callback logs each number it is asked about, so the test can check which heads were
    // validated as well as the outcome.
    const TStatusAenderung plan = PlanStatusAenderung(c.markiert, c.befehl, [&](int lfdNr) {
        validated.append(lfdNr);
        return c.incomplete.count(lfdNr) == 0;
    });
    EXPECT_EQ(plan.ZielGeprueft, c.zielGeprueft);
    EXPECT_EQ(plan.NeuerStatus, QString::fromUtf16(c.status));
    EXPECT_EQ(plan.Einbezogen, c.einbezogen);
    EXPECT_EQ(plan.Unvollstaendig, c.unvollstaendig);
    // only captured items are checked for completeness, and only by the check command
    for (int lfdNr : validated) {
        EXPECT_EQ(c.befehl, TStatusBefehl::Pruefen);
        bool captured = false;
        // The number and icon 0 must belong to the same item. In FirstItemCheckedUnchecksAll only
        // head 20 may be asked about; 10 and 30 have icons 2 and 1.
        for (const TMarkierteRechnung &m : c.markiert)
            captured |= m.LfdNr == lfdNr && m.Icon == 0;
        EXPECT_TRUE(captured) << lfdNr;
    }
}

// The case name becomes part of the test name, so it must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, PlanStatusTest, testing::ValuesIn(planCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Statement texts
// ------------------------------------------------------------------------------

TEST(SetzeRechnungStatusSql, LongMarkingIsSplitInOneTransaction)
{
    UseInvoiceBookTableNames(dtMySQL);
    TDatabase db;
    db.SetRecording(true);
    QList<int> heads;
    // Heads 1001 to 1250.
    for (int i = 1; i <= 250; ++i)
        heads.append(1000 + i);
    SetzeRechnungStatus(db, heads, u"1"_s, u"MÜL"_s);
    const QList<TRecordedStatement> &r = db.Recorded();
    // At most 100 heads go into one update, so 250 heads make parts of 100, 100 and 50. With the
    // start and the commit that is five statements.
    ASSERT_EQ(r.size(), 5);
    EXPECT_EQ(r[0].kind, TRecordedStatement::StartTransaction);
    EXPECT_EQ(r[4].kind, TRecordedStatement::Commit);
    EXPECT_EQ(r[1].lines[0],
              u"UPDATE  LMRechnungen SET Status = :Status, Freigabe_ID = :Kuerzel"_s);
    // Each head is matched by its own number or as the head of a line, so lines change together
    // with their head. The status list keeps out rows that have already left the current list.
    EXPECT_TRUE(r[1].lines[1].startsWith(u"WHERE Status IN (:S0, :S1, :S2) AND ((LfdNr = :L0 OR "
                                         u"KopfsatzLfdNr = :L0) OR (LfdNr = :L1 OR "_s));
    EXPECT_EQ(r[1].Param(u"L0"_s), QVariant(1001));
    EXPECT_EQ(r[1].Param(u"L99"_s), QVariant(1100));
    // Parameter numbers restart in each part: the third holds heads 1201 to 1250 as L0 to L49.
    EXPECT_EQ(r[3].Param(u"L49"_s), QVariant(1250));
    EXPECT_FALSE(r[3].HasParam(u"L50"_s));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(r[i].Param(u"Status"_s), QVariant(u"1"_s));
        EXPECT_EQ(r[i].Param(u"Kuerzel"_s), QVariant(u"MÜL"_s));
        EXPECT_EQ(r[i].Param(u"S2"_s), QVariant(u"2"_s));
    }
    ResetSharedTableNames();
}

TEST(SetzeRechnungStatusSql, FailingPartRollsBackTheWhole)
{
    UseInvoiceBookTableNames(dtMySQL);
    TDatabase db;
    db.SetRecording(true);
    // 150 heads need two parts, so one success and one error are queued. The first part must not
    // survive the failure of the second.
    db.QueueResult(TScriptedResult::Affected(200));
    db.QueueResult(TScriptedResult::Error(u"Lock wait timeout exceeded"_s));
    QList<int> heads;
    for (int i = 1; i <= 150; ++i)
        heads.append(i);
    EXPECT_THROW(SetzeRechnungStatus(db, heads, u"0"_s, u"MÜL"_s), EDatabaseError);
    // Stops the test here if nothing was recorded, because last() needs a non-empty list.
    ASSERT_FALSE(db.Recorded().isEmpty());
    EXPECT_EQ(db.Recorded().last().kind, TRecordedStatement::Rollback);
    // nothing marked: nothing executed
    db.ClearRecorded();
    // Not even a transaction is started for an empty list.
    EXPECT_EQ(SetzeRechnungStatus(db, {}, u"1"_s, u"MÜL"_s), 0);
    EXPECT_TRUE(db.Recorded().isEmpty());
    ResetSharedTableNames();
}

// ---- On the engines
// -------------------------------------------------------------------------------

class RechnungStatusEngineTest : public testing::TestWithParam<const char *>
{
protected:
    // A failure here is fatal, so GoogleTest skips the test body. The table names depend on
    // engine.Kind, which is read only after the open has succeeded.
    void SetUp() override
    {
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        UseInvoiceBookTableNames(engine.Kind);
    }

    // A head of company firma with two lines, in the given status and transfer.
    int invoice(const QString &status, int firma = 1, int uebergabeNr = 0)
    {
        // The counter gives each invoice of a test its own number, starting at 700001. The two
        // lines of 119 and 19 add up to the head's 238 and 38.
        TRechnungRow kopf = InvoiceRows::Kopf(firma, 200070001, 238, 38, 700000 + ++counter);
        kopf.Status = status;
        kopf.UebergabeNr = uebergabeNr;
        // Only transferred invoices get a date; the undo test relies on this value.
        kopf.UebergabeDat = uebergabeNr ? 20240501 : 0;
        kopf.Freigabe_ID = u" "_s;
        QList<TRechnungRow> zeilen = {InvoiceRows::Zeile(kopf, 3400, 119, 19),
                                      InvoiceRows::Zeile(kopf, 4930, 119, 19)};
        return InvoiceRows::Insert(db, kopf, zeilen);
    }

    // The sign of the head first, then those of its lines. Trimming makes a stored blank and an
    // empty text compare equal.
    QStringList freigabe(int head)
    {
        QStringList result{InvoiceRows::Row(db, head).Freigabe_ID.trimmed()};
        for (const TRechnungRow &line : InvoiceRows::Lines(db, head))
            result.append(line.Freigabe_ID.trimmed());
        return result;
    }

    // Members are destroyed in reverse order, so the engine goes before the database and the
    // builder that were passed to it.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    int counter = 0;
};

TEST_P(RechnungStatusEngineTest, MarkingChangesHeadsAndLinesOfTheCurrentList)
{
    const int a = invoice(u"0"_s);
    const int b = invoice(u"0"_s);
    const int c = invoice(u"2"_s);
    // transferred at another workstation meanwhile: stays as it is
    const int transferred = invoice(u"3"_s, 1, 41);
    const int other = invoice(u"0"_s);
    // Three heads with three rows each give 9. The transferred invoice is in the list but adds
    // nothing, because its status is 3.
    EXPECT_EQ(SetzeRechnungStatus(db, {a, b, c, transferred}, u"1"_s, u"MÜL"_s), 9);
    for (int head : {a, b, c}) {
        EXPECT_EQ(InvoiceRows::Statuses(db, head), (QStringList{u"1"_s, u"1"_s, u"1"_s}));
        EXPECT_EQ(freigabe(head), (QStringList{u"MÜL"_s, u"MÜL"_s, u"MÜL"_s}));
    }
    EXPECT_EQ(InvoiceRows::Statuses(db, transferred), (QStringList{u"3"_s, u"3"_s, u"3"_s}));
    EXPECT_EQ(InvoiceRows::Statuses(db, other), (QStringList{u"0"_s, u"0"_s, u"0"_s}));

    // An empty sign clears the one stored by the call before.
    EXPECT_EQ(SetzeRechnungStatus(db, {a}, u"0"_s, QString()), 3);
    EXPECT_EQ(InvoiceRows::Statuses(db, a), (QStringList{u"0"_s, u"0"_s, u"0"_s}));
    EXPECT_EQ(freigabe(a), (QStringList{u""_s, u""_s, u""_s}));

    // Statuses 1 and 0 both belong to the current list, so both invoices move to the history: 6
    // rows.
    EXPECT_EQ(SetzeRechnungStatus(db, {b, other}, u"3"_s, u"MÜL"_s), 6);
    EXPECT_EQ(InvoiceRows::Statuses(db, other), (QStringList{u"3"_s, u"3"_s, u"3"_s}));
}

TEST_P(RechnungStatusEngineTest, UndoingATransferReturnsAllItsRowsOfEveryCompany)
{
    const int a = invoice(u"3"_s, 1, 17);
    const int b = invoice(u"3"_s, 2, 17);
    const int other = invoice(u"3"_s, 1, 18);
    EXPECT_EQ(LeseUebergabeNr(db, a), 17);
    // An unknown head gives 0, the same value as an invoice without a transfer.
    EXPECT_EQ(LeseUebergabeNr(db, 987654), 0);
    // The database may already hold rows of transfer 17. They are counted before the undo, less
    // the 6 inserted here, because the undo returns them as well.
    const int fixtureRows = InvoiceRows::Scalar(db, u"SELECT COUNT(*) FROM  LMRechnungen WHERE "
                                                    u"UebergabeNr = 17"_s) -
                            6;
    EXPECT_EQ(UebergabeRueckgaengig(db, 17), 6 + fixtureRows);
    for (int head : {a, b}) {
        EXPECT_EQ(InvoiceRows::Statuses(db, head), (QStringList{u"2"_s, u"2"_s, u"2"_s}));
        EXPECT_EQ(InvoiceRows::Row(db, head).UebergabeNr, 0);
        EXPECT_EQ(InvoiceRows::Row(db, head).UebergabeDat, 20240501); // stays
    }
    EXPECT_EQ(InvoiceRows::Statuses(db, other), (QStringList{u"3"_s, u"3"_s, u"3"_s}));
    EXPECT_EQ(InvoiceRows::Row(db, other).UebergabeNr, 18);
    // The first undo set the number to 0, so a second one finds no rows. Number 0 itself must
    // change nothing, since it marks every row without a transfer.
    EXPECT_EQ(UebergabeRueckgaengig(db, 17), 0);
    EXPECT_EQ(UebergabeRueckgaengig(db, 0), 0);
}

TEST_P(RechnungStatusEngineTest, ReactivationTakesAnInvoiceOutOfTheHistory)
{
    const int transferred = invoice(u"3"_s, 1, 19);
    const int reversed = invoice(u"4"_s, 1, 19);
    const int current = invoice(u"1"_s);
    // Works on one invoice, not on the transfer: both share number 19, yet each call changes only
    // 3 rows. Statuses 3 and 4 go back to 0, whereas undoing a transfer leads to 2.
    EXPECT_EQ(ReaktiviereRechnung(db, transferred), 3);
    EXPECT_EQ(ReaktiviereRechnung(db, reversed), 3);
    // Status 1 is not in the history, so nothing is changed.
    EXPECT_EQ(ReaktiviereRechnung(db, current), 0);
    for (int head : {transferred, reversed}) {
        EXPECT_EQ(InvoiceRows::Statuses(db, head), (QStringList{u"0"_s, u"0"_s, u"0"_s}));
        EXPECT_EQ(InvoiceRows::Row(db, head).UebergabeNr, 0);
    }
    EXPECT_EQ(InvoiceRows::Statuses(db, current), (QStringList{u"1"_s, u"1"_s, u"1"_s}));
}

// Runs each engine test once per database. The parameter is both the engine to open and the suffix
// of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, RechnungStatusEngineTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
