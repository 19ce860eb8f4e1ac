// The capture thread appends frames while the user-interface thread opens and closes
// recordings: the writer's lock keeps them apart and every file that comes out is whole.
#include <sys/stat.h>

#include <thread>

#include "tests/engine/avi_test_fixture.h"
#include "tests/support/avi_probe.h"

namespace {

long long SizeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

using AviWriterThreadsTest = AviFixture;

TEST_F(AviWriterThreadsTest, CaptureThreadWritesWhileRecordingsOpenAndClose) {
    GreyScene ui;
    PelmoTvAviWriter writer;
    std::atomic<bool> stop{false};
    std::thread capture([&] {
        GreyScene scene;
        int n = 0;
        while (!stop.load()) {
            m_clock.Advance(45);
            if (writer.IsWriting()) writer.WriteFrame(scene.Frame(n++ % 8));
            std::this_thread::yield();
        }
    });
    constexpr int kFiles = 10;
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = Path(("t" + std::to_string(i) + ".avi").c_str());
        ASSERT_TRUE(writer.Open(path.c_str(), ui.Header(), nullptr));
        writer.SetWriting(TRUE);
        // Two frames and a bit on disk.
        while (SizeOf(path) < 4 * 103688) std::this_thread::yield();
        writer.SetWriting(FALSE);
        ASSERT_TRUE(writer.Close());
    }
    stop = true;
    capture.join();
    for (int i = 0; i < kFiles; ++i) {
        auto probe = ProbeAvi(Path(("t" + std::to_string(i) + ".avi").c_str()));
        EXPECT_GE(std::stoi(probe["nb_read_frames"]), 2) << i;
    }
}

}  // namespace
