// The list box's state and message handling, shared with the combo box, whose
// drop-down list is a list box in a pop-up window.
#pragma once

#include <string>
#include <vector>

#include "platform/user/window_api.h"

namespace pelmo::controls {

struct LbItem {
    std::string text;
    LPARAM data = 0;
    bool selected = false;  // multiple selection only
};

struct ListBox {
    HWND hwnd = nullptr;
    HWND owner = nullptr;  // the combo box, for a drop-down list
    HFONT font = nullptr;
    std::vector<LbItem> items;
    int cur = -1;    // the selection (single selection)
    int caret = -1;  // the focused item
    int top = 0;
    int itemHeight = 13;
    bool redraw = true;
    bool wantsScroll = false;
    bool scrollShown = false;
};

// A drop-down list tells its combo box (wParam: LBN_SELCHANGE ...).
constexpr UINT kComboListNotify = WM_USER + 0x7F10;

LRESULT ListBoxMessage(ListBox& b, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
int ListBoxItemAt(const ListBox& b, POINT client);
void ListBoxSelect(ListBox& b, int index, bool notify);

}  // namespace pelmo::controls
