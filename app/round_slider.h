// PelmoRoundSliderCtrl: a trackbar drawn as a round knob. The range is spread over a full
// circle, a small shaded disc marks the position and the position is printed in the
// middle. The trackbar keeps the range and the position; this class paints, takes the
// mouse and the keys, and posts the usual WM_HSCROLL notices to its parent.
#pragma once

#include "platform/fw/afxcmn.h"
#include "platform/fw/cstring.h"
#include "platform/fw/gdiobj.h"

class PelmoRoundSliderCtrl : public CSliderCtrl {
    DECLARE_DYNAMIC(PelmoRoundSliderCtrl)

public:
    PelmoRoundSliderCtrl();
    ~PelmoRoundSliderCtrl() override;

    // The position text: the format with the position in place of its "%ld".
    virtual void SetFormat(const CString& newFormat) { format = newFormat; }
    virtual CString GetFormat() const { return format; }
    virtual CString GetPositionText() const;
    // Plain accessors: they neither redraw nor recompute the geometry.
    virtual void SetKnobRadius(int r) { knobRadius = r; }
    virtual int GetKnobRadius() const { return knobRadius; }
    // Degrees clockwise from the top at which the range minimum lies.
    virtual void SetZeroAngle(int degrees) { zeroAngle = degrees; }
    virtual int GetZeroAngle() const { return zeroAngle; }
    virtual void SetInverseDirection(BOOL inverse) { inverseDirection = inverse; }
    virtual BOOL GetInverseDirection() const { return inverseDirection; }
    // Square dial in the client area's top-left corner; the position goes back to 0, so
    // set it after the geometry.
    virtual void RecalcLayout();
    // Sets the position from a point of the client area; TRUE if the position changed.
    virtual BOOL SetPositionFromPoint(CPoint point);
    // Posts WM_HSCROLL (code, position) to the parent.
    virtual void NotifyParent(UINT code);

    // TRUE: the knob runs inside the dial; FALSE: on the rim of a sunken ring. Call
    // RecalcLayout afterwards.
    void SetKnobInside(BOOL inside) { knobInside = inside; }
    // A character height of h pixels; redraws at once.
    void SetFontHeight(int h);
    void SetFontName(const CString& name);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    void PreSubclassWindow() override;

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg void OnNcPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
    DECLARE_MESSAGE_MAP()

private:
    void Initialise();
    void RecreateFont();
    // Where the knob's centre lies for the current position.
    CPoint KnobCentre(int min, int max) const;

    int centreX;
    int centreY;
    int radius;
    CRgn hitRegion;
    int zeroAngle;
    BOOL inverseDirection;
    CString format;
    int knobRadius;
    BOOL dragging;
    BOOL changed;
    BOOL knobInside;
    LOGFONTA logFont;
    CFont font;
    COLORREF textColour;
    COLORREF backgroundColour;
    CBrush knobBrush;
    CBrush brush2;
    CBrush brush3;
};
