// The date-time picker as the Recording Timer dialog uses it (time format, up-down,
// right-aligned): DTM round trips, field selection and editing by arrows, the
// up-down and typed digits, with the date part untouched.
#include "tests/platform/controls/common_test_support.h"

using namespace cctest;

namespace {

class DateTimeTest : public ControlTest {
protected:
    HWND MakePicker() {
        dt = Make(DATETIMEPICK_CLASSA, DTS_TIMEFORMAT | DTS_UPDOWN | DTS_RIGHTALIGN | WS_TABSTOP,
                  20, 20, 110, 22, 1024);
        SYSTEMTIME st{2026, 12, 0, 24, 13, 45, 30, 0};
        EXPECT_TRUE(SendMessageA(dt, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)));
        return dt;
    }
    SYSTEMTIME Get() {
        SYSTEMTIME st{};
        EXPECT_EQ(SendMessageA(dt, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), GDT_VALID);
        return st;
    }
    std::string Text() {
        char buf[64];
        GetWindowTextA(dt, buf, sizeof buf);
        return buf;
    }
    HWND dt = nullptr;
};

TEST_F(DateTimeTest, RoundTripAndRefusedValues) {
    MakePicker();
    SYSTEMTIME st = Get();
    EXPECT_EQ(st.wYear, 2026);
    EXPECT_EQ(st.wMonth, 12);
    EXPECT_EQ(st.wDay, 24);
    EXPECT_EQ(st.wDayOfWeek, 4);  // a Thursday
    EXPECT_EQ(st.wHour, 13);
    EXPECT_EQ(st.wMinute, 45);
    EXPECT_EQ(st.wSecond, 30);
    EXPECT_EQ(Text(), "13:45:30");
    for (SYSTEMTIME bad :
         {SYSTEMTIME{2026, 13, 0, 1, 0, 0, 0, 0}, SYSTEMTIME{2026, 2, 0, 29, 0, 0, 0, 0},
          SYSTEMTIME{2026, 1, 0, 1, 24, 0, 0, 0}}) {
        EXPECT_FALSE(
            SendMessageA(dt, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)));
    }
    EXPECT_EQ(Text(), "13:45:30");
    Shot("datetime");
}

TEST_F(DateTimeTest, FieldsChangeByArrowsDigitsAndTheUpDown) {
    MakePicker();
    SetFocus(dt);
    host.events.clear();
    struct Step {
        const char* keys;  // 'U' up, 'D' down, 'L' left, 'R' right, digits typed
        const char* shown;
    } steps[] = {
        {"U", "14:45:30"}, {"R", "14:45:30"},   {"DD", "14:43:30"},       {"07", "14:07:30"},
        {"9", "14:07:09"}, {"LLU", "15:07:09"}, {"UUUUUUUU", "23:07:09"}, {"U", "00:07:09"},
        {"D", "23:07:09"}, {"R5", "23:05:09"},  {"7", "23:57:09"},
    };
    for (const Step& s : steps) {
        for (const char* k = s.keys; *k; ++k) {
            switch (*k) {
                case 'U': Key(VK_UP); break;
                case 'D': Key(VK_DOWN); break;
                case 'L': Key(VK_LEFT); break;
                case 'R': Key(VK_RIGHT); break;
                default: Key(static_cast<UINT>(*k));
            }
        }
        EXPECT_EQ(Text(), s.shown) << s.keys;
    }
    EXPECT_FALSE(host.Of(WM_NOTIFY, DTN_DATETIMECHANGE).empty());
    // The up-down steps the selected field (the seconds now).
    HWND ud = GetWindow(dt, GW_CHILD);
    ASSERT_TRUE(ud);
    RECT r;
    GetClientRect(ud, &r);
    Click(ud, r.right / 2, 2);
    EXPECT_EQ(Text(), "23:57:10");
    Click(ud, r.right / 2, r.bottom - 2);
    Click(ud, r.right / 2, r.bottom - 2);
    EXPECT_EQ(Text(), "23:57:08");
    // A click on the hours selects them.
    Click(dt, 4, 8);
    Key(VK_UP);
    EXPECT_EQ(Text(), "00:57:08");
    SYSTEMTIME st = Get();
    EXPECT_EQ(st.wYear, 2026);  // wrapping the hours never moves the date
    EXPECT_EQ(st.wMonth, 12);
    EXPECT_EQ(st.wDay, 24);
}

}  // namespace
