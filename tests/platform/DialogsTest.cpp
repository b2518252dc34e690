#include "common/TestSupport.h"
#include "common/TraceCollector.h"

#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

namespace {

TEST(DialogsTest, RecordingResponderAnswersFromQueueThenDefault)
{
    auto &r = TestSupport::Responder();
    r.answers = {mrNo};
    EXPECT_EQ(MessageDlg(QStringLiteral("Löschen?"), mtConfirmation, mbYesNo), mrNo);
    EXPECT_EQ(MessageDlg(QStringLiteral("Noch einmal?"), mtConfirmation, mbYesNo), mrYes);
    EXPECT_EQ(MessageDlg(QStringLiteral("Fehler"), mtError, mbOK), mrOk);
    ASSERT_EQ(r.messages.size(), 3);
    EXPECT_EQ(r.messages[0].text, QStringLiteral("Löschen?"));
    EXPECT_EQ(r.messages[2].type, mtError);
}

TEST(DialogsTest, WithoutResponderQuestionsGetTheCarefulAnswer)
{
    const auto restore = qScopeGuard([] { SetDialogResponder(&TestSupport::Responder()); });
    SetDialogResponder(nullptr);
    const std::pair<TMsgDlgButtons, int> cases[] = {
        {mbYesNo, mrNo},
        {mbYesNoCancel, mrCancel},
        {mbOKCancel, mrCancel},
        {mbAbort | mbRetry | mbIgnore, mrAbort},
        {mbOK, mrOk},
        {mbYes, mrYes},
        {0, mrOk},
    };
    for (const auto &[buttons, expected] : cases) {
        TestSupport::ExpectQtWarning(QStringLiteral("Löschen?")); // on standard error
        EXPECT_EQ(MessageDlg(QStringLiteral("Löschen?"), mtConfirmation, buttons), expected)
            << buttons;
    }
    EXPECT_TRUE(PromptOpenFileName({}).isEmpty());
    EXPECT_TRUE(PromptDirectory(QStringLiteral("Ordner"), QStringLiteral("/")).isEmpty());
    EXPECT_FALSE(PromptPrinterSetup());
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

TEST(DialogsTest, RunGuardedShowsTheMessageAndTraces)
{
    TestSupport::TraceCollector traces;
    const bool ok = RunGuarded(nullptr, QStringLiteral("Speichern"), [] {
        throw EConvertError(QStringLiteral("Der Betrag ist ungültig."));
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{QStringLiteral("Der Betrag ist ungültig.")});
    ASSERT_EQ(traces.Lines().size(), 1u);
    EXPECT_EQ(traces.Lines()[0].kind, 11);
    EXPECT_TRUE(traces.Lines()[0].text.startsWith(QStringLiteral("Speichern: ")));
}

TEST(DialogsTest, RunGuardedAbortIsSilent)
{
    EXPECT_FALSE(RunGuarded(nullptr, QStringLiteral("x"), [] { Abort(); }));
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    EXPECT_TRUE(RunGuarded(nullptr, QStringLiteral("x"), [] {}));
}

TEST(DialogsTest, ExceptionKnowsWhereItWasRaised)
{
    try {
        throw EConvertError(QStringLiteral("x"));
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Location().contains(QStringLiteral("DialogsTest.cpp:")));
        EXPECT_STREQ(e.ClassName(), "EConvertError");
    }
}

} // namespace
