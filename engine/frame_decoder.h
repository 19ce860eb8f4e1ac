// The per-pass picture work of the capture loop: where the sync edge sits, how far
// to pull the PLL for it, whether the picture comes inverted, and the decode of 288
// raw lines into the 360 x 288 grey picture.
//
// Every function reads a whole pass of raw samples as the DMA program leaves it in
// the sample buffer (at least kPassSampleBytes bytes at `samples`), keeps no state
// and allocates nothing, so the capture loop may call them once per pass without
// any care. They read nothing outside the bytes listed with the constants below.
#pragma once

#include "platform/kernel/wintypes.h"

// The picture.
constexpr int kPictureWidth = 360;
constexpr int kPictureHeight = 288;
constexpr DWORD kPictureBytes = kPictureWidth * kPictureHeight;  // 103,680

// What one pass of the DMA program writes: 674 pieces of 1,024 bytes.
constexpr DWORD kPassSampleBytes = 674 * 1024;  // 690,176

// Displayed line r starts at kFirstLineStart + kLineSamples * r. Each line reads the
// blanking reference at 96..65 bytes before its start and kLineReadBytes from it.
constexpr int kFirstLineStart = 13548;
constexpr int kLineSamples = 2268;
constexpr int kBlankingFrom = 96;
constexpr int kBlankingBytes = 32;
constexpr int kLineReadBytes = 1804;
// Pair sums per line: two samples four apart cancel the colour subcarrier.
constexpr int kLineSums = 1800;

// Centering: four consecutive samples summing to kEdgeLevel or more, searched from
// kCenterWindowStart over kCenterSearchLength positions; locked at kEdgeLockIndex.
constexpr int kCenterWindowStart = 2216;
constexpr int kCenterSearchLength = 256;
constexpr int kEdgeLevel = 200;
constexpr int kEdgeLockIndex = 32;

// Inversion probes: four samples 56 into displayed lines 0 and 2.
constexpr int kInversionProbeTop = 13604;
constexpr int kInversionProbeLow = 18140;
constexpr int kInversionLimit = 120;

// Index i (0..255) of the first window position whose four samples reach the edge
// level; kCenterSearchLength (256) when none does.
int FindCenteringEdge(const BYTE* samples);

// The PLL correction in Hz for an edge found at edgeIndex, around the user's
// setting: 0 in the dead band, pulling the edge back to kEdgeLockIndex elsewhere.
int CenteringCorrection(int edgeIndex);

// TRUE when the lower probe is brighter than the upper one by more than the limit.
BOOL TestInversion(const BYTE* samples);

// The blanking-level offset of the line that starts at `line` (reads line[-96..-65]).
int LineOffset(const BYTE* line);

// Decodes one displayed line starting at `line` into 360 pixels at `out`.
void DecodeLine(const BYTE* line, BOOL invert, BYTE* out);

// Decodes the 288 displayed lines of a pass into `pixels`, a bottom-up 360 x 288
// block (kPictureBytes): line 0 lands in the last stored row. Uses the fastest
// decoder the processor runs; the result is the same on every processor.
void DecodePicture(const BYTE* samples, BOOL invert, BYTE* pixels);

// The plain decoder, line by line through the pair sums, as the reference that the
// fast ones must match byte for byte.
void DecodePicturePlain(const BYTE* samples, BOOL invert, BYTE* pixels);

// Which decoder DecodePicture uses: "avx2", "sse2" or "plain".
const char* DecoderName();

// For tests and benchmarks: the individual fast decoders (nullptr when the build
// or the processor lacks them).
using PictureDecoder = void (*)(const BYTE* samples, BOOL invert, BYTE* pixels);
PictureDecoder DecoderSse2();
PictureDecoder DecoderAvx2();
