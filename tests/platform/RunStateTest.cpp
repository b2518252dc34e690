// The one reset of the run's state: plain structs start afresh, states with their own
// Reset() run it, latest used first, and references stay valid.
#include "platform/RunState.h"

#include "common/TestSupport.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

namespace {

// Has no Reset() of its own, so a reset has to bring back these member initialisers.
struct TPlainState
{
    int mandant = 0;
    QString datasource = QStringLiteral("Reporting");
    QStringList users;
};

// The log lives outside the states under test, so resetting them does not wipe the record of their
// order.
QStringList &resetLog()
{
    static QStringList log;
    return log;
}

struct TFirstOwnReset
{
    int socket = -1;
    void Reset()
    {
        resetLog() << QStringLiteral("first");
        socket = -1;
    }
};

struct TLaterOwnReset
{
    bool open = false;
    void Reset()
    {
        resetLog() << QStringLiteral("later");
        open = false;
    }
};

struct TReachedDuringReset
{
    int value = 5;
};

struct TReachingOwnReset
{
    void Reset() { RunState<TReachedDuringReset>().value = 6; }
};

TEST(RunStateTest, ResetGivesEveryStateItsStartAndKeepsReferences)
{
    // The reference is taken before the reset and read after it, so the reset must renew the
    // object in place.
    TPlainState &state = RunState<TPlainState>();
    state.mandant = 12;
    state.datasource = QStringLiteral("KardoMySQL");
    state.users << QStringLiteral("ADMIN");

    ResetRunState();
    EXPECT_EQ(&RunState<TPlainState>(), &state);
    EXPECT_EQ(state.mandant, 0);
    EXPECT_EQ(state.datasource, QStringLiteral("Reporting"));
    EXPECT_TRUE(state.users.isEmpty());
}

TEST(RunStateTest, OwnResetRunsLatestUsedFirst)
{
    RunState<TFirstOwnReset>().socket = 7;
    RunState<TLaterOwnReset>().open = true;
    // The log is static and keeps entries from earlier resets, which would spoil the comparison of
    // the order.
    resetLog().clear();

    ResetRunState();
    EXPECT_EQ(resetLog(), (QStringList{QStringLiteral("later"), QStringLiteral("first")}));
    EXPECT_EQ(RunState<TFirstOwnReset>().socket, -1);
    EXPECT_FALSE(RunState<TLaterOwnReset>().open);
}

TEST(RunStateTest, ResetMayReachAStateNotUsedBefore)
{
    RunState<TReachingOwnReset>();
    ResetRunState(); // registers TReachedDuringReset while resetting
    EXPECT_EQ(RunState<TReachedDuringReset>().value, 6);
    // TReachedDuringReset was registered last, so it goes back to 5 first and TReachingOwnReset
    // then writes 6. The opposite order would leave 5.
    ResetRunState();
    EXPECT_EQ(RunState<TReachedDuringReset>().value, 6); // reset first, then reached again
}

} // namespace
