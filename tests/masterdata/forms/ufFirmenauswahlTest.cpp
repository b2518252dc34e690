// The company selection dialog on the suite's database (SQLite as the indexed-file kind),
// driven offscreen by its controls' names, with the rights of a small installation.
#include "masterdata/forms/ufFirmenauswahl.h"

#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "fixtures/SystemFiles.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uVisionObj.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uMorvekFirmen32.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSection = u"MORVEK software AG\\Lumerantis"_s;
// The invoice book's program in the demo installation's rights.
constexpr int kProgramm = 10;

using TestSupport::child;
using TestSupport::entries;
using TestSupport::ModalRun;
using TestSupport::runModal;

// The assertion returns from this helper alone, so a missing entry marks the test as failed while
// its caller runs on. Setting the index emits the box's change signal, but not the one Qt reserves
// for a user's pick.
void chooseText(QWidget *form, const QString &text)
{
    auto *cbFirma = child<QComboBox>(form, u"cbFirma"_s);
    const int index = cbFirma->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    cbFirma->setCurrentIndex(index);
}

QString shownName(QWidget *form)
{
    return child<QLabel>(form, u"lbFirma"_s)->text();
}

class FirmenauswahlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const QString server = TestSupport::FreshDir(u"firmenauswahl"_s) + u"/server/"_s;
        QString error;
        // The installation has to be on disk before the users and the clients are read from the
        // same directory below.
        ASSERT_TRUE(SystemFiles::WriteDemoInstallation(server, &error)) << error.toStdString();
        SetServerDirectory(server);
        UserList().GetData(server);
        MandantenList().GetData(server);
        SetCurrentMandant(1);
        // A fatal failure in SetUp makes googletest skip the test body, but TearDown still runs,
        // so DoneFirmen32 is then called without InitFirmen32 having been reached.
        if (!engine.Open(u"sqlite"_s, db, builder))
            GTEST_FAIL() << "no database";
        InitFirmen32(kSection, varFiBu, &db);
        ASSERT_NE(GetCompanies(), nullptr);
        // The numbers 1, 2 and 3 that the tests expect in the box rest on this count.
        ASSERT_EQ(GetCompanies()->Count(), 3);
    }
    // Runs before the fixture's members are destroyed, so the database handed to InitFirmen32
    // still exists when the companies are released.
    void TearDown() override { DoneFirmen32(); }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

TEST_F(FirmenauswahlTest, ListsTheClientsCompaniesAndReturnsTheChosenOne)
{
    // nobody logged in: every company can be taken
    TfFirmenauswahl dlg(nullptr, nullptr, false, kProgramm, varFiBu);
    EXPECT_EQ(dlg.windowTitle(), u"Firmenauswahl"_s);
    // Without a list of its own as last argument the dialog works on the shared company list; the
    // last test passes one.
    EXPECT_EQ(dlg.FirmenList, GetCompanies());
    auto *cbFirma = child<QComboBox>(&dlg, u"cbFirma"_s);
    // The box holds the company numbers as text and the name goes to the label, so chooseText is
    // given "3" and not a name.
    EXPECT_EQ(entries(cbFirma), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    EXPECT_EQ(cbFirma->currentText(), u"1"_s);
    EXPECT_EQ(shownName(&dlg), u"Brenner Metallbau"_s);

    const ModalRun run = runModal(dlg, [&](TfFirmenauswahl &d) {
        chooseText(&d, u"3"_s);
        EXPECT_EQ(shownName(&d), u"Schäfer Holzhandel"_s);
        child<QPushButton>(&d, u"btOK"_s)->click();
    });
    EXPECT_EQ(run.result, QDialog::Accepted);
    ASSERT_NE(dlg.fResult, nullptr);
    EXPECT_EQ(dlg.fResult->Firmennummer, 3);
    EXPECT_EQ(dlg.fResult, GetCompanies()->ItemOf(3));
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

TEST_F(FirmenauswahlTest, PreselectsTheGivenCompanyByItsNumber)
{
    // Number 9 is none of the listed numbers 1 to 3, so the dialog has to fall back to its first
    // entry, company 1.
    TFirmenListItem stranger; // a company the list no longer holds
    stranger.Firmennummer = 9;
    const struct
    {
        const char *what;
        TFirmenListItem *firma;
        QString selected;
        QString name;
    } cases[] = {
        {"in the list", GetCompanies()->ItemOf(2), u"2"_s, u"Hofmann Elektrotechnik KG"_s},
        {"no longer in the list", &stranger, u"1"_s, u"Brenner Metallbau"_s},
        {"none", nullptr, u"1"_s, u"Brenner Metallbau"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TfFirmenauswahl dlg(nullptr, c.firma, false, kProgramm, varFiBu);
        EXPECT_EQ(child<QComboBox>(&dlg, u"cbFirma"_s)->currentText(), c.selected);
        EXPECT_EQ(shownName(&dlg), c.name);
    }
}

TEST_F(FirmenauswahlTest, AlleGivesNoCompany)
{
    // The third argument appends "alle" behind the numbers. Company 2 is preset so that the null
    // result further down must come from choosing "alle" and not from a dialog that began without
    // a company.
    TfFirmenauswahl dlg(nullptr, GetCompanies()->ItemOf(2), true, kProgramm, varFiBu);
    EXPECT_EQ(entries(child<QComboBox>(&dlg, u"cbFirma"_s)),
              (QStringList{u"1"_s, u"2"_s, u"3"_s, u"alle"_s}));
    const ModalRun run = runModal(dlg, [&](TfFirmenauswahl &d) {
        chooseText(&d, u"alle"_s);
        EXPECT_EQ(shownName(&d), QString());
        child<QPushButton>(&d, u"btOK"_s)->click();
    });
    EXPECT_EQ(run.result, QDialog::Accepted);
    // Accepted with a null result means all companies, while Rejected with a null result means
    // cancelled, so a caller has to look at the dialog's result code first.
    EXPECT_EQ(dlg.fResult, nullptr);
}

TEST_F(FirmenauswahlTest, CompanyWithoutTheUsersStartRightCannotBeTaken)
{
    // the clerks' group has rights for companies 1 and 2 of client 1 only
    SetCurrentUser(UserList().ItemOf(u"MEIER"_s));
    TfFirmenauswahl dlg(nullptr, nullptr, false, kProgramm, varFiBu);
    const ModalRun run = runModal(dlg, [&](TfFirmenauswahl &d) {
        // Company 3 is still listed for this user, otherwise chooseText would fail. The right is
        // checked when OK is pressed, which leaves the dialog open with a message and no result.
        chooseText(&d, u"3"_s);
        child<QPushButton>(&d, u"btOK"_s)->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.fResult, nullptr);
        EXPECT_EQ(TestSupport::Responder().Texts(),
                  QStringList{
                      u"Ihre Rechte sind nicht ausreichend, um diese Firma benutzen zu dürfen."_s});

        chooseText(&d, u"2"_s);
        child<QPushButton>(&d, u"btOK"_s)->click();
    });
    EXPECT_FALSE(run.openAfterSteps);
    EXPECT_EQ(run.result, QDialog::Accepted);
    ASSERT_NE(dlg.fResult, nullptr);
    EXPECT_EQ(dlg.fResult->Firmennummer, 2);
    // Still the one message from company 3, so taking company 2 added none.
    EXPECT_EQ(TestSupport::Responder().Texts().size(), 1);
}

TEST_F(FirmenauswahlTest, CancelGivesNoCompany)
{
    TfFirmenauswahl dlg(nullptr, GetCompanies()->ItemOf(2), false, kProgramm, varFiBu);
    // The preset company is already the result before anything is pressed. Cancel therefore has to
    // clear it, or a caller would take the preset for a choice.
    EXPECT_EQ(dlg.fResult, GetCompanies()->ItemOf(2));
    const ModalRun run =
        runModal(dlg, [&](TfFirmenauswahl &d) { child<QPushButton>(&d, u"btCancel"_s)->click(); });
    EXPECT_EQ(run.result, QDialog::Rejected);
    EXPECT_EQ(dlg.fResult, nullptr);
}

TEST_F(FirmenauswahlTest, WithoutCompaniesOnlyCancelIsOffered)
{
    // Used in place of the shared list, which still holds three companies. It is declared before
    // the dialog and so outlives it.
    TFirmenList empty;
    TfFirmenauswahl dlg(nullptr, nullptr, false, kProgramm, varFiBu, &empty);
    EXPECT_EQ(child<QComboBox>(&dlg, u"cbFirma"_s)->count(), 0);
    EXPECT_FALSE(child<QPushButton>(&dlg, u"btOK"_s)->isEnabled());
    EXPECT_EQ(shownName(&dlg), QString());
}

} // namespace
