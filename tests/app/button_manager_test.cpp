// PelmoButtonManager: the ID rule of AddControl and the row and column formulas.
#include "app/button_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/display/display.h"
#include "platform/user/window_api.h"

namespace {

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

class ButtonManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "ArrangeTest";
        RegisterClassA(&wc);
        // No frame: the window rectangle the formulas use is the client area.
        containerHwnd = CreateWindowExA(0, "ArrangeTest", "", WS_POPUP, 50, 40, 200, 100, nullptr,
                                        nullptr, nullptr, nullptr);
        ASSERT_TRUE(container.Attach(containerHwnd));
    }
    void TearDown() override {
        controls.clear();
        container.Detach();
        DestroyWindow(containerHwnd);
    }
    // A child of the container, w x h, with the given ID.
    CWnd* Child(int w, int h, int id) {
        HWND hwnd =
            CreateWindowExA(0, "ArrangeTest", "", WS_CHILD, 0, 0, w, h, containerHwnd,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        controls.push_back(std::unique_ptr<CWnd, Detaching>(new CWnd));
        controls.back()->Attach(hwnd);
        return controls.back().get();
    }
    POINT At(CWnd* control) {
        RECT r;
        control->GetWindowRect(&r);
        POINT p{r.left, r.top};
        ScreenToClient(containerHwnd, &p);
        return p;
    }
    struct Detaching {
        void operator()(CWnd* w) const {
            w->Detach();
            delete w;
        }
    };

    pelmo::display::ScopedHeadlessDisplay screen;
    HWND containerHwnd = nullptr;
    CWnd container;
    std::vector<std::unique_ptr<CWnd, Detaching>> controls;
};

TEST_F(ButtonManagerTest, AddControlGivesTheNextIdAndKeepsOwnOnes) {
    for (int id = 1000; id <= 1023; ++id) Child(10, 10, id);
    PelmoButtonManager manager;
    manager.SetContainer(&container);
    CWnd* fresh = Child(10, 10, 0);
    EXPECT_EQ(manager.AddControl(fresh), 1024);
    EXPECT_EQ(fresh->GetDlgCtrlID(), 1024);
    CWnd* own = Child(10, 10, 7);
    const SIZE size{33, 44};
    EXPECT_EQ(manager.AddControl(own, &size), 7);
    RECT r;
    own->GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 33);
    EXPECT_EQ(r.bottom - r.top, 44);
}

TEST_F(ButtonManagerTest, IdsCompareUnsignedAndTheNoIdValueIsSkipped) {
    struct Case {
        std::vector<DWORD> ids;
        int expected;
    };
    const Case cases[] = {
        {{}, 1},
        {{0xFFFFFFFFu, 5}, 6},
        {{0x80000000u, 3}, static_cast<int>(0x80000001u)},
    };
    for (const Case& c : cases) {
        for (DWORD id : c.ids) Child(10, 10, static_cast<int>(id));
        PelmoButtonManager manager;
        manager.SetContainer(&container);
        EXPECT_EQ(manager.AddControl(Child(10, 10, 0)), c.expected);
        controls.clear();
        for (HWND w = GetWindow(containerHwnd, GW_CHILD); w != nullptr;
             w = GetWindow(containerHwnd, GW_CHILD))
            DestroyWindow(w);
    }
}

TEST_F(ButtonManagerTest, RowPlacements) {
    struct Case {
        int horizontal, vertical;
        POINT first, second;
    };
    // W 200, H 100; widths 20 and 30 (total 55), heights 10 and 16.
    const Case cases[] = {
        {0, 0, {5, 7}, {30, 7}},
        {1, 1, {200 - 9 - 5 - 55, 100 - 10 - 11}, {200 - 9 - 5 - 55 + 25, 100 - 16 - 11}},
        {2,
         2,
         {5 + (200 - 9 - 5 - 55) / 2, 7 + (100 - 7 - 11 - 10) / 2},
         {5 + (200 - 9 - 5 - 55) / 2 + 25, 7 + (100 - 7 - 11 - 16) / 2}},
        {3, 3, {0, 0}, {25, 0}},  // unknown placements give 0
    };
    for (const Case& c : cases) {
        controls.clear();
        PelmoButtonManager manager;
        manager.SetContainer(&container);
        manager.hSpacing = 5;
        manager.marginLeft = 5;
        manager.marginTop = 7;
        manager.marginRight = 9;
        manager.marginBottom = 11;
        CWnd* a = Child(20, 10, 1);
        CWnd* b = Child(30, 16, 2);
        manager.AddControl(a);
        manager.AddControl(b);
        manager.Arrange(0, c.horizontal, c.vertical);
        EXPECT_EQ(At(a).x, c.first.x) << c.horizontal;
        EXPECT_EQ(At(a).y, c.first.y) << c.vertical;
        EXPECT_EQ(At(b).x, c.second.x) << c.horizontal;
        EXPECT_EQ(At(b).y, c.second.y) << c.vertical;
    }
}

TEST_F(ButtonManagerTest, ColumnPlacements) {
    struct Case {
        int horizontal, vertical;
        POINT first, second;
    };
    // W 200, H 100; widths 20 and 30, heights 10 each; hSpacing 5, vSpacing 5.
    const Case cases[] = {
        {0, 0, {4, 3}, {4, 3 + 10 + 5}},
        // The bottom placement as written: the second control's bottom edge lands at
        // H - marginBottom + vSpacing.
        {1, 1, {200 - 2 * 5 - 6 - 30, 68}, {200 - 2 * 5 - 6 - 30, 83}},
        {2, 2, {4 + (200 - 4 - 6 - 20) / 2, 45}, {4 + (200 - 4 - 6 - 30) / 2, 45}},
    };
    for (const Case& c : cases) {
        controls.clear();
        PelmoButtonManager manager;
        manager.SetContainer(&container);
        manager.hSpacing = 5;
        manager.vSpacing = 5;
        manager.marginLeft = 4;
        manager.marginTop = 3;
        manager.marginRight = 6;
        manager.marginBottom = 12;
        CWnd* a = Child(20, 10, 1);
        CWnd* b = Child(30, 10, 2);
        manager.AddControl(a);
        manager.AddControl(b);
        manager.Arrange(1, c.horizontal, c.vertical);
        EXPECT_EQ(At(a).x, c.first.x) << c.horizontal << c.vertical;
        EXPECT_EQ(At(a).y, c.first.y) << c.horizontal << c.vertical;
        EXPECT_EQ(At(b).x, c.second.x) << c.horizontal << c.vertical;
        EXPECT_EQ(At(b).y, c.second.y) << c.horizontal << c.vertical;
    }
}

TEST_F(ButtonManagerTest, NothingMovesWithoutContainerControlsOrOrientation) {
    CWnd* a = Child(20, 10, 1);
    a->SetWindowPos(nullptr, 17, 19, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PelmoButtonManager empty;
    empty.SetContainer(&container);
    empty.Arrange(0, 0, 0);
    PelmoButtonManager manager;
    manager.SetContainer(&container);
    manager.AddControl(a);
    manager.marginLeft = 3;
    manager.Arrange(2, 0, 0);
    EXPECT_EQ(At(a).x, 17);
    EXPECT_EQ(At(a).y, 19);
    manager.SetContainer(nullptr);
    manager.Arrange(0, 0, 0);
    EXPECT_EQ(At(a).x, 17);
}

TEST_F(ButtonManagerTest, IsDynamicallyCreatable) {
    CRuntimeClass* cls = RUNTIME_CLASS(PelmoButtonManager);
    EXPECT_STREQ(cls->m_lpszClassName, "PelmoButtonManager");
    EXPECT_EQ(CRuntimeClass::FromName("PelmoButtonManager"), cls);
    std::unique_ptr<CObject> object(cls->CreateObject());
    ASSERT_NE(object, nullptr);
    auto* manager = static_cast<PelmoButtonManager*>(object.get());
    EXPECT_EQ(manager->hSpacing + manager->vSpacing + manager->marginLeft + manager->marginTop +
                  manager->marginRight + manager->marginBottom,
              0);
}

}  // namespace
