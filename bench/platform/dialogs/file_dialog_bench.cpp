// The open-file dialog over a folder of 5,000 files: made, filled with the folder's
// matching files, painted once and closed, against listing the same folder with
// readdir (the floor, same run; the dialog's counter "x_floor" is the ratio).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/controls/controls.h"
#include "platform/dialogs/commdlg.h"
#include "platform/display/display.h"
#include "platform/user/user.h"
#include "platform/user/window_api.h"

namespace {

constexpr int kFiles = 5000;
double g_floorNs = 0;

const std::string& Folder() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/pelmo-bench-files-XXXXXX";
        std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
        char name[64];
        for (int i = 0; i < kFiles; ++i) {
            std::snprintf(name, sizeof name, "/recording %04d.avi", i);
            if (FILE* f = std::fopen((d + name).c_str(), "w")) std::fclose(f);
        }
        return d;
    }();
    return dir;
}

void Cleanup() { std::system(("rm -rf '" + Folder() + "'").c_str()); }

void BM_Readdir(benchmark::State& state) {
    const std::string& dir = Folder();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int n = 0;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
        benchmark::DoNotOptimize(n);
    }
    std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    g_floorNs = spent.count() / static_cast<double>(state.iterations());
}

void BM_FileDialogOpenAndPaint(benchmark::State& state) {
    pelmo::display::ScopedHeadlessDisplay screen;
    RegisterControlClasses();
    pelmo::dialogs::SetFileDialogObserver([](HWND dlg) {
        RedrawWindow(dlg, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PostMessageA(dlg, WM_CLOSE, 0, 0);
    });
    char file[1024] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFilter = "PelmoCCD Files (*.avi)\0*.avi\0All Files (*.*)\0*.*\0";
    ofn.lpstrDefExt = "avi";
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    ofn.lpstrInitialDir = Folder().c_str();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(GetOpenFileNameA(&ofn));
    std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    if (g_floorNs > 0)
        state.counters["x_floor"] =
            spent.count() / static_cast<double>(state.iterations()) / g_floorNs;
    pelmo::dialogs::SetFileDialogObserver(nullptr);
}

}  // namespace

BENCHMARK(BM_Readdir)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileDialogOpenAndPaint)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Cleanup();
    return 0;
}
