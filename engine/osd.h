// PelmoOsd: what is drawn over the live picture on the screen (never into a
// recording): the green status box with the banner, frame rate, tuning, file, free
// disk and timer lines, and the blinking record or pause symbol while a file is open.
// Its once-a-second rebuild is also where a recording stops when the disk runs low.
#pragma once

#include "platform/fw/afx.h"
#include "platform/fw/csync.h"
#include "platform/fw/gdiobj.h"
#include "platform/gdi/gdi.h"

class PelmoTvEngine;

// Below this many free bytes on the recording's drive the recording is stopped.
constexpr DWORD kOsdLowDiskBytes = 10485760;
// How long the status box stays after start-up or ShowStatus(TRUE), and how often the
// texts are rebuilt.
constexpr DWORD kOsdStatusMilliseconds = 2500;
constexpr DWORD kOsdRebuildMilliseconds = 1000;

class PelmoOsd {
public:
    explicit PelmoOsd(PelmoTvEngine* engine);
    virtual ~PelmoOsd();

    PelmoOsd(const PelmoOsd&) = delete;
    PelmoOsd& operator=(const PelmoOsd&) = delete;

    // Shows the status box for 2.5 s from now, or hides it from the next frame on.
    void ShowStatus(BOOL on);
    // Draws the display into rect on hdc and rebuilds the texts once a second. Called
    // by the capture loop with the engine mutex held (the lock order: engine, then
    // display, then recorder, channel list, timer and chip).
    void Paint(HDC hdc, RECT rect);

    // For tests and tools: a copy of the status box's text as last rebuilt.
    CString GetStatusText();

private:
    void Rebuild(DWORD now);

    CMutex osdMutex;
    PelmoTvEngine* engine;
    CString statusText;
    CString rateText;
    CString tuningText;
    CString fileText;
    CString diskText;
    CString timerText;
    DWORD lastRebuild;
    int frameCount;
    CFont statusFont;
    CFont symbolFont;
    BOOL statusVisible;
    DWORD hideTime;
    BOOL blink;
    // Working strings of the rebuild, kept so that their storage is reused.
    CString fileName;
    CString channelName;
};
