#include "platform/fw/afxcmn.h"

#include "platform/controls/controls.h"

IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

namespace {

// The classes exist before the first control is made, whoever makes it.
BOOL CreateControl(CWnd* wnd, LPCTSTR cls, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    RegisterControlClasses();
    return wnd->Create(cls, "", style, rect, parent, id);
}

}  // namespace

// ---- up-down ------------------------------------------------------------------------------

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateControl(this, UPDOWN_CLASSA, style, rect, parent, id);
}

DWORD CSpinButtonCtrl::GetRange() const { return static_cast<DWORD>(Send(UDM_GETRANGE)); }

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
    DWORD r = GetRange();
    lower = static_cast<short>(HIWORD(r));
    upper = static_cast<short>(LOWORD(r));
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    Send(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
}

int CSpinButtonCtrl::GetPos() const { return static_cast<int>(Send(UDM_GETPOS)); }

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    return FromHandle(
        reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(HwndOf(buddy)))));
}

CWnd* CSpinButtonCtrl::GetBuddy() const {
    return FromHandle(reinterpret_cast<HWND>(Send(UDM_GETBUDDY)));
}

UINT CSpinButtonCtrl::GetAccel(int count, UDACCEL* accel) const {
    return static_cast<UINT>(
        Send(UDM_GETACCEL, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(accel)));
}

UINT CSpinButtonCtrl::GetBase() const { return static_cast<UINT>(Send(UDM_GETBASE)); }

// ---- trackbar -----------------------------------------------------------------------------

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateControl(this, TRACKBAR_CLASSA, style, rect, parent, id);
}

// ---- list view ------------------------------------------------------------------------------

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateControl(this, WC_LISTVIEWA, style, rect, parent, id);
}

int CListCtrl::InsertColumn(int col, const LVCOLUMN* column) {
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNA, col, reinterpret_cast<LPARAM>(column)));
}

int CListCtrl::InsertColumn(int col, LPCTSTR heading, int format, int width, int subItem) {
    LVCOLUMNA c{};
    c.mask = LVCF_TEXT | LVCF_FMT;
    c.fmt = format;
    c.pszText = const_cast<LPTSTR>(heading);
    if (width != -1) {
        c.mask |= LVCF_WIDTH;
        c.cx = width;
    }
    if (subItem != -1) {
        c.mask |= LVCF_SUBITEM;
        c.iSubItem = subItem;
    }
    return InsertColumn(col, &c);
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() {
    HWND h = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    if (!h) return nullptr;
    // The header object is the list's own; attach it once.
    if (m_header.GetSafeHwnd() != h) {
        if (m_header.GetSafeHwnd()) m_header.Detach();
        if (!m_header.Attach(h)) return static_cast<CHeaderCtrl*>(FromHandle(h));
    }
    return &m_header;
}

int CListCtrl::InsertItem(int item, LPCTSTR text) {
    return InsertItem(LVIF_TEXT, item, text, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(int item, LPCTSTR text, int image) {
    return InsertItem(LVIF_TEXT | LVIF_IMAGE, item, text, 0, 0, image, 0);
}

int CListCtrl::InsertItem(UINT mask, int item, LPCTSTR text, UINT state, UINT stateMask, int image,
                          LPARAM lParam) {
    LVITEMA it{};
    it.mask = mask;
    it.iItem = item;
    it.pszText = const_cast<LPTSTR>(text);
    it.state = state;
    it.stateMask = stateMask;
    it.iImage = image;
    it.lParam = lParam;
    return InsertItem(&it);
}

BOOL CListCtrl::SetItem(int item, int subItem, UINT mask, LPCTSTR text, int image, UINT state,
                        UINT stateMask, LPARAM lParam) {
    LVITEMA it{};
    it.mask = mask;
    it.iItem = item;
    it.iSubItem = subItem;
    it.pszText = const_cast<LPTSTR>(text);
    it.iImage = image;
    it.state = state;
    it.stateMask = stateMask;
    it.lParam = lParam;
    return SetItem(&it);
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
    LVITEMA it{};
    it.iSubItem = subItem;
    it.pszText = const_cast<LPTSTR>(text);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTA, item, reinterpret_cast<LPARAM>(&it)));
}

int CListCtrl::GetItemText(int item, int subItem, LPTSTR buffer, int size) const {
    LVITEMA it{};
    it.iSubItem = subItem;
    it.pszText = buffer;
    it.cchTextMax = size;
    return static_cast<int>(Send(LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(&it)));
}

CString CListCtrl::GetItemText(int item, int subItem) const {
    // Grows until the text fits, as texts have no limit here.
    for (int size = 256;; size *= 4) {
        CString s;
        LPTSTR buf = s.GetBuffer(size);
        int n = GetItemText(item, subItem, buf, size);
        s.ReleaseBuffer(n);
        if (n < size - 1 || size > (1 << 24)) return s;
    }
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
    return SetItem(item, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(data));
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = item;
    GetItem(&it);
    return static_cast<DWORD_PTR>(it.lParam);
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
    LVITEMA it{};
    it.state = state;
    it.stateMask = mask;
    return SetItemState(item, &it);
}

BOOL CListCtrl::SetItemState(int item, LVITEM* item_) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(item_)));
}

BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT code) const {
    if (!rect) return FALSE;
    rect->left = static_cast<LONG>(code);
    return static_cast<BOOL>(Send(LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(rect)));
}

BOOL CListCtrl::GetSubItemRect(int item, int subItem, int code, CRect& rect) const {
    rect.left = code;
    rect.top = subItem;
    return static_cast<BOOL>(Send(LVM_GETSUBITEMRECT, item, reinterpret_cast<LPARAM>(&rect)));
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const {
    LVHITTESTINFO hit{};
    hit.pt = point;
    int r = static_cast<int>(Send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (flags) *flags = hit.flags;
    return r;
}

CWnd* CListCtrl::EditLabel(int item) {
    return FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_EDITLABELA, item)));
}

CWnd* CListCtrl::GetEditControl() const {
    return FromHandle(reinterpret_cast<HWND>(Send(LVM_GETEDITCONTROL)));
}

// ---- date-time picker ---------------------------------------------------------------------

BOOL CDateTimeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateControl(this, DATETIMEPICK_CLASSA, style, rect, parent, id);
}

DWORD CDateTimeCtrl::GetTime(CTime& time) const {
    SYSTEMTIME st{};
    DWORD r = GetTime(&st);
    if (r == GDT_VALID)
        time = CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return r;
}

BOOL CDateTimeCtrl::SetTime(const CTime* time) {
    if (!time) return SetTime(static_cast<LPSYSTEMTIME>(nullptr));
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(time->GetYear());
    st.wMonth = static_cast<WORD>(time->GetMonth());
    st.wDay = static_cast<WORD>(time->GetDay());
    st.wHour = static_cast<WORD>(time->GetHour());
    st.wMinute = static_cast<WORD>(time->GetMinute());
    st.wSecond = static_cast<WORD>(time->GetSecond());
    return SetTime(&st);
}

// ---- list box and combo box -----------------------------------------------------------------

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateControl(this, "ListBox", style, rect, parent, id);
}

void CListBox::GetText(int index, CString& text) const {
    int n = GetTextLen(index);
    if (n < 0) {
        text.Empty();
        return;
    }
    LPTSTR buf = text.GetBuffer(n + 1);
    GetText(index, buf);
    text.ReleaseBuffer(n);
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateControl(this, "ComboBox", style, rect, parent, id);
}

void CComboBox::GetLBText(int index, CString& text) const {
    int n = GetLBTextLen(index);
    if (n < 0) {
        text.Empty();
        return;
    }
    LPTSTR buf = text.GetBuffer(n + 1);
    GetLBText(index, buf);
    text.ReleaseBuffer(n);
}
