// Opening a dialog from its template and painting it once, against painting the same
// dialog's controls again once they exist (the floor: what any dialog costs to draw).
// The open goes the program's way: CDialog::DoModal, ended at its first idle after one
// complete paint; the direct path (CreateDialogParam, show, paint, destroy) is measured
// too.
#include <benchmark/benchmark.h>

#include "platform/controls/controls.h"
#include "platform/display/display.h"
#include "platform/fw/afx.h"
#include "res/resources.h"

namespace {

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    pelmo::res::RegisterResources();
    RegisterControlClasses();
    // Common controls not in the library yet get a stand-in that paints nothing.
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

INT_PTR CALLBACK PlainProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Runs what waits: here only the paint messages of the dialog just shown.
void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

class OnceDialog : public CDialog {
public:
    explicit OnceDialog(UINT id) : CDialog(id) {}

protected:
    afx_msg LRESULT OnKickIdle(WPARAM, LPARAM) {
        UpdateWindow();  // the first complete paint, children included
        EndDialog(IDOK);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(OnceDialog, CDialog)
ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
END_MESSAGE_MAP()

void BM_DoModalAndPaintOnce(benchmark::State& state) {
    pelmo::display::ScopedHeadlessDisplay display;
    Setup();
    const UINT id = static_cast<UINT>(state.range(0));
    for (auto _ : state) {
        OnceDialog dlg(id);
        if (dlg.DoModal() != IDOK) state.SkipWithError("the dialog did not open");
    }
}
BENCHMARK(BM_DoModalAndPaintOnce)
    ->Arg(131)
    ->Arg(133)
    ->Arg(134)
    ->Arg(135)
    ->Arg(102)
    ->Unit(benchmark::kMicrosecond);

void BM_CreateShowPaintDestroy(benchmark::State& state) {
    pelmo::display::ScopedHeadlessDisplay display;
    Setup();
    LPCSTR name = MAKEINTRESOURCE(state.range(0));
    for (auto _ : state) {
        HWND dialog = CreateDialogParamA(nullptr, name, nullptr, PlainProc, 0);
        if (dialog == nullptr) {
            state.SkipWithError("no dialog");
            break;
        }
        ShowWindow(dialog, SW_SHOWNORMAL);
        UpdateWindow(dialog);
        DestroyWindow(dialog);
        Drain();
    }
}
BENCHMARK(BM_CreateShowPaintDestroy)
    ->Arg(131)
    ->Arg(133)
    ->Arg(134)
    ->Arg(135)
    ->Arg(102)
    ->Unit(benchmark::kMicrosecond);

// The floor: the dialog and its controls exist; everything is painted again.
void BM_RepaintExisting(benchmark::State& state) {
    pelmo::display::ScopedHeadlessDisplay display;
    Setup();
    HWND dialog =
        CreateDialogParamA(nullptr, MAKEINTRESOURCE(state.range(0)), nullptr, PlainProc, 0);
    ShowWindow(dialog, SW_SHOWNORMAL);
    UpdateWindow(dialog);
    for (auto _ : state) {
        RedrawWindow(dialog, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    DestroyWindow(dialog);
}
BENCHMARK(BM_RepaintExisting)
    ->Arg(131)
    ->Arg(133)
    ->Arg(134)
    ->Arg(135)
    ->Arg(102)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
