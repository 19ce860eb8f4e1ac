// The INI file behind the profile functions.
#include "platform/kernel/ascii.h"
#include "platform/settings/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/kernel/kernel.h"

namespace pelmo::settings {
namespace {

namespace fs = std::filesystem;

// Far above what the program keeps, far below what would cost real memory. A larger
// file is not ours: it reads as empty and is never overwritten; a write that would make
// the file larger fails.
constexpr uintmax_t kMaxFileSize = 1u << 20;

// Writers in this process take turns, so that two writes never lose one another.
std::mutex& WriteLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (pelmo::AsciiLower(a[i]) != pelmo::AsciiLower(b[i])) return false;
    return true;
}

// Escapes `text`; `special` lists further bytes written as \xHH, and `first_special`
// bytes that are special only at the start.
std::string Escape(std::string_view text, std::string_view special,
                   std::string_view first_special) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool edge = i == 0 || i + 1 == text.size();
        switch (c) {
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\0': out += "\\0"; continue;
            default: break;
        }
        // Blanks at either end would be trimmed by the reader.
        bool hex = c < 0x20 || c == 0x7F || (c == ' ' && edge) ||
                   special.find(static_cast<char>(c)) != std::string_view::npos ||
                   (i == 0 && first_special.find(static_cast<char>(c)) != std::string_view::npos);
        if (hex) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string EscapeKey(std::string_view key) { return Escape(key, "=", "[;#"); }
std::string EscapeSection(std::string_view name) { return Escape(name, "[]", ""); }

// One line of the file as it stands (a view into the text read, or into a line the
// write made); names and values are parsed from it when looked at. Sixteen bytes a line
// keep a file of nothing but newlines cheap.
struct Line {
    std::string_view raw;
};

struct Parsed {
    enum Kind { kRaw, kSection, kEntry } kind = kRaw;
    std::string_view name;   // still escaped
    std::string_view value;  // still escaped
};

Parsed ParseLine(std::string_view text) {
    Parsed line;
    std::string_view t = pelmo::TrimBlanks(text);
    if (t.empty() || t[0] == ';' || t[0] == '#') return line;
    if (t[0] == '[') {
        size_t close = t.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            line.kind = Parsed::kSection;
            line.name = pelmo::TrimBlanks(t.substr(1, close - 1));
        }
        return line;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos || eq == 0) return line;  // not understood: kept as it is
    line.kind = Parsed::kEntry;
    line.name = pelmo::TrimBlanks(t.substr(0, eq));
    line.value = pelmo::TrimBlanks(t.substr(eq + 1));
    return line;
}

bool IsSection(const Line& line, std::string_view section) {
    Parsed p = ParseLine(line.raw);
    return p.kind == Parsed::kSection && SameName(UnescapeValue(p.name), section);
}

bool IsEntry(const Line& line, std::string_view entry) {
    Parsed p = ParseLine(line.raw);
    return p.kind == Parsed::kEntry && SameName(UnescapeValue(p.name), entry);
}

bool IsBlank(const Line& line) { return pelmo::TrimBlanks(line.raw).empty(); }

struct Document {
    bool usable = true;  // false: the file exists but cannot be read, so it is not replaced
    std::string text;    // the file as read
    std::deque<std::string> made;  // lines the write made; a deque keeps views valid
    std::vector<Line> lines;

    std::string_view Make(std::string line) { return made.emplace_back(std::move(line)); }
};

// Reads the whole file, up to the size limit; false when it is there but not usable.
bool ReadText(const fs::path& file, std::string& text) {
    text.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;  // a missing file is an empty one
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<uintmax_t>(st.st_size) <= kMaxFileSize;
    if (ok) text.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    while (ok) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(chunk, static_cast<size_t>(n));
        ok = text.size() <= kMaxFileSize;  // a file that grows while it is read
    }
    ::close(fd);
    if (!ok) text.clear();
    return ok;
}

// Calls f(line) for each line of text, a final CR dropped, until f returns false.
template <class F>
void ForEachLine(std::string_view text, F f) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!f(line)) return;
        start = end + 1;
    }
}

Document Load(const fs::path& file) {
    Document doc;
    doc.usable = ReadText(file, doc.text);
    ForEachLine(doc.text, [&](std::string_view line) {
        doc.lines.push_back(Line{line});
        return true;
    });
    return doc;
}

// Index range [begin, end) of the first section of that name (its header at begin - 1),
// or nothing.
std::optional<std::pair<size_t, size_t>> FindSection(const Document& doc,
                                                     std::string_view section) {
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (!IsSection(doc.lines[i], section)) continue;
        size_t end = i + 1;
        while (end < doc.lines.size() && ParseLine(doc.lines[end].raw).kind != Parsed::kSection)
            ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

std::optional<size_t> FindEntry(const Document& doc, std::pair<size_t, size_t> range,
                                std::string_view entry) {
    for (size_t i = range.first; i < range.second; ++i)
        if (IsEntry(doc.lines[i], entry)) return i;
    return std::nullopt;
}

// Writes the document in one durable replace; false, with the file as it was, when it
// would grow beyond what a read takes or cannot be replaced.
bool Save(const fs::path& file, const Document& doc) {
    size_t size = 0;
    for (const Line& line : doc.lines) size += line.raw.size() + 1;
    if (size > kMaxFileSize) return false;
    std::string text;
    text.reserve(size);
    for (const Line& line : doc.lines) {
        text += line.raw;
        text += '\n';
    }
    return ReplaceFileDurably(file.c_str(), text.data(), static_cast<DWORD>(text.size())) != FALSE;
}

// A read-modify-write of the file: under the process's own lock and the file's advisory
// lock, so that no writer, here or in another process, loses another's update. The
// change returns whether to write, or nothing when there is nothing to change.
template <class Change>
bool Update(const fs::path& file, Change change) {
    std::lock_guard guard(WriteLock());
    std::error_code ec;
    fs::path dir = file.parent_path();
    if (!dir.empty()) fs::create_directories(dir, ec);
    HANDLE lock = LockFileForUpdate(file.c_str(), INFINITE);
    if (!lock) return false;
    Document doc = Load(file);
    bool ok = false;
    if (doc.usable) {
        std::optional<bool> changed = change(doc);
        ok = changed ? (*changed && Save(file, doc)) : true;
    }
    CloseHandle(lock);
    return ok;
}

std::string SafeComponent(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    if (out == "." || out == "..") out = "_";
    return out;
}

fs::path ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return fs::path(xdg);  // relative values are to be ignored
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".config";
    if (struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return fs::path(pw->pw_dir) / ".config";
    return fs::path(".config");
}

}  // namespace

std::string EscapeValue(std::string_view value) { return Escape(value, "", ""); }

std::string UnescapeValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        char n = text[i + 1];
        switch (n) {
            case '\\':
                out += '\\';
                ++i;
                continue;
            case 'n':
                out += '\n';
                ++i;
                continue;
            case 'r':
                out += '\r';
                ++i;
                continue;
            case 't':
                out += '\t';
                ++i;
                continue;
            case '0':
                out += '\0';
                ++i;
                continue;
            case 'x':
                if (i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 &&
                    HexDigit(text[i + 3]) >= 0) {
                    out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
                    i += 3;
                    continue;
                }
                break;
            default: break;
        }
        out += c;  // an unknown sequence stays as written
    }
    return out;
}

fs::path DefaultFile(std::string_view registry_key, std::string_view application) {
    fs::path dir = ConfigHome();
    if (!registry_key.empty()) dir /= SafeComponent(registry_key);
    return dir / (SafeComponent(application) + ".ini");
}

SettingsStore::SettingsStore(fs::path file) : file_(std::move(file)) {}

std::optional<std::string> SettingsStore::GetString(std::string_view section,
                                                    std::string_view entry) const {
    // One pass over the text, nothing kept per line.
    std::string text;
    if (!ReadText(file_, text)) return std::nullopt;
    enum { kBefore, kInside, kAfter } where = kBefore;
    std::optional<std::string> found;
    ForEachLine(text, [&](std::string_view raw) {
        Parsed p = ParseLine(raw);
        if (p.kind == Parsed::kSection) {
            if (where == kInside) where = kAfter;  // only the first section of that name
            if (where == kBefore && SameName(UnescapeValue(p.name), section)) where = kInside;
        } else if (where == kInside && p.kind == Parsed::kEntry &&
                   SameName(UnescapeValue(p.name), entry)) {
            found = UnescapeValue(p.value);
        }
        return !found && where != kAfter;
    });
    return found;
}

std::string SettingsStore::GetString(std::string_view section, std::string_view entry,
                                     std::string_view default_value) const {
    auto value = GetString(section, entry);
    return value ? *value : std::string(default_value);
}

int SettingsStore::GetInt(std::string_view section, std::string_view entry,
                          int default_value) const {
    auto value = GetString(section, entry);
    if (!value) return default_value;
    std::string t(pelmo::TrimBlanks(*value));
    if (t.empty()) return default_value;
    size_t digits = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (digits >= t.size()) return default_value;
    for (size_t i = digits; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return default_value;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno == ERANGE || v < INT_MIN || v > static_cast<long long>(UINT_MAX))
        return default_value;
    return static_cast<int>(static_cast<unsigned int>(v));  // a stored DWORD wraps
}

bool SettingsStore::WriteString(std::string_view section, std::string_view entry,
                                std::string_view value) {
    if (entry.empty()) return false;
    return Update(file_, [&](Document& doc) -> std::optional<bool> {
        auto range = FindSection(doc, section);
        if (!range) {
            if (!doc.lines.empty() && !IsBlank(doc.lines.back())) doc.lines.push_back(Line{});
            doc.lines.push_back(Line{doc.Make("[" + EscapeSection(section) + "]")});
            doc.lines.push_back(Line{doc.Make(EscapeKey(entry) + "=" + EscapeValue(value))});
        } else if (auto at = FindEntry(doc, *range, entry)) {
            // Keeps the name as first written.
            std::string_view name = ParseLine(doc.lines[*at].raw).name;
            doc.lines[*at].raw = doc.Make(std::string(name) + "=" + EscapeValue(value));
        } else {
            // After the section's last non-blank line, so blank separators stay below it.
            size_t pos = range->second;
            while (pos > range->first && IsBlank(doc.lines[pos - 1])) --pos;
            doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(pos),
                             Line{doc.Make(EscapeKey(entry) + "=" + EscapeValue(value))});
        }
        return true;
    });
}

bool SettingsStore::WriteInt(std::string_view section, std::string_view entry, int value) {
    return WriteString(section, entry, std::to_string(value));
}

bool SettingsStore::DeleteEntry(std::string_view section, std::string_view entry) {
    return Update(file_, [&](Document& doc) -> std::optional<bool> {
        auto range = FindSection(doc, section);
        if (!range) return std::nullopt;
        auto at = FindEntry(doc, *range, entry);
        if (!at) return std::nullopt;
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*at));
        return true;
    });
}

bool SettingsStore::DeleteSection(std::string_view section) {
    return Update(file_, [&](Document& doc) -> std::optional<bool> {
        auto range = FindSection(doc, section);
        if (!range) return std::nullopt;
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(range->first - 1),
                        doc.lines.begin() + static_cast<std::ptrdiff_t>(range->second));
        return true;
    });
}

namespace testing {
void InjectWriteFailure(FailAt step) {
    switch (step) {
        case FailAt::kNothing: PelmoInjectReplaceFailure(PELMO_REPLACE_FAIL_NOTHING); break;
        case FailAt::kCreateTemp: PelmoInjectReplaceFailure(PELMO_REPLACE_FAIL_CREATE); break;
        case FailAt::kWrite: PelmoInjectReplaceFailure(PELMO_REPLACE_FAIL_WRITE); break;
        case FailAt::kSync: PelmoInjectReplaceFailure(PELMO_REPLACE_FAIL_SYNC); break;
        case FailAt::kRename: PelmoInjectReplaceFailure(PELMO_REPLACE_FAIL_RENAME); break;
    }
}
}  // namespace testing

}  // namespace pelmo::settings
