// The decoder of one pass against a plain read of the bytes it reads, in one run:
// the ratio decode / read is the figure that matters (goal: 3 or less).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/frame_decoder.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

std::vector<BYTE> RandomPass() {
    std::vector<BYTE> pass(kPassSampleBytes);
    std::mt19937 random(1);
    for (BYTE& b : pass) b = static_cast<BYTE>(random());
    return pass;
}

// Reads every byte the decoder reads, once, into a checksum.
void PlainRead(benchmark::State& state) {
    std::vector<BYTE> pass = RandomPass();
    for (auto _ : state) {
        unsigned sum = 0;
        for (int r = 0; r < kPictureHeight; ++r) {
            const BYTE* line = pass.data() + kFirstLineStart + kLineSamples * r;
            for (int k = -kBlankingFrom; k < -kBlankingFrom + kBlankingBytes; ++k) sum += line[k];
            for (int k = 0; k < kLineReadBytes; ++k) sum += line[k];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kPictureHeight *
                            (kBlankingBytes + kLineReadBytes));
}

#if defined(__x86_64__)
// The same bytes read sixteen at a time (line reads rounded up to whole vectors):
// the stricter floor, as fast as the memory system lets any reader go.
void VectorRead(benchmark::State& state) {
    std::vector<BYTE> pass = RandomPass();
    for (auto _ : state) {
        __m128i sum = _mm_setzero_si128();
        const __m128i zero = _mm_setzero_si128();
        for (int r = 0; r < kPictureHeight; ++r) {
            const BYTE* line = pass.data() + kFirstLineStart + kLineSamples * r;
            for (int k = -kBlankingFrom; k < -kBlankingFrom + kBlankingBytes; k += 16)
                sum = _mm_add_epi64(
                    sum, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + k)),
                                      zero));
            for (int k = 0; k < kLineReadBytes; k += 16)
                sum = _mm_add_epi64(
                    sum, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + k)),
                                      zero));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kPictureHeight *
                            (kBlankingBytes + kLineReadBytes));
}
BENCHMARK(VectorRead);
#endif

void Decode(benchmark::State& state, PictureDecoder decode) {
    if (!decode) {
        state.SkipWithError("not available on this processor");
        return;
    }
    std::vector<BYTE> pass = RandomPass();
    std::vector<BYTE> pixels(kPictureBytes);
    for (auto _ : state) {
        decode(pass.data(), FALSE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPictureHeight *
                            (kBlankingBytes + kLineReadBytes));
}

}  // namespace

BENCHMARK(PlainRead);
BENCHMARK_CAPTURE(Decode, chosen, DecodePicture);
BENCHMARK_CAPTURE(Decode, avx2, DecoderAvx2());
BENCHMARK_CAPTURE(Decode, sse2, DecoderSse2());
BENCHMARK_CAPTURE(Decode, plain, DecodePicturePlain);

BENCHMARK_MAIN();
