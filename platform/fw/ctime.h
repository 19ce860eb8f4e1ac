// Calendar time in whole seconds (local time) and time spans, as the framework has them.
#pragma once

#include <ctime>

#include "platform/fw/cstring.h"

class CTimeSpan {
public:
    CTimeSpan() = default;
    CTimeSpan(time_t seconds) : m_timeSpan(seconds) {}
    CTimeSpan(LONG days, int hours, int mins, int secs)
        : m_timeSpan(secs +
                     60 * (static_cast<time_t>(mins) +
                           60 * (static_cast<time_t>(hours) + 24 * static_cast<time_t>(days)))) {}

    LONGLONG GetDays() const { return m_timeSpan / (24 * 3600); }
    LONGLONG GetTotalHours() const { return m_timeSpan / 3600; }
    LONG GetHours() const { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
    LONGLONG GetTotalMinutes() const { return m_timeSpan / 60; }
    LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
    LONGLONG GetTotalSeconds() const { return m_timeSpan; }
    LONG GetSeconds() const {
        return static_cast<LONG>(GetTotalSeconds() - GetTotalMinutes() * 60);
    }
    time_t GetTimeSpan() const { return m_timeSpan; }

    // %D days, %H hours (00-23), %M minutes, %S seconds, %% a percent sign; any other
    // character after % stands for itself.
    CString Format(LPCTSTR format) const;

    CTimeSpan operator+(CTimeSpan other) const { return CTimeSpan(m_timeSpan + other.m_timeSpan); }
    CTimeSpan operator-(CTimeSpan other) const { return CTimeSpan(m_timeSpan - other.m_timeSpan); }
    CTimeSpan operator-() const { return CTimeSpan(-m_timeSpan); }
    CTimeSpan& operator+=(CTimeSpan other) {
        m_timeSpan += other.m_timeSpan;
        return *this;
    }
    CTimeSpan& operator-=(CTimeSpan other) {
        m_timeSpan -= other.m_timeSpan;
        return *this;
    }
    bool operator==(CTimeSpan other) const { return m_timeSpan == other.m_timeSpan; }
    bool operator!=(CTimeSpan other) const { return m_timeSpan != other.m_timeSpan; }
    bool operator<(CTimeSpan other) const { return m_timeSpan < other.m_timeSpan; }
    bool operator>(CTimeSpan other) const { return m_timeSpan > other.m_timeSpan; }
    bool operator<=(CTimeSpan other) const { return m_timeSpan <= other.m_timeSpan; }
    bool operator>=(CTimeSpan other) const { return m_timeSpan >= other.m_timeSpan; }

private:
    time_t m_timeSpan = 0;
};

class CTime {
public:
    CTime() = default;
    CTime(time_t time) : m_time(time) {}
    // Local calendar time; dst -1 lets the host decide whether summer time applies.
    CTime(int year, int month, int day, int hour, int min, int sec, int dst = -1);
    // A local date and time; the milliseconds are dropped.
    CTime(const SYSTEMTIME& time, int dst = -1);
    // FALSE for a time before 1601 or one the calendar cannot show.
    BOOL GetAsSystemTime(SYSTEMTIME& time) const;

    static CTime GetCurrentTime();

    time_t GetTime() const { return m_time; }
    struct tm* GetLocalTm(struct tm* out) const;
    struct tm* GetGmtTm(struct tm* out) const;
    int GetYear() const;
    int GetMonth() const;  // 1-12
    int GetDay() const;    // 1-31
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday

    // strftime codes on local time; "%#d" and friends drop leading zeros.
    CString Format(LPCTSTR format) const;
    CString FormatGmt(LPCTSTR format) const;

    CTimeSpan operator-(CTime other) const { return CTimeSpan(m_time - other.m_time); }
    CTime operator-(CTimeSpan span) const { return CTime(m_time - span.GetTimeSpan()); }
    CTime operator+(CTimeSpan span) const { return CTime(m_time + span.GetTimeSpan()); }
    CTime& operator+=(CTimeSpan span) {
        m_time += span.GetTimeSpan();
        return *this;
    }
    CTime& operator-=(CTimeSpan span) {
        m_time -= span.GetTimeSpan();
        return *this;
    }
    bool operator==(CTime other) const { return m_time == other.m_time; }
    bool operator!=(CTime other) const { return m_time != other.m_time; }
    bool operator<(CTime other) const { return m_time < other.m_time; }
    bool operator>(CTime other) const { return m_time > other.m_time; }
    bool operator<=(CTime other) const { return m_time <= other.m_time; }
    bool operator>=(CTime other) const { return m_time >= other.m_time; }

private:
    time_t m_time = 0;
};
