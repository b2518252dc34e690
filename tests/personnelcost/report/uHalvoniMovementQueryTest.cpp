// The movement SELECT of both evaluation passes in both table schemas, the dialect variants,
// the period and filter conditions, and the refusal of field names that are no data fields.

#include "personnelcost/report/uHalvoniMovementQuery.h"
#include "FilterCells.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Begins with a real field name and goes on with SQL text, so it shows that a name has to match a
// data field as a whole; a check of its beginning alone would let the rest into the statement.
const QString ForgedField = u"FIRMENNUMMER FROM PWANST; DROP TABLE PWHIS; --"_s;

// Company, cost centre and wage type grouped, one year; wage types 1000 to 1999 filtered.
TMovementQueryReport standardReport(TDatasourceType kind, const TFilterDefList *filter)
{
    TMovementQueryReport r;
    r.Kind = kind;
    // KOSTENSTELLE has its group column here on purpose: a cost-centre cell of the filter then
    // raises no warning in the history pass.
    r.Groups = {{1, u"FIRMENNUMMER"_s}, {2, u"KOSTENSTELLE"_s}, {3, u"LOHNARTENNUMMER"_s}};
    r.Periods = {{202301, 202312}};
    // The report keeps a pointer to the caller's filter, so the filter must live as long as the
    // report, and cells added to it later are seen by a query built from the same report.
    r.Filter = filter;
    return r;
}

// One full expected statement for a pair of data source and pass. The comparison is by exact text,
// so double blanks and \r\n are part of what is expected.
struct GoldenCase
{
    const char *name;
    TDatasourceType kind;
    TMovementPass pass;
    QString sql;
};

} // namespace

// Four cases cover both passes in both schemas with the same report and filter. The history
// statements carry the condition that leaves out origin 8, the current ones do not.
TEST(MovementQueryTest, GoldenSelectForBothPassesAndSchemas)
{
    TFilterDefList filter;
    // Operation 0 is a range from the first to the second value. It becomes BETWEEN with both ends
    // included, so wage types 1000 and 1999 pass.
    AddFilterCell(filter, 1, 1, u"LOHNARTENNUMMER"_s, 0, u"1000"_s, u"1999"_s);

    // The long table names get PWHIS, PWAUS, PWANST and PWKONTO as aliases, which are the short
    // tables' own names. The rest of the statement can thus use the same prefixes in both schemas.
    // For dtTransoft the wage type gets +0 in the filter condition but not in the select list.
    const GoldenCase cases[] = {
        {"history, long names", dtMSSQL, TMovementPass::History,
         u"SELECT PWHIS.ABRECHNUNGSMONAT ABRECHNUNGSMONAT, PWHIS.WAEHRUNGS_SZ, "
         u"PWHIS.END_BETRAG*1 END_BETRAG,PWHIS.MENGE, PWHIS.FIRMENNUMMER,PWHIS.PERSONALNUMMER, "
         u"PWHIS.LOHNARTENNUMMER, PWHIS.BETRIEBSSTAETTENNR,PWHIS.ABRECHNUNGSKREISNR, "
         u"PWKONTO.STAMMKOSTENSTELLE PWKONTOSTAMMKST, PWKONTO.KOSTENTRAEGER_OEV PWKONTOSTAMMKTR, "
         u"PWHIS.HERKUNFT_SZ \r\n"
         u", PWHIS.FIRMENNUMMER, PWHIS.KOSTENSTELLE, PWHIS.LOHNARTENNUMMER\r\n"
         u"FROM BEWEGUNGSHISTORIE PWHIS, ARBEITNEHMER_2003 PWANST, LOHNKONTO PWKONTO \r\n"
         u"WHERE PWHIS.FIRMENNUMMER = PWANST.FIRMENNUMMER AND\r\n"
         u"      PWHIS.PERSONALNUMMER = PWANST.PERSONALNUMMER AND\r\n"
         u"      PWHIS.HERKUNFT_SZ <> '8' AND\r\n"
         u"( (PWHIS.ABRECHNUNGSMONAT BETWEEN 202301 AND 202312)\r\n ) \r\n"
         u"  AND PWHIS.FIRMENNUMMER = PWKONTO.FIRMENNUMMER AND\r\n"
         u"      PWHIS.PERSONALNUMMER = PWKONTO.PERSONALNUMMER AND\r\n"
         u"      PWHIS.ABRECHNUNGSMONAT = PWKONTO.ABRECHNUNGSMONAT AND\r\n"
         u"      PWKONTO.RUECKRECH_MONAT = 999999 \r\n"
         u" AND \r\n(   (((PWHIS.LOHNARTENNUMMER BETWEEN  1000 AND 1999)))   )"_s},
        {"current, long names", dtMySQL, TMovementPass::Current,
         u"SELECT PWAUS.ABRECHNUNGSMONAT ABRECHNUNGSMONAT, PWAUS.WAEHRUNGS_SZ, "
         u"PWAUS.END_BETRAG*1 END_BETRAG,PWAUS.MENGE, PWAUS.FIRMENNUMMER,PWAUS.PERSONALNUMMER, "
         u"PWAUS.LOHNARTENNUMMER, PWAUS.BETRIEBSSTAETTENNR,PWAUS.ABRECHNUNGSKREISNR, "
         u"PWKONTO.STAMMKOSTENSTELLE PWKONTOSTAMMKST, PWKONTO.KOSTENTRAEGER_OEV PWKONTOSTAMMKTR, "
         u"PWAUS.HERKUNFT_SZ \r\n"
         u", PWAUS.FIRMENNUMMER, PWAUS.KOSTENSTELLE, PWAUS.LOHNARTENNUMMER\r\n"
         u"FROM AUSWERT_POSITION PWAUS, ARBEITNEHMER_2003 PWANST, LOHNKONTO PWKONTO \r\n"
         u"WHERE PWAUS.FIRMENNUMMER = PWANST.FIRMENNUMMER AND\r\n"
         u"      PWAUS.PERSONALNUMMER = PWANST.PERSONALNUMMER AND\r\n"
         u"( (PWAUS.ABRECHNUNGSMONAT BETWEEN 202301 AND 202312)\r\n ) \r\n"
         u"  AND PWAUS.FIRMENNUMMER = PWKONTO.FIRMENNUMMER AND\r\n"
         u"      PWAUS.PERSONALNUMMER = PWKONTO.PERSONALNUMMER AND\r\n"
         u"      PWAUS.ABRECHNUNGSMONAT = PWKONTO.ABRECHNUNGSMONAT AND\r\n"
         u"      PWKONTO.RUECKRECH_MONAT = 999999 \r\n"
         u" AND \r\n(   (((PWAUS.LOHNARTENNUMMER BETWEEN  1000 AND 1999)))   )"_s},
        {"history, short names", dtISAM, TMovementPass::History,
         u"SELECT PWHIS.ABRECHNUNGSMONAT ABRECHNUNGSMONAT, PWHIS.WAEHRUNGS_SZ, "
         u"PWHIS.END_BETRAG*1 END_BETRAG,PWHIS.MENGE, PWHIS.FIRMENNUMMER,PWHIS.PERSONALNUMMER, "
         u"PWHIS.LOHNARTENNUMMER, PWHIS.BETRIEBSSTAETTENNR,PWHIS.ABRECHNUNGSKREISNR, "
         u"PWKONTO.STAMMKOSTENSTELLE PWKONTOSTAMMKST, PWKONTO.KOSTENTRAEGER_OEV PWKONTOSTAMMKTR, "
         u"PWHIS.HERKUNFT_SZ \r\n"
         u", PWHIS.FIRMENNUMMER, PWHIS.KOSTENSTELLE, PWHIS.LOHNARTENNUMMER\r\n"
         u"FROM PWHIS, PWANST, PWKONTO \r\n"
         u"WHERE PWHIS.FIRMENNUMMER = PWANST.FIRMENNUMMER AND\r\n"
         u"      PWHIS.PERSONALNUMMER = PWANST.PERSONALNUMMER AND\r\n"
         u"      PWHIS.HERKUNFT_SZ <> '8' AND\r\n"
         u"( (PWHIS.ABRECHNUNGSMONAT BETWEEN 202301 AND 202312)\r\n ) \r\n"
         u"  AND PWHIS.FIRMENNUMMER = PWKONTO.FIRMENNUMMER AND\r\n"
         u"      PWHIS.PERSONALNUMMER = PWKONTO.PERSONALNUMMER AND\r\n"
         u"      PWHIS.ABRECHNUNGSMONAT = PWKONTO.ABRECHNUNGSMONAT AND\r\n"
         u"      PWKONTO.RUECKRECH_MONAT = 999999 \r\n"
         u" AND \r\n(   (((PWHIS.LOHNARTENNUMMER BETWEEN  1000 AND 1999)))   )"_s},
        // The current positions of the short tables spell the month without the second N and
        // keep the amount as a difference.
        {"current, short names (SQLite)", dtTransoft, TMovementPass::Current,
         u"SELECT PWAUS.ABRECHUNGSMONAT ABRECHNUNGSMONAT, PWAUS.WAEHRUNGS_SZ, "
         u"PWAUS.END_DIFF_BETRAG*1 END_BETRAG,PWAUS.MENGE, PWAUS.FIRMENNUMMER,"
         u"PWAUS.PERSONALNUMMER, PWAUS.LOHNARTENNUMMER, PWAUS.BETRIEBSSTAETTENNR,"
         u"PWAUS.ABRECHNUNGSKREISNR, PWKONTO.STAMMKOSTENSTELLE PWKONTOSTAMMKST, "
         u"PWKONTO.KOSTENTRAEGER_OEV PWKONTOSTAMMKTR, PWAUS.HERKUNFT_SZ \r\n"
         u", PWAUS.FIRMENNUMMER, PWAUS.KOSTENSTELLE, PWAUS.LOHNARTENNUMMER\r\n"
         u"FROM PWAUS, PWANST, PWKONTO \r\n"
         u"WHERE PWAUS.FIRMENNUMMER = PWANST.FIRMENNUMMER AND\r\n"
         u"      PWAUS.PERSONALNUMMER = PWANST.PERSONALNUMMER AND\r\n"
         u"( (PWAUS.ABRECHUNGSMONAT BETWEEN 202301 AND 202312)\r\n ) \r\n"
         u"  AND PWAUS.FIRMENNUMMER = PWKONTO.FIRMENNUMMER AND\r\n"
         u"      PWAUS.PERSONALNUMMER = PWKONTO.PERSONALNUMMER AND\r\n"
         u"      PWAUS.ABRECHUNGSMONAT = PWKONTO.ABRECHNUNGSMONAT AND\r\n"
         u"      PWKONTO.RUECKRECH_MONAT = 999999 \r\n"
         u" AND \r\n(   (((PWAUS.LOHNARTENNUMMER+0 BETWEEN  1000 AND 1999)))   )"_s},
    };
    for (const GoldenCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TMovementQueryReport report = standardReport(c.kind, &filter);
        THalvoniMovementQuery query(report);
        EXPECT_EQ(query.BuildMovementSelect(c.pass), c.sql);
        // Warnings are collected while the statement is built, so they are read after the build. A
        // wage-type cell is tested in the query and gives none.
        EXPECT_TRUE(query.Warnings().isEmpty());
    }
}

// The schema decides table names, the spelling of the current month column and the amount column.
// A kind on the wrong side would make the query name tables and columns its database does not
// have.
TEST(MovementQueryTest, SchemaFollowsTheKindOfDataSource)
{
    for (TDatasourceType kind : {dtMSSQL, dtORACLE, dtPervasiveSQL, dtInformix, dtOracleNative,
                                 dtMSSQLNative, dtDB2, dtDB2native, dtInformixNative, dtMySQL})
        EXPECT_TRUE(IsNewMovementSchema(kind)) << int(kind);
    // dtUnknown falls to the short names. Similar names do not mean the same side: dtPervasiveSQL
    // uses the long names, dtPervasive2000 the short ones.
    for (TDatasourceType kind : {dtISAM, dtISAMp, dtTransoft, dtParadox, dtPervasive2000,
                                 dtTransoftServer, dtPlaceholder3, dtUnknown})
        EXPECT_FALSE(IsNewMovementSchema(kind)) << int(kind);
}

// Checks the select text of a single group column, with its leading comma, as it is appended to
// the fixed columns. Where a table calls the column differently, the field's name follows as
// alias, so the result keeps one name across schemas: the short current month column comes back as
// ABRECHNUNGSMONAT.
TEST(MovementQueryTest, GroupExpressionsByFieldSchemaAndDialect)
{
    struct Case
    {
        QString field;
        TDatasourceType kind;
        TMovementPass pass;
        QString expr;
        // Marks the group as a total column. Both flags default to false, so the rows for ordinary
        // fields leave them out.
        bool gesamtsumme = false;
        bool valueGroup = false;
    };
    // Fields that the query cannot supply still select a 0, so the result has a column for each
    // group and the later groups keep their positions.
    const Case cases[] = {
        {u"ABRECHNUNGSMONAT"_s, dtTransoft, TMovementPass::Current,
         u", PWAUS.ABRECHUNGSMONAT ABRECHNUNGSMONAT"_s},
        {u"ABRECHNUNGSMONAT"_s, dtTransoft, TMovementPass::History, u", PWHIS.ABRECHNUNGSMONAT"_s},
        {u"ABRECHNUNGSMONAT"_s, dtMySQL, TMovementPass::Current, u", PWAUS.ABRECHNUNGSMONAT"_s},
        {u"STELLUNG_IM_BERUF"_s, dtMySQL, TMovementPass::History,
         u", PWKONTO.TAETIKEIT_ANGABEN  STELLUNG_IM_BERUF"_s},
        {u"AUSBILDUNG"_s, dtTransoft, TMovementPass::History,
         u", PWKONTO.TAETIGKEIT_ANGABEN AUSBILDUNG"_s},
        {u"MITARBEITERFUNKTION"_s, dtMSSQL, TMovementPass::History,
         u", PWANST.MITARB_FUNKT_TNR MITARBEITERFUNK"_s},
        {u"ARBEITSZEIT_SZ"_s, dtMSSQL, TMovementPass::History, u", PWANST.ARBEITSZEIT_SZ"_s},
        {u"ZUSATZURLAUB_SZ"_s, dtMSSQL, TMovementPass::History,
         u", PWANST.SONDERURLAUB_SZ ZUSATZURLAUB_SZ"_s},
        {u"HAUSHALTSSTELLE"_s, dtMSSQL, TMovementPass::History, u", 0 HAUSHALTSSTELLE"_s},
        {u"TEXTAUSBILDUNG"_s, dtMSSQL, TMovementPass::History,
         u", PWANST.TEXT_NR_AUSB  TEXTAUSBILDUNG"_s},
        {u"KARTEN_FREIBETRAG_JAHR"_s, dtMSSQL, TMovementPass::History,
         u", PWANST.FREIBETRAG_JAHR  KARTEN_FREIBETRAG_JAHR"_s},
        {u"KARTEN_FREIBETRAG_JAHR"_s, dtTransoft, TMovementPass::History,
         u", PWANST.FILLER4  KARTEN_FREIBETRAG_JAHR"_s},
        {u"KARTEN_FREIBETRAG_MONAT"_s, dtTransoft, TMovementPass::History,
         u", PWANST.FILLER3  KARTEN_FREIBETRAG_MONAT"_s},
        {u"BEITRAGSGRUPPE_RV"_s, dtMSSQL, TMovementPass::History,
         u", PWKONTO.BEITRAGGRUPP_SCHL BEITRAGSGRUPPE_RV"_s},
        {u"BEITRAGSGRUPPE_PV"_s, dtMSSQL, TMovementPass::History,
         u", PWKONTO.BEITRAGSGRUPPE_PV BEITRAGSGRUPPE_PV"_s},
        {u"STAMMKOSTENTRAEGER"_s, dtMSSQL, TMovementPass::History,
         u", PWANST.KOSTENTRAEGER_OEV STAMMKOSTENTRAEGER"_s},
        // A total column and a value group select a constant; a named field wins over both.
        {u"GESAMTSUMME"_s, dtMSSQL, TMovementPass::History, u", 0 GESAMTSUMME"_s, true},
        {u"WERTEGRUPPE"_s, dtMSSQL, TMovementPass::History, u", 0 WERTEGRUPPE1"_s, false, true},
        {u"ABTEILUNG"_s, dtMSSQL, TMovementPass::History, u", PWANST.ABTEILUNG_N ABTEILUNG"_s,
         true},
        // Computed fields come from memory; Informix drops the quotes around the alias.
        {u"ALTER"_s, dtMSSQL, TMovementPass::History, u", 0 as \"ALTER\""_s},
        {u"BESCHAEFTIGUNGSDAUER"_s, dtMySQL, TMovementPass::Current,
         u", 0 as \"BESCHAEFTIGUNGSDAUER\""_s},
        {u"ALTER"_s, dtInformix, TMovementPass::History, u", 0 as ALTER"_s},
        {u"BESCHAEFTIGUNGSDAUER"_s, dtInformixNative, TMovementPass::Current,
         u", 0 as BESCHAEFTIGUNGSDAUER"_s},
        {u"ALTER_MONATE"_s, dtMSSQL, TMovementPass::History, u", 0 ALTER_MONATE"_s},
        {u"SACHKONTO_NR"_s, dtMSSQL, TMovementPass::History, u", 0 SACHKONTO_NR"_s},
        {u"KOSTENSTELLE"_s, dtMSSQL, TMovementPass::Current, u", PWAUS.KOSTENSTELLE"_s},
    };
    for (const Case &c : cases) {
        // Field names repeat in the table with other kinds, so the trace gives both to identify
        // the failing row.
        SCOPED_TRACE(c.field.toStdString() + " kind " + std::to_string(int(c.kind)));
        TMovementQueryReport r;
        r.Kind = c.kind;
        // The members are column, field name, total flag and value-group flag, in that order.
        // Periods and filter stay unset, as the group expressions depend on the kind, the pass and
        // the groups.
        r.Groups = {{1, c.field, c.gesamtsumme, c.valueGroup}};
        EXPECT_EQ(THalvoniMovementQuery(r).BuildGroupFieldColumns(c.pass), c.expr);
    }
}

// Checks the column that a filter cell compares. The condition must use the table's own column,
// not the alias from the select list, because standard SQL does not know select aliases in WHERE.
// ZUSATZURLAUB_SZ is therefore tested as PWANST.SONDERURLAUB_SZ.
TEST(MovementQueryTest, FilterExpressionsByFieldAndDialect)
{
    struct Case
    {
        QString field;
        TDatasourceType kind;
        QString condition; // of "= 7" on the field, history pass
    };
    // The two-argument isnull belongs to SQL Server, so the MSSQL kinds get it and MySQL gets the
    // bare column. It makes NULL count as 0, which matters for comparisons such as <> 7: NULL <> 7
    // is not true in SQL and would drop the record. The +0 makes the wage type a numeric
    // expression for the two Transoft kinds; dtISAM goes without it.
    const Case cases[] = {
        {u"PERSONENGRUPPE"_s, dtMSSQL, u"((isnull(PWANST.SV_PERSONENGRUPPE, 0) = 7))"_s},
        {u"PERSONENGRUPPE"_s, dtMSSQLNative, u"((isnull(PWANST.SV_PERSONENGRUPPE, 0) = 7))"_s},
        {u"PERSONENGRUPPE"_s, dtMySQL, u"((PWANST.SV_PERSONENGRUPPE = 7))"_s},
        {u"LOHNARTENNUMMER"_s, dtTransoft, u"((PWHIS.LOHNARTENNUMMER+0 = 7))"_s},
        {u"LOHNARTENNUMMER"_s, dtTransoftServer, u"((PWHIS.LOHNARTENNUMMER+0 = 7))"_s},
        {u"LOHNARTENNUMMER"_s, dtISAM, u"((PWHIS.LOHNARTENNUMMER = 7))"_s},
        {u"KARTEN_FREIBETRAG_MONAT"_s, dtMySQL, u"((PWANST.FREIBETRAG_MONAT = 7))"_s},
        {u"KARTEN_FREIBETRAG_MONAT"_s, dtTransoft, u"((PWANST.FILLER3 = 7))"_s},
        {u"ZUSATZURLAUB_SZ"_s, dtMySQL, u"((PWANST.SONDERURLAUB_SZ = 7))"_s},
        {u"BEITRAGSGRUPPE_PV"_s, dtMySQL, u"((PWKONTO.BEITRAGSGRUPPE_PV = 7))"_s},
        {u"ABRECHNUNGSMONAT"_s, dtMySQL, u"((PWHIS.ABRECHNUNGSMONAT = 7))"_s},
        {u"BETRIEBSSTAETTENNR"_s, dtMySQL, u"((PWHIS.BETRIEBSSTAETTENNR = 7))"_s},
        {u"ABTEILUNG"_s, dtMySQL, u"((PWHIS.ABTEILUNG = 7))"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field.toStdString() + " kind " + std::to_string(int(c.kind)));
        TFilterDefList filter;
        // Operation 1 is equality, and the arguments after the list are column, then row.
        AddFilterCell(filter, 1, 1, c.field, 1, u"7"_s);
        TMovementQueryReport r;
        r.Kind = c.kind;
        r.Filter = &filter;
        // The text starts with its own AND because it is appended directly to the fixed WHERE
        // part. That is why a filter without query cells has to give an empty string and not an
        // empty pair of brackets.
        EXPECT_EQ(THalvoniMovementQuery(r).BuildFilterCondition(TMovementPass::History),
                  u" AND \r\n(   ("_s + c.condition + u")   )"_s);
    }
}

// Traces two rows through the condition: company 1 with neither wage type 1204 nor 1205, or
// company 2 or 3 with whatever wage type.
TEST(MovementQueryTest, FilterRowsAreAlternativesOfAndedCells)
{
    TFilterDefList filter;
    AddFilterCell(filter, 1, 1, u"FIRMENNUMMER"_s, 1, u"1"_s);
    // Operation 7 excludes each value of the list, so its comparisons are joined with AND. Joined
    // with OR they would exclude nothing, since 1204 differs from 1205 and the other way round.
    AddFilterCell(filter, 2, 1, u"LOHNARTENNUMMER"_s, 7, u"1204, 1205"_s);
    // Operation 6 accepts each value of the list, so its comparisons are joined with OR.
    AddFilterCell(filter, 1, 2, u"FIRMENNUMMER"_s, 6, u"2, 3"_s);
    // Operation -1 is an empty cell. It sets no condition, so row 2 consists of its company cell
    // alone.
    AddFilterCell(filter, 2, 2, u"LOHNARTENNUMMER"_s, -1, QString());
    TMovementQueryReport r;
    r.Kind = dtMySQL;
    r.Filter = &filter;
    // list values keep the blank that follows the list word of the cell text
    EXPECT_EQ(THalvoniMovementQuery(r).BuildFilterCondition(TMovementPass::Current).toStdString(),
              u" AND \r\n(   (((PWAUS.FIRMENNUMMER = 1)) AND ( (PWAUS.LOHNARTENNUMMER <>  1204) "
              u"AND (PWAUS.LOHNARTENNUMMER <>  1205)))"
              u" OR (((PWAUS.FIRMENNUMMER =  2) OR (PWAUS.FIRMENNUMMER = 3)))   )"_s.toStdString());
}

// None of these four cells can be tested by the query, so both rows are left to the evaluation and
// the statement must stay valid without a filter part.
TEST(MovementQueryTest, RowsOfOnlyMemoryCellsGiveNoSql)
{
    TFilterDefList filter;
    // The cost centre is left to memory because the evaluation can still split a record over
    // secondary cost centres; a test on the stored value would drop records whose split parts
    // belong to the result.
    AddFilterCell(filter, 1, 1, u"KOSTENSTELLE"_s, 1, u"200"_s);
    AddFilterCell(filter, 2, 1, u"ALTER"_s, 3, u"50"_s);
    AddFilterCell(filter, 3, 2, u"HAUSHALTSSTELLE"_s, 1, u"4"_s);
    AddFilterCell(filter, 4, 2, u"BEWERTUNGSZAHL"_s, 1, u"4"_s);
    // This report groups by KOSTENSTELLE. Without that group the cost-centre cell would be
    // reported in the history pass and the check for empty warnings below would fail.
    TMovementQueryReport r = standardReport(dtMySQL, &filter);
    THalvoniMovementQuery query(r);
    EXPECT_EQ(query.BuildFilterCondition(TMovementPass::History), QString());
    EXPECT_TRUE(query.Warnings().isEmpty()) << query.Warnings().join(u'|').toStdString();
    // The statement ends with the last condition of the fixed part, so no AND is left hanging
    // behind it.
    EXPECT_TRUE(query.BuildMovementSelect(TMovementPass::History).endsWith(u"999999 \r\n"_s));
}

// Rows with memory cells are tested by the evaluation together with their own query cells:
// the query gives each row's result in a column of its own. A row of memory cells only
// admits every record, so the query then reads without a filter condition.
TEST(MovementQueryTest, FilterRowsWithMemoryCellsAreToldApartByFlagColumns)
{
    // Row 1 asks for wage type 100 or 200 at cost centre 200, row 2 for wage type 300 anywhere. A
    // record of wage type 100 at cost centre 100 meets the query's condition through row 1, then
    // fails that row's cost-centre cell. Its flags 1 and 0 tell the evaluation that row 2 does not
    // admit it either.
    TFilterDefList filter;
    AddFilterCell(filter, 1, 1, u"LOHNARTENNUMMER"_s, 6, u"100, 200"_s);
    AddFilterCell(filter, 2, 1, u"KOSTENSTELLE"_s, 1, u"200"_s);
    AddFilterCell(filter, 1, 2, u"LOHNARTENNUMMER"_s, 1, u"300"_s);
    AddFilterCell(filter, 2, 2, u"KOSTENSTELLE"_s, -1, QString());
    const TMovementQueryReport r = standardReport(dtMySQL, &filter);
    THalvoniMovementQuery query(r);
    const QString sql = query.BuildMovementSelect(TMovementPass::History);
    // The flags stand behind the group columns, with the row number in the alias. Row 2 has one
    // too, although its cost-centre cell is empty: without it the evaluation could not see that a
    // record passes by that row.
    EXPECT_TRUE(sql.contains(
        u", PWHIS.FIRMENNUMMER, PWHIS.KOSTENSTELLE, PWHIS.LOHNARTENNUMMER\r\n"
        u", CASE WHEN ((PWHIS.LOHNARTENNUMMER =  100) OR (PWHIS.LOHNARTENNUMMER = 200)) "
        u"THEN 1 ELSE 0 END FILTERZEILE1\r\n"
        u", CASE WHEN ((PWHIS.LOHNARTENNUMMER = 300)) THEN 1 ELSE 0 END FILTERZEILE2\r\n"
        u"FROM "_s))
        << sql.toStdString();
    // The condition is still useful beside the flags: it admits a record when the query cells of
    // at least one row hold, so wage types that neither row names are not read at all.
    EXPECT_TRUE(sql.endsWith(u" AND \r\n(   (((PWHIS.LOHNARTENNUMMER =  100) OR "
                             u"(PWHIS.LOHNARTENNUMMER = 200))) OR "
                             u"(((PWHIS.LOHNARTENNUMMER = 300)))   )"_s))
        << sql.toStdString();

    // a third row of a cost centre alone: no condition, the flags of the other two stay
    AddFilterCell(filter, 1, 3, u"LOHNARTENNUMMER"_s, -1, QString());
    // Row 3 wants cost centre 300 with any wage type. A record of wage type 400 there passes by
    // this row alone, and a condition built from rows 1 and 2 would keep it from being read.
    AddFilterCell(filter, 2, 3, u"KOSTENSTELLE"_s, 1, u"300"_s);
    // The report points to the same filter, so a new query built from it takes in the third row.
    THalvoniMovementQuery third(r);
    EXPECT_EQ(third.BuildFilterCondition(TMovementPass::History), QString());
    const QString flags = third.BuildFilterRowColumns(TMovementPass::History);
    EXPECT_TRUE(flags.contains(u"FILTERZEILE1"_s));
    EXPECT_TRUE(flags.contains(u"FILTERZEILE2"_s));
    // Row 3 has no query cell whose result a flag could carry; its cost-centre cell is tested in
    // memory.
    EXPECT_FALSE(flags.contains(u"FILTERZEILE3"_s));
    EXPECT_TRUE(third.BuildMovementSelect(TMovementPass::History).endsWith(u"999999 \r\n"_s));

    // a single row, or rows without memory cells, need no flags
    struct Case
    {
        const char *name;
        // In these initializers column and row come last, after field, operation and the two
        // values: {…, 2, 1} is column 2 in row 1. AddFilterCell takes column and row before the
        // field.
        QList<TFilterDefListItem> cells;
    };
    // With one row, the condition has already tested the query cells of each record read, so just
    // the memory cells remain. With query cells only, the condition decides the whole filter. In
    // the last case STELLUNG_IM_BERUF has no group column and its cell is not applied, which again
    // leaves query cells only.
    const Case cases[] = {
        {"one row",
         {{u"LOHNARTENNUMMER"_s, 1, u"300"_s, {}, 1, 1},
          {u"KOSTENSTELLE"_s, 1, u"200"_s, {}, 2, 1}}},
        {"query cells only",
         {{u"LOHNARTENNUMMER"_s, 1, u"300"_s, {}, 1, 1},
          {u"LOHNARTENNUMMER"_s, 1, u"100"_s, {}, 1, 2}}},
        {"a key field without its group column",
         {{u"LOHNARTENNUMMER"_s, 1, u"300"_s, {}, 1, 1},
          {u"STELLUNG_IM_BERUF"_s, 1, u"4"_s, {}, 2, 1},
          {u"LOHNARTENNUMMER"_s, 1, u"100"_s, {}, 1, 2},
          {u"STELLUNG_IM_BERUF"_s, -1, {}, {}, 2, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFilterDefList cells;
        // The list takes ownership of its items, so each cell of the table is copied into an item
        // of its own.
        for (const TFilterDefListItem &cell : c.cells)
            cells.AddSorted(std::make_unique<TFilterDefListItem>(cell));
        const TMovementQueryReport plain = standardReport(dtMySQL, &cells);
        THalvoniMovementQuery q(plain);
        EXPECT_EQ(q.BuildFilterRowColumns(TMovementPass::History), QString());
        // The flags are checked in the history pass and the whole statement in the current one, so
        // that neither pass brings in a CASE.
        EXPECT_FALSE(q.BuildMovementSelect(TMovementPass::Current).contains(u"CASE"_s));
    }
}

// The flag columns test the plant and payroll circle of the employee master as the
// condition does.
TEST(MovementQueryTest, FlagColumnsTakeThePlantOfTheEmployeeMaster)
{
    TFilterDefList filter;
    AddFilterCell(filter, 1, 1, u"BETRIEBSSTAETTENNR"_s, 1, u"3"_s);
    AddFilterCell(filter, 2, 1, u"KOSTENSTELLE"_s, 1, u"200"_s);
    AddFilterCell(filter, 1, 2, u"BETRIEBSSTAETTENNR"_s, 1, u"4"_s);
    AddFilterCell(filter, 2, 2, u"KOSTENSTELLE"_s, -1, QString());
    TMovementQueryReport r = standardReport(dtMySQL, &filter);
    // The switch replaces the movement's own plant by the one of the employee master. If the
    // condition tested one and the flags the other, a record admitted for plant 3 could arrive
    // with 0 in its row's flag and be lost in the evaluation.
    r.UseArbeitnehmerBstArk = true;
    const QString sql = THalvoniMovementQuery(r).BuildMovementSelect(TMovementPass::History);
    EXPECT_TRUE(sql.contains(u", CASE WHEN ((PWANST.BETRIEBSSTAETTENSL = 3)) THEN 1 ELSE 0 END "
                             u"FILTERZEILE1\r\n"_s))
        << sql.toStdString();
    // The movement's plant may not appear anywhere in the statement: not in the fixed columns, the
    // flags or the condition.
    EXPECT_FALSE(sql.contains(u"PWHIS.BETRIEBSSTAETTENNR"_s));
}

// STELLUNG_IM_BERUF and KOSTENSTELLE are filtered here without group columns, so their cells
// cannot be applied and the user is told why. An evaluation builds both passes from one query
// object; a warning from each pass would show the same message twice.
TEST(MovementQueryTest, KeyFieldFilterWithoutGroupColumnWarnsInTheHistoryPassOnly)
{
    TFilterDefList filter;
    AddFilterCell(filter, 1, 1, u"STELLUNG_IM_BERUF"_s, 1, u"4"_s);
    AddFilterCell(filter, 2, 1, u"KOSTENSTELLE"_s, 1, u"200"_s);
    // The same field again in the second row, to show that a field is reported once and not once
    // per cell.
    AddFilterCell(filter, 1, 2, u"STELLUNG_IM_BERUF"_s, 1, u"2"_s);
    AddFilterCell(filter, 3, 2, u"FIRMENNUMMER"_s, 1, u"1"_s);
    TMovementQueryReport r;
    r.Kind = dtMySQL;
    r.Groups = {{1, u"FIRMENNUMMER"_s}};
    r.Periods = {{202301, 202312}};
    r.Filter = &filter;

    // Each pass gets its own query object, so that the warnings of one cannot hide in those of the
    // other.
    THalvoniMovementQuery current(r);
    const QString currentSql = current.BuildMovementSelect(TMovementPass::Current);
    EXPECT_TRUE(current.Warnings().isEmpty());

    THalvoniMovementQuery history(r);
    const QString historySql = history.BuildMovementSelect(TMovementPass::History);
    // Three cells are left out but they belong to two fields, hence two warnings, in the order of
    // the fields in row 1. The check is an ASSERT because the next lines access the list by index.
    ASSERT_EQ(history.Warnings().size(), 2);
    EXPECT_EQ(history.Warnings().at(0),
              u"Sie haben einen Allgemeinen Filter für das Feld \"STELLUNG_IM_BERUF\" definiert."
              u"\r\nDiese Feld kann aber nur dann gefiltert werden, wenn Sie dafür auch eine "
              u"Gruppenspalte definieren!"_s);
    EXPECT_TRUE(history.Warnings().at(1).contains(u"\"KOSTENSTELLE\""_s));
    // the cells are not applied; only the company cell of row 2 remains
    EXPECT_TRUE(historySql.endsWith(u" AND \r\n(   (((PWHIS.FIRMENNUMMER = 1)))   )"_s));
    EXPECT_FALSE(historySql.contains(u"TAETIGKEIT"_s));

    // with group columns for both fields there is nothing to warn about
    r.Groups.push_back({2, u"STELLUNG_IM_BERUF"_s});
    r.Groups.push_back({3, u"KOSTENSTELLE"_s});
    // Built anew from the extended report and run in the history pass, the one that does warn when
    // a group column is missing.
    THalvoniMovementQuery grouped(r);
    grouped.BuildMovementSelect(TMovementPass::History);
    EXPECT_TRUE(grouped.Warnings().isEmpty());
}

// A range equal to the one directly before it adds nothing, while one that returns after a
// different range is written again. The first range opens the bracket without OR, each further one
// has OR in front.
TEST(MovementQueryTest, RepeatedPeriodRanges)
{
    TMovementQueryReport r;
    r.Kind = dtMySQL;
    // the second and third column share their months: one condition for both
    r.Periods = {{202301, 202312}, {202401, 202412}, {202401, 202412}};
    EXPECT_EQ(THalvoniMovementQuery(r).BuildPeriodCondition(TMovementPass::History),
              u"( (PWHIS.ABRECHNUNGSMONAT BETWEEN 202301 AND 202312)\r\n"
              u" OR(PWHIS.ABRECHNUNGSMONAT BETWEEN 202401 AND 202412)\r\n ) "_s);
    // the first column's months again: they come once more, now with OR in front
    r.Periods = {{202301, 202312}, {202401, 202412}, {202301, 202312}};
    // The repeated range does not change what is read: a record of 202305 satisfies two of the
    // alternatives but is still one row of the result.
    EXPECT_EQ(THalvoniMovementQuery(r).BuildPeriodCondition(TMovementPass::History),
              u"( (PWHIS.ABRECHNUNGSMONAT BETWEEN 202301 AND 202312)\r\n"
              u" OR(PWHIS.ABRECHNUNGSMONAT BETWEEN 202401 AND 202412)\r\n"
              u" OR(PWHIS.ABRECHNUNGSMONAT BETWEEN 202301 AND 202312)\r\n ) "_s);
}

// The switch has to act in three places at once: the fixed columns, the group column and the
// filter condition. If one of them kept the movement's plant, records would be grouped by one
// plant and filtered by another.
TEST(MovementQueryTest, PlantAndCircleFromTheEmployeeMaster)
{
    TFilterDefList filter;
    AddFilterCell(filter, 1, 1, u"BETRIEBSSTAETTENNR"_s, 1, u"3"_s);
    TMovementQueryReport r;
    r.Kind = dtMySQL;
    r.UseArbeitnehmerBstArk = true;
    r.Groups = {{1, u"BETRIEBSSTAETTENNR"_s}};
    r.Periods = {{202301, 202301}};
    r.Filter = &filter;
    const QString sql = THalvoniMovementQuery(r).BuildMovementSelect(TMovementPass::History);
    // The aliases keep the movement's names, so the result offers plant and payroll circle under
    // the same names with or without the switch.
    EXPECT_TRUE(sql.contains(u"PWANST.BETRIEBSSTAETTENSL BETRIEBSSTAETTENNR,"
                             u"PWANST.ABRECHNUNGSKREISSL ABRECHNUNGSKREISNR, "_s));
    EXPECT_TRUE(sql.contains(u"\r\n, PWANST.BETRIEBSSTAETTENSL BETRIEBSSTAETTENNR\r\n"_s));
    EXPECT_TRUE(sql.endsWith(u"(((PWANST.BETRIEBSSTAETTENSL = 3)))   )"_s));
    EXPECT_FALSE(sql.contains(u"PWHIS.BETRIEBSSTAETTENNR"_s));
    // The report neither groups nor filters by the payroll circle, yet it is exchanged too, as it
    // is one of the fixed columns.
    EXPECT_FALSE(sql.contains(u"PWHIS.ABRECHNUNGSKREISNR"_s));
}

// Field names become part of the SQL text, so each way in must check them: ordinary groups, total
// columns and filter cells. The names tried are SQL behind a real name, lower case, an empty name,
// a sub-group marker and a trailing blank, which shows that the match is exact in case and length.
TEST(MovementQueryTest, FieldNamesThatAreNoDataFieldsAreRefused)
{
    for (const QString &name :
         {ForgedField, u"firmennummer"_s, QString(), u"@@Subgroup@@A"_s, u"FIRMENNUMMER "_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(IsMovementFieldName(name));
        TMovementQueryReport r;
        r.Kind = dtMySQL;
        r.Periods = {{202301, 202312}};
        r.Groups = {{1, name}};
        // The exception comes instead of a statement, so the caller gets no partly built SQL.
        EXPECT_THROW(THalvoniMovementQuery(r).BuildMovementSelect(TMovementPass::History),
                     EConvertError);
        // a total column selects a constant, yet its name must still be one of ours
        r.Groups = {{1, name, true}};
        EXPECT_THROW(THalvoniMovementQuery(r).BuildGroupFieldColumns(TMovementPass::History),
                     EConvertError);

        TFilterDefList filter;
        AddFilterCell(filter, 1, 1, name, 1, u"1"_s);
        // A valid group is set again, so that the exception below can come from the filter cell
        // alone.
        r.Groups = {{1, u"FIRMENNUMMER"_s}};
        r.Filter = &filter;
        // Caught by hand because the message is checked as well. ADD_FAILURE records an accepted
        // name and lets the loop go on with the next one.
        try {
            THalvoniMovementQuery(r).BuildFilterCondition(TMovementPass::History);
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError &e) {
            EXPECT_TRUE(e.Message().contains(u"kein bekanntes Datenfeld"_s));
        }
    }
    // Accepted names are not limited to table columns: computed fields such as ALTER_MONATE and
    // the names of total and value-group columns count too, although the query selects a constant
    // for them.
    for (const QString &name :
         {u"FIRMENNUMMER"_s, u"ALTER_MONATE"_s, u"BESCHAEFTIGUNGSDAUER_MONATE"_s, u"GESAMTSUMME"_s,
          u"WERTEGRUPPE"_s, u"ARBEITSVERTRAG"_s})
        EXPECT_TRUE(IsMovementFieldName(name)) << name.toStdString();
}

// Fills a grid with one column of each kind and reads the report from it. The group and range
// columns must arrive with their grid column numbers or periods; the person-info and plan columns
// must leave no trace.
TEST(MovementQueryTest, ViewOfAGridTakesGroupAndRangeColumnsButNoPlanColumns)
{
    THalvoniGrid grid;
    // The grid is emptied first, so that the columns counted below are those set here.
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    grid.DeleteAllColumns(THalvoniGridChange(grid, u"Spalten löschen").Write(), false);
    // Column objects are set at 1 to 5, and the count is one higher because indices start at 0.
    grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 6);
    // No field name is set on this group; the check further down expects the default FIRMENNUMMER
    // for it.
    grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 1,
                      std::make_unique<TPersColObjGroup>(&grid));
    grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 2,
                      std::make_unique<TPersColObjPersonInfo>(&grid));
    auto ownedWageType = std::make_unique<TPersColObjGroup>(&grid);
    auto *wageType = ownedWageType.get();
    wageType->SetDataFieldName(u"LOHNARTENNUMMER"_s);
    grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 3,
                      std::move(ownedWageType));
    auto ownedRange = std::make_unique<TPersColObjRange>(&grid);
    auto *range = ownedRange.get();
    range->SetPeriodFrom(202401);
    range->SetPeriodTo(202406);
    grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 4, std::move(ownedRange));
    auto ownedPlan = std::make_unique<TPersColObjPlan>(&grid);
    auto *plan = ownedPlan.get();
    // The plan's year differs from the range column's months, so a plan column taken by mistake
    // would show as a second period.
    plan->SetPeriodFrom(202001);
    plan->SetPeriodTo(202012);
    grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 5, std::move(ownedPlan));
    TFilterDefList filter;
    grid.FilterDefinition = &filter;
    grid.SetUseArbeitnehmerBstArk(THalvoniGridChange(grid, u"Eigenschaften").Write(), true);

    const TMovementQueryReport r = TMovementQueryReport::FromGrid(grid, dtTransoft);
    ASSERT_EQ(r.Groups.size(), 2u);
    EXPECT_EQ(r.Groups[0].Column, 1);
    EXPECT_EQ(r.Groups[0].DataFieldName, u"FIRMENNUMMER"_s);
    // Column is the number in the grid, not the position in Groups: the wage type is the second
    // group but stands in column 3, behind the person-info column.
    EXPECT_EQ(r.Groups[1].Column, 3);
    ASSERT_EQ(r.Periods.size(), 1u);
    EXPECT_EQ(r.Periods[0].From, 202401);
    EXPECT_EQ(r.Periods[0].To, 202406);
    // The report refers to the grid's own filter object, not to a copy.
    EXPECT_EQ(r.Filter, &filter);
    EXPECT_EQ(r.Kind, dtTransoft);
    EXPECT_TRUE(r.UseArbeitnehmerBstArk);
    // FindGroup returns the position in Groups, here 1 for the group in grid column 3, and -1 when
    // no group has the field. A caller must test for -1 before using the result as an index.
    EXPECT_EQ(r.FindGroup(u"LOHNARTENNUMMER"_s), 1);
    EXPECT_EQ(r.FindGroup(u"KOSTENSTELLE"_s), -1);
}
