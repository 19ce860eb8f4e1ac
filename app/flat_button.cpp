#include "app/flat_button.h"

#include "platform/fw/cdc.h"
#include "platform/user/control_messages.h"
#include "platform/user/sys_params.h"

namespace {
constexpr UINT kHoverTimer = 1;
constexpr UINT kHoverPeriodMs = 10;
}  // namespace

BEGIN_MESSAGE_MAP(PelmoFlatButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
ON_WM_SYSCOLORCHANGE()
END_MESSAGE_MAP()

PelmoFlatButton::PelmoFlatButton()
    : itemState(0),
      itemRect{},
      mouseDown(FALSE),
      flat(TRUE),
      // Nothing in the program sets an icon; one set later is drawn at the system's size.
      iconWidth(GetSystemMetrics(SM_CXICON)),
      iconHeight(GetSystemMetrics(SM_CYICON)),
      hot(FALSE) {
    LoadColours();
}

void PelmoFlatButton::LoadColours() {
    highlightColour = GetSysColor(COLOR_BTNHIGHLIGHT);
    shadowColour = GetSysColor(COLOR_BTNSHADOW);
    darkShadowColour = GetSysColor(COLOR_3DDKSHADOW);
    faceColour = GetSysColor(COLOR_BTNFACE);
    grayTextColour = GetSysColor(COLOR_GRAYTEXT);
    textColour = GetSysColor(COLOR_BTNTEXT);
}

void PelmoFlatButton::DrawItem(LPDRAWITEMSTRUCT item) {
    if (item == nullptr || item->hDC == nullptr) return;
    CDC dc;
    dc.Attach(item->hDC);
    itemState = item->itemState;
    itemRect = item->rcItem;
    dc.FillSolidRect(&itemRect, faceColour);
    if (itemState & ODS_SELECTED)
        dc.Draw3dRect(&itemRect, shadowColour, highlightColour);
    else
        dc.Draw3dRect(&itemRect, faceColour, faceColour);
    dc.SetBkMode(TRANSPARENT);
    DrawContent(&dc);
    dc.Detach();
}

void PelmoFlatButton::DrawContent(CDC* dc) {
    HICON icon = reinterpret_cast<HICON>(SendMessage(BM_GETIMAGE, IMAGE_ICON, 0));
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP, 0));
    if (icon != nullptr) {
        RECT window;
        GetWindowRect(&window);
        const int left = (window.right - window.left - iconWidth) / 2;
        const int top = (window.bottom - window.top - iconHeight) / 2;
        itemRect = {left, top, left + iconWidth, top + iconHeight};
        if (itemState & ODS_SELECTED) OffsetRect(&itemRect, 1, 1);
        DrawIconEx(dc->GetSafeHdc(), itemRect.left, itemRect.top, icon, iconWidth, iconHeight, 0,
                   nullptr, DI_NORMAL);
        return;
    }
    if (bitmap != nullptr) return;
    dc->SetTextColor((itemState & ODS_DISABLED) ? grayTextColour : textColour);
    CString text;
    GetWindowText(text);
    CWnd* parent = GetParent();
    HFONT font =
        parent != nullptr ? reinterpret_cast<HFONT>(parent->SendMessage(WM_GETFONT)) : nullptr;
    HGDIOBJ old = font != nullptr ? SelectObject(dc->GetSafeHdc(), font) : nullptr;
    RECT r = itemRect;
    dc->DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old != nullptr) SelectObject(dc->GetSafeHdc(), old);
}

BOOL PelmoFlatButton::HoverStep() {
    RECT window;
    GetWindowRect(&window);
    POINT cursor;
    GetCursorPos(&cursor);
    if (!mouseDown && PtInRect(&window, cursor)) {
        if (!hot) {
            CDC* dc = GetDC();
            // No context this tick: try again at the next one.
            if (dc == nullptr) return TRUE;
            RECT client;
            GetClientRect(&client);
            dc->FillSolidRect(&client, faceColour);
            dc->SetBkMode(TRANSPARENT);
            DrawContent(dc);
            dc->Draw3dRect(&client, highlightColour, shadowColour);
            ReleaseDC(dc);
            hot = TRUE;
        }
        return TRUE;
    }
    KillTimer(kHoverTimer);
    if (hot) {
        Invalidate();
        hot = FALSE;
    }
    return FALSE;
}

void PelmoFlatButton::OnMouseMove(UINT flags, CPoint point) {
    if (flat) {
        SetTimer(kHoverTimer, kHoverPeriodMs);
        HoverStep();
    }
    CButton::OnMouseMove(flags, point);
}

void PelmoFlatButton::OnLButtonDown(UINT flags, CPoint point) {
    mouseDown = TRUE;
    CButton::OnLButtonDown(flags, point);
}

void PelmoFlatButton::OnLButtonUp(UINT flags, CPoint point) {
    mouseDown = FALSE;
    CButton::OnLButtonUp(flags, point);
}

void PelmoFlatButton::OnTimer(UINT id) {
    if (HoverStep()) CButton::OnTimer(id);
}

void PelmoFlatButton::OnSysColorChange() {
    CButton::OnSysColorChange();
    LoadColours();
}
