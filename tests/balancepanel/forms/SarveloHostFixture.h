#pragma once

// The host window's tests: the engine and its forms installed, the demo's three balance
// reports written into a fresh folder, the host's actions by object name.

#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "makedemo/DemoBalanceReports.h"

#include <QtCore/QStringList>
#include <QtGui/QAction>

#include <gtest/gtest.h>

// What every test of the host window starts from: no answers left from the test before, the
// window's settings (the sign warning, the recent files) in a folder of the test's own (a file
// beside the test program would be shared by the suites running at once and would outlive the
// run), and the engine's classes, forms and printing installed.
inline void PrepareSarveloHost()
{
    TestSupport::Responder().Reset();
    TestSupport::InitSettingsIn(TestSupport::FreshDir(QStringLiteral("sarvelo-settings")),
                                QStringLiteral("Sarvelo"));
    RegisterBalancePanelClasses();
    InitBalancePanel();
    InstallBalancePanelForms();
    InstallBalancePrinting();
}

class SarveloHostFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        PrepareSarveloHost();
        folder = TestSupport::FreshDir(QStringLiteral("sarvelo"));
        files = DemoClient::WriteDemoBalanceReports(folder);
    }

    QAction *action(TfMainSarvelo &w, const QString &name)
    {
        auto *a = w.findChild<QAction *>(name);
        EXPECT_NE(a, nullptr) << name.toStdString();
        return a;
    }

    QString folder;
    QStringList files;
};
