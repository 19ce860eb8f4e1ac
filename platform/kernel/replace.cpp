// The durable replace of a whole file and the advisory lock for a read-modify-write.
//
// A replace writes a fresh temporary beside the file, syncs it, renames it over the file
// and syncs the folder, so a crash leaves the old or the new file, never a broken one.
// The temporary is ".NAME.XXXXXX" with six random characters, created exclusively and
// without following links, and locked (flock) by its writer for as long as it lives: a
// temporary nobody holds a lock on belongs to a save that was killed, and the next save
// of the same file removes it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "platform/kernel/handle_table.h"
#include "platform/kernel/kernel.h"

namespace {

std::atomic<int> g_fail_at{PELMO_REPLACE_FAIL_NOTHING};

bool Fail(int step) { return g_fail_at.load() == step; }

void SetErrorFromErrno(int err) {
    if (err == EFBIG) {
        SetLastError(ERROR_DISK_FULL);  // the file size limit, as good as a full disk
        return;
    }
    if (err == ELOOP) {
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return;
    }
    SetLastError(pelmo::kernel::ErrorFromErrno(err));
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links from path to the file they finally name, which need not exist
// yet (a link to a file still to be written). Other errors and link loops fail.
bool ResolveTarget(LPCSTR path, std::string& target) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::string current(path);
    while (current.size() > 1 && current.back() == '/') current.pop_back();
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0) {
            const int err = errno;
            if (err != ENOENT) {
                SetErrorFromErrno(err);
                return false;
            }
            target = current;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = current;
            return true;
        }
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0) {
            SetErrorFromErrno(errno);
            return false;
        }
        if (static_cast<std::size_t>(n) >= link.size()) continue;  // grew meanwhile: again
        link.resize(static_cast<std::size_t>(n));
        if (link.empty()) {
            SetLastError(ERROR_CANT_RESOLVE_FILENAME);
            return false;
        }
        current = link.front() == '/' ? link : FolderOf(current) + "/" + link;
    }
    SetLastError(ERROR_CANT_RESOLVE_FILENAME);
    return false;
}

// Only a regular file may be replaced: a device node, FIFO, socket or folder under the
// name is refused, never swapped for a file.
bool IsReplaceable(const std::string& target, struct stat& st, bool& exists) {
    exists = ::lstat(target.c_str(), &st) == 0;
    if (!exists) {
        if (errno == ENOENT) return true;
        SetErrorFromErrno(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        SetLastError(ERROR_BAD_FILE_TYPE);
        return false;
    }
    return true;
}

bool RandomSuffix(char* out) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    for (int i = 0; i < 6; ++i) out[i] = kChars[bytes[i] % 62];
    return true;
}

bool IsTempChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// ".NAME.XXXXXX", and the "NAME.PID-N.new" that earlier saves of the channel file used.
bool IsTemporaryOf(std::string_view entry, std::string_view name) {
    if (entry.size() == name.size() + 8 && entry[0] == '.' &&
        entry.substr(1, name.size()) == name && entry[name.size() + 1] == '.') {
        for (char c : entry.substr(name.size() + 2))
            if (!IsTempChar(c)) return false;
        return true;
    }
    if (entry.size() > name.size() + 5 && entry.substr(0, name.size()) == name &&
        entry[name.size()] == '.' && entry.substr(entry.size() - 4) == ".new") {
        std::string_view middle = entry.substr(name.size() + 1, entry.size() - name.size() - 5);
        const std::size_t dash = middle.find('-');
        if (dash == std::string_view::npos || dash == 0 || dash + 1 == middle.size()) return false;
        for (std::size_t i = 0; i < middle.size(); ++i)
            if (i != dash && (middle[i] < '0' || middle[i] > '9')) return false;
        return true;
    }
    return false;
}

// Removes the temporaries of name in folder that no living writer holds.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    DIR* dir = ::fdopendir(dfd);
    if (!dir) {
        ::close(dfd);
        return;
    }
    while (struct dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryOf(entry->d_name, name)) continue;
        const int fd = ::openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        // The lock is ours only when its writer is gone; the name must still be that file.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(dfd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

bool WriteAll(int fd, const BYTE* data, std::size_t size) {
    std::size_t done = 0;
    std::size_t limit = Fail(PELMO_REPLACE_FAIL_WRITE) ? size / 2 : size;
    while (done < limit) {
        const ssize_t n = ::write(fd, data + done, limit - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (Fail(PELMO_REPLACE_FAIL_WRITE)) {
        errno = ENOSPC;  // a write that dies half-way
        return false;
    }
    return true;
}

// A fresh temporary beside the target, held locked by this writer. The mode 0666 lets
// the umask decide a new file's permissions.
int CreateTemporary(const std::string& folder, const std::string& name, std::string& temp) {
    if (Fail(PELMO_REPLACE_FAIL_CREATE)) {
        errno = EACCES;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[7] = {};
        if (!RandomSuffix(suffix)) return -1;
        temp = folder + "/." + name + "." + suffix;
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        struct stat st;
        // A cleaner may have taken it for a killed save's in the moment before the lock.
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

void SyncFolder(const std::string& folder) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}

// The advisory lock: a descriptor of the locked file, released on CloseHandle.
class FileUpdateLock : public pelmo::kernel::KernelObject {
public:
    FileUpdateLock(int fd, std::string path, bool created)
        : fd_(fd), path_(std::move(path)), created_(created) {}
    ~FileUpdateLock() override { Release(); }

    BOOL OnClose() override {
        Release();
        return TRUE;
    }

private:
    void Release() {
        if (fd_ < 0) return;
        // The lock made the file; if nothing was written into it, it goes again.
        struct stat held, named;
        if (created_ && ::fstat(fd_, &held) == 0 && held.st_size == 0 &&
            ::lstat(path_.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlink(path_.c_str());
        ::close(fd_);  // releases the flock
        fd_ = -1;
    }

    int fd_;
    std::string path_;
    bool created_;
};

bool TakeLock(int fd, DWORD milliseconds) {
    if (milliseconds == INFINITE) {
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) return false;
        return true;
    }
    auto deadline = pelmo::kernel::DeadlineAfter(milliseconds);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= *deadline) {
            errno = ETIMEDOUT;
            return false;
        }
        struct timespec pause {
            0, 1000000
        };
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace

BOOL WINAPI ReplaceFileDurably(LPCSTR path, LPCVOID data, DWORD size) {
    if (size != 0 && data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string target;
    if (!ResolveTarget(path, target)) return FALSE;
    struct stat old;
    bool exists = false;
    if (!IsReplaceable(target, old, exists)) return FALSE;
    const std::string folder = FolderOf(target);
    const std::string name = NameOf(target);
    if (name.empty() || name == "." || name == "..") {
        SetLastError(ERROR_BAD_FILE_TYPE);
        return FALSE;
    }

    std::string temp;
    const int fd = CreateTemporary(folder, name, temp);
    if (fd < 0) {
        SetErrorFromErrno(errno);
        return FALSE;
    }
    bool ok = WriteAll(fd, static_cast<const BYTE*>(data), size);
    if (ok && exists) {
        // The new file keeps the old one's owner (where allowed) and permissions.
        (void)!::fchown(fd, old.st_uid, old.st_gid);
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    if (ok && Fail(PELMO_REPLACE_FAIL_SYNC)) {
        errno = EIO;
        ok = false;
    }
    ok = ok && ::fsync(fd) == 0;
    if (ok && Fail(PELMO_REPLACE_FAIL_RENAME)) {
        errno = EACCES;
        ok = false;
    }
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    const int err = errno;
    if (!ok) ::unlink(temp.c_str());
    ::close(fd);
    if (!ok) {
        SetErrorFromErrno(err);
        return FALSE;
    }
    SyncFolder(folder);  // makes the rename itself durable
    RemoveStaleTemporaries(folder, name);
    return TRUE;
}

HANDLE WINAPI LockFileForUpdate(LPCSTR path, DWORD milliseconds) {
    std::string target;
    if (!ResolveTarget(path, target)) return nullptr;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        bool created = false;
        int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(target.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            created = fd >= 0;
            if (fd < 0 && errno == EEXIST) continue;  // made by another writer meanwhile
        }
        if (fd < 0) {
            const int err = errno;
            struct stat st;
            if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
                SetLastError(ERROR_BAD_FILE_TYPE);  // a socket, say, cannot even be opened
            else
                SetErrorFromErrno(err);
            return nullptr;
        }
        struct stat held;
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            SetLastError(ERROR_BAD_FILE_TYPE);
            return nullptr;
        }
        if (!TakeLock(fd, milliseconds)) {
            const int err = errno;
            ::close(fd);
            SetErrorFromErrno(err);
            return nullptr;
        }
        // A writer that held the lock before may have replaced the file: lock the new one.
        struct stat named;
        if (::lstat(target.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            return pelmo::kernel::InsertObject(
                std::make_shared<FileUpdateLock>(fd, target, created));
        ::close(fd);
    }
    SetLastError(ERROR_BUSY);
    return nullptr;
}

void PelmoInjectReplaceFailure(int step) { g_fail_at.store(step); }
