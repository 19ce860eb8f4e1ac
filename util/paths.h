// The program's own path, file-name pieces, forced deletion and free disk space.
// Both '/' (this platform's separator) and '\' separate path components.
#pragma once

#include "platform/kernel/wintypes.h"
#include "util/pelmo_string.h"

// The program's own path, taken from the command line without quotes or arguments.
CString GetProgramPath();

// Replaces the extension of the last path component (or adds one); a leading '.' of
// extension is skipped.
void ChangeExtension(CString& path, LPCTSTR extension);

// The last component of path.
CString GetFileNamePart(const CString& path);

// Removes the file path names even when it is read-only; nothing happens when there is
// no such file. Doubled separators are folded first.
void DeleteFileIfExists(LPCTSTR path);

// Free bytes on the filesystem path lies on, at most 0xFFFFFFFF; 1,048,576 when they
// cannot be determined.
DWORD GetDiskFree(const CString& path);

// The free-space query GetDiskFree uses, replaceable so that tests can play any disk.
using DiskFreeQuery = BOOL (*)(LPCTSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                               LPDWORD freeClusters, LPDWORD totalClusters);
// Installs query (null restores the platform's) and returns the one it replaces.
DiskFreeQuery SetDiskFreeQuery(DiskFreeQuery query);
