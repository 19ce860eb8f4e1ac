#include "hw/chip_capture.h"

PelmoCaptureControl::PelmoCaptureControl() {}

int PelmoCaptureControl::IsEvenField() {
    PelmoComponentLock lock(captureMutex);
    return ChipReadFlag(BT848_DSTATUS, BT848_DSTATUS_FIELD);
}

int PelmoCaptureControl::GetFieldCount() {
    PelmoComponentLock lock(captureMutex);
    return static_cast<int>(ChipRead(BT848_FCAP) & 0xFF);
}

void PelmoCaptureControl::SetCapture(BOOL on) {
    PelmoComponentLock lock(captureMutex);
    ChipWriteFlag(BT848_CAP_CTL, BT848_CAP_CTL_CAPTURE_ODD, on);
    ChipWriteFlag(BT848_CAP_CTL, BT848_CAP_CTL_CAPTURE_EVEN,
                  ChipReadFlag(BT848_CAP_CTL, BT848_CAP_CTL_CAPTURE_ODD));
}

void PelmoCaptureControl::SetFifoEnable(BOOL on) {
    PelmoComponentLock lock(captureMutex);
    ChipWriteFlag(BT848_GPIO_DMA_CTL, BT848_DMA_CTL_FIFO_ENABLE, on);
}

void PelmoCaptureControl::SetRiscEnable(BOOL on) {
    PelmoComponentLock lock(captureMutex);
    ChipWriteFlag(BT848_GPIO_DMA_CTL, BT848_DMA_CTL_RISC_ENABLE, on);
}

void PelmoCaptureControl::SetFieldAlign(BOOL on) {
    PelmoComponentLock lock(captureMutex);
    ChipWriteFlag(BT848_TDEC, BT848_TDEC_FLDALIGN, on);
}

void PelmoCaptureControl::SetDecimation(int rate) {
    PelmoComponentLock lock(captureMutex);
    BOOL byField;
    {
        PelmoComponentLock again(captureMutex);
        byField = (ChipRead(BT848_TDEC) & BT848_TDEC_DEC_FIELD) != 0;
    }
    ChipWriteBits(BT848_TDEC, BT848_TDEC_DEC_RAT, static_cast<DWORD>(byField ? rate * 2 : rate));
}

PelmoRiscControl::PelmoRiscControl() {}

PelmoRiscControl::~PelmoRiscControl() {}

void PelmoRiscControl::SetProgramAddress(DWORD physical) {
    PelmoComponentLock lock(riscMutex);
    ChipWrite(BT848_RISC_STRT_ADD, physical);
}

PelmoVbiControl::PelmoVbiControl() {}

PelmoVbiControl::~PelmoVbiControl() {}

int PelmoVbiControl::IsLumaOverflow() {
    PelmoComponentLock lock(vbiMutex);
    return ChipReadFlag(BT848_DSTATUS, BT848_DSTATUS_LOF);
}

void PelmoVbiControl::SetExtendedFrame(BOOL on) {
    PelmoComponentLock lock(vbiMutex);
    ChipWriteFlag(BT848_VBI_PACK_DEL, BT848_VBI_PACK_DEL_EXT_FRAME, on);
}
