#pragma once

// The commands of the main window that change rows in one transaction (status changes,
// open-item actions, the hand-on of invoices, undoing a transfer, reactivating an invoice) and
// a commit whose answer was lost with the connection: the server may have committed or not.
// Nothing is said before it is known: once the lost session is ended
// (TDatabase::EndLostSessions, a COMMIT held on a silent line could otherwise still arrive),
// the change is read back on a new connection. What was found is raised as EAenderungAusgang,
// whose message says it: done, not done, or not known, and then why (the server cannot be
// reached, the lost session cannot be ended: TDatabase::LostSessionsFailure).
//
// Main thread only.

#include "platform/Exception.h"

#include <QtCore/QString>

#include <functional>

class TDatabase;
class TTransaction;

enum class TAusgang { Durchgefuehrt, NichtDurchgefuehrt, Unbekannt };

class EAenderungAusgang : public Exception
{
public:
    EAenderungAusgang(TAusgang ausgang, const QString &message,
                      SourceLocation where = SourceLocation::current())
        : Exception(message, where), m_ausgang(ausgang)
    {}
    TAusgang Ausgang() const { return m_ausgang; }

private:
    TAusgang m_ausgang;
};

// The messages by outcome; bestand names what was changed ("am Datenbestand", "am
// Datenbestand der FiBu").
QString AusgangText(TAusgang ausgang, const QString &bestand);

// Commits tx. When the commit's answer is lost: ends the lost sessions of db, asks
// geschrieben (reading on db) whether the database holds the change, and raises
// EAenderungAusgang with the outcome and its text, the driver's text below it. routine
// names the command in the trace.
void CommitOderNachlesen(TTransaction &tx, TDatabase &db, const QString &routine,
                         const QString &bestand, const std::function<bool()> &geschrieben);
