#pragma once

// The invoice book's start up to its first window, as steps without widgets: the settings
// store, the hand-over and the client unit; the start settings; the client adjustment; the
// company of the last run. The windows of the start (splash, the forms of the client
// adjustment, company choice) are shown by invoicebook/forms/StartupWindows.h, which runs
// these steps in order.
//
// Settings: the machine file is Lumerant.INI, placed as foundation/uProgramStart says.
//
// Main thread only.

#include "foundation/uProgramStart.h"
#include "foundation/uSQL.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <vector>

class TDatabase;
class TFirmenListItem;

// The program's settings section and the suite's clients section.
QString LumerantSection();        // "MORVEK software AG\Lumerantis"
QString LumerantClientsSection(); // "MORVEK software AG\Mandanten"
// The program module whose start right the login tests.
inline constexpr int LumerantModuleCode = 5;

// Where and how the program was started.
using TStartEnvironment = TProgramStartEnvironment;
// The running process's: its executable, command line and MORVEK_CONFIG_DIR.
inline TStartEnvironment ProcessStartEnvironment()
{
    return ProcessProgramStartEnvironment();
}

// Before any window: the settings store, the hand-over (file or parameters) and the client
// unit (driver manager, server directory, "-DoNotChangeDSN"). May end the program
// (EProgramExit) after its message.
void StartUnits(const TStartEnvironment &env);

// The settings read once the splash shows: the per-user settings mode, the values a fresh
// installation gets (also when the first parameter is "register"), the service switch.
void ReadStartSettings(const QStringList &arguments);

// The client adjustment with the program's sections and module (AdjustToMandant); false
// when the user gave no database text for the client.
bool AdjustLumerantClient();

// The message for a start whose client data the user did not give.
QString NoClientDataMessage(TDatasourceType type);

// The master-data units the program reads through (companies, tax keys, payment terms,
// accounts, cost objects), opened on the program's connection. They stay open while the
// object lives and are closed in the opposite order when it goes (or at Close). Assigning
// another object closes the units this one held: Close before opening them again.
class TMasterDataUnits
{
public:
    TMasterDataUnits() = default;
    TMasterDataUnits(TMasterDataUnits &&other) noexcept;
    TMasterDataUnits &operator=(TMasterDataUnits &&other) noexcept;
    TMasterDataUnits(const TMasterDataUnits &) = delete;
    TMasterDataUnits &operator=(const TMasterDataUnits &) = delete;
    ~TMasterDataUnits();

    void Close();

private:
    friend TMasterDataUnits OpenMasterDataUnits(TDatabase &db,
                                                const std::function<void(const QString &)> &status);
    std::vector<void (*)()> m_opened;
};

// Opens the master-data units on db for the financial accounting with the program's
// section, each after its status text ("Firmenstamm öffnen", ...) and a trace of its
// name, and sets the general-ledger filter (no class 9, no day accounts). The one start
// sequence of the program, its tests, its screenshots and its benchmarks. status may be
// empty.
[[nodiscard]] TMasterDataUnits
OpenMasterDataUnits(TDatabase &db, const std::function<void(const QString &)> &status = {});

// Opens the tax-key, payment-term, account and cost-object units on db again, which
// drops what they read and cached: the next reads ask the database anew (after a read
// failed, or to see master data changed meanwhile).
void RefreshMasterDataUnits(TDatabase &db);

// The company of this user's last run ("_Firma"); nullptr when it is not in the client's
// list, the setting is no number or the user lacks the start right for it (traced).
TFirmenListItem *RestoreCompany();
// Remembers the company for the next start.
void StoreCompany(int firma);
