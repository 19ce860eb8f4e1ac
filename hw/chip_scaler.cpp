#include "hw/chip_scaler.h"

#include <cstdint>

namespace {

// Results go to the chip as signed 16-bit values.
int Cut16(long long value) { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)); }

}  // namespace

PelmoScaler::PelmoScaler() : fullHDelay(0), fullHActive(0), fieldLines(0) {}

PelmoScaler::~PelmoScaler() {}

void PelmoScaler::WriteOddAndCopy(DWORD odd, DWORD even, DWORD value) {
    ChipWriteBits(odd, 0xFF, value);
    ChipCopyBits(odd, even, 0xFF);
}

void PelmoScaler::WriteCropBits(DWORD lead, DWORD follow, int shift, DWORD value) {
    ChipWriteField(lead, shift, 2, value);
    ChipCopyBits(lead, follow, 3u << shift);
}

void PelmoScaler::SetSourceWindow(int hDelayFull, int hActiveFull, int vDelay, int vActive) {
    PelmoComponentLock lock(scalerMutex);
    fullHDelay = hDelayFull;
    fullHActive = hActiveFull;
    WriteCropBits(BT848_O_CROP, BT848_E_CROP, BT848_CROP_VACTIVE_SHIFT,
                  static_cast<DWORD>((vActive >> 8) & 3));
    WriteOddAndCopy(BT848_O_VACTIVE_LO, BT848_E_VACTIVE_LO, static_cast<DWORD>(vActive & 0xFF));
    // The vertical delay is the one pair the even field leads.
    WriteCropBits(BT848_E_CROP, BT848_O_CROP, BT848_CROP_VDELAY_SHIFT,
                  static_cast<DWORD>((vDelay >> 8) & 3));
    ChipWriteBits(BT848_E_VDELAY_LO, 0xFF, static_cast<DWORD>(vDelay & 0xFF));
    ChipCopyBits(BT848_E_VDELAY_LO, BT848_O_VDELAY_LO, 0xFF);
    UpdateScaling();
}

void PelmoScaler::SetOutputSize(int width, int lines) {
    PelmoComponentLock lock(scalerMutex);
    WriteCropBits(BT848_O_CROP, BT848_E_CROP, BT848_CROP_HACTIVE_SHIFT,
                  static_cast<DWORD>((width >> 8) & 3));
    WriteOddAndCopy(BT848_O_HACTIVE_LO, BT848_E_HACTIVE_LO, static_cast<DWORD>(width & 0xFF));
    fieldLines = lines;
    UpdateScaling();
}

void PelmoScaler::UpdateScaling() {
    PelmoComponentLock lock(scalerMutex);
    DWORD crop = ChipRead(BT848_O_CROP);
    long long ha = static_cast<long long>((crop >> BT848_CROP_HACTIVE_SHIFT) & 3) * 256 +
                   (ChipRead(BT848_O_HACTIVE_LO) & 0xFF);
    long long va = static_cast<long long>((crop >> BT848_CROP_VACTIVE_SHIFT) & 3) * 256 +
                   (ChipRead(BT848_O_VACTIVE_LO) & 0xFF);

    // fullHDelay scaled by HA / fullHActive, rounded. Worked in 64 bits so that no
    // stored value can overflow; C++ division truncates toward zero and >> on a
    // negative value is arithmetic, as the chip's arithmetic wants.
    int hDelay = fullHActive == 0 ? 0 : Cut16(((fullHDelay * ha * 2) / fullHActive + 1) >> 1);
    WriteCropBits(BT848_O_CROP, BT848_E_CROP, BT848_CROP_HDELAY_SHIFT,
                  static_cast<DWORD>((hDelay >> 8) & 3));
    WriteOddAndCopy(BT848_O_HDELAY_LO, BT848_E_HDELAY_LO, static_cast<DWORD>(hDelay & 0xFF));

    // (fullHActive / HA - 1) x 4,096, rounded.
    int hScale = ha == 0 ? 0 : Cut16(((fullHActive * 8192LL) / ha - 8191) >> 1);
    WriteOddAndCopy(BT848_O_HSCALE_HI, BT848_E_HSCALE_HI, static_cast<DWORD>((hScale >> 8) & 0xFF));
    WriteOddAndCopy(BT848_O_HSCALE_LO, BT848_E_HSCALE_LO, static_cast<DWORD>(hScale & 0xFF));

    // The chip's vertical scale for the ratio (VA / 2) / fieldLines. No output lines
    // at all has no ratio: leave the picture unscaled rather than divide by zero.
    int vScale;
    if (fieldLines == (va >> 1) || fieldLines == -2 || fieldLines == 0)
        vScale = 0;
    else
        vScale = Cut16((512 - (((va * 512) / fieldLines + 1) >> 1)) & 0x1FFF);
    // Bits 7..5 of VSCALE_HI (comb and interlace) are not ours.
    ChipWriteBits(BT848_O_VSCALE_HI, 0x1F, static_cast<DWORD>((vScale >> 8) & 0x1F));
    ChipCopyBits(BT848_O_VSCALE_HI, BT848_E_VSCALE_HI, 0x1F);
    WriteOddAndCopy(BT848_O_VSCALE_LO, BT848_E_VSCALE_LO, static_cast<DWORD>(vScale & 0xFF));
}

void PelmoScaler::ReadGeometry() {
    PelmoComponentLock lock(scalerMutex);
    int hs = static_cast<int8_t>(static_cast<uint8_t>(ChipRead(BT848_O_HSCALE_HI) & 0xFF)) * 256 +
             static_cast<int>(ChipRead(BT848_O_HSCALE_LO) & 0xFF);
    DWORD k = static_cast<DWORD>(hs + 4096);
    DWORD crop = ChipRead(BT848_O_CROP);
    DWORD hDelayOdd =
        ((crop >> BT848_CROP_HDELAY_SHIFT) & 3) * 256 + (ChipRead(BT848_O_HDELAY_LO) & 0xFF);
    DWORD ha =
        ((crop >> BT848_CROP_HACTIVE_SHIFT) & 3) * 256 + (ChipRead(BT848_O_HACTIVE_LO) & 0xFF);
    // Unsigned 32-bit products and logical shifts, as the chip's own arithmetic.
    fullHDelay = static_cast<int>((hDelayOdd * k + 2048) >> 12);
    fullHActive = static_cast<int>((ha * k + 2048) >> 12);
    int vs = static_cast<int>((ChipRead(BT848_O_VSCALE_HI) & 0x1F) * 256 +
                              (ChipRead(BT848_O_VSCALE_LO) & 0xFF));
    int va = static_cast<int>(((crop >> BT848_CROP_VACTIVE_SHIFT) & 3) * 256 +
                              (ChipRead(BT848_O_VACTIVE_LO) & 0xFF));
    // VS is at most 0x1FFF, so the divisor is never below 513.
    fieldLines = vs == 0 ? va : (va * 512) / (8704 - vs) - 2;
    UpdateScaling();
}

int PelmoScaler::GetFullHDelay() {
    PelmoComponentLock lock(scalerMutex);
    return fullHDelay;
}

int PelmoScaler::GetFullHActive() {
    PelmoComponentLock lock(scalerMutex);
    return fullHActive;
}

int PelmoScaler::GetFieldLines() {
    PelmoComponentLock lock(scalerMutex);
    return fieldLines;
}
