// PelmoRecordingTimer: when an unattended recording is to start and end. The main
// window asks it once a second whether writing is due or the end has passed; the
// on-screen display shows its status. Local calendar time in whole seconds.
#pragma once

#include "platform/fw/afx.h"
#include "platform/fw/csync.h"
#include "platform/fw/ctime.h"

class PelmoRecordingTimer {
public:
    // start = now, duration 0 and end = start (so it is never due before SetDuration),
    // inactive.
    PelmoRecordingTimer();
    virtual ~PelmoRecordingTimer();

    PelmoRecordingTimer(const PelmoRecordingTimer&) = delete;
    PelmoRecordingTimer& operator=(const PelmoRecordingTimer&) = delete;

    void SetActive(BOOL on);
    BOOL IsActive();
    // Moves the start; end and duration stay.
    void SetStartTime(CTime t);
    // duration = minutes, end = start + duration.
    void SetDuration(int minutes);
    CTimeSpan GetDuration();
    // start < now < end.
    BOOL IsDue();
    // end < now.
    BOOL HasExpired();
    // "Rec 00:59:50" (time left) while due, "Waiting 00:01:30" (time to the start)
    // before it, empty otherwise and while inactive; hours modulo 24.
    CString GetStatusText();
    // The same into out, reusing its storage (the display rebuilds it every second).
    void GetStatusText(CString& out);

private:
    CMutex timerMutex;
    BOOL active;
    CTime start;
    CTime end;
    CTimeSpan duration;
};
