#include "engine/frame_decoder.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PELMO_DECODER_X86 1
#endif

int FindCenteringEdge(const BYTE* samples) {
    const BYTE* window = samples + kCenterWindowStart;
    for (int i = 0; i < kCenterSearchLength; ++i) {
        if (window[i] + window[i + 1] + window[i + 2] + window[i + 3] >= kEdgeLevel) return i;
    }
    return kCenterSearchLength;
}

int CenteringCorrection(int edgeIndex) {
    // The outermost bands pull less than the ones next to them: an edge that far out
    // is as likely noise as a real slip.
    int d = edgeIndex - kEdgeLockIndex;
    if (d < -24) return 40;
    if (d <= -17) return 60;
    if (d <= -4) return 20;
    if (d <= 3) return 0;
    if (d <= 16) return -20;
    if (d <= 24) return -60;
    return -40;
}

BOOL TestInversion(const BYTE* samples) {
    int difference = 0;
    for (int k = 0; k < 4; ++k) {
        difference += static_cast<int>(samples[kInversionProbeLow + k]) -
                      static_cast<int>(samples[kInversionProbeTop + k]);
    }
    return difference > kInversionLimit ? TRUE : FALSE;
}

int LineOffset(const BYTE* line) {
    int blank = 0;
    for (int k = 0; k < kBlankingBytes; ++k) blank += line[k - kBlankingFrom];
    return (1280 - blank) >> 4;
}

void DecodeLine(const BYTE* line, BOOL invert, BYTE* out) {
    int offset = LineOffset(line);
    int f[kLineSums];
    for (int k = 0; k < kLineSums; ++k) f[k] = line[k] + line[k + 4];
    for (int x = 0; x < kPictureWidth; ++x) {
        int i = 2 + 5 * x;
        int v = (((f[i - 2] + 2 * (f[i - 1] + f[i] + f[i + 1]) + f[i + 2]) >> 1) + offset) >> 1;
        if (invert) v = 255 - v;
        if (v < 0) v = 0;
        if (v > 255) v = 255;
        out[x] = static_cast<BYTE>(v);
    }
}

namespace {

const BYTE* LineStart(const BYTE* samples, int r) {
    return samples + kFirstLineStart + kLineSamples * r;
}

// Rows are stored bottom-up: displayed line r is stored row 287 - r.
BYTE* StoredRow(BYTE* pixels, int r) { return pixels + (kPictureHeight - 1 - r) * kPictureWidth; }

}  // namespace

void DecodePicturePlain(const BYTE* samples, BOOL invert, BYTE* pixels) {
    for (int r = 0; r < kPictureHeight; ++r)
        DecodeLine(LineStart(samples, r), invert, StoredRow(pixels, r));
}

// The fast decoders rest on one identity: the five-tap filter over the pair sums,
// f[5x] + 2 (f[5x+1] + f[5x+2] + f[5x+3]) + f[5x+4] with f[k] = L[k] + L[k+4], is
// L[5x] + 2 (L[5x+1] + ... + L[5x+7]) + L[5x+8], which is the sum of the eight
// samples from 5x plus the sum of the eight from 5x+1. Eight-sample sums are what
// the processor's sum-of-absolute-differences against zero computes in one step.
// The filter value stays below 4,096, so every later step fits in 16 bits, and the
// final clamp is the saturating pack to bytes.

#ifdef PELMO_DECODER_X86

namespace {

// S(a) in the low quadword and S(a + 8) in the high one, p = line + 5a.
__attribute__((target("sse2"))) inline __m128i FilterPairSse2(const BYTE* p) {
    const __m128i zero = _mm_setzero_si128();
    __m128i from0 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 40)));
    __m128i from1 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 1)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 41)));
    return _mm_add_epi64(_mm_sad_epu8(from0, zero), _mm_sad_epu8(from1, zero));
}

__attribute__((target("sse2"))) inline int LineOffsetSse2(const BYTE* line) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a =
        _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line - kBlankingFrom)), zero);
    __m128i b = _mm_sad_epu8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(line - kBlankingFrom + 16)), zero);
    __m128i s = _mm_add_epi64(a, b);
    int blank = _mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8));
    return (1280 - blank) >> 4;
}

// Filter values to pixels: ((S >> 1) + offset) >> 1, inverted if asked.
__attribute__((target("sse2"))) inline __m128i FinishSse2(__m128i s, __m128i offset, bool invert) {
    __m128i v = _mm_srai_epi16(_mm_add_epi16(_mm_srli_epi16(s, 1), offset), 1);
    return invert ? _mm_sub_epi16(_mm_set1_epi16(255), v) : v;
}

// Pixels x0 .. x0 + 15; reads line[5 x0] .. line[5 x0 + 83].
__attribute__((target("sse2"))) inline void Decode16Sse2(const BYTE* line, int x0, __m128i offset,
                                                         bool invert, BYTE* out) {
    const BYTE* p = line + 5 * x0;
    __m128i s0 = FilterPairSse2(p), s1 = FilterPairSse2(p + 5), s2 = FilterPairSse2(p + 10),
            s3 = FilterPairSse2(p + 15), s4 = FilterPairSse2(p + 20), s5 = FilterPairSse2(p + 25),
            s6 = FilterPairSse2(p + 30), s7 = FilterPairSse2(p + 35);
    // Each value sits in the low 16 bits of its quadword: interleave them into words.
    __m128i t = _mm_or_si128(_mm_or_si128(s0, _mm_slli_epi64(s1, 16)),
                             _mm_or_si128(_mm_slli_epi64(s2, 32), _mm_slli_epi64(s3, 48)));
    __m128i u = _mm_or_si128(_mm_or_si128(s4, _mm_slli_epi64(s5, 16)),
                             _mm_or_si128(_mm_slli_epi64(s6, 32), _mm_slli_epi64(s7, 48)));
    __m128i lo = FinishSse2(_mm_unpacklo_epi64(t, u), offset, invert);  // pixels 0..7
    __m128i hi = FinishSse2(_mm_unpackhi_epi64(t, u), offset, invert);  // pixels 8..15
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x0), _mm_packus_epi16(lo, hi));
}

__attribute__((target("sse2"))) void DecodeLineSse2(const BYTE* line, bool invert, BYTE* out) {
    __m128i offset = _mm_set1_epi16(static_cast<short>(LineOffsetSse2(line)));
    for (int x0 = 0; x0 + 16 <= kPictureWidth; x0 += 16)
        Decode16Sse2(line, x0, offset, invert, out);
    // 360 is not a multiple of 16: the last group overlaps the one before it.
    Decode16Sse2(line, kPictureWidth - 16, offset, invert, out);
}

__attribute__((target("sse2"))) void DecodePictureSse2(const BYTE* samples, BOOL invert,
                                                       BYTE* pixels) {
    for (int r = 0; r < kPictureHeight; ++r)
        DecodeLineSse2(LineStart(samples, r), invert != FALSE, StoredRow(pixels, r));
}

// Four filter values S(a) .. S(a + 3) in the four quadwords, p = line + 5a; reads
// p[0] .. p[25].
__attribute__((target("avx2"))) inline __m256i FilterQuadAvx2(const BYTE* p, __m256i from0,
                                                              __m256i from1) {
    __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 10)), 1);
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_add_epi64(_mm256_sad_epu8(_mm256_shuffle_epi8(v, from0), zero),
                            _mm256_sad_epu8(_mm256_shuffle_epi8(v, from1), zero));
}

__attribute__((target("avx2"))) inline __m256i FinishAvx2(__m256i s, __m256i offset, bool invert) {
    __m256i v = _mm256_srai_epi16(_mm256_add_epi16(_mm256_srli_epi16(s, 1), offset), 1);
    return invert ? _mm256_sub_epi16(_mm256_set1_epi16(255), v) : v;
}

// Pixels x0 .. x0 + 31; reads line[5 x0] .. line[5 x0 + 165].
__attribute__((target("avx2"))) inline void Decode32Avx2(const BYTE* line, int x0, __m256i offset,
                                                         bool invert, BYTE* out) {
    // Per 128-bit half: the eight samples from 5a and from 5a + 5 (first mask), and
    // from 5a + 1 and 5a + 6 (second mask).
    const __m256i from0 = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 5, 6, 7, 8, 9, 10, 11, 12,  //
                                           0, 1, 2, 3, 4, 5, 6, 7, 5, 6, 7, 8, 9, 10, 11, 12);
    const __m256i from1 = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 8, 6, 7, 8, 9, 10, 11, 12, 13,  //
                                           1, 2, 3, 4, 5, 6, 7, 8, 6, 7, 8, 9, 10, 11, 12, 13);
    const BYTE* p = line + 5 * x0;
    __m256i g0 = FilterQuadAvx2(p, from0, from1), g1 = FilterQuadAvx2(p + 20, from0, from1),
            g2 = FilterQuadAvx2(p + 40, from0, from1), g3 = FilterQuadAvx2(p + 60, from0, from1),
            g4 = FilterQuadAvx2(p + 80, from0, from1), g5 = FilterQuadAvx2(p + 100, from0, from1),
            g6 = FilterQuadAvx2(p + 120, from0, from1), g7 = FilterQuadAvx2(p + 140, from0, from1);
    // Quadword i of t holds the words S(i), S(4 + i), S(8 + i), S(12 + i); u the same
    // for pixels 16 .. 31.
    __m256i t =
        _mm256_or_si256(_mm256_or_si256(g0, _mm256_slli_epi64(g1, 16)),
                        _mm256_or_si256(_mm256_slli_epi64(g2, 32), _mm256_slli_epi64(g3, 48)));
    __m256i u =
        _mm256_or_si256(_mm256_or_si256(g4, _mm256_slli_epi64(g5, 16)),
                        _mm256_or_si256(_mm256_slli_epi64(g6, 32), _mm256_slli_epi64(g7, 48)));
    __m256i packed =
        _mm256_packus_epi16(FinishAvx2(t, offset, invert), FinishAvx2(u, offset, invert));
    // Bring pixels 0..15 into the low half and 16..31 into the high one, then undo
    // the 4 x 4 interleave inside each half.
    packed = _mm256_permute4x64_epi64(packed, 0xD8);
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x0), _mm256_shuffle_epi8(packed, order));
}

__attribute__((target("avx2"))) void DecodeLineAvx2(const BYTE* line, bool invert, BYTE* out) {
    int offsetValue = LineOffsetSse2(line);
    __m256i offset = _mm256_set1_epi16(static_cast<short>(offsetValue));
    for (int x0 = 0; x0 + 32 <= kPictureWidth; x0 += 32)
        Decode32Avx2(line, x0, offset, invert, out);
    // The 32-wide loads would read two bytes past the line's end on its last pixels:
    // the narrow decoder finishes the line (its group overlaps the last wide one).
    Decode16Sse2(line, kPictureWidth - 16, _mm_set1_epi16(static_cast<short>(offsetValue)), invert,
                 out);
}

__attribute__((target("avx2"))) void DecodePictureAvx2(const BYTE* samples, BOOL invert,
                                                       BYTE* pixels) {
    for (int r = 0; r < kPictureHeight; ++r)
        DecodeLineAvx2(LineStart(samples, r), invert != FALSE, StoredRow(pixels, r));
}

}  // namespace

PictureDecoder DecoderSse2() {
    return __builtin_cpu_supports("sse2") ? DecodePictureSse2 : nullptr;
}
PictureDecoder DecoderAvx2() {
    return __builtin_cpu_supports("avx2") ? DecodePictureAvx2 : nullptr;
}

#else

PictureDecoder DecoderSse2() { return nullptr; }
PictureDecoder DecoderAvx2() { return nullptr; }

#endif

namespace {

struct Choice {
    PictureDecoder decode;
    const char* name;
};

const Choice& Chosen() {
    static const Choice choice = [] {
        if (PictureDecoder d = DecoderAvx2()) return Choice{d, "avx2"};
        if (PictureDecoder d = DecoderSse2()) return Choice{d, "sse2"};
        return Choice{DecodePicturePlain, "plain"};
    }();
    return choice;
}

}  // namespace

void DecodePicture(const BYTE* samples, BOOL invert, BYTE* pixels) {
    Chosen().decode(samples, invert, pixels);
}

const char* DecoderName() { return Chosen().name; }
