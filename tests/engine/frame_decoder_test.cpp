#include "engine/frame_decoder.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// One past the last byte the decoder may read (the last sample of line 287); a pass
// this size lets the address sanitizer catch any read beyond the listed bytes.
constexpr size_t kHighestRead =
    kFirstLineStart + kLineSamples * (kPictureHeight - 1) + kLineReadBytes;

std::vector<BYTE> Pass(BYTE fill = 0) { return std::vector<BYTE>(kHighestRead, fill); }

BYTE* Line(std::vector<BYTE>& pass, int r) {
    return pass.data() + kFirstLineStart + kLineSamples * r;
}

void SetBlanking(std::vector<BYTE>& pass, int r, BYTE level) {
    std::memset(Line(pass, r) - kBlankingFrom, level, kBlankingBytes);
}

TEST(CenteringTest, EdgeIndexAndCorrection) {
    struct Case {
        int edge;  // where four samples first reach 200; 256 = nowhere
        int correction;
    };
    const Case cases[] = {{256, -40}, {29, 0}, {30, 0},   {31, 0},  {32, 0},
                          {33, 0},    {34, 0}, {35, 0},   {28, 20}, {36, -20},
                          {7, 40},    {8, 60}, {57, -40}, {0, 40},  {255, -40}};
    for (const Case& c : cases) {
        std::vector<BYTE> pass = Pass();
        // Just below the level before the edge, so only the edge itself qualifies.
        for (int i = 0; i < c.edge && i < kCenterSearchLength; ++i)
            pass[kCenterWindowStart + i] = 49;
        if (c.edge < kCenterSearchLength)
            std::memset(&pass[kCenterWindowStart + c.edge], 50, 4);  // sums to exactly 200
        EXPECT_EQ(FindCenteringEdge(pass.data()), c.edge) << c.edge;
        EXPECT_EQ(CenteringCorrection(FindCenteringEdge(pass.data())), c.correction) << c.edge;
    }
}

TEST(CenteringTest, SumJustBelowLevelIsNoEdgeAndWindowEndsAt2474) {
    std::vector<BYTE> pass = Pass();
    std::memset(&pass[kCenterWindowStart], 0, 259);
    pass[2216 + 100] = 199;  // one sample alone never reaches 200 with zeros around
    pass[2475] = 255;        // just past the window
    pass[2474] = 199;
    EXPECT_EQ(FindCenteringEdge(pass.data()), 256);
    pass[2473] = 1;  // 1 + 199 over positions 2471..2474 (i = 255)
    EXPECT_EQ(FindCenteringEdge(pass.data()), 255);
}

TEST(CenteringTest, BandBoundaries) {
    // d = i - 32 at each band's edges.
    const std::pair<int, int> cases[] = {{-25, 40}, {-24, 60}, {-17, 60}, {-16, 20},
                                         {-4, 20},  {-3, 0},   {3, 0},    {4, -20},
                                         {16, -20}, {17, -60}, {24, -60}, {25, -40}};
    for (auto [d, hz] : cases) EXPECT_EQ(CenteringCorrection(d + kEdgeLockIndex), hz) << d;
}

TEST(InversionTest, ThresholdIsExclusive) {
    struct Case {
        BYTE top[4];
        BYTE low[4];
        BOOL invert;
    };
    const Case cases[] = {
        {{10, 10, 10, 10}, {40, 40, 40, 40}, FALSE},  // 120
        {{10, 10, 10, 10}, {40, 40, 40, 41}, TRUE},   // 121
        {{255, 255, 255, 255}, {0, 0, 0, 0}, FALSE},  // strongly negative
        {{0, 0, 0, 0}, {255, 255, 255, 255}, TRUE},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> pass = Pass(128);
        std::memcpy(&pass[kInversionProbeTop], c.top, 4);
        std::memcpy(&pass[kInversionProbeLow], c.low, 4);
        EXPECT_EQ(TestInversion(pass.data()), c.invert);
    }
}

// The probes at their written-out places: one bright byte anywhere in 18,140 ... 18,143
// inverts and one just outside does not; a bright byte in 13,604 ... 13,607 cancels a
// low probe that would invert, one just outside does not.
TEST(InversionTest, ProbesSitAtTheirBytes) {
    for (int at = 18136; at <= 18147; ++at) {
        std::vector<BYTE> pass = Pass(0);
        pass[at] = 255;
        EXPECT_EQ(TestInversion(pass.data()), at >= 18140 && at <= 18143) << at;
    }
    for (int at = 13600; at <= 13611; ++at) {
        std::vector<BYTE> pass = Pass(0);
        for (int k = 0; k < 4; ++k) pass[18140 + k] = 60;  // 240: inverts on its own
        pass[at] = 255;
        EXPECT_EQ(TestInversion(pass.data()), !(at >= 13604 && at <= 13607)) << at;
    }
}

TEST(DecoderTest, BlankingOffset) {
    const std::pair<BYTE, int> cases[] = {{40, 0}, {0, 80}, {255, -430}, {41, -2}, {45, -10}};
    for (auto [level, offset] : cases) {
        std::vector<BYTE> pass = Pass();
        SetBlanking(pass, 0, level);
        EXPECT_EQ(LineOffset(Line(pass, 0)), offset) << int(level);
    }
}

TEST(DecoderTest, FlatLevelsAndClamping) {
    // A flat line at level s over blanking b decodes to 4s + 40 - b, clamped.
    struct Case {
        BYTE blank, level;
        BOOL invert;
        BYTE pixel;
    };
    const Case cases[] = {
        {45, 0, FALSE, 0},                                                  // computed -5
        {45, 0, TRUE, 255},                                                 // -5 inverted is 260
        {40, 10, FALSE, 40},                                                // 4 * 10 + 40 - 40
        {40, 10, TRUE, 215},    {20, 50, FALSE, 220}, {0, 60, FALSE, 255},  // 280 clamps
        {0, 60, TRUE, 0},                                                   // -25 clamps
        {255, 255, FALSE, 255},  // 4 * 255 + 40 - 255 = 805
    };
    for (const Case& c : cases) {
        std::vector<BYTE> pass = Pass();
        SetBlanking(pass, 0, c.blank);
        std::memset(Line(pass, 0), c.level, kLineReadBytes);
        BYTE out[kPictureWidth];
        DecodeLine(Line(pass, 0), c.invert, out);
        for (int x = 0; x < kPictureWidth; ++x)
            ASSERT_EQ(out[x], c.pixel) << int(c.blank) << "/" << int(c.level);
    }
}

TEST(DecoderTest, FilterWeightsAndSubcarrier) {
    // One bright sample at 5x + j weighs 1, 2, ..., 2, 1 for j = 0 .. 8 in pixel x.
    std::vector<BYTE> pass = Pass();
    SetBlanking(pass, 0, 40);
    const int x = 100;
    const int weight[] = {1, 2, 2, 2, 2, 2, 2, 2, 1};
    for (int j = 0; j <= 8; ++j) {
        std::memset(Line(pass, 0), 0, kLineReadBytes);
        Line(pass, 0)[5 * x + j] = 8;
        BYTE out[kPictureWidth];
        DecodeLine(Line(pass, 0), FALSE, out);
        EXPECT_EQ(out[x], 2 * weight[j]) << j;  // ((8 w) >> 1) >> 1 with offset 0
        EXPECT_EQ(out[x + 1], j >= 5 ? 2 * weight[j - 5] : 0) << j;
    }
    // A pattern of period eight (four up, four down) cancels in the pair sums.
    for (int k = 0; k < kLineReadBytes; ++k) Line(pass, 0)[k] = (k / 4) % 2 ? 70 : 30;
    BYTE out[kPictureWidth];
    DecodeLine(Line(pass, 0), FALSE, out);
    for (int x2 = 0; x2 < kPictureWidth; ++x2) ASSERT_EQ(out[x2], 4 * 50 + 40 - 40) << x2;
}

TEST(DecoderTest, PictureIsStoredBottomUp) {
    std::vector<BYTE> pass = Pass();
    for (int r = 0; r < kPictureHeight; ++r) {
        SetBlanking(pass, r, 40);
        std::memset(Line(pass, r), r % 50, kLineReadBytes);
    }
    std::vector<BYTE> pixels(kPictureBytes, 0xCC);
    DecodePicturePlain(pass.data(), FALSE, pixels.data());
    for (int r = 0; r < kPictureHeight; ++r) {
        const BYTE* row = &pixels[(kPictureHeight - 1 - r) * kPictureWidth];
        EXPECT_EQ(row[0], 4 * (r % 50)) << r;
        EXPECT_EQ(row[kPictureWidth - 1], 4 * (r % 50)) << r;
    }
}

// The fast decoders against the plain one, byte for byte, on random passes and
// on the extremes that drive every clamp.
TEST(DecoderTest, FastDecodersMatchPlain) {
    std::vector<std::pair<const char*, PictureDecoder>> decoders = {{"chosen", DecodePicture}};
    if (PictureDecoder d = DecoderSse2()) decoders.push_back({"sse2", d});
    if (PictureDecoder d = DecoderAvx2()) decoders.push_back({"avx2", d});
    std::mt19937 random(4711);
    for (int trial = 0; trial < 14; ++trial) {
        std::vector<BYTE> pass = Pass();
        if (trial == 0) {
            std::fill(pass.begin(), pass.end(), 255);
        } else if (trial == 1) {
            std::fill(pass.begin(), pass.end(), 0);
        } else if (trial == 2) {
            for (size_t k = 0; k < pass.size(); ++k) pass[k] = k % 2 ? 255 : 0;  // alternating
        } else if (trial == 3) {
            // Blanking and picture at opposite extremes, line by line: the most
            // negative and the largest values before the clamp.
            for (int r = 0; r < kPictureHeight; ++r) {
                SetBlanking(pass, r, r % 2 ? 0 : 255);
                std::memset(Line(pass, r), r % 2 ? 255 : 0, kLineReadBytes);
            }
        } else {
            // Mixed: some passes uniform noise, some with a random blanking level per line.
            std::uniform_int_distribution<int> byte(0, 255);
            for (BYTE& b : pass) b = static_cast<BYTE>(byte(random));
            if (trial % 2) {
                for (int r = 0; r < kPictureHeight; ++r)
                    SetBlanking(pass, r, static_cast<BYTE>(byte(random)));
            }
        }
        for (BOOL invert : {FALSE, TRUE}) {
            std::vector<BYTE> expected(kPictureBytes);
            DecodePicturePlain(pass.data(), invert, expected.data());
            for (auto [name, decode] : decoders) {
                std::vector<BYTE> got(kPictureBytes, 0xCC);
                decode(pass.data(), invert, got.data());
                ASSERT_EQ(got, expected) << name << " trial " << trial << " invert " << invert;
            }
        }
    }
    EXPECT_STRNE(DecoderName(), "");
}

// A pass whose only readable bytes are the ones the decoder may read, between
// inaccessible pages: any read outside them faults. Pages are whole, so one layout
// pins the lowest byte exactly and the other the highest.
class GuardedPass {
public:
    enum class Exact { Lowest, Highest };
    explicit GuardedPass(Exact exact) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t span = kHighestRead - kLowestRead;
        readable_ = (span + page - 1) / page * page;
        size_ = readable_ + 2 * page;
        void* m = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return;
        base_ = static_cast<BYTE*>(m);
        BYTE* from = base_ + page;
        if (mprotect(from, readable_, PROT_READ | PROT_WRITE) != 0) return;
        samples_ = exact == Exact::Lowest ? from - kLowestRead : from + readable_ - kHighestRead;
    }
    ~GuardedPass() {
        if (base_) munmap(base_, size_);
    }
    // Nullptr when the mapping failed.
    BYTE* samples() const { return samples_; }

    static constexpr size_t kLowestRead = kFirstLineStart - kBlankingFrom;  // 13,452

private:
    BYTE* base_ = nullptr;
    BYTE* samples_ = nullptr;
    size_t size_ = 0, readable_ = 0;
};

TEST(DecoderTest, ReadsOnlyTheLinesAndTheirBlanking) {
    static_assert(GuardedPass::kLowestRead == 13452 && kHighestRead == 666268);
    std::vector<std::pair<const char*, PictureDecoder>> decoders = {{"plain", DecodePicturePlain},
                                                                    {"chosen", DecodePicture}};
    if (PictureDecoder d = DecoderSse2()) decoders.push_back({"sse2", d});
    if (PictureDecoder d = DecoderAvx2()) decoders.push_back({"avx2", d});
    std::mt19937 random(99);
    for (auto exact : {GuardedPass::Exact::Lowest, GuardedPass::Exact::Highest}) {
        GuardedPass guarded(exact);
        ASSERT_NE(guarded.samples(), nullptr);
        std::vector<BYTE> pass = Pass();
        for (size_t k = GuardedPass::kLowestRead; k < kHighestRead; ++k)
            pass[k] = static_cast<BYTE>(random());
        std::memcpy(guarded.samples() + GuardedPass::kLowestRead,
                    pass.data() + GuardedPass::kLowestRead,
                    kHighestRead - GuardedPass::kLowestRead);
        std::vector<BYTE> expected(kPictureBytes);
        DecodePicturePlain(pass.data(), FALSE, expected.data());
        for (auto [name, decode] : decoders) {
            std::vector<BYTE> got(kPictureBytes, 0xCC);
            decode(guarded.samples(), FALSE, got.data());
            EXPECT_EQ(got, expected) << name;
        }
    }
}

}  // namespace
