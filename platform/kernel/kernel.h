// Kernel services: threads, events, mutexes, waits, time, the command line, disk space
// and file attributes, under their usual names and with their usual constant values.
#pragma once

#include "platform/kernel/wintypes.h"

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

// Thread creation and priorities.
#define CREATE_SUSPENDED 0x00000004
#define STILL_ACTIVE 259
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

// Waits.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

// Files.
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_DEVICE 0x00000040  // here: a FIFO, socket or device node
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// Threads.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, size_t stack_size,
                           LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                           LPDWORD thread_id);
// Returns the previous suspend count, (DWORD)-1 on failure.
DWORD WINAPI ResumeThread(HANDLE thread);
// Only a thread that has not started yet can be suspended on this platform; for a
// running thread it fails with ERROR_NOT_SUPPORTED.
DWORD WINAPI SuspendThread(HANDLE thread);
// The priority is kept as given and mapped onto the host's nice value as far as the
// host allows; a refusal by the host does not fail the call.
BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);
int WINAPI GetThreadPriority(HANDLE thread);
BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exit_code);
[[noreturn]] void WINAPI ExitThread(DWORD exit_code);
DWORD WINAPI GetCurrentThreadId();
// A pseudo-handle meaning "the calling thread"; closing it does nothing.
HANDLE WINAPI GetCurrentThread();

// Events and mutexes. Names are shared within the process: creating a named object
// that exists returns a new handle to it and sets ERROR_ALREADY_EXISTS.
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state,
                           LPCSTR name);
BOOL WINAPI SetEvent(HANDLE event);
BOOL WINAPI ResetEvent(HANDLE event);
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCSTR name);
BOOL WINAPI ReleaseMutex(HANDLE mutex);

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                    DWORD milliseconds);
BOOL WINAPI CloseHandle(HANDLE handle);

// Time.
void WINAPI Sleep(DWORD milliseconds);
DWORD WINAPI GetTickCount();
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// The command line: the executable's absolute path in double quotes, then the arguments.
LPSTR WINAPI GetCommandLineA();
// main() hands its arguments over; argv[0] is replaced by the executable's own path.
void PelmoSetCommandLine(int argc, const char* const* argv);
// Tests set the whole command line; nullptr goes back to the process's own.
void PelmoOverrideCommandLine(const char* command_line);

// Disk space and files. A null root means the current folder.
BOOL WINAPI GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector,
                              LPDWORD free_clusters, LPDWORD total_clusters);
BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directory, ULONGLONG* free_to_caller, ULONGLONG* total,
                                ULONGLONG* total_free);
// FILE_ATTRIBUTE_READONLY means no write permission bit is set; FILE_ATTRIBUTE_DEVICE
// marks anything that is neither a file nor a folder (a device, FIFO or socket).
DWORD WINAPI GetFileAttributesA(LPCSTR path);
BOOL WINAPI SetFileAttributesA(LPCSTR path, DWORD attributes);
// Like the platform, refuses to delete a read-only file (ERROR_ACCESS_DENIED).
BOOL WINAPI DeleteFileA(LPCSTR path);

// Replaces the whole file at path with size bytes, durably and in one step, as a
// write-through move of a temporary over it would: the bytes go to a fresh temporary in
// the file's own folder (created exclusively, never through a link), which is synced,
// renamed over the file, and the folder synced. A crash leaves the old file or the new
// one. A link is followed and its target replaced; the new file keeps the old one's
// permissions (a read-only file is replaced too). Anything but a regular file under the
// name (a device, FIFO, socket or folder) is refused with ERROR_BAD_FILE_TYPE and left
// alone. On failure the file is as it was and no temporary is left; temporaries of
// saves that were killed are removed.
BOOL WINAPI ReplaceFileDurably(LPCSTR path, LPCVOID data, DWORD size);

// An advisory lock, across processes, for a read-modify-write of the file at path:
// read the file after taking it, replace it (ReplaceFileDurably) before closing it, and
// no other holder's update is lost. Links are followed as ReplaceFileDurably does. A
// missing file is created empty (and removed again on release if nothing was written).
// Waits up to milliseconds (INFINITE: as long as it takes); returns a handle that
// CloseHandle releases, or nullptr with the last error (ERROR_TIMEOUT,
// ERROR_BAD_FILE_TYPE for anything but a regular file).
HANDLE WINAPI LockFileForUpdate(LPCSTR path, DWORD milliseconds);

// Tests only: makes the following replaces fail at one step, or none.
#define PELMO_REPLACE_FAIL_NOTHING 0
#define PELMO_REPLACE_FAIL_CREATE 1
#define PELMO_REPLACE_FAIL_WRITE 2
#define PELMO_REPLACE_FAIL_SYNC 3
#define PELMO_REPLACE_FAIL_RENAME 4
void PelmoInjectReplaceFailure(int step);

DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);

#define CreateEvent CreateEventA
#define CreateMutex CreateMutexA
#define GetCommandLine GetCommandLineA
#define GetDiskFreeSpace GetDiskFreeSpaceA
#define GetDiskFreeSpaceEx GetDiskFreeSpaceExA
#define GetFileAttributes GetFileAttributesA
#define SetFileAttributes SetFileAttributesA
#define DeleteFile DeleteFileA
