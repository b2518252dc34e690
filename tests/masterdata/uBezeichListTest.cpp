/*
 * Checks how TBezeichList reads, looks up, extends and saves designations, at three depths. One
 * fixture runs against seeded databases on two engines, a second compares the recorded SQL
 * statements and their order, and the last tests use lists without any database. The usual path is
 * GetData to fill the list, a change through FindOrAdd, the add helper or an item, then SetData to
 * write, with a fresh list reading the result back. Errors are not thrown to the caller here: they
 * show as a false result or reduced contents, plus a text collected by TestSupport::Responder(),
 * whose count the tests compare exactly.
 */
#include "masterdata/uBezeichList.h"

#include "SuiteEngine.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "common/TraceCollector.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stored keys are zero-filled text, such as 000000000000001 in the asset state test, so expected
// keys come from the list's own conversion and not from a plain number string.
QString key(int k)
{
    return TBezeichList::KeyText(k);
}

QStringList texts(const TBezeichList &list)
{
    QStringList result;
    for (int i = 0; i < list.Count(); ++i)
        result.append(list.Items(i)->Bezeichnung);
    return result;
}

// Appends an entry with exactly the given key and does not look for a duplicate, which several
// tests rely on to create colliding keys. The matchcode is the first five characters in capitals,
// so "Reisekosten" gives "REISE". A key that is no number, such as "DE", gets Schluessel 0 because
// toInt() returns 0 for it.
void add(TBezeichList &list, const QString &bez, const QString &text)
{
    auto item = std::make_unique<TBezeichListItem>();
    item->Bez = bez;
    item->Schluessel = bez.toInt();
    item->Matchcode = text.left(5).toUpper();
    item->Bezeichnung = text;
    list.Add(std::move(item));
}

// ---- On the engines -------------------------------------------------------------------------

class BezeichListTest : public testing::TestWithParam<const char *>
{
protected:
    // GTEST_FAIL is fatal, so when the engine cannot be opened GoogleTest skips the test body and
    // no test works on an unopened db.
    void SetUp() override
    {
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
    }

    // Rows of one kind of one company in the booking designations.
    int storedRows(int firma, int art)
    {
        const SuiteDb::TTable &t = builder.Table(u"ANBEZ"_s);
        const bool shortNames = SuiteDb::UsesShortNames(engine.Kind);
        // The kind column has a different name in the short and the long naming scheme, so it is
        // taken from the table description to suit the engine in use.
        const SuiteDb::TColumn *kindColumn = t.FindColumn(u"ART"_s);
        TQuery q(&db);
        q.SQL().Add(u"SELECT COUNT(*) FROM %1 WHERE Firmennummer=%2 AND %3=%4"_s.arg(
            t.Name(engine.Kind), QString::number(firma),
            shortNames ? kindColumn->ShortName : kindColumn->LongName, QString::number(art)));
        q.Open();
        return q.Fields(0).AsInteger();
    }

    // Members are destroyed in reverse order, so engine goes before the db and builder that were
    // handed to it in SetUp. Keep this order when adding members.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

// Company 0 supplies the first three entries and company 1 the last two, with keys 1 and 4. Key 1
// therefore occurs twice in the list, and the order matters because the lookup has to settle on
// the later entry.
TEST_P(BezeichListTest, ReadsCompanyZeroFirstThenTheCompanyByKey)
{
    TBezeichList list(&db);
    list.GetData(1, bzaBuchungstexte, varFiBu);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
    EXPECT_EQ(texts(list),
              (QStringList{u"Miete Geschäftsräume"_s, u"Büromaterial"_s, u"Reisekosten"_s,
                           u"Miete Halle Nord"_s, u"Wartung Maschinen"_s}));
    EXPECT_EQ(list.Items(4)->Bez, key(4));
    EXPECT_EQ(list.Items(4)->Schluessel, 4);
    EXPECT_EQ(list.Items(4)->Matchcode, u"WARTUNG"_s);
    // the company's text overrides company 0's
    EXPECT_EQ(list.BezeichnungOf(key(1)), u"Miete Halle Nord"_s);
    // An unknown key yields this fixed text, not an empty string.
    EXPECT_EQ(list.BezeichnungOf(key(9)), u"nicht gefunden"_s);
    EXPECT_FALSE(list.Modified());

    // A second GetData replaces the contents. Company 2 gets only the three entries of company 0;
    // appending to the five already there would give eight.
    list.GetData(2, bzaBuchungstexte, varFiBu);
    EXPECT_EQ(list.Count(), 3);
}

// The cut comes first and trailing blanks go afterwards. "Reparatur Fuhrpark   Ulm" has 18
// characters before its three blanks, so the first 20 end in two blanks, and 18 characters remain.
TEST_P(BezeichListTest, AssignmentTextsAreCutToTwentyCharacters)
{
    for (QVariantMap &row : builder.Table(u"ANBEZ"_s).Rows) {
        if (row.value(u"Bezeichnungsart"_s).toInt() == 11 &&
            row.value(u"Firmennummer"_s).toInt() == 1)
            row[u"Bezeichnung"_s] = u"Reparatur Fuhrpark   Ulm"_s;
    }
    // The loop changed only the builder's rows; they have to be built into db again before GetData
    // can see them.
    builder.Build(db, engine.Kind);
    TBezeichList list(&db);
    list.GetData(1, bzaZuordnungstexte, varFiBu);
    EXPECT_EQ(texts(list), (QStringList{u"Eingangsrechnung Mat"_s, u"Fremdleistungen Subu"_s,
                                        u"Reparatur Fuhrpark"_s}));
    // other kinds keep the whole text
    list.GetData(0, bzaBuchungstexte, varFiBu);
    EXPECT_EQ(list.Items(0)->Bezeichnung, u"Miete Geschäftsräume"_s);
}

// Key 0 of the languages is supplied by the list itself when no row is stored for it, while the
// other languages come from the table. The test covers the merged result and the case where a
// stored row takes the place of the built-in one.
TEST_P(BezeichListTest, BuiltInLanguagesAndAssetStates)
{
    TBezeichList list(&db);
    list.GetData(1, bzaSprachen, varFiBu);
    EXPECT_EQ(texts(list),
              (QStringList{u"deutsch"_s, u"englisch"_s, u"französisch"_s, u"italienisch"_s}));
    EXPECT_EQ(list.Items(0)->Bez, key(0));
    EXPECT_EQ(list.Items(0)->Matchcode, u"D"_s);

    list.GetData(1, bzaAnlagenzustand, varAnBu);
    // AsString writes one line per entry with key text, number and designation, each ended by CR
    // LF, so a single comparison covers both order and contents.
    EXPECT_EQ(list.AsString(),
              u"000000000000000|0|---\r\n000000000000001|1|defekt\r\n"
              u"000000000000002|2|unvollständig\r\n000000000000003|3|verschrottet\r\n"_s);
    // Company 3 has other texts than company 1, and key 1 "defekt" is followed by its own "in
    // Reparatur", so nothing of the previous company may remain in the reused list.
    list.GetData(3, bzaAnlagenzustand, varAnBu);
    EXPECT_EQ(texts(list), (QStringList{u"---"_s, u"defekt"_s, u"in Reparatur"_s}));

    // a stored key 0 is not doubled
    builder.Table(u"ANBEZ"_s)
        .Row({{u"Firmennummer"_s, 0},
              {u"Bezeichnungsart"_s, 6},
              {u"Schluessel"_s, key(0)},
              {u"Matchcode"_s, u"DE"_s},
              {u"Bezeichnung"_s, u"Deutsch"_s}});
    builder.Build(db, engine.Kind);
    list.GetData(1, bzaSprachen, varFiBu);
    // The stored "Deutsch" replaces the built-in "deutsch" at the front, and the count stays at 4
    // instead of rising to 5.
    EXPECT_EQ(texts(list).first(), u"Deutsch"_s);
    EXPECT_EQ(list.Count(), 4);
}

// Follows one edit through saving and reading back. The list mixes entries of company 0 and
// company 1, yet SetData may write only under company 1, so it has to leave unchanged company 0
// entries out.
TEST_P(BezeichListTest, RoundTripKeepsCompanyZeroAndAddsTheNextKey)
{
    TBezeichList list(&db);
    list.GetData(1, bzaBuchungstexte, varFiBu);
    // A text already in the list returns its existing key and does not mark the list as modified.
    // A new text gets the highest key plus one, here 4 + 1 = 5.
    EXPECT_EQ(list.FindOrAdd(u"Wartung Maschinen"_s), 4);
    EXPECT_FALSE(list.Modified());
    EXPECT_EQ(list.FindOrAdd(u"Leasing Fahrzeuge"_s), 5);
    EXPECT_TRUE(list.Modified());
    // a company 0 text changed here becomes the company's own
    list.Items(1)->Bezeichnung = u"Büro- und Geschäftsbedarf"_s;
    ASSERT_TRUE(list.SetData(1, bzaBuchungstexte, varFiBu));
    EXPECT_FALSE(list.Modified());
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();

    // Company 0 keeps its three rows. Company 1 had keys 1 and 4 and gains 2 from the edited text
    // and 5 from the new one, which makes four.
    EXPECT_EQ(storedRows(0, 7), 3);
    EXPECT_EQ(storedRows(1, 7), 4);

    TBezeichList again(&db);
    again.GetData(1, bzaBuchungstexte, varFiBu);
    // Seven entries are expected: three of company 0, still with the old "Büromaterial", then
    // those of company 1 in the key order 1, 2, 4, 5.
    EXPECT_EQ(texts(again),
              (QStringList{u"Miete Geschäftsräume"_s, u"Büromaterial"_s, u"Reisekosten"_s,
                           u"Miete Halle Nord"_s, u"Büro- und Geschäftsbedarf"_s,
                           u"Wartung Maschinen"_s, u"Leasing Fahrzeuge"_s}));
    // Key 2 now exists for both companies, and the company's own text wins the lookup.
    EXPECT_EQ(again.BezeichnungOf(key(2)), u"Büro- und Geschäftsbedarf"_s);
    EXPECT_EQ(again.FindBezeichnung(u"Leasing Fahrzeuge"_s)->Bez, key(5));

    // once more unchanged: nothing grows
    ASSERT_TRUE(again.SetData(1, bzaBuchungstexte, varFiBu));
    EXPECT_EQ(storedRows(1, 7), 4);
}

// Saves a list that includes the key 0 entry "---". Equal AsString results show that this entry is
// neither lost nor doubled on the way through the table.
TEST_P(BezeichListTest, AssetStatesRoundTrip)
{
    TBezeichList list(&db);
    list.GetData(1, bzaAnlagenzustand, varAnBu);
    EXPECT_EQ(list.FindOrAdd(u"verkauft"_s), 4);
    ASSERT_TRUE(list.SetData(1, bzaAnlagenzustand, varAnBu));
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
    TBezeichList again(&db);
    again.GetData(1, bzaAnlagenzustand, varAnBu);
    EXPECT_EQ(again.AsString(), list.AsString());
    // FindOrAdd takes the text as matchcode without changing its case or cutting it to five
    // characters, unlike the add helper above.
    EXPECT_EQ(again.Items(4)->Matchcode, u"verkauft"_s);
}

// SetData deletes the company's rows before inserting the new ones, so a duplicate key is noticed
// only when the old rows are already gone. Only the rollback brings them back, and this test
// proves it on a real engine.
TEST_P(BezeichListTest, FailingInsertLeavesTheStoredRows)
{
    // Has to exist before the calls whose trace entries are examined below.
    TraceCapture trace;
    TBezeichList list(&db);
    list.GetData(1, bzaBuchungstexte, varFiBu);
    add(list, key(4), u"Doppelter Schlüssel"_s); // key 4 is the company's already
    EXPECT_FALSE(list.SetData(1, bzaBuchungstexte, varFiBu));
    const QStringList boxes = TestSupport::Responder().Texts();
    // A fatal assertion, since boxes[0] is read next and must exist.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(u"[DSN: "_s + CurrentDatasourceName() +
                                    u"]: Fehler bei Einfügen einer Bezeichnungsart\r\n\r\n"_s))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].endsWith(u"die bisherigen Bezeichnungen bleiben erhalten."_s));
    ASSERT_FALSE(trace.OfKind(tkErrorSQL).empty());
    EXPECT_TRUE(trace.OfKind(tkErrorSQL).back().text.startsWith(u"TBezeichList.SetData(1,7): "_s));
    EXPECT_TRUE(trace.OfKind(tkErrorSQL).back().detail.startsWith(u"INSERT INTO "_s));
    EXPECT_FALSE(db.InTransaction());

    // A new list is read from the database because the first one still holds the rejected
    // duplicate in memory.
    TBezeichList stored(&db);
    stored.GetData(1, bzaBuchungstexte, varFiBu);
    EXPECT_EQ(texts(stored),
              (QStringList{u"Miete Geschäftsräume"_s, u"Büromaterial"_s, u"Reisekosten"_s,
                           u"Miete Halle Nord"_s, u"Wartung Maschinen"_s}));
}

// Dropping the table makes both the read and the later delete fail. The read then leaves just the
// built-in language in the list, and each failure adds one message.
TEST_P(BezeichListTest, FailingReadIsReportedAndGivesTheBuiltInsOnly)
{
    TraceCapture trace;
    db.Execute(u"DROP TABLE "_s + builder.Table(u"ANBEZ"_s).Name(engine.Kind));
    TBezeichList list(&db);
    // Put in beforehand to show that a failing read still discards the earlier contents: "alt"
    // must not appear in the result.
    add(list, key(1), u"alt"_s);
    list.GetData(1, bzaSprachen, varFiBu);
    EXPECT_EQ(texts(list), QStringList{u"deutsch"_s});
    const QStringList boxes = TestSupport::Responder().Texts();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(u"[DSN: "_s + CurrentDatasourceName() +
                                    u"]: Fehler bei der Abfrage der Bezeichnungsarten\r\n\r\n"_s));
    ASSERT_FALSE(trace.OfKind(tkErrorSQL).empty());
    EXPECT_TRUE(trace.OfKind(tkErrorSQL).back().text.startsWith(u"TBezeichList.GetData(1,6): "_s));
    EXPECT_TRUE(
        trace.OfKind(tkErrorSQL).back().detail.contains(u"ORDER BY"_s, Qt::CaseInsensitive));

    // a delete that fails changes nothing either
    EXPECT_FALSE(list.SetData(1, bzaSprachen, varFiBu));
    // The responder still holds the message of the failed read, so the delete's message is the
    // second, at index 1.
    ASSERT_EQ(TestSupport::Responder().Texts().size(), 2);
    EXPECT_TRUE(TestSupport::Responder().Texts()[1].contains(
        u"Fehler beim Löschen der Bezeichnungsart 6"_s));
    EXPECT_FALSE(db.InTransaction());
}

INSTANTIATE_TEST_SUITE_P(Engines, BezeichListTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // The parameter doubles as the test name suffix, so a further engine
                             // name may contain only characters GoogleTest accepts in test names.
                             return std::string(info.param);
                         });

// ---- Exact SQL texts through the recording runner ----------------------------------------------

class BezeichListSqlTest : public testing::Test
{
protected:
    // Statements sent through db can afterwards be read from db.Recorded(), in the order they were
    // issued.
    void SetUp() override { SuiteEngine::OpenRecording(db); }

    TDatabase db;
};

// The application picks the table and the datasource type picks the naming scheme: varFiBu reads
// Bezeichnung_FB or ANBEZ, varAnBu reads Bezeichnung_AB or ABBEZ with the text in the _1 column.
// Sorting by company number first puts company 0 ahead of the company, which the override by later
// entries depends on.
TEST_F(BezeichListSqlTest, ReadTextOfEachKind)
{
    const QString fb =
        u"SELECT Schluessel, Matchcode, Bezeichnung, Firmennummer, Bezeichnungsart FROM Bezeichnung_FB WHERE (Firmennummer=5 or Firmennummer=0) and Bezeichnungsart=7 ORDER BY Firmennummer, Bezeichnungsart, Schluessel "_s;
    const QString ab =
        u"SELECT Schluessel, Matchcode, Bezeichnung_1, Firmennummer, Bezeichnungsart FROM Bezeichnung_AB WHERE (Firmennummer=5 or Firmennummer=0) and Bezeichnungsart=7 ORDER BY Firmennummer, Bezeichnungsart, Schluessel "_s;
    const QString anbez =
        u"SELECT SCHLUESSEL, MATCHCODE, BEZEICHNUNG, FIRMENNUMMER, ART FROM ANBEZ WHERE (FIRMENNUMMER=5 or FIRMENNUMMER=0) and ART=7 ORDER BY FIRMENNUMMER, ART, SCHLUESSEL "_s;
    const QString abbez =
        u"SELECT SCHLUESSEL, MATCHCODE, BEZEICHNUNG_1, FIRMENNUMMER, BEZEICHNUNGSART FROM ABBEZ WHERE (FIRMENNUMMER=5 or FIRMENNUMMER=0) and BEZEICHNUNGSART=7 ORDER BY FIRMENNUMMER, BEZEICHNUNGSART, SCHLUESSEL "_s;
    const struct
    {
        TDatasourceType kind;
        TMorvekApp app;
        QString sql; // empty: no text, the error box
    } cases[] = {
        {dtISAM, varFiBu, anbez},      {dtISAMp, varAnBu, abbez},
        {dtTransoft, varFiBu, anbez},  {dtTransoftServer, varAnBu, abbez},
        {dtMSSQL, varFiBu, fb},        {dtORACLE, varAnBu, ab},
        {dtInformix, varFiBu, fb},     {dtParadox, varFiBu, fb},
        {dtOracleNative, varFiBu, fb}, {dtMSSQLNative, varAnBu, ab},
        {dtDB2, varFiBu, fb},          {dtDB2native, varAnBu, ab},
        {dtMySQL, varFiBu, fb},        {dtMySQL, varAnBu, ab},
        {dtPervasiveSQL, varFiBu, {}}, {dtPervasive2000, varFiBu, {}},
        {dtPlaceholder3, varFiBu, {}}, {dtInformixNative, varAnBu, {}},
        {dtMySQL, varKoRe, {}},        {dtTransoft, varPW, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << DatasourceTypeName(c.kind).toStdString() << " " << int(c.app));
        // The datasource type is a global setting that GetData picks up, so it must be set before
        // the call. Recorded statements and messages are cleared as well, because the counts below
        // are meant per case.
        SetCurrentDatasourceType(c.kind);
        db.ClearRecorded();
        TestSupport::Responder().Reset();
        TBezeichList list(&db);
        list.GetData(5, bzaBuchungstexte, c.app);
        if (c.sql.isEmpty()) {
            // A combination without a query text must not send anything to the database; the error
            // is reported without a statement.
            EXPECT_TRUE(db.Recorded().isEmpty());
            ASSERT_EQ(TestSupport::Responder().Texts().size(), 1);
            EXPECT_TRUE(TestSupport::Responder().Texts()[0].startsWith(
                u"[DSN: Kardo]: Fehler bei der Abfrage der Bezeichnungsarten"_s));
        } else {
            ASSERT_EQ(db.Recorded().size(), 1);
            EXPECT_EQ(db.Recorded()[0].text.trimmed(), c.sql.trimmed());
            // The line comparison is exact and includes the trailing blank, while the comparison
            // before it ignores blanks at the ends.
            EXPECT_EQ(db.Recorded()[0].lines, QStringList{c.sql});
            EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
        }
    }
}

// Expects one delete and one insert per entry between start and commit. The delete names only
// company 5, so rows of company 0 are not touched. The column names vary by kind, but the
// parameterised texts keep the same placeholders, such as :ART for the column BEZEICHNUNGSART.
TEST_F(BezeichListSqlTest, WriteTextsRunInOneTransaction)
{
    const struct
    {
        TDatasourceType kind;
        TMorvekApp app;
        QString del, ins;
    } cases[] = {
        {dtTransoft, varFiBu, u"DELETE FROM ANBEZ  WHERE Firmennummer=5 AND  ART=7"_s,
         u"INSERT INTO ANBEZ (Firmennummer, ART, Schluessel, Matchcode, BEZEICHNUNG)  VALUES (:FIRMENNUMMER, :ART, :SCHLUESSEL, :MATCHCODE, :BEZEICHNUNG)"_s},
        {dtTransoft, varAnBu, u"DELETE FROM ABBEZ  WHERE Firmennummer=5 AND  BEZEICHNUNGSART=7"_s,
         u"INSERT INTO ABBEZ (Firmennummer, BEZEICHNUNGSART, Schluessel, Matchcode, BEZEICHNUNG_1)  VALUES (:FIRMENNUMMER, :ART, :SCHLUESSEL, :MATCHCODE, :BEZEICHNUNG)"_s},
        // the indexed-file kinds write their own table for fixed assets too
        {dtISAMp, varAnBu, u"DELETE FROM ABBEZ  WHERE Firmennummer=5 AND  BEZEICHNUNGSART=7"_s,
         u"INSERT INTO ABBEZ (Firmennummer, BEZEICHNUNGSART, Schluessel, Matchcode, BEZEICHNUNG_1)  VALUES (:FIRMENNUMMER, :ART, :SCHLUESSEL, :MATCHCODE, :BEZEICHNUNG)"_s},
        {dtMSSQL, varFiBu,
         u"DELETE FROM Bezeichnung_FB  WHERE Firmennummer=5 AND  Bezeichnungsart=7"_s,
         u"INSERT INTO Bezeichnung_FB (Firmennummer, Bezeichnungsart, Schluessel, Matchcode, Bezeichnung)  VALUES (:FIRMENNUMMER, :ART, :SCHLUESSEL, :MATCHCODE, :BEZEICHNUNG)"_s},
        {dtMySQL, varAnBu,
         u"DELETE FROM Bezeichnung_AB  WHERE Firmennummer=5 AND  Bezeichnungsart=7"_s,
         u"INSERT INTO Bezeichnung_AB (Firmennummer, Bezeichnungsart, Schluessel, Matchcode, Datenschutzklasse,   Aenderungsnummer, Bediener_ID, Loesch_KZ, Bezeichnung_1, Bezeichnung_2 )\n VALUES (5, 7, :Schluessel, :Matchcode, 0,   0, '   ', '  ', :Bezeichnung_1, :Bezeichnung_2 )"_s},
    };
    // 46 characters long, to go past the 40 that the two-column form puts into Bezeichnung_1, and
    // ending in an umlaut to check that it passes through unchanged.
    const QString longText = QString(45, u'x') + u"ä"_s;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << DatasourceTypeName(c.kind).toStdString() << " " << int(c.app));
        SetCurrentDatasourceType(c.kind);
        db.ClearRecorded();
        TBezeichList list(&db);
        add(list, key(1), u"Miete"_s);
        add(list, key(2), longText);
        ASSERT_TRUE(list.SetData(5, bzaBuchungstexte, c.app));
        const QList<TRecordedStatement> &rec = db.Recorded();
        // Two entries give 1 start + 1 delete + 2 inserts + 1 commit = 5 records.
        ASSERT_EQ(rec.size(), 5);
        EXPECT_EQ(rec[0].kind, TRecordedStatement::StartTransaction);
        EXPECT_EQ(rec[1].lines.join(u'\n'), c.del);
        EXPECT_EQ(rec[2].lines.join(u'\n'), c.ins);
        EXPECT_EQ(rec[3].lines.join(u'\n'), c.ins);
        EXPECT_EQ(rec[4].kind, TRecordedStatement::Commit);
        // Tells the two insert forms apart. The search is case-sensitive, so the MySQL text for
        // varAnBu, which has company and kind as the literals 5 and 7, takes the other branch.
        if (c.ins.contains(u":FIRMENNUMMER"_s)) {
            EXPECT_EQ(rec[2].Param(u"FIRMENNUMMER"_s).toInt(), 5);
            EXPECT_EQ(rec[2].Param(u"ART"_s).toInt(), 7);
            EXPECT_EQ(rec[2].Param(u"SCHLUESSEL"_s).toString(), key(1));
            EXPECT_EQ(rec[2].Param(u"MATCHCODE"_s).toString(), u"MIETE"_s);
            EXPECT_EQ(rec[3].Param(u"BEZEICHNUNG"_s).toString(), longText);
        } else {
            EXPECT_EQ(rec[3].Param(u"Schluessel"_s).toString(), key(2));
            // Bezeichnung_1 gets the first 40 of the 46 characters, and Bezeichnung_2 is filled
            // with 40 blanks.
            EXPECT_EQ(rec[3].Param(u"Bezeichnung_1"_s).toString(), longText.left(40));
            EXPECT_EQ(rec[3].Param(u"Bezeichnung_2"_s).toString(), QString(40, u' '));
        }
    }
}

// Four entries are waiting, but the second insert fails. The five records are start, delete, two
// inserts and the rollback, so the third and fourth entries are not attempted.
TEST_F(BezeichListSqlTest, FirstFailingInsertRollsBackAndStops)
{
    SetCurrentDatasourceType(dtMSSQL);
    int inserts = 0;
    db.SetResultProvider(
        [&inserts](const TRecordedStatement &st) -> std::optional<TScriptedResult> {
            // The counter rises only for inserts because && stops at other statements; an empty
            // optional means that no result is scripted for the statement.
            if (st.text.startsWith(u"INSERT"_s) && ++inserts == 2)
                return TScriptedResult::Error(u"Verletzung der PRIMARY KEY-Einschränkung"_s);
            return std::nullopt;
        });
    TBezeichList list(&db);
    add(list, key(1), u"Miete"_s);
    add(list, key(2), u"Büro"_s);
    add(list, key(3), u"Reise"_s);
    // Marks the list as modified, so the check after SetData can show that a failed save leaves
    // the mark in place and the changes still count as unsaved.
    list.FindOrAdd(u"Neu"_s);
    EXPECT_FALSE(list.SetData(5, bzaBuchungstexte, varFiBu));
    EXPECT_TRUE(list.Modified());
    const QList<TRecordedStatement> &rec = db.Recorded();
    ASSERT_EQ(rec.size(), 5);
    EXPECT_EQ(rec[4].kind, TRecordedStatement::Rollback);
    EXPECT_EQ(
        TestSupport::Responder().Texts(),
        QStringList{
            u"[DSN: Kardo]: Fehler bei Einfügen einer Bezeichnungsart\r\n\r\n"
            u"Verletzung der PRIMARY KEY-Einschränkung\r\n\r\n"
            u"Es wurde nichts gespeichert; die bisherigen Bezeichnungen bleiben erhalten."_s});
}

// Both the statement and the rollback after it fail. The caller must still get false without an
// exception, and the message must name the first error; the rollback's own error goes only to the
// trace.
TEST_F(BezeichListSqlTest, AFailingRollbackKeepsTheResultAndTheMessage)
{
    SetCurrentDatasourceType(dtMSSQL);
    const struct
    {
        const char16_t *failing; // the statement that fails before the rollback
        const char16_t *message; // the start of the box's text behind the DSN
    } cases[] = {
        {u"DELETE", u"Fehler beim Löschen der Bezeichnungsart 7"},
        {u"INSERT", u"Fehler bei Einfügen einer Bezeichnungsart"},
    };
    for (const auto &c : cases) {
        const QString failing = QString::fromUtf16(c.failing);
        SCOPED_TRACE(failing.toStdString());
        TestSupport::Responder().Reset();
        db.ClearRecorded();
        TestSupport::TraceCollector trace;
        // The lambda holds its own copy of the statement word, as db keeps the provider beyond the
        // call that sets it. The rollback is recognised by its kind, not by its text.
        db.SetResultProvider(
            [failing](const TRecordedStatement &st) -> std::optional<TScriptedResult> {
                if (st.text.startsWith(failing))
                    return TScriptedResult::Error(u"Verbindung unterbrochen"_s);
                if (st.kind == TRecordedStatement::Rollback)
                    return TScriptedResult::Error(u"Rollback nicht möglich"_s);
                return std::nullopt;
            });
        TBezeichList list(&db);
        add(list, key(1), u"Miete"_s);
        // Starts as true so that the check for false passes only if SetData really returned false.
        bool result = true;
        EXPECT_NO_THROW(result = list.SetData(5, bzaBuchungstexte, varFiBu));
        EXPECT_FALSE(result);
        // The transaction counts as ended even though the rollback reported an error.
        EXPECT_FALSE(db.InTransaction());
        ASSERT_FALSE(db.Recorded().isEmpty());
        EXPECT_EQ(db.Recorded().back().kind, TRecordedStatement::Rollback);
        const QStringList boxes = TestSupport::Responder().Texts();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(u"[DSN: Kardo]: "_s + QString::fromUtf16(c.message)))
            << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(u"Verbindung unterbrochen"_s));
        EXPECT_TRUE(trace.anyContains(u"Rollback nicht möglich"_s));
    }
}

// ---- The list itself
// -----------------------------------------------------------------------------

TEST(BezeichListItemsTest, LookupsUseTheStoredKeyForm)
{
    TBezeichList list;
    add(list, key(7), u"Reisekosten"_s);
    add(list, u"7"_s, u"Sieben"_s);
    EXPECT_EQ(list.FindBez(7), list.Items(0));
    EXPECT_EQ(list.FindBez(u"7"_s), list.Items(1));
    EXPECT_EQ(list.FindBez(8), nullptr);
    EXPECT_EQ(list.FindBezeichnung(u"Sieben"_s), list.Items(1));
    // The search by designation is case-sensitive and returns a null pointer when nothing matches,
    // so callers must check before using the result.
    EXPECT_EQ(list.FindBezeichnung(u"sieben"_s), nullptr);
    // Valid indexes run from 0 to Count() - 1; with two entries both 2 and -1 throw instead of
    // returning null.
    EXPECT_THROW(list.Items(2), EListError);
    EXPECT_THROW(list.Items(-1), EListError);
    EXPECT_EQ(list.BezeichnungOf(u"000000000000009"_s), u"nicht gefunden"_s);
}

// With a repeated key the last entry wins. As GetData places the company's entries after those of
// company 0, this rule gives the company's own text.
TEST(BezeichListItemsTest, FindBezTextGivesTheLastTextOfANumericKey)
{
    TBezeichList list;
    add(list, key(7), u"Reisekosten"_s);
    add(list, u"7"_s, u"Sieben"_s);
    add(list, key(7), u"Reisekosten neu"_s);
    EXPECT_EQ(list.FindBezText(7), u"Reisekosten neu"_s);
    EXPECT_EQ(list.FindBezText(8), u"nicht gefunden"_s);
}

// The new key follows the highest key, not the count or the last entry: {1, 5} and {5, 1} both
// give 6. An empty list starts at 0.
TEST(BezeichListItemsTest, NewKeyIsTheHighestPlusOne)
{
    const struct
    {
        QList<int> keys;
        int expected;
    } cases[] = {
        {{}, 0},     {{0, 1, 2}, 3}, {{1, 5}, 6}, // the count (2) is taken
        {{5, 1}, 6}, {{0}, 1},
    };
    for (const auto &c : cases) {
        TBezeichList list;
        for (int k : c.keys)
            add(list, key(k), u"Text "_s + QString::number(k));
        EXPECT_EQ(list.FindOrAdd(u"Neu"_s), c.expected);
        EXPECT_EQ(list.Items(list.Count() - 1)->Bez, key(c.expected));
        EXPECT_EQ(list.Items(list.Count() - 1)->Matchcode, u"Neu"_s);
        EXPECT_TRUE(list.Modified());
        // The second call finds the entry just added, so it returns the same key and the count
        // rises by one in total.
        EXPECT_EQ(list.FindOrAdd(u"Neu"_s), c.expected);
        EXPECT_EQ(list.Count(), c.keys.size() + 1);
    }
}

// Sorting changes the positions, and the Fill methods work on the sorted order. They differ in
// what accompanies each string: FillStringList and FillStringListBezObj give the position in the
// list, FillStringListBez and FillStringListNrBez the numeric key.
TEST(BezeichListItemsTest, SortAndStringLists)
{
    TBezeichList list;
    add(list, key(3), u"Ämter"_s);
    add(list, key(1), u"reise"_s);
    add(list, key(12), u"Büro"_s);
    list.AlphaSort();
    // "Ämter" comes after "reise", so the umlaut is not sorted next to A.
    EXPECT_EQ(texts(list), (QStringList{u"Büro"_s, u"reise"_s, u"Ämter"_s}));

    // The entry "alt" is there to show that filling replaces earlier contents.
    TStringObjectList strings{{u"alt"_s, 1}};
    list.FillStringList(strings);
    EXPECT_EQ(strings, (TStringObjectList{{key(12), 0}, {key(1), 1}, {key(3), 2}}));
    list.FillStringListBez(strings);
    EXPECT_EQ(strings, (TStringObjectList{{u"Büro"_s, 12}, {u"reise"_s, 1}, {u"Ämter"_s, 3}}));
    list.FillStringListBezObj(strings);
    EXPECT_EQ(strings, (TStringObjectList{{u"Büro"_s, 0}, {u"reise"_s, 1}, {u"Ämter"_s, 2}}));
    list.FillStringListNrBez(strings);
    // The number is padded to two digits, so key 1 becomes "01 reise" and key 12 stays "12 Büro".
    EXPECT_EQ(strings,
              (TStringObjectList{{u"12 Büro"_s, 12}, {u"01 reise"_s, 1}, {u"03 Ämter"_s, 3}}));

    // A key that is no number is tolerated by FillStringListBez, which attaches 0, but makes
    // FillStringListNrBez throw because it needs a number to print.
    add(list, u"DE"_s, u"Deutschland"_s);
    list.FillStringListBez(strings);
    EXPECT_EQ(strings.last(), (TStringObject{u"Deutschland"_s, 0}));
    EXPECT_THROW(list.FillStringListNrBez(strings), Exception);
}

} // namespace
