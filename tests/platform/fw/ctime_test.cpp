#include "platform/fw/ctime.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Calendar tests run in a fixed zone so that they never depend on the machine's.
class TimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (m_hadTz) m_oldTz = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool m_hadTz = false;
    std::string m_oldTz;
};

}  // namespace

TEST_F(TimeTest, CalendarFieldsAndFormat) {
    CTime t(2024, 2, 29, 7, 5, 9);
    EXPECT_EQ(t.GetYear(), 2024);
    EXPECT_EQ(t.GetMonth(), 2);
    EXPECT_EQ(t.GetDay(), 29);
    EXPECT_EQ(t.GetHour(), 7);
    EXPECT_EQ(t.GetMinute(), 5);
    EXPECT_EQ(t.GetSecond(), 9);
    EXPECT_EQ(t.GetDayOfWeek(), 5);  // a Thursday
    EXPECT_EQ(t.GetTime(), 1709190309);
    EXPECT_EQ(t.Format("%H:%M:%S"), "07:05:09");
    EXPECT_EQ(t.Format("%d.%m.%Y"), "29.02.2024");
    EXPECT_EQ(t.Format("%#d.%#m. %%"), "29.2. %");
    EXPECT_EQ(t.Format(""), "");
    EXPECT_EQ(t.FormatGmt("%Y-%m-%d"), "2024-02-29");

    // Out-of-range fields roll over as the calendar does.
    CTime rolled(2023, 12, 31, 23, 59, 60);
    EXPECT_EQ(rolled.Format("%Y-%m-%d %H:%M:%S"), "2024-01-01 00:00:00");
}

TEST_F(TimeTest, ArithmeticWithSpans) {
    CTime start(2024, 1, 1, 22, 0, 0);
    CTime end = start + CTimeSpan(0, 3, 30, 15);
    EXPECT_EQ(end.Format("%d %H:%M:%S"), "02 01:30:15");
    CTimeSpan length = end - start;
    EXPECT_EQ(length.GetTotalSeconds(), 3 * 3600 + 30 * 60 + 15);
    EXPECT_TRUE(end > start);
    EXPECT_TRUE(start <= start);
    EXPECT_EQ(end - length, start);
    CTime moving = start;
    moving += CTimeSpan(60);
    moving -= CTimeSpan(30);
    EXPECT_EQ((moving - start).GetTotalSeconds(), 30);
    CTime now = CTime::GetCurrentTime();
    EXPECT_GT(now.GetYear(), 2020);
}

TEST(TimeSpanTest, PartsAndFormat) {
    CTimeSpan span(2, 3, 4, 5);
    EXPECT_EQ(span.GetDays(), 2);
    EXPECT_EQ(span.GetHours(), 3);
    EXPECT_EQ(span.GetMinutes(), 4);
    EXPECT_EQ(span.GetSeconds(), 5);
    EXPECT_EQ(span.GetTotalHours(), 51);
    EXPECT_EQ(span.GetTotalMinutes(), 51 * 60 + 4);
    EXPECT_EQ(span.Format("%D days %H:%M:%S"), "2 days 03:04:05");
    EXPECT_EQ(span.Format("%H:%M:%S %% %X"), "03:04:05 % X");
    EXPECT_EQ(span.Format("100%"), "100");
    EXPECT_EQ(CTimeSpan(0).Format("%D %H:%M:%S"), "0 00:00:00");
    EXPECT_EQ(CTimeSpan(59).Format("%M:%S"), "00:59");

    CTimeSpan sum = span + CTimeSpan(55);
    EXPECT_EQ(sum.Format("%H:%M:%S"), "03:05:00");
    EXPECT_TRUE(sum > span);
    EXPECT_EQ((-span).GetTotalSeconds(), -span.GetTotalSeconds());
    sum -= span;
    EXPECT_EQ(sum, CTimeSpan(55));
}
