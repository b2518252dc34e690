#pragma once

// A MariaDB server of one test's own, for what the run's shared server must not go through
// while other tests use it (a restart): an empty data folder in the test's folder, no grant
// tables (any user and password are let in), a free port on the loopback address. Stopped when
// destroyed. The server's program is the one run.sh starts (mariadbd).

#include "common/MariaDbServer.h"

#include <QtCore/QString>

#include <memory>

namespace TestSupport {

class PrivateMariaDb
{
public:
    // Starts the server in a fresh folder of that name; Running() says whether it answers.
    explicit PrivateMariaDb(const QString &name);
    ~PrivateMariaDb();
    PrivateMariaDb(const PrivateMariaDb &) = delete;
    PrivateMariaDb &operator=(const PrivateMariaDb &) = delete;

    bool Running() const;
    // Why it does not run: the server's log.
    QString Failure() const;
    // The server's connection data (user "morvek", its database "privat").
    MariaDbConnection Connection() const;
    // Ends the server (as its administrator does) and starts it again on the same folder and
    // port: every session ends, the numbers of sessions start again from the beginning. At
    // least one second after the last start, so that the server's start time differs.
    bool Restart();

    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace TestSupport
