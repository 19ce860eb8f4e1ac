// The framework's control wrappers over the real controls: what the program calls on
// CSliderCtrl, CSpinButtonCtrl, CListCtrl (as PelmoListCtrl uses it), CDateTimeCtrl,
// CComboBox and CListBox reaches the control and comes back.
#include <gtest/gtest.h>

#include "platform/controls/controls.h"
#include "platform/display/display.h"
#include "platform/fw/afxcmn.h"

namespace {

class Knob : public CSliderCtrl {
    DECLARE_DYNAMIC(Knob)
};
IMPLEMENT_DYNAMIC(Knob, CSliderCtrl)

class AfxCmnTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterControlClasses());
        ASSERT_TRUE(parent.CreateEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                    nullptr));
    }
    pelmo::display::ScopedHeadlessDisplay screen;
    CWnd parent;
};

TEST_F(AfxCmnTest, SliderAndSpin) {
    Knob slider;
    ASSERT_TRUE(
        slider.Create(TBS_NOTICKS | TBS_BOTH | WS_VISIBLE, CRect(10, 10, 76, 75), &parent, 1021));
    EXPECT_TRUE(slider.IsKindOf(RUNTIME_CLASS(CSliderCtrl)));
    slider.SetRange(0, 359, FALSE);
    slider.SetLineSize(1);
    slider.SetPageSize(10);
    slider.SetPos(400);
    int lo, hi;
    slider.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 359);
    EXPECT_EQ(slider.GetPos(), 359);
    EXPECT_EQ(slider.GetPageSize(), 10);

    CSpinButtonCtrl spin;
    ASSERT_TRUE(
        spin.Create(UDS_HORZ | UDS_ARROWKEYS | WS_VISIBLE, CRect(100, 10, 140, 24), &parent, 1004));
    spin.GetRange(lo, hi);
    EXPECT_EQ(lo, 100);
    EXPECT_EQ(hi, 0);
    spin.SetRange(-5, 5);
    spin.SetPos(3);
    EXPECT_EQ(LOWORD(spin.GetPos()), 3);
    spin.GetRange32(lo, hi);
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, 5);
}

TEST_F(AfxCmnTest, ListCtrlAsTheChannelsDialogUsesIt) {
    CListCtrl list;
    ASSERT_TRUE(list.Create(LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS | WS_VISIBLE,
                            CRect(10, 10, 290, 200), &parent, 1029));
    EXPECT_EQ(list.InsertColumn(0, "Name", LVCFMT_LEFT, 75, 0), 0);
    EXPECT_EQ(list.InsertColumn(1, "Channel", LVCFMT_LEFT, 25, 1), 1);
    EXPECT_EQ(list.InsertColumn(2, "Frequency", LVCFMT_RIGHT, 75, 2), 2);
    ASSERT_TRUE(list.GetHeaderCtrl());
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 3);
    list.SetItemCount(1);
    LVITEM it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
    it.iItem = 0;
    it.pszText = const_cast<char*>("BBC");
    it.state = 0x1000;
    it.stateMask = 0xF000;
    EXPECT_EQ(list.InsertItem(&it), 0);
    EXPECT_TRUE(list.SetItemText(0, 2, "175,000,000"));
    EXPECT_EQ(list.GetItemText(0, 2), CString("175,000,000"));
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
    EXPECT_EQ(list.GetItemState(0, LVIS_STATEIMAGEMASK), 0x1000u);
    CRect r;
    EXPECT_TRUE(list.GetItemRect(0, &r, LVIR_BOUNDS));
    EXPECT_GT(r.Height(), 0);
    list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    EXPECT_GT(list.GetColumnWidth(1), 25);
    EXPECT_TRUE(list.Scroll(CSize(0, r.Height() - 1)));
    EXPECT_EQ(list.GetTopIndex(), 0);  // one row only: nothing to scroll
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(AfxCmnTest, DateTimeWithCTimeAndTheListControls) {
    CDateTimeCtrl dt;
    ASSERT_TRUE(dt.Create(DTS_TIMEFORMAT | DTS_UPDOWN | DTS_RIGHTALIGN | WS_VISIBLE,
                          CRect(10, 10, 110, 30), &parent, 1024));
    CTime when(2026, 12, 24, 20, 15, 0);
    EXPECT_TRUE(dt.SetTime(&when));
    CTime back;
    EXPECT_EQ(dt.GetTime(back), static_cast<DWORD>(GDT_VALID));
    EXPECT_EQ(back.GetTime(), when.GetTime());

    CComboBox combo;
    ASSERT_TRUE(combo.Create(CBS_DROPDOWNLIST | WS_VSCROLL | WS_VISIBLE, CRect(10, 40, 200, 140),
                             &parent, 1136));
    combo.AddString("PelmoCCD Files (*.avi)");
    combo.AddString("All Files (*.*)");
    combo.SetCurSel(1);
    CString text;
    combo.GetLBText(combo.GetCurSel(), text);
    EXPECT_EQ(text, CString("All Files (*.*)"));

    CListBox box;
    ASSERT_TRUE(
        box.Create(LBS_NOTIFY | LBS_SORT | WS_VISIBLE, CRect(10, 80, 200, 180), &parent, 1120));
    box.AddString("b");
    box.AddString("a");
    box.GetText(0, text);
    EXPECT_EQ(text, CString("a"));
    EXPECT_EQ(box.FindStringExact(-1, "B"), 1);
}

}  // namespace
