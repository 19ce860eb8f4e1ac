#include "res/compiler/rc_compiler.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "platform/controls/commctrl.h"
#include "platform/user/control_messages.h"
#include "platform/user/window_api.h"

namespace pelmo::rc {
namespace {

#define N(x) \
    { #x, static_cast < uint32_t>(x) }
// Every name a script may use without defining it.
const std::map<std::string, uint32_t>& Builtins() {
    static const std::map<std::string, uint32_t> names = {
        N(WS_OVERLAPPED),
        N(WS_POPUP),
        N(WS_CHILD),
        N(WS_MINIMIZE),
        N(WS_VISIBLE),
        N(WS_DISABLED),
        N(WS_CLIPSIBLINGS),
        N(WS_CLIPCHILDREN),
        N(WS_MAXIMIZE),
        N(WS_CAPTION),
        N(WS_BORDER),
        N(WS_DLGFRAME),
        N(WS_VSCROLL),
        N(WS_HSCROLL),
        N(WS_SYSMENU),
        N(WS_THICKFRAME),
        N(WS_GROUP),
        N(WS_TABSTOP),
        N(WS_MINIMIZEBOX),
        N(WS_MAXIMIZEBOX),
        N(WS_EX_DLGMODALFRAME),
        N(WS_EX_NOPARENTNOTIFY),
        N(WS_EX_TOPMOST),
        N(WS_EX_ACCEPTFILES),
        N(WS_EX_TRANSPARENT),
        N(WS_EX_TOOLWINDOW),
        N(WS_EX_WINDOWEDGE),
        N(WS_EX_CLIENTEDGE),
        N(WS_EX_CONTEXTHELP),
        N(WS_EX_CONTROLPARENT),
        N(WS_EX_STATICEDGE),
        N(WS_EX_APPWINDOW),
        {"DS_ABSALIGN", 0x01},
        {"DS_SYSMODAL", 0x02},
        {"DS_3DLOOK", 0x04},
        {"DS_FIXEDSYS", 0x08},
        {"DS_NOFAILCREATE", 0x10},
        {"DS_LOCALEDIT", 0x20},
        {"DS_SETFONT", 0x40},
        {"DS_MODALFRAME", 0x80},
        {"DS_NOIDLEMSG", 0x100},
        {"DS_SETFOREGROUND", 0x200},
        {"DS_CONTROL", 0x400},
        {"DS_CENTER", 0x800},
        {"DS_CENTERMOUSE", 0x1000},
        {"DS_CONTEXTHELP", 0x2000},
        {"DS_SHELLFONT", 0x48},
        N(BS_PUSHBUTTON),
        N(BS_DEFPUSHBUTTON),
        N(BS_CHECKBOX),
        N(BS_AUTOCHECKBOX),
        N(BS_RADIOBUTTON),
        N(BS_3STATE),
        N(BS_AUTO3STATE),
        N(BS_GROUPBOX),
        N(BS_USERBUTTON),
        N(BS_AUTORADIOBUTTON),
        N(BS_OWNERDRAW),
        N(BS_LEFTTEXT),
        N(BS_TEXT),
        N(BS_ICON),
        N(BS_BITMAP),
        N(BS_LEFT),
        N(BS_RIGHT),
        N(BS_CENTER),
        N(BS_TOP),
        N(BS_BOTTOM),
        N(BS_VCENTER),
        N(BS_PUSHLIKE),
        N(BS_MULTILINE),
        N(BS_NOTIFY),
        N(BS_FLAT),
        N(SS_LEFT),
        N(SS_CENTER),
        N(SS_RIGHT),
        N(SS_ICON),
        N(SS_BLACKRECT),
        N(SS_GRAYRECT),
        N(SS_WHITERECT),
        N(SS_BLACKFRAME),
        N(SS_GRAYFRAME),
        N(SS_WHITEFRAME),
        N(SS_SIMPLE),
        N(SS_LEFTNOWORDWRAP),
        N(SS_OWNERDRAW),
        N(SS_BITMAP),
        N(SS_ETCHEDHORZ),
        N(SS_ETCHEDVERT),
        N(SS_ETCHEDFRAME),
        N(SS_NOPREFIX),
        N(SS_NOTIFY),
        N(SS_CENTERIMAGE),
        N(SS_RIGHTJUST),
        N(SS_REALSIZEIMAGE),
        N(SS_SUNKEN),
        N(ES_LEFT),
        N(ES_CENTER),
        N(ES_RIGHT),
        N(ES_MULTILINE),
        N(ES_UPPERCASE),
        N(ES_LOWERCASE),
        N(ES_PASSWORD),
        N(ES_AUTOVSCROLL),
        N(ES_AUTOHSCROLL),
        N(ES_NOHIDESEL),
        N(ES_OEMCONVERT),
        N(ES_READONLY),
        N(ES_WANTRETURN),
        N(ES_NUMBER),
        N(UDS_WRAP),
        N(UDS_SETBUDDYINT),
        N(UDS_ALIGNRIGHT),
        N(UDS_ALIGNLEFT),
        N(UDS_AUTOBUDDY),
        N(UDS_ARROWKEYS),
        N(UDS_HORZ),
        N(UDS_NOTHOUSANDS),
        N(UDS_HOTTRACK),
        N(TBS_AUTOTICKS),
        N(TBS_VERT),
        N(TBS_HORZ),
        N(TBS_TOP),
        N(TBS_BOTTOM),
        N(TBS_LEFT),
        N(TBS_RIGHT),
        N(TBS_BOTH),
        N(TBS_NOTICKS),
        N(TBS_ENABLESELRANGE),
        N(TBS_FIXEDLENGTH),
        N(TBS_NOTHUMB),
        N(TBS_TOOLTIPS),
        N(LVS_ICON),
        N(LVS_REPORT),
        N(LVS_SMALLICON),
        N(LVS_LIST),
        N(LVS_SINGLESEL),
        N(LVS_SHOWSELALWAYS),
        N(LVS_SORTASCENDING),
        N(LVS_SORTDESCENDING),
        N(LVS_SHAREIMAGELISTS),
        N(LVS_NOLABELWRAP),
        N(LVS_AUTOARRANGE),
        N(LVS_EDITLABELS),
        N(LVS_OWNERDATA),
        N(LVS_NOSCROLL),
        N(LVS_NOCOLUMNHEADER),
        N(LVS_NOSORTHEADER),
        N(DTS_UPDOWN),
        N(DTS_SHOWNONE),
        N(DTS_SHORTDATEFORMAT),
        N(DTS_LONGDATEFORMAT),
        N(DTS_TIMEFORMAT),
        N(DTS_APPCANPARSE),
        N(DTS_RIGHTALIGN),
        {"IDOK", 1},
        {"IDCANCEL", 2},
        {"IDABORT", 3},
        {"IDRETRY", 4},
        {"IDIGNORE", 5},
        {"IDYES", 6},
        {"IDNO", 7},
        {"IDC_STATIC", 0xFFFFFFFFu},
    };
    return names;
}
#undef N

constexpr uint16_t kRtBitmap = 2, kRtIcon = 3, kRtDialog = 5, kRtGroupIcon = 14;

struct Failure {
    int line;
    std::string message;
};

enum class Tok { End, Ident, Number, String, Punct };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier (upper-cased for keywords is done by the parser), string
    uint32_t number = 0;
    char punct = 0;
    int line = 0;
};

// Windows-1252's bytes 0x80..0x9F, for text that is not valid UTF-8.
const uint16_t kCp1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                              0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// UTF-8 to UTF-16; a byte that does not start a valid sequence is taken as Windows-1252.
std::u16string ToUtf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0;
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size();
        if (ok) {
            cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
            for (size_t k = 1; k < len && ok; ++k) {
                unsigned char d = static_cast<unsigned char>(s[i + k]);
                if ((d & 0xC0) != 0x80) ok = false;
                cp = (cp << 6) | (d & 0x3F);
            }
            if (ok &&
                ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
                 (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)))
                ok = false;
        }
        if (!ok) {
            out.push_back(c >= 0x80 && c < 0xA0 ? kCp1252[c - 0x80] : c);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class Lexer {
public:
    Lexer(const std::string& text) : text_(text) {}

    // Preprocessor lines are handed to `directive` whole (without the '#').
    Token Next(const std::function<void(const std::string&, int)>& directive) {
        for (;;) {
            SkipSpace();
            if (pos_ >= text_.size()) return Token{Tok::End, "", 0, 0, line_};
            char c = text_[pos_];
            if (c == '#' && AtLineStart()) {
                size_t end = text_.find('\n', pos_);
                if (end == std::string::npos) end = text_.size();
                std::string d = text_.substr(pos_ + 1, end - pos_ - 1);
                int line = line_;
                pos_ = end;
                directive(d, line);
                continue;
            }
            Token t;
            t.line = line_;
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                size_t start = pos_;
                while (
                    pos_ < text_.size() &&
                    (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
                    ++pos_;
                t.kind = Tok::Ident;
                t.text = text_.substr(start, pos_ - start);
                return t;
            }
            if (std::isdigit(static_cast<unsigned char>(c))) {
                size_t start = pos_;
                int base = 10;
                if (c == '0' && pos_ + 1 < text_.size() &&
                    (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
                    base = 16;
                    pos_ += 2;
                }
                uint64_t v = 0;
                size_t digits = 0;
                while (pos_ < text_.size() &&
                       std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
                    char d = text_[pos_];
                    int dv = std::isdigit(static_cast<unsigned char>(d))
                                 ? d - '0'
                                 : std::toupper(d) - 'A' + 10;
                    if (dv >= base) break;
                    v = v * base + dv;
                    if (v > 0xFFFFFFFFull) throw Failure{line_, "number too large"};
                    ++pos_, ++digits;
                }
                if (base == 16 && !digits) throw Failure{line_, "bad hexadecimal number"};
                if (pos_ < text_.size() && (text_[pos_] == 'L' || text_[pos_] == 'l' ||
                                            text_[pos_] == 'U' || text_[pos_] == 'u'))
                    ++pos_;
                if (pos_ < text_.size() &&
                    (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
                    throw Failure{line_,
                                  "bad number '" + text_.substr(start, pos_ + 1 - start) + "'"};
                t.kind = Tok::Number;
                t.number = static_cast<uint32_t>(v);
                return t;
            }
            if (c == '"') {
                ++pos_;
                std::string s;
                for (;;) {
                    if (pos_ >= text_.size() || text_[pos_] == '\n')
                        throw Failure{t.line, "string not closed"};
                    char d = text_[pos_++];
                    if (d == '"') {
                        if (pos_ < text_.size() && text_[pos_] == '"') {
                            s += '"';
                            ++pos_;
                            continue;
                        }
                        break;
                    }
                    if (d == '\\' && pos_ < text_.size()) {
                        char e = text_[pos_++];
                        switch (e) {
                            case 'n': s += '\n'; break;
                            case 't': s += '\t'; break;
                            case 'r': s += '\r'; break;
                            case '\\': s += '\\'; break;
                            case '"': s += '"'; break;
                            case 'a': s += '\b'; break;  // the platform's right-align mark
                            default: throw Failure{t.line, std::string("unknown escape \\") + e};
                        }
                        continue;
                    }
                    s += d;
                }
                t.kind = Tok::String;
                t.text = s;
                return t;
            }
            if (std::strchr(",|(){}-", c)) {
                ++pos_;
                t.kind = Tok::Punct;
                t.punct = c;
                return t;
            }
            throw Failure{line_, std::string("unexpected character '") + c + "'"};
        }
    }

private:
    bool AtLineStart() const {
        for (size_t i = pos_; i-- > 0;) {
            if (text_[i] == '\n') return true;
            if (text_[i] != ' ' && text_[i] != '\t') return false;
        }
        return true;
    }

    void SkipSpace() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_, ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
                size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string::npos) throw Failure{line_, "comment not closed"};
                for (size_t i = pos_; i < end; ++i)
                    if (text_[i] == '\n') ++line_;
                pos_ = end + 2;
            } else {
                break;
            }
        }
    }

    const std::string& text_;
    size_t pos_ = 0;
    int line_ = 1;
};

// The little-endian byte image of one resource.
class Writer {
public:
    void Word(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    void Dword(uint32_t v) {
        Word(v & 0xFFFF);
        Word(v >> 16);
    }
    void Byte(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
    void Text(const std::string& s) {
        for (char16_t c : ToUtf16(s)) Word(c);
        Word(0);
    }
    void AlignDword() {
        while (b.size() % 4) b.push_back(0);
    }
    std::vector<uint8_t> b;
};

struct NameOrId {
    bool isId = true;
    uint32_t id = 0;
    std::string name;
};

struct Item {
    NameOrId text;  // a string, or an ordinal (an icon's resource ID)
    uint32_t id = 0;
    NameOrId cls;
    uint32_t style = 0, exStyle = 0, helpId = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

// Classes the template names by atom, as the platform's compiler does.
std::optional<uint16_t> ClassAtom(const std::string& cls) {
    static const std::pair<const char*, uint16_t> atoms[] = {
        {"BUTTON", 0x80},  {"EDIT", 0x81},      {"STATIC", 0x82},
        {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};
    std::string u = Upper(cls);
    for (auto& [name, atom] : atoms)
        if (u == name) return atom;
    return std::nullopt;
}

class Parser {
public:
    Parser(const std::string& text, const std::string& source, const FileReader& read)
        : lex_(text), source_(source), read_(read) {}

    std::vector<Resource> Run() {
        Advance();
        while (cur_.kind != Tok::End) Statement();
        return std::move(out_);
    }

private:
    void Advance() {
        cur_ = lex_.Next([this](const std::string& d, int line) { Directive(d, line); });
    }

    [[noreturn]] void Fail(const std::string& message) { throw Failure{cur_.line, message}; }

    void Directive(const std::string& d, int line) {
        size_t i = 0;
        auto word = [&] {
            while (i < d.size() && (d[i] == ' ' || d[i] == '\t')) ++i;
            size_t s = i;
            while (i < d.size() && d[i] != ' ' && d[i] != '\t') ++i;
            return d.substr(s, i - s);
        };
        std::string kw = word();
        if (kw == "define") {
            std::string name = word();
            std::string rest = d.substr(i);
            // Comments after the value.
            if (size_t c = rest.find("//"); c != std::string::npos) rest.resize(c);
            Lexer l(rest);
            Token t = l.Next([](const std::string&, int) {});
            bool negative = false;
            if (t.kind == Tok::Punct && t.punct == '-') {
                negative = true;
                t = l.Next([](const std::string&, int) {});
            }
            if (name.empty()) throw Failure{line, "#define needs a name"};
            // Only numbers matter to a script; a guard or a string stays undefined.
            if (t.kind == Tok::Number)
                defines_[name] =
                    negative ? static_cast<uint32_t>(-static_cast<int64_t>(t.number)) : t.number;
        } else if (kw == "include") {
            std::string rest = d.substr(i);
            size_t a = rest.find('"'), b = rest.rfind('"');
            if (a == std::string::npos || b == a)
                throw Failure{line, "#include needs a quoted file name"};
            std::string file = rest.substr(a + 1, b - a - 1), contents;
            if (!read_(file, &contents)) throw Failure{line, "cannot read '" + file + "'"};
            if (++depth_ > 8) throw Failure{line, "#include nested too deeply"};
            // An included header contributes its #define lines; the rest is C.
            size_t p = 0;
            int hline = 1;
            while (p < contents.size()) {
                size_t e = contents.find('\n', p);
                if (e == std::string::npos) e = contents.size();
                std::string l = contents.substr(p, e - p);
                size_t k = l.find_first_not_of(" \t");
                if (k != std::string::npos && l[k] == '#') {
                    std::string inner = l.substr(k + 1);
                    if (inner.rfind("define", 0) == 0 || inner.rfind("include", 0) == 0) {
                        try {
                            Directive(inner, hline);
                        } catch (Failure& f) {
                            throw Failure{line,
                                          file + ":" + std::to_string(f.line) + ": " + f.message};
                        }
                    }
                }
                p = e + 1;
                ++hline;
            }
            --depth_;
        } else if (kw == "pragma" || kw == "ifndef" || kw == "ifdef" || kw == "endif" ||
                   kw == "undef") {
            // Guards and pragmas change nothing a resource script needs.
        } else {
            throw Failure{line, "unknown directive #" + kw};
        }
    }

    bool IsKeyword(const char* kw) const {
        return cur_.kind == Tok::Ident && Upper(cur_.text) == kw;
    }
    bool IsPunct(char c) const { return cur_.kind == Tok::Punct && cur_.punct == c; }

    void Expect(char c) {
        if (!IsPunct(c)) Fail(std::string("expected '") + c + "'");
        Advance();
    }

    bool Accept(char c) {
        if (!IsPunct(c)) return false;
        Advance();
        return true;
    }

    uint32_t Lookup(const std::string& name) {
        if (auto it = defines_.find(name); it != defines_.end()) return it->second;
        auto& b = Builtins();
        if (auto it = b.find(name); it != b.end()) return it->second;
        Fail("unknown name '" + name + "'");
    }

    uint32_t Term() {
        if (IsKeyword("NOT")) Fail("NOT only in a style");
        if (Accept('-')) return static_cast<uint32_t>(-static_cast<int64_t>(Term()));
        if (Accept('(')) {
            uint32_t v = Expr();
            Expect(')');
            return v;
        }
        if (cur_.kind == Tok::Number) {
            uint32_t v = cur_.number;
            Advance();
            return v;
        }
        if (cur_.kind == Tok::Ident) {
            uint32_t v = Lookup(cur_.text);
            Advance();
            return v;
        }
        Fail("expected a number or a name");
    }

    uint32_t Expr() {
        uint32_t v = Term();
        while (Accept('|')) v |= Term();
        return v;
    }

    // A style: terms joined by '|', where "NOT x" takes x's bits out of what came before
    // (and out of the statement's defaults).
    uint32_t Style(uint32_t defaults) {
        uint32_t v = defaults;
        bool first = true;
        do {
            if (IsKeyword("NOT")) {
                Advance();
                v &= ~Term();
            } else {
                v |= Term();
            }
            first = false;
        } while (Accept('|'));
        (void)first;
        return v;
    }

    int Coord() {
        uint32_t v = Expr();
        int32_t s = static_cast<int32_t>(v);
        if (s < -32768 || s > 32767) Fail("coordinate out of range");
        return s;
    }

    NameOrId ResourceName() {
        NameOrId n;
        if (cur_.kind == Tok::Number) {
            n.id = cur_.number;
        } else if (cur_.kind == Tok::Ident) {
            if (auto it = defines_.find(cur_.text); it != defines_.end()) {
                n.id = it->second;
            } else {
                n.isId = false;
                n.name = Upper(cur_.text);
            }
        } else if (cur_.kind == Tok::String) {
            n.isId = false;
            n.name = Upper(cur_.text);
        } else {
            Fail("expected a resource name");
        }
        if (n.isId && (n.id == 0 || n.id > 0xFFFF)) Fail("resource ID out of range");
        Advance();
        return n;
    }

    void Statement() {
        NameOrId name = ResourceName();
        if (cur_.kind != Tok::Ident) Fail("expected a resource type");
        std::string type = Upper(cur_.text);
        int line = cur_.line;
        Advance();
        if (type == "DIALOGEX" || type == "DIALOG") {
            Dialog(name, type == "DIALOGEX");
        } else if (type == "ICON") {
            Icon(name, FileName(), line);
        } else if (type == "BITMAP") {
            Bitmap(name, FileName(), line);
        } else {
            throw Failure{line, "unknown resource type '" + type + "'"};
        }
    }

    std::string FileName() {
        if (cur_.kind != Tok::String) Fail("expected a quoted file name");
        std::string f = cur_.text;
        Advance();
        return f;
    }

    void Add(uint16_t type, const NameOrId& name, std::vector<uint8_t> data, int line) {
        for (const Resource& r : out_)
            if (r.typeId == type && (name.isId ? r.nameId == name.id : r.nameName == name.name))
                throw Failure{line, "resource defined twice"};
        Resource r;
        r.typeId = type;
        if (name.isId)
            r.nameId = static_cast<uint16_t>(name.id);
        else
            r.nameName = name.name;
        r.data = std::move(data);
        out_.push_back(std::move(r));
    }

    std::string ReadFile(const std::string& file, int line) {
        std::string contents;
        if (!read_(file, &contents)) throw Failure{line, "cannot read '" + file + "'"};
        return contents;
    }

    static uint32_t Le(const std::string& s, size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
        return v;
    }

    void Icon(const NameOrId& name, const std::string& file, int line) {
        std::string ico = ReadFile(file, line);
        auto bad = [&](const std::string& why) { throw Failure{line, "'" + file + "': " + why}; };
        if (ico.size() < 6 || Le(ico, 0, 2) != 0 || Le(ico, 2, 2) != 1) bad("not an icon file");
        uint32_t count = Le(ico, 4, 2);
        if (count == 0 || ico.size() < 6 + 16 * count) bad("icon directory cut short");
        Writer group;
        group.Word(0);
        group.Word(1);
        group.Word(count);
        for (uint32_t i = 0; i < count; ++i) {
            size_t e = 6 + 16 * i;
            uint32_t bytes = Le(ico, e + 8, 4), offset = Le(ico, e + 12, 4);
            if (offset > ico.size() || bytes > ico.size() - offset || bytes < 40)
                bad("image " + std::to_string(i + 1) + " lies outside the file");
            uint16_t id = static_cast<uint16_t>(++iconImages_);
            for (int k = 0; k < 8; ++k) group.Byte(static_cast<unsigned char>(ico[e + k]));
            group.Dword(bytes);
            group.Word(id);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(ico.data()) + offset;
            NameOrId imageName;
            imageName.id = id;
            Add(kRtIcon, imageName, std::vector<uint8_t>(p, p + bytes), line);
        }
        Add(kRtGroupIcon, name, std::move(group.b), line);
    }

    void Bitmap(const NameOrId& name, const std::string& file, int line) {
        std::string bmp = ReadFile(file, line);
        if (bmp.size() < 14 + 40 || bmp[0] != 'B' || bmp[1] != 'M' || Le(bmp, 14, 4) < 40)
            throw Failure{line, "'" + file + "': not a bitmap file"};
        // The resource is the file without its 14-byte file header.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(bmp.data());
        Add(kRtBitmap, name, std::vector<uint8_t>(p + 14, p + bmp.size()), line);
    }

    NameOrId TextOrOrdinal() {
        NameOrId t;
        if (cur_.kind == Tok::String) {
            t.isId = false;
            t.name = cur_.text;
            Advance();
        } else {
            t.id = Expr();
            if (t.id > 0xFFFF) Fail("ordinal out of range");
        }
        return t;
    }

    void Dialog(const NameOrId& name, bool extended) {
        int line = cur_.line;
        int x = Coord();
        Expect(',');
        int y = Coord();
        Expect(',');
        int cx = Coord();
        Expect(',');
        int cy = Coord();
        uint32_t helpId = 0;
        if (Accept(',')) helpId = Expr();
        uint32_t style = WS_POPUP | WS_BORDER | WS_SYSMENU, exStyle = 0;
        bool styleGiven = false;
        std::optional<std::string> caption, menu, cls;
        struct Font {
            uint32_t points = 0, weight = 0, italic = 0, charset = 1;
            std::string face;
        };
        std::optional<Font> font;
        for (;;) {
            if (IsKeyword("STYLE")) {
                Advance();
                style = Style(0);
                styleGiven = true;
            } else if (IsKeyword("EXSTYLE")) {
                Advance();
                exStyle = Expr();
            } else if (IsKeyword("CAPTION")) {
                Advance();
                if (cur_.kind != Tok::String) Fail("CAPTION needs a string");
                caption = cur_.text;
                Advance();
            } else if (IsKeyword("MENU")) {
                Advance();
                if (cur_.kind != Tok::Ident && cur_.kind != Tok::String) Fail("MENU needs a name");
                menu = cur_.text;
                Advance();
            } else if (IsKeyword("CLASS")) {
                Advance();
                if (cur_.kind != Tok::String) Fail("CLASS needs a string");
                cls = cur_.text;
                Advance();
            } else if (IsKeyword("FONT")) {
                Advance();
                Font f;
                f.points = Expr();
                Expect(',');
                if (cur_.kind != Tok::String) Fail("FONT needs a face name");
                f.face = cur_.text;
                Advance();
                if (Accept(',')) {
                    f.weight = Expr();
                    if (Accept(',')) {
                        f.italic = Expr();
                        if (Accept(',')) f.charset = Expr();
                    }
                }
                font = f;
            } else {
                break;
            }
        }
        (void)styleGiven;
        if (caption) style |= WS_CAPTION;
        if (font) style |= DS_SETFONT;
        if (!IsKeyword("BEGIN") && !IsPunct('{')) Fail("expected BEGIN");
        Advance();
        std::vector<Item> items;
        while (!IsKeyword("END") && !IsPunct('}')) {
            if (cur_.kind == Tok::End) Fail("dialog not closed with END");
            items.push_back(Control());
        }
        Advance();
        if (items.size() > 0xFFFF) throw Failure{line, "too many controls"};

        Writer w;
        if (extended) {
            w.Word(1);
            w.Word(0xFFFF);
            w.Dword(helpId);
            w.Dword(exStyle);
            w.Dword(style);
        } else {
            w.Dword(style);
            w.Dword(exStyle);
        }
        w.Word(static_cast<uint32_t>(items.size()));
        w.Word(static_cast<uint16_t>(x));
        w.Word(static_cast<uint16_t>(y));
        w.Word(static_cast<uint16_t>(cx));
        w.Word(static_cast<uint16_t>(cy));
        auto nameOrOrdinal = [&](const std::optional<std::string>& s) {
            if (s)
                w.Text(*s);
            else
                w.Word(0);
        };
        nameOrOrdinal(menu);
        nameOrOrdinal(cls);
        w.Text(caption.value_or(""));
        if (font) {
            w.Word(font->points);
            if (extended) {
                w.Word(font->weight);
                w.Byte(font->italic);
                w.Byte(font->charset);
            }
            w.Text(font->face);
        }
        for (const Item& it : items) {
            w.AlignDword();
            if (extended) {
                w.Dword(it.helpId);
                w.Dword(it.exStyle);
                w.Dword(it.style);
            } else {
                w.Dword(it.style);
                w.Dword(it.exStyle);
            }
            w.Word(static_cast<uint16_t>(it.x));
            w.Word(static_cast<uint16_t>(it.y));
            w.Word(static_cast<uint16_t>(it.cx));
            w.Word(static_cast<uint16_t>(it.cy));
            if (extended)
                w.Dword(it.id);
            else
                w.Word(it.id & 0xFFFF);
            if (auto atom = ClassAtom(it.cls.name)) {
                w.Word(0xFFFF);
                w.Word(*atom);
            } else {
                w.Text(it.cls.name);
            }
            if (it.text.isId) {
                w.Word(0xFFFF);
                w.Word(it.text.id);
            } else {
                w.Text(it.text.name);
            }
            w.Word(0);  // no creation data
        }
        Add(kRtDialog, name, std::move(w.b), line);
    }

    // The statements' classes and default styles, as the platform's compiler has them.
    struct Shorthand {
        const char* keyword;
        const char* cls;
        uint32_t style;
        bool hasText;
    };

    Item Control() {
        static const Shorthand kinds[] = {
            {"LTEXT", "Static", SS_LEFT | WS_GROUP, true},
            {"CTEXT", "Static", SS_CENTER | WS_GROUP, true},
            {"RTEXT", "Static", SS_RIGHT | WS_GROUP, true},
            {"PUSHBUTTON", "Button", BS_PUSHBUTTON | WS_TABSTOP, true},
            {"DEFPUSHBUTTON", "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, true},
            {"AUTOCHECKBOX", "Button", BS_AUTOCHECKBOX | WS_TABSTOP, true},
            {"GROUPBOX", "Button", BS_GROUPBOX, true},
            {"EDITTEXT", "Edit", ES_LEFT | WS_BORDER | WS_TABSTOP, false},
            {"ICON", "Static", SS_ICON, true},
        };
        if (cur_.kind != Tok::Ident) Fail("expected a control statement");
        std::string kw = Upper(cur_.text);
        Advance();
        Item it;
        const uint32_t base = WS_CHILD | WS_VISIBLE;
        if (kw == "CONTROL") {
            it.text = TextOrOrdinal();
            Expect(',');
            it.id = Expr();
            Expect(',');
            if (cur_.kind != Tok::String) Fail("CONTROL needs a quoted class name");
            it.cls.isId = false;
            it.cls.name = cur_.text;
            Advance();
            Expect(',');
            it.style = Style(base);
            Expect(',');
            Rect(&it);
            if (Accept(',')) {
                it.exStyle = Expr();
                if (Accept(',')) it.helpId = Expr();
            }
            return it;
        }
        for (const Shorthand& s : kinds) {
            if (kw != s.keyword) continue;
            it.cls.isId = false;
            it.cls.name = s.cls;
            if (s.hasText) {
                it.text = TextOrOrdinal();
                Expect(',');
            } else {
                it.text.isId = false;
            }
            it.id = Expr();
            Expect(',');
            if (kw == "ICON") {
                it.x = Coord();
                Expect(',');
                it.y = Coord();
                it.style = base | s.style;
                if (Accept(',')) {
                    it.cx = Coord();
                    Expect(',');
                    it.cy = Coord();
                    if (Accept(',')) it.style = Style(it.style);
                }
                return it;
            }
            Rect(&it);
            it.style = base | s.style;
            if (Accept(',')) {
                it.style = Style(it.style);
                if (Accept(',')) it.exStyle = Expr();
            }
            return it;
        }
        Fail("unknown control statement '" + kw + "'");
    }

    void Rect(Item* it) {
        it->x = Coord();
        Expect(',');
        it->y = Coord();
        Expect(',');
        it->cx = Coord();
        Expect(',');
        it->cy = Coord();
    }

    Lexer lex_;
    std::string source_;
    const FileReader& read_;
    Token cur_;
    std::map<std::string, uint32_t> defines_;
    std::vector<Resource> out_;
    int iconImages_ = 0;
    int depth_ = 0;
};

}  // namespace

bool Compile(const std::string& text, const std::string& source, const FileReader& read,
             std::vector<Resource>* out, std::string* error) {
    try {
        Parser p(text, source, read);
        *out = p.Run();
        return true;
    } catch (const Failure& f) {
        *error = source + ":" + std::to_string(f.line) + ": " + f.message;
        return false;
    }
}

std::string EmitCpp(const std::vector<Resource>& resources, const std::string& function) {
    std::string s =
        "// Generated by the resource compiler from the resource script. Do not edit.\n"
        "#include \"platform/kernel/resource.h\"\n\nnamespace {\n\n";
    char buf[64];
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        std::snprintf(buf, sizeof buf, "alignas(4) const unsigned char kData%zu[] = {", i);
        s += buf;
        for (size_t k = 0; k < r.data.size(); ++k) {
            if (k % 16 == 0) s += "\n   ";
            std::snprintf(buf, sizeof buf, " 0x%02x,", r.data[k]);
            s += buf;
        }
        if (r.data.empty()) s += "0";
        s += "\n};\n";
    }
    auto quoted = [](const std::string& v) {
        if (v.empty()) return std::string("nullptr");
        std::string q = "\"";
        for (char c : v) {
            if (c == '"' || c == '\\') q += '\\';
            q += c;
        }
        return q + "\"";
    };
    s += "\nconst PelmoResource kResources[] = {\n";
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        std::snprintf(buf, sizeof buf, "    {%u, ", r.typeId);
        s += buf + quoted(r.typeName) + ", " + std::to_string(r.nameId) + ", " + quoted(r.nameName);
        std::snprintf(buf, sizeof buf, ", kData%zu, %zu},\n", i, r.data.size());
        s += buf;
    }
    if (resources.empty()) s += "    {0, nullptr, 0, nullptr, nullptr, 0},\n";
    s += "};\n\n}  // namespace\n\n";
    // A qualified function name opens its namespaces.
    std::string ns, fn = function;
    if (size_t p = function.rfind("::"); p != std::string::npos) {
        ns = function.substr(0, p);
        fn = function.substr(p + 2);
    }
    if (!ns.empty()) s += "namespace " + ns + " {\n\n";
    s += "void " + fn + "() {\n    PelmoRegisterResources(kResources, " +
         std::to_string(resources.size()) + ");\n}\n";
    if (!ns.empty()) s += "\n}  // namespace " + ns + "\n";
    return s;
}

}  // namespace pelmo::rc
