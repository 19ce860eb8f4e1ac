#include "platform/fw/cwinapp.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

class TestApp : public CWinApp {
public:
    BOOL InitInstance() override {
        ++initCalls;
        return FALSE;  // as a dialog-based program does after its dialog returns
    }
    int ExitInstance() override { return 3; }
    int initCalls = 0;
};

// One application object per process, as in a program; its settings go to a
// private configuration folder.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = m_folder.Str();
        setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
    TempFolder m_folder{"pelmo-fw-app"};
    std::string m_dir;
};

}  // namespace

TEST_F(AppTest, NameRegistryKeyAndProfileFunctions) {
    TestApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_STREQ(app.m_pszAppName, "fw_app_test");
    EXPECT_STREQ(app.m_pszExeName, "fw_app_test");
    EXPECT_STREQ(AfxGetAppName(), "fw_app_test");
    EXPECT_EQ(app.m_pszRegistryKey, nullptr);

    app.SetRegistryKey("Pelmo Software");
    EXPECT_STREQ(app.m_pszRegistryKey, "Pelmo Software");
    EXPECT_STREQ(app.m_pszProfileName, "fw_app_test");

    EXPECT_EQ(static_cast<int>(app.GetProfileInt("Settings", "HAdjust", -7)), -7);
    EXPECT_TRUE(app.WriteProfileInt("Settings", "HAdjust", -25));
    EXPECT_EQ(static_cast<int>(app.GetProfileInt("Settings", "HAdjust", 0)), -25);
    EXPECT_EQ(static_cast<int>(app.GetProfileInt("settings", "hadjust", 0)),
              -25);  // names ignore case
    EXPECT_TRUE(std::filesystem::exists(m_dir + "/Pelmo Software/fw_app_test.ini"));

    EXPECT_EQ(app.GetProfileString("Settings", "AviPath"), "");
    EXPECT_EQ(app.GetProfileString("Settings", "AviPath", "none"), "none");
    EXPECT_TRUE(app.WriteProfileString("Settings", "AviPath", "/video/Grüße news.avi"));
    EXPECT_EQ(app.GetProfileString("Settings", "AviPath", "none"), "/video/Grüße news.avi");
    EXPECT_TRUE(app.WriteProfileString("Settings", "AviPath", nullptr));  // deletes the entry
    EXPECT_EQ(app.GetProfileString("Settings", "AviPath", "none"), "none");
    EXPECT_TRUE(app.WriteProfileString("Settings", nullptr, nullptr));  // deletes the section
    EXPECT_EQ(static_cast<int>(app.GetProfileInt("Settings", "HAdjust", 9)), 9);

    EXPECT_EQ(static_cast<int>(app.GetProfileInt(nullptr, "HAdjust", 4)), 4);
    EXPECT_FALSE(app.WriteProfileInt("Settings", nullptr, 1));
}

TEST_F(AppTest, WinMainReturnsExitInstanceWhenInitInstanceFails) {
    TestApp app;
    EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, 1), 3);
    EXPECT_EQ(app.initCalls, 1);
    EXPECT_EQ(app.m_nCmdShow, 1);
}

TEST_F(AppTest, MainWindowIsTheApplicationsOnEveryThread) {
    EXPECT_EQ(AfxGetApp(), nullptr);  // the previous test's object is gone
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    TestApp app;
    CWnd mainWindow;
    CWnd* wnd = &mainWindow;
    app.m_pMainWnd = wnd;
    EXPECT_EQ(AfxGetThread(), &app);
    EXPECT_EQ(AfxGetMainWnd(), wnd);
    CWnd* seen = nullptr;
    std::thread([&] { seen = AfxGetMainWnd(); }).join();
    EXPECT_EQ(seen, wnd);
}
