// The remark of an invoice on both engines: written, changed, emptied, cut to the column,
// always together with the head's flag, and nothing half-written when a step fails.
#include "invoicebook/Remarks.h"

#include "common/TestSupport.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uFilterUtilities.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/SuiteEngine.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixture run once per engine named by the test parameter. SetUp opens the database and picks two
// invoice heads by their flag. The tests then call SaveRemark and compare LoadRemark with flag()
// and remarkRows(), which read the two tables by their own SQL, so that head and remark are
// checked separately.
class RemarksTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        // GTEST_FAIL returns from SetUp, and the test body is then not run. TearDown still is.
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        UseInvoiceBookTableNames(engine.Kind);
        // a head without remark and one with
        for (const QVariantMap &row : builder.Table(u"LMRechnungen"_s).Rows) {
            // A row with a KopfsatzLfdNr belongs to a head and is no head itself. There is no
            // break, so the last matching head of each sort wins.
            if (row.value(u"KopfsatzLfdNr"_s).toInt() != 0 ||
                row.value(u"Firmennummer"_s).toInt() == 0)
                continue;
            (row.value(u"HatBemerkung"_s).toString() == u"1"_s ? withRemark : withoutRemark) =
                row.value(u"LfdNr"_s).toInt();
        }
        // 0 means that no such head was found, and both kinds are needed below.
        ASSERT_GT(withRemark, 0);
        ASSERT_GT(withoutRemark, 0);
    }
    void TearDown() override { ResetCurrentDatasourceType(); }

    QString flag(int lfdNr)
    {
        TQuery q(&db);
        q.SQL().Add(MapTableNames(u"SELECT HatBemerkung FROM  LMRechnungen WHERE LfdNr = :L"_s));
        q.ParamByName(u"L"_s).SetAsInteger(lfdNr);
        q.Open();
        return q.Fields(0).AsString().trimmed();
    }
    // Counts rather than looks up, so a second row for the same invoice would show.
    int remarkRows(int lfdNr)
    {
        TQuery q(&db);
        q.SQL().Add(MapTableNames(u"SELECT count(*) FROM  LMBemerkungen WHERE LfdNr = :L"_s));
        q.ParamByName(u"L"_s).SetAsInteger(lfdNr);
        q.Open();
        return q.Fields(0).AsInteger();
    }

    // Declared before db and engine, so it is destroyed after both.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    int withRemark = 0;
    int withoutRemark = 0;
};

TEST_P(RemarksTest, WrittenChangedAndDeletedWithTheHeadsFlag)
{
    EXPECT_FALSE(LoadRemark(db, withoutRemark).has_value());
    ASSERT_TRUE(LoadRemark(db, withRemark).has_value());
    EXPECT_TRUE(LoadRemark(db, withRemark)->startsWith(u"Rückfrage bei"_s));

    // The steps build on each other, so their order matters: "deleted twice" starts from the row
    // already removed by the step before, and the last step writes a remark anew.
    const struct
    {
        const char *what;
        QString text;
        bool kept;
        QString stored;
    } steps[] = {
        {"new remark", u"Skonto beachten – bis 10.06. zahlen"_s, true,
         u"Skonto beachten – bis 10.06. zahlen"_s},
        {"changed, trailing line breaks dropped", u"Preis mit Einkauf klären\r\n\n  "_s, true,
         u"Preis mit Einkauf klären"_s},
        {"the same text again", u"Preis mit Einkauf klären"_s, true, u"Preis mit Einkauf klären"_s},
        {"blanks and line breaks only: deleted", u"  \r\n\t "_s, false, QString()},
        {"deleted twice", QString(), false, QString()},
        {"longer than the column: cut", QString(300, u'ä'), true, QString(RemarkLength, u'ä')},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        // The result tells whether a remark exists afterwards, not whether something changed: the
        // same text again gives true, a deletion false.
        EXPECT_EQ(SaveRemark(db, withoutRemark, s.text), s.kept);
        EXPECT_EQ(flag(withoutRemark), s.kept ? u"1"_s : u"0"_s);
        EXPECT_EQ(remarkRows(withoutRemark), s.kept ? 1 : 0);
        if (s.kept)
            EXPECT_EQ(LoadRemark(db, withoutRemark).value_or(u"<keine>"_s), s.stored);
        else
            EXPECT_FALSE(LoadRemark(db, withoutRemark).has_value());
    }
    // the other invoice's remark is untouched
    EXPECT_EQ(flag(withRemark), u"1"_s);
    EXPECT_EQ(remarkRows(withRemark), 1);
}

TEST_P(RemarksTest, AFailingFlagLeavesTheRemarkAsItWas)
{
    const QString before = LoadRemark(db, withRemark).value();
    // the invoice table is gone: setting the flag fails after the remark was written
    db.Execute(u"DROP TABLE "_s + builder.Table(u"LMRechnungen"_s).Name(engine.Kind));
    // The first call changes an existing remark, the second adds a new one, so undoing must
    // restore the old text in one case and leave no row in the other.
    EXPECT_THROW(SaveRemark(db, withRemark, u"neuer Text"_s), EDatabaseError);
    EXPECT_THROW(SaveRemark(db, withoutRemark, u"neuer Text"_s), EDatabaseError);
    EXPECT_EQ(LoadRemark(db, withRemark).value_or(QString()), before);
    EXPECT_FALSE(LoadRemark(db, withoutRemark).has_value());
    // The reads above use the same connection and would also see uncommitted changes, so the end
    // of the transaction is checked separately.
    EXPECT_FALSE(db.InTransaction());
}

INSTANTIATE_TEST_SUITE_P(Engines, RemarksTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // The engine's name becomes the end of the test's name, which allows
                             // only letters, digits and underscores.
                             return std::string(info.param);
                         });

} // namespace
