// Builds dialog templates in memory (the extended layout, as the resource compiler writes
// them) so tests can make dialogs without the program's resources.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/user/dialog.h"

namespace testsupport {

class DialogTemplate {
public:
    struct Item {
        DWORD style;
        DWORD exStyle;
        short x, y, cx, cy;
        DWORD id;
        std::string className;  // "Button" etc. are written as their atoms
        std::string title;
    };

    DialogTemplate(DWORD style, short x, short y, short cx, short cy, std::string title,
                   std::string face = "MS Sans Serif", WORD points = 8, DWORD exStyle = 0)
        : style_(style | (face.empty() ? 0 : DS_SETFONT)),
          exStyle_(exStyle),
          x_(x),
          y_(y),
          cx_(cx),
          cy_(cy),
          title_(std::move(title)),
          face_(std::move(face)),
          points_(points) {}

    DialogTemplate& Add(std::string className, std::string title, DWORD id, DWORD style, short x,
                        short y, short cx, short cy, DWORD exStyle = 0) {
        items_.push_back(
            {style, exStyle, x, y, cx, cy, id, std::move(className), std::move(title)});
        return *this;
    }

    // The bytes, DWORD-aligned in a buffer that lives as long as the builder.
    const DLGTEMPLATE* Build() {
        bytes_.clear();
        Word(1);
        Word(0xFFFF);
        Dword(0);
        Dword(exStyle_);
        Dword(style_);
        Word(static_cast<WORD>(items_.size()));
        Word(static_cast<WORD>(x_));
        Word(static_cast<WORD>(y_));
        Word(static_cast<WORD>(cx_));
        Word(static_cast<WORD>(cy_));
        Word(0);  // no menu
        Word(0);  // the dialog class
        Text(title_);
        if (style_ & DS_SETFONT) {
            Word(points_);
            Word(400);
            bytes_.push_back(0);
            bytes_.push_back(1);
            Text(face_);
        }
        for (const Item& item : items_) {
            while (bytes_.size() % 4) bytes_.push_back(0);
            Dword(0);
            Dword(item.exStyle);
            Dword(item.style);
            Word(static_cast<WORD>(item.x));
            Word(static_cast<WORD>(item.y));
            Word(static_cast<WORD>(item.cx));
            Word(static_cast<WORD>(item.cy));
            Dword(item.id);
            const WORD atom = Atom(item.className);
            if (atom != 0) {
                Word(0xFFFF);
                Word(atom);
            } else {
                Text(item.className);
            }
            Text(item.title);
            Word(0);  // no creation data
        }
        storage_.assign((bytes_.size() + 3) / 4, 0);
        std::memcpy(storage_.data(), bytes_.data(), bytes_.size());
        return reinterpret_cast<const DLGTEMPLATE*>(storage_.data());
    }
    size_t size() const { return bytes_.size(); }

private:
    static WORD Atom(const std::string& name) {
        if (name == "Button") return 0x80;
        if (name == "Edit") return 0x81;
        if (name == "Static") return 0x82;
        if (name == "ListBox") return 0x83;
        if (name == "ScrollBar") return 0x84;
        if (name == "ComboBox") return 0x85;
        return 0;
    }
    void Word(WORD w) {
        bytes_.push_back(static_cast<uint8_t>(w & 0xFF));
        bytes_.push_back(static_cast<uint8_t>(w >> 8));
    }
    void Dword(DWORD d) {
        Word(static_cast<WORD>(d & 0xFFFF));
        Word(static_cast<WORD>(d >> 16));
    }
    // Windows-1252 bytes below 0x80 and from 0xA0 are their own code points.
    void Text(const std::string& text) {
        for (unsigned char c : text) Word(c == 0x80 ? 0x20AC : c);
        Word(0);
    }

    DWORD style_, exStyle_;
    short x_, y_, cx_, cy_;
    std::string title_, face_;
    WORD points_;
    std::vector<Item> items_;
    std::vector<uint8_t> bytes_;
    std::vector<uint32_t> storage_;
};

}  // namespace testsupport
