#include "platform/kernel/ascii.h"
#include "platform/fw/cstring.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Resource ids passed where a text is expected (as the framework allows) are small
// integers in a pointer; there are no string resources, so they read as empty.
bool IsResourceId(LPCTSTR text) { return reinterpret_cast<uintptr_t>(text) < 0x10000; }

std::string_view SafeView(LPCTSTR text) {
    return IsResourceId(text) ? std::string_view() : std::string_view(text);
}

using pelmo::AsciiLower;
using pelmo::AsciiUpper;

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

}  // namespace

CString::CString(LPCTSTR text) : m_s(SafeView(text)) {}

CString::CString(LPCTSTR text, int length) {
    if (text != nullptr && length > 0) m_s.assign(text, static_cast<size_t>(length));
}

CString::CString(const unsigned char* text) : CString(reinterpret_cast<LPCTSTR>(text)) {}

CString::CString(TCHAR ch, int repeat) {
    if (repeat > 0) m_s.assign(static_cast<size_t>(repeat), ch);
}

CString& CString::operator=(LPCTSTR text) {
    m_s.assign(SafeView(text));  // assign copes with text pointing into m_s itself
    return *this;
}

CString& CString::operator=(const unsigned char* text) {
    return *this = reinterpret_cast<LPCTSTR>(text);
}

CString& CString::operator=(TCHAR ch) {
    m_s.assign(1, ch);
    return *this;
}

TCHAR CString::GetAt(int index) const {
    if (index < 0 || index >= GetLength()) return '\0';
    return m_s[static_cast<size_t>(index)];
}

void CString::SetAt(int index, TCHAR ch) {
    if (index >= 0 && index < GetLength()) m_s[static_cast<size_t>(index)] = ch;
}

CString& CString::operator+=(const CString& text) {
    m_s += text.m_s;
    return *this;
}

CString& CString::operator+=(LPCTSTR text) {
    m_s.append(SafeView(text));
    return *this;
}

CString& CString::operator+=(TCHAR ch) {
    m_s += ch;
    return *this;
}

CString operator+(const CString& a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, LPCTSTR b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(LPCTSTR a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, TCHAR b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(TCHAR a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

int CString::Compare(LPCTSTR text) const {
    return std::strcmp(m_s.c_str(), IsResourceId(text) ? "" : text);
}

int CString::CompareNoCase(LPCTSTR text) const {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_s.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(IsResourceId(text) ? "" : text);
    for (;; ++a, ++b) {
        int ca = static_cast<unsigned char>(AsciiLower(static_cast<char>(*a)));
        int cb = static_cast<unsigned char>(AsciiLower(static_cast<char>(*b)));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
    first = Clamp(first, 0, GetLength());
    count = Clamp(count, 0, GetLength() - first);
    return CString(
        std::string_view(m_s).substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
    count = Clamp(count, 0, GetLength());
    return Mid(GetLength() - count, count);
}

CString CString::SpanIncluding(LPCTSTR charSet) const {
    return Left(static_cast<int>(std::strspn(m_s.c_str(), IsResourceId(charSet) ? "" : charSet)));
}

CString CString::SpanExcluding(LPCTSTR charSet) const {
    return Left(static_cast<int>(std::strcspn(m_s.c_str(), IsResourceId(charSet) ? "" : charSet)));
}

CString& CString::MakeUpper() {
    for (char& c : m_s) c = AsciiUpper(c);
    return *this;
}

CString& CString::MakeLower() {
    for (char& c : m_s) c = AsciiLower(c);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_s.begin(), m_s.end());
    return *this;
}

int CString::Replace(TCHAR oldCh, TCHAR newCh) {
    if (oldCh == newCh) return 0;
    int count = 0;
    for (char& c : m_s) {
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    }
    return count;
}

int CString::Replace(LPCTSTR oldText, LPCTSTR newText) {
    const std::string_view from = SafeView(oldText);
    const std::string_view to = SafeView(newText);
    if (from.empty()) return 0;
    // Build into a fresh string: the arguments may point into this one.
    std::string out;
    int count = 0;
    size_t pos = 0;
    for (;;) {
        size_t hit = m_s.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(m_s, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
        ++count;
    }
    if (count == 0) return 0;
    out.append(m_s, pos, std::string::npos);
    m_s = std::move(out);
    return count;
}

int CString::Remove(TCHAR ch) {
    size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return static_cast<int>(before - m_s.size());
}

int CString::Insert(int index, TCHAR ch) {
    index = Clamp(index, 0, GetLength());
    m_s.insert(static_cast<size_t>(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, LPCTSTR text) {
    index = Clamp(index, 0, GetLength());
    std::string copy(SafeView(text));
    m_s.insert(static_cast<size_t>(index), copy);
    return GetLength();
}

int CString::Delete(int index, int count) {
    index = std::max(index, 0);
    if (index < GetLength() && count > 0)
        m_s.erase(static_cast<size_t>(index),
                  static_cast<size_t>(std::min(count, GetLength() - index)));
    return GetLength();
}

CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < m_s.size() && IsSpace(m_s[i])) ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(TCHAR target) {
    size_t i = 0;
    while (i < m_s.size() && m_s[i] == target) ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(LPCTSTR targets) {
    std::string set(SafeView(targets));
    size_t i = m_s.find_first_not_of(set);
    m_s.erase(0, i == std::string::npos ? m_s.size() : i);
    return *this;
}

CString& CString::TrimRight() {
    size_t n = m_s.size();
    while (n > 0 && IsSpace(m_s[n - 1])) --n;
    m_s.resize(n);
    return *this;
}

CString& CString::TrimRight(TCHAR target) {
    size_t n = m_s.size();
    while (n > 0 && m_s[n - 1] == target) --n;
    m_s.resize(n);
    return *this;
}

CString& CString::TrimRight(LPCTSTR targets) {
    std::string set(SafeView(targets));
    size_t i = m_s.find_last_not_of(set);
    m_s.resize(i == std::string::npos ? 0 : i + 1);
    return *this;
}

int CString::Find(TCHAR ch, int start) const {
    if (ch == '\0' || start >= GetLength()) return -1;
    size_t hit = m_s.find(ch, static_cast<size_t>(std::max(start, 0)));
    return hit == std::string::npos ? -1 : static_cast<int>(hit);
}

int CString::Find(LPCTSTR sub, int start) const {
    start = std::max(start, 0);
    if (start > GetLength()) return -1;
    size_t hit = m_s.find(SafeView(sub), static_cast<size_t>(start));
    return hit == std::string::npos ? -1 : static_cast<int>(hit);
}

int CString::ReverseFind(TCHAR ch) const {
    if (ch == '\0') return -1;
    size_t hit = m_s.rfind(ch);
    return hit == std::string::npos ? -1 : static_cast<int>(hit);
}

int CString::FindOneOf(LPCTSTR charSet) const {
    std::string set(SafeView(charSet));
    if (set.empty()) return -1;
    size_t hit = m_s.find_first_of(set);
    return hit == std::string::npos ? -1 : static_cast<int>(hit);
}

void CString::Format(LPCTSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(LPCTSTR format, va_list args) {
    if (IsResourceId(format)) {
        m_s.clear();
        return;
    }
    va_list probe;
    va_copy(probe, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, probe);
    va_end(probe);
    if (n < 0) {
        m_s.clear();
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        m_s.assign(small, static_cast<size_t>(n));
        return;
    }
    std::string out(static_cast<size_t>(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    m_s = std::move(out);
}

void CString::AppendFormat(LPCTSTR format, ...) {
    CString more;
    va_list args;
    va_start(args, format);
    more.FormatV(format, args);
    va_end(args);
    m_s += more.m_s;
}

LPTSTR CString::GetBuffer(int minLength) {
    // Padding with NULs keeps strlen() of an untouched buffer equal to the old length,
    // which is what ReleaseBuffer(-1) relies on.
    if (minLength > GetLength()) m_s.resize(static_cast<size_t>(minLength), '\0');
    return m_s.data();
}

LPTSTR CString::GetBufferSetLength(int newLength) {
    m_s.resize(static_cast<size_t>(std::max(newLength, 0)), '\0');
    return m_s.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) newLength = static_cast<int>(strnlen(m_s.c_str(), m_s.size()));
    m_s.resize(static_cast<size_t>(std::min(newLength, GetLength())));
}

void CString::FreeExtra() { m_s.shrink_to_fit(); }

BOOL AfxExtractSubString(CString& out, LPCTSTR full, int index, TCHAR sep) {
    out.Empty();
    if (full == nullptr || IsResourceId(full) || index < 0) return FALSE;
    std::string_view rest(full);
    while (index-- > 0) {
        size_t hit = rest.find(sep);
        if (hit == std::string_view::npos) return FALSE;
        rest.remove_prefix(hit + 1);
    }
    size_t end = rest.find(sep);
    out = CString(rest.substr(0, end));
    return TRUE;
}
