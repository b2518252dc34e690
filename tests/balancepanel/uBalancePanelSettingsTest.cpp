/*
 * Checks the settings that InitBalancePanelSettings fills for a product kind and
 * BalancePanelSettings hands out: the settings paths, the chart texts and the nine chart colours.
 * They are shared state that outlives a test, so each test first creates a SettingsReset, whose
 * destructor clears them again.
 */
#include "balancepanel/uBalancePanelSettings.h"

#include "balancepanel/uBalancePanel.h"
#include "foundation/uWindows.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Done in a destructor, so the shared settings are put back on whichever way a test ends, and a
// later test finds them empty.
struct SettingsReset
{
    ~SettingsReset()
    {
        ResetBalancePanelSettings();
        SetHistoryCount(4);
    }
};

} // namespace

TEST(BalancePanelSettingsTest, PathAndChartColoursByProductKind)
{
    SettingsReset reset;
    // Holds because no earlier test leaves its settings behind.
    EXPECT_TRUE(BalancePanelSettings().SettingsBasePath.isEmpty());
    struct Case
    {
        TReportType kind;
        QString path;
        TColor firstColour;
    };
    const Case cases[] = {
        {repFiBu, u"MORVEK software AG\\Sarvelo"_s, 0x800000},
        {repKSTvsWZ, u"MORVEK software AG\\Tavrikon"_s, 0x800000},
        {repWZvsKST, u"MORVEK software AG\\Tavrikon"_s, 0x800000},
        {repPWstat, u"MORVEK software AG\\Dorvane"_s, 0x0000FF},
        {repUnused, u"MORVEK software AG\\Sarvelo"_s, 0x800000},
        {repKOAvsTime, u"MORVEK software AG\\Tavrikon"_s, 0x800000},
        {repQUV, u"MORVEK software AG\\Sarvelo"_s, 0x800000},
        {repQUV_CTvsCC, u"MORVEK software AG\\Sarvelo"_s, 0x800000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        InitBalancePanelSettings(c.kind);
        const TBalancePanelSettings &s = BalancePanelSettings();
        EXPECT_EQ(s.ProductKind, c.kind);
        EXPECT_EQ(s.SettingsBasePath, c.path);
        EXPECT_EQ(s.SettingsKey, c.path);
        EXPECT_EQ(s.ClientSectionPath, u"MORVEK software AG\\Mandanten"_s);
        EXPECT_EQ(s.ChartColors[0], c.firstColour);
        EXPECT_EQ(s.ChartTotalText, u"Gesamt:"_s);
        EXPECT_EQ(s.ChartOthersText, u"Sonstige"_s);
    }
    // Checked apart from the table: this kind's path does not start with the prefix the others
    // share, and the history count reads 9 afterwards, which the reset sets back to 4.
    InitBalancePanelSettings(repKELBO);
    EXPECT_FALSE(BalancePanelSettings().SettingsBasePath.startsWith(u"MORVEK"_s));
    EXPECT_EQ(HistoryCount(), 9);
}

TEST(BalancePanelSettingsTest, ChartColourTables)
{
    SettingsReset reset;
    InitBalancePanelSettings(repFiBu);
    const std::array<TColor, 9> standard = {0x800000, 0x008000, 0x000080, 0xFF0000, 0x00FF00,
                                            0x00FFFF, 0x0000FF, 0xFFFFFF, 0x000000};
    EXPECT_EQ(BalancePanelSettings().ChartColors, standard);
    InitBalancePanelSettings(repPWstat);
    // Not a reordering of the standard table: 0x0000FF stands at index 0 and again at index 4, and
    // 0x008000 is missing.
    const std::array<TColor, 9> staff = {0x0000FF, 0x800000, 0xFFFFFF, 0x000000, 0x0000FF,
                                         0x00FFFF, 0xFF0000, 0x00FF00, 0x000080};
    EXPECT_EQ(BalancePanelSettings().ChartColors, staff);
}

TEST(BalancePanelSettingsTest, EngineStartSetsTheSettings)
{
    SettingsReset reset;
    InitBalancePanel();
    // The same path as for repFiBu in the table of the first test.
    EXPECT_EQ(BalancePanelSettings().SettingsBasePath, u"MORVEK software AG\\Sarvelo"_s);
}
