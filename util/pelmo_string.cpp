#include "util/pelmo_string.h"

#include <cstring>
#include <string>

PelmoString::~PelmoString() = default;

void PelmoString::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_text;
    } else {
        ar >> m_text;
        m_text.FreeExtra();
    }
}

PelmoString PelmoString::Replace(LPCTSTR find, LPCTSTR with, bool all) {
    if (find == nullptr || *find == '\0') return *this;
    const std::size_t findLength = std::strlen(find);
    const std::string_view replacement = with ? with : "";
    const std::string_view source(static_cast<LPCTSTR>(m_text),
                                  static_cast<std::size_t>(m_text.GetLength()));

    std::string result;
    result.reserve(source.size());
    std::size_t from = 0;
    bool replaced = false;
    for (;;) {
        const std::size_t hit = source.find(std::string_view(find, findLength), from);
        if (hit == std::string_view::npos) break;
        result.append(source.substr(from, hit - from));
        result.append(replacement);
        from = hit + findLength;
        replaced = true;
        if (!all) break;
    }
    if (replaced) {
        result.append(source.substr(from));
        m_text = result.c_str();
    }
    return *this;
}

PelmoString PelmoString::ReplaceAll(LPCTSTR find, LPCTSTR with) {
    return Replace(find, with, true);
}

PelmoString PelmoString::ReplaceFirst(LPCTSTR find, LPCTSTR with) {
    return Replace(find, with, false);
}
