#include "platform/fw/ctime.h"

#include "platform/kernel/time_source.h"

#include <cstring>
#include <string>

namespace {

struct tm Local(time_t t) {
    struct tm out {};
    localtime_r(&t, &out);
    return out;
}

// The classic platform's "#" flag (no leading zeros) is "-" for the host's strftime.
std::string HostFormat(LPCTSTR format) {
    std::string out;
    for (const char* p = format; *p != '\0'; ++p) {
        out += *p;
        if (*p == '%') {
            if (p[1] == '%') {
                out += *++p;
            } else if (p[1] == '#' && p[2] != '\0' &&
                       std::strchr("dHIjmMSUwWyY", p[2]) != nullptr) {
                out += '-';
                ++p;
            }
        }
    }
    return out;
}

CString FormatTm(const struct tm& tm, LPCTSTR format) {
    if (format == nullptr || *format == '\0') return CString();
    std::string fmt = HostFormat(format);
    // A format can legitimately expand to nothing, so grow a little and then give up.
    for (size_t size = 128; size <= 64 * 1024; size *= 4) {
        std::string buf(size, '\0');
        size_t n = std::strftime(buf.data(), buf.size(), fmt.c_str(), &tm);
        if (n > 0) {
            buf.resize(n);
            return CString(std::string_view(buf));
        }
    }
    return CString();
}

}  // namespace

CString CTimeSpan::Format(LPCTSTR format) const {
    CString out;
    if (format == nullptr) return out;
    CString piece;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        char code = *++p;
        if (code == '\0') break;  // a lone % at the end stands for nothing
        switch (code) {
            case 'D':
                piece.Format("%lld", static_cast<long long>(GetDays()));
                out += piece;
                break;
            case 'H':
                piece.Format("%02d", static_cast<int>(GetHours()));
                out += piece;
                break;
            case 'M':
                piece.Format("%02d", static_cast<int>(GetMinutes()));
                out += piece;
                break;
            case 'S':
                piece.Format("%02d", static_cast<int>(GetSeconds()));
                out += piece;
                break;
            default: out += code; break;
        }
    }
    return out;
}

CTime::CTime(int year, int month, int day, int hour, int min, int sec, int dst) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    tm.tm_isdst = dst;
    time_t t = mktime(&tm);
    m_time = t == static_cast<time_t>(-1) ? 0 : t;
}

CTime::CTime(const SYSTEMTIME& time, int dst)
    : CTime(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, dst) {}

BOOL CTime::GetAsSystemTime(SYSTEMTIME& time) const {
    struct tm tm {};
    if (GetLocalTm(&tm) == nullptr || tm.tm_year + 1900 < 1601) return FALSE;
    time.wYear = static_cast<WORD>(tm.tm_year + 1900);
    time.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    time.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    time.wDay = static_cast<WORD>(tm.tm_mday);
    time.wHour = static_cast<WORD>(tm.tm_hour);
    time.wMinute = static_cast<WORD>(tm.tm_min);
    time.wSecond = static_cast<WORD>(tm.tm_sec);
    time.wMilliseconds = 0;
    return TRUE;
}

CTime CTime::GetCurrentTime() { return CTime(PelmoCalendarTime()); }

struct tm* CTime::GetLocalTm(struct tm* out) const {
    if (out == nullptr) return nullptr;
    return localtime_r(&m_time, out);
}

struct tm* CTime::GetGmtTm(struct tm* out) const {
    if (out == nullptr) return nullptr;
    return gmtime_r(&m_time, out);
}

int CTime::GetYear() const { return Local(m_time).tm_year + 1900; }
int CTime::GetMonth() const { return Local(m_time).tm_mon + 1; }
int CTime::GetDay() const { return Local(m_time).tm_mday; }
int CTime::GetHour() const { return Local(m_time).tm_hour; }
int CTime::GetMinute() const { return Local(m_time).tm_min; }
int CTime::GetSecond() const { return Local(m_time).tm_sec; }
int CTime::GetDayOfWeek() const { return Local(m_time).tm_wday + 1; }

CString CTime::Format(LPCTSTR format) const { return FormatTm(Local(m_time), format); }

CString CTime::FormatGmt(LPCTSTR format) const {
    struct tm tm {};
    gmtime_r(&m_time, &tm);
    return FormatTm(tm, format);
}
