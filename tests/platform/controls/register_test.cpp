#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/controls/controls.h"

TEST(RegisterControlClasses, RegistersEveryClassOnceFromAnyThread) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([] { EXPECT_TRUE(RegisterControlClasses()); });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(RegisterControlClasses());
    for (const char* name : {"Button", "Static", "Edit", "button", "EDIT"}) {
        WNDCLASSA wc{};
        EXPECT_TRUE(GetClassInfoA(nullptr, name, &wc)) << name;
    }
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&icc));
    icc.dwSize = 0;
    EXPECT_FALSE(InitCommonControlsEx(&icc));
}
