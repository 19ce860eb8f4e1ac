// The program's resources (dialog templates, icons, bitmaps): found by type and name,
// loaded and locked as on the platform. The resource compiler's generated data hands
// its table to PelmoRegisterResources; FindResource sees nothing before that call.
#pragma once

#include "platform/kernel/wintypes.h"

PELMO_DECLARE_HANDLE(HRSRC);
#ifndef PELMO_HGLOBAL_DEFINED
#define PELMO_HGLOBAL_DEFINED
typedef HANDLE HGLOBAL;
#endif

// A name or type given as a number instead of a string.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#ifndef IS_INTRESOURCE
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
#endif

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// The program is one module: every registered resource belongs to it, whatever module
// handle the caller passes. A string name or type is compared without regard to case;
// "#123" is the number 123, as on the platform.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HRSRC WINAPI FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language);
#define FindResource FindResourceA
#define FindResourceEx FindResourceExA
// The data stays where it is for the life of the process: loading and locking only
// hand out its address, and FreeResource has nothing to do.
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
BOOL WINAPI FreeResource(HGLOBAL data);

// One resource of a compiled table. A numeric type or name has its string null.
struct PelmoResource {
    WORD typeId;
    const char* typeName;
    WORD nameId;
    const char* nameName;
    const void* data;
    DWORD size;
};

// Adds the table's resources (the table and its data must live for the process). Safe
// from any thread and any number of times: a table already registered is not added
// again. A later table's resource of the same type and name hides the earlier one.
void PelmoRegisterResources(const PelmoResource* table, size_t count);
