/*
 * Checks the conversion between calendar values and a TDateTime, which counts days from 30.12.1899
 * and holds the time of day as the fraction of a day. Encoding and decoding run over one table, so
 * the two must agree in both directions. The last two tests replace the clock through
 * SetNowProvider, whose setting outlives the call, and hand over an empty provider so that the
 * real clock is back before they go on.
 */
#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

namespace {

struct DateCase
{
    int y, m, d;
    double serial;
};

TEST(DateTimeTest, EncodesDaysSinceEpoch)
{
    const DateCase cases[] = {
        {1899, 12, 30, 0},   {1899, 12, 31, 1},     {1900, 1, 1, 2},
        {2000, 1, 1, 36526}, {2024, 12, 31, 45657}, {1899, 12, 29, -1},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.serial, y, m, d);
        // One number compares the three parts at once: 1 January 2000 becomes 20000101.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
}

TEST(DateTimeTest, RejectsInvalidDates)
{
    TDateTime v = 0;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1, v));
    EXPECT_THROW(EncodeDate(2024, 4, 31), EConvertError);
}

TEST(DateTimeTest, TimeFractionAndWeekday)
{
    const TDateTime t = EncodeDate(2024, 12, 31) + EncodeTime(18, 30, 15, 250);
    int h, mi, s, ms;
    DecodeTime(t, h, mi, s, ms);
    EXPECT_EQ(h, 18);
    EXPECT_EQ(mi, 30);
    EXPECT_EQ(s, 15);
    EXPECT_EQ(ms, 250);
    // Days count from Sunday as 1, so a Tuesday gives 3 and a Saturday 7.
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 12, 31)), 3); // Tuesday
    EXPECT_EQ(DayOfWeek(0), 7);                        // 30.12.1899 was a Saturday
}

TEST(DateTimeTest, IncMonthClampsTheDay)
{
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 1, 31), 1), EncodeDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 3, 15), -3), EncodeDate(2023, 12, 15));
}

TEST(DateTimeTest, QtConversionsKeepEmptyAsZero)
{
    // Day 0 is a real date for EncodeDate, but the Qt conversions take it as no date.
    EXPECT_FALSE(ToQDate(0).isValid());
    EXPECT_EQ(FromQDate(QDate()), 0);
    EXPECT_EQ(ToQDate(EncodeDate(2024, 5, 6)), QDate(2024, 5, 6));
    EXPECT_DOUBLE_EQ(FromQDateTime(QDateTime(QDate(2024, 5, 6), QTime(12, 0))),
                     EncodeDate(2024, 5, 6) + 0.5);
}

TEST(DateTimeTest, NowCanBePinned)
{
    SetNowProvider([] { return EncodeDate(2025, 3, 4) + 0.25; });
    EXPECT_DOUBLE_EQ(Date(), EncodeDate(2025, 3, 4));
    SetNowProvider({});
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

// The clock of how long something takes follows a pinned "now" to the millisecond, so a test
// moves it on; without a pin it is steady and never goes back.
TEST(DateTimeTest, TickCountFollowsAPinnedNowAndIsSteadyOtherwise)
{
    TDateTime now = EncodeDate(2025, 3, 4) + 0.25;
    // The provider holds a reference to now, so adding to now moves the clock without installing
    // it again.
    SetNowProvider([&now] { return now; });
    const qint64 start = TickCount();
    now += 499 / MSecsPerDay;
    EXPECT_EQ(TickCount() - start, 499);
    now += 1 / MSecsPerDay;
    EXPECT_EQ(TickCount() - start, 500);
    SetNowProvider({});
    const qint64 first = TickCount();
    EXPECT_GE(first, 0);
    EXPECT_GE(TickCount(), first);
}

} // namespace
