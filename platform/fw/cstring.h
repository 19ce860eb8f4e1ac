// The framework's string: a byte string in the ANSI code page (UTF-8 here), a cheap
// value type with the usual operations. Lengths and indexes count bytes.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/kernel/wintypes.h"

class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(LPCTSTR text);  // null gives the empty string
    CString(LPCTSTR text, int length);
    CString(const unsigned char* text);
    explicit CString(TCHAR ch, int repeat = 1);
    explicit CString(std::string_view text) : m_s(text) {}
    ~CString() = default;

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCTSTR text);
    CString& operator=(const unsigned char* text);
    CString& operator=(TCHAR ch);

    // Access.
    int GetLength() const { return static_cast<int>(m_s.size()); }
    BOOL IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    TCHAR GetAt(int index) const;
    void SetAt(int index, TCHAR ch);
    // Any integer type, so that an unsigned index is not ambiguous with the built-in
    // subscript of the LPCTSTR conversion.
    template <class Index>
    requires std::is_integral_v<Index> TCHAR operator[](Index index) const {
        if constexpr (std::is_signed_v<Index>) {
            if (index < 0) return '\0';
        }
        if (static_cast<unsigned long long>(index) >= m_s.size()) return '\0';
        return m_s[static_cast<size_t>(index)];
    }
    operator LPCTSTR() const { return m_s.c_str(); }
    std::string_view View() const { return m_s; }
    const std::string& Str() const { return m_s; }

    // Concatenation.
    CString& operator+=(const CString& text);
    CString& operator+=(LPCTSTR text);
    CString& operator+=(TCHAR ch);
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, LPCTSTR b);
    friend CString operator+(LPCTSTR a, const CString& b);
    friend CString operator+(const CString& a, TCHAR b);
    friend CString operator+(TCHAR a, const CString& b);

    // Comparison: byte-wise like strcmp; CompareNoCase folds ASCII letters only.
    int Compare(LPCTSTR text) const;
    int CompareNoCase(LPCTSTR text) const;
    int Collate(LPCTSTR text) const { return Compare(text); }
    int CollateNoCase(LPCTSTR text) const { return CompareNoCase(text); }

    // Parts.
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(LPCTSTR charSet) const;
    CString SpanExcluding(LPCTSTR charSet) const;

    // Changes. Case conversion touches ASCII letters only, so UTF-8 sequences survive.
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    int Replace(TCHAR oldCh, TCHAR newCh);
    int Replace(LPCTSTR oldText, LPCTSTR newText);
    int Remove(TCHAR ch);
    int Insert(int index, TCHAR ch);
    int Insert(int index, LPCTSTR text);
    int Delete(int index, int count = 1);
    CString& TrimLeft();
    CString& TrimLeft(TCHAR target);
    CString& TrimLeft(LPCTSTR targets);
    CString& TrimRight();
    CString& TrimRight(TCHAR target);
    CString& TrimRight(LPCTSTR targets);
    CString& Trim() { return TrimRight().TrimLeft(); }
    CString& Trim(TCHAR target) { return TrimRight(target).TrimLeft(target); }
    CString& Trim(LPCTSTR targets) { return TrimRight(targets).TrimLeft(targets); }

    // Searching; -1 when not found.
    int Find(TCHAR ch) const { return Find(ch, 0); }
    int Find(TCHAR ch, int start) const;
    int Find(LPCTSTR sub) const { return Find(sub, 0); }
    int Find(LPCTSTR sub, int start) const;
    int ReverseFind(TCHAR ch) const;
    int FindOneOf(LPCTSTR charSet) const;

    // printf-style formatting.
    void Format(LPCTSTR format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(LPCTSTR format, va_list args);
    void AppendFormat(LPCTSTR format, ...) __attribute__((format(printf, 2, 3)));

    // There are no string resources yet. Inline, so that it stays defined whichever
    // name a platform header's A/W macro gives it.
    BOOL LoadString(UINT) { return FALSE; }

    // Raw buffer access: the buffer holds at least minLength characters plus a NUL;
    // ReleaseBuffer adopts what was written (up to the first NUL, or newLength).
    LPTSTR GetBuffer(int minLength = 0);
    LPTSTR GetBufferSetLength(int newLength);
    void ReleaseBuffer(int newLength = -1);
    void FreeExtra();
    int GetAllocLength() const { return static_cast<int>(m_s.capacity()); }

private:
    std::string m_s;
};

inline bool operator==(const CString& a, const CString& b) { return a.View() == b.View(); }
inline bool operator==(const CString& a, LPCTSTR b) { return a.Compare(b) == 0; }
inline bool operator==(LPCTSTR a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, LPCTSTR b) { return !(a == b); }
inline bool operator!=(LPCTSTR a, const CString& b) { return !(b == a); }
inline bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
inline bool operator<(const CString& a, LPCTSTR b) { return a.Compare(b) < 0; }
inline bool operator<(LPCTSTR a, const CString& b) { return b.Compare(a) > 0; }
inline bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
inline bool operator>(const CString& a, LPCTSTR b) { return a.Compare(b) > 0; }
inline bool operator>(LPCTSTR a, const CString& b) { return b.Compare(a) < 0; }
inline bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
inline bool operator<=(const CString& a, LPCTSTR b) { return a.Compare(b) <= 0; }
inline bool operator<=(LPCTSTR a, const CString& b) { return b.Compare(a) >= 0; }
inline bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
inline bool operator>=(const CString& a, LPCTSTR b) { return a.Compare(b) >= 0; }
inline bool operator>=(LPCTSTR a, const CString& b) { return b.Compare(a) <= 0; }

// Copies the index-th field (0-based) of full, fields separated by sep, into out.
// FALSE (and out empty) when full has fewer fields.
BOOL AfxExtractSubString(CString& out, LPCTSTR full, int index, TCHAR sep = '\n');
