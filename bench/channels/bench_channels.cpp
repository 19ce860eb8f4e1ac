// Load + Sort + Save of a 10,000-channel file, against a floor of reading and writing the
// same bytes plainly (with the same fsync the save does), measured in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "channels/channel_list.h"

namespace {

constexpr int kChannels = 10000;

struct Files {
    std::string folder, input, output;
    std::vector<char> bytes;
};

const Files& BenchFiles() {
    static const Files files = [] {
        Files f;
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelmo-bench-channels-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        f.folder = pattern;
        f.input = f.folder + "/input.cnl";
        f.output = f.folder + "/output.cnl";
        // Entries in file order that is not sorted order, as a hand-edited or scanned list is.
        std::string data(4, '\0');
        const unsigned count = kChannels;
        for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((count >> (8 * i)) & 0xFF);
        for (int i = kChannels - 1; i >= 0; --i) {
            char entry[64];
            const int length = std::snprintf(entry, sizeof entry, "%d\tChannel %c%05d",
                                             45 + (i * 7919) % 820, 'A' + i % 26, i);
            data.push_back(static_cast<char>(length));
            data.append(entry, static_cast<std::size_t>(length));
        }
        f.bytes.assign(data.begin(), data.end());
        FILE* out = std::fopen(f.input.c_str(), "wb");
        std::fwrite(f.bytes.data(), 1, f.bytes.size(), out);
        std::fclose(out);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(BenchFiles().folder, ignored);
        });
        return f;
    }();
    return files;
}

// The plain floor: read the file, write the bytes to a new file, fsync, rename.
void ReadWriteFloor(const Files& f) {
    std::vector<char> buffer(f.bytes.size());
    FILE* in = std::fopen(f.input.c_str(), "rb");
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
    std::fclose(in);
    const std::string temp = f.output + ".floor";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (::write(fd, buffer.data(), got) != static_cast<ssize_t>(got)) std::abort();
    ::fsync(fd);
    ::close(fd);
    std::rename(temp.c_str(), f.output.c_str());
}

double MedianMs(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void BM_LoadSortSave(benchmark::State& state) {
    const Files& f = BenchFiles();
    std::vector<double> floor, full;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        ReadWriteFloor(f);
        auto t1 = std::chrono::steady_clock::now();
        PelmoChannelList list;
        list.LoadFrom(f.input.c_str());
        list.Sort();
        if (!list.SaveTo(f.output.c_str()) || list.GetCount() != kChannels)
            state.SkipWithError("load or save failed");
        auto t2 = std::chrono::steady_clock::now();
        floor.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        full.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    state.counters["load_sort_save_ms"] = MedianMs(full);
    state.counters["floor_ms"] = MedianMs(floor);
    state.counters["ratio"] = MedianMs(full) / std::max(MedianMs(floor), 1e-6);
}
BENCHMARK(BM_LoadSortSave)->Unit(benchmark::kMillisecond)->Iterations(30);

// The same without the save, whose time is mostly the disk's.
void BM_LoadSort(benchmark::State& state) {
    const Files& f = BenchFiles();
    for (auto _ : state) {
        PelmoChannelList list;
        list.LoadFrom(f.input.c_str());
        list.Sort();
        benchmark::DoNotOptimize(list.GetCount());
    }
}
BENCHMARK(BM_LoadSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
