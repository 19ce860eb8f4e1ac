// The card used as the program uses it: the capture thread polling the status every
// 2 ms while the user-interface thread tunes, on the machine's own card and clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/dma_program.h"
#include "hw/chip_capture.h"
#include "hw/chip_decoder.h"
#include "hw/chip_i2c.h"
#include "machine/machine.h"
#include "platform/kernel/kernel.h"
#include "platform/vmm/virtual_pc.h"
#include "tests/machine/nominal_timing.h"
#include "tests/support/mapped_card.h"

namespace {

// The frame block and the program block the engine's set-up would get.
std::pair<DmaBuffer, DmaBuffer> ProgramAndFrame(machine::PhysicalMemory& memory) {
    uint32_t framePage = *memory.AllocatePages(169, 0, 0x100, memory.Pages() - 1, false);
    uint32_t programPage = *memory.AllocatePages(2, 0, 0x100, memory.Pages() - 1, false);
    return {{memory.LinearOf(framePage * 4096), framePage * 4096, DMA_FRAME_BUFFER_SIZE},
            {memory.LinearOf(programPage * 4096), programPage * 4096, DMA_PROGRAM_BUFFER_SIZE}};
}

TEST(CardThreadsTest, PollingAndTuningAtOnce) {
    MappedCard mapped;
    machine::Machine& pc = mapped.Pc();
    auto& memory = pc.Memory();
    auto [frame, program] = ProgramAndFrame(memory);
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
    for (int waited = 0; waited < 20000 && (frames < 3 || pc.Video(0)->Dma().Passes() < 3);
         waited += 10)
        Sleep(10);
    stop = true;
    captureThread.join();
    EXPECT_GE(frames.load(), 3);
    EXPECT_TRUE(pc.Video(0)->Dma().Error().empty()) << pc.Video(0)->Dma().Error();
    EXPECT_GE(pc.Video(0)->Dma().Passes(), 3u);
    EXPECT_EQ(pc.Video(0)->I2c().TunedFrequency(), 175191250);  // the last tuning
}

// Waits (however slow the host) until done() holds; false after ten seconds.
template <class Done>
bool WaitFor(Done done) {
    for (int waited = 0; waited < 10000; waited += 5) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(CardThreadsTest, TheCardWritesMemoryWhileNobodyPolls) {
    machine::Machine pc(machine::DefaultMachineConfig());
    machine::CaptureCard& card = *pc.Cards()[0];
    machine::CardVideo& video = *pc.Video(0);
    ASSERT_NE(pc.CardClock(), nullptr);
    EXPECT_TRUE(pc.CardClock()->Running());
    auto& memory = pc.Memory();
    auto [frame, program] = ProgramAndFrame(memory);
    ASSERT_TRUE(WriteDmaProgram(program, frame));
    const volatile uint8_t* samples = memory.PointerTo(frame.physical, DMA_FRAME_BUFFER_SIZE);

    SetNominalTiming(card);
    SetRawMode(card);
    card.MmioWrite32(machine::bt::RISC_STRT_ADD, program.physical);
    card.MmioWrite32(machine::bt::GPIO_DMA_CTL, 3);
    card.MmioWrite32(machine::bt::CAP_CTL, 3);
    const uint64_t reads = card.GetCounters().reads;

    // A reader going over the buffer as the decoder would, with no register access
    // at all: the card fills it on its own (nothing tuned: snow, never the fresh 0xA5
    // all along a piece).
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        unsigned sum = 0;
        while (!stop)
            for (uint32_t i = 0; i < DMA_FRAME_BUFFER_SIZE; i += 997) sum += samples[i];
        (void)sum;
    });
    EXPECT_TRUE(WaitFor([&] { return video.Dma().Passes() >= 2; })) << video.Dma().Error();
    stop = true;
    reader.join();
    EXPECT_EQ(card.GetCounters().reads, reads);
    EXPECT_GT(pc.CardClock()->Rounds(), 0u);
    EXPECT_TRUE(video.Dma().Error().empty()) << video.Dma().Error();
    int fresh = 0;
    for (uint32_t i = 673 * 1024; i < 674 * 1024; ++i)
        fresh += samples[i] == machine::PhysicalMemory::kFreshPageByte;
    EXPECT_LT(fresh, 1024);
    EXPECT_EQ(samples[674 * 1024],
              machine::PhysicalMemory::kFreshPageByte);  // the piece never written

    // Stopped, the card waits for polls again: the lazy path alone carries on.
    pc.CardClock()->Stop();
    EXPECT_FALSE(pc.CardClock()->Running());
    uint64_t passes = video.Dma().Passes();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(video.Dma().Passes(), passes);
    card.MmioRead32(machine::bt::FCAP);
    EXPECT_GE(video.Dma().Passes(), passes + 2);
    card.MmioWrite32(machine::bt::CAP_CTL, 0);
}

}  // namespace
