#include "app/round_slider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/mem_dc.h"
#include "app/shaded_circle.h"
#include "platform/fw/cdc.h"
#include "platform/user/sys_params.h"

IMPLEMENT_DYNAMIC(PelmoRoundSliderCtrl, CSliderCtrl)

BEGIN_MESSAGE_MAP(PelmoRoundSliderCtrl, CSliderCtrl)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_NCPAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
END_MESSAGE_MAP()

PelmoRoundSliderCtrl::PelmoRoundSliderCtrl()
    : centreX(0),
      centreY(0),
      radius(0),
      zeroAngle(0),
      inverseDirection(FALSE),
      format("%ld\xB0"),  // the degree sign of code page 1252
      knobRadius(7),
      dragging(FALSE),
      changed(FALSE),
      knobInside(TRUE),
      logFont{},
      textColour(GetSysColor(COLOR_WINDOWTEXT)),
      backgroundColour(GetSysColor(COLOR_BTNFACE)) {
    ::GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof logFont, &logFont);
    font.CreateFontIndirect(&logFont);
    knobBrush.CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    brush2.CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    brush3.CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
}

// The brushes, the font and the region go with their members.
PelmoRoundSliderCtrl::~PelmoRoundSliderCtrl() = default;

CString PelmoRoundSliderCtrl::GetPositionText() const {
    // The one conversion is put in by hand: the format never reaches a printf, so no
    // format string can read what is not there.
    char number[16];
    std::snprintf(number, sizeof number, "%d", GetPos());
    CString text;
    const char* f = format;
    bool done = false;
    for (const char* p = f; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            text += '%';
            ++p;
        } else if (!done && std::strncmp(p, "%ld", 3) == 0) {
            text += number;
            p += 2;
            done = true;
        } else {
            text += *p;
        }
    }
    return text;
}

void PelmoRoundSliderCtrl::Initialise() {
    if (m_hWnd == nullptr) return;
    SetRange(0, 359, FALSE);
    SetLineSize(1);
    SetPageSize(10);
    RecalcLayout();
}

void PelmoRoundSliderCtrl::PreSubclassWindow() {
    CSliderCtrl::PreSubclassWindow();
    Initialise();
}

BOOL PelmoRoundSliderCtrl::PreCreateWindow(CREATESTRUCT& cs) {
    // The window does not exist yet: the set-up is PreSubclassWindow's, which the
    // framework runs for the windows it creates as well.
    return CSliderCtrl::PreCreateWindow(cs);
}

void PelmoRoundSliderCtrl::RecalcLayout() {
    RECT client;
    GetClientRect(&client);
    const int d = std::min(client.right - client.left, client.bottom - client.top);
    centreX = d / 2;
    centreY = d / 2;
    radius = knobInside ? d / 2 - knobRadius - 1 : d / 2;
    hitRegion.DeleteObject();
    SetWindowRgn(nullptr, FALSE);
    hitRegion.CreateEllipticRgn(0, 0, d, d);
    SendMessage(TBM_SETPOS, FALSE, 0);
}

CPoint PelmoRoundSliderCtrl::KnobCentre(int min, int max) const {
    const int n = max + 1 - min;
    int angle = 0;
    if (n != 0) {
        angle = ((GetPos() - min) * 360) / n;
        angle = (angle + zeroAngle + 360) % 360;
    }
    if (inverseDirection) angle = 360 - angle;
    const double rad = angle * 3.141592653589793 * 0.005555555555555556;
    const int r = knobInside ? radius - knobRadius : radius - 1;
    return CPoint(static_cast<int>(centreX + std::sin(rad) * r),
                  static_cast<int>(centreY - std::cos(rad) * r));
}

BOOL PelmoRoundSliderCtrl::SetPositionFromPoint(CPoint point) {
    if (hitRegion.GetSafeHandle() == nullptr || !hitRegion.PtInRegion(point)) return FALSE;
    int min = 0;
    int max = 0;
    GetRange(min, max);
    int dx = point.x - centreX;
    const int dy = point.y - centreY;
    if (inverseDirection) dx = -dx;
    double a = 0;
    if (dx != 0) {
        a = 90.0 - std::atan2(-static_cast<double>(dy) / dx, 1.0) * 180.0 / 3.141592653589793;
        if (dx < 0) a += 180.0;
    } else {
        a = dy >= 0 ? 180.0 : 0.0;
    }
    a -= zeroAngle;
    while (a < 0) a += 360.0;
    while (a >= 360.0) a -= 360.0;
    const int pos =
        min - static_cast<int>(static_cast<double>(max + 1 - min) * a * -0.002777777777777778);
    if (pos == GetPos()) return FALSE;
    SetPos(pos);
    return TRUE;
}

void PelmoRoundSliderCtrl::NotifyParent(UINT code) {
    CWnd* parent = GetParent();
    if (parent == nullptr) return;
    // Posted: the parent acts after this control has finished with the input.
    parent->PostMessage(WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(GetPos())),
                        reinterpret_cast<LPARAM>(m_hWnd));
}

void PelmoRoundSliderCtrl::RecreateFont() {
    font.DeleteObject();
    font.CreateFontIndirect(&logFont);
    RedrawWindow();
}

void PelmoRoundSliderCtrl::SetFontHeight(int h) {
    logFont.lfHeight = -h;
    RecreateFont();
}

void PelmoRoundSliderCtrl::SetFontName(const CString& name) {
    std::snprintf(logFont.lfFaceName, sizeof logFont.lfFaceName, "%s",
                  static_cast<const char*>(name));
    RecreateFont();
}

void PelmoRoundSliderCtrl::OnSize(UINT type, int cx, int cy) {
    CSliderCtrl::OnSize(type, cx, cy);
    RecalcLayout();
}

BOOL PelmoRoundSliderCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void PelmoRoundSliderCtrl::OnNcPaint() {}

void PelmoRoundSliderCtrl::OnLButtonDown(UINT flags, CPoint point) {
    if (dragging) {
        CSliderCtrl::OnLButtonDown(flags, point);
        return;
    }
    dragging = TRUE;
    changed = FALSE;
    SetCapture();
    SetFocus();
    if (SetPositionFromPoint(point)) {
        changed = TRUE;
        NotifyParent(TB_THUMBTRACK);
    }
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void PelmoRoundSliderCtrl::OnMouseMove(UINT flags, CPoint point) {
    if (!dragging) {
        CSliderCtrl::OnMouseMove(flags, point);
        return;
    }
    if (SetPositionFromPoint(point)) {
        changed = TRUE;
        NotifyParent(TB_THUMBTRACK);
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

void PelmoRoundSliderCtrl::OnLButtonUp(UINT flags, CPoint point) {
    if (!dragging) {
        CSliderCtrl::OnLButtonUp(flags, point);
        return;
    }
    dragging = FALSE;
    ::ReleaseCapture();
    if (SetPositionFromPoint(point)) {
        NotifyParent(TB_THUMBTRACK);
        changed = TRUE;
    }
    if (changed) {
        NotifyParent(TB_THUMBPOSITION);
        changed = FALSE;
    }
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void PelmoRoundSliderCtrl::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    int min = 0;
    int max = 0;
    GetRange(min, max);
    const int n = max + 1 - min;
    int step = 0;
    UINT code = 0;
    switch (ch) {
        case VK_PRIOR: step = -GetPageSize(), code = TB_PAGEUP; break;
        case VK_NEXT: step = GetPageSize(), code = TB_PAGEDOWN; break;
        case VK_LEFT:
        case VK_UP: step = -GetLineSize(), code = TB_LINEUP; break;
        case VK_RIGHT:
        case VK_DOWN: step = GetLineSize(), code = TB_LINEDOWN; break;
        case VK_HOME:
        case VK_END: return;
        default: CSliderCtrl::OnKeyDown(ch, repeat, flags); return;
    }
    int pos = GetPos() + step;
    // Round at both ends; an empty range has nowhere to go round to.
    if (n > 0) {
        while (pos < min) pos += n;
        while (pos >= max + 1) pos -= n;
    } else {
        pos = GetPos();
    }
    SetPos(pos);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    NotifyParent(code);
}

void PelmoRoundSliderCtrl::OnKeyUp(UINT ch, UINT repeat, UINT flags) {
    switch (ch) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: NotifyParent(TB_ENDTRACK); return;
        case VK_HOME:
        case VK_END: return;
        default: CSliderCtrl::OnKeyUp(ch, repeat, flags); return;
    }
}

void PelmoRoundSliderCtrl::OnPaint() {
    int min = 0;
    int max = 0;
    GetRange(min, max);
    CPaintDC paint(this);
    {
        PelmoMemDC dc(&paint, m_hWnd);
        dc.SelectStockObject(NULL_BRUSH);
        RECT client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, backgroundColour);

        if (!knobInside) {
            DrawShadedCircle(&dc, centreX, centreY, radius, GetSysColor(COLOR_3DDKSHADOW),
                             GetSysColor(COLOR_BTNHIGHLIGHT));
            DrawShadedCircle(&dc, centreX, centreY, radius - 1, GetSysColor(COLOR_BTNSHADOW),
                             GetSysColor(COLOR_3DLIGHT));
        }
        const CPoint knob = KnobCentre(min, max);

        const int r1 = knobInside ? radius + 2 : radius + 1;
        DrawShadedCircle(&dc, centreX, centreY, r1, GetSysColor(COLOR_BTNHIGHLIGHT),
                         GetSysColor(COLOR_3DDKSHADOW));
        DrawShadedCircle(&dc, centreX, centreY, r1 - 1, GetSysColor(COLOR_3DLIGHT),
                         GetSysColor(COLOR_BTNSHADOW));

        const int m = knobInside ? static_cast<int>(knobRadius * 0.8) : knobRadius;
        CBrush* oldBrush = dc.SelectObject(&knobBrush);
        CGdiObject* oldPen = dc.SelectStockObject(NULL_PEN);
        dc.Ellipse(knob.x - m, knob.y - m, knob.x + m, knob.y + m);
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);

        if (knobInside || dragging) {
            DrawShadedCircle(&dc, knob.x, knob.y, m - 1, GetSysColor(COLOR_3DDKSHADOW),
                             GetSysColor(COLOR_BTNHIGHLIGHT));
            DrawShadedCircle(&dc, knob.x, knob.y, m - 2, GetSysColor(COLOR_BTNSHADOW),
                             GetSysColor(COLOR_3DLIGHT));
        } else {
            DrawShadedCircle(&dc, knob.x, knob.y, m - 1, GetSysColor(COLOR_BTNHIGHLIGHT),
                             GetSysColor(COLOR_3DDKSHADOW));
            DrawShadedCircle(&dc, knob.x, knob.y, m - 2, GetSysColor(COLOR_3DLIGHT),
                             GetSysColor(COLOR_BTNSHADOW));
        }

        const CString text = GetPositionText();
        if (!text.IsEmpty()) {
            CFont* oldFont = dc.SelectObject(&font);
            const SIZE size = dc.GetTextExtent(text);
            const COLORREF oldColour = dc.SetTextColor(textColour);
            dc.SetBkMode(TRANSPARENT);
            const int x = centreX - size.cx / 2;
            const int y = centreY - size.cy / 2;
            if (IsWindowEnabled())
                dc.TextOut(x, y, text);
            else
                dc.DrawState(CPoint(x, y), size, text, DSS_DISABLED, TRUE, 0,
                             static_cast<HBRUSH>(nullptr));
            dc.SelectObject(oldFont);
            dc.SetTextColor(oldColour);
        }
    }
}
