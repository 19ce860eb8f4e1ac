#include "engine/recording_timer.h"

#include "util/lock_pumping.h"

namespace {

// CTimeSpan::Format("%H:%M:%S") appended to out without a temporary string.
void AppendSpan(CString& out, CTimeSpan span) {
    out.AppendFormat("%02d:%02d:%02d", static_cast<int>(span.GetHours()),
                     static_cast<int>(span.GetMinutes()), static_cast<int>(span.GetSeconds()));
}

}  // namespace

PelmoRecordingTimer::PelmoRecordingTimer()
    : active(FALSE), start(CTime::GetCurrentTime()), end(start), duration(0) {}

PelmoRecordingTimer::~PelmoRecordingTimer() = default;

void PelmoRecordingTimer::SetActive(BOOL on) {
    CSingleLock lock(&timerMutex);
    LockPumping(&lock, INFINITE);
    active = on;
}

BOOL PelmoRecordingTimer::IsActive() {
    CSingleLock lock(&timerMutex);
    LockPumping(&lock, INFINITE);
    return active;
}

void PelmoRecordingTimer::SetStartTime(CTime t) {
    CSingleLock lock(&timerMutex);
    LockPumping(&lock, INFINITE);
    start = t;
}

void PelmoRecordingTimer::SetDuration(int minutes) {
    CSingleLock lock(&timerMutex);
    LockPumping(&lock, INFINITE);
    duration = CTimeSpan(static_cast<time_t>(minutes) * 60);
    end = start + duration;
}

CTimeSpan PelmoRecordingTimer::GetDuration() {
    CSingleLock lock(&timerMutex);
    LockPumping(&lock, INFINITE);
    return duration;
}

BOOL PelmoRecordingTimer::IsDue() {
    CSingleLock lock(&timerMutex);
    LockPumping(&lock, INFINITE);
    CTime now = CTime::GetCurrentTime();
    return start < now && now < end;
}

BOOL PelmoRecordingTimer::HasExpired() {
    CSingleLock lock(&timerMutex);
    LockPumping(&lock, INFINITE);
    return end < CTime::GetCurrentTime();
}

CString PelmoRecordingTimer::GetStatusText() {
    CString text;
    GetStatusText(text);
    return text;
}

void PelmoRecordingTimer::GetStatusText(CString& out) {
    CSingleLock lock(&timerMutex);
    LockPumping(&lock, INFINITE);
    out.Empty();
    if (!active) return;
    CTime t = CTime::GetCurrentTime();
    // The due test reads the clock again; at a second's turn the two readings may
    // differ, and then the text is the one for t.
    if (IsDue() && !HasExpired()) {
        out += "Rec ";
        AppendSpan(out, end - t);
    } else if (t < start) {
        out += "Waiting ";
        AppendSpan(out, start - t);
    }
}
