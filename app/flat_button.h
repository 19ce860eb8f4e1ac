// PelmoFlatButton: an owner-drawn push button with a flat face in the system's button
// colours; a raised edge shows while the mouse is over it, a sunken one while it is held.
#pragma once

#include "platform/fw/ctrls.h"

class PelmoFlatButton : public CButton {
public:
    PelmoFlatButton();

    void DrawItem(LPDRAWITEMSTRUCT item) override;

    // Size at which an icon set on the button (BM_SETIMAGE) is drawn, centred.
    void SetIconSize(int width, int height) {
        iconWidth = width;
        iconHeight = height;
    }

protected:
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnTimer(UINT id);
    afx_msg void OnSysColorChange();
    DECLARE_MESSAGE_MAP()

private:
    void LoadColours();
    void DrawContent(CDC* dc);
    // One look at the cursor: raises the edge on entry, flattens it on leaving. FALSE
    // when the hover timer was stopped (the message then gets no default processing).
    BOOL HoverStep();

    DWORD itemState;
    RECT itemRect;
    BOOL mouseDown;
    BOOL flat;
    int iconWidth;
    int iconHeight;
    COLORREF highlightColour;
    COLORREF shadowColour;
    COLORREF darkShadowColour;
    COLORREF faceColour;
    COLORREF grayTextColour;
    COLORREF textColour;
    BOOL hot;
};
