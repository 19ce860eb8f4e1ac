#include "app/button_manager.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(PelmoButtonManager, CCmdTarget)

PelmoButtonManager::PelmoButtonManager()
    : hSpacing(0),
      vSpacing(0),
      marginLeft(0),
      marginTop(0),
      marginRight(0),
      marginBottom(0),
      container(nullptr) {}

PelmoButtonManager::~PelmoButtonManager() { controls.RemoveAll(); }

int PelmoButtonManager::WidthOf(CWnd* control) {
    RECT r;
    control->GetWindowRect(&r);
    return r.right - r.left;
}

int PelmoButtonManager::HeightOf(CWnd* control) {
    RECT r;
    control->GetWindowRect(&r);
    return r.bottom - r.top;
}

int PelmoButtonManager::AddControl(CWnd* control, const SIZE* size) {
    if (control->GetDlgCtrlID() == 0 && container != nullptr) {
        // One above the largest ID among the container's children, compared unsigned;
        // the "no ID" value 0xFFFFFFFF does not count.
        DWORD largest = 0;
        for (HWND child = ::GetWindow(container->GetSafeHwnd(), GW_CHILD); child != nullptr;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            const DWORD id = static_cast<DWORD>(::GetDlgCtrlID(child));
            if (id != 0xFFFFFFFFu) largest = std::max(largest, id);
        }
        control->SetDlgCtrlID(static_cast<int>(largest + 1));
    }
    control->SetParent(container);
    if (size != nullptr)
        control->SetWindowPos(nullptr, 0, 0, size->cx, size->cy,
                              SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    controls.Add(control);
    return control->GetDlgCtrlID();
}

void PelmoButtonManager::Arrange(int orientation, int horizontal, int vertical) {
    const int n = static_cast<int>(controls.GetSize());
    if (container == nullptr || n == 0) return;
    RECT frame;
    container->GetWindowRect(&frame);
    const int W = frame.right - frame.left, H = frame.bottom - frame.top;
    auto place = [](CWnd* control, int x, int y) {
        control->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };

    if (orientation == 0) {
        int total = (n - 1) * hSpacing;
        for (int i = 0; i < n; ++i) total += WidthOf(ControlAt(i));
        int x = 0;
        switch (horizontal) {
            case 0: x = marginLeft; break;
            case 1: x = W - marginRight - marginLeft - total; break;
            case 2: x = marginLeft + (W - marginRight - marginLeft - total) / 2; break;
        }
        for (int i = 0; i < n; ++i) {
            CWnd* control = ControlAt(i);
            const int h = HeightOf(control);
            int y = 0;
            switch (vertical) {
                case 0: y = marginTop; break;
                case 1: y = H - h - marginBottom; break;
                case 2: y = marginTop + (H - marginTop - marginBottom - h) / 2; break;
            }
            place(control, x, y);
            x = x + WidthOf(control) + hSpacing;
        }
        return;
    }
    if (orientation != 1) return;

    int maxW = 0, sumH = 0;
    for (int i = 0; i < n; ++i) {
        maxW = std::max(maxW, WidthOf(ControlAt(i)));
        sumH += HeightOf(ControlAt(i));
    }
    int y = 0;
    if (vertical == 0) y = marginTop;
    if (vertical == 1) y = H - (n - 1) * vSpacing - marginBottom - sumH - HeightOf(ControlAt(0));
    for (int i = 0; i < n; ++i) {
        CWnd* control = ControlAt(i);
        const int w = WidthOf(control), h = HeightOf(control);
        int x = 0;
        switch (horizontal) {
            case 0: x = marginLeft; break;
            case 1: x = W - n * hSpacing - marginRight - maxW; break;
            case 2: x = marginLeft + (W - marginLeft - marginRight - w) / 2; break;
        }
        int at = 0;
        switch (vertical) {
            case 0:
                at = y;
                y = y + h + vSpacing;
                break;
            case 1:
                y = y + h + vSpacing;
                at = y;
                break;
            case 2: at = (H - h) / 2; break;
        }
        place(control, x, at);
    }
}
