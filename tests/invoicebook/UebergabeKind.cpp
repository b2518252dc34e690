// A process that runs transfer 1 of the test data and dies at a given point of the run,
// the way a workstation dies when it loses its power: killed, without any clean-up.
//
//   uebergabe_kind sqlite <database file> <folder> <step> <row> [<parameters>]
//   uebergabe_kind mariadb <database name> <folder> <step> <row> [<parameters>]
//
// step is the number of a TUebergabeSchritt (another number: the run is not killed by
// itself); the MariaDB server comes from the environment the tests run with (a test's
// forwarder, which may hold a statement until the test kills the process); parameters are
// the connection's further "NAME=VALUE" lines, separated by ";". Exits with 0 when the run
// ended without reaching that point, with 2 on a bad call and 3 when the run failed.

#include "UebergabeDaten.h"
#include "fixtures/SuiteDatabase.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "masterdata/uMorvekMWST32.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

#include <csignal>
#include <cstdio>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6 && args.size() != 7) {
        std::fprintf(stderr, "usage: uebergabe_kind sqlite|mariadb <db> <folder> <step> <row> "
                             "[<parameters>]\n");
        return 2;
    }
    const QString engine = args[1];
    const QString folder = args[3];
    const int step = args[4].toInt();
    const int row = args[5].toInt();

    SetFormatSettings(TFormatSettings::German());
    SetNowProvider([] { return EncodeDate(2024, 5, 15) + 0.4; });
    try {
        TDatabase db;
        db.SetDatabaseName(u"dbMORVEK"_s);
        if (args.size() == 7)
            db.Params() << args[6].split(u';', Qt::SkipEmptyParts);
        TDatasourceType kind = dtTransoft;
        if (engine == u"sqlite"_s) {
            SuiteDb::OpenSqlite(db, args[2]);
        } else {
            kind = dtMySQL;
            SuiteDb::TMariaDbServer server;
            server.host = qEnvironmentVariable("MORVEK_TEST_MARIADB_HOST");
            server.port = qEnvironmentVariableIntValue("MORVEK_TEST_MARIADB_PORT");
            server.user = qEnvironmentVariable("MORVEK_TEST_MARIADB_USER");
            server.password = qEnvironmentVariable("MORVEK_TEST_MARIADB_PASSWORD");
            SuiteDb::OpenMariaDb(db, server, args[2]);
        }
        SetCurrentDatasourceType(kind);
        UseInvoiceBookTableNames(kind);
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        InitMWST32(QString(), varFiBu, &db);
        UebergabeDaten::KontenlistenFuellen();

        auto firma = UebergabeDaten::Firmeneintrag(1);
        TUebergabeStammdaten stammdaten(*firma);
        TFiBuUebergabe uebergabe(db, *firma, stammdaten);
        uebergabe.Einstellungen = UebergabeDaten::Einstellungen(1);
        uebergabe.Kuerzel = u"MÜL"_s;
        uebergabe.Hook = [step, row](TUebergabeSchritt s, int zeile) {
            if (int(s) == step && zeile == row)
                ::kill(::getpid(), SIGKILL);
        };
        uebergabe.Ausfuehren(folder);
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
        return 3;
    }
    return 0;
}
