// The capture step on the virtual PC: the per-frame cost of CaptureStep with a new
// frame (decode, draw, display; and with the recorder writing, full frames and MJPG)
// against the decoder alone on the same pass, measured in one run; and the CPU share
// of the capture thread over 10 s of live picture, the virtual card's own thread
// reported apart.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/capture_thread.h"
#include "engine/frame_decoder.h"
#include "engine/osd.h"
#include "engine/tv_engine.h"
#include "machine/capture_card.h"
#include "platform/display/display.h"
#include "platform/kernel/time_source.h"
#include "platform/user/user.h"
#include "platform/user/window_api.h"
#include "platform/vfw/vfw.h"
#include "platform/vmm/virtual_pc.h"

namespace {

LRESULT CALLBACK PanelProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

FOURCC g_codec = 0;
INT_PTR Choose(HWND, UINT, AVICOMPRESSOPTIONS* options, void*) {
    std::memset(options, 0, sizeof *options);
    options->fccType = streamtypeVIDEO;
    options->fccHandler = g_codec;
    options->dwQuality = 7500;
    options->dwFlags = AVICOMPRESSF_VALID;
    return TRUE;
}

HWND MakePanel() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = PanelProc;
        wc.lpszClassName = "BenchPanel";
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExA(0, "BenchPanel", "", WS_POPUP | WS_VISIBLE, 20, 20, 430, 313, nullptr,
                           nullptr, nullptr, nullptr);
}

double ThreadSeconds(clockid_t clock) {
    struct timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The program's objects on a fresh virtual PC, the station of the test card tuned.
struct Tv {
    std::unique_ptr<PelmoCaptureChip> chip;
    std::unique_ptr<PelmoTvEngine> engine;
    HWND window = nullptr;
    std::string folder;

    Tv() {
        char tmpl[] = "/tmp/pelmo-bench-XXXXXX";
        folder = mkdtemp(tmpl) ? tmpl : "/tmp";
        PelmoOverrideCommandLine(("\"" + folder + "/PelmoCCD\"").c_str());
        PelmoSetMessageBoxHandler([](HWND, const char*, const char*, UINT) { return 1; });
        pelmo::platform::InstallVirtualPc(machine::DefaultMachineConfig());
        chip = std::make_unique<PelmoCaptureChip>();
        window = MakePanel();
        engine = std::make_unique<PelmoTvEngine>(chip.get(), window, 5, 5);
        engine->SetChannel(55, "Pelmo Eins");
        engine->SelectChannel(0);
    }
    ~Tv() {
        if (engine->IsOpen()) engine->Close();
        engine.reset();
        chip.reset();
        DestroyWindow(window);
        PelmoOverrideCommandLine(nullptr);
        (void)std::system(("rm -rf '" + folder + "'").c_str());
    }
    // Lets live frames arrive, then freezes the card with a live pass in the buffer and
    // takes over its counter, so that every step has a new frame.
    void Freeze(std::atomic<int>& count) {
        long target = engine->GetCaptureStats().processed + 5;
        for (DWORD t0 = GetTickCount();
             engine->GetCaptureStats().processed < target && GetTickCount() - t0 < 5000;)
            engine->CaptureStep();
        chip->SetCapture(FALSE);
        chip->SetRiscEnable(FALSE);
        pelmo::platform::VirtualPc().CardClock()->Stop();
        machine::CaptureCard& card = *pelmo::platform::VirtualPc().Cards()[0];
        card.SetReadHandler(machine::bt::FCAP, [&count](machine::CaptureCard&, uint32_t) {
            return static_cast<uint32_t>(count.load() & 0xFF);
        });
        card.SetReadHandler(machine::bt::DSTATUS,
                            [](machine::CaptureCard&, uint32_t) { return 0x20u; });
    }
    void Record(FOURCC codec) {
        g_codec = codec;
        PelmoSetAviSaveOptionsHook(Choose, nullptr);
        CSingleLock lock(engine->GetMutex(), TRUE);
        engine->Open((folder + "/bench.avi").c_str(),
                     reinterpret_cast<const BITMAPINFOHEADER*>(engine->GetFrameBuffer()), window);
        engine->SetWriting(TRUE);
    }
};

void DecoderAlone(benchmark::State& state) {
    pelmo::display::ScopedHeadlessDisplay screen;
    Tv tv;
    std::atomic<int> count{0};
    tv.Freeze(count);
    std::vector<BYTE> pixels(kPictureBytes);
    const BYTE* samples = tv.engine->GetSamples();
    for (auto _ : state) {
        DecodePicture(samples, FALSE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}

// kind: 0 decode + draw + display, 1 and full frames recorded, 2 and MJPG recorded.
void CaptureStepWithNewFrame(benchmark::State& state) {
    pelmo::display::ScopedHeadlessDisplay screen;
    Tv tv;
    std::atomic<int> count{0};
    tv.Freeze(count);
    if (state.range(0) == 1) tv.Record(0);
    if (state.range(0) == 2) tv.Record(mmioFOURCC('M', 'J', 'P', 'G'));
    // Simulated time: the step's 2-ms sleep costs nothing, and 45 ms pass between
    // frames so that every one is recorded and the display rebuilds once in 25.
    PelmoSimulatedTime clock;
    PelmoScopedTimeSource use(&clock);
    for (auto _ : state) {
        count += 2;
        clock.Advance(43);
        tv.engine->CaptureStep();
    }
    state.counters["frames"] = static_cast<double>(tv.engine->GetCaptureStats().processed);
    PelmoSetAviSaveOptionsHook(nullptr, nullptr);
}

// A poll that finds no new frame (two register reads), with the card frozen: what the
// loop costs 500 times a second apart from the card's own catch-up.
void PollWithoutNewFrame(benchmark::State& state) {
    pelmo::display::ScopedHeadlessDisplay screen;
    Tv tv;
    std::atomic<int> count{0};
    tv.Freeze(count);
    PelmoSimulatedTime clock;
    PelmoScopedTimeSource use(&clock);
    tv.engine->CaptureStep();
    for (auto _ : state) tv.engine->CaptureStep();
}

// 10 s of live picture on the real clock: the capture thread's CPU time as a share of
// one core, and the rest of the process (the card's thread and the display) apart.
void CpuShareOfLivePicture(benchmark::State& state) {
    pelmo::display::ScopedHeadlessDisplay screen;
    Tv tv;
    for (auto _ : state) {
        PelmoThreadList threads;
        std::atomic<clockid_t> captureClock{0};
        struct Probe : PelmoCaptureThread {
            Probe(PelmoTvEngine* e, PelmoThreadList* l, std::atomic<clockid_t>* c)
                : PelmoCaptureThread(e, l), clock(c) {}
            BOOL WorkStep() override {
                if (clock->load() == 0) {
                    clockid_t id;
                    pthread_getcpuclockid(pthread_self(), &id);
                    *clock = id;
                }
                return PelmoCaptureThread::WorkStep();
            }
            std::atomic<clockid_t>* clock;
        };
        auto* thread = new Probe(tv.engine.get(), &threads, &captureClock);
        StartWorkerThread(thread, THREAD_PRIORITY_ABOVE_NORMAL);
        while (captureClock.load() == 0) Sleep(1);
        const long before = tv.engine->GetCaptureStats().processed;
        const double process0 = ThreadSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double capture0 = ThreadSeconds(captureClock.load());
        const double wall0 = ThreadSeconds(CLOCK_MONOTONIC);
        Sleep(10000);
        const double capture = ThreadSeconds(captureClock.load()) - capture0;
        const double process = ThreadSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        const double wall = ThreadSeconds(CLOCK_MONOTONIC) - wall0;
        const PelmoCaptureStats stats = tv.engine->GetCaptureStats();
        StopWorkerThread(thread);
        state.SetIterationTime(wall);
        state.counters["capture_thread_percent"] = 100 * capture / wall;
        state.counters["rest_of_process_percent"] = 100 * (process - capture) / wall;
        state.counters["frames"] = static_cast<double>(stats.processed - before);
        state.counters["frames_skipped"] = static_cast<double>(stats.skipped);
    }
}

// 60 s of live picture at 25 frames a second: the frames the loop missed, on an
// otherwise idle machine and with `busy` cores spinning beside it.
void SkippedFramesOverAMinute(benchmark::State& state) {
    pelmo::display::ScopedHeadlessDisplay screen;
    Tv tv;
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    for (int i = 0; i < state.range(0); ++i)
        spinners.emplace_back([&stop] {
            volatile unsigned long n = 0;
            while (!stop.load(std::memory_order_relaxed)) n = n + 1;
        });
    for (auto _ : state) {
        PelmoThreadList threads;
        auto* thread = new PelmoCaptureThread(tv.engine.get(), &threads);
        StartWorkerThread(thread, THREAD_PRIORITY_ABOVE_NORMAL);
        Sleep(1000);  // the lock
        const PelmoCaptureStats start = tv.engine->GetCaptureStats();
        const double wall0 = ThreadSeconds(CLOCK_MONOTONIC);
        Sleep(60000);
        const PelmoCaptureStats end = tv.engine->GetCaptureStats();
        const double wall = ThreadSeconds(CLOCK_MONOTONIC) - wall0;
        StopWorkerThread(thread);
        state.SetIterationTime(wall);
        state.counters["frames"] = static_cast<double>(end.processed - start.processed);
        state.counters["frames_skipped"] = static_cast<double>(end.skipped - start.skipped);
    }
    stop = true;
    for (std::thread& t : spinners) t.join();
}

}  // namespace

BENCHMARK(SkippedFramesOverAMinute)
    ->Arg(0)
    ->Arg(2)
    ->ArgName("busy")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DecoderAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(CaptureStepWithNewFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("record")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(500);
BENCHMARK(PollWithoutNewFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(CpuShareOfLivePicture)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
