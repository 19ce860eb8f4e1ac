// The framework's exceptions. They are thrown as pointers (throw new CFileException...)
// and whoever catches one calls Delete() on it.
#pragma once

#include "platform/fw/cobject.h"
#include "platform/fw/cstring.h"

class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    CException() = default;
    explicit CException(BOOL autoDelete) : m_bAutoDelete(autoDelete) {}
    ~CException() override = default;

    // Frees the exception when it was allocated by the thrower (the usual case).
    void Delete();
    virtual BOOL GetErrorMessage(LPTSTR error, UINT maxError, UINT* helpContext = nullptr);

protected:
    BOOL m_bAutoDelete = TRUE;
};

class CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    BOOL GetErrorMessage(LPTSTR error, UINT maxError, UINT* helpContext = nullptr) override;
};

class CNotSupportedException : public CException {
    DECLARE_DYNAMIC(CNotSupportedException)
};

// A user's input was refused and the user has already been told (data validation).
class CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
};

// A kernel object (mutex, event, thread) could not be created.
class CResourceException : public CException {
    DECLARE_DYNAMIC(CResourceException)
};

class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none,
        generic,
        genericException = generic,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    explicit CFileException(int cause = none, LONG osError = -1, LPCTSTR fileName = nullptr)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

    // The cause for an errno value of the host.
    static int ErrnoToException(int error);
    static int OsErrorToException(LONG osError) { return ErrnoToException(osError); }
    static void ThrowErrno(int error, LPCTSTR fileName = nullptr);
    static void ThrowOsError(LONG osError, LPCTSTR fileName = nullptr);

    BOOL GetErrorMessage(LPTSTR error, UINT maxError, UINT* helpContext = nullptr) override;

    int m_cause;
    LONG m_lOsError;  // the host's errno, -1 when none
    CString m_strFileName;
};

class CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum {
        none,
        generic,
        genericException = generic,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema,
    };

    explicit CArchiveException(int cause = none, LPCTSTR archiveName = nullptr)
        : m_cause(cause), m_strFileName(archiveName) {}

    BOOL GetErrorMessage(LPTSTR error, UINT maxError, UINT* helpContext = nullptr) override;

    int m_cause;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, LPCTSTR fileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, LPCTSTR archiveName = nullptr);
