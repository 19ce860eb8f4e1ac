#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "hw/pci_discovery.h"
#include "tests/hw/hw_fixture.h"

using machine::CardConfig;
using machine::ChipModel;

namespace {

CardConfig Card(uint8_t bus, uint8_t dev, uint8_t fn, uint32_t bar0,
                ChipModel chip = ChipModel::Bt848) {
    return CardConfig{{bus, dev, fn}, chip, bar0};
}

// Runs in the child of a death test.
void SearchOn(const machine::MachineConfig& config) {
    PelmoSetMessageBoxHandler(nullptr);  // the default handler writes the box to stderr
    pelmo::platform::InstallVirtualPc(config);
    PelmoCaptureChip chip;
    std::fprintf(stderr, "still running\n");
}

}  // namespace

TEST_F(HwTest, DefaultMachineFindsTheCardAndMapsItsBlock) {
    auto chip = std::make_unique<PelmoCaptureChip>();
    EXPECT_TRUE(boxes.empty());
    ASSERT_NE(g_registerWindow, nullptr);
    EXPECT_TRUE(chip->IsHardwarePresent());
    EXPECT_LE(reinterpret_cast<uintptr_t>(g_registerWindow), 0xFFFFFFFFu);
    // The search stopped at the card (index 0x50 is 00:0a.0).
    EXPECT_EQ(Pc().Pci().ConfigReads(0x00), 0x51u);
    EXPECT_EQ(Pc().Pci().ConfigReads(0x10), 1u);
    EXPECT_EQ(Pc().Pci().TotalConfigReads(), 0x52u);  // no other register is read
    EXPECT_EQ(Pc().Pci().ConfigWrites(),
              0u);  // and none written: the command register is left alone
    // The window reaches the card: power-on IFORM, and writes land.
    machine::CaptureCard& card = *Pc().Cards()[0];
    // (The constructor's bus reset and scaler set-up wrote before; count from here.)
    uint64_t writesBefore = card.GetCounters().writes;
    EXPECT_EQ(g_registerWindow->Read(0x004), 0x58u);
    g_registerWindow->Write(0x028, 0x80);
    EXPECT_EQ(card.Load(0x028), 0x80u);
    g_registerWindow->WriteByte(0x110, 0x01);
    EXPECT_EQ(card.Load(0x110), 0x01u);
    EXPECT_EQ(card.GetCounters().writes, writesBefore + 2);
    // Deleting the chip touches no register and leaves the mapping.
    auto before = card.GetCounters();
    chip.reset();
    EXPECT_EQ(card.GetCounters().reads, before.reads);
    EXPECT_EQ(card.GetCounters().writes, before.writes);
    EXPECT_NE(g_registerWindow, nullptr);
}

TEST_F(HwTest, NoChipMeansEveryCandidateReadOnceAndNoDriverRequest) {
    Install(WithCards({}));
    auto loads = pelmo::kernel::GetDeviceLoaderStats();
    PelmoCaptureChip chip;
    EXPECT_EQ(Pc().Pci().ConfigReads(0x00), 65536u);
    EXPECT_EQ(Pc().Pci().ConfigReads(0x10), 0u);
    EXPECT_EQ(Pc().Pci().TotalConfigReads(), 65536u);
    EXPECT_EQ(Pc().Pci().ConfigWrites(), 0u);
    EXPECT_EQ(Pc().GetCounters().mapRequests, 0u);
    EXPECT_EQ(pelmo::kernel::GetDeviceLoaderStats().opens, loads.opens);
    EXPECT_EQ(g_registerWindow, nullptr);
    EXPECT_FALSE(chip.IsHardwarePresent());
    EXPECT_EQ(boxes, (std::vector<std::string>{"Couldn't initialize Tv hardware"}));
}

TEST_F(HwTest, TheFirstCardInIndexOrderWithAnAssignedBaseWins) {
    struct Case {
        const char* what;
        std::vector<CardConfig> cards;
        uint32_t base;      // expected mapping; 0 = none
        uint64_t idReads;   // configuration reads of register 0x00
        uint64_t barReads;  // and of register 0x10
    } cases[] = {
        {"unassigned first, assigned later",
         {Card(0, 5, 0, 0x0, ChipModel::Bt878), Card(0, 9, 0, 0xE4000008)},
         0xE4000000,
         0x49,
         2},
        {"only type bits count as unassigned",
         {Card(0, 5, 0, 0xC), Card(2, 0, 0, 0xE4000000, ChipModel::Bt849)},
         0xE4000000,
         0x201,
         2},
        {"lower function",
         {Card(1, 3, 5, 0xE5000000), Card(1, 3, 2, 0xE6000000, ChipModel::Bt879)},
         0xE6000000,
         0x11B,
         1},
        {"lower device",
         {Card(1, 3, 0, 0xE5000000), Card(1, 2, 7, 0xE6000000)},
         0xE6000000,
         0x118,
         1},
        {"lower bus",
         {Card(2, 0, 0, 0xE5000000), Card(1, 31, 7, 0xE6000000)},
         0xE6000000,
         0x200,
         1},
        {"low bits masked", {Card(0, 10, 0, 0xE300000C)}, 0xE3000000, 0x51, 1},
        {"the last candidate", {Card(255, 31, 7, 0xE7000008)}, 0xE7000000, 0x10000, 1},
        {"only unassigned cards", {Card(0, 10, 0, 0x8), Card(255, 31, 7, 0x0)}, 0, 0x10000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Install(WithCards(c.cards));
        g_registerWindow = NULL;
        boxes.clear();
        PelmoCaptureChip chip;
        EXPECT_EQ(Pc().Pci().ConfigReads(0x00), c.idReads);
        EXPECT_EQ(Pc().Pci().ConfigReads(0x10), c.barReads);
        if (c.base == 0) {
            EXPECT_EQ(g_registerWindow, nullptr);
            EXPECT_EQ(boxes, (std::vector<std::string>{"Couldn't initialize Tv hardware"}));
            EXPECT_EQ(Pc().GetCounters().mapRequests, 0u);
            continue;
        }
        ASSERT_NE(g_registerWindow, nullptr);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(Pc().GetCounters().mapRequests, 1u);
        // The window is the chosen card's block, from its start.
        machine::CaptureCard* card = Pc().CardAt(c.base);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->BaseAddress(), c.base);
        g_registerWindow->Write(0x000 + 0x028, 0x5A);
        EXPECT_EQ(card->Load(0x028), 0x5Au);
    }
}

TEST_F(HwTest, RefusedPortIoIsCaughtAsNoHardware) {
    machine::MachineConfig config = machine::DefaultMachineConfig();
    config.faults.portIoRefused = true;
    Install(config);
    PelmoCaptureChip chip;
    EXPECT_EQ(boxes, (std::vector<std::string>{"NO TV HARDWARE FOUND !"}));
    EXPECT_EQ(g_registerWindow, nullptr);
    EXPECT_FALSE(chip.IsHardwarePresent());
    EXPECT_EQ(Pc().Pci().TotalConfigReads(), 0u);
    EXPECT_EQ(Pc().GetCounters().mapRequests, 0u);
    // The mutex was released on the way out.
    CSingleLock lock(&chip.hardwareMutex);
    EXPECT_TRUE(lock.Lock(0));
}

TEST_F(HwTest, AFailedMappingMeansNoHardware) {
    machine::MachineConfig config = machine::DefaultMachineConfig();
    config.faults.mappingFails = true;
    Install(config);
    PelmoCaptureChip chip;
    EXPECT_EQ(Pc().GetCounters().mapRequests, 1u);
    EXPECT_EQ(g_registerWindow, nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Couldn't initialize Tv hardware"}));
}

TEST_F(HwTest, MissingDriverEndsTheProcessOnceAChipIsFound) {
    machine::MachineConfig config = machine::DefaultMachineConfig();
    config.faults.driverMissing = true;
    EXPECT_EXIT(SearchOn(config), ::testing::ExitedWithCode(0), "Couldn't load DMAPOOL VxD");

    // Without a chip the driver is never opened, so its absence goes unnoticed.
    config.cards.clear();
    Install(config);
    PelmoCaptureChip chip;
    EXPECT_EQ(boxes, (std::vector<std::string>{"Couldn't initialize Tv hardware"}));
}

TEST_F(HwTest, PresenceTestWaitsForTheHardwareMutex) {
    PelmoCaptureChip chip;
    ASSERT_NE(g_registerWindow, nullptr);
    CSingleLock held(&chip.hardwareMutex);
    ASSERT_TRUE(held.Lock());
    // Recursive for its owner.
    EXPECT_TRUE(chip.IsHardwarePresent());
    std::atomic<bool> done{false};
    std::thread other([&] {
        EXPECT_TRUE(chip.IsHardwarePresent());
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    held.Unlock();
    other.join();
    EXPECT_TRUE(done.load());
}

TEST_F(HwTest, TheObserverSeesEverySupportedCandidate) {
    Install(WithCards({Card(0, 5, 0, 0x8, ChipModel::Bt878), Card(0, 9, 0, 0xE4000008)}));
    static std::vector<std::pair<DWORD, DWORD>> seen;
    seen.clear();
    PciCandidateObserver previous = SetPciCandidateObserver([](DWORD index, DWORD id, DWORD bar) {
        seen.push_back({index, bar});
        EXPECT_NE(SupportedChipName(id), nullptr);
    });
    PelmoCaptureChip chip;
    SetPciCandidateObserver(previous);
    EXPECT_EQ(seen, (std::vector<std::pair<DWORD, DWORD>>{{0x28, 0x8}, {0x48, 0xE4000008}}));
    EXPECT_STREQ(SupportedChipName(0x036F109E), "Bt879");
    EXPECT_EQ(SupportedChipName(0x0878109E), nullptr);
}
