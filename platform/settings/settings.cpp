// The INI file behind the profile functions.
#include "platform/settings/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

namespace pelmo::settings {
namespace {

namespace fs = std::filesystem;

// A file this large is not ours: it reads as empty and is never overwritten.
constexpr uintmax_t kMaxFileSize = 16u << 20;

std::atomic<testing::FailAt> g_fail_at{testing::FailAt::kNothing};

// Writers in this process take turns, so that two writes never lose one another.
std::mutex& WriteLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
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

struct Line {
    enum Kind { kRaw, kSection, kEntry } kind = kRaw;
    std::string raw;    // kRaw: the line as it stood
    std::string name;   // section or entry name, unescaped
    std::string value;  // entry value, unescaped
};

std::string Render(const Line& line) {
    switch (line.kind) {
        case Line::kSection: return "[" + EscapeSection(line.name) + "]";
        case Line::kEntry: return EscapeKey(line.name) + "=" + EscapeValue(line.value);
        default: return line.raw;
    }
}

Line ParseLine(std::string_view text) {
    Line line;
    line.raw = std::string(text);
    std::string_view t = Trim(text);
    if (t.empty() || t[0] == ';' || t[0] == '#') return line;
    if (t[0] == '[') {
        size_t close = t.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            line.kind = Line::kSection;
            line.name = UnescapeValue(Trim(t.substr(1, close - 1)));
        }
        return line;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos || eq == 0) return line;  // not understood: kept as it is
    line.kind = Line::kEntry;
    line.name = UnescapeValue(Trim(t.substr(0, eq)));
    line.value = UnescapeValue(Trim(t.substr(eq + 1)));
    return line;
}

struct Document {
    bool usable = true;  // false: the file exists but cannot be read, so it is not replaced
    std::vector<Line> lines;
};

Document Load(const fs::path& file) {
    Document doc;
    std::error_code ec;
    fs::file_status st = fs::status(file, ec);
    if (ec || !fs::exists(st)) {
        // Missing file: empty. Any other failure to look at it: not ours to replace.
        doc.usable = ec.value() == ENOENT || ec.value() == 0;
        return doc;
    }
    if (!fs::is_regular_file(st) || fs::file_size(file, ec) > kMaxFileSize || ec) {
        doc.usable = false;
        return doc;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        doc.usable = false;
        return doc;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        doc.usable = false;
        return doc;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        doc.lines.push_back(ParseLine(line));
        start = end + 1;
    }
    return doc;
}

// Index range [begin, end) of the first section of that name (its header at begin - 1),
// or nothing.
std::optional<std::pair<size_t, size_t>> FindSection(const Document& doc,
                                                     std::string_view section) {
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (doc.lines[i].kind != Line::kSection || !SameName(doc.lines[i].name, section)) continue;
        size_t end = i + 1;
        while (end < doc.lines.size() && doc.lines[end].kind != Line::kSection) ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

std::optional<size_t> FindEntry(const Document& doc, std::pair<size_t, size_t> range,
                                std::string_view entry) {
    for (size_t i = range.first; i < range.second; ++i)
        if (doc.lines[i].kind == Line::kEntry && SameName(doc.lines[i].name, entry)) return i;
    return std::nullopt;
}

bool Fail(testing::FailAt step) { return g_fail_at.load() == step; }

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    size_t limit = data.size();
    if (Fail(testing::FailAt::kWrite)) limit /= 2;  // a write that dies half-way
    while (done < limit) {
        ssize_t n = ::write(fd, data.data() + done, limit - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return !Fail(testing::FailAt::kWrite);
}

// Writes the document beside the file and renames it over the file.
bool Save(const fs::path& file, const Document& doc) {
    std::string text;
    for (const Line& line : doc.lines) {
        text += Render(line);
        text += '\n';
    }
    fs::path target = file;
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::canonical(target, ec);  // replace the file a link points at
        if (!ec) target = resolved;
    }
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    fs::create_directories(dir, ec);

    mode_t mode;
    struct stat old;
    if (::stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = Fail(testing::FailAt::kCreateTemp) ? -1 : ::mkstemp(name.data());
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text) && ::fchmod(fd, mode) == 0 && !Fail(testing::FailAt::kSync) &&
              ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && !Fail(testing::FailAt::kRename) && ::rename(name.data(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(name.data());
        return false;
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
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
    Document doc = Load(file_);
    auto range = FindSection(doc, section);
    if (!range) return std::nullopt;
    auto at = FindEntry(doc, *range, entry);
    if (!at) return std::nullopt;
    return doc.lines[*at].value;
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
    std::string t(Trim(*value));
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
    std::lock_guard guard(WriteLock());
    Document doc = Load(file_);
    if (!doc.usable) return false;
    Line line;
    line.kind = Line::kEntry;
    line.name = std::string(entry);
    line.value = std::string(value);
    auto range = FindSection(doc, section);
    if (!range) {
        if (!doc.lines.empty() && !Trim(Render(doc.lines.back())).empty())
            doc.lines.push_back(Line{});
        Line header;
        header.kind = Line::kSection;
        header.name = std::string(section);
        doc.lines.push_back(std::move(header));
        doc.lines.push_back(std::move(line));
    } else if (auto at = FindEntry(doc, *range, entry)) {
        doc.lines[*at].value = std::string(value);  // keeps the name as first written
    } else {
        // After the section's last non-blank line, so blank separators stay below it.
        size_t pos = range->second;
        while (pos > range->first && Trim(Render(doc.lines[pos - 1])).empty()) --pos;
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(pos), std::move(line));
    }
    return Save(file_, doc);
}

bool SettingsStore::WriteInt(std::string_view section, std::string_view entry, int value) {
    return WriteString(section, entry, std::to_string(value));
}

bool SettingsStore::DeleteEntry(std::string_view section, std::string_view entry) {
    std::lock_guard guard(WriteLock());
    Document doc = Load(file_);
    if (!doc.usable) return false;
    auto range = FindSection(doc, section);
    if (!range) return true;
    auto at = FindEntry(doc, *range, entry);
    if (!at) return true;
    doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*at));
    return Save(file_, doc);
}

bool SettingsStore::DeleteSection(std::string_view section) {
    std::lock_guard guard(WriteLock());
    Document doc = Load(file_);
    if (!doc.usable) return false;
    auto range = FindSection(doc, section);
    if (!range) return true;
    doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(range->first - 1),
                    doc.lines.begin() + static_cast<std::ptrdiff_t>(range->second));
    return Save(file_, doc);
}

namespace testing {
void InjectWriteFailure(FailAt step) { g_fail_at.store(step); }
}  // namespace testing

}  // namespace pelmo::settings
