// The standard scroll bars of windows with WS_VSCROLL / WS_HSCROLL: their state, the
// classic drawing (arrow buttons, track, thumb) and the tracking of a press.
#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/wm_internal.h"

namespace pelmo::user {

void ActivateWindow(HWND hwnd, bool byMouse);

namespace {

struct Geometry {
    RECT bar{};
    bool vertical = true;
    int arrow = 0;       // size of each arrow button along the bar
    int trackStart = 0;  // along the bar, in window coordinates
    int trackEnd = 0;
    int thumbStart = 0;
    int thumbLen = 0;  // 0: no thumb (nothing to scroll)
    ScrollBar state;
};

int MaxPos(const ScrollBar& s) { return s.max - std::max<int>(static_cast<int>(s.page) - 1, 0); }

bool Layout(const Window* w, int bar, Geometry* g) {
    g->bar = ScrollBarRect(w, bar);
    if (RectEmpty(g->bar)) return false;
    g->vertical = bar == SB_VERT;
    g->state = w->scroll[bar];
    int lo = g->vertical ? g->bar.top : g->bar.left;
    int hi = g->vertical ? g->bar.bottom : g->bar.right;
    int across = g->vertical ? g->bar.right - g->bar.left : g->bar.bottom - g->bar.top;
    g->arrow = std::min(across, (hi - lo) / 2);
    g->trackStart = lo + g->arrow;
    g->trackEnd = hi - g->arrow;
    const ScrollBar& s = g->state;
    long long range = static_cast<long long>(s.max) - s.min + 1;
    int track = g->trackEnd - g->trackStart;
    g->thumbLen = 0;
    if (!s.disabled && range > 0 && (s.page == 0 || s.page < range)) {
        int len =
            s.page ? static_cast<int>(track * static_cast<long long>(s.page) / range) : across;
        len = std::max(len, 8);
        if (len < track) {
            g->thumbLen = len;
            long long span = std::max<long long>(1, static_cast<long long>(MaxPos(s)) - s.min);
            g->thumbStart =
                g->trackStart +
                static_cast<int>((track - len) * (static_cast<long long>(s.pos) - s.min) / span);
        }
    }
    return true;
}

RECT Along(const Geometry& g, int from, int to) {
    return g.vertical ? RECT{g.bar.left, from, g.bar.right, to}
                      : RECT{from, g.bar.top, to, g.bar.bottom};
}

int Clamp(const ScrollBar& s, int pos) {
    int top = std::max(s.min, MaxPos(s));
    return std::max(s.min, std::min(pos, top));
}

void Redraw(HWND hwnd) {
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    PaintScrollBars(hwnd, dc);
    ReleaseDC(hwnd, dc);
}

}  // namespace

RECT ScrollBarRect(const Window* w, int bar) {
    DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    if (!(w->style & flag)) return RECT{0, 0, 0, 0};
    if (bar == SB_VERT)
        return RECT{w->client.right, w->client.top,
                    w->client.right + GetSystemMetrics(SM_CXVSCROLL), w->client.bottom};
    return RECT{w->client.left, w->client.bottom, w->client.right,
                w->client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
}

void PaintScrollBars(HWND hwnd, HDC dc) {
    Geometry g[2];
    bool have[2];
    RECT corner{};
    {
        LockedWindow w(hwnd);
        if (!w) return;
        have[0] = Layout(w, SB_HORZ, &g[0]);
        have[1] = Layout(w, SB_VERT, &g[1]);
        if (have[0] && have[1])
            corner = RECT{g[1].bar.left, g[0].bar.top, g[1].bar.right, g[0].bar.bottom};
    }
    for (int b = 0; b < 2; ++b) {
        if (!have[b]) continue;
        const Geometry& s = g[b];
        UINT inactive = s.thumbLen ? 0 : DFCS_INACTIVE;
        RECT a = Along(s, s.vertical ? s.bar.top : s.bar.left, s.trackStart);
        DrawFrameControl(dc, &a, DFC_SCROLL,
                         (s.vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactive);
        RECT z = Along(s, s.trackEnd, s.vertical ? s.bar.bottom : s.bar.right);
        DrawFrameControl(dc, &z, DFC_SCROLL,
                         (s.vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactive);
        RECT track = Along(s, s.trackStart, s.trackEnd);
        // The classic track: every other pixel of the face colour lit.
        FillRect(dc, &track, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_SCROLLBAR + 1)));
        COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
        for (int y = track.top; y < track.bottom; ++y)
            for (int x = track.left + ((track.left + y) & 1); x < track.right; x += 2)
                SetPixelV(dc, x, y, light);
        if (s.thumbLen) {
            RECT t = Along(s, s.thumbStart, s.thumbStart + s.thumbLen);
            FillRect(dc, &t, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
            DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
        }
    }
    if (!RectEmpty(corner))
        FillRect(dc, &corner, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
}

void TrackScrollBar(HWND hwnd, int bar, POINT screen) {
    UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    RECT wr;
    if (!GetWindowRect(hwnd, &wr)) return;
    Geometry g;
    {
        LockedWindow w(hwnd);
        if (!w || !Layout(w, bar, &g)) return;
    }
    if (!g.thumbLen) return;
    auto along = [&](POINT p) { return g.vertical ? p.y - wr.top : p.x - wr.left; };
    int at = along(screen);
    int code;
    bool thumb = false;
    if (at < g.trackStart)
        code = SB_LINEUP;
    else if (at >= g.trackEnd)
        code = SB_LINEDOWN;
    else if (at < g.thumbStart)
        code = SB_PAGEUP;
    else if (at >= g.thumbStart + g.thumbLen)
        code = SB_PAGEDOWN;
    else
        thumb = true, code = SB_THUMBTRACK;
    int grab = at - g.thumbStart;
    int pos = g.state.pos;
    if (!thumb) SendMessageA(hwnd, msg, MAKEWPARAM(code, 0), 0);
    // Follow the mouse until the button comes up; arrows and the track repeat while held.
    DWORD tid = GetCurrentThreadId();
    DWORD next = GetTickCount() + 400;
    for (;;) {
        RawInput in;
        if (!PopInput(tid, &in)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_INPUT);
            if (!thumb && static_cast<LONG>(GetTickCount() - next) >= 0) {
                SendMessageA(hwnd, msg, MAKEWPARAM(code, 0), 0);
                next = GetTickCount() + 50;
            }
            if (!IsWindow(hwnd)) return;
            continue;
        }
        NoteRetrievedMouse(in);
        if (thumb && (in.kind == WM_MOUSEMOVE || in.kind == WM_LBUTTONUP)) {
            int track = g.trackEnd - g.trackStart - g.thumbLen;
            int start = std::max(0, std::min(along(in.pt) - grab - g.trackStart, track));
            long long span = static_cast<long long>(MaxPos(g.state)) - g.state.min;
            pos = Clamp(g.state,
                        g.state.min + static_cast<int>(track > 0 ? span * start / track : 0));
            {
                LockedWindow w(hwnd);
                if (w) w->scroll[bar].trackPos = pos;
            }
            if (in.kind == WM_MOUSEMOVE)
                SendMessageA(hwnd, msg, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(pos)), 0);
        }
        if (in.kind == WM_LBUTTONUP) break;
    }
    if (thumb) SendMessageA(hwnd, msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(pos)), 0);
    SendMessageA(hwnd, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
}

}  // namespace pelmo::user

using namespace pelmo::user;

namespace {

bool ValidBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }

}  // namespace

int WINAPI SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
    if (!info || !ValidBar(bar)) return 0;
    int pos;
    {
        LockedWindow w(hwnd);
        if (!w) return 0;
        ScrollBar& s = w->scroll[bar];
        if (info->fMask & SIF_RANGE) {
            s.min = info->nMin;
            s.max = std::max(info->nMin, info->nMax);
        }
        if (info->fMask & SIF_PAGE) s.page = info->nPage;
        if (info->fMask & SIF_POS) s.pos = info->nPos;
        s.pos = Clamp(s, s.pos);
        pos = s.pos;
    }
    if (redraw && IsWindowVisible(hwnd)) Redraw(hwnd);
    return pos;
}

BOOL WINAPI GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
    if (!info || !ValidBar(bar)) return FALSE;
    LockedWindow w(hwnd);
    if (!w) return FALSE;
    const ScrollBar& s = w->scroll[bar];
    if (info->fMask & SIF_RANGE) {
        info->nMin = s.min;
        info->nMax = s.max;
    }
    if (info->fMask & SIF_PAGE) info->nPage = s.page;
    if (info->fMask & SIF_POS) info->nPos = s.pos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.trackPos;
    return TRUE;
}

int WINAPI SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    int old = GetScrollPos(hwnd, bar);
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

int WINAPI GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL WINAPI SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
    SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
    return SetScrollInfo(hwnd, bar, &si, redraw) >= 0 && IsWindow(hwnd);
}

BOOL WINAPI GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
    if (min) *min = si.nMin;
    if (max) *max = si.nMax;
    return TRUE;
}

BOOL WINAPI ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    DWORD flags = bar == SB_VERT   ? WS_VSCROLL
                  : bar == SB_HORZ ? WS_HSCROLL
                  : bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL)
                                   : 0;
    if (!flags || !IsWindow(hwnd)) return FALSE;
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    DWORD next = show ? (style | flags) : (style & ~flags);
    if (next == style) return TRUE;
    SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(next));
    // The client area changes with the bars.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RECT c;
    GetClientRect(hwnd, &c);
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
    return TRUE;
}

BOOL WINAPI EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    {
        LockedWindow w(hwnd);
        if (!w) return FALSE;
        for (int b = 0; b < 2; ++b)
            if (bar == SB_BOTH || static_cast<int>(bar) == b)
                w->scroll[b].disabled = arrows == ESB_DISABLE_BOTH;
    }
    if (IsWindowVisible(hwnd)) Redraw(hwnd);
    return TRUE;
}
