#pragma once

// The ODBC data sources through which the program reaches the accounting data: the
// installer's files (odbc.ini, odbcinst.ini), the drivers, creating a data source of
// each kind and changing the keys of an existing one.

#include "foundation/uSQL.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

// Where the installer reads and writes data sources (unixODBC's SQLSetConfigMode).
enum class TOdbcConfigMode { Both = 0, User = 1, System = 2 };
TOdbcConfigMode OdbcConfigMode();
bool SetOdbcConfigMode(TOdbcConfigMode mode);

// Driver names of the program's data sources.
QString TransoftDriverName();  // "Transoft Windows ODBC Driver"
QString PervasiveDriverName(); // "Pervasive Software ODBC-32"
QString MSSQLDriverName();     // "SQL Server"
QString MySQLDriverName();     // "MySQL ODBC 5.1 Driver"
QString OracleDriverName();    // "Microsoft ODBC for ORACLE"
// The Linux drivers that stand in for the indexed-file driver and for MySQL.
QString SQLiteDriverName();  // "SQLite3"
QString MariaDBDriverName(); // "MariaDB Unicode"

// The database file of the SQLite stand-in inside a client's data folder.
QString SqliteDatabaseFileName();
QString SqliteDatabasePath(const QString &dataFolder);

// The file name all data-source keys go to.
QString OdbcIniFileName(); // "ODBC.INI"

// Data sources are read through the installer and written by us, each change whole: only
// when the entry does not hold it yet, under the file's lock, through a file that replaces
// the old one, in the installer's file for its mode (with both files in use, the one that
// holds the data source); see the README. A failed write changes nothing; a start's setter
// traces it, a user's change (WriteOdbcIniValues) raises it.
void WriteOdbcIniValue(const QString &section, const QString &key, const QString &value,
                       const QString &fileName);
// Sets values and removes keys of a data source in one change, as a user's change in a
// dialog: one that is not written (its file cannot be read whole, is read-only, its lock
// stays taken) leaves the file as it was and raises Exception with the German reason, which
// names the file.
void WriteOdbcIniValues(const QString &dsn, const QList<QPair<QString, QString>> &values,
                        const QStringList &removed = {});
QString ReadOdbcIniValue(const QString &section, const QString &key, const QString &defaultValue,
                         const QString &fileName);
// A data source with only its driver (in place of an entry of that name); false for a name
// the installer refuses.
bool RegisterDataSource(const QString &dsn, const QString &driver);

void ListDataSources(QStringList &strings, TDatasourceTypes kinds);
void ListAllDataSources(QStringList &strings);
void ListODBCDrivers(QStringList &list);
bool DataSourceExists(const QString &dsn);
bool DriverInstalled(const QString &driver);
QString GetDSNDriver(const QString &dsn);
// Opens the driver's own set-up for the data source where the driver has one.
void ConfigureDataSource(const QString &dsn);

// Creation: true when registered; raises Exception with the German message otherwise.
bool CreateTransoftDSN(const QString &dsn, const QString &description, QString &dictionary,
                       const QString &searchList, bool readOnly);
bool CreatePervasiveDSN(const QString &dsn, const QString &description, const QString &ddfPath,
                        const QString &dataPath);
bool CreateMSSQLDSN(const QString &dsn, const QString &description, const QString &server,
                    const QString &database);
bool CreateMySQLDSN(const QString &dsn, const QString &description, const QString &server,
                    const QString &database);
bool CreateOracleDSN(const QString &dsn, const QString &description, const QString &server,
                     const QString &database);

// The keys a start writes into the client's data source for the client's database text
// (kind 5: the client's data folder; 2: "server.database" at the first point; 16: the same at
// the last point; 3: the Oracle server), in the setters' order; empty for other kinds and a
// text that names nothing. The connection names the same keys itself (uFilterUtilities), so
// that another program's start that moves the one data source to its own client meanwhile
// does not lead this one to that client.
QList<QPair<QString, QString>> ClientDataSourceKeys(TDatasourceType type, const QString &dsn,
                                                    const QString &clientText);

// Keys of existing data sources; the setters trace and never raise.
void SetTransoftPath(const QString &dsn, const QString &path);
void SetTransoftReadOnly(const QString &dsn, bool readOnly);
bool GetTransoftReadOnly(const QString &dsn);
void SetMSSQLDatabase(const QString &dsn, const QString &server, const QString &database);
void SetMSSQLServerDatabase(const QString &dsn, const QString &serverAndDatabase);
void SetMySQLDatabase(const QString &dsn, const QString &serverAndDatabase);
void SetORACLEDatabase(const QString &dsn, const QString &server);

// The key names of a data source, in file order (installer API).
QStringList OdbcDataSourceKeys(const QString &dsn);
// Removes one key of a data source (traced when it fails).
void DeleteOdbcIniValue(const QString &dsn, const QString &key);
// True when the driver of the data source has a set-up library with its own dialog.
bool DriverHasSetupDialog(const QString &dsn);
