// Reading dialog templates: the classic layout and the extended one (dlgVer 1,
// signature 0xFFFF), each item DWORD-aligned from the template's start.
#include <cstring>

#include "platform/user/dialog_internal.h"

namespace pelmo::user::dialog {

namespace {

// Unicode characters of Windows-1252's 0x80 .. 0x9F row (0 where the code is unused).
constexpr WORD kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

class Reader {
public:
    Reader(const BYTE* base, size_t size) : base_(base), size_(size) {}
    bool ok() const { return ok_; }
    size_t offset() const { return offset_; }
    const BYTE* here() const { return base_ + offset_; }

    template <class T>
    T Read() {
        T value{};
        if (!ok_ || size_ - offset_ < sizeof(T)) {
            ok_ = false;
            return value;
        }
        std::memcpy(&value, base_ + offset_, sizeof(T));
        offset_ += sizeof(T);
        return value;
    }
    void AlignTo(size_t alignment) {
        size_t aligned = (offset_ + alignment - 1) / alignment * alignment;
        if (aligned > size_) {
            ok_ = false;
            return;
        }
        offset_ = aligned;
    }
    void Skip(size_t bytes) {
        if (!ok_ || size_ - offset_ < bytes) {
            ok_ = false;
            return;
        }
        offset_ += bytes;
    }
    // A NUL-terminated UTF-16LE string.
    std::string String() {
        std::vector<WORD> text;
        for (;;) {
            WORD c = Read<WORD>();
            if (!ok_ || c == 0) break;
            text.push_back(c);
        }
        return WideToAnsi(text.data(), text.size());
    }
    // A string, or 0xFFFF and an ordinal, or nothing (0x0000).
    std::string StringOrOrdinal(WORD* ordinal) {
        *ordinal = 0;
        WORD first = Read<WORD>();
        if (!ok_ || first == 0) return {};
        if (first == 0xFFFF) {
            *ordinal = Read<WORD>();
            std::string out = "\xFF";
            out.push_back(static_cast<char>(*ordinal & 0xFF));
            out.push_back(static_cast<char>(*ordinal >> 8));
            return out;
        }
        offset_ -= sizeof(WORD);
        return String();
    }

private:
    const BYTE* base_;
    size_t size_;
    size_t offset_ = 0;
    bool ok_ = true;
};

std::string ClassOfAtom(WORD atom) {
    switch (atom) {
        case 0x0080: return "Button";
        case 0x0081: return "Edit";
        case 0x0082: return "Static";
        case 0x0083: return "ListBox";
        case 0x0084: return "ScrollBar";
        case 0x0085: return "ComboBox";
        default: return {};
    }
}

}  // namespace

std::string WideToAnsi(const WORD* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        WORD c = text[i];
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k) {
            if (kCp1252High[k] != 0 && kCp1252High[k] == c) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        out.push_back(mapped);
    }
    return out;
}

bool ParseTemplate(const void* data, size_t size, Template* out) {
    if (data == nullptr || out == nullptr) return false;
    *out = Template{};
    Reader r(static_cast<const BYTE*>(data), size);
    WORD count = 0;
    const WORD version = r.Read<WORD>();
    const WORD signature = r.Read<WORD>();
    if (version == 1 && signature == 0xFFFF) {
        out->extended = true;
        out->helpId = r.Read<DWORD>();
        out->exStyle = r.Read<DWORD>();
        out->style = r.Read<DWORD>();
    } else {
        // Classic: the two words read were the style.
        out->style = static_cast<DWORD>(version) | (static_cast<DWORD>(signature) << 16);
        out->exStyle = r.Read<DWORD>();
    }
    count = r.Read<WORD>();
    out->x = r.Read<short>();
    out->y = r.Read<short>();
    out->cx = r.Read<short>();
    out->cy = r.Read<short>();
    WORD ordinal = 0;
    out->menu = r.StringOrOrdinal(&ordinal);
    out->className = r.StringOrOrdinal(&ordinal);
    if (ordinal != 0) out->className = ClassOfAtom(ordinal);
    out->title = r.String();
    if (out->style & DS_SETFONT) {
        out->hasFont = true;
        out->pointSize = r.Read<WORD>();
        if (out->extended) {
            out->weight = r.Read<WORD>();
            out->italic = r.Read<BYTE>();
            out->charset = r.Read<BYTE>();
        }
        out->face = r.String();
    }
    if (!r.ok()) return false;
    out->items.reserve(count);
    for (WORD i = 0; i < count; ++i) {
        ItemTemplate item;
        r.AlignTo(4);
        if (out->extended) {
            item.helpId = r.Read<DWORD>();
            item.exStyle = r.Read<DWORD>();
            item.style = r.Read<DWORD>();
        } else {
            item.style = r.Read<DWORD>();
            item.exStyle = r.Read<DWORD>();
        }
        item.x = r.Read<short>();
        item.y = r.Read<short>();
        item.cx = r.Read<short>();
        item.cy = r.Read<short>();
        item.id = out->extended ? r.Read<DWORD>() : r.Read<WORD>();
        item.className = r.StringOrOrdinal(&ordinal);
        if (ordinal != 0) {
            item.className = ClassOfAtom(ordinal);
            if (item.className.empty()) return false;
        }
        item.title = r.StringOrOrdinal(&ordinal);
        const BYTE* extra = r.here();
        WORD extraCount = r.Read<WORD>();
        if (extraCount != 0) {
            item.creationData = extra;
            r.Skip(extraCount);
        }
        if (!r.ok() || item.className.empty()) return false;
        out->items.push_back(std::move(item));
    }
    return true;
}

}  // namespace pelmo::user::dialog
