// Devices opened by path: CreateFileA on "\\.\NAME.VXD" loads the virtual device
// driver NAME.VXD that lies beside the program, DeviceIoControl sends it requests,
// and CloseHandle (kernel.h) closes the handle and, for the last handle of a
// delete-on-close open, unloads the driver again.
#pragma once

#include "platform/kernel/kernel.h"

#ifndef GENERIC_READ
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#endif
#ifndef FILE_SHARE_READ
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#endif
#ifndef CREATE_NEW
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#endif
#ifndef FILE_FLAG_DELETE_ON_CLOSE
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define FILE_FLAG_OVERLAPPED 0x40000000
#endif

struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// Only device paths ("\\.\NAME.VXD") are opened here; any other path fails with
// ERROR_FILE_NOT_FOUND. A driver that is missing, is not a valid driver image or
// refuses to load gives INVALID_HANDLE_VALUE.
HANDLE WINAPI CreateFileA(LPCSTR name, DWORD desired_access, DWORD share_mode,
                          LPSECURITY_ATTRIBUTES security, DWORD creation_disposition, DWORD flags,
                          HANDLE template_file);
// Synchronous on this platform; TRUE when the driver's handler returned 0, otherwise
// FALSE with the handler's result as the last error.
BOOL WINAPI DeviceIoControl(HANDLE device, DWORD code, LPVOID in_buffer, DWORD in_size,
                            LPVOID out_buffer, DWORD out_size, LPDWORD bytes_returned,
                            LPOVERLAPPED overlapped);

#define CreateFile CreateFileA

namespace pelmo::kernel {

// The arguments of the last CreateFileA on a device path, as the caller gave them.
struct DeviceOpenCall {
    DWORD desiredAccess = 0;
    DWORD shareMode = 0;
    const void* security = nullptr;
    DWORD creationDisposition = 0;
    DWORD flags = 0;
    HANDLE templateFile = nullptr;
};

// The arguments of the last DeviceIoControl that reached a driver, the caller's own
// pointers (not the copies the driver sees).
struct DeviceRequestCall {
    DWORD code = 0;
    const void* in = nullptr;
    DWORD inSize = 0;
    const void* out = nullptr;
    DWORD outSize = 0;
    const void* bytesReturned = nullptr;
    const void* overlapped = nullptr;
};

// What the loader has done so far in this process, for tests and tools.
struct DeviceLoaderStats {
    unsigned long opens = 0;     // CreateFileA calls on a device path
    unsigned long loads = 0;     // driver images loaded
    unsigned long unloads = 0;   // driver images unloaded
    unsigned long requests = 0;  // DeviceIoControl calls that reached a driver
    DeviceOpenCall lastOpen;
    DeviceRequestCall lastRequest;
};
DeviceLoaderStats GetDeviceLoaderStats();

// The folder drivers are loaded from: the program's own (from /proc/self/exe).
const char* DriverFolder();

}  // namespace pelmo::kernel
