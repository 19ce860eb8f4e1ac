#include "platform/fw/cfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

IMPLEMENT_DYNAMIC(CFile, CObject)

CFile::CFile(int fd) : m_hFile(static_cast<UINT>(fd)) {}

CFile::CFile(LPCTSTR fileName, UINT openFlags) {
    CFileException error;
    if (!Open(fileName, openFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile() {
    if (IsOpen() && m_bCloseOnDelete) Abort();
}

void CFile::Fail(int error) const { CFileException::ThrowErrno(error, m_strFileName); }

BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error) {
    if (error != nullptr) {
        error->m_cause = CFileException::none;
        error->m_lOsError = -1;
        error->m_strFileName = fileName;
    }
    auto fail = [&](int cause, int osError) {
        if (error != nullptr) {
            error->m_cause = cause;
            error->m_lOsError = osError;
        }
        return FALSE;
    };
    if (IsOpen()) return fail(CFileException::generic, -1);
    if (fileName == nullptr || *fileName == '\0') return fail(CFileException::badPath, ENOENT);

    int flags = O_CLOEXEC;
    switch (openFlags & 3) {
        case modeRead: flags |= O_RDONLY; break;
        case modeWrite: flags |= O_WRONLY; break;
        case modeReadWrite: flags |= O_RDWR; break;
        default: return fail(CFileException::generic, EINVAL);
    }
    if (openFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(openFlags & modeNoTruncate)) flags |= O_TRUNC;
    }
    // Sharing modes have no counterpart on this host: every open shares freely.
    int fd;
    do {
        fd = ::open(fileName, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int e = errno;
        return fail(CFileException::ErrnoToException(e), e);
    }
    // Directories open fine on this host but are not files.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(CFileException::accessDenied, EISDIR);
    }
    m_hFile = static_cast<UINT>(fd);
    m_bCloseOnDelete = TRUE;
    m_strFileName = fileName;
    return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
    if (!IsOpen()) Fail(EBADF);
    auto* p = static_cast<char*>(buffer);
    UINT done = 0;
    while (done < count) {
        ssize_t n = ::read(Fd(), p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        if (n == 0) break;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count) {
    if (!IsOpen()) Fail(EBADF);
    const auto* p = static_cast<const char*>(buffer);
    UINT done = 0;
    while (done < count) {
        ssize_t n = ::write(Fd(), p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        if (n == 0) Fail(ENOSPC);
        done += static_cast<UINT>(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    if (!IsOpen()) Fail(EBADF);
    int whence = from == begin     ? SEEK_SET
                 : from == current ? SEEK_CUR
                 : from == end     ? SEEK_END
                                   : -1;
    if (whence < 0) Fail(EINVAL);
    off_t pos = ::lseek(Fd(), static_cast<off_t>(offset), whence);
    if (pos < 0) Fail(errno);
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetLength() const {
    if (!IsOpen()) Fail(EBADF);
    struct stat st {};
    if (::fstat(Fd(), &st) != 0) Fail(errno);
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG newLength) {
    if (!IsOpen()) Fail(EBADF);
    if (::ftruncate(Fd(), static_cast<off_t>(newLength)) != 0) Fail(errno);
}

ULONGLONG CFile::GetPosition() const {
    if (!IsOpen()) Fail(EBADF);
    off_t pos = ::lseek(Fd(), 0, SEEK_CUR);
    if (pos < 0) Fail(errno);
    return static_cast<ULONGLONG>(pos);
}

void CFile::Flush() {
    if (!IsOpen()) return;
    // Pipes and terminals cannot be synced; that is not a failure of the data.
    if (::fsync(Fd()) != 0 && errno != EINVAL && errno != EROFS) Fail(errno);
}

void CFile::Close() {
    if (!IsOpen()) return;
    int fd = Fd();
    bool owned = m_bCloseOnDelete;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    if (owned && ::close(fd) != 0 && errno != EINTR) Fail(errno);
    m_strFileName.Empty();
}

void CFile::Abort() {
    if (IsOpen() && m_bCloseOnDelete) ::close(Fd());
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

CString CFile::GetFileName() const {
    int slash = std::max(m_strFileName.ReverseFind('/'), m_strFileName.ReverseFind('\\'));
    return m_strFileName.Mid(slash + 1);
}

void CFile::Remove(LPCTSTR fileName) {
    if (fileName == nullptr || ::unlink(fileName) != 0)
        CFileException::ThrowErrno(fileName == nullptr ? ENOENT : errno, fileName);
}

void CFile::Rename(LPCTSTR oldName, LPCTSTR newName) {
    if (oldName == nullptr || newName == nullptr || ::rename(oldName, newName) != 0)
        CFileException::ThrowErrno(oldName == nullptr || newName == nullptr ? ENOENT : errno,
                                   oldName);
}
