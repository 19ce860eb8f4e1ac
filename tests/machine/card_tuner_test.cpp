// The system's tuner driver against the card's tuner model: what the program means
// to tune is what the card ends up tuned to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hw/chip_i2c.h"
#include "machine/card_i2c.h"
#include "machine/machine.h"
#include "platform/vmm/virtual_pc.h"
#include "tests/support/temp_folder.h"
#include "tests/support/mapped_card.h"

namespace {

// The default machine, its card's registers mapped for the chip driver.
class CardTunerTest : public ::testing::Test {
protected:
    MappedCard m_card;

    static machine::CardI2c& Bus() { return pelmo::platform::VirtualPc().Video(0)->I2c(); }
};

TEST_F(CardTunerTest, SetFrequencyTunesTheCard) {
    machine::CardI2c& bus = Bus();

    PelmoTuner tuner;
    tuner.ResetBus();
    const int accepted[] = {175250000, 41000000,  160000000, 160000001,
                            454000001, 880000000, 855250000};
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
}

// The trace of the tuner's traffic, read by a standard protocol decoder (sigrok's),
// carries the bytes the chip driver meant to send, each acknowledged.
TEST_F(CardTunerTest, TraceDecodesToTheTunerBytes) {
    machine::CardI2c& bus = Bus();
    TempFolder tmp("card-tuner");
    const std::string dir = tmp.Str();
    const std::string path = std::string(dir) + "/bus.vcd";

    PelmoTuner tuner;
    // sigrok's decoder misreads the reset's start, lone clock and stop as the start of
    // an address, so the trace begins after it.
    tuner.ResetBus();
    std::string error;
    ASSERT_TRUE(bus.StartTrace(path, error)) << error;
    ASSERT_TRUE(tuner.SetFrequency(175250000));
    ASSERT_TRUE(tuner.SetFrequency(41000000));
    ASSERT_TRUE(tuner.SetFrequency(454000001));
    bus.StopTrace();

    std::FILE* decoder = popen(
        ("sigrok-cli -I vcd -i " + path + " -P i2c:scl=scl:sda=sda -A i2c 2>&1").c_str(), "r");
    ASSERT_NE(decoder, nullptr);
    std::vector<std::vector<int>> transfers;
    int nacks = 0;
    std::string all;
    char line[256];
    while (std::fgets(line, sizeof line, decoder)) {
        const std::string text = line;
        all += text;
        unsigned value = 0;
        if (text.find("i2c-1: Start") == 0) transfers.emplace_back();
        if (std::sscanf(line, "i2c-1: Address write: %x", &value) == 1 && !transfers.empty())
            transfers.back().push_back(static_cast<int>(value << 1));
        if (std::sscanf(line, "i2c-1: Data write: %x", &value) == 1 && !transfers.empty())
            transfers.back().push_back(static_cast<int>(value));
        nacks += text.find("i2c-1: NACK") == 0;
    }
    ASSERT_EQ(pclose(decoder), 0) << "sigrok-cli (installed with the build's packages) failed:\n"
                                  << all;
    const std::vector<std::vector<int>> expected = {
        {0xC2, 0x0D, 0x61}, {0xC2, 0xCE, 0x90},  // 175.25 MHz, mid band
        {0xC2, 0x04, 0xFD}, {0xC2, 0xCE, 0xA1},  // 41 MHz, low band
        {0xC2, 0x1E, 0xCD}, {0xC2, 0xCE, 0x30},  // 454.000001 MHz, high band
    };
    EXPECT_EQ(transfers, expected) << all;
    EXPECT_EQ(nacks, 0) << all;
    std::remove(path.c_str());
}

}  // namespace
