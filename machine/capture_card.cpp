#include "machine/capture_card.h"

#include <cstring>
#include <stdexcept>

namespace machine {

namespace {

using R = CaptureCard::RegisterInfo;

constexpr uint32_t kIntStatClearable = 0x000FFFFF;

// Offsets, names and power-on values as the chip's data sheet gives them. The even
// (E_) and odd (O_) field copies of a register are separate latches.
constexpr R kRegisters[] = {
    {bt::DSTATUS, "DSTATUS", 0x00, 0x00},
    {bt::IFORM, "IFORM", 0x58, 0xFF},
    {bt::TDEC, "TDEC", 0x00, 0xFF},
    {bt::E_CROP, "E_CROP", 0x12, 0xFF},
    {bt::E_VDELAY_LO, "E_VDELAY_LO", 0x16, 0xFF},
    {bt::E_VACTIVE_LO, "E_VACTIVE_LO", 0xE0, 0xFF},
    {bt::E_HDELAY_LO, "E_HDELAY_LO", 0x78, 0xFF},
    {bt::E_HACTIVE_LO, "E_HACTIVE_LO", 0x80, 0xFF},
    {bt::E_HSCALE_HI, "E_HSCALE_HI", 0x02, 0xFF},
    {bt::E_HSCALE_LO, "E_HSCALE_LO", 0xAC, 0xFF},
    {bt::BRIGHT, "BRIGHT", 0x00, 0xFF},
    {bt::E_CONTROL, "E_CONTROL", 0x00, 0xFF},
    {bt::CONTRAST_LO, "CONTRAST_LO", 0xD8, 0xFF},
    {bt::SAT_U_LO, "SAT_U_LO", 0xFE, 0xFF},
    {bt::SAT_V_LO, "SAT_V_LO", 0xB4, 0xFF},
    {bt::HUE, "HUE", 0x00, 0xFF},
    {bt::E_SCLOOP, "E_SCLOOP", 0x00, 0xFF},
    {bt::WC_UP, "WC_UP", 0xCF, 0xFF},
    {bt::OFORM, "OFORM", 0x00, 0xFF},
    {bt::E_VSCALE_HI, "E_VSCALE_HI", 0x60, 0xFF},
    {bt::E_VSCALE_LO, "E_VSCALE_LO", 0x00, 0xFF},
    {bt::TEST, "TEST", 0x01, 0xFF},
    {bt::ADELAY, "ADELAY", 0x7F, 0xFF},
    {bt::BDELAY, "BDELAY", 0x72, 0xFF},
    {bt::ADC, "ADC", 0x82, 0xFF},
    {bt::E_VTC, "E_VTC", 0x00, 0xFF},
    {bt::WC_DN, "WC_DN", 0x7F, 0xFF},
    {bt::SRESET, "SRESET", 0x00, 0x00},
    {bt::TGLB, "TGLB", 0x00, 0xFF},
    {bt::TGCTRL, "TGCTRL", 0x00, 0xFF},
    {bt::O_CROP, "O_CROP", 0x12, 0xFF},
    {bt::O_VDELAY_LO, "O_VDELAY_LO", 0x16, 0xFF},
    {bt::O_VACTIVE_LO, "O_VACTIVE_LO", 0xE0, 0xFF},
    {bt::O_HDELAY_LO, "O_HDELAY_LO", 0x78, 0xFF},
    {bt::O_HACTIVE_LO, "O_HACTIVE_LO", 0x80, 0xFF},
    {bt::O_HSCALE_HI, "O_HSCALE_HI", 0x02, 0xFF},
    {bt::O_HSCALE_LO, "O_HSCALE_LO", 0xAC, 0xFF},
    {bt::O_CONTROL, "O_CONTROL", 0x00, 0xFF},
    {bt::VTOTAL_LO, "VTOTAL_LO", 0x00, 0xFF},
    {bt::VTOTAL_HI, "VTOTAL_HI", 0x00, 0x03},
    {bt::O_SCLOOP, "O_SCLOOP", 0x00, 0xFF},
    {bt::O_VSCALE_HI, "O_VSCALE_HI", 0x60, 0xFF},
    {bt::O_VSCALE_LO, "O_VSCALE_LO", 0x00, 0xFF},
    {bt::COLOR_FMT, "COLOR_FMT", 0x00, 0xFF},
    {bt::COLOR_CTL, "COLOR_CTL", 0x00, 0xFF},
    {bt::CAP_CTL, "CAP_CTL", 0x00, 0xFF},
    {bt::VBI_PACK_SIZE, "VBI_PACK_SIZE", 0x00, 0xFF},
    {bt::VBI_PACK_DEL, "VBI_PACK_DEL", 0x00, 0xFF},
    {bt::FCAP, "FCAP", 0x00, 0xFF},
    {bt::O_VTC, "O_VTC", 0x00, 0xFF},
    {bt::PLL_F_LO, "PLL_F_LO", 0x00, 0xFF},
    {bt::PLL_F_HI, "PLL_F_HI", 0x00, 0xFF},
    {bt::PLL_XCI, "PLL_XCI", 0x00, 0xFF},
    {bt::DVSIF, "DVSIF", 0x00, 0xFF},
    {bt::INT_STAT, "INT_STAT", 0x00000000, 0x00000000},
    {bt::INT_MASK, "INT_MASK", 0x00000000, 0xFFFFFFFF},
    {bt::GPIO_DMA_CTL, "GPIO_DMA_CTL", 0x0000, 0xFFFF},
    {bt::I2C, "I2C", 0x00000003, 0xFFFFFFFF},
    {bt::RISC_STRT_ADD, "RISC_STRT_ADD", 0x00000000, 0xFFFFFFFC},
    {bt::GPIO_OUT_EN, "GPIO_OUT_EN", 0x000000, 0xFFFFFF},
    {bt::GPIO_REG_INP, "GPIO_REG_INP", 0x000000, 0xFFFFFF},
    {bt::RISC_COUNT, "RISC_COUNT", 0x00000000, 0x00000000},
    {bt::GPIO_DATA, "GPIO_DATA", 0x000000, 0xFFFFFF},
};

}  // namespace

std::span<const CaptureCard::RegisterInfo> CaptureCard::Registers() { return kRegisters; }

const CaptureCard::RegisterInfo* CaptureCard::Find(uint32_t offset) {
    for (const auto& r : kRegisters)
        if (r.offset == offset) return &r;
    return nullptr;
}

const CaptureCard::RegisterInfo* CaptureCard::Find(std::string_view name) {
    for (const auto& r : kRegisters)
        if (name == r.name) return &r;
    return nullptr;
}

CaptureCard::CaptureCard(const CardConfig& config, PhysicalMemory* memory)
    : config_(config), memory_(memory) {
    for (const auto& r : kRegisters) decode_[Slot(r.offset)] = &r;
    // Interrupt status: writing a one clears that interrupt bit (19..0); the status
    // bits above them (RISCS, RISC_EN, RACK, FIELD) are read-only.
    SetWriteHandler(bt::INT_STAT, [](CaptureCard& card, uint32_t, uint32_t value) {
        card.Store(bt::INT_STAT, card.Load(bt::INT_STAT) & ~(value & kIntStatClearable));
    });
    // Any write to the software reset register resets the chip.
    SetWriteHandler(bt::SRESET, [](CaptureCard& card, uint32_t, uint32_t) { card.Reset(); });
    Reset();
}

void CaptureCard::Reset() {
    auto lock = Lock();
    regs_.fill(0);
    for (const auto& r : kRegisters) regs_[Slot(r.offset)] = r.reset;
}

void CaptureCard::SetReadHandler(uint32_t offset, ReadHandler handler) {
    auto lock = Lock();
    readHandlers_[Slot(offset)] = std::move(handler);
}

void CaptureCard::SetWriteHandler(uint32_t offset, WriteHandler handler) {
    auto lock = Lock();
    writeHandlers_[Slot(offset)] = std::move(handler);
}

uint32_t CaptureCard::Load(uint32_t offset) const {
    auto lock = Lock();
    return regs_[Slot(offset)];
}

void CaptureCard::Store(uint32_t offset, uint32_t value) {
    auto lock = Lock();
    regs_[Slot(offset)] = value;
}

uint32_t CaptureCard::MmioRead32(uint32_t offset) {
    auto lock = Lock();
    size_t slot = Slot(offset);
    ++counters_.reads;
    if (!decode_[slot]) {
        ++counters_.undecoded;
        return 0;
    }
    if (readHandlers_[slot]) return readHandlers_[slot](*this, static_cast<uint32_t>(slot << 2));
    return regs_[slot];
}

void CaptureCard::Write(uint32_t offset, uint32_t value) {
    size_t slot = Slot(offset);
    ++counters_.writes;
    const RegisterInfo* info = decode_[slot];
    if (!info) {
        ++counters_.undecoded;
        return;
    }
    lastWritten_[slot] = value;
    if (writeObserver_) writeObserver_(static_cast<uint32_t>(slot << 2), value);
    if (writeHandlers_[slot]) {
        writeHandlers_[slot](*this, static_cast<uint32_t>(slot << 2), value);
        return;
    }
    regs_[slot] = (regs_[slot] & ~info->writable) | (value & info->writable);
}

void CaptureCard::MmioWrite32(uint32_t offset, uint32_t value) {
    auto lock = Lock();
    Write(offset, value);
}

void CaptureCard::MmioWrite8(uint32_t offset, uint8_t value) {
    auto lock = Lock();
    size_t slot = Slot(offset);
    unsigned shift = (offset & 3) * 8;
    uint32_t word = (regs_[slot] & ~(0xFFu << shift)) | uint32_t{value} << shift;
    Write(offset, word);
}

void CaptureCard::SetWriteObserver(WriteObserver observer) {
    auto lock = Lock();
    writeObserver_ = std::move(observer);
}

CaptureCard::Counters CaptureCard::GetCounters() const {
    auto lock = Lock();
    return counters_;
}

uint32_t CaptureCard::LastWritten(uint32_t offset) const {
    auto lock = Lock();
    return lastWritten_[Slot(offset)];
}

}  // namespace machine
