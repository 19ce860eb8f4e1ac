// The capture thread's part of recording allocates nothing once warm: the 45-ms gate,
// a full frame written, and a paused check.
#include "tests/engine/avi_test_fixture.h"
#include "tests/support/alloc_counter.h"

namespace {

using AviWriterAllocTest = AviFixture;

TEST_F(AviWriterAllocTest, WritingFullFramesAllocatesNothingOnceWarm) {
    GreyScene scene;
    PelmoTvAviWriter writer;
    ASSERT_TRUE(writer.Open(Path("alloc.avi").c_str(), scene.Header(), nullptr));
    writer.SetWriting(TRUE);
    const BITMAPINFOHEADER* frame = scene.Frame(0);
    for (int i = 0; i < 20; ++i) {
        Advance(45);
        ASSERT_TRUE(writer.WriteFrame(frame));
    }
    long allocations;
    {
        alloc_counter::Scope scope;
        for (int i = 0; i < 200; ++i) {
            Advance(20);
            writer.WriteFrame(frame);  // gated
            Advance(25);
            if (!writer.WriteFrame(frame)) break;
        }
        writer.SetWriting(FALSE);
        Advance(45);
        writer.WriteFrame(frame);
        allocations = scope.Count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(writer.Close());
}

}  // namespace
