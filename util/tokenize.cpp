#include "util/tokenize.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

bool IsSeparator(std::string_view separators, char c) {
    return separators.find(c) != std::string_view::npos;
}

// The field'th (0-based) field of text between single separator characters, the way
// the framework's sub-string extraction cuts it; empty when there is no such field.
std::string ExtractField(std::string_view text, int field, char separator) {
    if (field < 0) return {};
    std::size_t start = 0;
    for (int i = 0; i < field; ++i) {
        const std::size_t next = text.find(separator, start);
        if (next == std::string_view::npos) return {};
        start = next + 1;
    }
    const std::size_t end = text.find(separator, start);
    return std::string(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace

void Tokenize(const CString& text, LPCTSTR separators, int limit, PelmoTokenArray& tokens,
              CString& leading) {
    const std::string_view source(static_cast<LPCTSTR>(text),
                                  static_cast<std::size_t>(text.GetLength()));
    const std::string_view seps = separators ? separators : "";

    std::size_t pos = 0;
    while (pos < source.size() && IsSeparator(seps, source[pos])) ++pos;
    leading = std::string(source.substr(0, pos)).c_str();

    // The split stops as soon as tokens holds limit entries (limit -1: never).
    const auto full = [&] { return limit != -1 && static_cast<long long>(tokens.size()) >= limit; };
    std::string token;
    std::string tokenSeparators;
    bool stopped = full();
    while (!stopped && pos < source.size()) {
        if (!IsSeparator(seps, source[pos])) {
            token.push_back(source[pos++]);
            continue;
        }
        const std::size_t runStart = pos;
        while (pos < source.size() && IsSeparator(seps, source[pos])) ++pos;
        tokenSeparators.assign(source.substr(runStart, pos - runStart));
        tokens.push_back(std::make_unique<PelmoToken>(PelmoString(token.c_str()),
                                                      PelmoString(tokenSeparators.c_str())));
        token.clear();
        tokenSeparators.clear();
        stopped = full();
    }
    if (!stopped && !token.empty())
        tokens.push_back(std::make_unique<PelmoToken>(PelmoString(token.c_str()), PelmoString()));
}

PelmoString GetToken(const PelmoString& text, int index, LPCTSTR separators) {
    const std::string_view seps = separators ? separators : "";
    const std::string_view source(static_cast<LPCTSTR>(text),
                                  static_cast<std::size_t>(text.GetLength()));
    if (seps.size() == 1) {
        const char separator = seps[0];
        const char doubled[3] = {separator, separator, '\0'};
        if (source.find(doubled) == std::string_view::npos) {
            const std::size_t first = source.find_first_not_of(separator);
            const std::string_view stripped =
                first == std::string_view::npos ? std::string_view() : source.substr(first);
            const std::string field = ExtractField(stripped, index - 1, separator);
            if (!field.empty()) return PelmoString(field.c_str());
        }
    }

    PelmoTokenArray tokens;
    CString leading;
    Tokenize(text.GetText(), separators, index, tokens, leading);
    if (index >= 1 && index <= static_cast<int>(tokens.size()))
        return tokens[static_cast<std::size_t>(index - 1)]->m_text;
    return PelmoString();
}
