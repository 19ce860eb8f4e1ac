// The open-file dialog as the New command uses it (default extension "avi",
// OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, the two-type filter), driven by injected
// keys: a new name typed, an existing file with the replace prompt answered both
// ways, a typed absolute path, folders entered by name and "~", a missing initial
// folder, a special file refused, Cancel, and a result buffer too small.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/commctrl.h"
#include "platform/controls/controls.h"
#include "platform/dialogs/commdlg.h"
#include "platform/display/display.h"
#include "platform/fw/afxdlgs.h"
#include "platform/user/input.h"
#include "platform/user/user.h"

namespace {

using pelmo::user::InjectKey;

void Key(UINT vk) {
    InjectKey(vk, true);
    InjectKey(vk, false);
}

void TypeLetters(const char* s) {
    for (; *s; ++s) Key(static_cast<UINT>(*s >= 'a' && *s <= 'z' ? *s - 'a' + 'A' : *s));
}

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterControlClasses());
        char tmpl[] = "/tmp/pelmo-filedlg-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        for (const char* f : {"a.avi", "B.AVI", "notes.txt", "caf\xe9.avi"})
            std::ofstream(dir + "/" + f) << "x";
        mkdir((dir + "/sub").c_str(), 0755);
        std::ofstream(dir + "/sub/c.avi") << "x";
        mkfifo((dir + "/pipe.avi").c_str(), 0644);
        pelmo::dialogs::SetFileDialogObserver([this](HWND dlg) {
            this->dlg = dlg;
            if (script) script(dlg);
        });
        PelmoSetMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
            prompts.push_back(text);
            return answer ? answer(prompts.size()) : IDOK;
        });
        owner = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 430, 313, nullptr,
                                nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        pelmo::dialogs::SetFileDialogObserver(nullptr);
        PelmoSetMessageBoxHandler(nullptr);
        DestroyWindow(owner);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // The New command's dialog, as the program builds it.
    BOOL RunNew(const char* initialDir, std::string* path) {
        CFileDialog fd(TRUE, "avi", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "PelmoCCD Files (*.avi)|*.avi|All Files (*.*)|*.*||");
        fd.m_ofn.hwndOwner = owner;
        if (initialDir) fd.m_ofn.lpstrInitialDir = initialDir;
        BOOL ok = fd.DoModal() == IDOK;
        *path = std::string(fd.GetPathName());
        return ok;
    }
    static void SetName(HWND dlg, const std::string& text) {
        SetWindowTextA(GetDlgItem(dlg, PELMO_IDC_FILENAME), text.c_str());
    }
    std::vector<std::string> ListNames() {
        HWND list = GetDlgItem(dlg, PELMO_IDC_FILELIST);
        std::vector<std::string> out;
        int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char buf[256] = {};
            LVITEMA it{};
            it.pszText = buf;
            it.cchTextMax = sizeof buf;
            SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&it));
            out.push_back(buf);
        }
        return out;
    }
    std::string Folder() {
        char buf[1024];
        buf[0] = 0;
        GetWindowTextA(GetDlgItem(dlg, PELMO_IDC_FOLDER), buf, sizeof buf);
        return buf;
    }

    pelmo::display::ScopedHeadlessDisplay screen;
    std::string dir;
    HWND owner = nullptr, dlg = nullptr;
    std::function<void(HWND)> script;
    std::function<int(size_t)> answer;
    std::vector<std::string> prompts;
};

TEST_F(FileDialogTest, ANewNameTypedGetsTheDefaultExtension) {
    std::vector<std::string> names;
    bool ownerDisabled = false;
    script = [&](HWND d) {
        names = ListNames();
        ownerDisabled = !IsWindowEnabled(owner);
        const char* shots = std::getenv("PELMO_SHOTS");
        if (shots) {
            RedrawWindow(d, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            screen.desktop().Screenshot(std::string(shots) + "/file-dialog.png");
        }
        TypeLetters("new");
        Key(VK_RETURN);
    };
    std::string path;
    ASSERT_TRUE(RunNew(dir.c_str(), &path)) << (prompts.empty() ? "" : prompts[0]);
    EXPECT_EQ(path, dir + "/new.avi");
    EXPECT_TRUE(prompts.empty());
    // Folders first, then the files of the first type, sorted without regard to case.
    EXPECT_EQ(names,
              (std::vector<std::string>{"sub", "a.avi", "B.AVI", "caf\xe9.avi", "pipe.avi"}));
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindow(dlg));
}

TEST_F(FileDialogTest, AnExistingFileAsksBeforeItIsReplaced) {
    script = [&](HWND d) {
        SetName(d, "a.avi");
        Key(VK_RETURN);
    };
    // No returns to the dialog; the second time, given as "a", Yes takes the file.
    answer = [&](size_t n) {
        if (n == 1) {
            SetName(dlg, "a");
            Key(VK_RETURN);
            return IDNO;
        }
        return IDYES;
    };
    std::string path;
    ASSERT_TRUE(RunNew(dir.c_str(), &path));
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0], dir + "/a.avi already exists.\nDo you want to replace it?");
    EXPECT_EQ(path, dir + "/a.avi");
}

TEST_F(FileDialogTest, ATypedAbsolutePathIsTakenAsItIs) {
    script = [&](HWND d) {
        SetName(d, dir + "/sub/c");  // the folder shown is another one
        Key(VK_RETURN);
    };
    answer = [](size_t) { return IDYES; };
    std::string path;
    ASSERT_TRUE(RunNew(dir.c_str(), &path));
    EXPECT_EQ(path, dir + "/sub/c.avi");
    EXPECT_EQ(prompts.size(), 1u);
}

TEST_F(FileDialogTest, FolderStepsLandWhereExpected) {
    std::vector<std::string> folders;
    std::string home = dir + "/sub";
    setenv("HOME", home.c_str(), 1);
    auto step = [&](HWND d, const std::string& text) {
        SetName(d, text);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(d, IDOK)));
        folders.push_back(Folder());
    };
    script = [&](HWND d) {
        step(d, "sub");
        step(d, "..");
        step(d, "~");
        step(d, "/nonexistent-folder/x.avi");  // refused: the folder does not exist
        Key(VK_ESCAPE);
    };
    std::string path;
    EXPECT_FALSE(RunNew(dir.c_str(), &path));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(folders, (std::vector<std::string>{dir + "/sub", dir, dir + "/sub", dir + "/sub"}));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].find("does not exist"), std::string::npos);
}

TEST_F(FileDialogTest, AMissingInitialFolderFallsBackToTheCurrentOne) {
    char cwd[1024];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    std::string shown;
    script = [&](HWND) {
        shown = Folder();
        Key(VK_ESCAPE);
    };
    std::string path;
    EXPECT_FALSE(RunNew((dir + "/gone").c_str(), &path));
    EXPECT_EQ(shown, cwd);
}

TEST_F(FileDialogTest, SpecialFilesAreRefusedAndSmallBuffersReported) {
    script = [&](HWND d) {
        SetName(d, "pipe.avi");
        Key(VK_RETURN);
        Key(VK_ESCAPE);
    };
    std::string path;
    EXPECT_FALSE(RunNew(dir.c_str(), &path));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].find("not an ordinary file"), std::string::npos);

    char small[8] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFile = small;
    ofn.nMaxFile = sizeof small;
    ofn.lpstrInitialDir = dir.c_str();
    ofn.lpstrFilter = "All Files (*.*)\0*.*\0";
    script = [&](HWND d) {
        SetName(d, "a-long-name.avi");
        Key(VK_RETURN);
    };
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    WORD need;
    std::memcpy(&need, small, sizeof need);
    EXPECT_EQ(need, dir.size() + 1 + 15 + 1);
}

}  // namespace
