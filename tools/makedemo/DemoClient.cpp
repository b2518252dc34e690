#include "makedemo/DemoClient.h"

#include "balancepanel/uBalancePanelSettings.h"
#include "invoicebook/Startup.h"
#include "makedemo/DemoBalances.h"
#include "makedemo/DemoInvoices.h"
#include "makedemo/DemoPayroll.h"
#include "makedemo/DemoReports.h"
#include "personnelcost/data/uDataModuleHalvoni.h"
#include "platform/FileReplace.h"

#include "fixtures/SuiteDatabase.h"
#include "fixtures/SystemFiles.h"
#include "foundation/OdbcDataSources.h"
#include "foundation/uProgramStart.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Codepages.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <odbcinst.h>

using namespace Qt::Literals::StringLiterals;

namespace DemoClient {

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool writeBytes(const QString &fileName, const QByteArray &bytes, QString *error)
{
    try {
        Platform::ReplaceFileWith(fileName, bytes);
    } catch (const Exception &e) {
        return fail(error, e.Message());
    }
    return true;
}

bool writeFile(const QString &fileName, const QString &text, QString *error)
{
    return writeBytes(fileName, text.toUtf8(), error);
}

// Only an empty folder or one we made ourselves is ever replaced.
bool prepareRoot(const QString &root, QString *error)
{
    QDir dir(root);
    if (dir.exists()) {
        const bool empty = dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (!empty && !QFileInfo::exists(MarkerFile(root)))
            return fail(error,
                        u"Der Ordner "_s + root +
                            u" ist nicht leer und kein Demo-Ordner; er bleibt unverändert."_s);
        if (!empty && !dir.removeRecursively())
            return fail(error,
                        u"Der alte Demo-Ordner "_s + root + u" kann nicht gelöscht werden."_s);
    }
    if (!QDir().mkpath(root))
        return fail(error, u"Der Ordner "_s + root + u" kann nicht angelegt werden."_s);
    return writeFile(MarkerFile(root), u"Demo-Mandant, wird von makedemoclient ersetzt.\n"_s,
                     error);
}

// A client's database with the demo's master data and invoices, dated up to today.
void makeDemoDatabase(const QString &folder, const QList<TDemoInvoiceCounts> &counts)
{
    QDir().mkpath(folder);
    const QString file = SqliteDatabasePath(folder);
    QFile::remove(file);
    SuiteDb::TSuiteDatabase builder;
    MakeDemoMasterData(builder);
    MakeDemoBalances(builder);
    TDatabase db;
    db.SetDatabaseName(u"Demo"_s);
    SuiteDb::OpenSqlite(db, file);
    builder.Build(db, dtTransoft);
    AddDemoInvoices(db, dtTransoft, builder, counts);
    AddDemoPayroll(db, dtTransoft, builder);
    db.Close();
}

// The records of the filter library's file (DemoImportRecords), one after the other.
bool writeImportFile(const QString &root, QString *error)
{
    if (!QDir().mkpath(ImportDir(root)))
        return fail(error, u"Der Ordner "_s + ImportDir(root) + u" kann nicht angelegt werden."_s);
    SuiteDb::TSuiteDatabase builder;
    MakeDemoMasterData(builder);
    const QDate today = builder.Seed().Today > 0 ? ToQDate(builder.Seed().Today) : ToQDate(Date());
    QByteArray bytes;
    for (const TImportFilterRec &rec : DemoImportRecords(builder, today))
        bytes += EncodeImportFilterRec(rec);
    return writeBytes(ImportFile(root), bytes, error);
}

bool writePrivateOdbc(const QString &root, QString *error)
{
    const QString driver = FindSqliteDriver();
    if (driver.isEmpty())
        return fail(error, u"Der SQLite-ODBC-Treiber (libsqlite3odbc.so) ist nicht installiert."_s);
    if (!QDir().mkpath(OdbcDir(root)))
        return fail(error, u"Der Ordner "_s + OdbcDir(root) + u" kann nicht angelegt werden."_s);
    const QString inst = u"[%1]\nDescription=SQLite3 ODBC Driver\nDriver=%2\nSetup=%2\n"
                         u"UsageCount=1\n"_s.arg(SQLiteDriverName(), driver);
    if (!writeFile(OdbcDir(root) + u"/odbcinst.ini"_s, inst, error) ||
        !writeFile(OdbcIniFile(root), QString(), error))
        return false;
    // The installer API of this process reads and writes the demo's files from now on.
    qputenv("ODBCSYSINI", QFile::encodeName(OdbcDir(root)));
    qputenv("ODBCINI", QFile::encodeName(OdbcIniFile(root)));
    return true;
}

bool writeSettings(const QString &root, const QString &serverDir,
                   const QList<SystemFiles::Client> &clients, QString *error)
{
    if (!QDir().mkpath(ConfigDir(root)))
        return fail(error, u"Der Ordner "_s + ConfigDir(root) + u" kann nicht angelegt werden."_s);
    TIniFile ini(SettingsFile(root));
    const auto text = [](const QString &value) { return Cp1252::fromUnicode(value); };
    bool ok =
        ini.WriteString(u"Allgemein"_s, u"Server-Pfad"_s, text(serverDir)) &&
        ini.WriteInteger(LumerantSection(), u"DatasourceType"_s, dtTransoft) &&
        ini.WriteString(LumerantSection(), u"DatasourceName"_s, text(DatasourceName())) &&
        // the program starts in the first company of the client
        ini.WriteString(LumerantSection(), u"_Firma"_s, "1") &&
        // invoices of every kind are captured in the program: the invoice list shows
        ini.WriteInteger(LumerantSection(), u"Vorerfassung von Rechnungen erlauben?"_s, 1) &&
        ini.WriteInteger(LumerantSection(), u"Vorerfassung: Alle Buchungsarten zulassen?"_s, 1) &&
        // a new invoice proposes the current period, not the program's first-start 11.2000;
        // the key is personal, in the section of the user who runs the demo
        ini.WriteInteger(LogonUserName() + u": "_s + LumerantSection(), u"__VorerfassungBuchper"_s,
                         ToQDate(Date()).year() * 100 + ToQDate(Date()).month());
    for (const SystemFiles::Client &c : clients) {
        const QString key = u"Pfad: Mandant %1"_s.arg(c.Number, 3, 10, QChar(u'0'));
        ok = ok && ini.WriteString(LumerantClientsSection(), key,
                                   text(QDir::cleanPath(QDir(serverDir).filePath(c.Path))));
    }
    if (!ok)
        return fail(error, SettingsFile(root) + u": "_s + ini.ErrorString());

    // the personnel-cost program and the balance engine's host read their own files, each
    // its own section, on the same data source
    const std::pair<QString, QString> programs[] = {
        {HalvoniSettingsFile(root), HalvoniSettingsSection()},
        {SarveloSettingsFile(root), BalancePanelSettingsPath(repFiBu)}};
    for (const auto &[file, section] : programs) {
        TIniFile halvoni(file);
        ok = halvoni.WriteString(u"Allgemein"_s, u"Server-Pfad"_s, text(serverDir)) &&
             halvoni.WriteInteger(section, u"DatasourceType"_s, dtTransoft) &&
             halvoni.WriteString(section, u"DatasourceName"_s, text(DatasourceName()));
        for (const SystemFiles::Client &c : clients) {
            const QString key = u"Pfad: Mandant %1"_s.arg(c.Number, 3, 10, QChar(u'0'));
            ok = ok && halvoni.WriteString(HalvoniClientsSection(), key,
                                           text(QDir::cleanPath(QDir(serverDir).filePath(c.Path))));
        }
        if (!ok)
            return fail(error, file + u": "_s + halvoni.ErrorString());
    }
    return true;
}

} // namespace

QString ServerDir(const QString &root)
{
    return QDir(root).absoluteFilePath(u"server"_s);
}

QString OdbcDir(const QString &root)
{
    return QDir(root).absoluteFilePath(u"odbc"_s);
}

QString OdbcIniFile(const QString &root)
{
    return OdbcDir(root) + u"/odbc.ini"_s;
}

QString ConfigDir(const QString &root)
{
    return QDir(root).absoluteFilePath(u"config"_s);
}

QString SettingsFile(const QString &root)
{
    return ConfigDir(root) + u"/Lumerant.INI"_s;
}

QString SarveloSettingsFile(const QString &root)
{
    return ConfigDir(root) + u"/Sarvelo.INI"_s;
}

void StartSarvelo(const QString &root, const QStringList &arguments)
{
    StartProgramUnits(u"Sarvelo"_s,
                      {QCoreApplication::applicationFilePath(), arguments, ConfigDir(root)});
}

QString HalvoniSettingsFile(const QString &root)
{
    return ConfigDir(root) + u"/Halvoni.INI"_s;
}

QString ImportDir(const QString &root)
{
    return QDir(root).absoluteFilePath(u"import"_s);
}

QString ImportFile(const QString &root)
{
    return ImportDir(root) + u'/' + ImportFilterFileName;
}

QString DatasourceName()
{
    return u"LumerantDemo"_s;
}

QString MarkerFile(const QString &root)
{
    return QDir(root).absoluteFilePath(u".morvek-demo"_s);
}

QString FindSqliteDriver()
{
    return FindOdbcDriverLibrary(u"libsqlite3odbc.so"_s);
}

SystemFiles::Installation Installation()
{
    SystemFiles::Installation inst = SystemFiles::DemoInstallation(u"./"_s);
    // Both clients' databases hold the companies of the suite's seed (Brenner, Hofmann,
    // Schäfer): client 2 is a training copy of client 1, and the client file says so.
    const QList<SystemFiles::Company> companies = {{1, u"Brenner Metallbau GmbH"_s},
                                                   {2, u"Hofmann Elektrotechnik KG"_s},
                                                   {3, u"Schäfer Holzhandel e.K."_s}};
    for (SystemFiles::Client &client : inst.Clients) {
        client.Name = client.Number == 1 ? u"Brenner-Gruppe"_s : u"Brenner-Gruppe Schulung"_s;
        client.Firmen = companies;
    }
    // Every start-up path can be shown: ADMIN may use every company of both clients,
    // SCHULZ (LEITUNG) every company of client 1 but only company 1 of client 2, MEIER and
    // HUBER (BUCHHALT) companies 1 and 2 of client 1, and GAST may log in to client 1 but
    // not start the invoice book.
    const QString all = u"00000000000000000000"_s;
    inst.Rights << SystemFiles::Right{u"ADMIN"_s, 1, u"FB"_s, 3, 10, all}
                << SystemFiles::Right{u"ADMIN"_s, 2, u"FB"_s, 2, 10, all}
                << SystemFiles::Right{u"ADMIN"_s, 2, u"FB"_s, 3, 10, all}
                << SystemFiles::Right{u"LEITUNG"_s, 1, u"FB"_s, 2, 10, all}
                << SystemFiles::Right{u"LEITUNG"_s, 1, u"FB"_s, 3, 10, all};
    inst.Users << SystemFiles::User{u"GAST"_s, u"gast"_s, u"GA"_s, false, u'J'};
    inst.Assignments << SystemFiles::Assignment{u"GAST"_s, 1, u"GAESTE"_s}
                     << SystemFiles::Assignment{u"GAESTE"_s, 1, QString()};
    // The invoice book tests its start right under program 18 of the accounting ("FB"); the
    // personnel-cost program under program 92 of the payroll ("PW"); the balance engine reads
    // the companies a user may access (program 76) in the accounting and the cost accounting
    // ("KR"): for every company a group may use in the accounting.
    const QList<SystemFiles::Right> rights = inst.Rights;
    for (SystemFiles::Right right : rights) {
        if (right.Applikation == u"FB"_s) {
            right.ProgrammNr = 18;
            inst.Rights << right;
            right.ProgrammNr = FirmenZugriffProgrammNr;
            inst.Rights << right;
            right.Applikation = u"KR"_s;
            inst.Rights << right;
            right.Applikation = u"PW"_s;
            right.ProgrammNr = 92;
            inst.Rights << right;
        }
    }
    return inst;
}

void RegisterDatasource(const QString &clientFolder)
{
    if (DataSourceExists(DatasourceName()))
        SQLRemoveDSNFromIni(DatasourceName().toUtf8().constData());
    QString dictionary;
    CreateTransoftDSN(DatasourceName(), u"Lumerant Demo-Mandant"_s, dictionary, clientFolder,
                      false);
}

bool Make(const QString &root, const TOptions &options, QString *error)
{
    if (!prepareRoot(root, error))
        return false;
    if (options.PrivateOdbc && !writePrivateOdbc(root, error))
        return false;

    const QString serverDir = ServerDir(root);
    const SystemFiles::Installation inst = Installation();
    QString failure;
    if (!inst.Write(serverDir, &failure))
        return fail(error, failure);

    try {
        QString firstFolder;
        for (const SystemFiles::Client &c : inst.Clients) {
            const QString folder = QDir::cleanPath(QDir(serverDir).filePath(c.Path));
            makeDemoDatabase(folder, options.Invoices);
            if (firstFolder.isEmpty())
                firstFolder = folder;
        }
        RegisterDatasource(firstFolder);
    } catch (const Exception &e) {
        return fail(error, e.Message());
    }

    if (options.WriteSettings && !writeSettings(root, serverDir, inst.Clients, error))
        return false;
    if (options.Reports) {
        try {
            WriteDemoReports(ReportDir(root));
        } catch (const Exception &e) {
            return fail(error, e.Message());
        }
    }
    return writeImportFile(root, error);
}

} // namespace DemoClient
