// The on-screen display on the headless desktop, on simulated time: its texts, the
// status box and the blinking symbol read back as pixels, and the low-disk stop.
#include "engine/osd.h"

#include <cstring>

#include "engine/recording_timer.h"
#include "platform/kernel/time_source.h"
#include "platform/user/window_api.h"
#include "platform/vfw/vfw.h"
#include "tests/engine/engine_fixture.h"
#include "platform/gdi/png_writer.h"
#include "util/paths.h"

namespace {

LRESULT CALLBACK PanelProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

DWORD g_free = 2000000000;
BOOL FakeDiskFree(LPCTSTR, LPDWORD spc, LPDWORD bps, LPDWORD freeClusters, LPDWORD total) {
    *spc = 1;
    *bps = 1;
    *freeClusters = g_free;
    *total = 0xFFFFFFFFu;
    return TRUE;
}

INT_PTR FullFrames(HWND, UINT, AVICOMPRESSOPTIONS* options, void*) {
    std::memset(options, 0, sizeof *options);
    options->fccType = streamtypeVIDEO;
    options->dwFlags = AVICOMPRESSF_VALID;
    return TRUE;
}

const char kBanner[] = "PelmoTV CCD+VCR (Build 1762, Oct 24 1999)\n";

class OsdTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = PanelProc;
            wc.lpszClassName = "OsdPanel";
            return RegisterClassA(&wc) != 0;
        }();
        (void)registered;
        window = CreateWindowExA(0, "OsdPanel", "", WS_POPUP | WS_VISIBLE, 20, 20, 430, 313,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        previousQuery = SetDiskFreeQuery(FakeDiskFree);
        PelmoSetAviSaveOptionsHook(FullFrames, nullptr);
        // The chip's bus waits run on the real clock; the display on the simulated one.
        MakeChip();
        time = std::make_unique<PelmoScopedTimeSource>(&clock);
        MakeEngine(window);
        osd = engine->GetOsd();
    }
    void TearDown() override {
        engine.reset();
        PelmoSetAviSaveOptionsHook(nullptr, nullptr);
        SetDiskFreeQuery(previousQuery);
        DestroyWindow(window);
        time.reset();
        EngineTest::TearDown();
    }
    // One displayed frame: a black picture, then the display over it, as DrawFrame has it.
    void Frame() {
        CSingleLock lock(engine->GetMutex(), TRUE);
        HDC dc = GetDC(window);
        const BYTE* block = engine->GetFrameBuffer();
        SetDIBitsToDevice(dc, 5, 5, 360, 288, 0, 0, 0, 288, block + kFrameFormatBytes,
                          reinterpret_cast<const BITMAPINFO*>(block), DIB_RGB_COLORS);
        osd->Paint(dc, RECT{5, 5, 365, 293});
        ReleaseDC(window, dc);
    }
    // Frames over one second and a little, so that the last one rebuilt the texts.
    void Second(int frames = 25) {
        for (int i = 0; i < frames; ++i) {
            clock.Advance(41);
            Frame();
        }
    }
    std::string Text() { return std::string(osd->GetStatusText()); }
    // The tuner's bus is timed on the real clock.
    void Tune(int hz) {
        time.reset();
        chip->SetFrequency(hz);
        time = std::make_unique<PelmoScopedTimeSource>(&clock);
    }
    int Count(COLORREF colour, RECT r) {
        HDC dc = GetDC(window);
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += GetPixel(dc, x, y) == colour;
        ReleaseDC(window, dc);
        return n;
    }
    void OpenRecording() {
        CSingleLock lock(engine->GetMutex(), TRUE);
        ASSERT_TRUE(engine->Open(
            (dir + "/news.avi").c_str(),
            reinterpret_cast<const BITMAPINFOHEADER*>(engine->GetFrameBuffer()), window));
    }

    PelmoSimulatedTime clock{5000000, 1772366400};
    std::unique_ptr<PelmoScopedTimeSource> time;
    DiskFreeQuery previousQuery = nullptr;
    HWND window = nullptr;
    PelmoOsd* osd = nullptr;
    const RECT box{10, 10, 360, 60};
    const RECT corner{330, 10, 360, 30};
};

TEST_F(OsdTest, StatusTextFollowsTuningRecordingAndTimer) {
    engine->SetChannel(175, "Bars");
    Tune(175250000);
    Frame();  // the first frame draws the empty text, then rebuilds
    EXPECT_EQ(Text(), std::string(kBanner) + "1 Fps / 175 Mhz (Bars)");
    Second();
    EXPECT_EQ(Text(), std::string(kBanner) + "25 Fps / 175 Mhz (Bars)");

    Tune(471250000);  // not in the list
    Second();
    EXPECT_EQ(Text(), std::string(kBanner) + "25 Fps / 471 Mhz");

    OpenRecording();
    Second();
    EXPECT_EQ(Text(), std::string(kBanner) + "25 Fps / 471 Mhz\nnews.avi");  // paused
    engine->SetWriting(TRUE);
    Second();
    EXPECT_EQ(Text(), std::string(kBanner) + "25 Fps / 471 Mhz\nnews.avi / DF: 2,000,000,000");

    PelmoRecordingTimer* timer = engine->GetTimer();
    clock.SetCalendar(1772366400);  // the rebuild comes 1.025 s later
    timer->SetStartTime(CTime(1772366400 + 91));
    timer->SetDuration(60);
    timer->SetActive(TRUE);
    Second();
    EXPECT_EQ(Text(), std::string(kBanner) +
                          "25 Fps / 471 Mhz\nnews.avi / DF: 2,000,000,000\nWaiting 00:01:30");
    clock.Advance(100000);
    Second();
    std::string text = Text();
    EXPECT_NE(text.find("\nRec 00:5"), std::string::npos) << text;
    if (const char* png = std::getenv("PELMO_OSD_PNG")) {  // a look at it, on request
        osd->ShowStatus(TRUE);
        Frame();
        std::vector<uint32_t> pixels(430 * 313);
        HDC dc = GetDC(window);
        for (int y = 0; y < 313; ++y)
            for (int x = 0; x < 430; ++x) {
                COLORREF c = GetPixel(dc, x, y);
                pixels[y * 430 + x] = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
            }
        ReleaseDC(window, dc);
        pelmo::gdi::SavePng(pixels.data(), 430, 313, 430, png);
    }
    engine->Close();
}

TEST_F(OsdTest, StatusBoxShowsForTwoAndAHalfSeconds) {
    Frame();  // draws the still empty text, then rebuilds
    Frame();
    EXPECT_GT(Count(RGB(0, 255, 0), box), 100);  // the banner, drawn in green
    Second(60);                                  // 2.46 s after the start: still shown
    EXPECT_GT(Count(RGB(0, 255, 0), box), 100);
    Second(2);  // 2.54 s: drawn one last time
    Frame();
    Frame();
    EXPECT_EQ(Count(RGB(0, 255, 0), box), 0);
    osd->ShowStatus(TRUE);
    Frame();
    EXPECT_GT(Count(RGB(0, 255, 0), box), 100);
    osd->ShowStatus(FALSE);
    Frame();
    EXPECT_EQ(Count(RGB(0, 255, 0), box), 0);
}

TEST_F(OsdTest, SymbolBlinksWhileAFileIsOpen) {
    Frame();
    EXPECT_EQ(Count(RGB(100, 0, 0), corner) + Count(RGB(255, 0, 0), corner), 0);
    OpenRecording();
    int shades[2][2] = {};
    for (int s = 0; s < 4; ++s) {
        Second();
        Frame();
        shades[s % 2][0] = Count(RGB(100, 0, 0), corner);
        shades[s % 2][1] = Count(RGB(255, 0, 0), corner);
    }
    // One shade per second, the other the next.
    EXPECT_TRUE(
        (shades[0][0] > 20 && shades[0][1] == 0 && shades[1][1] > 20 && shades[1][0] == 0) ||
        (shades[0][1] > 20 && shades[0][0] == 0 && shades[1][0] > 20 && shades[1][1] == 0))
        << shades[0][0] << " " << shades[0][1] << " " << shades[1][0] << " " << shades[1][1];
    engine->Close();
}

TEST_F(OsdTest, LowDiskStopsTheRecordingBelowTenMebibytes) {
    OpenRecording();
    engine->SetWriting(TRUE);
    engine->GetTimer()->SetActive(TRUE);
    g_free = 10485760;
    Second();
    EXPECT_TRUE(engine->IsWriting());
    EXPECT_NE(Text().find("DF: 10,485,760"), std::string::npos) << Text();
    g_free = 9999999;
    Second();
    EXPECT_FALSE(engine->IsWriting());
    EXPECT_FALSE(engine->IsOpen());
    EXPECT_TRUE(engine->GetPowerOff());
    EXPECT_FALSE(engine->GetTimer()->IsActive());
    EXPECT_EQ(Text().find("DF:"), std::string::npos) << Text();
    EXPECT_EQ(Text().find("news.avi"), std::string::npos) << Text();
    g_free = 2000000000;
}

}  // namespace
