// The framework's buffered binary archive on a CFile: little-endian values and the
// length-prefixed string format. Reading past the end throws CArchiveException*
// (endOfFile); file failures come through as CFileException*.
#pragma once

#include <vector>

#include "platform/fw/cexception.h"
#include "platform/fw/cfile.h"
#include "platform/fw/cstring.h"

class CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    CArchive(CFile* file, UINT mode, int bufSize = 4096, void* buffer = nullptr);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsBufferEmpty() const { return m_cur == m_end; }
    CFile* GetFile() const { return m_pFile; }

    // Raw bytes. Read returns fewer than asked only at the end of the file.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    // Stores pending bytes in the file (storing), or gives unread ones back (loading).
    void Flush();
    // Flushes and detaches from the file; the file stays open.
    void Close();
    // Detaches without writing what is still buffered.
    void Abort();

    // Counts: 16-bit, or 0xFFFF followed by 32-bit.
    DWORD ReadCount();
    void WriteCount(DWORD count);

    // Text lines ("\r\n" written, "\n" or "\r\n" read, terminator not kept).
    void WriteString(LPCTSTR text);
    BOOL ReadString(CString& line);
    LPTSTR ReadString(LPTSTR buffer, UINT max);

    CArchive& operator<<(BYTE v) { return Put(&v, 1); }
    CArchive& operator<<(char v) { return Put(&v, 1); }
    CArchive& operator<<(WORD v) { return PutLE(v); }
    CArchive& operator<<(short v) { return PutLE(static_cast<WORD>(v)); }
    CArchive& operator<<(int v) { return PutLE(static_cast<DWORD>(v)); }  // also LONG and BOOL
    CArchive& operator<<(DWORD v) { return PutLE(v); }                    // also UINT
    CArchive& operator<<(LONGLONG v) { return PutLE(static_cast<ULONGLONG>(v)); }
    CArchive& operator<<(ULONGLONG v) { return PutLE(v); }
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(const CString& s);

    CArchive& operator>>(BYTE& v) { return Get(&v, 1); }
    CArchive& operator>>(char& v) { return Get(&v, 1); }
    CArchive& operator>>(WORD& v) { return GetLE(v); }
    CArchive& operator>>(short& v);
    CArchive& operator>>(int& v);
    CArchive& operator>>(DWORD& v) { return GetLE(v); }
    CArchive& operator>>(LONGLONG& v);
    CArchive& operator>>(ULONGLONG& v) { return GetLE(v); }
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(CString& s);

    // The string stream format on its own, for callers that build strings themselves.
    void WriteStringLength(size_t length);
    // Returns the length and whether the characters that follow are 16-bit units.
    size_t ReadStringLength(bool& wide);

private:
    CArchive& Put(const void* p, UINT n);
    CArchive& Get(void* p, UINT n);
    template <class U>
    CArchive& PutLE(U v) {
        BYTE b[sizeof(U)];
        for (size_t i = 0; i < sizeof(U); ++i) b[i] = static_cast<BYTE>(v >> (8 * i));
        return Put(b, sizeof(U));
    }
    template <class U>
    CArchive& GetLE(U& v) {
        BYTE b[sizeof(U)];
        Get(b, sizeof(U));
        U r = 0;
        for (size_t i = 0; i < sizeof(U); ++i) r |= static_cast<U>(static_cast<U>(b[i]) << (8 * i));
        v = r;
        return *this;
    }
    void FillBuffer();
    void RequireLoading() const;
    void RequireStoring() const;
    [[noreturn]] void ThrowEnd() const;
    // Bytes still to read, when the file can tell; false for files that cannot seek.
    bool Remaining(ULONGLONG& bytes) const;
    // Reads exactly n bytes into out, never growing out ahead of what arrives.
    void ReadExactly(std::vector<BYTE>& out, ULONGLONG n);

    CFile* m_pFile;
    UINT m_nMode;
    std::vector<BYTE> m_buffer;
    size_t m_cur = 0;  // next byte to read or the end of pending output
    size_t m_end = 0;  // loading: end of valid bytes
};
