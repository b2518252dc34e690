#pragma once

// A demo client of the suite in one folder, for trying the programs without a server:
//   <root>/server/          the suite's system files, the clients' data folders
//                           (Mandant001, Mandant002) with their SQLite databases
//   <root>/odbc/            a private ODBC configuration: odbcinst.ini (driver
//                           "SQLite3") and odbc.ini with the demo's data source;
//                           use it with ODBCSYSINI=<root>/odbc ODBCINI=<root>/odbc/odbc.ini
//   <root>/config/          the programs' settings files Lumerant.INI and Halvoni.INI; the
//                           programs read them when MORVEK_CONFIG_DIR=<root>/config is set
//   <root>/Berichte/        ready personnel-cost reports (.HVD)
//   <root>/import/          the file the filter library serves to "Import" (F150.Qus);
//                           the library reads it when LUMERANT_FILTER_DIR=<root>/import

#include "fixtures/SystemFiles.h"
#include "makedemo/DemoInvoices.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace DemoClient {

QString ServerDir(const QString &root);
QString OdbcDir(const QString &root);
QString OdbcIniFile(const QString &root);
QString ConfigDir(const QString &root);
QString SettingsFile(const QString &root); // <root>/config/Lumerant.INI
// The personnel-cost program's settings file <root>/config/Halvoni.INI (same data source).
QString HalvoniSettingsFile(const QString &root);
// The balance host's settings file <root>/config/Sarvelo.INI (same data source, in the
// engine's section).
QString SarveloSettingsFile(const QString &root);
// Starts the units of this process as the balance host starts on the demo client
// (foundation/uProgramStart): the settings store named "Sarvelo" in <root>/config and its
// settings file, the hand-over among the arguments, the client unit.
void StartSarvelo(const QString &root, const QStringList &arguments);
QString ImportDir(const QString &root);  // <root>/import
QString ImportFile(const QString &root); // <root>/import/F150.Qus

// The data source of the demo; its settings go to the invoice book's sections
// (LumerantSection, LumerantClientsSection in invoicebook/Startup.h).
QString DatasourceName(); // "LumerantDemo"

// The marker that tells a demo folder that may be replaced from any other folder.
QString MarkerFile(const QString &root);

struct TOptions
{
    // Write odbcinst.ini and odbc.ini into the folder and point this process's
    // ODBCSYSINI/ODBCINI at them. Off: the data source goes to the ODBC configuration in
    // effect (tests bring their own).
    bool PrivateOdbc = true;
    // Write the settings file; off for a first start with no settings.
    bool WriteSettings = true;
    // The invoice heads of each company (tests that only start the program take fewer).
    QList<TDemoInvoiceCounts> Invoices = DemoInvoiceCounts();
    // The ready personnel-cost reports in <root>/Berichte (DemoReports.h).
    bool Reports = true;
};

// The suite installation of the demo: the fixture's demo installation with the companies
// of the demo databases, rights for each start-up path and the user GAST without the
// invoice book's right; the accounting rights also hold for the invoice book's program
// number 18. The README names the users.
SystemFiles::Installation Installation();

// (Re)creates the demo's data source in the ODBC configuration in effect, pointing at the
// client folder: the data source points at the first client; the program moves it to the
// client the user chooses.
void RegisterDatasource(const QString &clientFolder);

// Builds the demo in root, which must be missing, empty or an earlier demo folder (that
// is then replaced). False with a German text in error otherwise.
bool Make(const QString &root, const TOptions &options, QString *error);

// The full path of the SQLite ODBC driver library; empty when none is installed.
QString FindSqliteDriver();

} // namespace DemoClient
