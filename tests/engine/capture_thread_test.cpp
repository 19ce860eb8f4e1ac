// The capture thread and the user-interface thread on one engine, as the program runs
// them: the loop decodes, draws and records while the UI adjusts, tunes and shows.
#include "engine/capture_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "engine/osd.h"
#include "machine/capture_card.h"
#include "engine/recording_timer.h"
#include "platform/user/window_api.h"
#include "platform/vfw/vfw.h"
#include "tests/engine/engine_fixture.h"
#include "util/lock_pumping.h"

namespace {

LRESULT CALLBACK PanelProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

INT_PTR FullFrames(HWND, UINT, AVICOMPRESSOPTIONS* options, void*) {
    std::memset(options, 0, sizeof *options);
    options->fccType = streamtypeVIDEO;
    options->dwFlags = AVICOMPRESSF_VALID;
    return TRUE;
}

// The nice value the capture loop's thread runs at, read on that thread.
class NiceProbe : public PelmoCaptureThread {
public:
    using PelmoCaptureThread::PelmoCaptureThread;
    BOOL WorkStep() override {
        if (nice.load() == 1000)
            nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
        return PelmoCaptureThread::WorkStep();
    }
    std::atomic<int> nice{1000};
};

TEST_F(EngineTest, CaptureThreadAndUiThreadShareTheEngine) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PanelProc;
    wc.lpszClassName = "ThreadPanel";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "ThreadPanel", "", WS_POPUP | WS_VISIBLE, 20, 20, 430, 313,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    MakeEngine(window);
    // A new even field every 40 ms, the card's DMA off: under ThreadSanitizer the
    // virtual card's real-time DMA is far too slow to keep up, and the race checks
    // here are the engine's, not the card's.
    chip->SetCapture(FALSE);
    chip->SetRiscEnable(FALSE);
    pelmo::platform::VirtualPc().CardClock()->Stop();
    Card().SetReadHandler(machine::bt::FCAP, [](machine::CaptureCard&, uint32_t) {
        return static_cast<uint32_t>(GetTickCount() / 20 & 0xFF);
    });
    Card().SetReadHandler(machine::bt::DSTATUS, [](machine::CaptureCard&, uint32_t) {
        return GetTickCount() / 20 % 2 ? 0u : 0x20u;
    });
    engine->SetChannel(55, "Eins");
    engine->SetChannel(210, "Live");
    ASSERT_TRUE(engine->SelectChannel(0));
    PelmoSetAviSaveOptionsHook(FullFrames, nullptr);

    PelmoThreadList threads;
    auto* thread = new NiceProbe(engine.get(), &threads);
    ASSERT_TRUE(StartWorkerThread(thread, THREAD_PRIORITY_ABOVE_NORMAL));
    const int baseNice = getpriority(PRIO_PROCESS, 0);
    const DWORD start = GetTickCount();
    int i = 0;
    while (GetTickCount() - start < 1500) {
        engine->StepHAdjust(i % 2 ? 1 : -1);
        engine->StepVAdjust(0);
        engine->GetOsd()->ShowStatus(i % 3 != 0);
        engine->GetTimer()->SetActive(i % 2);
        if (i == 20) {
            // Starting a recording holds the engine, as the window does.
            CSingleLock lock(engine->GetMutex());
            LockPumping(&lock, INFINITE);
            ASSERT_TRUE(engine->Open(
                (dir + "/live.avi").c_str(),
                reinterpret_cast<const BITMAPINFOHEADER*>(engine->GetFrameBuffer()), window));
            engine->SetWriting(TRUE);
        }
        if (i == 150) engine->SelectChannel(1);
        PumpMessages();
        Sleep(5);
        ++i;
    }
    const int threadNice = thread->nice;
    EXPECT_TRUE(StopWorkerThread(thread));
    engine->Close();
    PelmoSetAviSaveOptionsHook(nullptr, nullptr);
    const PelmoCaptureStats stats = engine->GetCaptureStats();
    std::printf("processed %ld, skipped %ld\n", stats.processed, stats.skipped);
    EXPECT_GT(stats.processed, 10);
    EXPECT_EQ(stats.recordFailures, 0);
    EXPECT_NE(std::string(engine->GetOsd()->GetStatusText()).find(" Fps / "), std::string::npos);
    // Above normal is a nice value two below the process's where the host allows it
    // (privilege, or a nice limit that reaches it); otherwise the thread keeps the base.
    std::printf("capture thread nice %d, process %d\n", threadNice, baseNice);
    EXPECT_TRUE(threadNice == baseNice - 2 || threadNice == baseNice) << threadNice;
    engine.reset();
    DestroyWindow(window);
}

}  // namespace
