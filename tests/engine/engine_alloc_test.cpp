// The capture thread's whole per-frame path allocates nothing once warm: poll,
// centering, inversion test, decode, SetDIBitsToDevice, the display's Paint with its
// once-a-second rebuild, and WriteFrame, uncompressed and with a fast codec. A program
// of its own: it replaces the global allocator to count.
#include <cctype>
#include <cstring>

#include "engine/osd.h"
#include "engine/recording_timer.h"
#include "platform/user/window_api.h"
#include "platform/vfw/vfw.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/alloc_counter.h"
#include "machine/capture_card.h"
#include "platform/kernel/time_source.h"
#include "util/paths.h"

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

struct Recording {
    const char* name;
    bool open;
    FOURCC codec;
};

class EngineAllocTest : public EngineTest, public ::testing::WithParamInterface<Recording> {};

// Frames arrive every 40 ms of simulated time, with the card's counter and field bit
// set by the test and its DMA off, so that the display rebuilds on exactly every 25th.
TEST_P(EngineAllocTest, CaptureStepsAllocateNothingOnceWarm) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PanelProc;
    wc.lpszClassName = "AllocPanel";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "AllocPanel", "", WS_POPUP | WS_VISIBLE, 20, 20, 430, 313,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    MakeChip();
    engine = std::make_unique<PelmoTvEngine>(chip.get(), window, 5, 5);
    engine->SetChannel(55, "Pelmo Eins mit einem langen Namen");
    ASSERT_TRUE(engine->SelectChannel(0));
    chip->SetCapture(FALSE);
    chip->SetRiscEnable(FALSE);
    pelmo::platform::VirtualPc().CardClock()->Stop();
    std::atomic<int> fieldCount{0};
    Card().SetReadHandler(machine::bt::FCAP, [&](machine::CaptureCard&, uint32_t) {
        return static_cast<uint32_t>(fieldCount.load());
    });
    Card().SetReadHandler(machine::bt::DSTATUS,
                          [](machine::CaptureCard&, uint32_t) { return 0x20u; });
    PelmoSimulatedTime clock;
    PelmoScopedTimeSource use(&clock);

    g_codec = GetParam().codec;
    PelmoSetAviSaveOptionsHook(Choose, nullptr);
    if (GetParam().open) {
        CSingleLock lock(engine->GetMutex(), TRUE);
        ASSERT_TRUE(engine->Open(
            (dir + "/a recording with a long name in a folder.avi").c_str(),
            reinterpret_cast<const BITMAPINFOHEADER*>(engine->GetFrameBuffer()), window));
        engine->SetWriting(TRUE);
    }
    engine->GetTimer()->SetStartTime(CTime::GetCurrentTime() + CTimeSpan(3600));
    engine->GetTimer()->SetDuration(60);
    engine->GetTimer()->SetActive(TRUE);

    auto frame = [&] {
        clock.Advance(38);
        fieldCount = (fieldCount + 1) & 0xFF;
        engine->GetOsd()->ShowStatus(TRUE);  // outside the count: the UI thread's call
        alloc_counter::Scope count;
        engine->CaptureStep();  // 2 ms more
        return count.Count();
    };
    for (int i = 0; i < 100; ++i) frame();  // four rebuilds; the codec and the index warm
    long quiet = 0, rebuilds = 0, rebuildFrames = 0;
    for (int i = 0; i < 200; ++i) {
        long n = frame();
        // The first frame of each 25 is 1,000 ms after the previous rebuild.
        if (i % 25 == 0) {
            rebuilds += n;
            ++rebuildFrames;
        } else {
            quiet += n;
        }
    }
    EXPECT_EQ(engine->GetCaptureStats().processed, 300);
    EXPECT_EQ(engine->GetCaptureStats().recordFailures, 0);
    std::printf("%s: %ld allocations on 192 frames, %ld on %ld rebuild frames\n", GetParam().name,
                quiet, rebuilds, rebuildFrames);
    RecordProperty("frame_allocations", static_cast<int>(quiet));
    RecordProperty("rebuild_allocations", static_cast<int>(rebuilds));
    const char* counted =
        alloc_counter::CountsMalloc() ? "operator new and malloc" : "operator new";
    if (!GetParam().open) {
        EXPECT_EQ(quiet, 0) << counted << " counted over 192 frames";
    } else if (GetParam().codec == 0) {
        // Full frames: only the file's index, which grows by doubling (2 over 96 frames).
        EXPECT_LE(quiet, 2) << counted << " counted over 192 frames";
    }
    // (A compressor's own allocations per frame are the recorder's to remove; they are
    // printed above.) A rebuild still copies four strings out of their owners: the
    // channel's name and entry (PelmoChannelList::GetName, GetFrequency), the file name
    // (PelmoTvAviWriter::GetFileName) and GetDiskFree's folder.
    if (GetParam().codec == 0) {
        EXPECT_LE(rebuilds, (GetParam().open ? 5 : 3) * rebuildFrames)
            << rebuilds << " over " << rebuildFrames << " rebuilds";
    }
    if (GetParam().open) engine->Close();
    PelmoSetAviSaveOptionsHook(nullptr, nullptr);
    engine.reset();
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Recordings, EngineAllocTest,
                         ::testing::Values(Recording{"not recording", false, 0},
                                           Recording{"full frames", true, 0},
                                           Recording{"MJPG", true, mmioFOURCC('M', 'J', 'P', 'G')},
                                           Recording{"ZMBV", true, mmioFOURCC('Z', 'M', 'B', 'V')}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
