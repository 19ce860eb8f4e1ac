#include "engine/osd.h"

#include "channels/channel_list.h"
#include "engine/recording_timer.h"
#include "engine/tv_engine.h"
#include "util/lock_pumping.h"
#include "util/paths.h"

namespace {

const char kBanner[] = "PelmoTV CCD+VCR (Build 1762, Oct 24 1999)\n";

// Decimal digits of value with ',' between groups of three, appended to out: the
// channel list's FormatThousands without its temporary string.
void AppendThousands(CString& out, DWORD value) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n - 1; i >= 0; --i) {
        out += digits[i];
        if (i > 0 && i % 3 == 0) out += ',';
    }
}

// The last component of path, after the final '\' or '/', copied into out.
void AssignLastComponent(CString& out, const CString& path) {
    std::string_view p = path.View();
    size_t slash = p.find_last_of("\\/");
    std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
    out.Empty();
    for (char c : last) out += c;
}

}  // namespace

PelmoOsd::PelmoOsd(PelmoTvEngine* owner)
    : engine(owner), lastRebuild(0), frameCount(0), statusVisible(FALSE), hideTime(0), blink(TRUE) {
    statusFont.CreateFont(-11, 0, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Terminal");
    symbolFont.CreateFont(-16, 0, 0, 0, 700, 0, 0, 0, SYMBOL_CHARSET, 0, 0, 0, 0, "WebDings");
    // Room for a full box, so that the once-a-second rebuild reuses its storage.
    for (CString* text : {&statusText, &rateText, &tuningText, &fileText, &diskText, &timerText,
                          &fileName, &channelName}) {
        text->GetBuffer(text == &statusText ? 512 : 256);
        text->ReleaseBuffer(0);
    }
    CSingleLock lock(&osdMutex);
    LockPumping(&lock, INFINITE);
    statusVisible = TRUE;
    hideTime = GetTickCount() + kOsdStatusMilliseconds;
}

PelmoOsd::~PelmoOsd() {
    statusFont.DeleteObject();
    symbolFont.DeleteObject();
}

void PelmoOsd::ShowStatus(BOOL on) {
    CSingleLock lock(&osdMutex);
    LockPumping(&lock, INFINITE);
    statusVisible = on;
    if (on) hideTime = GetTickCount() + kOsdStatusMilliseconds;
}

CString PelmoOsd::GetStatusText() {
    CSingleLock lock(&osdMutex);
    LockPumping(&lock, INFINITE);
    return statusText;
}

void PelmoOsd::Paint(HDC hdc, RECT rect) {
    CSingleLock lock(&osdMutex);
    LockPumping(&lock, INFINITE);
    DWORD now = GetTickCount();
    ++frameCount;
    if (statusVisible) {
        RECT r = rect;
        InflateRect(&r, -5, -5);
        HGDIOBJ oldFont = SelectObject(hdc, statusFont);
        SetBkColor(hdc, RGB(0, 0, 0));
        SetTextColor(hdc, RGB(0, 255, 0));
        DrawTextA(hdc, statusText, statusText.GetLength(), &r, 0);
        SelectObject(hdc, oldFont);
        // Signed, so that the tick count's wrap after 49.7 days changes nothing.
        if (static_cast<LONG>(now - hideTime) > 0) statusVisible = FALSE;
    }
    if (engine->IsOpen()) {
        RECT r = rect;
        InflateRect(&r, -5, -5);
        HGDIOBJ oldFont = SelectObject(hdc, symbolFont);
        int oldMode = SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, blink ? RGB(100, 0, 0) : RGB(255, 0, 0));
        // In the symbol face "=" is the record dot and ";" the pause bars.
        DrawTextA(hdc, engine->IsWriting() ? "=" : ";", 1, &r, DT_RIGHT);
        SelectObject(hdc, oldFont);
        SetBkMode(hdc, oldMode);
    }
    if (now - lastRebuild >= kOsdRebuildMilliseconds) Rebuild(now);
}

void PelmoOsd::Rebuild(DWORD now) {
    blink = !blink;
    statusText.Empty();
    rateText.Empty();
    fileText.Empty();
    diskText.Empty();
    timerText.Empty();

    rateText.AppendFormat("%d Fps", frameCount);

    tuningText.Empty();
    DWORD hz = static_cast<DWORD>(engine->GetChip()->GetFrequency());
    AppendThousands(tuningText, hz / 1000000u);
    tuningText += " Mhz";
    int channel = engine->FindChannel(hz);
    if (channel != -1 && channel < engine->GetCount()) {
        channelName = engine->GetName(channel);
        tuningText += " (";
        tuningText += channelName;
        tuningText += ")";
    }

    fileName = engine->GetFileName();
    if (engine->IsWriting()) {
        DWORD free = GetDiskFree(fileName);
        if (engine->IsWriting() && free < kOsdLowDiskBytes) {
            // Out of disk: stop and close the recording and ask for the power-off the
            // user may have chosen; the main window acts on the posted message.
            engine->SetWriting(FALSE);
            engine->SetPowerOff(TRUE);
            engine->GetTimer()->SetActive(FALSE);
            engine->Close();
            engine->PostPowerOff();
            fileName.Empty();  // closed: the box no longer names it
        } else {
            diskText += "DF: ";
            AppendThousands(diskText, free);
        }
    }
    if (!fileName.IsEmpty()) AssignLastComponent(fileText, fileName);
    PelmoRecordingTimer* timer = engine->GetTimer();
    if (timer->IsActive()) timer->GetStatusText(timerText);

    statusText += kBanner;
    statusText += rateText;
    if (!tuningText.IsEmpty()) {
        statusText += " / ";
        statusText += tuningText;
    }
    if (!fileText.IsEmpty()) {
        statusText += "\n";
        statusText += fileText;
    }
    if (!diskText.IsEmpty()) {
        statusText += " / ";
        statusText += diskText;
    }
    if (!timerText.IsEmpty()) {
        statusText += "\n";
        statusText += timerText;
    }
    frameCount = 0;
    lastRebuild = now;
}
