// The one error path of event-loop callbacks: trace, German message, silent abort.
#include "platform/Guard.h"

#include "common/TestSupport.h"
#include "common/TraceCollector.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

namespace {

TEST(GuardTest, ShowsTheMessageAndTraces)
{
    TestSupport::TraceCollector traces;
    // The exception does not leave RunGuarded: it becomes the result false, the dialog shows the
    // bare message, and the trace line puts the name of the action in front.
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

TEST(GuardTest, AbortIsSilent)
{
    // Abort() ends the action as well, so the result is false, but no dialog follows; a callback
    // that simply returns gives true.
    EXPECT_FALSE(RunGuarded(nullptr, QStringLiteral("x"), [] { Abort(); }));
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    EXPECT_TRUE(RunGuarded(nullptr, QStringLiteral("x"), [] {}));
}

} // namespace
