// PelmoButtonManager: lays a list of a window's child controls out in a row or a column
// with given margins and gaps, independent of where the dialog template put them.
#pragma once

#include "platform/fw/afx.h"
#include "platform/fw/cmdtarget.h"
#include "platform/fw/collections.h"
#include "platform/fw/cwnd.h"

class PelmoButtonManager : public CCmdTarget {
    DECLARE_DYNCREATE(PelmoButtonManager)

public:
    PelmoButtonManager();
    ~PelmoButtonManager() override;

    void SetContainer(CWnd* window) { container = window; }
    // Appends control, giving it the container as parent, a fresh ID when it has none and
    // size when one is given; returns the control's ID.
    int AddControl(CWnd* control, const SIZE* size = nullptr);
    // orientation 0 places a row, 1 a column; each placement 0 from the near margin, 1
    // against the far side, 2 centred.
    void Arrange(int orientation, int horizontal, int vertical);

    int hSpacing;
    int vSpacing;
    int marginLeft;
    int marginTop;
    int marginRight;
    int marginBottom;

private:
    static int WidthOf(CWnd* control);
    static int HeightOf(CWnd* control);
    CWnd* ControlAt(int index) const { return static_cast<CWnd*>(controls.GetAt(index)); }

    CPtrArray controls;
    CWnd* container;
};
