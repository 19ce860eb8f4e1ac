// The dialog manager: dialogs made from in-memory templates, their default procedure,
// keyboard navigation, and the control messages and structures a dialog and its owner
// exchange (button and edit constants the dialog manager itself relies on, owner-drawn
// items, WM_NOTIFY's header).
#pragma once

#include "platform/kernel/resource.h"
#include "platform/kernel/wintypes.h"
#include "platform/user/window_api.h"

// ---- templates -------------------------------------------------------------------
// The classic header; the extended one (DLGTEMPLATEEX, dlgVer 1, signature 0xFFFF) is
// laid out field by field after it and read the same way. Both are 2-byte packed.
#pragma pack(push, 2)
struct DLGTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    short x;
    short y;
    short cx;
    short cy;
};
struct DLGITEMTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
};
#pragma pack(pop)
typedef const DLGTEMPLATE* LPCDLGTEMPLATEA;
typedef LPCDLGTEMPLATEA LPCDLGTEMPLATE;

typedef INT_PTR(CALLBACK* DLGPROC)(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);

// Template styles.
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#ifndef DS_MODALFRAME
#define DS_MODALFRAME 0x80L
#endif
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// The dialog class, as an atom name.
#define WC_DIALOG (MAKEINTATOM(0x8002))
// Window extra bytes of the dialog class: result, procedure, the program's value.
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DLGWINDOWEXTRA 48

// Dialog messages.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
#define DC_HASDEFID 0x534B

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// ---- buttons (the dialog manager presses them and moves the default frame) ----------
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_USERBUTTON 0x00000008L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_OWNERDRAW 0x0000000BL
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_TEXT 0x00000000L
#define BS_ICON 0x00000040L
#define BS_BITMAP 0x00000080L
#define BS_LEFT 0x00000100L
#define BS_RIGHT 0x00000200L
#define BS_CENTER 0x00000300L
#define BS_TOP 0x00000400L
#define BS_BOTTOM 0x00000800L
#define BS_VCENTER 0x00000C00L
#define BS_PUSHLIKE 0x00001000L
#define BS_MULTILINE 0x00002000L
#define BS_NOTIFY 0x00004000L
#define BS_FLAT 0x00008000L

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008

#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_PUSHED BN_HILITE
#define BN_UNPUSHED BN_UNHILITE
#define BN_DBLCLK BN_DOUBLECLICKED
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// ---- edits (the dialog manager selects their text when Tab reaches them) ------------
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_GETLIMITTEXT 0x00D5

// ---- owner-drawn items (WM_DRAWITEM) ---------------------------------------------------
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020
#define ODS_NOACCEL 0x0100
#define ODS_NOFOCUSRECT 0x0200
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;

// ---- WM_NOTIFY ------------------------------------------------------------------------
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
typedef NMHDR* LPNMHDR;

// ---- creating and ending dialogs -------------------------------------------------------
// A control's title given in the template as an ordinal (an icon's resource ID) reaches
// the control's WM_CREATE as the window name "\xFF" followed by the ID's low and high
// bytes.
// The dialog is made from the template (classic or extended): its font gives the base
// units, every control is created in template order at its mapped rectangle and gets
// WM_SETFONT, then the dialog gets WM_INITDIALOG with `init`. Null when the template is
// bad, a class is missing or WM_INITDIALOG's handler destroyed the dialog.
HWND WINAPI CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND owner,
                                       DLGPROC proc, LPARAM init);
// Disables the owner, runs the dialog's modal loop (IsDialogMessage first) until
// EndDialog, enables and activates the owner again and destroys the dialog; returns
// EndDialog's result, or -1 when the dialog could not be created.
INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND owner,
                                       DLGPROC proc, LPARAM init);
// By resource ID (MAKEINTRESOURCE) or name, through FindResource(RT_DIALOG).
HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc,
                               LPARAM init);
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc,
                               LPARAM init);
// Marks the dialog ended with `result` and hides it; the modal loop then returns. The
// window itself is destroyed by whoever ran the loop.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
LRESULT WINAPI DefDlgProcA(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
#define CreateDialogIndirectParam CreateDialogIndirectParamA
#define DialogBoxIndirectParam DialogBoxIndirectParamA
#define CreateDialogParam CreateDialogParamA
#define DialogBoxParam DialogBoxParamA
#define DefDlgProc DefDlgProcA
#define CreateDialogIndirect(i, t, o, p) CreateDialogIndirectParamA(i, t, o, p, 0)
#define DialogBoxIndirect(i, t, o, p) DialogBoxIndirectParamA(i, t, o, p, 0)

// The dialog's modal state, for a framework that runs the loop itself: TRUE once
// EndDialog was called, with its result.
BOOL PelmoDialogEnded(HWND dialog, INT_PTR* result);

// ---- units ---------------------------------------------------------------------------------
// Dialog units to pixels of the dialog's font: x·cx/4, y·cy/8, rounded to nearest.
BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect);
// The system font's base units: width in the low word, height in the high word.
LONG WINAPI GetDialogBaseUnits();
int WINAPI MulDiv(int number, int numerator, int denominator);

// ---- controls of a dialog ------------------------------------------------------------
BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check);
UINT WINAPI IsDlgButtonChecked(HWND dialog, int id);
#define SetDlgItemText SetDlgItemTextA
#define GetDlgItemText GetDlgItemTextA

// ---- keyboard navigation ---------------------------------------------------------------
// Tab / Shift+Tab over WS_TABSTOP controls, arrows within a WS_GROUP, Enter presses the
// default button (or IDOK), Esc sends IDCANCEL, Space and the like go to the focused
// control. TRUE when the message was the dialog's (it has then been handled).
BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG msg);
#define IsDialogMessage IsDialogMessageA
HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
