// Disk space and file attributes on statvfs, stat and chmod.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/kernel/handle_table.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

bool StatFs(LPCSTR path, struct statvfs& fs) {
    const char* p = (path && *path) ? path : ".";
    if (statvfs(p, &fs) == 0) return true;
    int err = errno;
    SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : pelmo::kernel::ErrorFromErrno(err));
    return false;
}

void SetErrorFromErrno() {
    int err = errno;
    SetLastError(pelmo::kernel::ErrorFromErrno(err));
}

}  // namespace

BOOL WINAPI GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector,
                              LPDWORD free_clusters, LPDWORD total_clusters) {
    struct statvfs fs;
    if (!StatFs(root, fs)) return FALSE;
    uint64_t block = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    uint64_t sector = 512;
    uint64_t per_cluster = block / sector;
    if (block < sector || block % sector != 0) {
        sector = block;
        per_cluster = 1;
    }
    uint64_t free_count = fs.f_bavail;  // what an unprivileged caller may use
    uint64_t total_count = fs.f_blocks;
    // The counts are 32 bits wide: grow the cluster until they fit, so the products
    // still tell the real size of a large disk.
    while (free_count > 0xFFFFFFFFu || total_count > 0xFFFFFFFFu || per_cluster > 0xFFFFFFFFu) {
        per_cluster *= 2;
        free_count /= 2;
        total_count /= 2;
    }
    if (sectors_per_cluster) *sectors_per_cluster = static_cast<DWORD>(per_cluster);
    if (bytes_per_sector) *bytes_per_sector = static_cast<DWORD>(sector);
    if (free_clusters) *free_clusters = static_cast<DWORD>(free_count);
    if (total_clusters) *total_clusters = static_cast<DWORD>(total_count);
    return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directory, ULONGLONG* free_to_caller, ULONGLONG* total,
                                ULONGLONG* total_free) {
    struct statvfs fs;
    if (!StatFs(directory, fs)) return FALSE;
    uint64_t block = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    if (free_to_caller) *free_to_caller = block * fs.f_bavail;
    if (total) *total = block * fs.f_blocks;
    if (total_free) *total_free = block * fs.f_bfree;
    return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        SetErrorFromErrno();
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) attributes |= FILE_ATTRIBUTE_DEVICE;
    if ((st.st_mode & kWriteBits) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL WINAPI SetFileAttributesA(LPCSTR path, DWORD attributes) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        mode &= ~kWriteBits;
    } else if ((mode & kWriteBits) == 0) {
        // Give write permission back where read permission is, within the umask.
        mode_t mask = umask(0);
        umask(mask);
        mode_t write = ((mode & S_IRUSR) ? S_IWUSR : 0) | ((mode & S_IRGRP) ? S_IWGRP : 0) |
                       ((mode & S_IROTH) ? S_IWOTH : 0);
        mode |= (write & ~mask) | S_IWUSR;
    }
    if (mode != (st.st_mode & 07777) && chmod(path, mode) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct stat st;
    if (lstat(path, &st) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!S_ISLNK(st.st_mode) && (st.st_mode & kWriteBits) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);  // read-only files are protected
        return FALSE;
    }
    if (unlink(path) != 0) {
        SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}
