// Message queues: posting, peeking, getting, translating and dispatching messages,
// registered messages, the wait that also wakes on messages, and the message box.
// Each thread gets its queue on first use; a window's posted messages go to the queue of
// the thread that created it.
#pragma once

#include <functional>

#include "platform/kernel/wintypes.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

// A null window posts a thread message to the calling thread.
BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Fails with ERROR_INVALID_THREAD_ID for a thread that has ended or never existed.
BOOL WINAPI PostThreadMessageA(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam);
void WINAPI PostQuitMessage(int exit_code);

// hwnd: null for every message of the thread, (HWND)-1 for thread messages only, or one
// window. min/max: both 0 for every message; WM_QUIT is found whatever the filter.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT min, UINT max, UINT remove);
// Waits for a message; returns 0 for WM_QUIT, -1 for a bad argument, else non-zero.
BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT min, UINT max);
// WM_KEYDOWN / WM_SYSKEYDOWN of a key that types a character posts WM_CHAR / WM_SYSCHAR.
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageA(const MSG* msg);
// Waits until a message arrives that the thread has not looked at yet.
BOOL WINAPI WaitMessage();
// Message time of the last message the thread retrieved.
LONG WINAPI GetMessageTime();

// Ids from 0xC000; the same name (any case) gives the same id on every thread.
UINT WINAPI RegisterWindowMessageA(LPCSTR name);

// Also returns WAIT_OBJECT_0 + count when a message of the wake mask arrived that the
// thread has not looked at yet (by PeekMessage or GetMessage).
DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                       DWORD milliseconds, DWORD wake_mask);
DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                         DWORD wake_mask, DWORD flags);

// ---- message box ----------------------------------------------------------------
#ifndef MB_OK
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#endif
#ifndef MB_DEFBUTTON1
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L
#endif
#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#endif

// Shows the box through the current handler and returns the button chosen.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
using PelmoMessageBoxHandler =
    std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;
// Replaces the handler and returns the previous one. An empty handler restores the
// default, which writes the box to stderr and answers with its default button.
PelmoMessageBoxHandler PelmoSetMessageBoxHandler(PelmoMessageBoxHandler handler);

#define PostMessage PostMessageA
#define PostThreadMessage PostThreadMessageA
#define PeekMessage PeekMessageA
#define GetMessage GetMessageA
#define DispatchMessage DispatchMessageA
#define RegisterWindowMessage RegisterWindowMessageA
#define MessageBox MessageBoxA
