// The system's tuner driver against the card's tuner model: what the program means
// to tune is what the card ends up tuned to.
#include <gtest/gtest.h>

#include "hw/chip_i2c.h"
#include "machine/card_i2c.h"
#include "machine/machine.h"
#include "platform/vmm/virtual_pc.h"

namespace {

TEST(CardTunerTest, SetFrequencyTunesTheCard) {
    pelmo::platform::InstallVirtualPc(machine::DefaultMachineConfig());
    machine::Machine& pc = pelmo::platform::VirtualPc();
    machine::CaptureCard& card = *pc.Cards()[0];
    machine::CardI2c& bus = pc.Video(0)->I2c();
    g_registerWindow = reinterpret_cast<RegisterWindow*>(
        static_cast<uintptr_t>(pc.MapPhysToLinear(card.BaseAddress(), RegisterWindow::kSize)));

    PelmoTuner tuner;
    tuner.ResetBus();
    const int accepted[] = {175250000, 41000000, 160000000, 160000001, 454000001, 880000000, 855250000};
    for (int hz : accepted) {
        ASSERT_TRUE(tuner.SetFrequency(hz));
        int64_t divider = (int64_t{hz} + 38871250) / 62500;
        EXPECT_EQ(bus.TunedFrequency(), divider * 62500 - 38871250) << hz;
        EXPECT_LE(*bus.TunedFrequency(), hz);
        EXPECT_GT(*bus.TunedFrequency(), hz - 62500);
    }
    uint64_t commands = bus.Tuner().Commands();
    EXPECT_FALSE(tuner.SetFrequency(40999999));
    EXPECT_FALSE(tuner.SetFrequency(880000001));
    EXPECT_EQ(bus.Tuner().Commands(), commands);
    EXPECT_EQ(bus.Lines(), 3u);
    g_registerWindow = NULL;
}

}  // namespace
