#include "personnelcost/report/uHalvoniReportRun.h"

#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniMovementQuery.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uTLogger.h"
#include "platform/Database.h"
#include "platform/Exception.h"

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Why Grid cannot be evaluated; empty when it can.
QString refusal(const THalvoniGrid &Grid)
{
    bool hasGroup = false, hasRange = false;
    for (int c = 0; c < Grid.ColCount(); ++c) {
        hasGroup = hasGroup || qobject_cast<const TPersColObjGroup *>(Grid.GetColObject(c));
        hasRange = hasRange || qobject_cast<const TPersColObjRange *>(Grid.GetColObject(c));
    }
    if (!hasGroup)
        return u"Es sind keine Gruppierungspalten definiert! Bitte legen Sie mindestens eine an."_s;
    if (!hasRange)
        return u"Es sind keine Periodenspalten definiert! Bitte legen Sie mindestens eine an."_s;
    return QString();
}

// A value filter on a field the records do not keep filters nothing: its column stays empty,
// and the run says so.
QStringList valueFilterWarnings(const THalvoniGrid &Grid)
{
    QStringList warnings;
    for (int c = 1; c < Grid.ColCount(); ++c) {
        const auto *range = qobject_cast<const TPersColObjRange *>(Grid.GetColObject(c));
        if (!range)
            continue;
        for (const auto &cell : range->ValueFilters()) {
            if (ThvDataRowListItem::FieldNames().contains(cell->DataField))
                continue;
            const QString warning =
                u"Die Spalte \"%1\" hat einen Wertefilter auf das Feld \"%2\".\r\n"
                u"Nach diesem Feld kann eine Periodenspalte nicht filtern: die Spalte bleibt "
                u"leer."_s.arg(range->ColumnName(), cell->DataField);
            if (!warnings.contains(warning))
                warnings.append(warning);
        }
    }
    return warnings;
}

} // namespace

QString HalvoniQueryFailureMessage(const QString &DatasourceName, const QString &Error,
                                   const QString &Sql)
{
    return u"Halvonistat [DSN: "_s + DatasourceName +
           u"]: Fehler bei der Abfrage der Bewegungsdaten\r\n\r\n"_s + Error + u"\r\n\r\n"_s + Sql;
}

QString HalvoniNothingReadMessage(const QString &DatasourceName, const QString &HistoryError,
                                  const QString &CurrentError)
{
    QString text = u"Halvonistat [DSN: "_s + DatasourceName +
                   u"]: Die Bewegungsdaten konnten nicht gelesen werden. Die angezeigten Daten "
                   u"bleiben stehen, sind aber nicht aktuell.\r\n\r\n"_s +
                   HistoryError;
    if (CurrentError != HistoryError)
        text += u"\r\n\r\n"_s + CurrentError;
    return text;
}

QString HalvoniCancelledText()
{
    return u"Die Auswertung wurde abgebrochen."_s;
}

QString HalvoniNotCurrentText()
{
    return u"Die angezeigten Daten sind nicht aktuell: die Bewegungsdaten konnten nicht gelesen "
           u"werden."_s;
}

THalvoniRunResult RunHalvoniRequest(THalvoniGrid &Grid, const THalvoniRunSource &Source,
                                    IHalvoniRunHost &Host)
{
    THalvoniRunResult result;
    // the view is told once, when the run is over, whatever it leaves; asked for while a run
    // on the grid hands control away, nothing is done (the status line says why)
    const THalvoniGridChange change(Grid, u"Daten aktualisieren");
    if (!change)
        return result;
    result.Message = refusal(Grid);
    if (!result.Message.isEmpty())
        return result;
    if (!Source.FilterFields.contains(u"LOHNARTENNUMMER"_s) &&
        !Host.Confirm(u"Sie haben keinen Filter auf das Feld \"LOHNARTENNUMMER\" definiert!\r\n"
                      u"Dadurch kann sich die Auswertungsdauer erheblich verlängern.\r\n"
                      u"Möchten Sie trotzdem fortfahren?"_s))
        return result;
    // what was answered while the question stood is checked again: the run reads it now
    result.Message = refusal(Grid);
    if (!result.Message.isEmpty())
        return result;
    // from here the run reads the report; each call of the host hands control away
    const THalvoniEvaluationRun run(Grid);
    const auto away = [&Grid](auto call) {
        const THalvoniRunYield yield(Grid);
        call();
    };

    ThvList &list = Source.List ? *Source.List : EvaluationList();
    TLogger &log = Source.Log ? *Source.Log : Logger();
    TEvaluationSettings settings = TEvaluationSettings::FromGrid(Grid);
    if (Source.CompanyRight)
        settings.CompanyRight = Source.CompanyRight;
    // the builder keeps a reference to the report's view
    const TMovementQueryReport report = TMovementQueryReport::FromGrid(Grid, Source.Kind);
    THalvoniMovementQuery builder(report);
    std::vector<std::unique_ptr<TQuery>> queries;
    struct TFailure
    {
        QString Error;
        QString Sql;
    };
    // The pass's query opened; nullptr with its failure.
    const auto open = [&](TMovementPass pass, TFailure &failure) -> TDataSet * {
        const bool history = pass == TMovementPass::History;
        log.BeginTransaction(u"TfMainHalvoni.BuildHalvoniList()"_s);
        away([&] {
            Host.SetStatus(history ? u"Lade historische Bewegungsdaten "_s
                                   : u"Lade aktuelle Bewegungsdaten "_s);
        });
        auto query = std::make_unique<TQuery>(Source.Database);
        QString sql;
        try {
            log.BeginTransaction(u"Build Query"_s);
            sql = builder.BuildMovementSelect(pass);
            query->SQL().SetText(sql);
            log.BeginTransaction(u"Open Query"_s);
            query->Open();
        } catch (const Exception &e) {
            failure = {e.Message(), sql};
            return nullptr;
        }
        const QStringList warnings =
            history ? builder.Warnings() + valueFilterWarnings(Grid) : QStringList();
        if (!warnings.isEmpty())
            away([&] { Host.ShowWarning(warnings.join(u"\r\n\r\n"_s)); });
        queries.push_back(std::move(query));
        return queries.back().get();
    };
    const auto showFailure = [&](const TFailure &f) {
        away([&] {
            Host.ShowQueryFailure(HalvoniQueryFailureMessage(Source.DatasourceName, f.Error, f.Sql),
                                  f.Sql);
        });
    };

    // the share of the records read, when both statements can say how many they return
    const auto expected = [&](TMovementPass pass) -> qint64 {
        try {
            TQuery count(Source.Database);
            count.SQL().SetText(builder.BuildMovementCount(pass));
            count.Open();
            return count.Eof() ? -1 : qint64(count.Fields(0).AsFloat());
        } catch (const Exception &) {
            return -1; // the run shows its status texts alone
        }
    };
    // (counted before either statement reads: a connection reads one at a time)
    const qint64 historyCount = expected(TMovementPass::History);
    const qint64 currentCount = historyCount >= 0 ? expected(TMovementPass::Current) : -1;
    settings.ExpectedRecords =
        historyCount >= 0 && currentCount >= 0 ? historyCount + currentCount : 0;
    // The history is read first; when it fails, the current data are opened before the grid
    // is emptied: a run that reads nothing at all leaves the data shown before.
    TFailure historyFailure;
    TDataSet *historyRecords = open(TMovementPass::History, historyFailure);
    TDataSet *currentRecords = nullptr;
    if (!historyRecords) {
        TFailure currentFailure;
        currentRecords = open(TMovementPass::Current, currentFailure);
        if (!currentRecords) {
            log.EndTransaction(true);
            result.Outcome = THalvoniRunOutcome::Failed;
            result.Message = HalvoniNothingReadMessage(Source.DatasourceName, historyFailure.Error,
                                                       currentFailure.Error);
            result.StatusText = HalvoniNotCurrentText();
            return result;
        }
        showFailure(historyFailure);
    }
    const auto records = [&](TMovementPass pass) -> TDataSet * {
        const bool history = pass == TMovementPass::History;
        TDataSet *opened = history ? historyRecords : currentRecords;
        if (!history && !opened && historyRecords) {
            TFailure failure;
            opened = open(pass, failure);
            if (!opened)
                showFailure(failure); // the pass reads nothing; the run goes on
        }
        if (opened)
            away([&] {
                Host.SetStatus(history ? u"Generiere historische Datensätze "_s
                                       : u"Generiere aktuelle Datensätze "_s);
            });
        return opened;
    };

    try {
        result.Outcome = RunHalvoniReport(Grid, settings, list, records, &Host)
                             ? THalvoniRunOutcome::Completed
                             : THalvoniRunOutcome::Cancelled;
        // an empty report after a cancel says why it is empty
        result.StatusText =
            result.Outcome == THalvoniRunOutcome::Completed ? u"Bereit"_s : HalvoniCancelledText();
    } catch (...) {
        log.EndTransaction(true);
        throw;
    }
    log.EndTransaction(true);
    return result;
}
