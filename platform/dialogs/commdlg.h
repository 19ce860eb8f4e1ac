// The common file dialog: GetOpenFileNameA / GetSaveFileNameA over the real file
// system, with the OPENFILENAMEA structure and OFN_* flags of the platform.
#pragma once

#include <functional>

#include "platform/kernel/wintypes.h"
#include "platform/user/window_api.h"

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;  // pairs of description and pattern, each NUL-ended, then a NUL
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;  // 1-based; 0 takes the first
    LPSTR lpstrFile;     // in: the initial name (or empty); out: the full path
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;  // out: the name without its folder (optional)
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};
typedef OPENFILENAMEA OPENFILENAME;
typedef OPENFILENAMEA* LPOPENFILENAMEA;
typedef OPENFILENAMEA* LPOPENFILENAME;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_NOLONGNAMES 0x00040000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000

// CommDlgExtendedError codes.
#define CDERR_GENERALCODES 0x0000
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_DIALOGFAILURE 0xFFFF
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

// The dialog's control IDs, the platform's.
#define PELMO_IDC_FILENAME 1152  // edt1
#define PELMO_IDC_FILETYPE 1136  // cmb1
#define PELMO_IDC_FILELIST 1120  // lst1
#define PELMO_IDC_READONLY 1040  // chx1
#define PELMO_IDC_FOLDER 1091    // stc4, the folder shown
#define PELMO_IDC_UP 1280        // the folder-up button

// Shows the dialog modally over the owner; TRUE with the chosen path in lpstrFile,
// FALSE on Cancel or failure (CommDlgExtendedError tells which).
BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn);
DWORD WINAPI CommDlgExtendedError();
#define GetOpenFileName GetOpenFileNameA
#define GetSaveFileName GetSaveFileNameA

namespace pelmo::dialogs {

// Replaces the dialog (tests that need no person): the handler answers instead, with
// TRUE after filling ofn as the dialog would, or FALSE for Cancel. An empty handler
// puts the real dialog back. Returns the previous handler.
using FileDialogHandler = std::function<BOOL(OPENFILENAMEA* ofn, bool save)>;
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

// Called with the dialog window once it is made and filled, before its loop runs (tests
// drive it from here with injected input; the bench ends it after one paint).
using FileDialogObserver = std::function<void(HWND dialog)>;
FileDialogObserver SetFileDialogObserver(FileDialogObserver observer);

}  // namespace pelmo::dialogs
