#pragma once

// What the readers of the suite's master data share: the application whose company
// tables they read, the choice of an SQL text by kind of data source, connecting on
// demand and the error path of a failing query (trace kind 11 with the SQL text, an
// error box that names the data source).

#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uSQL.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <initializer_list>

class Exception;
class TDatabase;
class TQuery;

// The application of the company, tax-key and payment-term readers; their init entries
// write it. varNone at program start.
TMorvekApp MasterDataApp();
void SetMasterDataApp(TMorvekApp app);
// "varFiBu" for traces.
QString MorvekAppName(TMorvekApp app);

// One row of a reader's table of SQL texts.
struct TKindSql
{
    TDatasourceTypes kinds;
    QString sql;
};
// The text for the kind; empty when the table has none.
QString SqlForKind(TDatasourceType kind, std::initializer_list<TKindSql> table);

// "[DSN: <CurrentDatasourceName>]: "
QString DsnPrefix();
// The empty line between the parts of an error text (CR LF CR LF).
inline const QString ErrorTextBreak = QStringLiteral("\r\n\r\n");

// Connects a database whose connection is not kept (an error there is swallowed); when
// it is not connected afterwards, shows notConnectedText and gives false.
bool ConnectOnDemand(TDatabase &database, const QString &notConnectedText);

// Sets the query's text line by line.
void SetQueryText(TQuery &query, const QStringList &lines);
// Opens the query. A query without text fails like one the server refuses.
void OpenQuery(TQuery &query);

// The error path of a failing statement: trace kind 11 "<routine>: <message>" with the
// SQL text as detail, then the error box DsnPrefix() + boxText.
void ReportQueryError(const QString &routine, const Exception &error, const QString &sql,
                      const QString &boxText);
// boxText for a failing read: "Fehler bei der Abfrage der <table>", the message and the
// SQL text, separated by empty lines.
QString QueryFailureText(const QString &table, const Exception &error, const QString &sql);

// Opens the query; on an error reports it with QueryFailureText(table, …) and gives
// false with the query closed.
bool OpenMasterDataQuery(TQuery &query, const QString &routine, const QString &table);
