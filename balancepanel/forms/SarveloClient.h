#pragma once

// The balance host's client and database. The host starts as every program of the suite
// (foundation/uProgramStart: settings, hand-over, the client unit); the client is then
// adjusted with the engine's settings sections (BalancePanelSettings, set by InitBalancePanel)
// and its database opened as every program opens its one connection (OpenClientDatabase).
// A hand-over file (user and client, as the suite's main program writes it) names the user;
// the client's database then is the engine's database reference (SetSarveloDatabase), after
// the company, account and cost-object lists are read from it.

#include <QtCore/QString>

#include <memory>

class TDatabase;

// The host's program-wide services, the start's first step: those every program installs
// (InstallProgramServices: the dialogs, the set-up forms, the shared progress window as the
// display of every long run), then the engine's classes and settings, its forms, printing and
// pickers.
void InstallSarveloHost();

class TSarveloClient
{
public:
    TSarveloClient();
    // Drops the engine's database reference before the database goes.
    ~TSarveloClient();
    TSarveloClient(const TSarveloClient &) = delete;
    TSarveloClient &operator=(const TSarveloClient &) = delete;

    // After the program's start: false when no user was handed over, the client has no data
    // source or its database does not open; Reason() then says why in German, and the host
    // runs without data.
    bool Connect();
    TDatabase *Database() const;
    const QString &Reason() const { return fReason; }

private:
    std::unique_ptr<TDatabase> fDatabase;
    QString fReason;
};
