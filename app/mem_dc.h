// An off-screen device context: a control paints into it as into any device context,
// and when it goes the picture is copied to the target in one step. Over a printing
// device context it draws straight into the target instead.
#pragma once

#include "platform/fw/cdc.h"

class PelmoMemDC : public CDC {
public:
    // The window's client rectangle is the area drawn and copied.
    PelmoMemDC(CDC* dc, HWND window);
    ~PelmoMemDC() override;

    PelmoMemDC* operator->() { return this; }
    operator PelmoMemDC*() { return this; }

private:
    CBitmap bitmap;
    CBitmap* oldBitmap;
    CDC* targetDC;
    RECT rect;
    BOOL isMemDC;
};
