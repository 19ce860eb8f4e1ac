// The chip's registers as the program uses them: offsets into the register window
// and the bits of each, named after the Bt848/Bt878 data sheets, plus the helpers
// every component's register operation is built from.
//
// Nothing here caches a register: each helper reads the register afresh and writes
// back only the bits it was given, so the other bits keep whatever the chip holds.
// Without a chip (no register window) reads give 0 and writes go nowhere.
#pragma once

#include "hw/register_window.h"
#include "platform/fw/csync.h"
#include "util/lock_pumping.h"

// Offsets.
constexpr DWORD BT848_DSTATUS = 0x000;
constexpr DWORD BT848_IFORM = 0x004;
constexpr DWORD BT848_TDEC = 0x008;
constexpr DWORD BT848_E_CROP = 0x00C;
constexpr DWORD BT848_O_CROP = 0x08C;
constexpr DWORD BT848_E_VDELAY_LO = 0x010;
constexpr DWORD BT848_O_VDELAY_LO = 0x090;
constexpr DWORD BT848_E_VACTIVE_LO = 0x014;
constexpr DWORD BT848_O_VACTIVE_LO = 0x094;
constexpr DWORD BT848_E_HDELAY_LO = 0x018;
constexpr DWORD BT848_O_HDELAY_LO = 0x098;
constexpr DWORD BT848_E_HACTIVE_LO = 0x01C;
constexpr DWORD BT848_O_HACTIVE_LO = 0x09C;
constexpr DWORD BT848_E_HSCALE_HI = 0x020;
constexpr DWORD BT848_O_HSCALE_HI = 0x0A0;
constexpr DWORD BT848_E_HSCALE_LO = 0x024;
constexpr DWORD BT848_O_HSCALE_LO = 0x0A4;
constexpr DWORD BT848_E_CONTROL = 0x02C;
constexpr DWORD BT848_O_CONTROL = 0x0AC;
constexpr DWORD BT848_E_VSCALE_HI = 0x04C;
constexpr DWORD BT848_O_VSCALE_HI = 0x0CC;
constexpr DWORD BT848_E_VSCALE_LO = 0x050;
constexpr DWORD BT848_O_VSCALE_LO = 0x0D0;
constexpr DWORD BT848_TEST = 0x054;
constexpr DWORD BT848_TGCTRL = 0x084;
constexpr DWORD BT848_VTOTAL_LO = 0x0B0;
constexpr DWORD BT848_VTOTAL_HI = 0x0B4;
constexpr DWORD BT848_COLOR_FMT = 0x0D4;
constexpr DWORD BT848_CAP_CTL = 0x0DC;
constexpr DWORD BT848_VBI_PACK_DEL = 0x0E4;
constexpr DWORD BT848_FCAP = 0x0E8;
constexpr DWORD BT848_PLL_F_LO = 0x0F0;
constexpr DWORD BT848_PLL_F_HI = 0x0F4;
constexpr DWORD BT848_PLL_XCI = 0x0F8;
constexpr DWORD BT848_GPIO_DMA_CTL = 0x10C;
constexpr DWORD BT848_I2C = 0x110;
constexpr DWORD BT848_RISC_STRT_ADD = 0x114;
constexpr DWORD BT848_GPIO_OUT_EN = 0x118;
constexpr DWORD BT848_GPIO_DATA = 0x200;

// DSTATUS.
constexpr DWORD BT848_DSTATUS_PRES = 1u << 7;
constexpr DWORD BT848_DSTATUS_HLOC = 1u << 6;
constexpr DWORD BT848_DSTATUS_FIELD = 1u << 5;  // 1 = even field
constexpr DWORD BT848_DSTATUS_NUML = 1u << 4;   // 1 = 625 lines
constexpr DWORD BT848_DSTATUS_LOF = 1u << 1;    // luma overflow

// IFORM: MUXSEL 6..5, XTSEL 4..3, FORMAT 2..0.
constexpr int BT848_IFORM_MUXSEL_SHIFT = 5;
constexpr int BT848_IFORM_XTSEL_SHIFT = 3;
constexpr int BT848_IFORM_FORMAT_SHIFT = 0;

// TDEC.
constexpr DWORD BT848_TDEC_DEC_FIELD = 1u << 7;
constexpr DWORD BT848_TDEC_FLDALIGN = 1u << 6;
constexpr DWORD BT848_TDEC_DEC_RAT = 0x3F;

// CROP: VDELAY 9..8 in 7..6, VACTIVE 9..8 in 5..4, HDELAY 9..8 in 3..2, HACTIVE 9..8 in 1..0.
constexpr int BT848_CROP_VDELAY_SHIFT = 6;
constexpr int BT848_CROP_VACTIVE_SHIFT = 4;
constexpr int BT848_CROP_HDELAY_SHIFT = 2;
constexpr int BT848_CROP_HACTIVE_SHIFT = 0;

// E_CONTROL / O_CONTROL.
constexpr DWORD BT848_CONTROL_COMP = 1u << 6;

// TGCTRL: TGCKI 4..3.
constexpr int BT848_TGCTRL_TGCKI_SHIFT = 3;

// PLL_XCI.
constexpr DWORD BT848_PLL_X = 1u << 7;  // reference divided by two
constexpr DWORD BT848_PLL_C = 1u << 6;  // post-divider 4 instead of 6
constexpr DWORD BT848_PLL_I = 0x3F;

// CAP_CTL.
constexpr DWORD BT848_CAP_CTL_CAPTURE_ODD = 1u << 1;
constexpr DWORD BT848_CAP_CTL_CAPTURE_EVEN = 1u << 0;

// VBI_PACK_DEL.
constexpr DWORD BT848_VBI_PACK_DEL_EXT_FRAME = 1u << 1;

// GPIO_DMA_CTL.
constexpr DWORD BT848_DMA_CTL_RISC_ENABLE = 1u << 1;
constexpr DWORD BT848_DMA_CTL_FIFO_ENABLE = 1u << 0;

// I2C.
constexpr DWORD BT848_I2C_SCL = 1u << 1;
constexpr DWORD BT848_I2C_SDA = 1u << 0;

// The PLL's reference: the card's crystal, taken exactly as 28,636,360 Hz.
constexpr int BT848_PLL_REFERENCE_HZ = 28636360;

// Register access through the window.
inline BOOL ChipPresent() { return g_registerWindow != NULL; }

inline DWORD ChipRead(DWORD offset) {
    return g_registerWindow ? g_registerWindow->Read(offset) : 0;
}

inline void ChipWrite(DWORD offset, DWORD value) {
    if (g_registerWindow) g_registerWindow->Write(offset, value);
}

// Read, replace the bits in mask with those of bits, write.
inline void ChipWriteBits(DWORD offset, DWORD mask, DWORD bits) {
    if (!g_registerWindow) return;
    DWORD value = g_registerWindow->Read(offset);
    g_registerWindow->Write(offset, (value & ~mask) | (bits & mask));
}

// A field of width bits at shift := value (its low bits).
inline void ChipWriteField(DWORD offset, int shift, int width, DWORD value) {
    DWORD field = (width >= 32) ? 0xFFFFFFFFu : ((1u << width) - 1);
    ChipWriteBits(offset, field << shift, (value & field) << shift);
}

// One bit := on & 1.
inline void ChipWriteFlag(DWORD offset, DWORD bit, BOOL on) {
    ChipWriteBits(offset, bit, (on & 1) ? bit : 0);
}

inline int ChipReadFlag(DWORD offset, DWORD bit) { return (ChipRead(offset) & bit) ? 1 : 0; }

// The field pairs: read the leading register back and insert its bits into the other.
inline void ChipCopyBits(DWORD from, DWORD to, DWORD mask) {
    if (!g_registerWindow) return;
    DWORD source = g_registerWindow->Read(from);
    ChipWriteBits(to, mask, source);
}

// Every register operation holds its component's mutex for its whole body, waiting
// for it with the message-pumping lock wait so that a waiting user-interface thread
// keeps its windows alive.
class PelmoComponentLock {
public:
    explicit PelmoComponentLock(CMutex& mutex) : lock(&mutex) { LockPumping(&lock, INFINITE); }
    PelmoComponentLock(const PelmoComponentLock&) = delete;
    PelmoComponentLock& operator=(const PelmoComponentLock&) = delete;

private:
    CSingleLock lock;
};
