#include "platform/fw/carchive.h"

#include <algorithm>
#include <cstring>

#include "platform/fw/textconv.h"

namespace {

constexpr size_t kMinBuffer = 128;
// Long strings of unknown size arrive in pieces this big, so a wrong length costs at
// most one piece beyond what the file really holds.
constexpr ULONGLONG kReadPiece = 1u << 20;

}  // namespace

CArchive::CArchive(CFile* file, UINT mode, int bufSize, void*)
    : m_pFile(file),
      m_nMode(mode),
      m_buffer(std::max<size_t>(kMinBuffer, bufSize > 0 ? bufSize : 0)) {}

CArchive::~CArchive() {
    if (m_pFile != nullptr && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Close();
        } catch (CException* e) {
            e->Delete();  // a destructor has no one to report to
        }
    }
    Abort();
}

void CArchive::RequireLoading() const {
    if (!IsLoading())
        AfxThrowArchiveException(CArchiveException::writeOnly,
                                 m_pFile ? static_cast<LPCTSTR>(m_pFile->GetFilePath()) : nullptr);
    if (m_pFile == nullptr) AfxThrowArchiveException(CArchiveException::generic);
}

void CArchive::RequireStoring() const {
    if (!IsStoring())
        AfxThrowArchiveException(CArchiveException::readOnly,
                                 m_pFile ? static_cast<LPCTSTR>(m_pFile->GetFilePath()) : nullptr);
    if (m_pFile == nullptr) AfxThrowArchiveException(CArchiveException::generic);
}

void CArchive::ThrowEnd() const {
    AfxThrowArchiveException(CArchiveException::endOfFile,
                             m_pFile ? static_cast<LPCTSTR>(m_pFile->GetFilePath()) : nullptr);
}

UINT CArchive::Read(void* buffer, UINT count) {
    RequireLoading();
    auto* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (m_cur == m_end) {
            // A large remainder goes straight from the file.
            if (count - done >= m_buffer.size()) {
                UINT n = m_pFile->Read(out + done, count - done);
                done += n;
                break;
            }
            FillBuffer();
            if (m_cur == m_end) break;
        }
        size_t n = std::min<size_t>(m_end - m_cur, count - done);
        std::memcpy(out + done, m_buffer.data() + m_cur, n);
        m_cur += n;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CArchive::FillBuffer() {
    m_cur = 0;
    m_end = m_pFile->Read(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
}

void CArchive::Write(const void* buffer, UINT count) {
    RequireStoring();
    const auto* in = static_cast<const BYTE*>(buffer);
    if (count >= m_buffer.size()) {
        Flush();
        m_pFile->Write(in, count);
        return;
    }
    if (m_buffer.size() - m_cur < count) Flush();
    std::memcpy(m_buffer.data() + m_cur, in, count);
    m_cur += count;
}

CArchive& CArchive::Put(const void* p, UINT n) {
    Write(p, n);
    return *this;
}

CArchive& CArchive::Get(void* p, UINT n) {
    if (Read(p, n) != n) ThrowEnd();
    return *this;
}

void CArchive::Flush() {
    if (m_pFile == nullptr) return;
    if (IsStoring()) {
        if (m_cur > 0) {
            size_t n = m_cur;
            m_cur = 0;
            m_pFile->Write(m_buffer.data(), static_cast<UINT>(n));
        }
    } else if (m_cur != m_end) {
        LONGLONG back = static_cast<LONGLONG>(m_end - m_cur);
        m_cur = m_end = 0;
        // A pipe cannot take bytes back; what was read ahead is simply dropped then,
        // rather than failing a Close that has nothing left to store.
        try {
            m_pFile->Seek(-back, CFile::current);
        } catch (CFileException* e) {
            e->Delete();
        }
    }
}

void CArchive::Close() {
    if (m_pFile == nullptr) return;
    Flush();
    m_pFile = nullptr;
}

void CArchive::Abort() {
    m_pFile = nullptr;
    m_cur = m_end = 0;
}

DWORD CArchive::ReadCount() {
    WORD w;
    *this >> w;
    if (w != 0xFFFF) return w;
    DWORD d;
    *this >> d;
    return d;
}

void CArchive::WriteCount(DWORD count) {
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
    } else {
        *this << static_cast<WORD>(0xFFFF);
        *this << count;
    }
}

void CArchive::WriteString(LPCTSTR text) {
    if (text != nullptr) Write(text, static_cast<UINT>(std::strlen(text)));
}

BOOL CArchive::ReadString(CString& line) {
    std::string s;
    BYTE b;
    bool any = false;
    while (Read(&b, 1) == 1) {
        any = true;
        if (b == '\n') break;
        s += static_cast<char>(b);
    }
    if (!s.empty() && s.back() == '\r') s.pop_back();
    line = CString(std::string_view(s));
    return any;
}

LPTSTR CArchive::ReadString(LPTSTR buffer, UINT max) {
    if (buffer == nullptr || max == 0) return nullptr;
    UINT n = 0;
    BYTE b;
    bool any = false;
    while (n + 1 < max && Read(&b, 1) == 1) {
        any = true;
        if (b == '\n') {
            if (n > 0 && buffer[n - 1] == '\r') --n;
            buffer[n++] = '\n';
            break;
        }
        buffer[n++] = static_cast<char>(b);
    }
    buffer[n] = '\0';
    return any ? buffer : nullptr;
}

CArchive& CArchive::operator<<(float v) {
    DWORD bits;
    std::memcpy(&bits, &v, sizeof bits);
    return PutLE(bits);
}

CArchive& CArchive::operator<<(double v) {
    ULONGLONG bits;
    std::memcpy(&bits, &v, sizeof bits);
    return PutLE(bits);
}

CArchive& CArchive::operator>>(short& v) {
    WORD w;
    GetLE(w);
    v = static_cast<short>(w);
    return *this;
}

CArchive& CArchive::operator>>(int& v) {
    DWORD d;
    GetLE(d);
    v = static_cast<int>(d);
    return *this;
}

CArchive& CArchive::operator>>(LONGLONG& v) {
    ULONGLONG d;
    GetLE(d);
    v = static_cast<LONGLONG>(d);
    return *this;
}

CArchive& CArchive::operator>>(float& v) {
    DWORD bits;
    GetLE(bits);
    std::memcpy(&v, &bits, sizeof v);
    return *this;
}

CArchive& CArchive::operator>>(double& v) {
    ULONGLONG bits;
    GetLE(bits);
    std::memcpy(&v, &bits, sizeof v);
    return *this;
}

void CArchive::WriteStringLength(size_t length) {
    if (length < 0xFF) {
        *this << static_cast<BYTE>(length);
    } else if (length < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF);
        *this << static_cast<WORD>(length);
    } else {
        *this << static_cast<BYTE>(0xFF);
        *this << static_cast<WORD>(0xFFFF);
        *this << static_cast<DWORD>(length);
    }
}

size_t CArchive::ReadStringLength(bool& wide) {
    wide = false;
    BYTE b;
    WORD w;
    *this >> b;
    if (b < 0xFF) return b;
    *this >> w;
    if (w == 0xFFFE) {
        // 16-bit characters follow; their count comes in a second prefix.
        wide = true;
        *this >> b;
        if (b < 0xFF) return b;
        *this >> w;
    }
    if (w < 0xFFFF) return w;
    DWORD d;
    *this >> d;
    return d;
}

CArchive& CArchive::operator<<(const CString& s) {
    WriteStringLength(static_cast<size_t>(s.GetLength()));
    Write(static_cast<LPCTSTR>(s), static_cast<UINT>(s.GetLength()));
    return *this;
}

bool CArchive::Remaining(ULONGLONG& bytes) const {
    try {
        ULONGLONG length = m_pFile->GetLength();
        ULONGLONG position = m_pFile->GetPosition();
        bytes = (m_end - m_cur) + (length > position ? length - position : 0);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

void CArchive::ReadExactly(std::vector<BYTE>& out, ULONGLONG n) {
    out.clear();
    ULONGLONG left = 0;
    if (Remaining(left) && n > left)
        ThrowEnd();  // announced more than the file holds: fail before allocating
    while (out.size() < n) {
        size_t have = out.size();
        size_t piece = static_cast<size_t>(std::min<ULONGLONG>(n - have, kReadPiece));
        out.resize(have + piece);
        if (Read(out.data() + have, static_cast<UINT>(piece)) != piece) ThrowEnd();
    }
}

CArchive& CArchive::operator>>(CString& s) {
    RequireLoading();
    bool wide = false;
    ULONGLONG length = ReadStringLength(wide);
    std::vector<BYTE> bytes;
    ReadExactly(bytes, wide ? length * 2 : length);
    if (!wide) {
        s = CString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return *this;
    }
    std::vector<WCHAR> units(static_cast<size_t>(length));
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<WCHAR>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    s = CString(std::string_view(pelmo::fw::Utf16ToAnsi(units.data(), units.size())));
    return *this;
}
