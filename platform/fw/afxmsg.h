// The entry macros of message maps and the handler signatures they stand for. Each
// entry records the message, its notification code and control-ID range, a signature
// number and the handler; the dispatch code (cwnd_dispatch.cpp, cmdtarget.cpp) calls the
// handler with the message's parameters cracked for that signature. The static_cast in
// each macro makes the compiler check the handler's exact signature.
#pragma once

#include <cstring>

#include "platform/fw/cmdtarget.h"
#include "platform/fw/cpoint.h"
#include "platform/user/dialog.h"

class CDC;
class CWnd;
class CCmdUI;
class CScrollBar;

enum AfxSig : UINT_PTR {
    AfxSig_none = AfxSig_end,
    AfxSig_v_v,        // void ()
    AfxSig_i_cs,       // int (LPCREATESTRUCT)
    AfxSig_b_D,        // BOOL (CDC*)
    AfxSig_v_u_pt,     // void (UINT, CPoint)
    AfxSig_v_u_u_u,    // void (UINT, UINT, UINT)
    AfxSig_v_u,        // void (UINT)
    AfxSig_v_u_u_SB,   // void (UINT, UINT, CScrollBar*)
    AfxSig_v_u_i_i,    // void (UINT, int, int)
    AfxSig_h_v,        // HCURSOR ()
    AfxSig_v_u_l,      // void (UINT, LPARAM)
    AfxSig_b_v,        // BOOL ()
    AfxSig_v_i_dis,    // void (int, LPDRAWITEMSTRUCT)
    AfxSig_l_w_l,      // LRESULT (WPARAM, LPARAM)
    AfxSig_v_W,        // void (CWnd*)
    AfxSig_u_v,        // UINT ()
    AfxSig_b_W_u_u,    // BOOL (CWnd*, UINT, UINT)
    AfxSig_hb_D_W_u,   // HBRUSH (CDC*, CWnd*, UINT)
    AfxSig_v_b,        // void (BOOL)
    AfxSig_v_b_u,      // void (BOOL, UINT)
    AfxSig_v_i_i,      // void (int, int)
    AfxSig_l_pt,       // LRESULT (CPoint)
    AfxSig_v_W_pt,     // void (CWnd*, CPoint)
    AfxSigCmd_v,       // void (): commands and control notifications
    AfxSigCmd_b,       // BOOL (): reflected notifications that may pass on
    AfxSigCmdUI,       // void (CCmdUI*)
    AfxSigNotify_v,    // void (NMHDR*, LRESULT*)
    AfxSigNotify_b,    // BOOL (NMHDR*, LRESULT*): reflected, may pass on
    AfxSig_registered  // LRESULT (WPARAM, LPARAM), message id in a variable
};

// What a WM_NOTIFY handler receives, through OnCmdMsg's pExtra.
struct AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// OnCtlColor's kinds of control (WM_CTLCOLORxxx − WM_CTLCOLORMSGBOX).
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

// Reflected messages come back to the control under these numbers.
#define WM_REFLECT_BASE 0xBC00

// Handlers of every kind are stored as AFX_PMSG, each converted from the exact type
// its signature names and converted back to that same type before the call (all are
// pointers to members of the same single-inheritance class, so they share one layout).
template <class Pmf>
AFX_PMSG AfxToPmsg(Pmf pmf) {
    static_assert(sizeof(Pmf) == sizeof(AFX_PMSG));
    AFX_PMSG stored;
    std::memcpy(&stored, &pmf, sizeof stored);
    return stored;
}
template <class Pmf>
Pmf AfxFromPmsg(AFX_PMSG stored) {
    static_assert(sizeof(Pmf) == sizeof(AFX_PMSG));
    Pmf pmf;
    std::memcpy(&pmf, &stored, sizeof pmf);
    return pmf;
}
#define PELMO_PMSG(type, fn) AfxToPmsg(static_cast<type>(&ThisClass::fn))
namespace afxpmf {
using v_v = void (CCmdTarget::*)();
using i_cs = int (CCmdTarget::*)(LPCREATESTRUCT);
using b_D = BOOL (CCmdTarget::*)(CDC*);
using v_u_pt = void (CCmdTarget::*)(UINT, CPoint);
using v_u_u_u = void (CCmdTarget::*)(UINT, UINT, UINT);
using v_u = void (CCmdTarget::*)(UINT);
using v_u_u_SB = void (CCmdTarget::*)(UINT, UINT, CScrollBar*);
using v_u_i_i = void (CCmdTarget::*)(UINT, int, int);
using h_v = HCURSOR (CCmdTarget::*)();
using v_u_l = void (CCmdTarget::*)(UINT, LPARAM);
using b_v = BOOL (CCmdTarget::*)();
using v_i_dis = void (CCmdTarget::*)(int, LPDRAWITEMSTRUCT);
using l_w_l = LRESULT (CCmdTarget::*)(WPARAM, LPARAM);
using v_W = void (CCmdTarget::*)(CWnd*);
using u_v = UINT (CCmdTarget::*)();
using b_W_u_u = BOOL (CCmdTarget::*)(CWnd*, UINT, UINT);
using hb_D_W_u = HBRUSH (CCmdTarget::*)(CDC*, CWnd*, UINT);
using v_b = void (CCmdTarget::*)(BOOL);
using v_b_u = void (CCmdTarget::*)(BOOL, UINT);
using v_i_i = void (CCmdTarget::*)(int, int);
using l_pt = LRESULT (CCmdTarget::*)(CPoint);
using v_W_pt = void (CCmdTarget::*)(CWnd*, CPoint);
using cmdui = void (CCmdTarget::*)(CCmdUI*);
using notify_v = void (CCmdTarget::*)(NMHDR*, LRESULT*);
using notify_b = BOOL (CCmdTarget::*)(NMHDR*, LRESULT*);
}  // namespace afxpmf

#define PELMO_ON_WM(msg, sig, type, fn) {msg, 0, 0, 0, sig, PELMO_PMSG(afxpmf::type, fn)},

// ---- window messages -------------------------------------------------------------------
#define ON_WM_CREATE() PELMO_ON_WM(WM_CREATE, AfxSig_i_cs, i_cs, OnCreate)
#define ON_WM_DESTROY() PELMO_ON_WM(WM_DESTROY, AfxSig_v_v, v_v, OnDestroy)
#define ON_WM_NCDESTROY() PELMO_ON_WM(WM_NCDESTROY, AfxSig_v_v, v_v, OnNcDestroy)
#define ON_WM_CLOSE() PELMO_ON_WM(WM_CLOSE, AfxSig_v_v, v_v, OnClose)
#define ON_WM_PAINT() PELMO_ON_WM(WM_PAINT, AfxSig_v_v, v_v, OnPaint)
#define ON_WM_NCPAINT() PELMO_ON_WM(WM_NCPAINT, AfxSig_v_v, v_v, OnNcPaint)
#define ON_WM_ERASEBKGND() PELMO_ON_WM(WM_ERASEBKGND, AfxSig_b_D, b_D, OnEraseBkgnd)
#define ON_WM_SYSCOLORCHANGE() PELMO_ON_WM(WM_SYSCOLORCHANGE, AfxSig_v_v, v_v, OnSysColorChange)
#define ON_WM_LBUTTONDOWN() PELMO_ON_WM(WM_LBUTTONDOWN, AfxSig_v_u_pt, v_u_pt, OnLButtonDown)
#define ON_WM_LBUTTONUP() PELMO_ON_WM(WM_LBUTTONUP, AfxSig_v_u_pt, v_u_pt, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() PELMO_ON_WM(WM_LBUTTONDBLCLK, AfxSig_v_u_pt, v_u_pt, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() PELMO_ON_WM(WM_RBUTTONDOWN, AfxSig_v_u_pt, v_u_pt, OnRButtonDown)
#define ON_WM_RBUTTONUP() PELMO_ON_WM(WM_RBUTTONUP, AfxSig_v_u_pt, v_u_pt, OnRButtonUp)
#define ON_WM_MOUSEMOVE() PELMO_ON_WM(WM_MOUSEMOVE, AfxSig_v_u_pt, v_u_pt, OnMouseMove)
#define ON_WM_KEYDOWN() PELMO_ON_WM(WM_KEYDOWN, AfxSig_v_u_u_u, v_u_u_u, OnKeyDown)
#define ON_WM_KEYUP() PELMO_ON_WM(WM_KEYUP, AfxSig_v_u_u_u, v_u_u_u, OnKeyUp)
#define ON_WM_CHAR() PELMO_ON_WM(WM_CHAR, AfxSig_v_u_u_u, v_u_u_u, OnChar)
#define ON_WM_SYSKEYDOWN() PELMO_ON_WM(WM_SYSKEYDOWN, AfxSig_v_u_u_u, v_u_u_u, OnSysKeyDown)
#define ON_WM_TIMER() PELMO_ON_WM(WM_TIMER, AfxSig_v_u, v_u, OnTimer)
#define ON_WM_HSCROLL() PELMO_ON_WM(WM_HSCROLL, AfxSig_v_u_u_SB, v_u_u_SB, OnHScroll)
#define ON_WM_VSCROLL() PELMO_ON_WM(WM_VSCROLL, AfxSig_v_u_u_SB, v_u_u_SB, OnVScroll)
#define ON_WM_SIZE() PELMO_ON_WM(WM_SIZE, AfxSig_v_u_i_i, v_u_i_i, OnSize)
#define ON_WM_MOVE() PELMO_ON_WM(WM_MOVE, AfxSig_v_i_i, v_i_i, OnMove)
#define ON_WM_QUERYDRAGICON() PELMO_ON_WM(WM_QUERYDRAGICON, AfxSig_h_v, h_v, OnQueryDragIcon)
#define ON_WM_SYSCOMMAND() PELMO_ON_WM(WM_SYSCOMMAND, AfxSig_v_u_l, v_u_l, OnSysCommand)
#define ON_WM_QUERYENDSESSION() PELMO_ON_WM(WM_QUERYENDSESSION, AfxSig_b_v, b_v, OnQueryEndSession)
#define ON_WM_DRAWITEM() PELMO_ON_WM(WM_DRAWITEM, AfxSig_v_i_dis, v_i_dis, OnDrawItem)
#define ON_WM_SETFOCUS() PELMO_ON_WM(WM_SETFOCUS, AfxSig_v_W, v_W, OnSetFocus)
#define ON_WM_KILLFOCUS() PELMO_ON_WM(WM_KILLFOCUS, AfxSig_v_W, v_W, OnKillFocus)
#define ON_WM_CAPTURECHANGED() PELMO_ON_WM(WM_CAPTURECHANGED, AfxSig_v_W, v_W, OnCaptureChanged)
#define ON_WM_GETDLGCODE() PELMO_ON_WM(WM_GETDLGCODE, AfxSig_u_v, u_v, OnGetDlgCode)
#define ON_WM_SETCURSOR() PELMO_ON_WM(WM_SETCURSOR, AfxSig_b_W_u_u, b_W_u_u, OnSetCursor)
#define ON_WM_CTLCOLOR() PELMO_ON_WM(WM_CTLCOLOR, AfxSig_hb_D_W_u, hb_D_W_u, OnCtlColor)
#define ON_WM_ENABLE() PELMO_ON_WM(WM_ENABLE, AfxSig_v_b, v_b, OnEnable)
#define ON_WM_SHOWWINDOW() PELMO_ON_WM(WM_SHOWWINDOW, AfxSig_v_b_u, v_b_u, OnShowWindow)
#define ON_WM_NCHITTEST() PELMO_ON_WM(WM_NCHITTEST, AfxSig_l_pt, l_pt, OnNcHitTest)
#define ON_WM_CONTEXTMENU() PELMO_ON_WM(WM_CONTEXTMENU, AfxSig_v_W_pt, v_W_pt, OnContextMenu)

// ---- any message ------------------------------------------------------------------------
// LRESULT OnXxx(WPARAM, LPARAM)
#define ON_MESSAGE(message, fn) {message, 0, 0, 0, AfxSig_l_w_l, PELMO_PMSG(afxpmf::l_w_l, fn)},
// The message id is read from the UINT variable when a message arrives, so the variable
// may be set by RegisterWindowMessage at program start, after the table was built.
#define ON_REGISTERED_MESSAGE(idVariable, fn)                           \
    {0xC000,                                                            \
     0,                                                                 \
     0,                                                                 \
     0,                                                                 \
     reinterpret_cast<UINT_PTR>(static_cast<const UINT*>(&idVariable)), \
     PELMO_PMSG(afxpmf::l_w_l, fn)},

// ---- commands and notifications from controls --------------------------------------------
#define ON_COMMAND(id, fn)  \
    {WM_COMMAND,            \
     CN_COMMAND,            \
     static_cast<UINT>(id), \
     static_cast<UINT>(id), \
     AfxSigCmd_v,           \
     PELMO_PMSG(afxpmf::v_v, fn)},
#define ON_COMMAND_RANGE(id, idLast, fn) \
    {WM_COMMAND,                         \
     CN_COMMAND,                         \
     static_cast<UINT>(id),              \
     static_cast<UINT>(idLast),          \
     AfxSigCmd_v,                        \
     PELMO_PMSG(afxpmf::v_v, fn)},
#define ON_UPDATE_COMMAND_UI(id, fn)          \
    {WM_COMMAND,                              \
     static_cast<UINT>(CN_UPDATE_COMMAND_UI), \
     static_cast<UINT>(id),                   \
     static_cast<UINT>(id),                   \
     AfxSigCmdUI,                             \
     PELMO_PMSG(afxpmf::cmdui, fn)},
#define ON_CONTROL(code, id, fn)                                                            \
    {WM_COMMAND,  static_cast<UINT>(code),    static_cast<UINT>(id), static_cast<UINT>(id), \
     AfxSigCmd_v, PELMO_PMSG(afxpmf::v_v, fn)},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(0x0300, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(0x0200, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(0x0100, id, fn)
// void OnXxx(NMHDR*, LRESULT*); the code is stored as its low word, as OnCmdMsg passes it.
#define ON_NOTIFY(code, id, fn)                 \
    {WM_NOTIFY,                                 \
     static_cast<WORD>(static_cast<int>(code)), \
     static_cast<UINT>(id),                     \
     static_cast<UINT>(id),                     \
     AfxSigNotify_v,                            \
     PELMO_PMSG(afxpmf::notify_v, fn)},
#define ON_NOTIFY_RANGE(code, id, idLast, fn)   \
    {WM_NOTIFY,                                 \
     static_cast<WORD>(static_cast<int>(code)), \
     static_cast<UINT>(id),                     \
     static_cast<UINT>(idLast),                 \
     AfxSigNotify_v,                            \
     PELMO_PMSG(afxpmf::notify_v, fn)},

// ---- reflected to the control that sent them ------------------------------------------------
#define ON_CONTROL_REFLECT(code, fn)                                           \
    {WM_COMMAND + WM_REFLECT_BASE, static_cast<UINT>(code), 0, 0, AfxSigCmd_v, \
     PELMO_PMSG(afxpmf::v_v, fn)},
#define ON_CONTROL_REFLECT_EX(code, fn)                                        \
    {WM_COMMAND + WM_REFLECT_BASE, static_cast<UINT>(code), 0, 0, AfxSigCmd_b, \
     PELMO_PMSG(afxpmf::b_v, fn)},
#define ON_NOTIFY_REFLECT(code, fn)             \
    {WM_NOTIFY + WM_REFLECT_BASE,               \
     static_cast<WORD>(static_cast<int>(code)), \
     0,                                         \
     0,                                         \
     AfxSigNotify_v,                            \
     PELMO_PMSG(afxpmf::notify_v, fn)},
#define ON_NOTIFY_REFLECT_EX(code, fn)          \
    {WM_NOTIFY + WM_REFLECT_BASE,               \
     static_cast<WORD>(static_cast<int>(code)), \
     0,                                         \
     0,                                         \
     AfxSigNotify_b,                            \
     PELMO_PMSG(afxpmf::notify_b, fn)},
#define ON_BN_CLICKED_REFLECT(fn) ON_CONTROL_REFLECT(BN_CLICKED, fn)
#define ON_UPDATE_COMMAND_UI_REFLECT(fn) \
    {WM_COMMAND + WM_REFLECT_BASE, 0xFFFF, 0, 0, AfxSigCmdUI, PELMO_PMSG(afxpmf::cmdui, fn)},
