// AVIStreamWrite of one 360 x 288 grey frame of the moving scene, for every offered codec,
// against the floor of copying the frame. Each reports the mean and the 99th percentile
// of single writes (the recorder writes one frame every 45 ms on the capture thread, so
// the tail matters, and every codec must stay within 10 ms), and the bytes per frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vfw/codecs.h"
#include "platform/vfw/vfw.h"
#include "tests/support/grey_scene.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Scratch() {
    static const std::string dir = [] {
        char pattern[] = "/dev/shm/pelmo-vfw-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) return std::string(pattern);
        char fallback[] = "/tmp/pelmo-vfw-bench-XXXXXX";
        return std::string(mkdtemp(fallback));
    }();
    return dir;
}

// The scene's frames made once, so the measurement holds only the write.
const std::vector<std::vector<BYTE>>& Frames() {
    static const std::vector<std::vector<BYTE>> frames = [] {
        std::vector<std::vector<BYTE>> out;
        GreyScene scene;
        for (int n = 0; n < 64; ++n) {
            scene.Frame(n);
            out.emplace_back(scene.Pixels(), scene.Pixels() + 360 * 288);
        }
        return out;
    }();
    return frames;
}

// The floor: the mean time to copy one frame, measured in this run.
double CopyMeanMs() {
    static const double mean = [] {
        std::vector<BYTE> out(360 * 288);
        const auto start = Clock::now();
        constexpr int kCopies = 2000;
        for (int i = 0; i < kCopies; ++i) {
            std::memcpy(out.data(), Frames()[static_cast<size_t>(i) % Frames().size()].data(),
                        out.size());
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kCopies;
    }();
    return mean;
}

void Report(benchmark::State& state, std::vector<double>& samples, double bytes) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double s : samples) sum += s;
    const size_t p99 = std::min(samples.size() - 1, samples.size() * 99 / 100);
    state.counters["mean_ms"] = sum / samples.size();
    state.counters["p99_ms"] = samples[p99];
    state.counters["max_ms"] = samples.back();
    state.counters["bytes_per_frame"] = bytes / samples.size();
    state.counters["mean_over_copy"] = sum / samples.size() / CopyMeanMs();
}

void CopyFrame(benchmark::State& state) {
    std::vector<BYTE> out(360 * 288);
    std::vector<double> samples;
    size_t n = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::memcpy(out.data(), Frames()[n++ % Frames().size()].data(), out.size());
        benchmark::ClobberMemory();
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    Report(state, samples, static_cast<double>(out.size()) * samples.size());
}
BENCHMARK(CopyFrame)->Iterations(2000);

void WriteFrame(benchmark::State& state) {
    const PelmoVfwCodec* codec = PelmoVfwCodecAt(static_cast<int>(state.range(0)));
    state.SetLabel(codec->name);
    AVIFileInit();
    const std::string path = Scratch() + "/bench.avi";
    PAVIFILE file = nullptr;
    PAVISTREAM raw = nullptr, compressed = nullptr;
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    info.dwRate = 20;
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = codec->fccHandler;
    options.dwQuality = 7500;
    options.dwKeyFrameEvery = 25;
    options.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES;
    GreyScene scene;
    if (AVIFileOpen(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK ||
        AVIFileCreateStream(file, &raw, &info) != AVIERR_OK ||
        AVIMakeCompressedStream(&compressed, raw, &options, nullptr) != AVIERR_OK ||
        AVIStreamSetFormat(compressed, 0, const_cast<BYTE*>(scene.Block().data()), 1064) !=
            AVIERR_OK) {
        state.SkipWithError("the recording could not be set up");
    }
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(state.max_iterations));
    LONG index = 0;
    for (auto _ : state) {
        auto& frame = Frames()[static_cast<size_t>(index) % Frames().size()];
        const auto start = Clock::now();
        const HRESULT hr = AVIStreamWrite(compressed, index, 1, const_cast<BYTE*>(frame.data()),
                                          static_cast<LONG>(frame.size()), 0, nullptr, nullptr);
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (hr != AVIERR_OK) {
            state.SkipWithError("a frame write failed");
            break;
        }
        ++index;
    }
    AVIStreamRelease(raw);
    AVIStreamRelease(compressed);
    AVIFileRelease(file);
    struct stat st {};
    stat(path.c_str(), &st);
    Report(state, samples, static_cast<double>(st.st_size));
    unlink(path.c_str());
    AVIFileExit();
}
BENCHMARK(WriteFrame)
    ->DenseRange(0, PelmoVfwCodecCount() - 1)
    ->Iterations(400)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
