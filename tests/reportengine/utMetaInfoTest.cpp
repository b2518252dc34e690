/*
 * Checks how a tab-separated description of tables, fields and links becomes SQL, cached look-ups
 * and report columns. Text is split into lines and loaded into a TMetaInfo, which then builds its
 * statements; the main table feeds a query, while the cached tables answer look-ups by key and
 * show up as extra columns behind the query's own. The fixture's database answers with scripted
 * rows, so expected values follow from the texts and rows given here. Look-ups need the order
 * load, build statements, open, then read. The later tests damage the text, pull in an include
 * file and bind the result to a report band.
 */
#include "reportengine/utMetaInfo.h"

#include "common/TestSupport.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "reportengine/QvReport.h"
#include "reportengine/QvReportBands.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/ReportDataSets.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The main table of invoices and two cached look-ups joined by the account: the account
// names (with a "*" key that falls back to account 0) and the cost centres, which share the
// alias "K" and the field "Name" with the first look-up.
const QString kPlainFile = uR"([Main]
InternalName=	RB
DatasetName=	"Rechnungen"
DatasetDialect=	dtISAM;dtDB
TableCount=	3

[Tables]
TableIndex=	0	1	2
TableName=	RECHNUNG	KONTEN	KST
TableAlias=	R	K	K
LinkStrategy=	stratIsMain	stratCache	stratCache
LinkOn=		Konto	Nr
LinkInto=		R	RECHNUNG
LinkBy=		*Konto	KST
Constraint=	"R.Status = '1'"

[Fields:RECHNUNG]
FieldName_DB=	Konto	Betrag	Art	KST	""
FieldName_Display=	"Konto"	Betrag
FieldDefaultWidth=	0	35	x
FieldDefaultAlignment=		taRightJustify
FieldSummable=	n	J
FieldFormat=	fmtMorvekKontoNr	%.2n
FieldUsable=	1	1	1	1
FieldValues=		"1=Soll;2=Haben"
FieldGroupName=	Kopf

[Fields:KONTEN]
FieldName_DB=	Konto	Name
FieldUsable=	0	1

[Fields:KST]
FieldName_DB=	Nr	Name
FieldName_Alias=	Nr	Name
FieldUsable=	0	1
)"_s;

// The same structure with the tables section and the fields sections named after the
// internal name and the table index.
const QString kInternalNameFile = QString(kPlainFile)
                                      .replace(u"[Tables]"_s, u"[Tables:RB]"_s)
                                      .replace(u"[Fields:RECHNUNG]"_s, u"[Fields:RB.0]"_s)
                                      .replace(u"[Fields:KONTEN]"_s, u"[Fields:1]"_s)
                                      .replace(u"[Fields:KST]"_s, u"[Fields:RB.KST]"_s);

// Splits at the line feed alone and keeps empty lines, so the loader gets the blank lines between
// sections as well. A carriage return would stay at the end of its line.
QStringList linesOf(const QString &text)
{
    return text.split(u'\n');
}

// Gives each test a database with scripted answers. The database is a member of the fixture, so it
// outlives the meta-information, queries and reports that the test bodies create as locals and
// that point to it.
class MetaInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.SetRecording(true);
        // Picks the rows by the table name found in the statement text. The invoices must be asked
        // for first: their statement also selects a column KST, so with the KST test in front the
        // main query would get the cost centre rows.
        db.SetResultProvider([](const TRecordedStatement &st) -> std::optional<TScriptedResult> {
            if (st.text.contains(u"RECHNUNG"_s))
                return TScriptedResult::Rows({{u"Konto"_s, ftInteger},
                                              {u"Betrag"_s, ftFloat},
                                              {u"Art"_s, ftInteger},
                                              {u"KST"_s, ftInteger}},
                                             {{1200, 10.5, 1, 10}, {4711, 3.0, 2, 99}});
            // Account 0 is there for the "*" key to fall back to. Account 4711 is missing here, as
            // cost centre 99 is below, so the second invoice misses both look-ups.
            if (st.text.contains(u"KONTEN"_s))
                return TScriptedResult::Rows(
                    {{u"Konto"_s, ftInteger}, {u"Name"_s, ftString, 30}},
                    {{0, u"Sammelkonto"_s}, {1200, u"Bank"_s}, {8400, u"Erlöse"_s}});
            if (st.text.contains(u"KST"_s))
                return TScriptedResult::Rows({{u"Nr"_s, ftInteger}, {u"Name"_s, ftString, 30}},
                                             {{10, u"Verwaltung"_s}});
            return std::nullopt;
        });
        db.Open();
    }

    TDatabase db;
};

// Runs the same expectations over both spellings of the section names. The second text mixes
// internal name with index, index alone, and internal name with table name, so each of these forms
// has to lead to the right table.
TEST_F(MetaInfoTest, InternalNameSectionsLoadLikePlainOnes)
{
    for (const QString &text : {kPlainFile, kInternalNameFile}) {
        TMetaInfo info(u"rb.mif"_s, &db);
        info.LoadFromStringList(linesOf(text));
        EXPECT_EQ(info.InternalName, u"RB"_s);
        EXPECT_EQ(info.DatasetName, u"Rechnungen"_s);
        EXPECT_TRUE(KindIn(dtISAM, info.DatasetDialect));
        // The dialect list names dtISAM and dtDB, not dtMySQL itself: dtDB stands for a group that
        // takes in dtMySQL but not dtParadox.
        EXPECT_TRUE(KindIn(dtMySQL, info.DatasetDialect));
        EXPECT_FALSE(KindIn(dtParadox, info.DatasetDialect));
        ASSERT_EQ(info.TableCount(), 3);
        const TMetaInfoTable *r = info.Tables(0);
        EXPECT_EQ(r->TableAlias, u"R"_s);
        // The text has no entry for a display name, so the alias takes its place.
        EXPECT_EQ(r->TableDisplayName, u"R"_s);
        EXPECT_EQ(r->Constraint, u"R.Status = '1'"_s);
        EXPECT_EQ(info.Tables(1)->LinkStrategy, stratCache);
        EXPECT_EQ(info.Tables(1)->LinkBy, u"*Konto"_s);
        // The fifth column has a blank name and is dropped.
        ASSERT_EQ(r->Fields().Count(), 4);
        const TMetaInfoField *konto = r->Fields().Items(0);
        EXPECT_EQ(konto->FieldDisplayName, u"Konto"_s);
        // The text gives width 0, which counts as not set and yields the default of 20; the 35 of
        // the next column is taken as it is.
        EXPECT_EQ(konto->DefaultWidth, 20);
        // The first alignment entry is blank, since two tabs follow the equals sign, and a blank
        // entry means left-justified.
        EXPECT_EQ(konto->DefaultAlignment, taLeftJustify);
        EXPECT_FALSE(konto->Summable);
        EXPECT_EQ(konto->GroupName, u"Kopf"_s);
        // The type comes from the format fmtMorvekKontoNr; the text states no field type.
        EXPECT_EQ(konto->FieldType(), ftMORVEKKonto);
        const TMetaInfoField *betrag = r->Fields().Items(1);
        EXPECT_EQ(betrag->DefaultWidth, 35);
        EXPECT_EQ(betrag->DefaultAlignment, taRightJustify);
        EXPECT_TRUE(betrag->Summable);
        EXPECT_EQ(betrag->FieldType(), ftFloat);
        // The keys of "1=Soll;2=Haben" become list positions, so the unused position 0 is filled
        // with an empty string.
        EXPECT_EQ(betrag->FieldValues, QStringList({QString(), u"Soll"_s, u"Haben"_s}));
        EXPECT_EQ(r->Fields().Items(2)->DefaultWidth, 20); // "x" is no number
        // Both look-up tables have the alias K and a field Name. The search takes the first match
        // in table order, so this name finds the field of KONTEN and not that of KST.
        EXPECT_EQ(info.FindField(u"K.Name"_s), info.Tables(1)->Fields().Items(1));
        EXPECT_EQ(info.FindFieldByNameInQuery(u"K.Name"_s), info.Tables(1)->Fields().Items(1));
        EXPECT_EQ(info.FindFieldByFieldName(u"Betrag"_s), betrag);
    }
}

TEST_F(MetaInfoTest, FormatValueMapsTheValueList)
{
    // A field without a table is enough here, as formatting needs just the value list or the
    // format string.
    TMetaInfoField f(nullptr, 0);
    f.FieldValues = {QString(), u"Soll"_s, u"Haben"_s};
    struct Case
    {
        QVariant value;
        QString text;
    };
    // A value is the position in the list: 2 gives "Haben", 0 gives the blank entry. What has no
    // position, such as 5 in a list of three or the text "x", is printed unchanged.
    const Case cases[] = {
        {2, u"Haben"_s}, {5, u"5"_s}, {0, QString()}, {QVariant(), QString()}, {u"x"_s, u"x"_s}};
    for (const Case &c : cases)
        EXPECT_EQ(f.FormatValue(c.value), c.text) << c.value.toString().toStdString();
    TMetaInfoField period(nullptr, 0);
    period.Format = u"fmtPeriode"_s;
    // A period is year times 100 plus month, so 202603 splits into 2026 and 03.
    EXPECT_EQ(period.FormatValue(202603), u"03.2026"_s);
    EXPECT_EQ(period.FieldType(), ftPeriode);
    TMetaInfoField date(nullptr, 0);
    date.Format = u"fmtIntDate"_s;
    // The date is an integer of the form year, month, day: 20261215 gives day 15, month 12, year
    // 2026.
    EXPECT_EQ(date.FormatValue(20261215), u"15.12.2026"_s);
    TMetaInfoField amount(nullptr, 0);
    amount.Format = u"%.2n"_s;
    EXPECT_EQ(amount.FormatValue(1234.5), u"1.234,50"_s);
}

TEST_F(MetaInfoTest, StatementsAndCalculatedColumns)
{
    TMetaInfo info(u"rb.mif"_s, &db);
    info.LoadFromStringList(linesOf(kPlainFile));
    // The return value holds the statements as one text, and every table also keeps its own in its
    // query. KONTEN selects Konto although that field is marked as not usable, because the link
    // compares against it.
    const QString all = info.BuildSQLStatements();
    EXPECT_EQ(info.Tables(0)->Query()->SQL().Text().trimmed(),
              u"SELECT \r\nKonto,\r\nBetrag,\r\nArt,\r\nKST\r\nFROM \r\n  RECHNUNG R\r\n"
              u"WHERE\r\n  R.Status = '1'"_s);
    // A table without constraint has no WHERE part at all.
    EXPECT_EQ(info.Tables(1)->Query()->SQL().Text().trimmed(),
              u"SELECT \r\nKonto,\r\nName\r\nFROM \r\n  KONTEN K"_s);
    EXPECT_TRUE(all.contains(u"KST K\r\n"_s));
    // The argument lists the columns the main query already has. The usable fields of the cached
    // tables are added, so the key fields Konto and Nr stay out. K.Name would occur twice, and the
    // second one gets a 1 appended.
    const auto columns = info.CalculatedColumns({u"Konto"_s, u"Betrag"_s, u"Art"_s, u"KST"_s});
    ASSERT_EQ(columns.size(), 2);
    EXPECT_EQ(columns[0].first, u"K.Name"_s);
    EXPECT_EQ(columns[1].first, u"K.Name1"_s);
    EXPECT_EQ(columns[1].second, info.Tables(2)->Fields().Items(1));
}

// Calls GetValue on a hand-made main data set, so the look-up is tested apart from the main query.
// The key is read from the record the data set stands on.
TEST_F(MetaInfoTest, LinkLookupFallsBackToKeyZero)
{
    TMetaInfo info(u"rb.mif"_s, &db);
    info.LoadFromStringList(linesOf(kPlainFile));
    info.BuildSQLStatements();
    // Has to come after the statements are built and before the first look-up.
    info.BeforeOpen();
    TMemDataSet main({{u"Konto"_s, ftInteger}, {u"KST"_s, ftInteger}});
    main.SetName(u"qryRechnung"_s);
    main.AppendRecord({1200, 10});
    main.AppendRecord({4711, 99});
    main.Open();
    TMetaInfoField *name = info.Tables(1)->Fields().Items(1);
    TMetaInfoField *kst = info.Tables(2)->Fields().Items(1);
    TDataSetCacheItem *row = nullptr;
    EXPECT_EQ(name->GetValue(main, row, true).toString(), u"Bank"_s);
    EXPECT_EQ(kst->GetValue(main, row, true).toString(), u"Verwaltung"_s);
    main.Next();
    // No account 4711: the "*" entry takes account 0; no cost centre 99: empty.
    EXPECT_EQ(name->GetValue(main, row, true).toString(), u"Sammelkonto"_s);
    EXPECT_EQ(kst->GetValue(main, row, true).toString(), QString());
}

// Takes the path a report takes: the meta-information writes its statement into a query, and a
// data set wrapped around that query adds the looked-up columns.
TEST_F(MetaInfoTest, MainQueryCarriesTheCachedColumns)
{
    TMetaInfo info(u"rb.mif"_s, &db);
    info.LoadFromStringList(linesOf(kPlainFile));
    info.BuildSQLStatements();
    TQuery qry(&db);
    qry.SetName(u"qryRechnung"_s);
    ASSERT_TRUE(info.BuildMainQuery(qry));
    EXPECT_TRUE(qry.SQL().Text().startsWith(u"SELECT \r\nKonto,\r\n"_s));
    TMetaInfoDataSet main(info, qry);
    main.Open();
    EXPECT_EQ(main.FieldNames(), QStringList({u"Konto"_s, u"Betrag"_s, u"Art"_s, u"KST"_s,
                                              u"K.Name"_s, u"K.Name1"_s}));
    // Columns 0 to 3 belong to the query and have no meta field here; 4 and 5 are the look-ups, so
    // 5 is the Name of KST. This is how the two equally named fields are told apart.
    EXPECT_EQ(main.MetaField(5), info.Tables(2)->Fields().Items(1));
    EXPECT_EQ(main.MetaField(3), nullptr);
    QStringList rows;
    for (main.First(); !main.Eof(); main.Next())
        rows << main.Fields(0).AsString() + u"|"_s + main.FieldByName(u"K.Name"_s).AsString() +
                    u"|"_s + main.FieldByName(u"K.Name1"_s).AsString();
    // The second invoice has the unknown account 4711 and cost centre 99: the first falls back to
    // account 0, the other leaves its column empty.
    EXPECT_EQ(rows, QStringList({u"1200|Bank|Verwaltung"_s, u"4711|Sammelkonto|"_s}));

    // With no table marked stratIsMain the statements can still be built, but there is nothing to
    // fill the main query with, which is reported by false instead of an exception.
    TMetaInfo noMain(u"rb.mif"_s, &db);
    noMain.LoadFromStringList(
        linesOf(QString(kPlainFile).replace(u"stratIsMain\t"_s, u"stratSQLwhere\t"_s)));
    noMain.BuildSQLStatements();
    EXPECT_FALSE(noMain.BuildMainQuery(qry));
}

// Damage is noticed at three stages: wrong values and missing sections while loading, an unknown
// LinkOn field while building the statements, an unknown LinkBy field at the first look-up.
TEST_F(MetaInfoTest, DamageStopsWithTheItemsText)
{
    struct Case
    {
        QString from, to, message;
    };
    // In the last case the alias list has four entries for a TableCount of 3, so the entry at
    // index 3 has no table to go to.
    const Case cases[] = {
        {u"stratIsMain\tstratCache\tstratCache"_s, u"stratIsMain\tstratX\tstratCache"_s,
         u"Value for item LinkStrategy (stratX) out of range in table KONTEN"_s},
        {u"\ttaRightJustify"_s, u"\ttaRight"_s,
         u"Value for item FieldDefaultAlignment (taRight) out of range in field RECHNUNG."_s},
        {u"[Fields:KST]"_s, u"[Feld:KST]"_s, u"Field definition for table KST index 2 not found"_s},
        {u"dtISAM;dtDB"_s, u"dtISAM;dtFoo"_s,
         u"Value for item DatasetDialect (dtFoo) out of range"_s},
        {u"TableAlias=\tR\tK\tK"_s, u"TableAlias=\tR\tK\tK\tX"_s,
         u"List index out of bounds (3)"_s},
    };
    for (const Case &c : cases) {
        TMetaInfo info(u"rb.mif"_s, &db);
        // Loads the sound text first, so that there is something for the failing load to leave
        // untouched.
        info.LoadFromStringList(linesOf(kPlainFile));
        QString text = kPlainFile;
        text.replace(c.from, c.to);
        // Stops the test if the text to replace was not found; otherwise the undamaged text would
        // load and the failure would point to the wrong place.
        ASSERT_NE(text, kPlainFile) << c.from.toStdString();
        try {
            info.LoadFromStringList(linesOf(text));
            ADD_FAILURE() << "loaded: " << c.message.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // What was loaded before stays.
        EXPECT_EQ(info.TableCount(), 3);
        EXPECT_EQ(info.Tables(0)->Fields().Count(), 4);
    }
    TMetaInfo info(u"rb.mif"_s, &db);
    // Matches the LinkOn line alone. The text still loads, since field names in links are checked
    // against the table's fields when the statements are built.
    info.LoadFromStringList(linesOf(QString(kPlainFile).replace(u"Konto\tNr"_s, u"Kto\tNr"_s)));
    try {
        info.BuildSQLStatements();
        ADD_FAILURE() << "built";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"LinkOn=Kto - [Kto] not found in table K"_s);
    }
    // Only the main data set can tell whether a LinkBy field exists, so loading, building and
    // BeforeOpen all pass and the error comes with the first value. Its message names the data
    // set, hence the SetName below.
    info.LoadFromStringList(linesOf(QString(kPlainFile).replace(u"*Konto\t"_s, u"Kto\t"_s)));
    info.BuildSQLStatements();
    info.BeforeOpen();
    TMemDataSet main({{u"Konto"_s, ftInteger}});
    main.SetName(u"qryRechnung"_s);
    main.AppendRecord({1});
    main.Open();
    TDataSetCacheItem *row = nullptr;
    try {
        info.Tables(1)->Fields().Items(1)->GetValue(main, row, true);
        ADD_FAILURE() << "looked up";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"LinkBy=Kto - [Kto] not found in table qryRechnung"_s);
    }
    try {
        // Table 0 is the main table, with stratIsMain, and refuses to be cached.
        info.Tables(0)->CacheData();
        ADD_FAILURE() << "cached";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"TMetaInfoTable.CacheData: LinkStrategy is not stratCache!"_s);
    }
}

// An include after a section header puts the lines of the named file in the place of the section's
// body. The result has to equal the section written out: two fields, the second one usable.
TEST_F(MetaInfoTest, IncludeLineInsertsTheFile)
{
    const QString dir = TestSupport::FreshDir(u"metainfo"_s);
    TestSupport::WriteFile(dir + u"/konten.inc"_s,
                           "FieldName_DB=\tKonto\tName\r\nFieldUsable=\t0\t1\r\n");
    QString text = kPlainFile;
    text.replace(u"[Fields:KONTEN]\nFieldName_DB=\tKonto\tName\nFieldUsable=\t0\t1\n"_s,
                 u"[Fields:KONTEN] include "_s + dir + u"/konten.inc\n"_s);
    ASSERT_NE(text, kPlainFile);
    TMetaInfo info(u"rb.mif"_s, &db);
    info.LoadFromStringList(linesOf(text));
    ASSERT_EQ(info.Tables(1)->Fields().Count(), 2);
    EXPECT_TRUE(info.Tables(1)->Fields().Items(1)->Usable);
    text.replace(u"konten.inc"_s, u"fehlt.inc"_s);
    EXPECT_THROW(info.LoadFromStringList(linesOf(text)), EInOutError);
}

// Every cut and every flipped byte of the file: the load either succeeds or refuses with a
// message; it never crashes and never reads past its lines.
TEST_F(MetaInfoTest, DamagedFilesNeverCrash)
{
    const QString dir = TestSupport::FreshDir(u"metadamage"_s);
    const QString file = dir + u"/rb.mif"_s;
    // The text is plain ASCII, so one character is one byte and the loops below reach every
    // position.
    const QByteArray bytes = kPlainFile.toLatin1();
    int refused = 0;
    // Starts from a new object each time, so no load can lean on what an earlier one left behind.
    // Only Exception counts as a refusal; anything else thrown escapes and fails the test.
    const auto load = [&](const QByteArray &data) {
        TestSupport::WriteFile(file, data);
        TMetaInfo info(file, &db);
        try {
            info.Load();
            info.BuildSQLStatements();
        } catch (const Exception &e) {
            EXPECT_FALSE(e.Message().isEmpty());
            ++refused;
        }
    };
    // Begins with the empty file and ends one byte short of the whole one.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut)
        load(bytes.left(cut));
    const char flips[] = {'\t', '[', '"', '\n', 'x'};
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        QByteArray damaged = bytes;
        // Each position gets one of the five characters in turn, chosen for their meaning to the
        // format: column separator, section start, quote, line end and an ordinary letter.
        // Position 7, for example, gets the quote.
        damaged[at] = flips[at % 5];
        load(damaged);
    }
    // Makes sure that the refusing path was really taken; without it, a loader that accepted
    // everything would pass.
    EXPECT_GT(refused, 0);
}

} // namespace

// A detail band bound to a query loads its meta-information file for the query's database:
// the query gets the main table's statement and the band prints the cached tables' columns.
// Another name frees it; an unreadable file raises and leaves the band without.
TEST_F(MetaInfoTest, DetailBandLoadsItsFileIntoTheBoundQuery)
{
    const QString dir = TestSupport::FreshDir(u"metaband"_s);
    const QString file = dir + u"/rb.mif"_s;
    TestSupport::WriteFile(file, kPlainFile.toUtf8());
    TQuery qry(&db);
    qry.SetName(u"qryRechnung"_s);
    // Declared after the query and before the report: locals are destroyed in reverse order, so
    // the report goes before the data sets and the query it refers to.
    TReportDataSets dataSets;
    dataSets.Register(&qry);
    TQvReport report;
    report.DataSets = &dataSets;
    report.SetDesignMode(false);
    // The band list takes over the band, so this pointer is only borrowed and is valid as long as
    // the report keeps the band.
    auto *band = static_cast<TQvReportDetailBand *>(
        report.BandList().Add(std::make_unique<TQvReportDetailBand>(&report.BandList())));
    band->SetDataSetName(u"qryRechnung"_s);
    EXPECT_EQ(band->DataSet(), &qry);

    band->SetMetaInfoFile(file);
    ASSERT_NE(band->MetaInfo(), nullptr);
    EXPECT_EQ(band->MetaInfo()->Database(), &db);
    EXPECT_TRUE(qry.SQL().Text().contains(u"FROM \r\n  RECHNUNG R"_s));
    // The band now reads from a data set of its own around the query, which brings the looked-up
    // columns, yet still answers to the query's name.
    ASSERT_NE(band->DataSet(), &qry);
    EXPECT_EQ(band->DataSetName(), u"qryRechnung"_s);
    band->CacheData();
    TDataSetCache *cache = band->DataCache();
    ASSERT_EQ(cache->Count(), 2);
    const int name = band->DataSet()->FieldByName(u"K.Name"_s).Index();
    EXPECT_EQ(cache->GetAsString(0, name), u"Bank"_s);
    EXPECT_EQ(cache->GetAsString(1, name), u"Sammelkonto"_s);
    // a data field prints its value in the field's format (an account number)
    auto *art = static_cast<TQvReportField *>(
        band->Elements().Add(std::make_unique<TQvReportField>(&band->Elements())));
    art->SetFieldName(u"Konto"_s);
    art->Prepare();
    TMetaInfoField *konto = band->MetaInfo()->FindField(u"Konto"_s);
    ASSERT_EQ(art->MetaInfoField(), konto);
    // The field reads its value from the cache's current row, so the row is set before asking; row
    // 0 is account 1200.
    cache->SetCurrentRowIndex(0);
    EXPECT_EQ(art->ValueFmt(), konto->FormatValue(1200));
    EXPECT_NE(art->ValueFmt(), u"1200"_s);
    // Value gives the bare content, ValueFmt the same content run through the field's format.
    EXPECT_EQ(art->Value(), u"1200"_s);

    // An empty name drops the meta-information and binds the band to the plain query again. The
    // field lets go of its meta field too, and the local pointer konto must not be used from here
    // on.
    band->SetMetaInfoFile(QString());
    EXPECT_EQ(band->MetaInfo(), nullptr);
    EXPECT_EQ(art->MetaInfoField(), nullptr);
    EXPECT_EQ(band->DataSet(), &qry);

    // After the failed load the band is in the same state as after the empty name: no
    // meta-information, bound straight to the query.
    EXPECT_THROW(band->SetMetaInfoFile(dir + u"/fehlt.mif"_s), EInOutError);
    EXPECT_EQ(band->MetaInfo(), nullptr);
    EXPECT_EQ(band->DataSet(), &qry);
}
