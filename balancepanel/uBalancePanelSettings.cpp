/*
 * Keeps one settings record for the whole process: initialisation fills it from the product kind,
 * reset puts the defaults back, and readers get a const reference to that same object, so they see
 * both changes.
 */
#include "balancepanel/uBalancePanelSettings.h"

#include "foundation/uWindows.h"

using namespace Qt::Literals::StringLiterals;

namespace {

TBalancePanelSettings &settings()
{
    static TBalancePanelSettings s;
    return s;
}

// The partner product keeps its settings outside the maker's section.
const QString kPartnerSettingsPath = u"Kelbo\\Statistik"_s;

} // namespace

// Reads nothing from the record, so it also works before initialisation; a kind without a case,
// such as repFiBu, gets the default path.
QString BalancePanelSettingsPath(TReportType kind)
{
    switch (kind) {
    case repKSTvsWZ:
    case repWZvsKST:
    case repKOAvsTime:
        return u"MORVEK software AG\\Tavrikon"_s;
    case repPWstat:
        return u"MORVEK software AG\\Dorvane"_s;
    case repKELBO:
        return kPartnerSettingsPath;
    default:
        return u"MORVEK software AG\\Sarvelo"_s;
    }
}

const TBalancePanelSettings &BalancePanelSettings()
{
    return settings();
}

void InitBalancePanelSettings(TReportType ProductKind)
{
    TBalancePanelSettings &s = settings();
    s.ProductKind = ProductKind;
    s.SettingsBasePath = BalancePanelSettingsPath(ProductKind);
    s.SettingsKey = s.SettingsBasePath;
    s.ClientSectionPath = u"MORVEK software AG\\Mandanten"_s;
    s.ChartTotalText = u"Gesamt:"_s;
    s.ChartOthersText = u"Sonstige"_s;
    // A shorter list would still compile and leave the last colours value-initialised.
    if (ProductKind == repPWstat)
        s.ChartColors = {clRed,    clNavy, clWhite, clBlack, clRed,
                         clYellow, clBlue, clLime,  clMaroon};
    else
        s.ChartColors = {clNavy,   clGreen, clMaroon, clBlue, clLime,
                         clYellow, clRed,   clWhite,  clBlack};
    // This lies outside the record, so ResetBalancePanelSettings does not undo it.
    SetHistoryCount(9);
}

void ResetBalancePanelSettings()
{
    // Assigning in place keeps references handed out earlier valid; ProductKind becomes repFiBu
    // again.
    settings() = TBalancePanelSettings();
}
