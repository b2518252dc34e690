// A process that saves one new invoice head, as the editor does, for the tests of a save whose
// program is killed while the database has not answered (the test's forwarder holds a statement
// until the test kills the process, as a user ends a frozen program).
//
//   speichern_kind <database name> <voucher number>
//
// The MariaDB server comes from the environment the tests run with. Exits with 0 when the
// invoice was saved, with 2 on a bad call and 3 when the save failed.

#include "fixtures/SuiteDatabase.h"
#include "foundation/uDate.h"
#include "foundation/uFilterUtilities.h"
#include "invoicebook/RechnungSpeichern.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const double belegnummer = args.size() == 3 ? args[2].toDouble(&ok) : 0;
    if (!ok) {
        std::fprintf(stderr, "usage: speichern_kind <database> <voucher number>\n");
        return 2;
    }
    SetFormatSettings(TFormatSettings::German());
    try {
        TDatabase db;
        db.SetDatabaseName(u"dbMORVEK"_s);
        SuiteDb::TMariaDbServer server;
        server.host = qEnvironmentVariable("MORVEK_TEST_MARIADB_HOST");
        server.port = qEnvironmentVariableIntValue("MORVEK_TEST_MARIADB_PORT");
        server.user = qEnvironmentVariable("MORVEK_TEST_MARIADB_USER");
        server.password = qEnvironmentVariable("MORVEK_TEST_MARIADB_PASSWORD");
        SuiteDb::OpenMariaDb(db, server, args[1]);
        SetCurrentDatasourceType(dtMySQL);
        UseInvoiceBookTableNames(dtMySQL);

        TRechnungSpeicherung s;
        s.Neu = true;
        TRechnungRow &k = s.Kopf;
        k.Firmennummer = 1;
        k.KontoNr = 200070001;
        k.Buchungsschluessel = 4;
        k.BelegDat = DateToIntDate(Date());
        k.BuchDat = k.BelegDat;
        k.Valutadatum = k.BelegDat;
        k.Buchungsperiode = 202405;
        k.Belegnummer = belegnummer;
        k.FW_Betrag = -300;
        k.Bruttobetrag = -300;
        k.Waehrung = u"EUR"_s;
        k.Buchungstext = u"Beendeter Arbeitsplatz"_s;
        SpeichereRechnung(db, s);
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
        return 3;
    }
    return 0;
}
