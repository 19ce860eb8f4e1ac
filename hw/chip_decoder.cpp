#include "hw/chip_decoder.h"

PelmoVideoDecoder::PelmoVideoDecoder() {}

PelmoVideoDecoder::~PelmoVideoDecoder() {}

void PelmoVideoDecoder::SetInputMux(int mux) {
    PelmoComponentLock lock(decoderMutex);
    ChipWriteField(BT848_IFORM, BT848_IFORM_MUXSEL_SHIFT, 2, static_cast<DWORD>(mux));
}

void PelmoVideoDecoder::SetVideoFormat(int format) {
    PelmoComponentLock lock(decoderMutex);
    ChipWriteField(BT848_IFORM, BT848_IFORM_FORMAT_SHIFT, 3, static_cast<DWORD>(format));
}

void PelmoVideoDecoder::SetCrystal(int select) {
    PelmoComponentLock lock(decoderMutex);
    ChipWriteField(BT848_IFORM, BT848_IFORM_XTSEL_SHIFT, 2, static_cast<DWORD>(select));
}

void PelmoVideoDecoder::SetTimingClock(int source) {
    PelmoComponentLock lock(decoderMutex);
    ChipWriteField(BT848_TGCTRL, BT848_TGCTRL_TGCKI_SHIFT, 2, static_cast<DWORD>(source));
}

PelmoPllSetting PelmoComputePll(int hz) {
    // Worked in 64 bits: the products overflow 32 bits for frequencies far above any
    // the program uses, and must not wrap into a different setting.
    const long long reference = BT848_PLL_REFERENCE_HZ;
    PelmoPllSetting s;
    s.div2 = hz < 57272720 ? 1 : 0;
    long long b = s.div2 ? 2LL * hz : hz;
    s.post4 = b >= 76363626 ? 1 : 0;
    long long n = s.post4 ? b * 4 : b * 6;
    long long integer = n / reference;
    long long fraction = ((n % reference) * 65536 + reference / 2) / reference;
    // Rounding the fraction up to a whole step carries into the integer part.
    if (fraction >= 65536) {
        fraction -= 65536;
        ++integer;
    }
    s.integer = static_cast<int>(integer);
    s.fraction = static_cast<int>(fraction);
    return s;
}

void PelmoVideoDecoder::SetPllFrequency(int hz) {
    PelmoComponentLock lock(decoderMutex);
    PelmoPllSetting s = PelmoComputePll(hz);
    ChipWriteFlag(BT848_PLL_XCI, BT848_PLL_X, s.div2);
    ChipWriteFlag(BT848_PLL_XCI, BT848_PLL_C, s.post4);
    ChipWriteBits(BT848_PLL_XCI, BT848_PLL_I, static_cast<DWORD>(s.integer));
    ChipWriteBits(BT848_PLL_F_LO, 0xFF, static_cast<DWORD>(s.fraction));
    ChipWriteBits(BT848_PLL_F_HI, 0xFF, static_cast<DWORD>(s.fraction) >> 8);
}

int PelmoVideoDecoder::GetPllFrequency() {
    PelmoComponentLock lock(decoderMutex);
    DWORD xci = ChipRead(BT848_PLL_XCI);
    ULONGLONG v = static_cast<ULONGLONG>(xci & BT848_PLL_I) * 65536 +
                  (ChipRead(BT848_PLL_F_HI) & 0xFF) * 256 + (ChipRead(BT848_PLL_F_LO) & 0xFF);
    ULONGLONG p = (v * BT848_PLL_REFERENCE_HZ) >> 16;
    ULONGLONG d = ((xci & BT848_PLL_C) ? 4 : 6) * ((xci & BT848_PLL_X) ? 2 : 1);
    return static_cast<int>(static_cast<DWORD>(p / d));
}

void PelmoVideoDecoder::SetTotalLines(int lines) {
    PelmoComponentLock lock(decoderMutex);
    long long v = static_cast<long long>(lines) - 1;
    ChipWriteBits(BT848_VTOTAL_HI, 0x03, static_cast<DWORD>((v >> 8) & 3));
    ChipWriteBits(BT848_VTOTAL_LO, 0xFF, static_cast<DWORD>(v & 0xFF));
}

int PelmoVideoDecoder::GetTotalLines() {
    PelmoComponentLock lock(decoderMutex);
    return static_cast<int>((ChipRead(BT848_VTOTAL_HI) & 0x03) * 256 +
                            (ChipRead(BT848_VTOTAL_LO) & 0xFF) + 1);
}

void PelmoVideoDecoder::SetTestControl(int value) {
    PelmoComponentLock lock(decoderMutex);
    ChipWriteBits(BT848_TEST, 0xFF, static_cast<DWORD>(value));
}

void PelmoVideoDecoder::SetYcInput(BOOL on) {
    PelmoComponentLock lock(decoderMutex);
    ChipWriteFlag(BT848_O_CONTROL, BT848_CONTROL_COMP, on);
    ChipCopyBits(BT848_O_CONTROL, BT848_E_CONTROL, BT848_CONTROL_COMP);
}

int PelmoVideoDecoder::IsVideoPresent() {
    PelmoComponentLock lock(decoderMutex);
    return ChipReadFlag(BT848_DSTATUS, BT848_DSTATUS_PRES);
}

int PelmoVideoDecoder::IsHorizontalLocked() {
    PelmoComponentLock lock(decoderMutex);
    return ChipReadFlag(BT848_DSTATUS, BT848_DSTATUS_HLOC);
}

int PelmoVideoDecoder::Is625Lines() {
    PelmoComponentLock lock(decoderMutex);
    return ChipReadFlag(BT848_DSTATUS, BT848_DSTATUS_NUML);
}

PelmoColorFormat::PelmoColorFormat() {}

PelmoColorFormat::~PelmoColorFormat() {}

void PelmoColorFormat::SetColorFormat(int format) {
    PelmoComponentLock lock(colorFormatMutex);
    ChipWriteField(BT848_COLOR_FMT, 4, 4, static_cast<DWORD>(format));
    ChipWriteBits(BT848_COLOR_FMT, 0x0F, (ChipRead(BT848_COLOR_FMT) >> 4) & 0x0F);
}
