#pragma once

// One run of the report as the main window's "Daten aktualisieren" starts it: the checks of
// the report (a group column, a period-range column, the question without a wage-type
// filter), the movement queries of both passes built and opened on the database, the
// evaluation and the table generation (RunHalvoniReport), the logger transaction and the
// status texts. The window keeps what needs widgets: it answers the question, shows the
// status texts, the query's warnings and a failing query through IHalvoniRunHost while the
// run goes on, and afterwards shows the result (a check's refusal, the status bar's text).
//
// A query that cannot be built or opened is reported to the host at once (its message and
// SQL); that pass then reads no records and the run goes on with the other pass and the
// table generation. When neither query can be opened, the run is no result: it ends as
// Failed with one message (HalvoniNothingReadMessage), and grid and evaluation list keep
// what they held; the window marks its data as not current. Any other error while the records are
// read goes on to the caller with the grid left without data rows and the evaluation list empty.

#include "foundation/uSQL.h"
#include "personnelcost/report/uHalvoniEvaluation.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TDatabase;
class THalvoniGrid;
class ThvList;
class TLogger;

enum class THalvoniRunOutcome {
    Completed, // the grid shows the evaluated data
    Refused,   // a check refused (Message) or the question was declined; nothing changed
    Cancelled, // cancelled by the user: no data rows, evaluation list empty
    Failed,    // neither movement query could be read: grid and list as before (Message)
};

struct THalvoniRunResult
{
    THalvoniRunOutcome Outcome = THalvoniRunOutcome::Refused;
    // A check's refusal for the error box (mtError); empty: nothing to show.
    QString Message;
    // The status bar's text after a run that started ("Bereit", or HalvoniCancelledText after
    // a cancel); empty when none started.
    QString StatusText;
};

// What the window does while a run goes on: the status texts and cancellation (the base),
// the question, the warnings and a failing movement query.
class IHalvoniRunHost : public Platform::IProgressSink
{
public:
    // A question with Yes and No (a warning); true goes on.
    virtual bool Confirm(const QString &Question) = 0;
    // A warning of the movement query (key fields without a group column); the run goes on.
    virtual void ShowWarning(const QString &Text) = 0;
    // A movement query could not be built or opened: Message for the error box (mtError), Sql
    // the query's text for the clipboard. Called when it fails; the pass then reads no
    // records and the run goes on.
    virtual void ShowQueryFailure(const QString &Message, const QString &Sql) = 0;
};

// Where a run reads from.
struct THalvoniRunSource
{
    TDatabase *Database = nullptr;
    // The data source's name (in the failure message) and kind (the SQL dialect).
    QString DatasourceName;
    TDatasourceType Kind = dtISAM;
    // The fields the general filter's columns are bound to.
    QStringList FilterFields;
    // nullptr: the program's EvaluationList() and Logger().
    ThvList *List = nullptr;
    TLogger *Log = nullptr;
    // The payroll right per company; empty: the current user's (HasCompanyPayrollRight).
    std::function<bool(int Company)> CompanyRight;
};

// The message of a movement query that failed with Error (SQL text Sql).
QString HalvoniQueryFailureMessage(const QString &DatasourceName, const QString &Error,
                                   const QString &Sql);

// The one message of a run whose two movement queries both failed, with their errors (one
// when they are the same); the status bar's text after it.
QString HalvoniNothingReadMessage(const QString &DatasourceName, const QString &HistoryError,
                                  const QString &CurrentError);
QString HalvoniNotCurrentText();
// The status bar's text after a cancelled run, which leaves the report without data rows.
QString HalvoniCancelledText();

// Runs the report of Grid once (see the head of this unit). From the checks on, the grid is
// Evaluating; each call of Host hands control away, and every change of the grid asked for
// there is refused (THalvoniGridChange). A run asked for while another one on the grid hands
// control away is Refused without a message (the grid's host said why).
THalvoniRunResult RunHalvoniRequest(THalvoniGrid &Grid, const THalvoniRunSource &Source,
                                    IHalvoniRunHost &Host);
