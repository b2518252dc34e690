#pragma once

// The product-dependent constants of the balance-panel engine, fixed when the engine is
// initialised (InitBalancePanelSettings, called by InitBalancePanel): the settings section
// under which the product keeps its settings, the client section, and the texts and series
// colours of the engine's charts. They depend on the report product kind, which nothing
// changes after the start. No routine of the engine reads them; the host opens its client's
// database with the sections (balancepanel/forms/SarveloClient), and charts take the texts.

#include "masterdata/uBalancePanelDefs.h"
#include "reportengine/ucInvoiceUtils.h"

#include <QtCore/QString>

#include <array>

struct TBalancePanelSettings
{
    // The report product kind (repFiBu unless the host says otherwise).
    TReportType ProductKind = repFiBu;
    // "MORVEK software AG\Sarvelo" and its kin, by product kind.
    QString SettingsBasePath;
    // The same path, as the panel definitions name it.
    QString SettingsKey;
    // The client settings section.
    QString ClientSectionPath;
    // The chart texts for the total and for the rest.
    QString ChartTotalText;
    QString ChartOthersText;
    std::array<TColor, 9> ChartColors{};
};

// The settings section of a product kind ("MORVEK software AG\Sarvelo" and its kin).
QString BalancePanelSettingsPath(TReportType ProductKind);
// The engine's settings of this process (empty before the initialisation).
const TBalancePanelSettings &BalancePanelSettings();
// Sets them for the product kind; also limits the recent-file list to nine entries.
void InitBalancePanelSettings(TReportType ProductKind);
// Empties them again (the end of the engine; tests).
void ResetBalancePanelSettings();
