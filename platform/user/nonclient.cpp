// The non-client frame in the classic grey 3-D look, and hit testing.
#include "platform/gdi/gdi.h"
#include "platform/user/wm_internal.h"

namespace pelmo::user {

namespace {

struct FrameLayout {
    int width = 0, height = 0;
    int frame = 0;    // frame thickness (without client edge)
    int edge = 0;     // client edge thickness
    RECT caption{};   // caption band, window coordinates; empty without one
    RECT closeBox{};  // empty without a close box
    RECT client{};
    DWORD style = 0, exStyle = 0;
    bool active = false;
    bool tool = false;
};

bool Layout(HWND hwnd, FrameLayout* f) {
    auto& d = TheDesktop();
    LockedWindow w(hwnd);
    if (!w) return false;
    f->width = w->Width();
    f->height = w->Height();
    f->style = w->style;
    f->exStyle = w->exStyle;
    f->client = w->client;
    f->active = w->Root()->hwnd == d.active;
    f->tool = (w->exStyle & WS_EX_TOOLWINDOW) != 0;
    f->edge = (w->exStyle & WS_EX_CLIENTEDGE) ? 2 : (w->exStyle & WS_EX_STATICEDGE) ? 1 : 0;
    RECT bare = ClientRectFor(w->style, w->exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE),
                              f->width, f->height);
    f->frame = bare.left;
    int cap = CaptionHeight(w->style, w->exStyle);
    if (cap > 0) {
        f->caption = RECT{f->frame, f->frame, f->width - f->frame, f->frame + cap - 1};
        if (w->style & WS_SYSMENU) {
            int bh = cap - 5;
            int bw = bh + 2;
            f->closeBox = RECT{f->caption.right - 2 - bw, f->caption.top + 2, f->caption.right - 2,
                               f->caption.top + 2 + bh};
        }
    }
    return true;
}

void DrawCloseBox(HDC hdc, RECT box) {
    FillRect(hdc, &box, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
    RECT edge = box;
    DrawEdge(hdc, &edge, EDGE_RAISED, BF_RECT);
    // The cross: two strokes two pixels wide, centred in the face.
    int w = box.right - box.left, h = box.bottom - box.top;
    int size = (h - 6) | 1;
    if (size < 3) size = 3;
    int x0 = box.left + (w - size) / 2 - 1;
    int y0 = box.top + (h - size) / 2;
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old = SelectObject(hdc, pen);
    for (int dx = 0; dx < 2; ++dx) {
        MoveToEx(hdc, x0 + dx, y0, nullptr);
        LineTo(hdc, x0 + dx + size, y0 + size);
        MoveToEx(hdc, x0 + dx + size - 1, y0, nullptr);
        LineTo(hdc, x0 + dx - 1, y0 + size);
    }
    SelectObject(hdc, old);
    DeleteObject(pen);
}

}  // namespace

void PaintFrame(HWND hwnd) {
    FrameLayout f;
    if (!Layout(hwnd, &f)) return;
    if (f.frame == 0 && f.edge == 0 && RectEmpty(f.caption) &&
        !(f.style & (WS_VSCROLL | WS_HSCROLL)))
        return;
    HDC hdc = GetWindowDC(hwnd);
    if (!hdc) return;
    // Never paint over the client area.
    ExcludeClipRect(hdc, f.client.left, f.client.top, f.client.right, f.client.bottom);
    RECT r{0, 0, f.width, f.height};
    auto sysBrush = [](int index) {
        return reinterpret_cast<HBRUSH>(static_cast<intptr_t>(index + 1));
    };
    if ((f.style & WS_THICKFRAME) || (f.exStyle & WS_EX_DLGMODALFRAME) || (f.style & WS_DLGFRAME)) {
        DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        for (int i = 2; i < f.frame; ++i) {
            FrameRect(hdc, &r, sysBrush(COLOR_BTNFACE));
            r.left++, r.top++, r.right--, r.bottom--;
        }
    } else if (f.style & WS_BORDER) {
        FrameRect(hdc, &r, sysBrush(COLOR_WINDOWFRAME));
        r.left++, r.top++, r.right--, r.bottom--;
    }
    if (!RectEmpty(f.caption)) {
        RECT cap = f.caption;
        FillRect(hdc, &cap, sysBrush(f.active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        RECT line{cap.left, cap.bottom, cap.right, cap.bottom + 1};
        FillRect(hdc, &line, sysBrush(COLOR_BTNFACE));
        char title[256];
        int n = GetWindowTextA(hwnd, title, sizeof title);
        if (n > 0) {
            HFONT font = CreateFontA(f.tool ? -10 : -11, 0, 0, 0, f.tool ? FW_NORMAL : FW_BOLD, 0,
                                     0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
            HGDIOBJ oldFont = SelectObject(hdc, font);
            SetBkMode(hdc, TRANSPARENT);
            SetTextColor(hdc,
                         GetSysColor(f.active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
            RECT tr{cap.left + 3, cap.top,
                    (RectEmpty(f.closeBox) ? cap.right : f.closeBox.left) - 2, cap.bottom};
            DrawTextA(hdc, title, n, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(hdc, oldFont);
            DeleteObject(font);
        }
        if (!RectEmpty(f.closeBox)) DrawCloseBox(hdc, f.closeBox);
    }
    if (f.edge) {
        // The edge holds the client area and the scroll bars.
        int top = RectEmpty(f.caption) ? f.frame : f.caption.bottom + 1;
        RECT e{f.frame, top, f.width - f.frame, f.height - f.frame};
        DrawEdge(hdc, &e, f.edge == 2 ? EDGE_SUNKEN : BDR_SUNKENOUTER, BF_RECT);
    }
    if (f.style & (WS_VSCROLL | WS_HSCROLL)) PaintScrollBars(hwnd, hdc);
    ReleaseDC(hwnd, hdc);
}

LRESULT HitTest(HWND hwnd, POINT screen) {
    FrameLayout f;
    if (!Layout(hwnd, &f)) return HTNOWHERE;
    RECT wr{};
    GetWindowRect(hwnd, &wr);
    int x = screen.x - wr.left, y = screen.y - wr.top;
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return HTNOWHERE;
    {
        LockedWindow w(hwnd);
        if (w && w->shape && !w->shape->Contains(x, y)) return HTNOWHERE;
    }
    if (RectContains(f.client, x, y)) return HTCLIENT;
    {
        LockedWindow w(hwnd);
        if (w) {
            if (RectContains(ScrollBarRect(w, SB_VERT), x, y)) return HTVSCROLL;
            if (RectContains(ScrollBarRect(w, SB_HORZ), x, y)) return HTHSCROLL;
        }
    }
    if (!RectEmpty(f.caption) && y >= f.caption.top && y <= f.caption.bottom &&
        x >= f.caption.left && x < f.caption.right) {
        if (!RectEmpty(f.closeBox) && RectContains(f.closeBox, x, y)) return HTCLOSE;
        return HTCAPTION;
    }
    if (f.style & WS_THICKFRAME) {
        int corner = GetSystemMetrics(SM_CYCAPTION);
        bool left = x < f.frame, right = x >= f.width - f.frame;
        bool top = y < f.frame, bottom = y >= f.height - f.frame;
        if (top) return x < corner ? HTTOPLEFT : x >= f.width - corner ? HTTOPRIGHT : HTTOP;
        if (bottom)
            return x < corner ? HTBOTTOMLEFT : x >= f.width - corner ? HTBOTTOMRIGHT : HTBOTTOM;
        if (left) return y < corner ? HTTOPLEFT : y >= f.height - corner ? HTBOTTOMLEFT : HTLEFT;
        if (right)
            return y < corner ? HTTOPRIGHT : y >= f.height - corner ? HTBOTTOMRIGHT : HTRIGHT;
    }
    return HTBORDER;
}

}  // namespace pelmo::user
