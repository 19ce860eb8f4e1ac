// The message-map dispatch: finds the entry of a window message in the map chain and
// calls its handler with the parameters cracked for the entry's signature.
#include "platform/fw/cdc.h"
#include "platform/fw/cwnd.h"

namespace {

template <class Pmf>
Pmf As(AFX_PMSG pfn) {
    return AfxFromPmsg<Pmf>(pfn);
}

// A registered message's entry: the id lives in the variable the entry points to.
const AFX_MSGMAP_ENTRY* FindRegistered(const AFX_MSGMAP* map, UINT message) {
    for (; map != nullptr; map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
            if (e->nMessage == 0xC000 && *reinterpret_cast<const UINT*>(e->nSig) == message)
                return e;
        }
    }
    return nullptr;
}

short Low(LPARAM value) { return static_cast<short>(LOWORD(static_cast<DWORD>(value))); }
short High(LPARAM value) { return static_cast<short>(HIWORD(static_cast<DWORD>(value))); }

}  // namespace

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* resultOut) {
    LRESULT result = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        if (resultOut != nullptr) *resultOut = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        if (!OnNotify(wParam, lParam, &result)) return FALSE;
        if (resultOut != nullptr) *resultOut = result;
        return TRUE;
    }
    const AFX_MSGMAP* map = GetMessageMap();
    UINT ctlType = 0;
    UINT lookup = message;
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        // Every WM_CTLCOLORxxx comes to the one OnCtlColor with the kind of control.
        ctlType = message - WM_CTLCOLORMSGBOX;
        lookup = WM_CTLCOLOR;
    }
    const AFX_MSGMAP_ENTRY* entry = message >= 0xC000 && message <= 0xFFFF
                                        ? FindRegistered(map, message)
                                        : AfxFindMessageEntryInMap(map, lookup, 0, 0);
    if (entry == nullptr) return FALSE;
    const AFX_PMSG pfn = entry->pfn;
    const UINT_PTR sig = entry->nMessage == 0xC000 ? AfxSig_registered : entry->nSig;
    switch (sig) {
        case AfxSig_v_v: (this->*As<afxpmf::v_v>(pfn))(); break;
        case AfxSig_i_cs:
            result = (this->*As<afxpmf::i_cs>(pfn))(reinterpret_cast<LPCREATESTRUCT>(lParam));
            break;
        case AfxSig_b_D:
            result = (this->*As<afxpmf::b_D>(pfn))(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
            break;
        case AfxSig_v_u_pt:
            (this->*As<afxpmf::v_u_pt>(pfn))(static_cast<UINT>(wParam), CPoint(lParam));
            break;
        case AfxSig_v_u_u_u:
            (this->*As<afxpmf::v_u_u_u>(pfn))(static_cast<UINT>(wParam),
                                              LOWORD(static_cast<DWORD>(lParam)),
                                              HIWORD(static_cast<DWORD>(lParam)));
            break;
        case AfxSig_v_u: (this->*As<afxpmf::v_u>(pfn))(static_cast<UINT>(wParam)); break;
        case AfxSig_v_u_u_SB:
            // The sender is often a trackbar or up-down, not a scroll bar: the handler gets
            // its window object under the scroll bar's type, as the signature has it, and
            // casts it to what it knows the control to be.
            (this->*As<afxpmf::v_u_u_SB>(pfn))(
                LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam)),
                reinterpret_cast<CScrollBar*>(FromHandle(reinterpret_cast<HWND>(lParam))));
            break;
        case AfxSig_v_u_i_i:
            (this->*As<afxpmf::v_u_i_i>(pfn))(static_cast<UINT>(wParam), Low(lParam), High(lParam));
            break;
        case AfxSig_v_i_i: (this->*As<afxpmf::v_i_i>(pfn))(Low(lParam), High(lParam)); break;
        case AfxSig_h_v: result = reinterpret_cast<LRESULT>((this->*As<afxpmf::h_v>(pfn))()); break;
        case AfxSig_v_u_l:
            (this->*As<afxpmf::v_u_l>(pfn))(static_cast<UINT>(wParam), lParam);
            break;
        case AfxSig_b_v: result = (this->*As<afxpmf::b_v>(pfn))(); break;
        case AfxSig_v_i_dis:
            (this->*As<afxpmf::v_i_dis>(pfn))(static_cast<int>(wParam),
                                              reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
            result = TRUE;
            break;
        case AfxSig_l_w_l:
        case AfxSig_registered: result = (this->*As<afxpmf::l_w_l>(pfn))(wParam, lParam); break;
        case AfxSig_v_W:
            (this->*As<afxpmf::v_W>(pfn))(FromHandle(reinterpret_cast<HWND>(wParam)));
            break;
        case AfxSig_u_v: result = (this->*As<afxpmf::u_v>(pfn))(); break;
        case AfxSig_b_W_u_u:
            result = (this->*As<afxpmf::b_W_u_u>(pfn))(FromHandle(reinterpret_cast<HWND>(wParam)),
                                                       LOWORD(static_cast<DWORD>(lParam)),
                                                       HIWORD(static_cast<DWORD>(lParam)));
            break;
        case AfxSig_hb_D_W_u:
            result = reinterpret_cast<LRESULT>((this->*As<afxpmf::hb_D_W_u>(pfn))(
                CDC::FromHandle(reinterpret_cast<HDC>(wParam)),
                FromHandle(reinterpret_cast<HWND>(lParam)), ctlType));
            break;
        case AfxSig_v_b: (this->*As<afxpmf::v_b>(pfn))(static_cast<BOOL>(wParam)); break;
        case AfxSig_v_b_u:
            (this->*As<afxpmf::v_b_u>(pfn))(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
            break;
        case AfxSig_l_pt: result = (this->*As<afxpmf::l_pt>(pfn))(CPoint(lParam)); break;
        case AfxSig_v_W_pt:
            (this->*As<afxpmf::v_W_pt>(pfn))(FromHandle(reinterpret_cast<HWND>(wParam)),
                                             CPoint(lParam));
            break;
        default: return FALSE;
    }
    if (resultOut != nullptr) *resultOut = result;
    return TRUE;
}
