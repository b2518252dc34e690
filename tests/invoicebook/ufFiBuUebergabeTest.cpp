#include "invoicebook/forms/ufFiBuUebergabe.h"

#include "UebergabeDaten.h"
#include "UebergabeUmgebung.h"
#include "common/TestSupport.h"
#include "foundation/uMorvekBasisInfos.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuSchnittstelle.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "platform/Dialogs.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cerrno>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace UebergabeUmgebung;

namespace {

// Client 5 keeps its data in the test's interface folder.
class FiBuUebergabeFormTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!env.Open(u"sqlite"_s))
            GTEST_FAIL() << "no SQLite";
        auto client = std::make_unique<TMandantenListItem>();
        client->Nummer = 5;
        client->Pfad = env.dir;
        MandantenList().Add(std::move(client));
        firma = UebergabeDaten::Firmeneintrag(1);
        liste.Uebertragen = [this](int lfdNr, const QString &kuerzel) {
            uebertragen.append(lfdNr);
            EXPECT_EQ(kuerzel, kKuerzel);
        };
        liste.Neuladen = [this] {
            ++neugeladen;
            messagesAtReload = int(TestSupport::Responder().messages.size());
        };
    }
    void TearDown() override { ResetMorvekBasisInfos(); }

    TUmgebung env;
    std::unique_ptr<TFirmenListItem> firma;
    TUebergabeListe liste;
    QList<int> uebertragen;
    int neugeladen = 0;
    int messagesAtReload = -1;
};

TEST_F(FiBuUebergabeFormTest, RunTellsTheListBeforeTheSuccessMessage)
{
    const QList<int> heads = env.Insert(1);
    EXPECT_TRUE(sbToFibuClick(nullptr, env.db, *firma, 5, liste));
    EXPECT_EQ(uebertragen, heads);
    EXPECT_EQ(neugeladen, 1);
    // the confirmation came before, the success message after the reload
    EXPECT_EQ(messagesAtReload, 1);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 2);
    EXPECT_TRUE(TestSupport::Responder().messages[1].text.startsWith(
        u"Die Buchungen wurden in die Schnittstellendateien "_s));
    EXPECT_EQ(env.File(sdBuchungen), goldenLauf1(sdBuchungen));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FiBuUebergabeFormTest, FailedRunIsShownOnceAndLeavesTheList)
{
    env.Insert(1);
    TFiBuSchnittstelle::SetWriteHook([](TSchnittstelle, int, const char *, qint64) -> qint64 {
        errno = ENOSPC;
        return -1;
    });
    EXPECT_FALSE(sbToFibuClick(nullptr, env.db, *firma, 5, liste));
    EXPECT_TRUE(uebertragen.isEmpty());
    EXPECT_EQ(neugeladen, 0);
    const QList<TRecordingResponder::Shown> &shown = TestSupport::Responder().messages;
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].type, mtError);
    EXPECT_TRUE(shown[1].text.startsWith(
        u"Die Übergabe an die FiBu wurde abgebrochen, es wurde nichts übertragen."_s));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FiBuUebergabeFormTest, DeclinedRunTellsNothing)
{
    env.Insert(1);
    TestSupport::Responder().answers = {mrNo};
    EXPECT_FALSE(sbToFibuClick(nullptr, env.db, *firma, 5, liste));
    EXPECT_TRUE(uebertragen.isEmpty());
    EXPECT_EQ(neugeladen, 0);
    EXPECT_FALSE(QFile::exists(SchnittstellenDatei(env.dir, sdBuchungen)));
}

} // namespace
