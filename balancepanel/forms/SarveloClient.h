#pragma once

// The balance host's client and database. The engine is carried by the personnel-cost
// program, so the host reads that program's client settings (HalvoniSettingsSection) and
// opens the client's database through its data module. A hand-over file (user and client,
// as the suite's main program writes it) names the user; the client's database then is the
// engine's database reference (SetSarveloDatabase), after the company, account and
// cost-object lists are read from it.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class TDatabase;
class TdmHalvoni;

class TSarveloClient
{
public:
    TSarveloClient();
    // Drops the engine's database reference before the database goes.
    ~TSarveloClient();
    TSarveloClient(const TSarveloClient &) = delete;
    TSarveloClient &operator=(const TSarveloClient &) = delete;

    // False when no user was handed over, the client has no data source or its database
    // does not open; Reason() then says why in German, and the host runs without data.
    bool Connect(const QStringList &Arguments);
    TDatabase *Database() const;
    const QString &Reason() const { return fReason; }

private:
    std::unique_ptr<TdmHalvoni> fData;
    QString fReason;
};
