// The recording timer on a simulated calendar.
#include "engine/recording_timer.h"

#include <gtest/gtest.h>

#include "platform/kernel/time_source.h"

namespace {

class TimerTest : public ::testing::Test {
protected:
    // 2026-03-01 12:00:00 UTC; the texts count differences, so the zone plays no part.
    static constexpr time_t kNoon = 1772366400;
    PelmoSimulatedTime clock{1000000, kNoon};
    PelmoScopedTimeSource use{&clock};
    PelmoRecordingTimer timer;

    void At(time_t t) { clock.SetCalendar(t); }
    std::string Text() { return std::string(timer.GetStatusText()); }
};

TEST_F(TimerTest, StartsInactiveAtNowWithNoDuration) {
    EXPECT_FALSE(timer.IsActive());
    EXPECT_EQ(timer.GetDuration(), CTimeSpan(0));
    EXPECT_FALSE(timer.IsDue());
    EXPECT_FALSE(timer.HasExpired());
    EXPECT_EQ(Text(), "");
}

TEST_F(TimerTest, StatusTextCountsDownToTheStartThenToTheEnd) {
    timer.SetStartTime(CTime(kNoon + 90));
    timer.SetDuration(60);
    EXPECT_EQ(Text(), "") << "inactive";
    timer.SetActive(TRUE);
    struct Case {
        time_t at;
        const char* text;
        BOOL due, expired;
    } cases[] = {
        {kNoon, "Waiting 00:01:30", FALSE, FALSE},
        {kNoon + 1, "Waiting 00:01:29", FALSE, FALSE},
        {kNoon + 90, "", FALSE, FALSE},  // exactly at the start: neither
        {kNoon + 100, "Rec 00:59:50", TRUE, FALSE},
        {kNoon + 90 + 3600, "", FALSE, FALSE},  // exactly at the end
        {kNoon + 91 + 3600, "", FALSE, TRUE},
    };
    for (const Case& c : cases) {
        At(c.at);
        EXPECT_EQ(Text(), c.text) << c.at - kNoon;
        EXPECT_EQ(timer.IsDue(), c.due) << c.at - kNoon;
        EXPECT_EQ(timer.HasExpired(), c.expired) << c.at - kNoon;
    }
    // Expired stays armed; only the text is empty.
    EXPECT_TRUE(timer.IsActive());
    // The simulated clock's own seconds count too.
    At(kNoon);
    clock.Advance(2000);
    EXPECT_EQ(Text(), "Waiting 00:01:28");
}

TEST_F(TimerTest, HoursAreCountedWithinTheDay) {
    timer.SetStartTime(CTime(kNoon + 25 * 3600));
    timer.SetDuration(10);
    timer.SetActive(TRUE);
    EXPECT_EQ(Text(), "Waiting 01:00:00");
}

TEST_F(TimerTest, DurationZeroIsNeverDue) {
    timer.SetStartTime(CTime(kNoon - 10));
    timer.SetDuration(0);
    timer.SetActive(TRUE);
    EXPECT_FALSE(timer.IsDue());
    EXPECT_TRUE(timer.HasExpired());
    EXPECT_EQ(Text(), "");
}

TEST_F(TimerTest, AStartInThePastIsDueAtOnceWhileTheEndIsAhead) {
    timer.SetStartTime(CTime(kNoon - 600));
    timer.SetDuration(30);
    timer.SetActive(TRUE);
    EXPECT_TRUE(timer.IsDue());
    EXPECT_EQ(Text(), "Rec 00:20:00");
}

TEST_F(TimerTest, MovingTheStartKeepsTheEnd) {
    timer.SetStartTime(CTime(kNoon + 60));
    timer.SetDuration(5);  // end = noon + 360
    EXPECT_EQ(timer.GetDuration(), CTimeSpan(300));
    timer.SetStartTime(CTime(kNoon - 60));
    timer.SetActive(TRUE);
    EXPECT_EQ(Text(), "Rec 00:06:00");  // still ends at noon + 360
    EXPECT_EQ(timer.GetDuration(), CTimeSpan(300));
}

}  // namespace
