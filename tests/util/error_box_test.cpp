#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fw/afx.h"
#include "platform/fw/cwinapp.h"
#include "platform/fw/cwnd.h"
#include "platform/user/user.h"
#include "util/error_box.h"

namespace {

struct Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

// Catches the boxes ReportError shows instead of putting them on the screen.
class BoxRecorder {
public:
    BoxRecorder() {
        previous_ = PelmoSetMessageBoxHandler(
            [this](HWND owner, const char* text, const char* caption, UINT type) {
                boxes.push_back({owner, text, caption, type});
                return IDOK;
            });
    }
    ~BoxRecorder() { PelmoSetMessageBoxHandler(previous_); }

    std::vector<Box> boxes;

private:
    PelmoMessageBoxHandler previous_;
};

TEST(ReportErrorTest, ShowsAnOwnerlessWarningBoxWithoutAnApplication) {
    ASSERT_EQ(AfxGetApp(), nullptr);
    BoxRecorder recorder;
    ReportError("Couldn't load DMAPOOL VxD");
    ReportError("%s at %d", "chip", 5);
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].owner, nullptr);
    EXPECT_EQ(recorder.boxes[0].text, "Couldn't load DMAPOOL VxD");
    EXPECT_EQ(recorder.boxes[0].caption, "");
    EXPECT_EQ(recorder.boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(recorder.boxes[1].text, "chip at 5");
}

TEST(ReportErrorTest, CutsTheTextToItsBuffer) {
    BoxRecorder recorder;
    const std::string longText(20000, 'x');
    ReportError("%s", longText.c_str());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, std::string(8191, 'x'));
}

TEST(ReportErrorTest, IsOwnedByTheApplicationsMainWindow) {
    CWinApp app("PelmoUtilTest");
    BoxRecorder recorder;
    ReportError("no main window yet");
    CWnd mainWindow;
    app.m_pMainWnd = &mainWindow;
    ReportError("main window without its window");
    HWND hwnd = PelmoCreateBareWindow(nullptr);
    ASSERT_TRUE(mainWindow.Attach(hwnd));
    ReportError("NO TV HARDWARE FOUND !");
    app.m_pMainWnd = nullptr;
    ASSERT_EQ(recorder.boxes.size(), 3u);
    EXPECT_EQ(recorder.boxes[0].owner, nullptr);
    EXPECT_EQ(recorder.boxes[1].owner, nullptr);
    EXPECT_EQ(recorder.boxes[2].owner, hwnd);
    EXPECT_EQ(recorder.boxes[2].text, "NO TV HARDWARE FOUND !");
    EXPECT_EQ(recorder.boxes[2].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    mainWindow.Detach();
    PelmoDestroyBareWindow(hwnd);
}

}  // namespace
