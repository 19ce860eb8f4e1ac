// A small value string used for texts and paths, and the token the splitter produces.
#pragma once

#include "platform/fw/afx.h"

class PelmoString {
public:
    PelmoString() = default;
    PelmoString(LPCTSTR text) : m_text(text ? text : "") {}
    PelmoString(const CString& text) : m_text(text) {}
    PelmoString(const PelmoString&) = default;
    PelmoString(PelmoString&&) = default;
    PelmoString& operator=(const PelmoString&) = default;
    PelmoString& operator=(PelmoString&&) = default;
    virtual ~PelmoString();

    // Writes the text to, or reads it from, an archive in the CString stream format.
    virtual void Serialize(CArchive& ar);

    // Replace, in place, every (or the first) occurrence of find, left to right, without
    // looking into replaced text again. A null or empty `with` removes the occurrences;
    // a null or empty find changes nothing. Both return a copy of the result.
    PelmoString ReplaceAll(LPCTSTR find, LPCTSTR with);
    PelmoString ReplaceFirst(LPCTSTR find, LPCTSTR with);

    PelmoString Left(int count) const { return PelmoString(m_text.Left(count)); }
    PelmoString Right(int count) const { return PelmoString(m_text.Right(count)); }
    PelmoString Mid(int first) const { return PelmoString(m_text.Mid(first)); }

    const CString& GetText() const { return m_text; }
    CString& GetText() { return m_text; }
    operator LPCTSTR() const { return m_text; }
    int GetLength() const { return m_text.GetLength(); }
    BOOL IsEmpty() const { return m_text.IsEmpty(); }

    friend bool operator==(const PelmoString& a, const PelmoString& b) {
        return a.m_text == b.m_text;
    }
    friend bool operator==(const PelmoString& a, LPCTSTR b) {
        return a.m_text == CString(b ? b : "");
    }

private:
    PelmoString Replace(LPCTSTR find, LPCTSTR with, bool all);

    CString m_text;
};

// One piece of a split text: the token and the run of separators that followed it.
class PelmoToken : public CObject {
public:
    PelmoToken() = default;
    PelmoToken(const PelmoString& text, const PelmoString& separators)
        : m_text(text), m_separators(separators) {}

    PelmoString m_text;
    PelmoString m_separators;
};
