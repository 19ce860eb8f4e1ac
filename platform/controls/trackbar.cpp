// The trackbar (msctls_trackbar32): a thumb on a sunken channel that picks a position
// within a range, by dragging, by clicks beside the thumb (a page at a time, repeated
// while held) and by the keys, telling the parent with WM_HSCROLL / WM_VSCROLL and the
// TB_* codes. Subclasses may replace its painting and input and keep using its
// range, position and step sizes through the TBM_* messages.
#include <algorithm>
#include <vector>

#include "platform/controls/control_classes.h"
#include "platform/controls/common_control.h"

namespace pelmo::controls {
namespace {

constexpr UINT_PTR kPageTimer = 1;
constexpr UINT kFirstDelay = 500;
constexpr UINT kRepeatDelay = 100;

struct Trackbar {
    HWND hwnd = nullptr;
    int min = 0, max = 100, pos = 0;
    int line = 1, page = 20;
    int ticFreq = 1;
    int selStart = 0, selEnd = 0;
    int thumbLength = 21;
    std::vector<int> tics;  // explicit tics (TBM_SETTIC) besides the first and last
    enum class Mode { None, Drag, Page } mode = Mode::None;
    int dragOffset = 0;  // pointer minus thumb centre along the axis, when the drag began
    int pageDir = 0;     // -1 page up (toward min), +1 page down
    POINT pagePoint{};
    bool changedInDrag = false;
};

bool Vertical(HWND hwnd) { return (StyleOf(hwnd) & TBS_VERT) != 0; }

struct Layout {
    RECT channel;  // the sunken groove
    int axisLo;    // thumb centre at min
    int axisHi;    // thumb centre at max
    int thumbLo;   // thumb's extent across the axis
    int thumbHi;
    int thumbHalf;  // half the thumb's size along the axis
};

bool TicksBefore(DWORD s) { return !(s & TBS_NOTICKS) && (s & (TBS_TOP | TBS_BOTH)); }
bool TicksAfter(DWORD s) { return !(s & TBS_NOTICKS) && ((s & TBS_BOTH) || !(s & TBS_TOP)); }

Layout ComputeLayout(const Trackbar& t) {
    RECT c;
    GetClientRect(t.hwnd, &c);
    DWORD s = StyleOf(t.hwnd);
    bool vert = Vertical(t.hwnd);
    int along = vert ? c.bottom : c.right;
    int across = vert ? c.right : c.bottom;
    int before = TicksBefore(s) ? 4 : 0, after = TicksAfter(s) ? 4 : 0;
    int room = std::max(4, across - 4 - before - after);
    int len = (s & TBS_FIXEDLENGTH) ? t.thumbLength : std::min(t.thumbLength, room);
    len = std::max(4, std::min(len, room));
    Layout l{};
    l.thumbLo = 2 + before + (room - len) / 2;
    l.thumbHi = l.thumbLo + len;
    int mid = (l.thumbLo + l.thumbHi) / 2;
    int thumbAlong = len / 2 + 1;  // 11 for the usual 21
    l.thumbHalf = thumbAlong / 2;
    l.axisLo = l.thumbHalf + 3;
    l.axisHi = std::max(l.axisLo, along - 1 - l.thumbHalf - 3);
    RECT ch{l.axisLo - 3, mid - 2, l.axisHi + 4, mid + 2};
    if (vert) ch = RECT{mid - 2, l.axisLo - 3, mid + 2, l.axisHi + 4};
    l.channel = ch;
    return l;
}

int AxisOf(const Trackbar& t, const Layout& l, int value) {
    if (t.max <= t.min) return l.axisLo;
    long long span = l.axisHi - l.axisLo;
    return l.axisLo +
           static_cast<int>((static_cast<long long>(value - t.min) * span + (t.max - t.min) / 2) /
                            (t.max - t.min));
}

int ValueAt(const Trackbar& t, const Layout& l, int axis) {
    if (l.axisHi <= l.axisLo) return t.min;
    long long span = l.axisHi - l.axisLo;
    long long v =
        t.min + ((static_cast<long long>(axis - l.axisLo) * (t.max - t.min)) + span / 2) / span;
    if (axis < l.axisLo) v = t.min;
    return static_cast<int>(std::clamp<long long>(v, t.min, t.max));
}

RECT ThumbRect(const Trackbar& t, const Layout& l) {
    int a = AxisOf(t, l, t.pos);
    if (Vertical(t.hwnd)) return RECT{l.thumbLo, a - l.thumbHalf, l.thumbHi, a + l.thumbHalf + 1};
    return RECT{a - l.thumbHalf, l.thumbLo, a + l.thumbHalf + 1, l.thumbHi};
}

void Notify(Trackbar& t, int code) {
    HWND parent = GetParent(t.hwnd);
    if (!parent) return;
    WORD hi = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<WORD>(t.pos) : 0;
    SendMessageA(parent, Vertical(t.hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, hi),
                 reinterpret_cast<LPARAM>(t.hwnd));
}

void SetPos(Trackbar& t, int v, bool redraw) {
    v = std::clamp(v, t.min, std::max(t.min, t.max));
    if (v == t.pos) return;
    t.pos = v;
    if (redraw) InvalidateRect(t.hwnd, nullptr, TRUE);
}

// Classic thumb: a raised block, pointed toward the ticks when they are on one side only.
void DrawThumb(HDC dc, RECT r, DWORD style, bool vert, bool pressed, bool enabled) {
    HBRUSH face = SysBrush(COLOR_BTNFACE);
    bool both = (style & TBS_BOTH) || (style & TBS_NOTICKS);
    if (both) {
        FillRect(dc, &r, face);
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    } else {
        // A pentagon: flat on the channel's far side, pointed on the tick side.
        bool toward = (style & TBS_TOP) != 0;  // ticks above (left)
        int w = vert ? r.bottom - r.top : r.right - r.left;
        int tip = w / 2;
        POINT p[5];
        if (!vert) {
            int L = r.left, R = r.right - 1, T = r.top, B = r.bottom - 1;
            if (!toward) {
                p[0] = {L, T};
                p[1] = {R, T};
                p[2] = {R, B - tip};
                p[3] = {L + tip, B};
                p[4] = {L, B - tip};
            } else {
                p[0] = {L, B};
                p[1] = {R, B};
                p[2] = {R, T + tip};
                p[3] = {L + tip, T};
                p[4] = {L, T + tip};
            }
        } else {
            int L = r.left, R = r.right - 1, T = r.top, B = r.bottom - 1;
            if (!toward) {
                p[0] = {L, T};
                p[1] = {L, B};
                p[2] = {R - tip, B};
                p[3] = {R, T + tip};
                p[4] = {R - tip, T};
            } else {
                p[0] = {R, T};
                p[1] = {R, B};
                p[2] = {L + tip, B};
                p[3] = {L, T + tip};
                p[4] = {L + tip, T};
            }
        }
        HGDIOBJ oldBrush = SelectObject(dc, face);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, p, 5);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        // Light on the upper left edges, shadow and dark shadow on the lower right.
        auto edge = [&](POINT a, POINT b, int colour) {
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(colour));
            HGDIOBJ o = SelectObject(dc, pen);
            MoveToEx(dc, a.x, a.y, nullptr);
            LineTo(dc, b.x, b.y);
            SelectObject(dc, o);
            DeleteObject(pen);
        };
        // Light falls from the upper left: an edge whose outward normal points left, or
        // straight up, is lit. Normals below assume the points run clockwise on screen.
        long area = 0;
        for (int i = 0; i < 5; ++i) area += p[i].x * p[(i + 1) % 5].y - p[(i + 1) % 5].x * p[i].y;
        if (area < 0) std::reverse(p, p + 5);
        for (int i = 0; i < 5; ++i) {
            POINT a = p[i], b = p[(i + 1) % 5];
            int nx = b.y - a.y, ny = a.x - b.x;
            bool lit = nx < 0 || (nx == 0 && ny < 0);
            edge(a, b, lit ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW);
        }
    }
    (void)pressed;
    (void)enabled;
}

void Paint(Trackbar& t) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(t.hwnd, &ps);
    RECT c;
    GetClientRect(t.hwnd, &c);
    HWND parent = GetParent(t.hwnd);
    HBRUSH bg = nullptr;
    if (parent)
        bg = reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORSTATIC,
                                                   reinterpret_cast<WPARAM>(dc),
                                                   reinterpret_cast<LPARAM>(t.hwnd)));
    FillRect(dc, &c, bg ? bg : SysBrush(COLOR_BTNFACE));
    DWORD s = StyleOf(t.hwnd);
    bool vert = Vertical(t.hwnd);
    Layout l = ComputeLayout(t);
    RECT ch = l.channel;
    DrawEdge(dc, &ch, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(dc, &ch, SysBrush(COLOR_BTNHIGHLIGHT));

    if (!(s & TBS_NOTICKS)) {
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
        HGDIOBJ old = SelectObject(dc, pen);
        auto tick = [&](int value, int len) {
            int a = AxisOf(t, l, value);
            if (TicksAfter(s)) {
                int b = l.thumbHi + 1;
                if (vert) {
                    MoveToEx(dc, b, a, nullptr);
                    LineTo(dc, b + len, a);
                } else {
                    MoveToEx(dc, a, b, nullptr);
                    LineTo(dc, a, b + len);
                }
            }
            if (TicksBefore(s)) {
                int b = l.thumbLo - 2;
                if (vert) {
                    MoveToEx(dc, b, a, nullptr);
                    LineTo(dc, b - len, a);
                } else {
                    MoveToEx(dc, a, b, nullptr);
                    LineTo(dc, a, b - len);
                }
            }
        };
        tick(t.min, 3);
        tick(t.max, 3);
        if ((s & TBS_AUTOTICKS) && t.ticFreq > 0)
            for (int v = t.min + t.ticFreq; v < t.max; v += t.ticFreq) tick(v, 2);
        for (int v : t.tics)
            if (v > t.min && v < t.max) tick(v, 2);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    if (!(s & TBS_NOTHUMB))
        DrawThumb(dc, ThumbRect(t, l), s, vert, t.mode == Trackbar::Mode::Drag,
                  IsWindowEnabled(t.hwnd));
    if (GetFocus() == t.hwnd) DrawFocusRect(dc, &c);
    EndPaint(t.hwnd, &ps);
}

int AxisPoint(const Trackbar& t, POINT p) { return Vertical(t.hwnd) ? p.y : p.x; }

void PageStep(Trackbar& t) {
    Layout l = ComputeLayout(t);
    int thumb = AxisOf(t, l, t.pos);
    int target = AxisPoint(t, t.pagePoint);
    // Paging stops once the thumb has reached the pointer.
    if ((t.pageDir < 0 && thumb <= target) || (t.pageDir > 0 && thumb >= target)) return;
    SetPos(t, t.pos + t.pageDir * t.page, true);
    Notify(t, t.pageDir < 0 ? TB_PAGEUP : TB_PAGEDOWN);
}

void EndMouse(Trackbar& t) {
    Trackbar::Mode was = t.mode;
    t.mode = Trackbar::Mode::None;
    KillTimer(t.hwnd, kPageTimer);
    if (GetCapture() == t.hwnd) ReleaseCapture();
    if (was == Trackbar::Mode::Drag) Notify(t, TB_THUMBPOSITION);
    if (was != Trackbar::Mode::None) {
        Notify(t, TB_ENDTRACK);
        InvalidateRect(t.hwnd, nullptr, TRUE);
    }
}

}  // namespace

LRESULT CALLBACK TrackbarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Trackbar* t = StateOf<Trackbar>(hwnd);
    switch (msg) {
        case WM_NCCREATE: {
            auto* s = new Trackbar;
            s->hwnd = hwnd;
            SetState(hwnd, s);
            return DefWindowProcA(hwnd, msg, wp, lp);
        }
        case WM_NCDESTROY:
            SetState<Trackbar>(hwnd, nullptr);
            delete t;
            return DefWindowProcA(hwnd, msg, wp, lp);
    }
    if (!t) return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_PAINT: Paint(*t); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN: {
            if (!IsWindowEnabled(hwnd)) return 0;
            SetFocus(hwnd);
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            Layout l = ComputeLayout(*t);
            RECT thumb = ThumbRect(*t, l);
            SetCapture(hwnd);
            if (PtInRect(&thumb, p)) {
                t->mode = Trackbar::Mode::Drag;
                t->dragOffset = AxisPoint(*t, p) - AxisOf(*t, l, t->pos);
                InvalidateRect(hwnd, nullptr, TRUE);
            } else {
                t->mode = Trackbar::Mode::Page;
                t->pagePoint = p;
                t->pageDir = AxisPoint(*t, p) < AxisOf(*t, l, t->pos) ? -1 : 1;
                PageStep(*t);
                SetTimer(hwnd, kPageTimer, kFirstDelay, nullptr);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (t->mode == Trackbar::Mode::Drag) {
                Layout l = ComputeLayout(*t);
                POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
                int v = ValueAt(*t, l, AxisPoint(*t, p) - t->dragOffset);
                if (v != t->pos) {
                    SetPos(*t, v, true);
                    Notify(*t, TB_THUMBTRACK);
                }
            } else if (t->mode == Trackbar::Mode::Page) {
                t->pagePoint = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            }
            return 0;
        case WM_LBUTTONUP: EndMouse(*t); return 0;
        case WM_CAPTURECHANGED:
            if (t->mode != Trackbar::Mode::None && reinterpret_cast<HWND>(lp) != hwnd) EndMouse(*t);
            return 0;
        case WM_TIMER:
            if (wp == kPageTimer) {
                if (t->mode != Trackbar::Mode::Page) {
                    KillTimer(hwnd, kPageTimer);
                    return 0;
                }
                SetTimer(hwnd, kPageTimer, kRepeatDelay, nullptr);
                PageStep(*t);
            }
            return 0;
        case WM_KEYDOWN: {
            int code = -1, v = t->pos;
            switch (wp) {
                case VK_LEFT:
                case VK_UP: code = TB_LINEUP, v -= t->line; break;
                case VK_RIGHT:
                case VK_DOWN: code = TB_LINEDOWN, v += t->line; break;
                case VK_PRIOR: code = TB_PAGEUP, v -= t->page; break;
                case VK_NEXT: code = TB_PAGEDOWN, v += t->page; break;
                case VK_HOME: code = TB_TOP, v = t->min; break;
                case VK_END: code = TB_BOTTOM, v = t->max; break;
                default: return DefWindowProcA(hwnd, msg, wp, lp);
            }
            SetPos(*t, v, true);
            Notify(*t, code);
            return 0;
        }
        case WM_KEYUP:
            switch (wp) {
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN:
                case VK_PRIOR:
                case VK_NEXT:
                case VK_HOME:
                case VK_END: Notify(*t, TB_ENDTRACK); return 0;
            }
            return DefWindowProcA(hwnd, msg, wp, lp);

        case TBM_GETPOS: return t->pos;
        case TBM_GETRANGEMIN: return t->min;
        case TBM_GETRANGEMAX: return t->max;
        case TBM_SETPOS: SetPos(*t, static_cast<int>(lp), wp != 0); return 0;
        case TBM_SETRANGE:
            t->min = static_cast<short>(LOWORD(lp));
            t->max = static_cast<short>(HIWORD(lp));
            t->pos = std::clamp(t->pos, t->min, std::max(t->min, t->max));
            if (wp) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_SETRANGEMIN:
        case TBM_SETRANGEMAX:
            (msg == TBM_SETRANGEMIN ? t->min : t->max) = static_cast<int>(lp);
            t->pos = std::clamp(t->pos, t->min, std::max(t->min, t->max));
            if (wp) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_SETLINESIZE: {
            int old = t->line;
            t->line = static_cast<int>(lp);
            return old;
        }
        case TBM_GETLINESIZE: return t->line;
        case TBM_SETPAGESIZE: {
            int old = t->page;
            t->page = static_cast<int>(lp);
            return old;
        }
        case TBM_GETPAGESIZE: return t->page;
        case TBM_SETTICFREQ:
            t->ticFreq = static_cast<int>(wp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_SETTIC:
            if (static_cast<int>(lp) < t->min || static_cast<int>(lp) > t->max) return FALSE;
            t->tics.push_back(static_cast<int>(lp));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TBM_CLEARTICS:
            t->tics.clear();
            if (wp) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_GETNUMTICS: {
            if (StyleOf(hwnd) & TBS_NOTICKS) return 0;
            int n = 2 + static_cast<int>(t->tics.size());
            if ((StyleOf(hwnd) & TBS_AUTOTICKS) && t->ticFreq > 0)
                for (int v = t->min + t->ticFreq; v < t->max; v += t->ticFreq) ++n;
            return n;
        }
        case TBM_SETSEL:
            t->selStart = static_cast<short>(LOWORD(lp));
            t->selEnd = static_cast<short>(HIWORD(lp));
            if (wp) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_SETSELSTART: t->selStart = static_cast<int>(lp); return 0;
        case TBM_SETSELEND: t->selEnd = static_cast<int>(lp); return 0;
        case TBM_GETSELSTART: return t->selStart;
        case TBM_GETSELEND: return t->selEnd;
        case TBM_CLEARSEL: t->selStart = t->selEnd = 0; return 0;
        case TBM_GETTHUMBRECT:
            if (lp) *reinterpret_cast<RECT*>(lp) = ThumbRect(*t, ComputeLayout(*t));
            return 0;
        case TBM_GETCHANNELRECT:
            if (lp) *reinterpret_cast<RECT*>(lp) = ComputeLayout(*t).channel;
            return 0;
        case TBM_SETTHUMBLENGTH:
            t->thumbLength = std::max(4, static_cast<int>(wp));
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_GETTHUMBLENGTH: {
            Layout l = ComputeLayout(*t);
            return l.thumbHi - l.thumbLo;
        }
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace pelmo::controls
