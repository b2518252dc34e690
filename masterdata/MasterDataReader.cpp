/*
 * Gives master data readers the steps around a query, from connecting to reporting a failure in a
 * trace entry and a message box. The steps fit together in this order: ConnectOnDemand, SqlForKind
 * for the text, SetQueryText, then OpenMasterDataQuery, which answers false where OpenQuery
 * throws. The chosen application lives in the run state rather than in a reader, so it has to be
 * set before it is asked for.
 */
#include "masterdata/MasterDataReader.h"

#include "foundation/uFilterUtilities.h"
#include "foundation/uTrace.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/RunState.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct TReaderState
{
    TMorvekApp app = varNone;
};

} // namespace

TMorvekApp MasterDataApp()
{
    return RunState<TReaderState>().app;
}

void SetMasterDataApp(TMorvekApp app)
{
    RunState<TReaderState>().app = app;
}

QString MorvekAppName(TMorvekApp app)
{
    switch (app) {
    case varNone:
        return u"varNone"_s;
    case varFiBu:
        return u"varFiBu"_s;
    case varKoRe:
        return u"varKoRe"_s;
    case varPW:
        return u"varPW"_s;
    case varAnBu:
        return u"varAnBu"_s;
    }
    return QString::number(int(app));
}

QString SqlForKind(TDatasourceType kind, std::initializer_list<TKindSql> table)
{
    // The first row that contains the kind wins, so a row for a few kinds must stand before a
    // wider one that includes them.
    for (const TKindSql &row : table) {
        if (KindIn(kind, row.kinds))
            return row.sql;
    }
    return QString();
}

QString DsnPrefix()
{
    return u"[DSN: "_s + CurrentDatasourceName() + u"]: "_s;
}

bool ConnectOnDemand(TDatabase &database, const QString &notConnectedText)
{
    // A database that keeps its connection is not connected here: when it is down, the user gets
    // the box without an attempt.
    if (!database.KeepConnection() && !database.Connected()) {
        try {
            database.SetConnected(true);
        } catch (const Exception &) {
            // the box below says what matters to the user
        }
    }
    if (database.Connected())
        return true;
    MessageDlg(notConnectedText, mtError, mbOK);
    return false;
}

void SetQueryText(TQuery &query, const QStringList &lines)
{
    query.Close();
    query.SQL().Assign(lines);
}

void OpenQuery(TQuery &query)
{
    bool empty = true;
    for (const QString &line : query.SQL().Lines())
        empty = empty && line.trimmed().isEmpty();
    // Blank lines count as no text, which is also what SqlForKind yields for a kind without a row.
    // Throwing here sends that case down the same error path as a failing statement.
    if (empty) {
        throw EDatabaseError(u"Für die Datenquellenart %1 gibt es keine SQL-Anweisung"_s.arg(
            DatasourceTypeName(CurrentDatasourceType())));
    }
    query.Open();
}

void ReportQueryError(const QString &routine, const Exception &error, const QString &sql,
                      const QString &boxText)
{
    TraceMsg(tkErrorSQL, 0, routine + u": "_s + error.Message(), sql);
    MessageDlg(DsnPrefix() + boxText, mtError, mbOK);
}

QString QueryFailureText(const QString &table, const Exception &error, const QString &sql)
{
    return u"Fehler bei der Abfrage der "_s + table + ErrorTextBreak + error.Message() +
           ErrorTextBreak + sql;
}

bool OpenMasterDataQuery(TQuery &query, const QString &routine, const QString &table)
{
    try {
        OpenQuery(query);
        return true;
    } catch (const Exception &e) {
        query.Close();
        const QString sql = query.SQL().Text();
        ReportQueryError(routine, e, sql, QueryFailureText(table, e, sql));
        return false;
    }
}
