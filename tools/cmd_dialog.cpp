// pelmo-tool dialog ID OUT.png: the dialog manager builds the program's template on the
// headless desktop and the dialog's window is saved as a picture, without the program
// logic behind it: the controls show the template's texts; owner-drawn buttons are
// drawn as the program's flat buttons look at rest; classes that do not exist yet show
// as labelled boxes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/png_writer.h"
#include "platform/kernel/kernel.h"
#include "platform/user/control_messages.h"
#include "platform/user/resources.h"
#include "res/resources.h"
#include "tools/tool_command.h"

namespace {

constexpr const char* kUsage = "dialog ID OUT.png   (ID: 102, 131, 133, 134 or 135)";

int Usage() {
    std::fprintf(stderr, "usage: pelmo-tool %s\n", kUsage);
    return 2;
}

struct Item {
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    int id = 0;
    std::string cls, text;
};

struct Dialog {
    DWORD style = 0, exStyle = 0;
    int cx = 0, cy = 0;
    std::string caption, face;
    int points = 8, weight = 0;
    bool italic = false;
    std::vector<Item> items;
};

// Reads the extended template; false when it is cut short or not one.
class TemplateReader {
public:
    TemplateReader(const BYTE* p, size_t n) : p_(p), n_(n) {}
    bool Read(Dialog* d) {
        WORD ver, sig, count;
        DWORD help;
        if (!Word(&ver) || !Word(&sig) || ver != 1 || sig != 0xFFFF) return false;
        if (!Dword(&help) || !Dword(&d->exStyle) || !Dword(&d->style) || !Word(&count))
            return false;
        WORD x, y, cx, cy;
        if (!Word(&x) || !Word(&y) || !Word(&cx) || !Word(&cy)) return false;
        d->cx = static_cast<int16_t>(cx);
        d->cy = static_cast<int16_t>(cy);
        std::string menu, cls;
        if (!NameOrOrdinal(&menu) || !NameOrOrdinal(&cls) || !Text(&d->caption)) return false;
        if (d->style & DS_SETFONT) {
            WORD points, weight, flags;
            if (!Word(&points) || !Word(&weight) || !Word(&flags) || !Text(&d->face)) return false;
            d->points = points;
            d->weight = weight;
            d->italic = flags & 0xFF;
        }
        for (WORD i = 0; i < count; ++i) {
            at_ = (at_ + 3) & ~size_t{3};
            Item it;
            DWORD id;
            WORD extra;
            if (!Dword(&help) || !Dword(&it.exStyle) || !Dword(&it.style)) return false;
            if (!Word(&x) || !Word(&y) || !Word(&cx) || !Word(&cy) || !Dword(&id)) return false;
            it.x = static_cast<int16_t>(x), it.y = static_cast<int16_t>(y);
            it.cx = static_cast<int16_t>(cx), it.cy = static_cast<int16_t>(cy);
            it.id = static_cast<int>(id);
            if (!NameOrOrdinal(&it.cls) || !NameOrOrdinal(&it.text) || !Word(&extra)) return false;
            if (extra > n_ - at_) return false;
            at_ += extra;
            static const char* const atoms[] = {"Button",  "Edit",      "Static",
                                                "ListBox", "ScrollBar", "ComboBox"};
            if (it.cls.size() == 3 && it.cls[0] == '\xFF') {
                unsigned atom = static_cast<unsigned char>(it.cls[1]) |
                                static_cast<unsigned char>(it.cls[2]) << 8;
                if (atom >= 0x80 && atom <= 0x85) it.cls = atoms[atom - 0x80];
            }
            d->items.push_back(it);
        }
        return true;
    }

private:
    bool Word(WORD* v) {
        if (n_ - at_ < 2) return false;
        std::memcpy(v, p_ + at_, 2);
        at_ += 2;
        return true;
    }
    bool Dword(DWORD* v) {
        if (n_ - at_ < 4) return false;
        std::memcpy(v, p_ + at_, 4);
        at_ += 4;
        return true;
    }
    // UTF-16 to the program's text (Windows-1252 for what fits in a byte).
    bool Text(std::string* s) {
        for (WORD c; Word(&c) && c;) s->push_back(c < 0x100 ? static_cast<char>(c) : '?');
        return at_ <= n_;
    }
    // An ordinal comes back as 0xFF and its two bytes.
    bool NameOrOrdinal(std::string* s) {
        WORD first;
        if (n_ - at_ < 2) return false;
        std::memcpy(&first, p_ + at_, 2);
        if (first == 0xFFFF) {
            at_ += 2;
            WORD ord;
            if (!Word(&ord)) return false;
            *s = std::string("\xFF") + static_cast<char>(ord & 0xFF) + static_cast<char>(ord >> 8);
            return true;
        }
        return Text(s);
    }
    const BYTE* p_;
    size_t n_;
    size_t at_ = 0;
};

HFONT g_font = nullptr;

// The look of the program's owner-drawn flat buttons at rest: the face, no edge, the
// text centred in the dialog's font, grey when disabled.
LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DRAWITEM) {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        FillRect(d->hDC, &d->rcItem, GetSysColorBrush(COLOR_BTNFACE));
        char text[256];
        GetWindowTextA(d->hwndItem, text, sizeof text);
        SetBkMode(d->hDC, TRANSPARENT);
        SetTextColor(d->hDC,
                     GetSysColor((d->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        HGDIOBJ old = SelectObject(d->hDC, g_font);
        RECT r = d->rcItem;
        DrawTextA(d->hDC, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(d->hDC, old);
        return TRUE;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// A class that does not exist yet: a sunken box with its text, else its class name.
LRESULT CALLBACK PlaceholderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT);
        char text[256];
        if (GetWindowTextA(hwnd, text, sizeof text) == 0) GetClassNameA(hwnd, text, sizeof text);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        HGDIOBJ old =
            SelectObject(hdc, reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0)));
        DrawTextA(hdc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        SelectObject(hdc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// The dialog's procedure: only the owner-drawn buttons' drawing (HostProc's).
INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_DRAWITEM) {
        g_font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
        HostProc(hwnd, msg, wp, lp);
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    return FALSE;
}

int RunDialog(const std::vector<std::string>& args) {
    if (args.size() != 2) return Usage();
    char* end = nullptr;
    errno = 0;
    long id = std::strtol(args[0].c_str(), &end, 10);
    if (args[0].empty() || *end || errno || id <= 0 || id > 0xFFFF) {
        std::fprintf(stderr, "pelmo-tool dialog: '%s' is no template ID\n", args[0].c_str());
        return 2;
    }
    pelmo::res::RegisterResources();
    HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCE(id), RT_DIALOG);
    if (!r) {
        std::fprintf(stderr, "pelmo-tool dialog: the program has no dialog template %ld\n", id);
        return 1;
    }
    Dialog d;
    TemplateReader reader(static_cast<const BYTE*>(LockResource(LoadResource(nullptr, r))),
                          SizeofResource(nullptr, r));
    if (!reader.Read(&d)) {
        std::fprintf(stderr, "pelmo-tool dialog: template %ld is damaged\n", id);
        return 1;
    }
    RegisterControlClasses();
    // A class that does not exist yet stands in as a labelled box of that name.
    for (const Item& it : d.items) {
        WNDCLASSA info{};
        if (GetClassInfoA(nullptr, it.cls.c_str(), &info)) continue;
        WNDCLASSA ph{};
        ph.lpfnWndProc = PlaceholderProc;
        ph.lpszClassName = it.cls.c_str();
        RegisterClassA(&ph);
    }

    pelmo::display::ScopedHeadlessDisplay display(1024, 768);
    HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCE(id), nullptr, DialogProc, 0);
    if (!dlg) {
        std::fprintf(stderr, "pelmo-tool dialog: the dialog manager cannot build template %ld\n",
                     id);
        return 1;
    }
    g_font = reinterpret_cast<HFONT>(SendMessageA(dlg, WM_GETFONT, 0, 0));
    if (HICON icon = LoadIconA(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME))) {
        SendMessageA(dlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageA(dlg, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    ShowWindow(dlg, SW_SHOW);
    SetActiveWindow(dlg);
    UpdateWindow(dlg);
    MSG m;
    for (int i = 0; i < 100000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (m.message == WM_TIMER) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    // The picture is the dialog's window, frame included.
    RECT wr;
    GetWindowRect(dlg, &wr);
    auto screen = display.desktop().Capture();
    RECT clip{0, 0, screen->width(), screen->height()};
    IntersectRect(&wr, &wr, &clip);
    bool ok = !IsRectEmpty(&wr);
    if (ok) {
        std::lock_guard lock(screen->mutex());
        ok = pelmo::gdi::SavePng(screen->row(wr.top) + wr.left, wr.right - wr.left,
                                 wr.bottom - wr.top, screen->stride(), args[1]);
    }
    DestroyWindow(dlg);
    if (!ok) {
        std::fprintf(stderr, "pelmo-tool dialog: cannot write %s\n", args[1].c_str());
        return 1;
    }
    return 0;
}

}  // namespace

PELMO_TOOL_COMMAND(dialog, kUsage, RunDialog);
