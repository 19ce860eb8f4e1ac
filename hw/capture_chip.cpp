#include "hw/capture_chip.h"

#include "util/error_box.h"

PelmoCaptureChip::PelmoCaptureChip() {
    RegisterWindow* window = NULL;
    try {
        window = FindAndMapChip();
    } catch (...) {
        // The system refused the port instructions, or the probe faulted otherwise.
        ReportError("NO TV HARDWARE FOUND !");
        return;
    }
    g_registerWindow = window;
    if (g_registerWindow == NULL) {
        ReportError("Couldn't initialize Tv hardware");
        return;
    }
    PelmoI2cBus::ResetBus();
    PelmoScaler::ReadGeometry();
}

PelmoCaptureChip::~PelmoCaptureChip() {}
