// "Edit", single line: caret, selection by mouse and keyboard, cut/copy/paste within
// the process, undo of the last change, ES_NUMBER, ES_AUTOHSCROLL, ES_PASSWORD,
// ES_READONLY, case conversion, the text limit and the EN_* notifications.
#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include "platform/controls/control_classes.h"

namespace pelmo::controls {
namespace {

// The process's clipboard text: what Cut and Copy put there, what Paste takes.
std::mutex g_clipMu;
std::string& ClipText() {
    static auto* s = new std::string;
    return *s;
}

constexpr size_t kDefaultLimit = 32767;
constexpr size_t kNoLimit = 0x7FFFFFFE;

struct EditState {
    std::string text;
    size_t anchor = 0, caret = 0;  // the selection runs between them; the caret is at `caret`
    size_t limit = kDefaultLimit;
    int scroll = 0;  // pixels of text scrolled out at the left
    int leftMargin = 1, rightMargin = 1;
    bool focus = false, selecting = false, modified = false;
    char password = 0;
    std::string undoText;
    size_t undoCaret = 0;
    bool canUndo = false;
    std::vector<int> edges;  // x of every character boundary, edges[0] == 0
    int textHeight = 13;
};

EditState* Get(HWND hwnd) { return StateOf<EditState>(hwnd); }
DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }

size_t SelStart(const EditState* s) { return std::min(s->anchor, s->caret); }
size_t SelEnd(const EditState* s) { return std::max(s->anchor, s->caret); }

std::string Shown(const EditState* s) {
    return s->password ? std::string(s->text.size(), s->password) : s->text;
}

RECT FormatRect(HWND hwnd, const EditState* s) {
    RECT r;
    GetClientRect(hwnd, &r);
    r.left += s->leftMargin;
    r.right = std::max(r.left, r.right - s->rightMargin);
    r.top = (r.bottom - r.top > s->textHeight + 1) ? 1 : 0;
    r.bottom = std::max(r.top, std::min<LONG>(r.bottom, r.top + s->textHeight));
    return r;
}

// Character boundaries of the shown text in the control's font.
void Layout(HWND hwnd, EditState* s) {
    std::string shown = Shown(s);
    s->edges.assign(shown.size() + 1, 0);
    HDC hdc = GetDC(hwnd);
    if (!hdc) return;
    HGDIOBJ old = SelectControlFont(hwnd, hdc);
    TEXTMETRICA tm{};
    GetTextMetricsA(hdc, &tm);
    s->textHeight = tm.tmHeight > 0 ? tm.tmHeight : 13;
    if (!shown.empty()) {
        std::vector<int> dx(shown.size());
        int fit = 0;
        SIZE size{};
        GetTextExtentExPointA(hdc, shown.c_str(), static_cast<int>(shown.size()), 0x7FFFFFFF, &fit,
                              dx.data(), &size);
        for (size_t i = 0; i < shown.size(); ++i) s->edges[i + 1] = std::max(dx[i], s->edges[i]);
    }
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
}

int TextWidth(const EditState* s) { return s->edges.empty() ? 0 : s->edges.back(); }

// Where the text starts in client coordinates (alignment and scrolling applied).
int TextOrigin(HWND hwnd, const EditState* s) {
    RECT f = FormatRect(hwnd, s);
    int room = f.right - f.left, w = TextWidth(s);
    DWORD style = Style(hwnd);
    if (w < room && (style & ES_RIGHT)) return f.right - w;
    if (w < room && (style & ES_CENTER)) return f.left + (room - w) / 2;
    return f.left - s->scroll;
}

int XOf(HWND hwnd, const EditState* s, size_t index) {
    return TextOrigin(hwnd, s) + s->edges[std::min(index, s->edges.size() - 1)];
}

size_t IndexAt(HWND hwnd, const EditState* s, int x) {
    int rel = x - TextOrigin(hwnd, s);
    size_t best = 0;
    for (size_t i = 0; i < s->edges.size(); ++i) {
        if (i + 1 < s->edges.size() && rel >= (s->edges[i] + s->edges[i + 1] + 1) / 2) {
            best = i + 1;
            continue;
        }
        best = i;
        break;
    }
    return std::min(best, s->text.size());
}

void PlaceCaret(HWND hwnd, EditState* s) {
    if (!s->focus) return;
    RECT f = FormatRect(hwnd, s);
    SetCaretPos(XOf(hwnd, s, s->caret), f.top);
}

// Scrolls so the caret shows, a third of the width at a time, as the platform does.
void ScrollToCaret(HWND hwnd, EditState* s) {
    if (!(Style(hwnd) & ES_AUTOHSCROLL)) {
        s->scroll = 0;
        return;
    }
    RECT f = FormatRect(hwnd, s);
    int room = std::max<int>(1, f.right - f.left);
    int x = s->edges[s->caret];
    int step = std::max(1, room / 3);
    if (x < s->scroll) s->scroll = std::max(0, x - step);
    if (x > s->scroll + room - 1)
        s->scroll = std::min(x - room + 1 + step, std::max(0, TextWidth(s) - room + 1));
    if (TextWidth(s) <= room) s->scroll = 0;
    s->scroll = std::max(0, std::min(s->scroll, std::max(0, TextWidth(s) - room + 1)));
}

// Repaints through the queue, so a parent that still has to paint goes first.
void Refresh(HWND hwnd, EditState* s) {
    ScrollToCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, FALSE);
    PlaceCaret(hwnd, s);
}

void SetSel(HWND hwnd, EditState* s, size_t anchor, size_t caret) {
    anchor = std::min(anchor, s->text.size());
    caret = std::min(caret, s->text.size());
    if (anchor == s->anchor && caret == s->caret) return;
    s->anchor = anchor;
    s->caret = caret;
    Refresh(hwnd, s);
}

void Changed(HWND hwnd, EditState* s) {
    Layout(hwnd, s);
    NotifyParent(hwnd, EN_UPDATE);
    Refresh(hwnd, s);
    NotifyParent(hwnd, EN_CHANGE);
}

bool ReadOnly(HWND hwnd) { return Style(hwnd) & ES_READONLY; }

// Replaces the selection with `in` as typed or pasted: case conversion, the limit, and
// without ES_AUTOHSCROLL the width. FALSE when nothing of it could go in.
bool Replace(HWND hwnd, EditState* s, std::string in, bool keepUndo = true) {
    DWORD style = Style(hwnd);
    // One line only: a pasted text stops at its first line break.
    if (size_t nl = in.find_first_of("\r\n"); nl != std::string::npos) in.resize(nl);
    for (char& c : in) {
        if (style & ES_UPPERCASE)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (style & ES_LOWERCASE)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    size_t a = SelStart(s), b = SelEnd(s);
    size_t keep = s->text.size() - (b - a);
    size_t room = s->limit > keep ? s->limit - keep : 0;
    bool cut = false;
    if (in.size() > room) {
        in.resize(room);
        cut = true;
    }
    if (in.empty() && a == b) {
        if (cut) NotifyParent(hwnd, EN_MAXTEXT);
        return false;
    }
    std::string before = s->text;
    size_t beforeCaret = s->caret;
    s->text = before.substr(0, a) + in + before.substr(b);
    if (!(style & ES_AUTOHSCROLL)) {
        // Without scrolling the text must fit: drop what of the insertion does not.
        RECT f = FormatRect(hwnd, s);
        Layout(hwnd, s);
        while (!in.empty() && TextWidth(s) > f.right - f.left) {
            in.pop_back();
            cut = true;
            s->text = before.substr(0, a) + in + before.substr(b);
            Layout(hwnd, s);
        }
        if (in.empty() && a == b) {
            s->text = before;
            Layout(hwnd, s);
            NotifyParent(hwnd, EN_MAXTEXT);
            return false;
        }
    }
    if (keepUndo) {
        s->undoText = before;
        s->undoCaret = beforeCaret;
        s->canUndo = true;
    }
    s->caret = s->anchor = a + in.size();
    s->modified = true;
    Changed(hwnd, s);
    if (cut) NotifyParent(hwnd, EN_MAXTEXT);
    return true;
}

void Copy(EditState* s) {
    if (s->password || SelStart(s) == SelEnd(s)) return;  // a password never leaves the field
    std::lock_guard lock(g_clipMu);
    ClipText() = s->text.substr(SelStart(s), SelEnd(s) - SelStart(s));
}

void Paste(HWND hwnd, EditState* s) {
    if (ReadOnly(hwnd)) return;
    std::string t;
    {
        std::lock_guard lock(g_clipMu);
        t = ClipText();
    }
    if (size_t nl = t.find_first_of("\r\n"); nl != std::string::npos) t.resize(nl);
    // A digits-only field refuses a paste with anything else in it, as it refuses the key.
    if (Style(hwnd) & ES_NUMBER)
        for (char c : t)
            if (c < '0' || c > '9') {
                MessageBeep(0);
                return;
            }
    if (!t.empty()) Replace(hwnd, s, t);
}

void Clear(HWND hwnd, EditState* s) {
    if (!ReadOnly(hwnd) && SelStart(s) != SelEnd(s)) Replace(hwnd, s, "");
}

void Undo(HWND hwnd, EditState* s) {
    if (!s->canUndo || ReadOnly(hwnd)) return;
    std::string now = s->text;
    size_t nowCaret = s->caret;
    s->text = s->undoText;
    s->caret = s->anchor = std::min(s->undoCaret, s->text.size());
    s->undoText = now;
    s->undoCaret = nowCaret;  // a second undo undoes the undo
    s->modified = true;
    Changed(hwnd, s);
}

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0xC0;
}

size_t WordLeft(const std::string& t, size_t i) {
    while (i > 0 && !IsWordChar(t[i - 1])) --i;
    while (i > 0 && IsWordChar(t[i - 1])) --i;
    return i;
}

size_t WordRight(const std::string& t, size_t i) {
    while (i < t.size() && IsWordChar(t[i])) ++i;
    while (i < t.size() && !IsWordChar(t[i])) ++i;
    return i;
}

void KeyDown(HWND hwnd, EditState* s, WPARAM vk) {
    bool shift = GetKeyState(VK_SHIFT) & 0x8000, ctrl = GetKeyState(VK_CONTROL) & 0x8000;
    size_t to = s->caret;
    switch (vk) {
        case VK_LEFT:
            to = ctrl ? WordLeft(s->text, s->caret) : (s->caret ? s->caret - 1 : 0);
            break;
        case VK_RIGHT:
            to = ctrl ? WordRight(s->text, s->caret) : std::min(s->caret + 1, s->text.size());
            break;
        case VK_HOME: to = 0; break;
        case VK_END: to = s->text.size(); break;
        case VK_DELETE:
            if (ReadOnly(hwnd)) return;
            if (shift) {  // Shift+Delete cuts
                Copy(s);
                Clear(hwnd, s);
            } else if (SelStart(s) != SelEnd(s)) {
                Clear(hwnd, s);
            } else if (s->caret < s->text.size()) {
                s->anchor = ctrl ? WordRight(s->text, s->caret) : s->caret + 1;
                Clear(hwnd, s);
            }
            return;
        case VK_INSERT:
            if (ctrl) Copy(s);
            if (shift) Paste(hwnd, s);
            return;
        default: return;
    }
    SetSel(hwnd, s, shift ? s->anchor : to, to);
}

void Char(HWND hwnd, EditState* s, WPARAM ch) {
    switch (ch) {
        case 0x01: SetSel(hwnd, s, 0, s->text.size()); return;  // Ctrl+A
        case 0x03: Copy(s); return;                             // Ctrl+C
        case 0x16: Paste(hwnd, s); return;                      // Ctrl+V
        case 0x18:                                              // Ctrl+X
            if (!ReadOnly(hwnd)) {
                Copy(s);
                Clear(hwnd, s);
            }
            return;
        case 0x1A: Undo(hwnd, s); return;  // Ctrl+Z
        case 0x08:
            if (ReadOnly(hwnd)) return;
            if (SelStart(s) == SelEnd(s)) {
                if (!s->caret) return;
                bool ctrl = GetKeyState(VK_CONTROL) & 0x8000;
                s->anchor = ctrl ? WordLeft(s->text, s->caret) : s->caret - 1;
            }
            Clear(hwnd, s);
            return;
    }
    if (ch < 0x20 || ch > 0xFF || ReadOnly(hwnd)) return;
    // A digits-only field ignores every other key.
    if ((Style(hwnd) & ES_NUMBER) && (ch < '0' || ch > '9')) {
        MessageBeep(0);
        return;
    }
    Replace(hwnd, s, std::string(1, static_cast<char>(ch)));
}

void Paint(HWND hwnd, HDC hdc, EditState* s) {
    RECT client;
    GetClientRect(hwnd, &client);
    bool disabled = !IsWindowEnabled(hwnd);
    HBRUSH bg =
        ParentBrush(hwnd, hdc, (disabled || ReadOnly(hwnd)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(hdc, &client, bg);
    if (s->text.empty()) return;
    HGDIOBJ oldFont = SelectControlFont(hwnd, hdc);
    RECT f = FormatRect(hwnd, s);
    int saved = SaveDC(hdc);
    IntersectClipRect(hdc, f.left, client.top, f.right, client.bottom);
    std::string shown = Shown(s);
    int x0 = TextOrigin(hwnd, s);
    if (disabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(hdc, TRANSPARENT);
    size_t a = SelStart(s), b = SelEnd(s);
    bool showSel = a != b && (s->focus || (Style(hwnd) & ES_NOHIDESEL));
    auto run = [&](size_t from, size_t to) {
        if (from < to)
            ExtTextOutA(hdc, x0 + s->edges[from], f.top, 0, nullptr, shown.c_str() + from,
                        static_cast<UINT>(to - from), nullptr);
    };
    if (!showSel) {
        run(0, shown.size());
    } else {
        run(0, a);
        RECT sel{x0 + s->edges[a], f.top, x0 + s->edges[b], f.top + s->textHeight};
        FillRect(hdc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
        COLORREF old = SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        run(a, b);
        SetTextColor(hdc, old);
        run(b, shown.size());
    }
    RestoreDC(hdc, saved);
    SelectObject(hdc, oldFont);
}

void SetText(HWND hwnd, EditState* s, const char* text) {
    s->text = text ? text : "";
    s->caret = s->anchor = 0;
    s->scroll = 0;
    s->modified = false;
    s->canUndo = false;
    Changed(hwnd, s);
}

}  // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    EditState* s = Get(hwnd);
    if (!s && msg != WM_NCCREATE) return DefWindowProcA(hwnd, msg, wparam, lparam);
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(lparam);
            auto* st = new EditState;
            SetState(hwnd, st);
            if (cs && (cs->style & ES_PASSWORD)) st->password = '*';
            // In the classic 3-D look a bordered edit is sunk into its dialog.
            if (cs && (cs->style & WS_BORDER)) {
                SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(cs->style & ~WS_BORDER));
                SetWindowLongA(hwnd, GWL_EXSTYLE,
                               static_cast<LONG>(cs->dwExStyle | WS_EX_CLIENTEDGE));
            }
            if (cs && cs->lpszName) st->text = cs->lpszName;
            return DefWindowProcA(hwnd, msg, wparam, lparam);
        }
        case WM_CREATE: Layout(hwnd, s); return 0;
        case WM_NCDESTROY:
            SetState<EditState>(hwnd, nullptr);
            delete s;
            return DefWindowProcA(hwnd, msg, wparam, lparam);
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            return code;
        }
        case WM_ERASEBKGND: return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT: {
            PAINTSTRUCT ps;
            HDC hdc = msg == WM_PAINT ? BeginPaint(hwnd, &ps) : reinterpret_cast<HDC>(wparam);
            if (hdc) Paint(hwnd, hdc, s);
            if (msg == WM_PAINT) EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SIZE:
            ScrollToCaret(hwnd, s);
            InvalidateRect(hwnd, nullptr, FALSE);
            PlaceCaret(hwnd, s);
            return 0;
        case WM_SETFONT: {
            DefWindowProcA(hwnd, msg, wparam, 0);
            Layout(hwnd, s);
            if (s->focus) {
                DestroyCaret();
                CreateCaret(hwnd, nullptr, 1, s->textHeight);
                ShowCaret(hwnd);
            }
            ScrollToCaret(hwnd, s);
            PlaceCaret(hwnd, s);
            if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
        case WM_SETTEXT: SetText(hwnd, s, reinterpret_cast<const char*>(lparam)); return TRUE;
        case WM_GETTEXT: {
            if (!lparam || wparam == 0) return 0;
            size_t n = std::min(s->text.size(), static_cast<size_t>(wparam) - 1);
            char* out = reinterpret_cast<char*>(lparam);
            std::copy_n(s->text.data(), n, out);
            out[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s->text.size());
        case WM_SETFOCUS:
            s->focus = true;
            CreateCaret(hwnd, nullptr, 1, s->textHeight);
            PlaceCaret(hwnd, s);
            ShowCaret(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            NotifyParent(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            s->focus = false;
            s->selecting = false;
            DestroyCaret();
            InvalidateRect(hwnd, nullptr, FALSE);
            NotifyParent(hwnd, EN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN: {
            if (!s->focus) SetFocus(hwnd);
            size_t at = IndexAt(hwnd, s, GET_X_LPARAM(lparam));
            bool shift = wparam & MK_SHIFT;
            SetCapture(hwnd);
            s->selecting = true;
            SetSel(hwnd, s, shift ? s->anchor : at, at);
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            size_t at = IndexAt(hwnd, s, GET_X_LPARAM(lparam));
            size_t a = at, b = at;
            while (a > 0 && IsWordChar(s->text[a - 1])) --a;
            while (b < s->text.size() && IsWordChar(s->text[b])) ++b;
            SetSel(hwnd, s, a, b);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (s->selecting) SetSel(hwnd, s, s->anchor, IndexAt(hwnd, s, GET_X_LPARAM(lparam)));
            return 0;
        case WM_LBUTTONUP:
            if (s->selecting) {
                s->selecting = false;
                if (GetCapture() == hwnd) ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lparam) != hwnd) s->selecting = false;
            return 0;
        case WM_KEYDOWN: KeyDown(hwnd, s, wparam); return 0;
        case WM_CHAR: Char(hwnd, s, wparam); return 0;
        case WM_CUT:
            if (!ReadOnly(hwnd)) {
                Copy(s);
                Clear(hwnd, s);
            }
            return 0;
        case WM_COPY: Copy(s); return 0;
        case WM_PASTE: Paste(hwnd, s); return 0;
        case WM_CLEAR: Clear(hwnd, s); return 0;
        case WM_UNDO:
        case EM_UNDO: Undo(hwnd, s); return s->canUndo;
        case EM_CANUNDO: return s->canUndo;
        case EM_EMPTYUNDOBUFFER: s->canUndo = false; return 0;
        case EM_GETSEL: {
            DWORD a = static_cast<DWORD>(SelStart(s)), b = static_cast<DWORD>(SelEnd(s));
            if (wparam) *reinterpret_cast<DWORD*>(wparam) = a;
            if (lparam) *reinterpret_cast<DWORD*>(lparam) = b;
            return a > 0xFFFF || b > 0xFFFF ? -1 : MAKELRESULT(a, b);
        }
        case EM_SETSEL: {
            int a = static_cast<int>(wparam), b = static_cast<int>(lparam);
            size_t n = s->text.size();
            if (a < 0) {  // -1 takes the selection away and leaves the caret
                SetSel(hwnd, s, s->caret, s->caret);
                return 0;
            }
            size_t end = b < 0 ? n : static_cast<size_t>(b);
            SetSel(hwnd, s, static_cast<size_t>(a), end);
            return 0;
        }
        case EM_REPLACESEL:
            if (lparam) {
                bool undo = wparam != 0;
                if (!undo) s->canUndo = false;
                Replace(hwnd, s, reinterpret_cast<const char*>(lparam), undo);
            }
            return 0;
        case EM_LIMITTEXT: s->limit = wparam ? static_cast<size_t>(wparam) : kNoLimit; return 0;
        case EM_GETLIMITTEXT: return static_cast<LRESULT>(s->limit);
        case EM_GETMODIFY: return s->modified;
        case EM_SETMODIFY: s->modified = wparam != 0; return 0;
        case EM_SETREADONLY: {
            LONG style = GetWindowLongA(hwnd, GWL_STYLE);
            SetWindowLongA(hwnd, GWL_STYLE,
                           wparam ? (style | ES_READONLY) : (style & ~ES_READONLY));
            InvalidateRect(hwnd, nullptr, FALSE);
            return TRUE;
        }
        case EM_SETPASSWORDCHAR:
            s->password = static_cast<char>(wparam);
            Layout(hwnd, s);
            Refresh(hwnd, s);
            return 0;
        case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(s->password);
        case EM_GETLINECOUNT: return 1;
        case EM_LINEINDEX: return (static_cast<int>(wparam) <= 0) ? 0 : -1;
        case EM_LINEFROMCHAR: return 0;
        case EM_GETFIRSTVISIBLELINE: return 0;
        case EM_LINELENGTH: return static_cast<LRESULT>(s->text.size());
        case EM_GETLINE: {
            // The buffer's first word holds its size on entry; no terminator is added.
            if (!lparam) return 0;
            WORD size;
            std::copy_n(reinterpret_cast<const char*>(lparam), 2, reinterpret_cast<char*>(&size));
            size_t n = std::min<size_t>(size, s->text.size());
            std::copy_n(s->text.data(), n, reinterpret_cast<char*>(lparam));
            return static_cast<LRESULT>(n);
        }
        case EM_SCROLLCARET: Refresh(hwnd, s); return TRUE;
        case EM_GETRECT:
            if (lparam) *reinterpret_cast<RECT*>(lparam) = FormatRect(hwnd, s);
            return 0;
        case EM_SETMARGINS:
            if (wparam & EC_LEFTMARGIN)
                s->leftMargin = LOWORD(lparam) == EC_USEFONTINFO ? 1 : LOWORD(lparam);
            if (wparam & EC_RIGHTMARGIN)
                s->rightMargin = HIWORD(lparam) == EC_USEFONTINFO ? 1 : HIWORD(lparam);
            Refresh(hwnd, s);
            return 0;
        case EM_GETMARGINS: return MAKELRESULT(s->leftMargin, s->rightMargin);
        case EM_POSFROMCHAR: {
            if (wparam > s->text.size()) return -1;
            RECT f = FormatRect(hwnd, s);
            return MAKELRESULT(static_cast<WORD>(XOf(hwnd, s, wparam)), static_cast<WORD>(f.top));
        }
        case EM_CHARFROMPOS: return static_cast<LRESULT>(IndexAt(hwnd, s, GET_X_LPARAM(lparam)));
    }
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

}  // namespace pelmo::controls
