#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

// The settings store. Despite the registry-like names everything lives in settings files:
// one machine file named after the program and, when switched on, one per-user file in the
// user's application-data folder. Keys that begin with "__" are personal: they go to a
// section of their own per user ("<user>: <section>"), in the per-user file when that is
// on, else in the machine file. A read that finds no value returns the default and writes
// it back unless told not to (only where the key is still missing when the file is changed:
// another program may have written it meanwhile). Every change is made under the file's
// lock on the file as it is then (platform/IniFile.h). Values are 8-bit Windows-1252 text.
//
// Main thread only.

// Where the files lie. Empty members take the running program's values.
struct TRegistrySetup
{
    QString ProgramName; // "Lumerant": the machine file is "Lumerant.INI"
    QString ProgramDir;  // the program's folder (also where the set-up utility is sought)
    QString ConfigDir;   // the machine file's folder when the program's folder is not writable
    QString AppDataDir;  // the user's application-data folder, parent of the per-user file
    QString UserName;    // the logon name
};

// Sets the folders and names and runs SetIniFileName for the machine file. The first
// use of the store without it takes the running program's values.
void InitRegistry(const TRegistrySetup &setup = TRegistrySetup());
// Closes the files and forgets names, flags and the per-user mode (finalisation; tests).
void ResetRegistry();

// Readers and writers.
QByteArray GetHKLocal(const QString &Section, const QString &Key,
                      const QByteArray &Default = QByteArray(), bool NoWriteBack = false);
int GetHKLocalInteger(const QString &Section, const QString &Key, int Default,
                      bool NoWriteBack = false);
bool GetHKLocalBool(const QString &Section, const QString &Key, bool Default,
                    bool NoWriteBack = false);
void SetHKLocal(const QString &Section, const QString &Key, const QByteArray &Value);
void SetHKLocalInteger(const QString &Section, const QString &Key, int Value);
void DeleteHKLocal(const QString &Section, const QString &Key);
// A change the user made and waits to see saved (a dialog's OK): the same as SetHKLocal, but
// one that is not written (a read-only store, a file that cannot be read whole, its lock held
// too long) raises Exception with the German reason, which names the file.
void SetHKLocalChecked(const QString &Section, const QString &Key, const QByteArray &Value);
void SetHKLocalTextChecked(const QString &Section, const QString &Key, const QString &Value);
bool HKLocalSectionExists(const QString &Section);

// A section that belongs to the user as a whole (the recent-file list): it lies in the
// per-user file (the machine file when that mode is off) under its own name, without the
// user-name prefix of personal keys. Its key=value lines in file order.
QList<QPair<QString, QByteArray>> GetHKUserSection(const QString &Section);
// Writes that section anew with Values in their order; nothing when the store is read-only.
// A failed write is traced as every write of the store, and the section is left there.
void SetHKUserSection(const QString &Section, const QList<QPair<QString, QByteArray>> &Values);
// Writes that section anew with what Change makes of its lines as the file holds them at the
// write, all under the file's lock: a list that several programs add to at once (the
// recent-file list) loses none of their lines. Nothing when the store is read-only.
using THKSectionChange = std::function<QList<QPair<QString, QByteArray>>(
    const QList<QPair<QString, QByteArray>> &Values)>;
void UpdateHKUserSection(const QString &Section, const THKSectionChange &Change);

// The same for texts, converted from and to Windows-1252.
QString GetHKLocalText(const QString &Section, const QString &Key, const QString &Default,
                       bool NoWriteBack = false);
void SetHKLocalText(const QString &Section, const QString &Key, const QString &Value);

// Printer and orientation of a print job, stored under Key + ".Name" and Key + ".Orientation".
void GetHKLocalPrinter(const QString &Section, const QString &Key);
void SetHKLocalPrinter(const QString &Section, const QString &Key);

// Set-up and files.
void SetIniFileName(const QString &Name);
void SetUserIniMode(bool PerUser, const QString &SubFolder);
bool CheckIniFile();
bool TryWrite(const QString &FileName);

QString IniFileName();     // the machine file
QString UserIniFileName(); // the per-user file (the machine file when the mode is off)
bool IsIniReadOnly();
bool IsUserIniMode();
// The logon name as the personal sections use it (at most 64 characters, never empty).
QString WindowsUserName();
// The same for the user running this process, without setting the store up (the demo maker
// writes the personal sections of the user who will start the programs).
QString LogonUserName();

// Starts the suite's set-up utility on the machine file; Wait keeps serving the
// window until it has ended. A failed start is shown to the user and gives false.
bool StartSetupUtility(bool Wait);

// The suite asked the Windows registry; here a spreadsheet program counts as installed
// when we can produce its files: the workbook writer is built in, an office suite is
// looked for on the PATH.
bool IsClassRegistered(const QString &Name);
bool IsExcelInstalled();
bool IsOpenOfficeInstalled();

// The program's current printer, as the printing code selects and reads it.
class IPrinterSelection
{
public:
    virtual ~IPrinterSelection() = default;
    virtual QStringList Printers() = 0; // installed printers
    virtual int PrinterIndex() = 0;     // index in Printers(); -1: the system default
    virtual void SetPrinterIndex(int index) = 0;
    virtual int Orientation() = 0; // 0 portrait, 1 landscape
    virtual void SetOrientation(int orientation) = 0;
};
// Keeps the chosen index and orientation; knows no printers itself (the print system's
// list comes with a subclass, ui/QtServices.h).
class TPrinterChoice : public IPrinterSelection
{
public:
    QStringList Printers() override { return {}; }
    int PrinterIndex() override { return m_index; }
    void SetPrinterIndex(int index) override { m_index = index; }
    int Orientation() override { return m_orientation; }
    void SetOrientation(int orientation) override { m_orientation = orientation; }

private:
    int m_index = -1;
    int m_orientation = 0;
};
// nullptr restores the built-in selection, which knows no printers; the program installs
// the print system's (ui/QtServices.h).
void SetPrinterSelection(IPrinterSelection *selection);
IPrinterSelection &PrinterSelection();
