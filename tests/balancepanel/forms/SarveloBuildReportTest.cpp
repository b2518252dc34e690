// The balance host on the demo client with its database, driven by the controls' names as a
// user would: a new cost-type row picks a cost centre through the master data's picker, and
// a new plan column lists the client's plans.

#include "balancepanel/forms/SarveloClient.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/uSarveloPickers.h"
#include "balancepanel/forms/ufKonteneingabe.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "balancepanel/uSarveloVarG.h"
#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uKardoCFG.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "makedemo/DemoClient.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/forms/ufKontenselektion.h"
#include "masterdata/uBalancePanelDefs.h"

#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <memory>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using namespace TestSupport;

namespace {

using Step = DialogScript::Step;

// The demo client is made once for the suite (it costs seconds under the sanitizers); each
// test opens its database through a hand-over file, as every test starts as a fresh program.
class SarveloDemoTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        root = FreshDir(u"sarvelobuild"_s);
        DemoClient::TOptions options;
        options.PrivateOdbc = false;
        options.Invoices = {{1, 1}};
        options.Reports = false;
        QString error;
        made = DemoClient::Make(root, options, &error);
        ASSERT_TRUE(made) << error.toStdString();
    }

    void SetUp() override
    {
        ASSERT_TRUE(made);
        DemoClient::UseSarveloSettings(root);
        const QString cfg = root + u"/Sarvelo.CFG"_s;
        WriteFile(cfg, "p010=ADMIN\r\np001=1\r\np011=1\r\n");
        QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner);
        RegisterBalancePanelClasses();
        InitBalancePanel();
        client = std::make_unique<TSarveloClient>();
        ASSERT_TRUE(client->Connect({cfg})) << client->Reason().toStdString();
        Responder().Reset();
        InstallBalancePanelForms();
        InstallBalancePrinting();
        InstallSarveloPickers();
    }

    void TearDown() override
    {
        UninstallSarveloPickers();
        client.reset();
        SetCurrentUser(nullptr);
        ResetKardoCFG();
        ResetRegistry();
    }

    // Triggers the host's action by name, the dialogs it opens driven by the steps.
    QStringList trigger(TfMainSarvelo &w, const QString &name, QList<Step> steps)
    {
        auto *action = w.findChild<QAction *>(name);
        EXPECT_NE(action, nullptr) << name.toStdString();
        if (!action)
            return {};
        DialogScript script(std::move(steps));
        action->trigger();
        return script.Seen();
    }

    static int Year() { return QDate::currentDate().year(); }

    static inline QString root;
    static inline bool made = false;
    std::unique_ptr<TSarveloClient> client;
};

// The first cost centre (record kind 1) the engine's cache holds.
const TKSTListItem *firstCostCentre()
{
    const TKSTList &cache = CostObjectCache();
    for (int i = 0; i < cache.Count(); ++i)
        if (cache.Items(i)->Satzart == 1)
            return cache.Items(i);
    return nullptr;
}

TEST_F(SarveloDemoTest, TheRowDialogPicksACostCentreAndThePlanDialogListsTheClientsPlans)
{
    TfMainSarvelo w;
    w.show();
    const TKSTListItem *centre = firstCostCentre();
    ASSERT_NE(centre, nullptr) << "the demo's cost centres are in the engine's cache";

    // a cost-type row: the picker button shows and its choice lands in the field
    bool pickerShown = false;
    QString picked, named;
    const QStringList seen =
        trigger(w, u"acInsertRow_ptKOA"_s, {[&](QDialog *d) {
                    auto *button = child<QToolButton>(d, u"sbSelectKST"_s);
                    pickerShown = button && button->isVisible();
                    DialogScript picker({[&](QDialog *p) {
                        auto *list = qobject_cast<TfKontenselektion *>(p);
                        ASSERT_NE(list, nullptr);
                        list->SetKontoNr(centre->KST);
                        list->dblDataKey_Enter();
                    }});
                    click(d, u"sbSelectKST"_s);
                    EXPECT_EQ(picker.Seen(), QStringList{u"TfKSTKTRSelektion"_s});
                    picked = child<QLineEdit>(d, u"edKST"_s)->text();
                    named = child<QPushButton>(d, u"pnlKST"_s)->text();
                    click(d, u"btOK"_s);
                }});
    EXPECT_EQ(seen, QStringList{u"TfRowObjKOA"_s});
    EXPECT_TRUE(pickerShown);
    EXPECT_EQ(picked, RangeAccountText(centre->KST));
    EXPECT_EQ(named.trimmed(), centre->Bezeichnung);
    TRowObject *row = w.Grid().GetRowObject(w.Grid().Row());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->PanelType(), ptKOA);
    EXPECT_EQ(row->Accounts2(), picked);

    // a plan column: the combo lists the plans of the client's database
    TResultList plans;
    uSarveloVarG::GetPlan(plans);
    ASSERT_GT(plans.Count(), 0);
    QStringList expected;
    for (int i = 0; i < plans.Count(); ++i)
        expected << plans.Items(i)->AccountName;
    EXPECT_TRUE(expected.contains(u"Budget %1"_s.arg(Year())))
        << expected.join(u", "_s).toStdString();
    QStringList listed;
    trigger(w, u"acInsertColumn_TColObjPlan"_s, {[&](QDialog *d) {
                listed = entries(child<QComboBox>(d, u"cbPlan"_s));
                d->reject();
            }});
    EXPECT_EQ(listed, expected);

    // without the installation the button is hidden and the list empty
    UninstallSarveloPickers();
    trigger(w, u"acEditRow"_s, {[&](QDialog *d) {
                EXPECT_FALSE(child<QToolButton>(d, u"sbSelectKST"_s)->isVisible());
                d->reject();
            }});
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

} // namespace
