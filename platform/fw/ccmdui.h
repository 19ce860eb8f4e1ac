// The update of one command's user interface (here: one control of a dialog): the update
// handlers (ON_UPDATE_COMMAND_UI) enable it, check it or set its text through this object.
#pragma once

#include "platform/fw/cmdtarget.h"

class CWnd;

class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    // On a control: enabling changes its state only when it differs; disabling the
    // focused control first moves the focus on to the next one.
    virtual void Enable(BOOL on = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate; for buttons only.
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
    // The window text, set only when it differs (no flicker on every idle pass).
    virtual void SetText(LPCTSTR text);
    // Lets the search for another handler go on after this one.
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Looks for the update handler in target; without one, disables the control when
    // disableIfNoHandler and target has no command handler for it either.
    void DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CWnd* m_pOther = nullptr;  // the control
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;
};
