#include "platform/fw/cexception.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {

BOOL CopyMessage(LPTSTR error, UINT maxError, const CString& text) {
    if (error == nullptr || maxError == 0) return FALSE;
    std::snprintf(error, maxError, "%s", static_cast<LPCTSTR>(text));
    return TRUE;
}

// "file: cause", or the cause alone when no file is known.
BOOL CopyCause(LPTSTR error, UINT maxError, UINT* helpContext, const CString& fileName,
               const char* cause) {
    if (helpContext != nullptr) *helpContext = 0;
    CString text;
    if (fileName.IsEmpty())
        text = cause;
    else
        text.Format("%s: %s", static_cast<LPCTSTR>(fileName), cause);
    return CopyMessage(error, maxError, text);
}

}  // namespace

void CException::Delete() {
    if (m_bAutoDelete) delete this;
}

BOOL CException::GetErrorMessage(LPTSTR error, UINT maxError, UINT* helpContext) {
    if (helpContext != nullptr) *helpContext = 0;
    if (error != nullptr && maxError > 0) error[0] = '\0';
    return FALSE;
}

BOOL CMemoryException::GetErrorMessage(LPTSTR error, UINT maxError, UINT* helpContext) {
    if (helpContext != nullptr) *helpContext = 0;
    return CopyMessage(error, maxError, "Out of memory.");
}

int CFileException::ErrnoToException(int error) {
    switch (error) {
        case 0: return none;
        case ENOENT: return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return badPath;
        case EMFILE:
        case ENFILE: return tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EEXIST: return accessDenied;
        case EBADF: return invalidFile;
        case EBUSY: return sharingViolation;
        case ESPIPE:
        case EINVAL: return badSeek;
        case EIO: return hardIO;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return diskFull;
        default: return generic;
    }
}

void CFileException::ThrowErrno(int error, LPCTSTR fileName) {
    AfxThrowFileException(ErrnoToException(error), error, fileName);
}

void CFileException::ThrowOsError(LONG osError, LPCTSTR fileName) { ThrowErrno(osError, fileName); }

BOOL CFileException::GetErrorMessage(LPTSTR error, UINT maxError, UINT* helpContext) {
    static const char* const kCauses[] = {
        "No error occurred.",
        "An unspecified error occurred.",
        "The file was not found.",
        "The path is invalid.",
        "Too many files are open.",
        "Access to the file was denied.",
        "The file handle is invalid.",
        "The current folder cannot be removed.",
        "The folder is full.",
        "The seek failed.",
        "A hardware I/O error occurred.",
        "A sharing violation occurred.",
        "A locking violation occurred.",
        "The disk is full.",
        "The end of the file was reached.",
    };
    const char* cause =
        (m_cause >= 0 && m_cause <= endOfFile) ? kCauses[m_cause] : kCauses[generic];
    return CopyCause(error, maxError, helpContext, m_strFileName, cause);
}

BOOL CArchiveException::GetErrorMessage(LPTSTR error, UINT maxError, UINT* helpContext) {
    static const char* const kCauses[] = {
        "No error occurred.",
        "An unspecified error occurred.",
        "The archive is read-only.",
        "Unexpected end of the archive.",
        "The archive is write-only.",
        "The archive has an invalid format.",
        "The archive holds an unknown class.",
        "The archive holds an unsupported version of a class.",
    };
    const char* cause =
        (m_cause >= 0 && m_cause <= badSchema) ? kCauses[m_cause] : kCauses[generic];
    return CopyCause(error, maxError, helpContext, m_strFileName, cause);
}

void AfxThrowMemoryException() { throw new CMemoryException; }

void AfxThrowNotSupportedException() { throw new CNotSupportedException; }

void AfxThrowUserException() { throw new CUserException; }

void AfxThrowResourceException() { throw new CResourceException; }

void AfxThrowFileException(int cause, LONG osError, LPCTSTR fileName) {
    throw new CFileException(cause, osError, fileName);
}

void AfxThrowArchiveException(int cause, LPCTSTR archiveName) {
    throw new CArchiveException(cause, archiveName);
}
