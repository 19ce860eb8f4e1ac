// The card used as the program uses it: the capture thread polling the status every
// 2 ms while the user-interface thread tunes, on the machine's own card and clock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/dma_program.h"
#include "hw/chip_capture.h"
#include "hw/chip_decoder.h"
#include "hw/chip_i2c.h"
#include "machine/machine.h"
#include "platform/kernel/kernel.h"
#include "platform/vmm/virtual_pc.h"

namespace {

TEST(CardThreadsTest, PollingAndTuningAtOnce) {
    pelmo::platform::InstallVirtualPc(machine::DefaultMachineConfig());
    machine::Machine& pc = pelmo::platform::VirtualPc();
    machine::CaptureCard& card = *pc.Cards()[0];
    g_registerWindow = reinterpret_cast<RegisterWindow*>(
        static_cast<uintptr_t>(pc.MapPhysToLinear(card.BaseAddress(), RegisterWindow::kSize)));
    auto& memory = pc.Memory();
    uint32_t framePage = *memory.AllocatePages(169, 0, 0x100, memory.Pages() - 1, false);
    uint32_t programPage = *memory.AllocatePages(2, 0, 0x100, memory.Pages() - 1, false);
    DmaBlockView frame{memory.LinearOf(framePage * 4096), framePage * 4096, kFrameBlockBytes};
    DmaBlockView program{memory.LinearOf(programPage * 4096), programPage * 4096, kProgramBlockBytes};
    ASSERT_TRUE(WriteDmaProgram(program, frame));

    PelmoVideoDecoder decoder;
    PelmoCaptureControl capture;
    PelmoRiscControl risc;
    PelmoTuner tuner;
    tuner.ResetBus();
    decoder.SetPllFrequency(35438450);
    decoder.SetTimingClock(1);
    decoder.SetTotalLines(625);
    risc.SetProgramAddress(program.physical);
    capture.SetRiscEnable(TRUE);
    capture.SetFifoEnable(TRUE);
    capture.SetCapture(TRUE);

    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread captureThread([&] {
        int last = capture.GetFieldCount();
        while (!stop) {
            int count = capture.GetFieldCount();
            if (capture.IsEvenField() && count != last) {
                decoder.SetPllFrequency(decoder.GetPllFrequency() + 20);  // a centering nudge
                last = count;
                ++frames;
            }
            Sleep(2);
        }
    });
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(tuner.SetFrequency(i % 2 ? 175250000 : 55250000));
    // Until a few frames went through both threads' hands (however slow the host).
    for (int waited = 0; waited < 20000 && (frames < 3 || pc.Video(0)->Dma().Passes() < 3); waited += 10) Sleep(10);
    stop = true;
    captureThread.join();
    EXPECT_GE(frames.load(), 3);
    EXPECT_TRUE(pc.Video(0)->Dma().Error().empty()) << pc.Video(0)->Dma().Error();
    EXPECT_GE(pc.Video(0)->Dma().Passes(), 3u);
    EXPECT_EQ(pc.Video(0)->I2c().TunedFrequency(), 175191250);  // the last tuning
    g_registerWindow = NULL;
}

}  // namespace
