#include <gtest/gtest.h>

#include "machine/machine.h"

using namespace machine;

namespace {

constexpr uint32_t Address(unsigned bus, unsigned dev, unsigned fn, unsigned reg) {
    return 0x80000000u | bus << 16 | dev << 11 | fn << 8 | reg;
}

uint32_t ConfigRead(Machine& m, uint32_t address) {
    m.PortWrite32(0xCF8, address);
    return m.PortRead32(0xCFC);
}

MachineConfig WithCards(std::vector<CardConfig> cards) {
    MachineConfig config = DefaultMachineConfig();
    config.cards = std::move(cards);
    return config;
}

}  // namespace

TEST(PciHostBridge, AnswersMechanismOneLikeARealBridge) {
    Machine m(DefaultMachineConfig());
    // The card of the default machine at 00:0a.0.
    EXPECT_EQ(ConfigRead(m, Address(0, 0x0A, 0, 0x00)), 0x0350109Eu);
    EXPECT_EQ(ConfigRead(m, Address(0, 0x0A, 0, 0x10)), 0xE3000008u);
    EXPECT_EQ(ConfigRead(m, Address(0, 0x0A, 0, 0x08)) >> 8, 0x040000u);  // multimedia video
    // Command register: memory space and bus mastering enabled by the firmware.
    EXPECT_EQ(ConfigRead(m, Address(0, 0x0A, 0, 0x04)) & 0x6u, 0x6u);
    // Host bridge at 00:00.0.
    EXPECT_EQ(ConfigRead(m, Address(0, 0, 0, 0x00)) & 0xFFFF, 0x8086u);
    // Empty slot: master abort, all ones.
    EXPECT_EQ(ConfigRead(m, Address(0, 0x0B, 0, 0x00)), 0xFFFFFFFFu);
    EXPECT_EQ(ConfigRead(m, Address(255, 31, 7, 0x00)), 0xFFFFFFFFu);
    // Enable bit clear: not a configuration cycle, nobody answers.
    EXPECT_EQ(ConfigRead(m, Address(0, 0x0A, 0, 0x00) & ~0x80000000u), 0xFFFFFFFFu);
    // The address latch reads back without its reserved bits.
    m.PortWrite32(0xCF8, 0xFF0A5013u);
    EXPECT_EQ(m.PortRead32(0xCF8), 0x800A5010u);
    // Some other port.
    EXPECT_EQ(m.PortRead32(0x80), 0xFFFFFFFFu);
}

TEST(PciHostBridge, CountsConfigurationReadsByRegister) {
    Machine m(DefaultMachineConfig());
    for (int i = 0; i < 3; ++i) ConfigRead(m, Address(0, 5, 0, 0x00));  // absent device counts too
    ConfigRead(m, Address(0, 0x0A, 0, 0x10));
    ConfigRead(m, Address(0, 0x0A, 0, 0x00) & ~0x80000000u);  // not a configuration read
    m.PortWrite32(0xCF8, Address(0, 0x0A, 0, 0x04));
    m.PortWrite32(0xCFC, 0x7);  // writes are not reads
    EXPECT_EQ(m.Pci().ConfigReads(0x00), 3u);
    EXPECT_EQ(m.Pci().ConfigReads(0x10), 1u);
    EXPECT_EQ(m.Pci().ConfigReads(0x04), 0u);
    EXPECT_EQ(m.Pci().TotalConfigReads(), 4u);
    m.PortWrite32(0xCF8, Address(0, 0x0A, 0, 0x04) & ~0x80000000u);
    m.PortWrite32(0xCFC, 0x7);  // not a configuration write
    EXPECT_EQ(m.Pci().ConfigWrites(), 1u);
    m.Pci().ResetCounters();
    EXPECT_EQ(m.Pci().TotalConfigReads(), 0u);
    EXPECT_EQ(m.Pci().ConfigWrites(), 0u);
}

TEST(PciHostBridge, BaseAddressRegistersSizeThemselves) {
    Machine m(DefaultMachineConfig());
    uint32_t bar = Address(0, 0x0A, 0, 0x10);
    m.PortWrite32(0xCF8, bar);
    m.PortWrite32(0xCFC, 0xFFFFFFFFu);
    EXPECT_EQ(ConfigRead(m, bar), 0xFFFFF008u);  // 4 KiB, prefetchable memory
    m.PortWrite32(0xCF8, bar);
    m.PortWrite32(0xCFC, 0xE3000000u);
    EXPECT_EQ(ConfigRead(m, bar), 0xE3000008u);
    // Read-only identification.
    m.PortWrite32(0xCF8, Address(0, 0x0A, 0, 0x00));
    m.PortWrite32(0xCFC, 0);
    EXPECT_EQ(ConfigRead(m, Address(0, 0x0A, 0, 0x00)), 0x0350109Eu);
}

TEST(PciHostBridge, CardsAppearWithTheirChipAndFunctions) {
    CardConfig a{{0, 9, 0}, ChipModel::Bt878, 0xE3000008};
    CardConfig b{{1, 2, 3}, ChipModel::Bt879, 0};
    CardConfig c{{4, 0, 0}, ChipModel::Bt849, 0xE5000000};
    Machine m(WithCards({a, b, c}));
    EXPECT_EQ(ConfigRead(m, Address(0, 9, 0, 0x00)), 0x036E109Eu);
    // The Bt878's audio function sits beside it; function 0 says multi-function.
    EXPECT_EQ(ConfigRead(m, Address(0, 9, 1, 0x00)), 0x0878109Eu);
    EXPECT_EQ(ConfigRead(m, Address(0, 9, 0, 0x0C)) >> 16 & 0x80, 0x80u);
    EXPECT_EQ(ConfigRead(m, Address(1, 2, 3, 0x00)), 0x036F109Eu);
    EXPECT_EQ(ConfigRead(m, Address(1, 2, 3, 0x10)), 0x0u);  // unassigned
    EXPECT_EQ(ConfigRead(m, Address(4, 0, 0, 0x00)), 0x0351109Eu);
    EXPECT_EQ(ConfigRead(m, Address(4, 0, 1, 0x00)), 0xFFFFFFFFu);
    ASSERT_EQ(m.Cards().size(), 3u);
    EXPECT_EQ(m.CardAt(0xE3000FFC), m.Cards()[0].get());
    EXPECT_EQ(m.CardAt(0xE3001000), nullptr);
    EXPECT_EQ(m.CardAt(0), nullptr);  // the unassigned card decodes nothing
}

TEST(Machine, RefusesAnInvalidConfiguration) {
    MachineConfig config = DefaultMachineConfig();
    config.cards.push_back(config.cards[0]);
    EXPECT_THROW(Machine m(config), std::invalid_argument);
}

TEST(Machine, MapsRamToItsAliasAndTheCardBlockToAWindow) {
    Machine m(DefaultMachineConfig());
    // RAM: the alias, a real pointer below 4 GiB.
    uint32_t ram = m.MapPhysToLinear(0x200000, 0x1000);
    ASSERT_NE(ram, Machine::kMapFailed);
    EXPECT_EQ(ram, m.Memory().LinearOf(0x200000));
    auto* p = reinterpret_cast<volatile uint32_t*>(uintptr_t{ram});
    *p = 0x12345678;
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(m.Memory().PointerTo(0x200000)), 0x12345678u);
    uint32_t unused = 0;
    EXPECT_FALSE(m.MmioRead32(ram, unused));  // plain memory, no window

    // The card's block: every access reaches the card model.
    uint32_t regs = m.MapPhysToLinear(0xE3000000, 0x1000);
    ASSERT_NE(regs, Machine::kMapFailed);
    EXPECT_EQ(regs & 0xFFF, 0u);
    uint32_t value = 0;
    ASSERT_TRUE(m.MmioRead32(regs + 0x004, value));
    EXPECT_EQ(value, 0x58u);  // IFORM at power-on
    EXPECT_TRUE(m.MmioWrite32(regs + 0x028, 0x40));
    EXPECT_EQ(m.Cards()[0]->Load(0x028), 0x40u);
    EXPECT_FALSE(m.MmioRead32(regs + 0x1000, value));
    // A second mapping of part of the block starts at its offset.
    uint32_t part = m.MapPhysToLinear(0xE3000100, 0x10);
    ASSERT_NE(part, Machine::kMapFailed);
    EXPECT_EQ(part & 0xFFF, 0x100u);
    ASSERT_TRUE(m.MmioRead32(part, value));
    EXPECT_EQ(value, m.Cards()[0]->Load(0x100));

    // Address space nobody decodes floats high.
    uint32_t nothing = m.MapPhysToLinear(0xF0000000, 0x1000);
    ASSERT_NE(nothing, Machine::kMapFailed);
    ASSERT_TRUE(m.MmioRead32(nothing, value));
    EXPECT_EQ(value, 0xFFFFFFFFu);

    // Ranges that cannot be one mapping.
    EXPECT_EQ(m.MapPhysToLinear(0xE3000800, 0x1000), Machine::kMapFailed);  // runs past the block
    EXPECT_EQ(m.MapPhysToLinear(m.Memory().Bytes() - 0x1000, 0x2000), Machine::kMapFailed);
    EXPECT_EQ(m.MapPhysToLinear(0xFFFFF000, 0x2000), Machine::kMapFailed);
    EXPECT_EQ(m.MapPhysToLinear(0xE3000000, 0), Machine::kMapFailed);
    EXPECT_EQ(m.GetCounters().mapRequests, 8u);
}

TEST(Machine, MappingFaultFailsEveryMapping) {
    MachineConfig config = DefaultMachineConfig();
    config.faults.mappingFails = true;
    Machine m(config);
    EXPECT_EQ(m.MapPhysToLinear(0xE3000000, 0x1000), Machine::kMapFailed);
    EXPECT_EQ(m.MapPhysToLinear(0x100000, 0x1000), Machine::kMapFailed);
}

TEST(MachineDeathTest, AWindowIsNotPlainMemory) {
    // Code that bypasses the register accessor must not silently read a page.
    EXPECT_DEATH(
        {
            Machine m(DefaultMachineConfig());
            uint32_t regs = m.MapPhysToLinear(0xE3000000, 0x1000);
            volatile uint32_t v = *reinterpret_cast<volatile uint32_t*>(uintptr_t{regs});
            (void)v;
        },
        "");
}
