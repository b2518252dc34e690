// The dialog seam: the recording responder of the tests and the headless default.
#include "common/TestSupport.h"

#include "platform/Dialogs.h"

#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

namespace {

TEST(DialogsTest, RecordingResponderAnswersFromQueueThenDefault)
{
    auto &r = TestSupport::Responder();
    // One answer is queued, so the first question gets mrNo; the later two fall back to the
    // default, mrYes for Yes/No and mrOk for a lone OK.
    r.answers = {mrNo};
    EXPECT_EQ(MessageDlg(QStringLiteral("Löschen?"), mtConfirmation, mbYesNo), mrNo);
    EXPECT_EQ(MessageDlg(QStringLiteral("Noch einmal?"), mtConfirmation, mbYesNo), mrYes);
    EXPECT_EQ(MessageDlg(QStringLiteral("Fehler"), mtError, mbOK), mrOk);
    ASSERT_EQ(r.messages.size(), 3);
    EXPECT_EQ(r.messages[0].text, QStringLiteral("Löschen?"));
    EXPECT_EQ(r.messages[2].type, mtError);
}

// A forwarding responder passes each request on to the responder it was installed over,
// with that one installed meanwhile, and puts it back when it goes.
TEST(DialogsTest, ForwardingResponderPassesRequestsOnAndRestoresTheOuterOne)
{
    auto &r = TestSupport::Responder();
    r.answers = {mrNo};
    struct Counting : TForwardingResponder
    {
        int passed = 0;
        IDialogResponder *during = nullptr;
        void PassOn(const std::function<void()> &request) override
        {
            ++passed;
            TForwardingResponder::PassOn([&] {
                // Read inside the lambda, because the outer responder is installed only while the
                // base class runs it; before that call this object would be found.
                during = DialogResponder();
                request();
            });
        }
    };
    {
        // Construction installs it and the end of the block takes it out again.
        Counting forwarding;
        EXPECT_EQ(DialogResponder(), &forwarding);
        EXPECT_EQ(MessageDlg(QStringLiteral("Speichern?"), mtConfirmation, mbYesNo), mrNo);
        EXPECT_EQ(PromptDirectory(QStringLiteral("Ordner"), QString()), QString());
        EXPECT_EQ(forwarding.passed, 2);
        EXPECT_EQ(forwarding.during, &r);
        EXPECT_EQ(DialogResponder(), &forwarding);
    }
    EXPECT_EQ(DialogResponder(), &r);
    EXPECT_EQ(r.Texts(), QStringList{QStringLiteral("Speichern?")});
}

TEST(DialogsTest, WithoutResponderQuestionsGetTheCarefulAnswer)
{
    // Puts the recording responder back however the test is left, since later tests count on it.
    const auto restore = qScopeGuard([] { SetDialogResponder(&TestSupport::Responder()); });
    SetDialogResponder(nullptr);
    // Cancel goes before No, and No or Abort before the buttons that go ahead. A lone button is
    // its own answer, and an empty set counts as OK.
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
        // Must be announced before the call, which reports the unanswered question as a Qt
        // warning.
        TestSupport::ExpectQtWarning(QStringLiteral("Löschen?")); // on standard error
        EXPECT_EQ(MessageDlg(QStringLiteral("Löschen?"), mtConfirmation, buttons), expected)
            << buttons;
    }
    EXPECT_TRUE(PromptOpenFileName({}).isEmpty());
    EXPECT_TRUE(PromptDirectory(QStringLiteral("Ordner"), QStringLiteral("/")).isEmpty());
    EXPECT_FALSE(PromptPrinterSetup());
    // The recording responder saw nothing while it was not installed.
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

} // namespace
