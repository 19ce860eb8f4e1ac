// The program's five dialog templates, each opened modally through CDialog: every
// control lies at the pixel rectangle its dialog units give with the base units of the
// template's font, measured here independently of the dialog manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/commctrl.h"
#include "platform/controls/controls.h"
#include "platform/display/display.h"
#include "platform/fw/afx.h"
#include "res/resources.h"

namespace {

struct Control {
    const char* className;
    int id;
    int x, y, cx, cy;
};

struct Dialog {
    int id;
    const char* caption;
    int cx, cy;
    std::vector<Control> controls;  // template order
};

// The templates as the program's dialogs are laid out (dialog units), written down here
// apart from the resource script so that a slip in either shows.
const std::vector<Dialog>& Templates() {
    static const std::vector<Dialog> all = {
        {IDD_PELMOTV_DIALOG,
         "",
         118,
         160,
         {{"msctls_updown32", IDC_SPIN_HADJUST, 4, 4, 24, 8},
          {"msctls_updown32", IDC_SPIN_VADJUST, 4, 15, 24, 8},
          {"msctls_updown32", IDC_SPIN_VSTEP, 4, 25, 24, 8},
          {"Button", IDC_NEW, 64, 4, 44, 12},
          {"Button", IDC_EJECT, 64, 18, 44, 12},
          {"Button", IDC_RECORD, 64, 32, 44, 12},
          {"Button", IDC_CLOSE, 64, 60, 44, 12},
          {"Static", IDC_LABEL_HADJUST, 32, 4, 32, 8},
          {"Static", IDC_LABEL_VADJUST, 32, 15, 32, 8},
          {"Static", IDC_LABEL_VSTEP, 32, 25, 22, 8},
          {"msctls_trackbar32", IDC_CHANNEL_SLIDER, 64, 78, 44, 40},
          {"Button", IDC_POWEROFF, 64, 127, 48, 10},
          {"Button", IDC_TIMER, 64, 140, 48, 10},
          {"Button", IDC_CHANNELS, 64, 46, 44, 12}}},
        {IDD_RECORDING_TIMER,
         "Recording Timer",
         154,
         48,
         {{"Button", IDOK, 108, 4, 44, 12},
          {"Button", IDCANCEL, 108, 18, 44, 12},
          {"SysDateTimePick32", IDC_TIMER_START, 32, 10, 64, 12},
          {"Static", -1, 12, 12, 20, 8},
          {"Static", -1, 12, 28, 32, 8},
          {"Edit", IDC_TIMER_DURATION, 44, 26, 52, 12},
          {"msctls_updown32", IDC_TIMER_SPIN, 96, 26, 13, 12},
          {"Button", -1, 4, 0, 100, 44}}},
        {IDD_CHANNELS,
         "Channels",
         238,
         134,
         {{"Button", IDC_REMOVE, 192, 4, 44, 12},
          {"Button", IDC_SCAN, 192, 18, 44, 12},
          {"Button", IDC_MANUAL, 192, 32, 44, 12},
          {"Button", IDOK, 192, 104, 44, 12},
          {"Button", IDCANCEL, 192, 118, 44, 12},
          {"SysListView32", IDC_CHANNEL_LIST, 4, 4, 184, 126}}},
        {IDD_MANUAL,
         "Manual",
         142,
         36,
         {{"Edit", IDC_FREQUENCY, 52, 10, 32, 12},
          {"Button", IDOK, 96, 4, 44, 12},
          {"Button", IDCANCEL, 96, 18, 44, 12},
          {"Static", -1, 12, 13, 35, 8},
          {"Button", -1, 4, 0, 88, 30}}},
        {IDD_SCAN,
         "Scan",
         294,
         62,
         {{"Button", IDCANCEL, 248, 20, 44, 14},
          {"Static", IDC_SCAN_VIEW, 4, 4, 240, 54},
          {"Button", IDOK, 248, 4, 44, 14}}},
    };
    return all;
}

// Classes of the common controls that are not there yet get a stand-in, so that the
// layout can be checked whatever the controls library holds.
void EnsureClasses() {
    RegisterControlClasses();
    for (const char* name :
         {"msctls_updown32", "msctls_trackbar32", "SysDateTimePick32", "SysListView32"}) {
        WNDCLASSA existing{};
        if (GetClassInfoA(nullptr, name, &existing)) continue;
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
}

// "Small Fonts" 7 pt, as every template names it: the 52 letters' average width
// (rounded) and the height.
SIZE BaseUnits(const char* face, int points) {
    HDC dc = CreateCompatibleDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    HFONT font = CreateFontA(-((points * dpi * 2 + 72) / 144), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                             DEFAULT_CHARSET, 0, 0, 0, 0, face);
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

// The framework's MapDialogRect: each coordinate times the base unit, over 4 (x) or 8 (y),
// rounded half away from zero.
int Map(int units, int base, int divisor) { return (2 * units * base + divisor) / (2 * divisor); }

class Checker : public CDialog {
public:
    Checker(const Dialog& d) : CDialog(static_cast<UINT>(d.id)), want(d) {}
    const Dialog& want;
    SIZE base{};
    bool checked = false;

protected:
    afx_msg LRESULT OnKickIdle(WPARAM, LPARAM) {
        if (!checked) {
            checked = true;
            Check();
            EndDialog(IDCANCEL);
        }
        return 0;
    }
    void Check() {
        SCOPED_TRACE("template " + std::to_string(want.id));
        EXPECT_TRUE(IsWindowVisible());
        CString caption;
        GetWindowText(caption);
        if (want.id != IDD_PELMOTV_DIALOG) {
            EXPECT_STREQ(caption, want.caption);
        }
        CRect client;
        GetClientRect(&client);
        EXPECT_EQ(client.Width(), Map(want.cx, base.cx, 4));
        EXPECT_EQ(client.Height(), Map(want.cy, base.cy, 8));
        std::vector<HWND> children;
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr;
             child = ::GetWindow(child, GW_HWNDNEXT))
            children.push_back(child);
        ASSERT_EQ(children.size(), want.controls.size());
        std::vector<CRect> expected;
        for (const Control& c : want.controls)
            expected.emplace_back(Map(c.x, base.cx, 4), Map(c.y, base.cy, 8),
                                  Map(c.x + c.cx, base.cx, 4), Map(c.y + c.cy, base.cy, 8));
        // An up-down with UDS_ALIGNRIGHT takes the right end of its buddy's place, as on
        // the classic platform: the buddy gives up that room less the border they share.
        for (size_t k = 1; k < children.size(); ++k) {
            HWND ud = children[k];
            char cls[64] = {};
            ::GetClassNameA(ud, cls, sizeof cls);
            if (std::string(cls) != "msctls_updown32" ||
                !(::GetWindowLongA(ud, GWL_STYLE) & UDS_ALIGNRIGHT) ||
                reinterpret_cast<HWND>(::SendMessageA(ud, UDM_GETBUDDY, 0, 0)) != children[k - 1])
                continue;
            CRect& u = expected[k];
            CRect& b = expected[k - 1];
            LONG ex = ::GetWindowLongA(children[k - 1], GWL_EXSTYLE);
            int overlap = (ex & WS_EX_CLIENTEDGE)                                      ? 2
                          : (::GetWindowLongA(children[k - 1], GWL_STYLE) & WS_BORDER) ? 1
                                                                                       : 0;
            int w = u.Width();
            u = CRect(b.right - w, b.top, b.right, b.bottom);
            b.right = u.left + overlap;
        }
        size_t i = 0;
        for (; i < children.size(); ++i) {
            HWND child = children[i];
            const Control& c = want.controls[i];
            char cls[64] = {};
            ::GetClassNameA(child, cls, sizeof cls);
            EXPECT_STREQ(cls, c.className) << i;
            EXPECT_EQ(::GetDlgCtrlID(child), c.id) << i;
            CRect r;
            ::GetWindowRect(child, &r);
            ScreenToClient(&r);
            EXPECT_EQ(r, expected[i])
                << "control " << i << " (" << c.className << " " << c.id << ") at " << r.left << ","
                << r.top << "-" << r.right << "," << r.bottom;
        }
        EXPECT_EQ(i, want.controls.size());
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Checker, CDialog)
ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
END_MESSAGE_MAP()

TEST(TemplateGeometry, EveryControlOfEveryTemplateLiesAtItsMappedRectangle) {
    pelmo::display::ScopedHeadlessDisplay display;
    pelmo::res::RegisterResources();
    EnsureClasses();
    const SIZE base = BaseUnits("Small Fonts", 7);
    ASSERT_GT(base.cx, 0);
    ASSERT_GT(base.cy, 0);
    for (const Dialog& d : Templates()) {
        Checker dlg(d);
        dlg.base = base;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << d.id;
        EXPECT_TRUE(dlg.checked) << d.id;
    }
}

}  // namespace
