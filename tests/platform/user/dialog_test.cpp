// The dialog manager: dialogs from templates (geometry from the font's base units,
// controls in template order with the dialog's font, WM_INITDIALOG), keyboard
// navigation, the modal loop and the item helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/user.h"
#include "res/resources.h"
#include "tests/support/dialog_template.h"

namespace {

using testsupport::DialogTemplate;

// A stand-in control: records the font it got; answers WM_GETDLGCODE like the platform's
// controls would for its style (push buttons, edits with DLGC_HASSETSEL).
struct Seen {
    std::vector<std::pair<HWND, UINT>> messages;
    std::vector<std::pair<int, int>> commands;  // id, code
    HFONT lastFont = nullptr;
    int fontMessages = 0;
    HWND initFocus = nullptr;
    LPARAM initParam = 0;
    int endOn = -1;  // EndDialog when this command comes
    HWND owner = nullptr;
    int ownerEnabledAtCommand = -1;
};
Seen* g_seen = nullptr;

LRESULT CALLBACK StubControlProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SETFONT:
            if (g_seen) {
                g_seen->lastFont = reinterpret_cast<HFONT>(wp);
                ++g_seen->fontMessages;
            }
            return 0;
        case WM_GETDLGCODE: {
            char cls[32] = {};
            GetClassNameA(hwnd, cls, sizeof cls);
            const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
            if (std::string(cls) == "DlgStubEdit") return DLGC_HASSETSEL | DLGC_WANTCHARS;
            if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if ((style & BS_TYPEMASK) == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            return DLGC_BUTTON;
        }
        case BM_SETSTYLE:
            SetWindowLongA(
                hwnd, GWL_STYLE,
                static_cast<LONG>((GetWindowLongA(hwnd, GWL_STYLE) & ~0xFFFF) | (wp & 0xFFFF)));
            return 0;
        case EM_SETSEL:
            if (g_seen) g_seen->messages.emplace_back(hwnd, EM_SETSEL);
            return 0;
        default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

void RegisterStubs() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* name : {"DlgStubButton", "DlgStubEdit"}) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = StubControlProc;
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
    WNDCLASSA owner{};
    owner.lpfnWndProc = DefWindowProcA;
    owner.lpszClassName = "DlgTestOwner";
    RegisterClassA(&owner);
}

INT_PTR CALLBACK RecordingDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    if (!g_seen) return FALSE;
    if (msg == WM_INITDIALOG) {
        g_seen->initFocus = reinterpret_cast<HWND>(wp);
        g_seen->initParam = lp;
        return TRUE;
    }
    if (msg == WM_COMMAND) {
        g_seen->commands.emplace_back(LOWORD(wp), HIWORD(wp));
        if (g_seen->owner) g_seen->ownerEnabledAtCommand = IsWindowEnabled(g_seen->owner);
        if (static_cast<int>(LOWORD(wp)) == g_seen->endOn || g_seen->endOn == 0)
            EndDialog(dialog, LOWORD(wp) + 1000);
        return TRUE;
    }
    return FALSE;
}

void Pump(HWND dialog) {
    MSG m;
    for (int i = 0; i < 1000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (!IsDialogMessageA(dialog, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
}

void Key(UINT vk, bool shift = false) {
    if (shift) pelmo::user::InjectKey(VK_SHIFT, true);
    pelmo::user::InjectKey(vk, true);
    pelmo::user::InjectKey(vk, false);
    if (shift) pelmo::user::InjectKey(VK_SHIFT, false);
}

// The base units the template's font gives, measured independently of the dialog
// manager: the 52 letters' average width rounded, and the font's height.
SIZE ExpectedBaseUnits(const char* face, int points) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(-(points * GetDeviceCaps(dc, LOGPIXELSY) + 36) / 72, 0, 0, 0, 400, 0,
                             0, 0, 1, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &extent);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return SIZE{(extent.cx / 26 + 1) / 2, tm.tmHeight};
}

int Round(int value, int base, int divisor) {  // value * base / divisor, nearest
    return (value * base + divisor / 2) / divisor;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterStubs();
        g_seen = &seen;
    }
    void TearDown() override { g_seen = nullptr; }
    pelmo::display::ScopedHeadlessDisplay display;
    Seen seen;
};

DialogTemplate ThreeButtons(DWORD style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE) {
    DialogTemplate t(style, 10, 20, 150, 60, "Caf\xE9 \x80");
    t.Add("DlgStubEdit", "", 30, WS_TABSTOP | WS_VISIBLE, 4, 4, 60, 12)
        .Add("DlgStubButton", "skip", 31, WS_VISIBLE, 4, 20, 40, 12)  // no tab stop
        .Add("DlgStubButton", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 100, 4, 44,
             12)
        .Add("DlgStubButton", "Cancel", IDCANCEL, WS_TABSTOP | WS_VISIBLE, 100, 20, 44, 12)
        .Add("DlgStubButton", "off", 33, WS_TABSTOP | WS_VISIBLE | WS_DISABLED, 100, 36, 44, 12);
    return t;
}

TEST_F(DialogTest, ControlsLieWhereTheFontsBaseUnitsPutThemInTemplateOrder) {
    DialogTemplate t = ThreeButtons();
    HWND owner = CreateWindowExA(0, "DlgTestOwner", "", WS_POPUP | WS_VISIBLE, 100, 50, 200, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    HWND dialog = CreateDialogIndirectParamA(nullptr, t.Build(), owner, RecordingDlgProc, 1234);
    ASSERT_NE(dialog, nullptr);
    const SIZE base = ExpectedBaseUnits("MS Sans Serif", 8);
    RECT probe{4, 8, 8, 16};
    ASSERT_TRUE(MapDialogRect(dialog, &probe));
    EXPECT_EQ(probe.right, base.cx * 2);
    EXPECT_EQ(probe.bottom, base.cy * 2);

    // The client area: the template's size; its origin at the template's point from the
    // owner's client origin; the modal frame as the extended style.
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, Round(150, base.cx, 4));
    EXPECT_EQ(client.bottom, Round(60, base.cy, 8));
    POINT origin{0, 0}, ownerOrigin{0, 0};
    ClientToScreen(dialog, &origin);
    ClientToScreen(owner, &ownerOrigin);
    EXPECT_EQ(origin.x - ownerOrigin.x, Round(10, base.cx, 4));
    EXPECT_EQ(origin.y - ownerOrigin.y, Round(20, base.cy, 8));
    EXPECT_TRUE(GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner);
    char title[32] = {};
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Caf\xE9 \x80");  // UTF-16 to Windows-1252, the euro sign too

    // Every control at its mapped rectangle, in template order, with the dialog's font.
    struct Want {
        int id;
        int x, y, cx, cy;
    } want[] = {{30, 4, 4, 60, 12},
                {31, 4, 20, 40, 12},
                {IDOK, 100, 4, 44, 12},
                {IDCANCEL, 100, 20, 44, 12},
                {33, 100, 36, 44, 12}};
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const Want& w : want) {
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(GetDlgCtrlID(child), w.id);
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, Round(w.x, base.cx, 4)) << w.id;
        EXPECT_EQ(r.top, Round(w.y, base.cy, 8)) << w.id;
        EXPECT_EQ(r.right, Round(w.x + w.cx, base.cx, 4)) << w.id;
        EXPECT_EQ(r.bottom, Round(w.y + w.cy, base.cy, 8)) << w.id;
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(seen.fontMessages, 5);
    EXPECT_EQ(seen.lastFont, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    EXPECT_NE(seen.lastFont, nullptr);

    // WM_INITDIALOG named the first tab stop and passed the parameter; the focus went
    // there once the dialog was shown, the edit's text selected.
    EXPECT_EQ(seen.initFocus, GetDlgItem(dialog, 30));
    EXPECT_EQ(seen.initParam, 1234);
    Pump(dialog);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 30));
    EXPECT_NE(std::find(seen.messages.begin(), seen.messages.end(),
                        std::make_pair(GetDlgItem(dialog, 30), static_cast<UINT>(EM_SETSEL))),
              seen.messages.end());
    EXPECT_EQ(LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0)), IDOK);
    EXPECT_EQ(HIWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0)), DC_HASDEFID);
    // The dialog's font goes with it.
    const HFONT font = seen.lastFont;
    EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
    DestroyWindow(dialog);
    EXPECT_EQ(GetObjectType(font), 0u);
    EXPECT_FALSE(IsWindow(GetDlgItem(owner, 30)));
    DestroyWindow(owner);
}

TEST_F(DialogTest, TabEnterAndEscapeNavigateAndPress) {
    DialogTemplate t = ThreeButtons();
    HWND dialog = CreateDialogIndirectParamA(nullptr, t.Build(), nullptr, RecordingDlgProc, 0);
    ASSERT_NE(dialog, nullptr);
    Pump(dialog);
    HWND edit = GetDlgItem(dialog, 30), ok = GetDlgItem(dialog, IDOK),
         cancel = GetDlgItem(dialog, IDCANCEL);
    ASSERT_EQ(GetFocus(), edit);
    // Tab skips the control without WS_TABSTOP and the disabled one, and wraps round.
    const HWND order[] = {ok, cancel, edit, ok};
    for (HWND expected : order) {
        Key(VK_TAB);
        Pump(dialog);
        EXPECT_EQ(GetFocus(), expected);
    }
    Key(VK_TAB, true);  // Shift+Tab goes back
    Pump(dialog);
    EXPECT_EQ(GetFocus(), edit);

    // Enter on the edit presses the default button; on Cancel, Cancel itself, which
    // then wears the default frame while it has the focus.
    Key(VK_RETURN);
    Pump(dialog);
    Key(VK_TAB);
    Key(VK_TAB);
    Pump(dialog);
    ASSERT_EQ(GetFocus(), cancel);
    EXPECT_EQ(GetWindowLongA(cancel, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongA(ok, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    Key(VK_RETURN);
    Key(VK_ESCAPE);
    Pump(dialog);
    std::vector<std::pair<int, int>> want = {
        {IDOK, BN_CLICKED}, {IDCANCEL, BN_CLICKED}, {IDCANCEL, BN_CLICKED}};
    EXPECT_EQ(seen.commands, want);
    // The close box (WM_CLOSE) is Cancel too; a disabled Cancel refuses both.
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    Pump(dialog);
    EnableWindow(cancel, FALSE);
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    Key(VK_ESCAPE);
    Pump(dialog);
    EnableWindow(cancel, TRUE);
    want.push_back({IDCANCEL, BN_CLICKED});
    EXPECT_EQ(seen.commands, want);
    // Back on the edit, OK is the default again.
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    EXPECT_EQ(GetWindowLongA(ok, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongA(cancel, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    DestroyWindow(dialog);
}

TEST_F(DialogTest, ArrowsMoveWithinAGroup) {
    DialogTemplate t(WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, "g");
    t.Add("DlgStubButton", "a", 1, WS_GROUP | WS_TABSTOP | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 20,
          10)
        .Add("DlgStubButton", "b", 2, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 10, 20, 10)
        .Add("DlgStubButton", "c", 3, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 20, 20, 10)
        .Add("DlgStubButton", "d", 4, WS_GROUP | WS_TABSTOP | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 30,
             20, 10);
    HWND dialog = CreateDialogIndirectParamA(nullptr, t.Build(), nullptr, RecordingDlgProc, 0);
    ASSERT_NE(dialog, nullptr);
    Pump(dialog);
    ASSERT_EQ(GetFocus(), GetDlgItem(dialog, 1));
    const std::pair<UINT, int> steps[] = {
        {VK_DOWN, 2}, {VK_RIGHT, 3}, {VK_DOWN, 1}, {VK_UP, 3}, {VK_LEFT, 2}};
    for (auto [vk, id] : steps) {
        Key(vk);
        Pump(dialog);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
    }
    EXPECT_EQ(GetNextDlgGroupItem(dialog, GetDlgItem(dialog, 4), FALSE), GetDlgItem(dialog, 4));
    DestroyWindow(dialog);
}

TEST_F(DialogTest, DialogBoxDisablesItsOwnerAndReturnsEndDialogsResult) {
    HWND owner = CreateWindowExA(0, "DlgTestOwner", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    DialogTemplate t = ThreeButtons(DS_MODALFRAME | WS_POPUP | WS_CAPTION);  // not visible
    seen.endOn = IDCANCEL;
    // The keys wait in the queue until the dialog is up: Tab to OK, then Esc.
    Key(VK_TAB);
    Key(VK_ESCAPE);
    seen.owner = owner;
    INT_PTR result = DialogBoxIndirectParamA(nullptr, t.Build(), owner, RecordingDlgProc, 0);
    EXPECT_EQ(result, IDCANCEL + 1000);
    EXPECT_EQ(seen.ownerEnabledAtCommand, FALSE);  // disabled while the dialog was up
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    // The dialog is gone.
    EXPECT_EQ(FindWindowA("#32770", "Caf\xE9 \x80"), nullptr);
    DestroyWindow(owner);
}

TEST_F(DialogTest, BadTemplatesAndMissingClassesMakeNoDialog) {
    EXPECT_EQ(CreateDialogIndirectParamA(nullptr, nullptr, nullptr, RecordingDlgProc, 0), nullptr);
    DialogTemplate t(WS_POPUP, 0, 0, 50, 50, "x");
    t.Add("NoSuchControlClass", "", 1, WS_VISIBLE, 0, 0, 10, 10);
    EXPECT_EQ(CreateDialogIndirectParamA(nullptr, t.Build(), nullptr, RecordingDlgProc, 0),
              nullptr);
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, t.Build(), nullptr, RecordingDlgProc, 0), -1);
    EXPECT_EQ(FindWindowA("#32770", "x"), nullptr);  // nothing left behind
}

INT_PTR CALLBACK EndAtInit(HWND dialog, UINT msg, WPARAM, LPARAM lp) {
    if (msg != WM_INITDIALOG) return FALSE;
    EndDialog(dialog, lp);
    return TRUE;
}

TEST_F(DialogTest, ByResourceIdThroughFindResource) {
    pelmo::res::RegisterResources();
    RegisterControlClasses();
    // Ended inside WM_INITDIALOG: the loop returns at once with the result.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_MANUAL), nullptr, EndAtInit, 77), 77);
    HWND dialog =
        CreateDialogParamA(nullptr, MAKEINTRESOURCE(IDD_MANUAL), nullptr, RecordingDlgProc, 0);
    ASSERT_NE(dialog, nullptr);
    char title[16] = {};
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Manual");
    EXPECT_NE(GetDlgItem(dialog, IDC_FREQUENCY), nullptr);
    DestroyWindow(dialog);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(999), nullptr, EndAtInit, 0), -1);
    EXPECT_EQ(CreateDialogParamA(nullptr, "NOSUCHDIALOG", nullptr, EndAtInit, 0), nullptr);
}

TEST_F(DialogTest, ItemHelpersReadAndWriteControls) {
    DialogTemplate t = ThreeButtons(WS_POPUP);
    HWND dialog = CreateDialogIndirectParamA(nullptr, t.Build(), nullptr, RecordingDlgProc, 0);
    ASSERT_NE(dialog, nullptr);
    struct Case {
        const char* text;
        BOOL isSigned;
        BOOL ok;
        UINT value;
    } cases[] = {{"42", TRUE, TRUE, 42},
                 {"  -7 ", TRUE, TRUE, static_cast<UINT>(-7)},
                 {"-7", FALSE, FALSE, 0},
                 {"12a", TRUE, FALSE, 0},
                 {"", TRUE, FALSE, 0},
                 {"4294967295", FALSE, TRUE, 4294967295u},
                 {"4294967296", FALSE, FALSE, 0},
                 {"2147483648", TRUE, FALSE, 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(SetDlgItemTextA(dialog, 30, c.text));
        BOOL ok = -1;
        EXPECT_EQ(GetDlgItemInt(dialog, 30, &ok, c.isSigned), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    SetDlgItemInt(dialog, 30, static_cast<UINT>(-5), TRUE);
    char text[8] = {};
    EXPECT_EQ(GetDlgItemTextA(dialog, 30, text, sizeof text), 2u);
    EXPECT_STREQ(text, "-5");
    EXPECT_EQ(GetDlgItemTextA(dialog, 999, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(SetDlgItemTextA(dialog, 999, "x"));
    EXPECT_EQ(MulDiv(7, 5, 2), 18);  // 17.5 rounds away from zero
    EXPECT_EQ(MulDiv(-7, 5, 2), -18);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    RECT r{};
    EXPECT_FALSE(MapDialogRect(GetDesktopWindow(), &r));  // not a dialog
    DestroyWindow(dialog);
}

}  // namespace
