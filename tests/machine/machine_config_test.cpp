#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "machine/machine_config.h"

using namespace machine;

namespace {

MachineConfig Parse(const char* text) {
    MachineConfig config;
    std::string error;
    EXPECT_TRUE(ParseMachineConfig(text, config, error)) << error;
    return config;
}

}  // namespace

TEST(MachineConfig, DefaultHasOneBt848BehindOtherDevicesWithPrefetchableBar) {
    MachineConfig config = DefaultMachineConfig();
    std::string error;
    ASSERT_TRUE(ValidateMachineConfig(config, error)) << error;
    ASSERT_EQ(config.cards.size(), 1u);
    const CardConfig& card = config.cards[0];
    EXPECT_EQ(card.chip, ChipModel::Bt848);
    EXPECT_NE(card.address.Index(), 0);
    EXPECT_EQ(card.bar0 & 0x8u, 0x8u);  // prefetchable
    EXPECT_NE(card.BaseAddress(), 0u);
    // Host bridge, ISA bridge, USB and VGA are there, and some sit before the card.
    bool before = false;
    for (const auto& d : config.devices) before |= d.address.Index() < card.address.Index();
    EXPECT_TRUE(before);
    EXPECT_GE(config.devices.size(), 4u);
    EXPECT_EQ(config.faults.portIoRefused || config.faults.allocationFails ||
                  config.faults.driverMissing || config.faults.mappingFails,
              false);
}

TEST(MachineConfig, FileWithoutDevicesKeepsTheDefaultBus) {
    MachineConfig config = Parse("[faults]\nport_io_refused = yes\n");
    EXPECT_TRUE(config.faults.portIoRefused);
    EXPECT_FALSE(config.faults.driverMissing);
    EXPECT_EQ(config.cards.size(), 1u);
    EXPECT_EQ(config.devices.size(), DefaultMachineConfig().devices.size());
}

TEST(MachineConfig, CardsFaultsAndMemory) {
    MachineConfig config = Parse(R"(
; two cards, the first unassigned
[machine]
memory = 128M

[card 00:09.0]
chip = bt878
base = 0

[card 02:1f.7]     # bus 2, device 31, function 7
chip = Bt849
base = 0xE4000000
prefetchable = no

[card 03:00.0]
bar0 = 0xE500000C

[faults]
allocation_fails = true
driver_missing = on
mapping_fails = 1
)");
    EXPECT_EQ(config.memoryBytes, 128ull << 20);
    ASSERT_EQ(config.cards.size(), 3u);  // a [card] section replaces the default card
    EXPECT_EQ(config.cards[0].chip, ChipModel::Bt878);
    EXPECT_EQ(config.cards[0].bar0, 0x8u);  // unassigned, only the prefetch bit
    EXPECT_EQ(config.cards[1].address, (PciAddress{2, 31, 7}));
    EXPECT_EQ(config.cards[1].bar0, 0xE4000000u);
    EXPECT_EQ(config.cards[2].chip, ChipModel::Bt848);
    EXPECT_EQ(config.cards[2].BaseAddress(), 0xE5000000u);
    EXPECT_TRUE(config.faults.allocationFails);
    EXPECT_TRUE(config.faults.driverMissing);
    EXPECT_TRUE(config.faults.mappingFails);
    EXPECT_FALSE(config.faults.portIoRefused);
    EXPECT_EQ(config.devices.size(), DefaultMachineConfig().devices.size());
}

TEST(MachineConfig, NoCardAndOwnDevices) {
    MachineConfig noCard = Parse("[machine]\ndefault_card = no\n");
    EXPECT_TRUE(noCard.cards.empty());
    EXPECT_FALSE(noCard.devices.empty());

    MachineConfig own = Parse(R"(
[device 00:00.0]
name = bridge
vendor = 0x1106
device = 0x0691
class = 0x060000
bar0 = 0xE0000008
bar0_size = 64M
)");
    ASSERT_EQ(own.devices.size(), 1u);  // a [device] section replaces the default bus
    EXPECT_EQ(own.devices[0].vendor, 0x1106);
    EXPECT_EQ(own.devices[0].barSizes[0], 64u << 20);
    EXPECT_EQ(own.cards.size(), 1u);
}

TEST(MachineConfig, ErrorsNameTheLineAndLeaveTheOutputAlone) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"memory = 64M\n", "line 1: key outside a section"},
        {"[machine]\nmemory = lots\n", "line 2: memory: expected a size"},
        {"[machine]\nmemory = 3M\n", "memory must be"},
        {"[weather]\n", "line 1: unknown section [weather]"},
        {"[station 1]\n", "line 1: [station] takes no argument"},
        {"[station]\nname = A\n", "line 1: [station] needs frequency"},
        {"[machine]\ndefault_stations = some\n", "line 2: default_stations: expected yes or no"},
        {"[station]\nfrequency = 0\n", "line 2: frequency: expected whole hertz"},
        {"[station]\nfrequency = 175.2500001 MHz\n", "line 2: frequency: expected whole hertz"},
        {"[station]\nfrequency = 3 GHz\n", "line 2: frequency: expected whole hertz"},
        {"[station]\nfrequency = 175250000\nsource = news\n", "line 3: source: expected test_card"},
        {"[station]\nfrequency = 175250000\nstrength = 1.5\n",
         "line 3: strength: expected a number from 0 to 1"},
        {"[station]\nfrequency = 175250000\nstrength = nan\n", "line 3: strength"},
        {"[station]\nfrequency = 175250000\nline_rate_ppm = 5000\n", "line 3: line_rate_ppm"},
        {"[station]\nfrequency = 175250000\ncolour = red\n",
         "line 3: unknown key colour in [station]"},
        {"[station]\nfrequency = 175250000\n[station]\nfrequency = 175.25 MHz\n",
         "two stations on one carrier"},
        {"[machine]\ndefault_stations = yes\n[station]\nfrequency = 55250000\n",
         "two stations on one carrier"},
        {"[card 0:20.0]\nbase = 0xE3000000\n", "line 1: [card bb:dd.f] needs a PCI address"},
        {"[card 0:1.8]\nbase = 0xE3000000\n", "needs a PCI address"},
        {"[card 0:c.0]\nbase = 0xE3000800\n", "line 2: base: must be 4 KiB aligned"},
        {"[card 0:c.0]\nbar0 = 0xE3000801\n", "memory, not I/O space"},
        {"[card 0:c.0]\nchip = Bt999\n", "line 2: chip: expected"},
        {"[card 0:c.0]\nchip = Bt848\n", "needs base (0 = unassigned) or bar0"},
        {"[card 0:c.0]\nbase = 0x100000\n", "inside physical memory"},
        {"[card 0:c.0]\nbase = 0xE3000000\n[card 0:c.0]\nbase = 0xE4000000\n",
         "line 3: card 00:0c.0: PCI address 00:0c.0 is used twice"},
        // A Bt878 or Bt879 brings its audio function at function 1.
        {"[card 0:a.0]\nchip = Bt878\nbase = 0xE3000000\n[card 0:a.1]\nbase = 0xE4000000\n",
         "line 4: card 00:0a.1: PCI address 00:0a.1 is taken by the audio function of the Bt878 "
         "card 00:0a.0"},
        {"[card 0:a.1]\nbase = 0xE4000000\n[card 0:a.0]\nchip = Bt879\nbase = 0xE3000000\n",
         "line 3: card 00:0a.0: PCI address 00:0a.1 is taken by card 00:0a.1"},
        {"[device 0:a.1]\nvendor = 0x8086\n[card 0:a.0]\nchip = Bt878\nbase = 0xE3000000\n",
         "line 3: card 00:0a.0: PCI address 00:0a.1 is taken by device 00:0a.1"},
        {"[device 0:7.2]\nvendor = 0x8086\n[device 0:7.2]\nvendor = 0x8086\n",
         "line 3: device 00:07.2: PCI address 00:07.2 is used twice"},
        {"[card 0:c.0]\nbase = 0xE3000000\n[card 0:d.0]\nbase = 0xE3000000\n",
         "two cards at one base"},
        {"[card 0:c.0]\nbase = 0xE3000000\nbase = 0xE4000000\n", "line 3: base given twice"},
        {"[faults]\nsmoke = yes\n", "line 2: unknown fault smoke"},
        {"[faults]\ndriver_missing = maybe\n", "expected yes or no"},
        {"[device 0:0.0]\nvendor = 0xFFFF\n", "mean \"no device\""},
        {"[device 0:0.0]\nvendor = 0x8086\nbar0 = 0xE0000000\n", "needs bar0_size"},
        {"[device 0:0.0]\nvendor = 0x8086\nbar0 = 0xE0000000\nbar0_size = 3000\n", "power of two"},
        {"[machine]\njunk\n", "line 2: expected key = value"},
        {"[machine\n", "line 1: section header without ]"},
    };
    for (const auto& c : cases) {
        MachineConfig config = DefaultMachineConfig();
        config.memoryBytes = 12345;  // marker: must survive a failed parse
        std::string error;
        EXPECT_FALSE(ParseMachineConfig(c.text, config, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
        EXPECT_EQ(config.memoryBytes, 12345u);
    }
}

TEST(MachineConfig, LoadReportsAnUnreadableFile) {
    MachineConfig config;
    std::string error;
    EXPECT_FALSE(LoadMachineConfig("/nonexistent/machine.ini", config, error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

TEST(MachineConfig, LoadTakesOnlyARegularFileOfSaneSize) {
    char dir[] = "/tmp/pelmo-machine-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string folder = dir;
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
        return folder + "/" + name;
    };
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0644), 0);
    const std::string big = write("big.ini", "[machine]\n" + std::string(2u << 20, ';'));
    struct Case {
        std::string path;
        const char* says;
    } refused[] = {
        {folder, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {folder + "/fifo", "not a regular file"},
        {big, "larger than 1024 KiB"},
        {write("clash.ini",
               "[card 0:a.0]\nchip = Bt878\nbase = 0xE3000000\n[card 0:a.1]\nbase = "
               "0xE4000000\n"),
         "clash.ini: line 4: card 00:0a.1: PCI address 00:0a.1 is taken by the audio function"},
    };
    for (const Case& c : refused) {
        MachineConfig config;
        config.memoryBytes = 12345;
        std::string error;
        EXPECT_FALSE(LoadMachineConfig(c.path, config, error)) << c.path;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(config.memoryBytes, 12345u);
    }
    // A byte-order mark at the start is no part of the first line.
    MachineConfig config;
    std::string error;
    EXPECT_TRUE(
        LoadMachineConfig(write("bom.ini", "\xEF\xBB\xBF[machine]\nmemory = 32M\n"), config, error))
        << error;
    EXPECT_EQ(config.memoryBytes, 32u << 20);
    // A config built in code with the clash is refused before anything is built.
    MachineConfig clash = DefaultMachineConfig();
    clash.cards[0].chip = ChipModel::Bt878;
    CardConfig second = clash.cards[0];
    second.chip = ChipModel::Bt848;
    second.address.function = 1;
    second.bar0 = 0xE4000008;
    clash.cards.push_back(second);
    EXPECT_THROW(machine::Machine{clash}, std::invalid_argument);
    std::filesystem::remove_all(folder);
}

TEST(MachineConfig, StationsReplaceTheBuiltInOnesAndReachTheAerial) {
    // No [station]: the built-in stations (left unset so every card gets them).
    EXPECT_FALSE(Parse("[machine]\nmemory = 32M\n").stations.has_value());

    MachineConfig config = Parse(
        "[station]\n"
        "name = Hill Top\n"
        "frequency = 175.25 MHz\n"
        "source = colour_bars\n"
        "strength = 0.6\n"
        "line_rate_ppm = -12.5\n"
        "[station]\n"
        "frequency = 623250000   ; test card at full strength by default\n");
    ASSERT_TRUE(config.stations.has_value());
    ASSERT_EQ(config.stations->size(), 2u);
    const Station& a = (*config.stations)[0];
    EXPECT_EQ(a.name, "Hill Top");
    EXPECT_EQ(a.carrierHz, 175250000);
    EXPECT_EQ(a.source, PictureSource::ColourBars);
    EXPECT_DOUBLE_EQ(a.strength, 0.6);
    EXPECT_DOUBLE_EQ(a.lineRateOffsetPpm, -12.5);
    const Station& b = (*config.stations)[1];
    EXPECT_EQ(b.carrierHz, 623250000);
    EXPECT_EQ(b.source, PictureSource::TestCard);
    EXPECT_DOUBLE_EQ(b.strength, 1.0);
    EXPECT_DOUBLE_EQ(b.lineRateOffsetPpm, 0.0);

    // The card's aerial sends exactly these: a built-in frequency is now snow.
    Machine pc(config);
    Aerial& air = pc.Video(0)->Air();
    ASSERT_EQ(air.Stations().size(), 2u);
    EXPECT_EQ(air.Receive(623250000).station->carrierHz, 623250000);
    EXPECT_EQ(air.Receive(175500000).station->name, "Hill Top");
    EXPECT_EQ(air.Receive(DefaultStations()[0].carrierHz).station, nullptr);

    // Kept defaults plus one more; and nothing on the air at all.
    size_t builtIn = DefaultStations().size();
    config = Parse("[machine]\ndefault_stations = yes\n[station]\nfrequency = 600000000 Hz\n");
    ASSERT_EQ(config.stations->size(), builtIn + 1);
    EXPECT_EQ(config.stations->back().carrierHz, 600000000);
    config = Parse("[machine]\ndefault_stations = no\n");
    ASSERT_TRUE(config.stations.has_value());
    EXPECT_TRUE(config.stations->empty());
    Machine quiet(config);
    EXPECT_TRUE(quiet.Video(0)->Air().Stations().empty());
}

TEST(MachineConfig, ValidateChecksStationsBuiltInCode) {
    MachineConfig config = DefaultMachineConfig();
    std::string error;
    config.stations = DefaultStations();
    EXPECT_TRUE(ValidateMachineConfig(config, error)) << error;
    config.stations->push_back(config.stations->front());
    EXPECT_FALSE(ValidateMachineConfig(config, error));
    EXPECT_NE(error.find("two stations on one carrier"), std::string::npos) << error;
    config.stations =
        std::vector<Station>{{"x", 100000000, PictureSource::TestCard, -0.1, 0, "", 0}};
    EXPECT_FALSE(ValidateMachineConfig(config, error));
    EXPECT_NE(error.find("strength"), std::string::npos) << error;
}
