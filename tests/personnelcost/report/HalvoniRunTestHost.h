#pragma once

// A run's window that shows nothing and answers yes; it keeps the texts of the warnings and
// failed queries it was given. The source of a run over the suite's database.

#include "personnelcost/report/uHalvoniReportRun.h"

#include <QtCore/QStringList>

class THalvoniQuietRunHost : public IHalvoniRunHost
{
public:
    void SetStatus(const QString &) override {}
    bool Cancelled() override { return false; }
    bool Confirm(const QString &) override { return true; }
    void ShowWarning(const QString &Text) override { messages << Text; }
    void ShowQueryFailure(const QString &Message, const QString &) override { messages << Message; }
    QStringList messages;
};

// The run's source over Database of Kind: its records into List, its log into Log, every
// company's payroll allowed, the general filter bound to the wage type.
inline THalvoniRunSource TestRunSource(TDatabase &Database, TDatasourceType Kind, ThvList &List,
                                       TLogger &Log)
{
    THalvoniRunSource source;
    source.Database = &Database;
    source.DatasourceName = QStringLiteral("Reporting");
    source.Kind = Kind;
    source.FilterFields = {QStringLiteral("LOHNARTENNUMMER")};
    source.List = &List;
    source.Log = &Log;
    source.CompanyRight = [](int) { return true; };
    return source;
}
