// The virtual capture card: a Bt848/849/878/879 on the PCI bus with its 4 KiB block
// of memory-mapped registers.
//
// The model follows the usual device-model shape: a register table (offset, name,
// power-on value, writable bits), read and write handlers per register, explicit
// state in the object, and one MMIO entry (MmioRead32 / MmioWrite32 / MmioWrite8)
// that the virtual PC routes the register window to, synchronously and in program
// order. Out of the box every register is a plain latch with its power-on value.
//
// Where behaviour plugs in:
//  - SetReadHandler(offset, fn): a register whose value the chip makes up on read
//    (status, field counter, I2C lines as the wired-AND of the bus).
//  - SetWriteHandler(offset, fn): a register whose write does something (I2C lines
//    driving the tuner, capture control starting the DMA engine, software reset).
//    A handler gets the value as written (before the writable mask) and decides what
//    to store with Store().
//  - Byte writes arrive merged into their 32-bit register and then take the same
//    write handler, so the one 8-bit I2C write needs nothing extra.
//  - Everything with its own time (timing generator, DMA engine, aerial) lives in
//    further classes that the card owns; they reach registers through Load/Store,
//    holding Lock(), and memory through the physical-memory pointer given at
//    construction.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string_view>

#include "machine/machine_config.h"
#include "machine/mmio.h"

namespace machine {

class PhysicalMemory;

// Register offsets of the chip's block.
namespace bt {
constexpr uint32_t DSTATUS = 0x000;
constexpr uint32_t IFORM = 0x004;
constexpr uint32_t TDEC = 0x008;
constexpr uint32_t E_CROP = 0x00C;
constexpr uint32_t O_CROP = 0x08C;
constexpr uint32_t E_VDELAY_LO = 0x010;
constexpr uint32_t O_VDELAY_LO = 0x090;
constexpr uint32_t E_VACTIVE_LO = 0x014;
constexpr uint32_t O_VACTIVE_LO = 0x094;
constexpr uint32_t E_HDELAY_LO = 0x018;
constexpr uint32_t O_HDELAY_LO = 0x098;
constexpr uint32_t E_HACTIVE_LO = 0x01C;
constexpr uint32_t O_HACTIVE_LO = 0x09C;
constexpr uint32_t E_HSCALE_HI = 0x020;
constexpr uint32_t O_HSCALE_HI = 0x0A0;
constexpr uint32_t E_HSCALE_LO = 0x024;
constexpr uint32_t O_HSCALE_LO = 0x0A4;
constexpr uint32_t BRIGHT = 0x028;
constexpr uint32_t E_CONTROL = 0x02C;
constexpr uint32_t O_CONTROL = 0x0AC;
constexpr uint32_t CONTRAST_LO = 0x030;
constexpr uint32_t SAT_U_LO = 0x034;
constexpr uint32_t SAT_V_LO = 0x038;
constexpr uint32_t HUE = 0x03C;
constexpr uint32_t E_SCLOOP = 0x040;
constexpr uint32_t O_SCLOOP = 0x0C0;
constexpr uint32_t WC_UP = 0x044;
constexpr uint32_t OFORM = 0x048;
constexpr uint32_t E_VSCALE_HI = 0x04C;
constexpr uint32_t O_VSCALE_HI = 0x0CC;
constexpr uint32_t E_VSCALE_LO = 0x050;
constexpr uint32_t O_VSCALE_LO = 0x0D0;
constexpr uint32_t TEST = 0x054;
constexpr uint32_t ADELAY = 0x060;
constexpr uint32_t BDELAY = 0x064;
constexpr uint32_t ADC = 0x068;
constexpr uint32_t E_VTC = 0x06C;
constexpr uint32_t O_VTC = 0x0EC;
constexpr uint32_t WC_DN = 0x078;
constexpr uint32_t SRESET = 0x07C;
constexpr uint32_t TGLB = 0x080;
constexpr uint32_t TGCTRL = 0x084;
constexpr uint32_t VTOTAL_LO = 0x0B0;
constexpr uint32_t VTOTAL_HI = 0x0B4;
constexpr uint32_t COLOR_FMT = 0x0D4;
constexpr uint32_t COLOR_CTL = 0x0D8;
constexpr uint32_t CAP_CTL = 0x0DC;
constexpr uint32_t VBI_PACK_SIZE = 0x0E0;
constexpr uint32_t VBI_PACK_DEL = 0x0E4;
constexpr uint32_t FCAP = 0x0E8;
constexpr uint32_t PLL_F_LO = 0x0F0;
constexpr uint32_t PLL_F_HI = 0x0F4;
constexpr uint32_t PLL_XCI = 0x0F8;
constexpr uint32_t DVSIF = 0x0FC;
constexpr uint32_t INT_STAT = 0x100;
constexpr uint32_t INT_MASK = 0x104;
constexpr uint32_t GPIO_DMA_CTL = 0x10C;
constexpr uint32_t I2C = 0x110;
constexpr uint32_t RISC_STRT_ADD = 0x114;
constexpr uint32_t GPIO_OUT_EN = 0x118;
constexpr uint32_t GPIO_REG_INP = 0x11C;
constexpr uint32_t RISC_COUNT = 0x120;
constexpr uint32_t GPIO_DATA = 0x200;
}  // namespace bt

class CaptureCard final : public MmioDevice {
public:
    static constexpr uint32_t kBlockSize = 4096;

    struct RegisterInfo {
        uint32_t offset;
        const char* name;
        uint32_t reset;     // power-on value
        uint32_t writable;  // bits a write changes; 0 = read-only
    };

    using ReadHandler = std::function<uint32_t(CaptureCard& card, uint32_t offset)>;
    using WriteHandler = std::function<void(CaptureCard& card, uint32_t offset, uint32_t value)>;

    CaptureCard(const CardConfig& config, PhysicalMemory* memory);

    const CardConfig& Config() const { return config_; }
    ChipModel Chip() const { return config_.chip; }
    // Physical address of the register block; 0 when the base address is unassigned.
    uint32_t BaseAddress() const { return config_.BaseAddress(); }
    PhysicalMemory* Memory() const { return memory_; }

    // The register table (every offset the card decodes), in offset order.
    static std::span<const RegisterInfo> Registers();
    static const RegisterInfo* Find(uint32_t offset);
    static const RegisterInfo* Find(std::string_view name);

    // MMIO entry. Accesses are 32-bit aligned (the offset's low bits are ignored)
    // except the byte write.
    uint32_t MmioRead32(uint32_t offset) override;
    void MmioWrite32(uint32_t offset, uint32_t value) override;
    void MmioWrite8(uint32_t offset, uint8_t value) override;

    // Puts every register back to its power-on value (also what SRESET does).
    void Reset();

    void SetReadHandler(uint32_t offset, ReadHandler handler);
    void SetWriteHandler(uint32_t offset, WriteHandler handler);

    // Raw register state, for handlers (with Lock() held) and for tests.
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mutex_); }
    uint32_t Load(uint32_t offset) const;
    void Store(uint32_t offset, uint32_t value);

    // Inspection for tests: what reached the card through the MMIO entry.
    struct Counters {
        uint64_t reads = 0;
        uint64_t writes = 0;     // 32-bit and 8-bit
        uint64_t undecoded = 0;  // accesses to offsets without a register
    };
    Counters GetCounters() const;
    // The last value written to a register through the MMIO entry, before masking.
    uint32_t LastWritten(uint32_t offset) const;
    // Sees every decoded write through the MMIO entry (offset, value before masking),
    // under the card's lock and before the write takes effect, without changing it:
    // tests record a driver's register traffic on a card that keeps working. Null
    // removes it.
    using WriteObserver = std::function<void(uint32_t offset, uint32_t value)>;
    void SetWriteObserver(WriteObserver observer);

private:
    static size_t Slot(uint32_t offset) { return (offset & (kBlockSize - 1)) >> 2; }
    void Write(uint32_t offset, uint32_t value);

    CardConfig config_;
    PhysicalMemory* memory_;
    // Recursive: a handler may read or store other registers of the card.
    mutable std::recursive_mutex mutex_;
    std::array<uint32_t, kBlockSize / 4> regs_{};
    std::array<uint32_t, kBlockSize / 4> lastWritten_{};
    std::array<const RegisterInfo*, kBlockSize / 4> decode_{};
    std::array<ReadHandler, kBlockSize / 4> readHandlers_;
    std::array<WriteHandler, kBlockSize / 4> writeHandlers_;
    WriteObserver writeObserver_;
    Counters counters_;
};

}  // namespace machine
