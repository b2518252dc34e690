/*
 * Keeps the run's database settings and leads a program from its start to an open connection to
 * the chosen client's (Mandant's) database. InitFilterUtilities checks the ODBC manager, finds the
 * server directory and the data dictionary, and reads the switch that forbids changes to data
 * sources. AdjustToMandant builds on that: it settles the data source type, user and client and
 * may write the client's database into the data source. AllInitDLL, called directly or through
 * OpenClientDatabase, then reads the settings, builds the connection parameters and opens the
 * database, refusing one that is not the client's. The steps pass values on partly through one
 * shared state record, so their order matters.
 */
#include "foundation/uFilterUtilities.h"

#include "foundation/OdbcDataSources.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uKardoCFG.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "foundation/uVisionObj.h"
#include "foundation/utCrypt.h"
#include "foundation/utFiles.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/OdbcEnvironment.h"
#include "platform/Paths.h"
#include "platform/RunState.h"
#include "platform/Secrets.h"
#include "platform/SysUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryFile>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Values that outlast a single call, reached through the accessor functions below. The defaults
// describe a run in which nothing is chosen yet: client 0 makes AdjustToMandant ask for a login,
// and data sources may be changed until a start parameter forbids it.
struct TFilterState
{
    int mandant = 0;
    TMORVEKBerechtigungen rights;
    QString datasourceName;
    bool changeDSNProperties = true;
    QString clientDatabase;
    QString dataDictionaryFile;
};

// Returns a reference, so the setters assign straight into the state and ResetFilterUtilities can
// replace it as a whole.
TFilterState &filterState()
{
    return RunState<TFilterState>();
}

const QString kProgramEnds = u"Das Programm wird jetzt beendet."_s;

// An empty path would turn into "/", the root folder, which is why IsServerDirectory and
// CanWriteDirectory turn blank paths away before they call this.
QString withSlash(const QString &path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

// The folder above folder (with a trailing "/"); the root stays the root.
QString parentFolder(const QString &folder)
{
    QDir dir(folder);
    if (!dir.cdUp())
        return withSlash(folder);
    return withSlash(dir.absolutePath());
}

// The folder qualifies only with all three names present as files. Their case does not matter, and
// a subfolder of the same name does not count.
bool hasSystemFiles(const QString &folder)
{
    for (const QString &name : {u"TTSMA"_s, u"TTSMM"_s, u"TTSFI"_s}) {
        const QString found = FindFileCaseInsensitive(folder, name);
        if (found.isEmpty() || !QFileInfo(found).isFile())
            return false;
    }
    return true;
}

// The name of the setting that holds a client's database text, padded to three digits: client 7
// gives "Pfad: Mandant 007". Reading and storing both use this function; a different format would
// leave existing entries unfound.
QString clientKey(int mandant)
{
    return Format(u"Pfad: Mandant %3.3d"_s, {mandant});
}

TDBLogin defaultLoginOf(TDefaultLogin which)
{
    const TDBLoginPair pair = DefaultLogin(which);
    return MakeDBLogin(pair.User, pair.Password);
}

QString datasourceNameFor(TDatasourceType type, const QString &section,
                          const QString &clientsSection, int mandant)
{
    const auto named = [&section](const QString &fallback) {
        return GetHKLocalText(section, u"DatasourceName"_s, fallback);
    };
    // Some types share one configured name, each with its own fallback. The Transoft server and
    // DB2 have one data source per client, so the name comes from the client's entry and is empty
    // when there is none. The two native types listed here get no name at all.
    switch (type) {
    case dtMSSQL:
    case dtORACLE:
    case dtInformix:
        return named(u"Kardo"_s);
    case dtTransoft:
        return named(u"Reporting"_s);
    case dtMySQL:
        return named(u"KardoMySQL"_s);
    case dtParadox:
        // For Paradox the fallback is a folder below the program instead of a data source name.
        return named(GetProgramFolder() + u"Daten"_s);
    case dtTransoftServer:
    case dtDB2:
        return GetHKLocalText(clientsSection, clientKey(mandant), QString());
    case dtOracleNative:
    case dtDB2native:
        return QString();
    default:
        return named(u"NewDatasource"_s);
    }
}

// What a connection to the client's database must have opened: SQLite's database file or
// MariaDB's database; nothing where the driver cannot be asked.
struct TClientDatabase
{
    // Unknown also results when the keys name no database; checkClientDatabase then returns
    // without asking the connection.
    enum Kind { Unknown, SqliteFile, MariaDbDatabase };
    Kind kind = Unknown;
    QString name;
};

TClientDatabase clientDatabaseOf(const QString &driver,
                                 const QList<QPair<QString, QString>> &clientKeys)
{
    TClientDatabase result;
    // Key names are compared without case, and if the key occurs more than once the last value
    // counts.
    for (const auto &[key, value] : clientKeys)
        if (key.compare(u"Database"_s, Qt::CaseInsensitive) == 0)
            result.name = value;
    if (result.name.isEmpty())
        return result;
    // The driver is recognised by a part of its name. MariaDB and MySQL share a kind because both
    // answer the same query for the open database.
    if (driver.contains(u"SQLITE"_s, Qt::CaseInsensitive))
        result.kind = TClientDatabase::SqliteFile;
    else if (driver.contains(u"MARIADB"_s, Qt::CaseInsensitive) ||
             driver.contains(u"MYSQL"_s, Qt::CaseInsensitive))
        result.kind = TClientDatabase::MariaDbDatabase;
    return result;
}

bool sameFile(const QString &a, const QString &b)
{
    // The canonical path resolves links and relative parts, so different spellings of one file
    // compare equal. It is empty for a file that does not exist, and two missing files must not
    // pass as the same one.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

// Refuses a connection whose database is not the client's: another program's start may have
// moved the data source to its own client.
void checkClientDatabase(TDatabase &db, const TClientDatabase &expected, int mandant)
{
    QString opened;
    bool same = true;
    switch (expected.kind) {
    case TClientDatabase::Unknown:
        return;
    case TClientDatabase::SqliteFile: {
        TQuery query(&db);
        query.SQL().Add(u"PRAGMA database_list"_s);
        query.Open();
        // SQLite lists every attached database; "main" is the one the connection was opened with,
        // and the others are passed over.
        for (; !query.Eof(); query.Next())
            if (query.FieldByName(u"name"_s).AsString() == u"main"_s)
                opened = query.FieldByName(u"file"_s).AsString();
        query.Close();
        same = sameFile(opened, expected.name);
        break;
    }
    case TClientDatabase::MariaDbDatabase: {
        TQuery query(&db);
        query.SQL().Add(u"SELECT DATABASE() AS NAME"_s);
        query.Open();
        opened = query.Eof() ? QString() : query.FieldByName(u"NAME"_s).AsString();
        query.Close();
        // Case is ignored because a server may report the name in lower case although it was
        // stored differently.
        same = opened.compare(expected.name, Qt::CaseInsensitive) == 0;
        break;
    }
    }
    if (!same)
        throw Exception(u"Die Verbindung hat die Datenbank \"%1\" geöffnet, nicht die des "
                        u"Mandanten %2 (\"%3\"). Die Datenquelle führt zu einem anderen "
                        u"Mandanten; das Programm arbeitet nicht mit dessen Daten."_s.arg(
                            opened, QString::number(mandant), expected.name));
}

// A column name that can stand in a select list as it is.
bool isPlainIdentifier(const QString &name)
{
    // Up to 64 characters, the first a letter or an underscore, so an empty name fails too. The
    // pattern is static and is built just once.
    static const QRegularExpression identifier(u"^[A-Za-z_][A-Za-z0-9_]{0,63}$"_s);
    return identifier.match(name).hasMatch();
}

} // namespace

// ---- The state of the run ----------------------------------------------------------------

int CurrentMandant()
{
    return filterState().mandant;
}

void SetCurrentMandant(int mandant)
{
    filterState().mandant = mandant;
}

TMORVEKBerechtigungen CurrentRights()
{
    return filterState().rights;
}

void SetCurrentRights(TMORVEKBerechtigungen rights)
{
    filterState().rights = rights;
}

QString CurrentDatasourceName()
{
    return filterState().datasourceName;
}

void SetCurrentDatasourceName(const QString &name)
{
    filterState().datasourceName = name;
}

bool ChangeDSNProperties()
{
    return filterState().changeDSNProperties;
}

void SetChangeDSNProperties(bool change)
{
    filterState().changeDSNProperties = change;
}

QString ClientDatabaseText()
{
    return filterState().clientDatabase;
}

void SetClientDatabaseText(const QString &text)
{
    filterState().clientDatabase = text;
}

QString DataDictionaryFile()
{
    return filterState().dataDictionaryFile;
}

void SetDataDictionaryFile(const QString &fileName)
{
    filterState().dataDictionaryFile = fileName;
}

void ResetFilterUtilities()
{
    // Assigning a fresh record brings back every default, so a field added to the state needs no
    // extra line here.
    filterState() = TFilterState();
}

// ---- The stored database login -----------------------------------------------------------

TDBLogin MakeDBLogin(const QString &user, const QString &password)
{
    TDBLogin login;
    login.SetUser(user);
    login.SetPassword(password);
    return login;
}

QString DBLoginKey()
{
    return u"SQL-Zugangsinformationen"_s;
}

// Works on the bytes of the record itself, so the layout of TDBLogin is part of the stored format:
// changed fields would make logins already stored unreadable. The parameter is a copy, so the
// caller's record is not touched.
QByteArray ScrambleDBLogin(TDBLogin login)
{
    QByteArray letters;
    ScrambleToLetters(RecordBytes(login), letters, CryptKeys::DatasourceLogin);
    return letters;
}

// The reverse of ScrambleDBLogin: the letters are turned back into the bytes of a fresh record.
// Both functions must use the same key.
TDBLogin UnscrambleDBLogin(const QByteArray &letters)
{
    TDBLogin login;
    LettersToUnscrambled(RecordBytes(login), letters, CryptKeys::DatasourceLogin);
    return login;
}

TDBLogin ReadStoredDBLogin(const QString &Section, const TDBLogin &Default)
{
    // The default is scrambled before it is handed over, so a stored login and the default arrive
    // in the same form and take the same way back.
    return UnscrambleDBLogin(GetHKLocal(Section, DBLoginKey(), ScrambleDBLogin(Default)));
}

void WriteStoredDBLogin(const QString &Section, const TDBLogin &Login)
{
    SetHKLocalChecked(Section, DBLoginKey(), ScrambleDBLogin(Login));
}

// ---- The suite's server directory ---------------------------------------------------------

bool IsServerDirectory(QString &Path)
{
    if (Path.trimmed().isEmpty())
        return false;
    // From here on the caller's Path is changed even if the answer is false. FindServerDirectory
    // therefore passes a copy of each candidate.
    Path = withSlash(LocalPath(Path));
    if (hasSystemFiles(Path))
        return true;
    // The system files may also lie in a "global" subfolder. Path then still names the folder
    // above it.
    const QString global = FindFileCaseInsensitive(Path, u"global"_s);
    return !global.isEmpty() && QFileInfo(global).isDir() && hasSystemFiles(global);
}

bool FindServerDirectory(QString &Path, const QString &ProgramFolder)
{
    const QString program = withSlash(ProgramFolder.isEmpty() ? GetProgramFolder() : ProgramFolder);
    const QString parent = parentFolder(program);
    // The first hit wins, so the caller's own path goes before the program's folder, the two
    // levels above it and the fixed places.
    const QStringList candidates{Path,          program,        parent, parentFolder(parent),
                                 u"/MORVEK/"_s, u"/NESKARDO/"_s};
    for (const QString &candidate : candidates) {
        QString tried = candidate;
        if (IsServerDirectory(tried)) {
            Path = tried;
            return true;
        }
    }
    // Path is replaced on failure as well. A caller that does not look at the result, such as
    // InitFilterUtilities, goes on with this folder.
    Path = u"/MORVEK/"_s;
    return false;
}

bool CanWriteDirectory(const QString &Path)
{
    if (Path.trimmed().isEmpty())
        return false;
    // Write access is tried out with a real file. Qt replaces the XXXXXX with a random part, so an
    // existing file is not overwritten.
    QTemporaryFile file(withSlash(LocalPath(Path)) + u"TMPXXXXXX"_s);
    if (!file.open())
        return false;
    // flush pushes the byte out of Qt's buffer, so a write that the file system refuses shows up
    // here.
    const bool written = file.write("0", 1) == 1 && file.flush();
    file.close();
    // remove() stands first so that the file is deleted even when the write failed; the other way
    // round, the short circuit would leave it behind.
    return file.remove() && written;
}

// ---- The database connection --------------------------------------------------------------

void AllInitDLL(TDatabase &Database, const QString &DatabaseName, const QString &Section,
                const QString &ClientsSection, int Mandant, QString &ErrorText)
{
    // A failed connect is reported through ErrorText with the database left closed. A missing data
    // source outside a connection test ends the program with EProgramExit instead.
    ErrorText.clear();
    const QString clients = ClientsSection.isEmpty() ? Section : ClientsSection;
    // The name "Test" marks a connection test: failures are then returned in ErrorText alone,
    // without a message box and without ending the program.
    const bool connectionTest = DatabaseName == u"Test"_s;

    int stored = dtTransoft;
    try {
        // A setting whose reading raises is treated like a missing one; both give dtTransoft.
        stored = GetHKLocalInteger(Section, u"DatasourceType"_s, dtTransoft);
    } catch (const std::exception &) {
        stored = dtTransoft;
    }
    const TDatasourceType type = DatasourceTypeFromInt(stored);
    SetCurrentDatasourceType(type);
    TraceMsg(tkSettings, 5,
             u"DatasourceType: Type: "_s + QString::number(int(type)) + u" - "_s +
                 DatasourceTypeName(type));

    SetCurrentDatasourceName(datasourceNameFor(type, Section, clients, Mandant));
    if (IsOdbcDatasourceType(type)) {
        TraceMsg(tkSettings, 5, u"Datasource: DSN: ["_s + CurrentDatasourceName() + u']');
        TraceMsg(tkSettings, 5,
                 u"Datasource: ODBC Driver: ["_s + GetDSNDriver(CurrentDatasourceName()) + u']');
    }

    const TConnectRecipe recipe = ConnectRecipe(type);
    // Closed first, because the settings that follow belong to the next connect. The driver and
    // alias set here are provisional: BuildConnectParams supplies the final ones, and they remain
    // only if the function returns early.
    Database.Close();
    Database.SetLoginPrompt(false);
    Database.SetDatabaseName(DatabaseName);
    Database.SetDriverName(recipe.DriverName);
    Database.SetAliasName(recipe.DriverName.isEmpty() ? CurrentDatasourceName() : QString());
    Database.Params().clear();

    if (recipe.DsnCheck && !DataSourceExists(CurrentDatasourceName())) {
        const QString missing =
            u"Die benötigte ODBC-Datenquelle ["_s + CurrentDatasourceName() +
            u"] existiert nicht. "_s +
            u"Bitte legen Sie sie an oder ändern Sie die Programmeinstellungen."_s;
        if (connectionTest) {
            // The set-up dialog shows the text; ending the program there would lose its input.
            ErrorText = missing;
            return;
        }
        MessageDlg(missing + sLineBreak + sLineBreak + kProgramEnds, mtError, mbOK);
        throw EProgramExit(1);
    }

    TConnectInput input;
    input.DatabaseName = DatabaseName;
    input.DatasourceName = CurrentDatasourceName();
    // For these native types the client's database does not come from an ODBC data source, so its
    // text is read from the client's entry and handed to BuildConnectParams.
    if (type == dtOracleNative || type == dtDB2native)
        input.ClientText = GetHKLocalText(clients, clientKey(CurrentMandant()), QString());
    else if (type == dtMSSQLNative)
        input.ClientText =
            GetHKLocalText(clients, clientKey(CurrentMandant()), u"MyServer.MyDatabase"_s);
    if (recipe.Login != TDefaultLogin::None) {
        TDBLogin login = defaultLoginOf(recipe.Login);
        TDBLogin own;
        // Order of precedence: the client's own login if the recipe asks for it and it has a user
        // name, then the login stored in the section, and last the recipe's default, which
        // ReadStoredDBLogin receives as its fallback.
        if (recipe.ClientLoginFirst && GetClientDBLogin(Mandant, CurrentUser(), own) &&
            !own.User().isEmpty())
            login = own;
        else
            login = ReadStoredDBLogin(Section, login);
        input.Login = {login.User(), login.Password()};
    }

    const TConnectParams params = BuildConnectParams(type, input);
    Database.SetDriverName(params.DriverName);
    Database.SetAliasName(params.AliasName);
    Database.Params() = params.Params;
    // The SQLite driver would create a missing database file and connect to an empty
    // client: a file that is not there is an error at connect.
    const QString driver =
        IsOdbcDatasourceType(type) ? GetDSNDriver(CurrentDatasourceName()) : QString();
    if (driver.contains(u"SQLITE"_s, Qt::CaseInsensitive))
        Database.Params() << u"NoCreat=1"_s;
    // The data source is the workstation's one entry, which another program's start may move
    // to its own client between this start's write and this connect: the connection names
    // the client's database itself, and whatever it opened must be the client's.
    const QList<QPair<QString, QString>> clientKeys =
        IsOdbcDatasourceType(type)
            ? ClientDataSourceKeys(type, CurrentDatasourceName(), ClientDatabaseText())
            : QList<QPair<QString, QString>>();
    if (ChangeDSNProperties())
        for (const auto &[key, value] : clientKeys)
            Database.Params() << key + u'=' + value;
    // Worked out from the keys even when they were not added to the parameters, so the check after
    // connecting still applies when changes to the data source are forbidden.
    const TClientDatabase client = clientDatabaseOf(driver, clientKeys);
    const QStringList session = SessionSetupStatements(type);
    // The values are captured as copies because the handler stays with Database after this
    // function and its local variables are gone. The session statements run first, then the check
    // of the opened database.
    Database.SetAfterConnect([session, client, Mandant](TDatabase &db) {
        for (const QString &statement : session)
            db.Execute(statement);
        checkClientDatabase(db, client, Mandant);
    });

    try {
        TraceMsg(tkOther, 5, u"DSN ["_s + Database.AliasName() + u"] öffnen"_s);
        // Stands inside the try block so that an Exception from it is reported in the same way as
        // a failed connect.
        CheckLinuxDriver(type);
        Database.Open();
        TraceMsg(tkOther, 5, u"DSN ["_s + Database.AliasName() + u"] öffnen OK"_s);
    } catch (const Exception &e) {
        Database.Close();
        // Has to happen before the message is put together, because ErrorText names the current
        // data source.
        if (!params.FailureName.isEmpty())
            SetCurrentDatasourceName(params.FailureName);
        // The parameters can include the login, so they go through MaskSecretParams before they
        // reach the trace.
        if (TraceActive)
            TraceMsg(tkError, 4,
                     u"uFilter.AllInitDLL: DSN ["_s + Database.DatabaseName() + u"]: "_s +
                         e.Message(),
                     MaskSecretParams(Database.Params()).join(sLineBreak));
        ErrorText = DatabaseName + u": Fehler beim Verbinden mit der Datenquelle ["_s +
                    CurrentDatasourceName() + u']' + sLineBreak + sLineBreak + e.Message();
        if (!connectionTest)
            MessageDlg(ErrorText + sLineBreak + sLineBreak +
                           u"Bitte prüfen Sie die Einstellunge der ODBC-Datenquelle in der "
                           u"Systemsteuerung und die Zugangsdaten sowie eventuell "
                           u"Mandanteninformationen im Zintrap. "_s,
                       mtError, mbOK);
    }

    // Also reached after a failed connect, but not after the early return for a missing data
    // source.
    FillEmptySharedTableNames(type);
}

bool OpenClientDatabase(TDatabase &Database, const QString &DatabaseName, const QString &Section,
                        const QString &ClientsSection, QString &ErrorText)
{
    Database.SetDatabaseName(DatabaseName);
    Database.SetLoginPrompt(false);
    // Connects for the client of the run, so that client must have been set beforehand, for
    // example by AdjustToMandant.
    AllInitDLL(Database, DatabaseName, Section, ClientsSection, CurrentMandant(), ErrorText);
    Database.SetKeepConnection(true);
    // Success is read from the connection itself; ErrorText only explains a false.
    return Database.Connected();
}

int ReadCompanyFlag(TDatabase &Database, int Firma, const QString &FieldName)
{
    if (!Database.Connected()) {
        try {
            Database.Open();
        } catch (const Exception &) {
            // the query below reports the failure
        }
    }

    const TDatasourceType type = CurrentDatasourceType();
    QString table;
    QString column = FieldName.trimmed();
    // Table and spelling depend on the kind of database. Callers use the FBFIR column names, and
    // the two that are written differently in FIRMENSTAMM_FB are translated: UEBERGR_STEUERS
    // becomes UEBERGR_STEUER_S. Other types have no table here and give -1.
    switch (type) {
    case dtISAM:
    case dtISAMp:
    case dtTransoft:
    case dtTransoftServer:
        table = u"FBFIR"_s;
        break;
    case dtMSSQL:
    case dtORACLE:
    case dtInformix:
    case dtOracleNative:
    case dtMSSQLNative:
    case dtMySQL:
        table = u"FIRMENSTAMM_FB"_s;
        if (column.compare(u"UEBERGR_ZAHLKOND"_s, Qt::CaseInsensitive) == 0)
            column = u"UEBERGR_ZAHL_KOND"_s;
        else if (column.compare(u"UEBERGR_STEUERS"_s, Qt::CaseInsensitive) == 0)
            column = u"UEBERGR_STEUER_S"_s;
        break;
    default:
        return -1;
    }

    // The column name comes from the caller: only a plain name of the table's own columns
    // is ever looked at.
    if (!isPlainIdentifier(column)) {
        TraceMsg(tkWarning, 4, u"ReadCompanyFlag: ungültiger Spaltenname ["_s + FieldName + u']');
        return -1;
    }

    try {
        TQuery query(&Database);
        // The company number is bound as a parameter, and the column name stays out of the SQL
        // text because the column is looked up in the result. The latest GESCHAEFTSJAHR sorts
        // first, and only that row is read.
        query.SQL().Add(u"SELECT * FROM "_s + table + u" WHERE FIRMENNUMMER = :FIRMA"_s +
                        u" ORDER BY FIRMENNUMMER, GESCHAEFTSJAHR desc"_s);
        query.ParamByName(u"FIRMA"_s).SetAsInteger(Firma);
        query.Open();
        const TField *field = query.FindField(column);
        // Tested before Eof, so a missing column is traced even if the company has no row.
        if (!field) {
            TraceMsg(tkWarning, 4,
                     u"ReadCompanyFlag: Spalte ["_s + column + u"] fehlt in "_s + table);
            return -1;
        }
        if (query.Eof())
            return -1;
        return field->AsInteger();
    } catch (const Exception &e) {
        TraceMsg(tkError, 4, u"ReadCompanyFlag: "_s + e.Message());
        return -1;
    }
}

// ---- Initialisation ---------------------------------------------------------------------

int OdbcManagerVersion()
{
    return Odbc::ManagerVersion();
}

void CheckOdbcManagerVersion(int version)
{
    // 0 or less means that the ODBC manager could not be initialised, which needs a different
    // message from an outdated one.
    if (version <= 0) {
        MessageDlg(u"Die ODBC-Treiberverwaltung (unixODBC) konnte nicht initialisiert werden. "
                   u"Bitte installieren Sie sie neu oder beseitigen Sie eventuell vorhandene "
                   u"Fehler!"_s +
                       sLineBreak + sLineBreak + kProgramEnds,
                   mtError, mbOK);
        throw EProgramExit(1);
    }
    // The version is major * 100 + minor: 300 is the lowest accepted one, and 235 is shown as
    // "2.35".
    if (version < 300) {
        MessageDlg(u"Die ODBC-Treiberverwaltung (unixODBC) ist veraltet. Die gefundene "
                   u"Versionsnummer ist "_s +
                       Format(u"%d.%2.2d. "_s, {version / 100, version % 100}) +
                       u"Bitte installieren Sie eine neuere Version!"_s + sLineBreak + sLineBreak +
                       kProgramEnds,
                   mtError, mbOK);
        throw EProgramExit(1);
    }
}

void InitFilterUtilities(const QString &ProgramFile, const QStringList &Parameters)
{
    if (TraceActive)
        TraceMsg(tkStart, 1, u"ODBC prüfen"_s);
    const int version = OdbcManagerVersion();
    if (TraceActive)
        TraceMsg(tkStart, 1, u"ODBC wurde geprüft: Version "_s + QString::number(version));
    // Raises EProgramExit for a missing or outdated manager, so the rest of the start is skipped
    // in that case.
    CheckOdbcManagerVersion(version);

    const QFileInfo program(ProgramFile);
    const QString programFolder = withSlash(program.absolutePath());
    const QString programName = program.fileName().toUpper();
    // The suite's own set-up programs find their server directory themselves.
    if (!programName.contains(u"ZINTRAP"_s) && !programName.contains(u"ORVANTEL"_s)) {
        QString server = GetHKLocalText(u"Allgemein"_s, u"Server-Pfad"_s, u"[default]"_s);
        // The stored path is the first candidate. The result can be ignored because a failed
        // search leaves the fallback folder in server.
        FindServerDirectory(server, programFolder);
        SetServerDirectory(server);
    }

    QString dictionary;
    // The folder above the program is searched first, so a dictionary there is preferred to one in
    // the program's own folder. Without a hit, an empty name is stored.
    for (const QString &base : {parentFolder(programFolder), programFolder}) {
        const QString udd = FindFileCaseInsensitive(base, u"UDD"_s);
        const QString file =
            udd.isEmpty() ? QString() : FindFileCaseInsensitive(udd, u"Vesmardict.UDD"_s);
        if (!file.isEmpty() && QFileInfo(file).isFile()) {
            dictionary = file;
            break;
        }
    }
    SetDataDictionaryFile(dictionary);

    // The switch may stand anywhere inside a parameter, so "--DoNotChangeDSN" works too, but its
    // case must match.
    const bool doNotChange =
        std::any_of(Parameters.begin(), Parameters.end(),
                    [](const QString &p) { return p.contains(u"-DoNotChangeDSN"_s); });
    SetChangeDSNProperties(!doNotChange);
    if (doNotChange)
        TraceLine(tkStart, u"Program will not changed DSN properties."_s);
}

void InitFilterUtilities()
{
    // Qt puts the program's own path first in the argument list; mid(1) drops it.
    InitFilterUtilities(QCoreApplication::applicationFilePath(),
                        QCoreApplication::arguments().mid(1));
}

// ---- Client adjustment at start -------------------------------------------------------

namespace {

void adjustTrace(int kind, int level, const QString &text)
{
    if (TraceActive)
        TraceMsg(kind, level, text);
}

const QString kAdjust = u"uFilterUtilities.AdjustToMandant(): "_s;

// A client's data folder as stored may be relative to the server directory (installations
// that move as a whole) or carry a drive letter.
QString localClientPath(const QString &stored)
{
    // cleanPath resolves ".." parts: "../K1" below "/data/srv" gives "/data/K1". Absolute and
    // empty paths are returned as LocalPath gives them, and so are all paths while no server
    // directory is known.
    const QString local = LocalPath(stored.trimmed());
    if (local.isEmpty() || !QDir::isRelativePath(local) || ServerDirectory().isEmpty())
        return local;
    return QDir::cleanPath(QDir(LocalPath(ServerDirectory())).filePath(local));
}

// A form of the client adjustment; missing ones are a fault of the program's start.
template <typename Form> const Form &installed(const Form &form, const char *name)
{
    // Checked when the form is needed, so a program whose start does not get to a dialog can leave
    // it unset.
    if (!form)
        throw Exception(u"Das Formular "_s + QString::fromLatin1(name) +
                        u" steht diesem Programm nicht zur Verfügung."_s);
    return form;
}

// The client's database text asked for with ask (transformed by take); stored once given.
// False when the user cancelled.
template <typename Take>
bool askClientText(QString &Path, const QString &clients,
                   const std::function<std::optional<QString>(int)> &ask, const char *name,
                   Take take)
{
    // On cancel both Path and the stored setting keep their old values. Otherwise the transformed
    // text is stored, so the next start finds it and does not ask again.
    const std::optional<QString> text = installed(ask, name)(CurrentMandant());
    if (!text)
        return false;
    Path = take(*text);
    SetHKLocalText(clients, clientKey(CurrentMandant()), Path);
    return true;
}

QString asGiven(const QString &text)
{
    return text;
}

} // namespace

TClientForms &ClientForms()
{
    // One set for the whole process, created on the first call. The reference lets a program
    // install its dialogs before it calls AdjustToMandant.
    static TClientForms forms;
    return forms;
}

TModuleRight ModuleRight(int ModuleCode, const QString &Section)
{
    // Gives the application and program number whose start right is checked for a module. Code 11
    // takes both from the settings; a code not listed gives varNone and 0.
    switch (ModuleCode) {
    case 0:
        return {varFiBu, 76};
    case 1:
        return {varKoRe, 76};
    case 2:
        return {varPW, 92};
    case 3:
        return {varAnBu, 54};
    case 4:
        return {varFiBu, 9};
    case 5:
        return {varFiBu, 18};
    case 6:
        return {varAnBu, 390};
    case 7:
        return {varFiBu, 79};
    case 8:
        return {varPW, 95};
    case 11: {
        const int app = GetHKLocalInteger(Section, u"_Applikation"_s, 1);
        const int nr = GetHKLocalInteger(Section, u"_Programmnummer"_s, -1);
        // The range is tested before the cast, so a stored number outside the enumeration becomes
        // varNone.
        const TMorvekApp kind = (app >= varNone && app <= varAnBu) ? TMorvekApp(app) : varNone;
        return {kind, nr};
    }
    default:
        return {varNone, 0};
    }
}

bool MayUseCompany(int Firma, const TModuleRight &right)
{
    // Without a current user there are no rights to ask for and the answer is true. Otherwise the
    // start right for this client, application, company and program decides.
    TUserListItem *user = CurrentUser();
    if (!user)
        return true;
    return user->CheckRight(CurrentMandant(), MorvekAppCode(right.App), Firma, right.ProgrammNr)
        .Contains(berStart);
}

bool AdjustToMandant(const QString &Section, const QString &ClientsSection, int ModuleCode)
{
    const QString clients = ClientsSection.isEmpty() ? Section : ClientsSection;
    // Turns false only when the user cancels the entry of the client's database text. An aborted
    // login or an unknown client ends the program with EProgramExit instead.
    bool result = true;

    QString server = ServerDirectory();
    // The user and client lists are read from the server directory, so it must be found before the
    // handed-over user name can be looked up. If it is not found, the emptied path leads to the
    // set-up dialog further down.
    if (FindServerDirectory(server)) {
        SetServerDirectory(server);
        UserList().GetData(server);
        MandantenList().GetData(server);
        const QString name = TKardoCFG().Username;
        SetCurrentUser(name.trimmed().isEmpty() ? nullptr : UserList().ItemOf(name));
        adjustTrace(tkOther, 4,
                    CurrentUser()
                        ? kAdjust + u"Anmeldung mit User ["_s + name + u']'
                        : kAdjust + u"User ["_s + name + u"] in Userliste nicht gefunden"_s);
    } else {
        SetServerDirectory(QString());
    }

    adjustTrace(tkOther, 4, kAdjust + u"Datenquelleninformationen lesen"_s);
    // The fallback here is dtUnknown, unlike in AllInitDLL, so a missing setting opens the set-up
    // dialog instead of counting as Transoft.
    SetCurrentDatasourceType(
        DatasourceTypeFromInt(GetHKLocalInteger(Section, u"DatasourceType"_s, dtUnknown)));
    SetCurrentDatasourceName(GetHKLocalText(Section, u"DatasourceName"_s, u"Reporting"_s));

    bool offerAccepted = false;
    if (CurrentDatasourceType() == dtORACLE && ModuleCode >= 3 && ModuleCode <= 5 &&
        GetHKLocalInteger(Section, u"_ChangeToORAnative"_s, 0) == 0) {
        const int answer = MessageDlg(
            u"Das Programm greift im Moment mit dem \"ODBC Treiber für ORACLE\" auf die FiBu "
            u"Daten zu. Es wird bis ORACLE Version 8.1.7 empfohlen den \"ORACLE (SQL Link "
            u"Driver)\" zu verwenden; bei anderen ORACLE Versionen fragen Sie bitte Ihren "
            u"Berater oder schlagen Sie im Handbuch nach.\r\n\r\nSoll der Datenzugriff jetzt "
            u"auf den \"ORACLE (SQL Link Driver)\" umgestellt werden?"_s,
            mtConfirmation, mbYes | mbNo | mbIgnore);
        // "No" is stored and stops the question for later starts. "Yes" opens the set-up dialog
        // with the offer accepted. "Ignore" stores nothing, so the question comes back at the next
        // start.
        if (answer == mrNo)
            SetHKLocalInteger(Section, u"_ChangeToORAnative"_s, 1);
        else if (answer == mrYes)
            offerAccepted = true;
    }

    if (offerAccepted || CurrentDatasourceType() == dtUnknown || ServerDirectory().isEmpty() ||
        ServerDirectory() == u"[default]"_s) {
        // The client number is kept across the dialog and put back afterwards, so that nothing
        // done in the dialog changes the client of this start.
        const int mandant = CurrentMandant();
        adjustTrace(tkOther, 4, kAdjust + u"Einstellungsdialog erzeugen"_s);
        adjustTrace(tkOther, 4, kAdjust + u"Einstellungsdialog anzeigen"_s);
        // giving up there ends the program
        const QString server =
            installed(ClientForms().SetupWizard, "TfDSNDlg")(Section, clients, offerAccepted);
        SetCurrentMandant(mandant);
        SetServerDirectory(server);
        // The handed-over user can only be found once the server directory is known.
        if (!CurrentUser() && !TKardoCFG().Username.trimmed().isEmpty())
            SetCurrentUser(UserList().ItemOf(TKardoCFG().Username));
    }

    // A login is needed when either the client or the user is missing. Client number and rights
    // are then taken from its result.
    if (CurrentMandant() == 0 || !CurrentUser()) {
        adjustTrace(tkCreate, 3, u"TfMORVEKlogin.Create()"_s);
        const std::optional<TLoginResult> login =
            installed(ClientForms().Login, "TfMORVEKlogin")(ModuleRight(ModuleCode, Section));
        if (!login) {
            TraceMsg(tkError, 0, u"Halting program: Login aborted by user"_s);
            throw EProgramExit(0);
        }
        SetCurrentMandant(login->MandantenNr);
        SetCurrentRights(login->Berechtigungen);
        adjustTrace(tkCreate, 3, u"TfMORVEKlogin done"_s);
    }

    // Built only now, because the login above may have changed the client.
    const QString key = clientKey(CurrentMandant());
    QString Path;
    // For Transoft the path comes from the client list further down, not from the settings.
    if (CurrentDatasourceType() != dtTransoft)
        Path = GetHKLocalText(clients, key, QString());

    switch (CurrentDatasourceType()) {
    case dtMSSQL:
    case dtORACLE:
    case dtMySQL:
        if (Path.isEmpty())
            result = askClientText(Path, clients, ClientForms().DatabaseName,
                                   "TfDatabaseNameEntryDlg", asGiven);
        // Also covers a text entered a moment ago. After a cancel Path is still empty, and the
        // data source is left alone.
        if (ChangeDSNProperties() && !Path.isEmpty()) {
            if (CurrentDatasourceType() == dtMSSQL)
                SetMSSQLServerDatabase(CurrentDatasourceName(), Path);
            else if (CurrentDatasourceType() == dtORACLE)
                SetORACLEDatabase(CurrentDatasourceName(), Path);
            else
                SetMySQLDatabase(CurrentDatasourceName(), Path);
        }
        break;
    case dtOracleNative:
        // An entry with a colon is kept as typed; any other gets a prefix, so "KARDO" is stored as
        // "TNS: KARDO".
        if (Path.isEmpty())
            result = askClientText(
                Path, clients, ClientForms().DatabaseName, "TfDatabaseNameEntryDlg",
                [](const QString &text) { return text.contains(u':') ? text : u"TNS: "_s + text; });
        break;
    case dtTransoftServer:
    case dtDB2:
        if (Path.isEmpty())
            result = askClientText(Path, clients, ClientForms().DataSourceName, "TfDSNEntryDlg",
                                   asGiven);
        break;
    case dtTransoft: {
        const TMandantenListItem *client = MandantenList().ItemOf(CurrentMandant());
        Path = client ? localClientPath(client->Pfad) : QString();
        // Reached both for a client that is not in the list and for one that has no folder there.
        if (Path.isEmpty()) {
            MessageDlg(u"Der Mandant Nummer "_s + QString::number(CurrentMandant()) +
                           u" ist unbekannt! Das Programm wird beendet."_s,
                       mtError, mbOK);
            throw EProgramExit(0);
        }
        const QString dsn = CurrentDatasourceName();
        // With "-DoNotChangeDSN" the data source is left exactly as it is.
        if (ChangeDSNProperties()) {
            SetTransoftPath(dsn, Path);
            if (GetTransoftReadOnly(dsn))
                SetTransoftReadOnly(dsn, false);
        }
        // Read again after the change above, so the message appears whenever the protection is
        // still set, whether changes are forbidden or the attempt had no effect.
        if (GetTransoftReadOnly(dsn))
            MessageDlg(u"Die Datenquelle \""_s + dsn +
                           u"\" ist schreibgeschützt! Diese Programm wird daher nicht korrekt "
                           u"funktionieren. Bitte benachrichtigen Sie Ihnen Systemadministrator "
                           u"und lassen Sie durch ihn den Schreibschutz entfernen."_s,
                       mtError, mbOK);
        break;
    }
    default:
        break;
    }

    // AllInitDLL builds the client's data source keys from this text and compares the opened
    // database with them. After a cancelled entry it is empty.
    SetClientDatabaseText(Path);
    if (!CurrentUser() && TraceActive)
        TraceMsg(tkWarning, 3,
                 u"WARNUNG: CurrentUser ist NIL - kein Username übergeben und keine korrekte "
                 u"Anmeldung erfolgt"_s);
    adjustTrace(tkLeave, 3, u"AdjustToMandant() done"_s);
    return result;
}
