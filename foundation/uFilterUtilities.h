#pragma once

// The state of the program's work with one client of the suite (client number, the
// user's rights for the module, the data source, the stored database login) and the
// opening of the program's database connection.
//
// Main thread only.

#include "foundation/uMorvekBasisInfos.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

class TDatabase;

// ---- The state of the run ----------------------------------------------------------------

// The client number of the current run; 0 = none.
int CurrentMandant();
void SetCurrentMandant(int mandant);

// The user's rights for this program module; empty at start.
TMORVEKBerechtigungen CurrentRights();
void SetCurrentRights(TMORVEKBerechtigungen rights);

// The data source of the current run: the ODBC data source for ODBC kinds, the data
// folder for Paradox, empty or a description for native drivers.
QString CurrentDatasourceName();
void SetCurrentDatasourceName(const QString &name);

// Whether the client adjustment may write the client's path, server or database into
// the ODBC data source's settings (off with "-DoNotChangeDSN").
bool ChangeDSNProperties();
void SetChangeDSNProperties(bool change);

// The current client's database as the client adjustment (or the set-up dialog) found it:
// its data folder for the indexed-file kind, its "Pfad: Mandant nnn" text for the others;
// empty while unknown. The connection names it and checks it (AllInitDLL).
QString ClientDatabaseText();
void SetClientDatabaseText(const QString &text);

// The data dictionary that a new indexed-file data source gets.
QString DataDictionaryFile();
void SetDataDictionaryFile(const QString &fileName);

// Back to the state before the unit's initialisation (finalisation; tests).
void ResetFilterUtilities();

// ---- The stored database login (TDBLogin, 42 bytes) ------------------------------------

TDBLogin MakeDBLogin(const QString &user, const QString &password);

// The settings key of the login: "SQL-Zugangsinformationen".
QString DBLoginKey();
// The record as 84 capital letters, scrambled with the login's fixed key.
QByteArray ScrambleDBLogin(TDBLogin login);
// The record from its letters; a text of another length gives an empty login.
TDBLogin UnscrambleDBLogin(const QByteArray &letters);
// The login stored in Section; when there is none, Default is stored and returned.
TDBLogin ReadStoredDBLogin(const QString &Section, const TDBLogin &Default);
// Raises Exception with the reason when the settings do not take it (SetHKLocalChecked).
void WriteStoredDBLogin(const QString &Section, const TDBLogin &Login);

// ---- The suite's server directory ---------------------------------------------------------

// Path becomes a local folder with a trailing "/"; true when the system files "TTSMA",
// "TTSMM" and "TTSFI" lie in it or in its folder "global" (any letter case).
bool IsServerDirectory(QString &Path);
// Tries Path, the program folder, its parent, the parent's parent, "/MORVEK/" and
// "/NESKARDO/"; the first server directory found is left in Path. Without one, Path is
// "/MORVEK/" and the result false. An empty ProgramFolder means the running program's.
bool FindServerDirectory(QString &Path, const QString &ProgramFolder = QString());
// True when a temporary file can be created, written and removed in Path.
bool CanWriteDirectory(const QString &Path);

// ---- The database connection --------------------------------------------------------------

// Sets Database up for the current client's kind of data source (read from the settings
// of Section) and connects it; its after-connect handler becomes the kind's session set-up. A
// workstation's clients share one data source, which every start moves to its own client
// (AdjustToMandant), so the connection names the client's database itself
// (ClientDataSourceKeys of ClientDatabaseText; not with "-DoNotChangeDSN", which leaves the
// data source as it is), and every connection made with it is refused unless the database
// it opened is the client's: SQLite's file, MariaDB's database (clients that share one
// database pass). A connection error is traced with the password masked, shown (not for
// DatabaseName "Test", the set-up dialog's test) and left in ErrorText; the database then stays
// closed. A missing ODBC data source ends the program (EProgramExit) after its message; for "Test"
// it only fills ErrorText.
void AllInitDLL(TDatabase &Database, const QString &DatabaseName, const QString &Section,
                const QString &ClientsSection, int Mandant, QString &ErrorText);
// A program's one connection to the current client's database, as every program opens it:
// named DatabaseName, without a login prompt, set up and connected by AllInitDLL from the
// program's sections and kept connected while no query is open. False when it did not
// connect; ErrorText then holds what AllInitDLL reported (and showed).
bool OpenClientDatabase(TDatabase &Database, const QString &DatabaseName, const QString &Section,
                        const QString &ClientsSection, QString &ErrorText);

// The integer in column FieldName of the company master row of company Firma in its
// newest fiscal year; -1 when there is none, the column is unknown or anything fails.
int ReadCompanyFlag(TDatabase &Database, int Firma, const QString &FieldName);

// ---- Initialisation ---------------------------------------------------------------------

// The version of the ODBC driver manager as major * 100 + minor (352 for 3.52); 0 when
// it cannot be initialised.
int OdbcManagerVersion();
// Below ODBC 3.00 (or 0) the program cannot work: message, then EProgramExit.
void CheckOdbcManagerVersion(int version);

// The unit's start: checks the driver manager, finds the server directory (not for the
// suite's own set-up programs), the data dictionary, and reads "-DoNotChangeDSN" from
// the command-line parameters.
void InitFilterUtilities(const QString &ProgramFile, const QStringList &Parameters);
// The same for the running program and its command line.
void InitFilterUtilities();

// ---- Client adjustment at start -------------------------------------------------------

// Makes the program ready for one client before its database is opened: loads the
// suite's users and clients, takes the handed-over user or logs the user in, reads the
// kind and name of the data source from Section, shows the set-up dialog when they or
// the server directory are missing, asks for the client's database text where the kind
// needs one (stored in ClientsSection, which is Section when empty) and writes it into
// the ODBC data source unless ChangeDSNProperties() is off. ModuleCode names the program
// module whose start right the login tests (5 = the invoice book). False when the user
// gave no database text for the client; a cancelled login or an unknown client ends the
// program (EProgramExit).
bool AdjustToMandant(const QString &Section, const QString &ClientsSection, int ModuleCode);

// The application and program number whose start right the login tests for a module;
// module 11 reads them from the settings of Section ("_Applikation", "_Programmnummer").
struct TModuleRight
{
    TMorvekApp App = varNone;
    int ProgrammNr = 0;
};
TModuleRight ModuleRight(int ModuleCode, const QString &Section);

// Whether the logged-in user has the start right for the company in the current client
// under the module's application and program number; true when nobody is logged in. The
// company dialog and the company restored at start test the same way.
bool MayUseCompany(int Firma, const TModuleRight &right);

// What the login leaves: the chosen client and the user's rights for the module.
struct TLoginResult
{
    int MandantenNr = 0;
    TMORVEKBerechtigungen Berechtigungen;
};

// The forms the client adjustment shows, installed by the forms library at program start
// (InstallFoundationForms). A start that needs a form that is not installed raises.
struct TClientForms
{
    // The set-up wizard for the program's and the clients' sections, with the native
    // ORACLE driver preselected when asked; gives the server directory the user left.
    // Giving up there raises EProgramExit.
    std::function<QString(const QString &Section, const QString &ClientsSection, bool OracleNative)>
        SetupWizard;
    // The login, testing the start right of right; nullopt when cancelled.
    std::function<std::optional<TLoginResult>(const TModuleRight &right)> Login;
    // The database text of a client; nullopt when cancelled.
    std::function<std::optional<QString>(int Mandant)> DatabaseName;
    // The ODBC data source of a client; nullopt when cancelled.
    std::function<std::optional<QString>(int Mandant)> DataSourceName;
};
TClientForms &ClientForms();
