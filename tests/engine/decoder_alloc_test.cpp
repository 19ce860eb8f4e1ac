// The per-pass decoder work allocates nothing: the capture loop runs it on every
// frame. A program of its own: it replaces the global allocator to count.
#include <gtest/gtest.h>

#include <vector>

#include "engine/frame_decoder.h"
#include "tests/support/alloc_counter.h"

namespace {

TEST(DecoderAllocTest, APassAllocatesNothing) {
    std::vector<BYTE> pass(kPassSampleBytes, 40);
    std::vector<BYTE> pixels(kPictureBytes);
    std::vector<PictureDecoder> decoders = {DecodePicturePlain};
    if (PictureDecoder d = DecoderSse2()) decoders.push_back(d);
    if (PictureDecoder d = DecoderAvx2()) decoders.push_back(d);
    long allocs;
    {
        alloc_counter::Scope count;
        // The first call also picks the decoder for the processor.
        DecodePicture(pass.data(), TRUE, pixels.data());
        for (PictureDecoder decode : decoders) decode(pass.data(), FALSE, pixels.data());
        CenteringCorrection(FindCenteringEdge(pass.data()));
        TestInversion(pass.data());
        allocs = count.Count();
    }
    EXPECT_EQ(allocs, 0) << (alloc_counter::CountsMalloc() ? "operator new and malloc"
                                                           : "operator new")
                         << " counted";
    EXPECT_EQ(pixels[0], 4 * 40 + 40 - 40);
}

}  // namespace
