// The Channels dialog's refill of its list view: every row deleted, 1,000 rows put in
// the way the dialog does it (a row with its label, pre-allocated and inserted with
// redrawing off, then two subitem texts), the four columns auto-sized to content and
// header, and the one paint that follows. The floor builds the same 3,000 strings in
// memory, in the same run; the refill's counter "x_floor" is the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/controls/commctrl.h"
#include "platform/controls/controls.h"
#include "platform/display/display.h"
#include "platform/user/user.h"
#include "platform/user/window_api.h"

namespace {

constexpr int kRows = 1000;
double g_floorNs = 0;

void MakeTexts(std::vector<std::string>& out) {
    char buf[32];
    out.clear();
    for (int i = 0; i < kRows; ++i) {
        std::snprintf(buf, sizeof buf, "Station %d", i);
        out.emplace_back(buf);
        std::snprintf(buf, sizeof buf, "%d", i);
        out.emplace_back(buf);
        std::snprintf(buf, sizeof buf, "%d,%03d,000", 48 + i % 800, i % 1000);
        out.emplace_back(buf);
    }
}

void BM_BuildStrings(benchmark::State& state) {
    std::vector<std::string> texts;
    texts.reserve(3 * kRows);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        MakeTexts(texts);
        benchmark::DoNotOptimize(texts.data());
    }
    std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    g_floorNs = spent.count() / static_cast<double>(state.iterations());
}

void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

int Put(HWND lv, int row, int col, const std::string& text) {
    if (col != 0) {
        LVITEMA it{};
        it.iSubItem = col;
        it.pszText = const_cast<char*>(text.c_str());
        SendMessageA(lv, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&it));
        return row;
    }
    int count = static_cast<int>(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0));
    SendMessageA(lv, WM_SETREDRAW, FALSE, 0);
    int top = static_cast<int>(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0));
    SendMessageA(lv, LVM_SETITEMCOUNT, count + 1, 0);
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
    it.iItem = row;
    it.pszText = const_cast<char*>(text.c_str());
    it.state = 0x1000;
    it.stateMask = 0xF000;
    int at = static_cast<int>(SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    if (static_cast<int>(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0)) != top && top != -1) {
        RECT r{LVIR_BOUNDS, 0, 0, 0};
        SendMessageA(lv, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
        SendMessageA(lv, LVM_SCROLL, 0, r.bottom - r.top - 1);
    }
    SendMessageA(lv, WM_SETREDRAW, TRUE, 0);
    return at;
}

void AutoSize(HWND lv, int fit) {
    LockWindowUpdate(lv);
    HWND header = reinterpret_cast<HWND>(SendMessageA(lv, LVM_GETHEADER, 0, 0));
    int n = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
    auto widthOf = [&](int c) {
        SendMessageA(lv, LVM_SETCOLUMNWIDTH, c, LVSCW_AUTOSIZE);
        int a = static_cast<int>(SendMessageA(lv, LVM_GETCOLUMNWIDTH, c, 0));
        SendMessageA(lv, LVM_SETCOLUMNWIDTH, c, LVSCW_AUTOSIZE_USEHEADER);
        int b = static_cast<int>(SendMessageA(lv, LVM_GETCOLUMNWIDTH, c, 0));
        return std::max(10, std::max(a + 5, b));
    };
    int total = 0;
    for (int c = 0; c < n; ++c) {
        int w = widthOf(c);
        SendMessageA(lv, LVM_SETCOLUMNWIDTH, c, w + 10);
        total += w + 10;
    }
    RECT client;
    GetClientRect(lv, &client);
    if (total > client.right && fit != -1) {
        int w = widthOf(fit);
        SendMessageA(lv, LVM_SETCOLUMNWIDTH, fit, std::max(10, w + 10 - (total - client.right)));
    }
    LockWindowUpdate(nullptr);
}

void BM_ListViewRefill1000(benchmark::State& state) {
    pelmo::display::ScopedHeadlessDisplay screen;
    RegisterControlClasses();
    HWND parent = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                  nullptr, nullptr, nullptr);
    HWND lv = CreateWindowExA(
        WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
        WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS | LVS_NOSORTHEADER, 6,
        6, 276, 210, parent, nullptr, nullptr, nullptr);
    const char* titles[] = {"Name", "Channel", "Frequency", ""};
    const int widths[] = {75, 25, 75, 100};
    for (int i = 0; i < 4; ++i) {
        LVCOLUMNA c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        c.pszText = const_cast<char*>(titles[i]);
        c.cx = widths[i];
        c.fmt = i == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
        c.iSubItem = i;
        SendMessageA(lv, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&c));
    }
    Pump();
    std::vector<std::string> texts;
    texts.reserve(3 * kRows);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        MakeTexts(texts);  // the dialog formats its texts as it goes
        SendMessageA(lv, LVM_DELETEALLITEMS, 0, 0);
        for (int i = 0; i < kRows; ++i) {
            int r = Put(lv, i, 0, texts[3 * i]);
            Put(lv, r, 1, texts[3 * i + 1]);
            Put(lv, r, 2, texts[3 * i + 2]);
        }
        AutoSize(lv, 2);
        Pump();
    }
    std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    if (g_floorNs > 0)
        state.counters["x_floor"] =
            spent.count() / static_cast<double>(state.iterations()) / g_floorNs;
    DestroyWindow(parent);
}

}  // namespace

BENCHMARK(BM_BuildStrings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListViewRefill1000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
