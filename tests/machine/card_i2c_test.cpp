// The card's I2C bus model: open-drain lines, the tuner's protocol, the VCD trace.
#include "machine/card_i2c.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "machine/machine.h"
#include "tests/support/temp_folder.h"

namespace {

using machine::CardI2c;
using machine::PllTuner;

// Drives the chip's side of the bus as a master would, reading the lines back.
class Master {
public:
    explicit Master(CardI2c& bus) : bus(bus) {}
    void Lines(int scl, int sda) { bus.ChipWrites(static_cast<uint32_t>(scl << 1 | sda)); }
    void Start() {
        Lines(1, 1);
        Lines(1, 0);
        Lines(0, 0);
    }
    void Stop() {
        Lines(0, 0);
        Lines(1, 0);
        Lines(1, 1);
    }
    // TRUE when the byte was acknowledged.
    bool Byte(int value) {
        for (int bit = 7; bit >= 0; --bit) {
            int b = (value >> bit) & 1;
            Lines(0, b);
            Lines(1, b);
        }
        Lines(0, 1);
        Lines(1, 1);
        bool ack = (bus.Lines() & 1) == 0;
        Lines(0, 1);
        return ack;
    }
    CardI2c& bus;
};

TEST(CardI2cTest, LinesAreWiredAnd) {
    CardI2c bus;
    EXPECT_EQ(bus.Lines(), 3u);
    bus.ChipWrites(0);
    EXPECT_EQ(bus.Lines(), 0u);
    bus.ChipWrites(2);
    EXPECT_EQ(bus.Lines(), 2u);
    bus.ChipWrites(0xFFFFFFFD);  // only the low two bits drive
    EXPECT_EQ(bus.Lines(), 1u);
}

TEST(CardI2cTest, TunerTakesDividerThenControlAndBand) {
    struct Case {
        std::vector<int> bytes;  // after the address
        uint16_t divider;
        uint8_t band;
        std::optional<int64_t> tuned;
    };
    const Case cases[] = {
        {{0x0D, 0x61, 0xCE, 0x90}, 3425, 0x90, 175191250},     // all four in one transfer
        {{0xCE, 0x30, 0x39, 0x6D}, 14701, 0x30, 879941250},    // control first
        {{0x04, 0xFD, 0xCE, 0xA1}, 1277, 0xA1, 40941250},      // a carrier on the low edge
        {{0x0D, 0x61, 0xCE, 0x30}, 3425, 0x30, std::nullopt},  // outside the selected band
        {{0x0D, 0x61, 0xCE, 0x55}, 3425, 0x55, std::nullopt},  // no band
        {{0x0D, 0x61}, 3425, 0x00, std::nullopt},              // no band byte yet
    };
    for (const Case& c : cases) {
        CardI2c bus;
        Master m(bus);
        m.Start();
        EXPECT_TRUE(m.Byte(0xC2));
        for (int b : c.bytes) EXPECT_TRUE(m.Byte(b));
        m.Stop();
        PllTuner t = bus.Tuner();
        EXPECT_EQ(t.Divider(), c.divider);
        EXPECT_EQ(t.BandByte(), c.band);
        EXPECT_EQ(bus.TunedFrequency(), c.tuned);
        EXPECT_EQ(bus.Lines(), 3u);  // released after the stop
    }
}

TEST(CardI2cTest, SeparateTransfersAndOtherAddresses) {
    CardI2c bus;
    Master m(bus);
    m.Start();
    EXPECT_FALSE(m.Byte(0xC0));  // not ours: no answer, nothing taken
    EXPECT_FALSE(m.Byte(0x0D));
    EXPECT_FALSE(m.Byte(0x61));
    m.Stop();
    EXPECT_EQ(bus.Tuner().Commands(), 0u);
    EXPECT_FALSE(m.Byte(0xC2));  // no start: not listening
    m.Start();
    EXPECT_TRUE(m.Byte(0xC2));
    EXPECT_TRUE(m.Byte(0x0D));
    EXPECT_TRUE(m.Byte(0x61));
    m.Stop();
    m.Start();
    EXPECT_TRUE(m.Byte(0xC2));
    EXPECT_TRUE(m.Byte(0xCE));
    EXPECT_TRUE(m.Byte(0x90));
    m.Stop();
    EXPECT_EQ(bus.Tuner().Commands(), 2u);
    EXPECT_EQ(bus.TunedFrequency(), 175191250);
    // A stop halfway through a pair drops the half.
    m.Start();
    EXPECT_TRUE(m.Byte(0xC2));
    EXPECT_TRUE(m.Byte(0x10));
    m.Stop();
    EXPECT_EQ(bus.Tuner().Divider(), 3425);
}

TEST(CardI2cTest, SilentTunerNeverAcknowledgesButListens) {
    CardI2c bus(false);
    Master m(bus);
    m.Start();
    EXPECT_FALSE(m.Byte(0xC2));
    EXPECT_FALSE(m.Byte(0x0D));
    EXPECT_FALSE(m.Byte(0x61));
    EXPECT_FALSE(m.Byte(0xCE));
    EXPECT_FALSE(m.Byte(0x90));
    m.Stop();
    EXPECT_EQ(bus.TunedFrequency(), 175191250);
    EXPECT_EQ(bus.Tuner().Commands(), 2u);
    EXPECT_EQ(bus.Tuner().AcknowledgedBytes(), 0u);
}

TEST(CardI2cTest, InstalledOnTheCardsRegister) {
    machine::Machine pc(machine::DefaultMachineConfig());
    machine::CaptureCard& card = *pc.Cards()[0];
    CardI2c bus;
    bus.Install(card);
    card.MmioWrite32(machine::bt::I2C, 0xF0);  // both lines pulled low; other bits kept
    EXPECT_EQ(card.MmioRead32(machine::bt::I2C), 0xF0u);
    card.MmioWrite8(machine::bt::I2C, 0x03);
    EXPECT_EQ(card.MmioRead32(machine::bt::I2C) & 3, 3u);
    EXPECT_EQ(bus.Lines(), 3u);
}

TEST(CardI2cTest, MachineOptionMakesTheTunerSilent) {
    machine::MachineConfig config;
    std::string error;
    ASSERT_TRUE(machine::ParseMachineConfig(
        "[card 00:0a.0]\nbase = 0xE3000000\ntuner_acknowledges = no\n", config, error))
        << error;
    ASSERT_EQ(config.cards.size(), 1u);
    EXPECT_FALSE(config.cards[0].tunerAcknowledges);
    EXPECT_TRUE(machine::DefaultMachineConfig().cards[0].tunerAcknowledges);
    EXPECT_FALSE(machine::ParseMachineConfig(
        "[card 00:0a.0]\nbase = 0xE3000000\ntuner_acknowledges = maybe\n", config, error));
    EXPECT_NE(error.find("tuner_acknowledges: expected yes or no"), std::string::npos) << error;

    // The machine's card carries that tuner on its bus.
    machine::Machine pc(config);
    Master m(pc.Video(0)->I2c());
    m.Start();
    EXPECT_FALSE(m.Byte(0xC2));
    m.Stop();
    machine::Machine normal(machine::DefaultMachineConfig());
    Master n(normal.Video(0)->I2c());
    n.Start();
    EXPECT_TRUE(n.Byte(0xC2));
    n.Stop();
    EXPECT_EQ(normal.Video(1), nullptr);
}

// Reads the VCD back and replays it into a decoder of its own.
struct Replay {
    std::vector<std::vector<int>> transfers;
    std::vector<uint64_t> times;
    bool ok = true;
};

Replay ReplayVcd(const std::string& path) {
    Replay r;
    std::ifstream in(path);
    std::string token;
    bool header = true;
    int scl = 1, sda = 1;
    bool active = false;
    int bits = 0, shift = 0;
    bool ack = false;
    while (in >> token) {
        if (header) {
            if (token == "$enddefinitions") header = false;
            continue;
        }
        if (token[0] == '$') continue;
        if (token[0] == '#') {
            r.times.push_back(std::stoull(token.substr(1)));
            continue;
        }
        int v = token[0] - '0';
        char id = token[1];
        int oldScl = scl, oldSda = sda;
        (id == 'c' ? scl : sda) = v;
        if (oldScl && scl && oldSda != sda) {
            active = sda == 0;
            if (active) r.transfers.emplace_back();
            bits = 0;
            shift = 0;
            ack = false;
        } else if (active && !oldScl && scl) {
            if (ack) {
                r.ok = r.ok && sda == 0;  // acknowledged
                ack = false;
            } else {
                shift = shift << 1 | sda;
                if (++bits == 8) {
                    r.transfers.back().push_back(shift);
                    bits = 0;
                    shift = 0;
                    ack = true;
                }
            }
        }
    }
    return r;
}

TEST(CardI2cTest, TraceIsAVcdOfTheLines) {
    TempFolder tmp("card-i2c");
    const std::string dir = tmp.Str();
    std::string path = std::string(dir) + "/bus.vcd";
    uint64_t now = 1000;
    CardI2c bus(true, [&now] { return now += 10; });
    std::string error;
    ASSERT_TRUE(bus.StartTrace(path, error)) << error;
    Master m(bus);
    m.Start();
    m.Byte(0xC2);
    m.Byte(0x0D);
    m.Byte(0x61);
    m.Stop();
    bus.StopTrace();

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("$timescale 1 us $end"), std::string::npos);
    Replay r = ReplayVcd(path);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.transfers, (std::vector<std::vector<int>>{{0xC2, 0x0D, 0x61}}));
    ASSERT_FALSE(r.times.empty());
    for (size_t i = 1; i < r.times.size(); ++i) EXPECT_LT(r.times[i - 1], r.times[i]);

    EXPECT_FALSE(bus.StartTrace(std::string(dir) + "/no/such/dir/bus.vcd", error));
    EXPECT_NE(error.find("no/such/dir"), std::string::npos);
    std::remove(path.c_str());
}

}  // namespace
