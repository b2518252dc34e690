/*
 * Commits a transaction and, when the answer to the commit is lost, finds out what became of it.
 * The order is fixed: end the lost session, read the change back, trace the outcome, then raise it
 * with the matching text. An outcome that cannot be settled stays Unbekannt, and the user is told
 * to look before repeating the command.
 */
#include "invoicebook/AenderungAusgang.h"

#include "foundation/uTrace.h"
#include "platform/Database.h"
#include "platform/ExceptionText.h"

using namespace Qt::Literals::StringLiterals;

QString AusgangText(TAusgang ausgang, const QString &bestand)
{
    switch (ausgang) {
    case TAusgang::Durchgefuehrt:
        return u"Die Verbindung zur Datenbank ist beim Schreiben der Daten abgebrochen. Die "
               u"Änderungen wurden aber vollständig durchgeführt; die Liste wird neu geladen."_s;
    case TAusgang::NichtDurchgefuehrt:
        return u"Die Verbindung zur Datenbank ist beim Schreiben der Daten abgebrochen, es "
               u"wurden keine Änderungen %1 durchgeführt. Bitte versuchen Sie es noch "
               u"einmal."_s.arg(bestand);
    // Leaves the switch for the text below, which also serves as the return for a value outside
    // the enumeration.
    case TAusgang::Unbekannt:
        break;
    }
    return u"Die Verbindung zur Datenbank ist beim Schreiben der Daten abgebrochen, und die "
           u"Datenbank kann es noch nicht sagen: ob die Änderungen %1 durchgeführt wurden, ist "
           u"nicht bekannt. Bitte sehen Sie in der Liste nach, sobald die Datenbank wieder "
           u"erreichbar ist, bevor Sie den Befehl noch einmal geben."_s.arg(bestand);
}

void CommitOderNachlesen(TTransaction &tx, TDatabase &db, const QString &routine,
                         const QString &bestand, const std::function<bool()> &geschrieben)
{
    // Only ECommitUnknown is handled here; any other exception of the commit reaches the caller
    // unchanged.
    try {
        tx.Commit();
        return;
    } catch (const ECommitUnknown &e) {
        // Starts as unknown and changes only when the read-back returns an answer, so a failure on
        // the way cannot pass for "not done".
        TAusgang ausgang = TAusgang::Unbekannt;
        QString grund;
        // the lost session may still commit: only once the server has ended it does the
        // read tell for good
        if (!db.EndLostSessions()) {
            grund = db.LostSessionsFailure();
            TraceMsg(tkErrorSQL, 0, routine + u": alte Sitzung nicht zu beenden"_s, grund);
        } else {
            try {
                // geschrieben must return true only if the change is in the database: its false
                // tells the user that the command may be repeated.
                ausgang = geschrieben() ? TAusgang::Durchgefuehrt : TAusgang::NichtDurchgefuehrt;
            } catch (const std::exception &readError) {
                // A failed read is traced and not passed on, so the caller still gets
                // EAenderungAusgang, with the outcome left unknown.
                TraceMsg(tkErrorSQL, 0, routine + u": nicht nachzulesen"_s,
                         ExceptionText(readError));
            }
        }
        TraceMsg(tkErrorSQL, 0,
                 routine + u": Verbindung beim Commit verloren, Ausgang %1"_s.arg(int(ausgang)),
                 e.DriverMessage());
        // what keeps the outcome open, when it is known, above the driver's text
        throw EAenderungAusgang(ausgang, AusgangText(ausgang, bestand) + u"\r\n\r\n"_s +
                                             (grund.isEmpty() ? QString() : grund + u"\r\n\r\n"_s) +
                                             e.DriverMessage());
    }
}
