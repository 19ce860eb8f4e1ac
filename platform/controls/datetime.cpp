// The date-time picker (SysDateTimePick32): a field per part of the date or the time of
// day, one of them selected; the arrow keys, typed digits and the up-down change it,
// Left and Right move between fields. With DTS_TIMEFORMAT it shows hours, minutes and
// seconds, and the date part of its value stays what was set.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/controls/common_control.h"
#include "platform/controls/control_classes.h"
#include "platform/kernel/time_source.h"

namespace pelmo::controls {
namespace {

enum class Part { Literal, Hour24, Hour12, Minute, Second, AmPm, Day, Month, Year2, Year4 };

struct Field {
    Part part = Part::Literal;
    bool pad = true;   // two digits (HH, mm, ss, dd, MM)
    std::string text;  // a literal's text
};

struct DateTime {
    HWND hwnd = nullptr;
    HWND updown = nullptr;
    HFONT font = nullptr;
    SYSTEMTIME st{};
    std::vector<Field> fields;
    int selected = -1;  // index into fields of the selected (editable) field
    int typed = 0;      // digits typed into the selected field so far
    int typedValue = 0;
};

bool Editable(Part p) { return p != Part::Literal; }

std::vector<Field> ParseFormat(const std::string& f) {
    std::vector<Field> out;
    auto literal = [&](const std::string& s) {
        if (!out.empty() && out.back().part == Part::Literal)
            out.back().text += s;
        else
            out.push_back(Field{Part::Literal, false, s});
    };
    for (size_t i = 0; i < f.size();) {
        char c = f[i];
        size_t n = 1;
        while (i + n < f.size() && f[i + n] == c) ++n;
        Field fl;
        switch (c) {
            case 'H':
                fl.part = Part::Hour24;
                fl.pad = n >= 2;
                break;
            case 'h':
                fl.part = Part::Hour12;
                fl.pad = n >= 2;
                break;
            case 'm':
                fl.part = Part::Minute;
                fl.pad = n >= 2;
                break;
            case 's':
                fl.part = Part::Second;
                fl.pad = n >= 2;
                break;
            case 't': fl.part = Part::AmPm; break;
            case 'd':
                fl.part = Part::Day;
                fl.pad = n >= 2;
                break;
            case 'M':
                fl.part = Part::Month;
                fl.pad = n >= 2;
                break;
            case 'y': fl.part = n >= 3 ? Part::Year4 : Part::Year2; break;
            case '\'': {
                size_t end = f.find('\'', i + 1);
                if (end == std::string::npos) end = f.size();
                literal(f.substr(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
            default:
                literal(f.substr(i, n));
                i += n;
                continue;
        }
        out.push_back(fl);
        i += n;
    }
    return out;
}

int DaysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return days[std::clamp(month, 1, 12) - 1];
}

void Range(const DateTime& d, Part p, int* lo, int* hi) {
    switch (p) {
        case Part::Hour24: *lo = 0, *hi = 23; return;
        case Part::Hour12: *lo = 1, *hi = 12; return;
        case Part::Minute:
        case Part::Second: *lo = 0, *hi = 59; return;
        case Part::AmPm: *lo = 0, *hi = 1; return;
        case Part::Day: *lo = 1, *hi = DaysIn(d.st.wYear, d.st.wMonth); return;
        case Part::Month: *lo = 1, *hi = 12; return;
        case Part::Year2:
        case Part::Year4: *lo = 1601, *hi = 9999; return;
        default: *lo = *hi = 0;
    }
}

int Value(const DateTime& d, Part p) {
    switch (p) {
        case Part::Hour24: return d.st.wHour;
        case Part::Hour12: return d.st.wHour % 12 == 0 ? 12 : d.st.wHour % 12;
        case Part::Minute: return d.st.wMinute;
        case Part::Second: return d.st.wSecond;
        case Part::AmPm: return d.st.wHour >= 12;
        case Part::Day: return d.st.wDay;
        case Part::Month: return d.st.wMonth;
        case Part::Year2:
        case Part::Year4: return d.st.wYear;
        default: return 0;
    }
}

void DayOfWeek(SYSTEMTIME& st) {
    std::tm tm{};
    tm.tm_year = st.wYear - 1900;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_mday = st.wDay;
    tm.tm_hour = 12;
    timegm(&tm);
    st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
}

void SetValue(DateTime& d, Part p, int v) {
    switch (p) {
        case Part::Hour24: d.st.wHour = static_cast<WORD>(v); break;
        case Part::Hour12:
            d.st.wHour = static_cast<WORD>((v % 12) + (d.st.wHour >= 12 ? 12 : 0));
            break;
        case Part::Minute: d.st.wMinute = static_cast<WORD>(v); break;
        case Part::Second: d.st.wSecond = static_cast<WORD>(v); break;
        case Part::AmPm: d.st.wHour = static_cast<WORD>(d.st.wHour % 12 + (v ? 12 : 0)); break;
        case Part::Day: d.st.wDay = static_cast<WORD>(v); break;
        case Part::Month: d.st.wMonth = static_cast<WORD>(v); break;
        case Part::Year2:
        case Part::Year4: d.st.wYear = static_cast<WORD>(v); break;
        default: return;
    }
    d.st.wDay = static_cast<WORD>(std::min<int>(d.st.wDay, DaysIn(d.st.wYear, d.st.wMonth)));
    if (p == Part::Day || p == Part::Month || p == Part::Year2 || p == Part::Year4) DayOfWeek(d.st);
}

std::string FieldText(const DateTime& d, const Field& f) {
    char buf[16];
    int v = Value(d, f.part);
    switch (f.part) {
        case Part::Literal: return f.text;
        case Part::AmPm: return v ? "PM" : "AM";
        case Part::Year2: std::snprintf(buf, sizeof buf, "%02d", v % 100); return buf;
        case Part::Year4: std::snprintf(buf, sizeof buf, "%04d", v); return buf;
        default: std::snprintf(buf, sizeof buf, f.pad ? "%02d" : "%d", v); return buf;
    }
}

void Notify(DateTime& d) {
    NMDATETIMECHANGE nm{};
    nm.dwFlags = GDT_VALID;
    nm.st = d.st;
    SendNotify(d.hwnd, &nm.nmhdr, DTN_DATETIMECHANGE);
}

int FirstEditable(const DateTime& d) {
    for (size_t i = 0; i < d.fields.size(); ++i)
        if (Editable(d.fields[i].part)) return static_cast<int>(i);
    return -1;
}

void MoveSelection(DateTime& d, int dir) {
    if (d.selected < 0) {
        d.selected = FirstEditable(d);
        return;
    }
    int n = static_cast<int>(d.fields.size());
    for (int i = d.selected + dir; i >= 0 && i < n; i += dir)
        if (Editable(d.fields[static_cast<size_t>(i)].part)) {
            d.selected = i;
            break;
        }
    d.typed = 0;
    InvalidateRect(d.hwnd, nullptr, TRUE);
}

// Steps the selected field, wrapping round within it: the other fields never move.
void Step(DateTime& d, int delta) {
    if (d.selected < 0) d.selected = FirstEditable(d);
    if (d.selected < 0) return;
    Part p = d.fields[static_cast<size_t>(d.selected)].part;
    int lo, hi;
    Range(d, p, &lo, &hi);
    int span = hi - lo + 1;
    int v = Value(d, p) - lo + delta;
    v = ((v % span) + span) % span + lo;
    SetValue(d, p, v);
    d.typed = 0;
    InvalidateRect(d.hwnd, nullptr, TRUE);
    Notify(d);
}

void TypeDigit(DateTime& d, int digit) {
    if (d.selected < 0) d.selected = FirstEditable(d);
    if (d.selected < 0) return;
    Part p = d.fields[static_cast<size_t>(d.selected)].part;
    if (p == Part::AmPm) return;
    int lo, hi;
    Range(d, p, &lo, &hi);
    int maxDigits = p == Part::Year4 ? 4 : 2;
    int v = d.typed ? d.typedValue * 10 + digit : digit;
    if (d.typed && v > hi && p != Part::Year4) {
        v = digit;  // a digit that does not fit starts the field afresh
        d.typed = 0;
    }
    d.typedValue = v;
    ++d.typed;
    int shown = v;
    if (p == Part::Year2) shown = 2000 + v % 100;
    if (p == Part::Year4 && d.typed < 4) shown = std::max(lo, v);
    if (shown >= lo && shown <= hi) SetValue(d, p, shown);
    InvalidateRect(d.hwnd, nullptr, TRUE);
    Notify(d);
    // A full field, or one no further digit could extend, passes on to the next.
    if (d.typed >= maxDigits || v * 10 > hi) {
        d.typed = 0;
        MoveSelection(d, +1);
    }
}

int UpDownWidth(const DateTime&) { return GetSystemMetrics(SM_CXVSCROLL); }

// Field rectangles, left to right from the text origin.
std::vector<RECT> FieldRects(DateTime& d, HDC dc) {
    RECT c;
    GetClientRect(d.hwnd, &c);
    std::vector<RECT> out;
    int x = c.left + 2;
    for (const Field& f : d.fields) {
        std::string t = FieldText(d, f);
        SIZE s{};
        GetTextExtentPoint32A(dc, t.data(), static_cast<int>(t.size()), &s);
        out.push_back(RECT{x, c.top + 1, x + s.cx, c.bottom - 1});
        x += s.cx;
    }
    return out;
}

void Paint(DateTime& d) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(d.hwnd, &ps);
    RECT c;
    GetClientRect(d.hwnd, &c);
    bool enabled = IsWindowEnabled(d.hwnd);
    FillRect(dc, &c, SysBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    HGDIOBJ old = SelectObject(dc, d.font ? d.font : ControlFont(d.hwnd));
    SetBkMode(dc, TRANSPARENT);
    bool focused = GetFocus() == d.hwnd;
    auto rects = FieldRects(d, dc);
    for (size_t i = 0; i < d.fields.size(); ++i) {
        std::string t = FieldText(d, d.fields[i]);
        RECT r = rects[i];
        bool sel = focused && static_cast<int>(i) == d.selected;
        if (sel) FillRect(dc, &r, SysBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT
                                     : sel    ? COLOR_HIGHLIGHTTEXT
                                              : COLOR_WINDOWTEXT));
        DrawTextA(dc, t.data(), static_cast<int>(t.size()), &r,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
    }
    if (!(StyleOf(d.hwnd) & DTS_UPDOWN)) {
        // The drop-down button of the date formats.
        RECT b{c.right - UpDownWidth(d), c.top, c.right, c.bottom};
        DrawFrameControl(dc, &b, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (enabled ? 0 : DFCS_INACTIVE));
    }
    SelectObject(dc, old);
    EndPaint(d.hwnd, &ps);
}

void Layout(DateTime& d) {
    if (!d.updown) return;
    RECT c;
    GetClientRect(d.hwnd, &c);
    int w = std::min<int>(UpDownWidth(d), c.right);
    MoveWindow(d.updown, c.right - w, 0, w, c.bottom, TRUE);
}

void SetNow(DateTime& d) {
    time_t now = PelmoCalendarTime();
    std::tm tm{};
    localtime_r(&now, &tm);
    d.st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    d.st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    d.st.wDay = static_cast<WORD>(tm.tm_mday);
    d.st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    d.st.wHour = static_cast<WORD>(tm.tm_hour);
    d.st.wMinute = static_cast<WORD>(tm.tm_min);
    d.st.wSecond = static_cast<WORD>(tm.tm_sec);
    d.st.wMilliseconds = 0;
}

const char* DefaultFormat(DWORD style) {
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return "HH:mm:ss";
    if (style & DTS_LONGDATEFORMAT) return "dd MMMM yyyy";
    return "dd.MM.yyyy";
}

bool ValidTime(const SYSTEMTIME& st) {
    return st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= DaysIn(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 &&
           st.wSecond < 60 && st.wYear >= 1601;
}

}  // namespace

LRESULT CALLBACK DateTimeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    DateTime* d = StateOf<DateTime>(hwnd);
    switch (msg) {
        case WM_NCCREATE: {
            auto* s = new DateTime;
            s->hwnd = hwnd;
            SetState(hwnd, s);
            return DefWindowProcA(hwnd, msg, wp, lp);
        }
        case WM_NCDESTROY:
            SetState<DateTime>(hwnd, nullptr);
            delete d;
            return DefWindowProcA(hwnd, msg, wp, lp);
    }
    if (!d) return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_CREATE: {
            SetNow(*d);
            d->fields = ParseFormat(DefaultFormat(StyleOf(hwnd)));
            d->selected = FirstEditable(*d);
            // The classic picker is sunken like an edit field.
            if (!(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) &&
                !(StyleOf(hwnd) & WS_BORDER)) {
                SetWindowLongA(hwnd, GWL_EXSTYLE,
                               GetWindowLongA(hwnd, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
                SetWindowPos(
                    hwnd, nullptr, 0, 0, 0, 0,
                    SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            }
            if (StyleOf(hwnd) & DTS_UPDOWN) {
                d->updown = CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                            hwnd, nullptr, nullptr, nullptr);
                Layout(*d);
            }
            return 0;
        }
        case WM_SIZE: Layout(*d); return 0;
        case WM_SETFONT:
            d->font = reinterpret_cast<HFONT>(wp);
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            return DefWindowProcA(hwnd, msg, wp, lp);
        case WM_GETFONT: return reinterpret_cast<LRESULT>(d->font);
        case WM_PAINT: Paint(*d); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_ENABLE:
            if (d->updown) EnableWindow(d->updown, wp != 0);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            d->typed = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            {
                NMHDR h{};
                SendNotify(hwnd, &h, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
            }
            return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN: {
            SetFocus(hwnd);
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            HDC dc = GetDC(hwnd);
            HGDIOBJ old = SelectObject(dc, d->font ? d->font : ControlFont(hwnd));
            auto rects = FieldRects(*d, dc);
            SelectObject(dc, old);
            ReleaseDC(hwnd, dc);
            // The nearest editable field to the left of the point, else the first.
            int pick = -1;
            for (size_t i = 0; i < rects.size(); ++i)
                if (Editable(d->fields[i].part) && p.x >= rects[i].left) pick = static_cast<int>(i);
            if (pick < 0) pick = FirstEditable(*d);
            d->selected = pick;
            d->typed = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case WM_KEYDOWN:
            switch (wp) {
                case VK_LEFT: MoveSelection(*d, -1); return 0;
                case VK_RIGHT: MoveSelection(*d, +1); return 0;
                case VK_UP: Step(*d, +1); return 0;
                case VK_DOWN: Step(*d, -1); return 0;
                case VK_PRIOR: Step(*d, +5); return 0;
                case VK_NEXT: Step(*d, -5); return 0;
                case VK_HOME:
                case VK_END:
                    if (d->selected >= 0) {
                        int lo, hi;
                        Part p = d->fields[static_cast<size_t>(d->selected)].part;
                        Range(*d, p, &lo, &hi);
                        SetValue(*d, p, wp == VK_HOME ? lo : hi);
                        InvalidateRect(hwnd, nullptr, TRUE);
                        Notify(*d);
                    }
                    return 0;
            }
            return DefWindowProcA(hwnd, msg, wp, lp);
        case WM_CHAR:
            if (wp >= '0' && wp <= '9') {
                TypeDigit(*d, static_cast<int>(wp - '0'));
            } else if (d->selected >= 0 &&
                       d->fields[static_cast<size_t>(d->selected)].part == Part::AmPm &&
                       (wp == 'a' || wp == 'A' || wp == 'p' || wp == 'P')) {
                SetValue(*d, Part::AmPm, wp == 'p' || wp == 'P');
                InvalidateRect(hwnd, nullptr, TRUE);
                Notify(*d);
            } else if (wp == ':' || wp == '.' || wp == '/' || wp == ' ') {
                MoveSelection(*d, +1);
            }
            return 0;
        case WM_NOTIFY: {
            auto* h = reinterpret_cast<NMHDR*>(lp);
            if (h && h->hwndFrom == d->updown && h->code == UDN_DELTAPOS) {
                auto* nm = reinterpret_cast<NMUPDOWN*>(lp);
                if (GetFocus() != hwnd) SetFocus(hwnd);
                Step(*d, nm->iDelta > 0 ? 1 : -1);
                return 1;  // the up-down keeps no position of its own
            }
            return 0;
        }
        case WM_VSCROLL:
        case WM_HSCROLL: return 0;

        case DTM_GETSYSTEMTIME: {
            auto* st = reinterpret_cast<SYSTEMTIME*>(lp);
            if (!st) return GDT_ERROR;
            *st = d->st;
            return GDT_VALID;
        }
        case DTM_SETSYSTEMTIME: {
            auto* st = reinterpret_cast<const SYSTEMTIME*>(lp);
            if (wp != GDT_VALID || !st || !ValidTime(*st)) return FALSE;
            d->st = *st;
            DayOfWeek(d->st);
            d->typed = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case DTM_SETFORMATA: {
            const char* f = reinterpret_cast<const char*>(lp);
            d->fields = ParseFormat(f ? f : DefaultFormat(StyleOf(hwnd)));
            d->selected = FirstEditable(*d);
            d->typed = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case WM_GETTEXT: {
            std::string t;
            for (const Field& f : d->fields) t += FieldText(*d, f);
            return CopyOut(t, reinterpret_cast<char*>(lp), static_cast<int>(wp));
        }
        case WM_GETTEXTLENGTH: {
            size_t n = 0;
            for (const Field& f : d->fields) n += FieldText(*d, f).size();
            return static_cast<LRESULT>(n);
        }
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace pelmo::controls
