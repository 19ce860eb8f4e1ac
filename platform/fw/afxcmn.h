// The framework's wrappers of the common controls and the list controls: each is a CWnd
// whose operations are the control's messages, named as the program calls them.
#pragma once

#include "platform/controls/commctrl.h"
#include "platform/fw/cpoint.h"
#include "platform/fw/cstring.h"
#include "platform/fw/ctime.h"
#include "platform/fw/cwnd.h"

// ---- up-down ----------------------------------------------------------------------------
class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The platform's order: lower first (the down arrow's end), then upper.
    void SetRange(short lower, short upper) {
        SendMessage(UDM_SETRANGE, 0, MAKELPARAM(upper, lower));
    }
    void SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, lower, upper); }
    DWORD GetRange() const;
    void GetRange(int& lower, int& upper) const;
    void GetRange32(int& lower, int& upper) const;
    int SetPos(int pos) {
        return static_cast<short>(LOWORD(SendMessage(UDM_SETPOS, 0, MAKELPARAM(pos, 0))));
    }
    // The position in the low word; a non-zero high word when the buddy's text is none.
    int GetPos() const;
    CWnd* SetBuddy(CWnd* buddy);
    CWnd* GetBuddy() const;
    BOOL SetAccel(int count, UDACCEL* accel) {
        return static_cast<BOOL>(
            SendMessage(UDM_SETACCEL, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(accel)));
    }
    UINT GetAccel(int count, UDACCEL* accel) const;
    int SetBase(int base) { return static_cast<int>(SendMessage(UDM_SETBASE, base)); }
    UINT GetBase() const;

private:
    LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) const {
        return ::SendMessageA(m_hWnd, m, w, l);
    }
};

// ---- trackbar ---------------------------------------------------------------------------
class CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetLineSize() const { return static_cast<int>(Send(TBM_GETLINESIZE)); }
    int SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
    int GetPageSize() const { return static_cast<int>(Send(TBM_GETPAGESIZE)); }
    int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
    int GetRangeMax() const { return static_cast<int>(Send(TBM_GETRANGEMAX)); }
    int GetRangeMin() const { return static_cast<int>(Send(TBM_GETRANGEMIN)); }
    void GetRange(int& min, int& max) const {
        min = GetRangeMin();
        max = GetRangeMax();
    }
    void SetRangeMin(int min, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMIN, redraw, min); }
    void SetRangeMax(int max, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMAX, redraw, max); }
    void SetRange(int min, int max, BOOL redraw = FALSE) {
        SendMessage(TBM_SETRANGE, redraw, MAKELPARAM(min, max));
    }
    int GetPos() const { return static_cast<int>(Send(TBM_GETPOS)); }
    // Redraws, as the framework's SetPos always has.
    void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
    void GetThumbRect(LPRECT rect) const {
        Send(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(rect));
    }
    void GetChannelRect(LPRECT rect) const {
        Send(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(rect));
    }
    BOOL SetTic(int pos) { return static_cast<BOOL>(SendMessage(TBM_SETTIC, 0, pos)); }
    void SetTicFreq(int freq) { SendMessage(TBM_SETTICFREQ, freq); }
    UINT GetNumTics() const { return static_cast<UINT>(Send(TBM_GETNUMTICS)); }
    void ClearTics(BOOL redraw = FALSE) { SendMessage(TBM_CLEARTICS, redraw); }
    void SetSelection(int min, int max) { SendMessage(TBM_SETSEL, FALSE, MAKELPARAM(min, max)); }
    void GetSelection(int& min, int& max) const {
        min = static_cast<int>(Send(TBM_GETSELSTART));
        max = static_cast<int>(Send(TBM_GETSELEND));
    }
    void ClearSel(BOOL redraw = FALSE) { SendMessage(TBM_CLEARSEL, redraw); }

private:
    LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) const {
        return ::SendMessageA(m_hWnd, m, w, l);
    }
};

// ---- header -----------------------------------------------------------------------------
class CHeaderCtrl : public CWnd {
    DECLARE_DYNAMIC(CHeaderCtrl)
public:
    int GetItemCount() const {
        return static_cast<int>(::SendMessageA(m_hWnd, HDM_GETITEMCOUNT, 0, 0));
    }
    BOOL GetItem(int index, HDITEM* item) const {
        return static_cast<BOOL>(
            ::SendMessageA(m_hWnd, HDM_GETITEMA, index, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(int index, HDITEM* item) {
        return static_cast<BOOL>(SendMessage(HDM_SETITEMA, index, reinterpret_cast<LPARAM>(item)));
    }
    BOOL GetItemRect(int index, LPRECT rect) const {
        return static_cast<BOOL>(
            ::SendMessageA(m_hWnd, HDM_GETITEMRECT, index, reinterpret_cast<LPARAM>(rect)));
    }
};

// ---- list view --------------------------------------------------------------------------
class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    int InsertColumn(int col, const LVCOLUMN* column);
    // width -1 leaves the control's default; subItem -1 means the column's own index.
    int InsertColumn(int col, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1,
                     int subItem = -1);
    BOOL DeleteColumn(int col) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, col)); }
    BOOL GetColumn(int col, LVCOLUMN* column) const {
        return static_cast<BOOL>(Send(LVM_GETCOLUMNA, col, reinterpret_cast<LPARAM>(column)));
    }
    BOOL SetColumn(int col, const LVCOLUMN* column) {
        return static_cast<BOOL>(
            SendMessage(LVM_SETCOLUMNA, col, reinterpret_cast<LPARAM>(column)));
    }
    int GetColumnWidth(int col) const { return static_cast<int>(Send(LVM_GETCOLUMNWIDTH, col)); }
    // cx may be LVSCW_AUTOSIZE or LVSCW_AUTOSIZE_USEHEADER.
    BOOL SetColumnWidth(int col, int cx) {
        return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, col, MAKELPARAM(cx, 0)));
    }
    CHeaderCtrl* GetHeaderCtrl();

    int InsertItem(const LVITEM* item) {
        return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(item)));
    }
    int InsertItem(int item, LPCTSTR text);
    int InsertItem(int item, LPCTSTR text, int image);
    int InsertItem(UINT mask, int item, LPCTSTR text, UINT state, UINT stateMask, int image,
                   LPARAM lParam);
    BOOL SetItem(const LVITEM* item) {
        return static_cast<BOOL>(SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(int item, int subItem, UINT mask, LPCTSTR text, int image, UINT state,
                 UINT stateMask, LPARAM lParam);
    BOOL GetItem(LVITEM* item) const {
        return static_cast<BOOL>(Send(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItemText(int item, int subItem, LPCTSTR text);
    CString GetItemText(int item, int subItem) const;
    int GetItemText(int item, int subItem, LPTSTR buffer, int size) const;
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    BOOL SetItemState(int item, UINT state, UINT mask);
    BOOL SetItemState(int item, LVITEM* item_);
    UINT GetItemState(int item, UINT mask) const {
        return static_cast<UINT>(Send(LVM_GETITEMSTATE, item, mask));
    }
    BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, item)); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    int GetItemCount() const { return static_cast<int>(Send(LVM_GETITEMCOUNT)); }
    void SetItemCount(int count) { SendMessage(LVM_SETITEMCOUNT, count); }
    int GetTopIndex() const { return static_cast<int>(Send(LVM_GETTOPINDEX)); }
    int GetCountPerPage() const { return static_cast<int>(Send(LVM_GETCOUNTPERPAGE)); }
    int GetSelectedCount() const { return static_cast<int>(Send(LVM_GETSELECTEDCOUNT)); }
    int GetNextItem(int item, int flags) const {
        return static_cast<int>(Send(LVM_GETNEXTITEM, item, flags));
    }
    BOOL GetItemRect(int item, LPRECT rect, UINT code) const;
    BOOL GetSubItemRect(int item, int subItem, int code, CRect& rect) const;
    // Report view scrolls whole rows: size.cy pixels, rounded to the nearest row.
    BOOL Scroll(CSize size) { return static_cast<BOOL>(SendMessage(LVM_SCROLL, size.cx, size.cy)); }
    BOOL EnsureVisible(int item, BOOL partialOK) {
        return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, item, partialOK));
    }
    int HitTest(CPoint point, UINT* flags = nullptr) const;
    CWnd* EditLabel(int item);
    CWnd* GetEditControl() const;
    BOOL SetBkColor(COLORREF colour) {
        return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, colour));
    }
    COLORREF GetBkColor() const { return static_cast<COLORREF>(Send(LVM_GETBKCOLOR)); }
    BOOL SetTextColor(COLORREF colour) {
        return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, colour));
    }
    BOOL SetTextBkColor(COLORREF colour) {
        return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, colour));
    }
    int GetStringWidth(LPCTSTR text) const {
        return static_cast<int>(Send(LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text)));
    }
    BOOL RedrawItems(int first, int last) {
        return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, first, last));
    }
    BOOL Update(int item) { return static_cast<BOOL>(SendMessage(LVM_UPDATE, item)); }
    DWORD SetExtendedStyle(DWORD style) {
        return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style));
    }
    DWORD GetExtendedStyle() const {
        return static_cast<DWORD>(Send(LVM_GETEXTENDEDLISTVIEWSTYLE));
    }

private:
    LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) const {
        return ::SendMessageA(m_hWnd, m, w, l);
    }
    CHeaderCtrl m_header;
};

// ---- date-time picker --------------------------------------------------------------------
class CDateTimeCtrl : public CWnd {
    DECLARE_DYNAMIC(CDateTimeCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // GDT_VALID, GDT_NONE or GDT_ERROR.
    DWORD GetTime(CTime& time) const;
    DWORD GetTime(LPSYSTEMTIME time) const {
        return static_cast<DWORD>(
            ::SendMessageA(m_hWnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(time)));
    }
    BOOL SetTime(const CTime* time);
    BOOL SetTime(const CTime& time) { return SetTime(&time); }
    BOOL SetTime(LPSYSTEMTIME time) {
        return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, time ? GDT_VALID : GDT_NONE,
                                             reinterpret_cast<LPARAM>(time)));
    }
    BOOL SetFormat(LPCTSTR format) {
        return static_cast<BOOL>(SendMessage(DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(format)));
    }
};

// ---- list box and combo box ---------------------------------------------------------------
class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int AddString(LPCTSTR text) {
        return static_cast<int>(SendMessage(LB_ADDSTRING, 0, Str(text)));
    }
    int InsertString(int index, LPCTSTR text) {
        return static_cast<int>(SendMessage(LB_INSERTSTRING, index, Str(text)));
    }
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(Send(LB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(Send(LB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, index)); }
    int GetText(int index, LPTSTR buffer) const {
        return static_cast<int>(Send(LB_GETTEXT, index, reinterpret_cast<LPARAM>(buffer)));
    }
    void GetText(int index, CString& text) const;
    int GetTextLen(int index) const { return static_cast<int>(Send(LB_GETTEXTLEN, index)); }
    DWORD_PTR GetItemData(int index) const {
        return static_cast<DWORD_PTR>(Send(LB_GETITEMDATA, index));
    }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(SendMessage(LB_SETITEMDATA, index, static_cast<LPARAM>(data)));
    }
    int FindString(int after, LPCTSTR text) const {
        return static_cast<int>(Send(LB_FINDSTRING, static_cast<WPARAM>(after), Str(text)));
    }
    int FindStringExact(int after, LPCTSTR text) const {
        return static_cast<int>(Send(LB_FINDSTRINGEXACT, static_cast<WPARAM>(after), Str(text)));
    }
    int SelectString(int after, LPCTSTR text) {
        return static_cast<int>(
            SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(after), Str(text)));
    }
    int GetTopIndex() const { return static_cast<int>(Send(LB_GETTOPINDEX)); }
    int SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, index)); }
    int GetItemHeight(int index) const { return static_cast<int>(Send(LB_GETITEMHEIGHT, index)); }
    int GetSel(int index) const { return static_cast<int>(Send(LB_GETSEL, index)); }
    int SetSel(int index, BOOL select = TRUE) {
        return static_cast<int>(SendMessage(LB_SETSEL, select, index));
    }

private:
    LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) const {
        return ::SendMessageA(m_hWnd, m, w, l);
    }
    static LPARAM Str(LPCTSTR s) { return reinterpret_cast<LPARAM>(s); }
};

class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int AddString(LPCTSTR text) {
        return static_cast<int>(SendMessage(CB_ADDSTRING, 0, Str(text)));
    }
    int InsertString(int index, LPCTSTR text) {
        return static_cast<int>(SendMessage(CB_INSERTSTRING, index, Str(text)));
    }
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(Send(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(Send(CB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, index)); }
    int GetLBText(int index, LPTSTR buffer) const {
        return static_cast<int>(Send(CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(buffer)));
    }
    void GetLBText(int index, CString& text) const;
    int GetLBTextLen(int index) const { return static_cast<int>(Send(CB_GETLBTEXTLEN, index)); }
    DWORD_PTR GetItemData(int index) const {
        return static_cast<DWORD_PTR>(Send(CB_GETITEMDATA, index));
    }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(SendMessage(CB_SETITEMDATA, index, static_cast<LPARAM>(data)));
    }
    int FindString(int after, LPCTSTR text) const {
        return static_cast<int>(Send(CB_FINDSTRING, static_cast<WPARAM>(after), Str(text)));
    }
    int FindStringExact(int after, LPCTSTR text) const {
        return static_cast<int>(Send(CB_FINDSTRINGEXACT, static_cast<WPARAM>(after), Str(text)));
    }
    int SelectString(int after, LPCTSTR text) {
        return static_cast<int>(
            SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(after), Str(text)));
    }
    void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
    BOOL GetDroppedState() const { return static_cast<BOOL>(Send(CB_GETDROPPEDSTATE)); }
    int GetItemHeight(int index) const { return static_cast<int>(Send(CB_GETITEMHEIGHT, index)); }

private:
    LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) const {
        return ::SendMessageA(m_hWnd, m, w, l);
    }
    static LPARAM Str(LPCTSTR s) { return reinterpret_cast<LPARAM>(s); }
};
