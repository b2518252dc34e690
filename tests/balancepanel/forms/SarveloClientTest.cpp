// The balance host's client: with the suite's hand-over file it opens the demo client's
// database and the engine computes its balance columns from it; without one it says why.

#include "balancepanel/forms/SarveloClient.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/uSarveloPickers.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "common/DemoClientCopy.h"
#include "common/ProgramServicesProbe.h"
#include "common/TestSupport.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uKardoCFG.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "makedemo/DemoBalanceReports.h"
#include "makedemo/DemoClient.h"
#include "platform/ProgressSink.h"
#include "ui/ufUpdateProgress.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtWidgets/QLabel>

#include <cmath>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The demo client (the host's start takes its settings file).
QString makeDemo(const QString &name)
{
    const QString root = TestSupport::FreshDir(name);
    DemoClient::TOptions options;
    options.PrivateOdbc = false;
    options.Invoices = {{1, 1}};
    options.Reports = false;
    QString error;
    EXPECT_TRUE(TestSupport::MakeDemoClient(root, options, &error)) << error.toStdString();
    return root;
}

} // namespace

TEST(SarveloClientTest, TheHandedOverClientsDatabaseFillsTheBalanceColumns)
{
    const auto reset = qScopeGuard([] {
        SetCurrentUser(nullptr);
        ResetKardoCFG();
        ResetRegistry();
    });
    const QString root = makeDemo(u"sarveloclient"_s);
    const QString cfg = root + u"/Sarvelo.CFG"_s;
    TestSupport::WriteFile(cfg, "p010=ADMIN\r\np001=1\r\np011=1\r\n");
    QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner);

    RegisterBalancePanelClasses();
    InitBalancePanel();
    const QStringList reports =
        DemoClient::WriteDemoBalanceReports(TestSupport::FreshDir(u"sarveloclient-berichte"_s));
    ASSERT_FALSE(reports.isEmpty());

    TSarveloClient client;
    DemoClient::StartSarvelo(root, {cfg});
    ASSERT_TRUE(client.Connect()) << client.Reason().toStdString();
    ASSERT_NE(client.Database(), nullptr);
    EXPECT_EQ(CurrentMandant(), 1);
    EXPECT_FALSE(QFile::exists(cfg)) << "the hand-over file is taken once";

    // the balance sheet's period columns read the demo's balances
    TBalanceGrid grid;
    grid.LoadFromFile(reports.at(0));
    TestSupport::Responder().Reset();
    const TBalanceCalcResult result = grid.UpdateGridData(false, false);
    EXPECT_EQ(result.Outcome, TBalanceCalcOutcome::Completed);
    EXPECT_TRUE(BalanceCalcMessages(result).isEmpty())
        << BalanceCalcMessages(result).join(u" | "_s).toStdString();
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
    int values = 0;
    for (int c = 1; c < grid.ColCount(); ++c) {
        if (!qobject_cast<TColObjRange *>(grid.GetColObject(c)))
            continue;
        for (int r = 1; r < grid.RowCount(); ++r) {
            const TCellObject *cell = grid.GetCellObject(c, r);
            EXPECT_EQ(cell->ErrorCode, 0) << "column " << c << " row " << r;
            if (cell->HasValue && std::isfinite(cell->Value) && cell->Value != 0)
                ++values;
        }
    }
    EXPECT_GT(values, 0);
}

TEST(SarveloClientTest, WithoutAHandedOverUserItSaysWhy)
{
    const auto reset = qScopeGuard([] {
        SetCurrentUser(nullptr);
        ResetKardoCFG();
        ResetRegistry();
    });
    const QString root = makeDemo(u"sarveloclient-ohne"_s);
    DemoClient::StartSarvelo(root, {});
    SetCurrentUser(nullptr);
    TSarveloClient client;
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.Database(), nullptr);
    EXPECT_EQ(client.Reason(), u"Es wurde kein Benutzer übergeben."_s);
}

// The host's start installs the services every program installs, through the one start the
// programs share (a service added there reaches the host too): the dialogs answered by Qt's
// message boxes, the set-up forms, the shared progress window as the display of every long run
// (the calculation, a sort, a print, the workbook transfer); then the engine's own: the
// program's host of the grids with the password question and the printing.
TEST(SarveloClientTest, TheHostsStartInstallsEveryProgramService)
{
    const auto restore = qScopeGuard([] { UninstallSarveloPickers(); });
    SetBalanceGridHost(nullptr);
    const TestSupport::ProgramServicesSeen seen =
        TestSupport::ProgramServicesAfter(InstallSarveloHost);
    EXPECT_EQ(seen.missing, QStringList());
    EXPECT_NE(dynamic_cast<TfUpdateProgress *>(seen.progress.get()), nullptr);
    const auto host = std::dynamic_pointer_cast<TBalanceFormsHost>(BalanceGridHost());
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->Services().Password);
    EXPECT_TRUE(host->Services().Printing);
}
