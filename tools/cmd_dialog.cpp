// pelmo-tool dialog ID OUT.png: builds a dialog from the program's template on the
// headless desktop and saves its picture, without the program logic behind it: the
// controls show the template's texts; owner-drawn buttons are drawn as the program's
// flat buttons look at rest; classes that do not exist yet show as labelled boxes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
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

// A class that does not exist yet: a sunken box with its class name.
LRESULT CALLBACK PlaceholderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT);
        char text[256];
        GetWindowTextA(hwnd, text, sizeof text);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        HGDIOBJ old = SelectObject(hdc, g_font);
        DrawTextA(hdc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        SelectObject(hdc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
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

    // The base units come from the template's font, as the dialog manager takes them.
    HDC screen = CreateCompatibleDC(nullptr);
    int height = -((d.points * 96 + 36) / 72);
    g_font = CreateFontA(height, 0, 0, 0, d.weight, d.italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                         d.face.c_str());
    HGDIOBJ oldFont = SelectObject(screen, g_font);
    TEXTMETRICA tm{};
    GetTextMetricsA(screen, &tm);
    SIZE alphabet{};
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    GetTextExtentPoint32A(screen, letters, 52, &alphabet);
    SelectObject(screen, oldFont);
    DeleteDC(screen);
    const int baseX = (alphabet.cx / 26 + 1) / 2, baseY = tm.tmHeight;
    auto mapX = [&](int v) { return (v * baseX + 2) / 4; };
    auto mapY = [&](int v) { return (v * baseY + 4) / 8; };

    DWORD style = d.style & ~(DS_SETFONT | DS_MODALFRAME | 0xFFFFu) & ~WS_VISIBLE;
    DWORD exStyle = d.exStyle | ((d.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    RECT wr{0, 0, mapX(d.cx), mapY(d.cy)};
    AdjustWindowRectEx(&wr, style, FALSE, exStyle);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    pelmo::display::ScopedHeadlessDisplay display(w, h);

    WNDCLASSA host{};
    host.lpfnWndProc = HostProc;
    host.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    host.lpszClassName = "PelmoToolDialog";
    RegisterClassA(&host);
    WNDCLASSA ph{};
    ph.lpfnWndProc = PlaceholderProc;
    ph.lpszClassName = "PelmoToolPlaceholder";
    RegisterClassA(&ph);

    HWND dlg = CreateWindowExA(exStyle, "PelmoToolDialog", d.caption.c_str(), style, 0, 0, w, h,
                               nullptr, nullptr, nullptr, nullptr);
    if (!dlg) {
        std::fprintf(stderr, "pelmo-tool dialog: cannot create the window\n");
        return 1;
    }
    SendMessageA(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), FALSE);
    for (const Item& it : d.items) {
        WNDCLASSA info{};
        bool known = GetClassInfoA(nullptr, it.cls.c_str(), &info);
        std::string text = it.text;
        LPCSTR name = text.c_str();
        if (text.size() == 3 && text[0] == '\xFF')
            name = MAKEINTRESOURCE(static_cast<unsigned char>(text[1]) |
                                   static_cast<unsigned char>(text[2]) << 8);
        HWND c = CreateWindowExA(
            it.exStyle, known ? it.cls.c_str() : "PelmoToolPlaceholder",
            known ? name : it.cls.c_str(), known ? it.style : (it.style & 0xFFFF0000u), mapX(it.x),
            mapY(it.y), mapX(it.cx), mapY(it.cy), dlg,
            reinterpret_cast<HMENU>(static_cast<intptr_t>(it.id)), nullptr, nullptr);
        if (!c) {
            std::fprintf(stderr, "pelmo-tool dialog: cannot create control %d (%s)\n", it.id,
                         it.cls.c_str());
            return 1;
        }
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), FALSE);
    }
    if (HICON icon = LoadIconA(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME))) {
        SendMessageA(dlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageA(dlg, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    ShowWindow(dlg, SW_SHOW);
    SetActiveWindow(dlg);
    UpdateWindow(dlg);
    MSG m;
    for (int i = 0; i < 100000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    bool ok = display.desktop().Screenshot(args[1]);
    DestroyWindow(dlg);
    DeleteObject(g_font);
    if (!ok) {
        std::fprintf(stderr, "pelmo-tool dialog: cannot write %s\n", args[1].c_str());
        return 1;
    }
    return 0;
}

}  // namespace

PELMO_TOOL_COMMAND(dialog, kUsage, RunDialog);
