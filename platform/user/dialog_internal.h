// The dialog manager's own pieces: the parsed template and the state a dialog window
// keeps (dialog_manager.cpp, dialog_navigation.cpp, dialog_items.cpp share them).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/dialog.h"

namespace pelmo::user::dialog {

struct ItemTemplate {
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::string className;               // the atoms come as their class names
    std::string title;                   // an ordinal comes as "\xFF" + its two bytes
    const BYTE* creationData = nullptr;  // the WORD count and the data after it; null when none
};

struct Template {
    bool extended = false;
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string menu;
    std::string className;  // empty: the dialog class
    std::string title;
    bool hasFont = false;
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::string face;
    std::vector<ItemTemplate> items;
};

// Reads a classic or extended template of at most `size` bytes. FALSE for a template
// that is cut short or has a bad header.
bool ParseTemplate(const void* data, size_t size, Template* out);

// UTF-16LE to the program's ANSI text (Windows-1252); what it cannot show becomes '?'.
std::string WideToAnsi(const WORD* text, size_t length);

// What a dialog window keeps beside its DWLP_ slots (a pointer at kStateSlot).
struct State {
    HFONT font = nullptr;
    bool ownsFont = false;
    int baseX = 0;  // the font's average character width (dialog base unit x)
    int baseY = 0;  // its height (base unit y)
    bool ended = false;
    INT_PTR result = 0;
    HWND focus = nullptr;  // the control that had the focus when the dialog lost it
    UINT defId = 0;        // DM_SETDEFID's, 0 when none was set
    bool modal = false;
    HWND owner = nullptr;
    bool ownerDisabled = false;  // the modal loop disabled the owner
    bool noIdle = false;
};
constexpr int kStateSlot = 24;
State* GetState(HWND dialog);

// The base units of a font (average width of the alphabet, rounded; height).
void FontBaseUnits(HFONT font, int* baseX, int* baseY);
// Sets the focus to a control the way the dialog manager does: an edit's text is
// selected, a push button becomes the default one for the time it has the focus.
void SetDialogFocus(HWND dialog, HWND control);
// The button with the default frame moves to `control` when it is a push button, back
// to the default ID otherwise.
void CheckDefaultButton(HWND dialog, HWND control);

}  // namespace pelmo::user::dialog
