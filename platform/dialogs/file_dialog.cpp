// The open and save file dialog over the real file system: the current folder's
// folders and the files that match the chosen type, a folder-up button, a file-name
// field that takes a name, a relative or absolute path, a folder to go to, "~", or a
// pattern, the file types from the filter, Open/Save and Cancel. A modal window of its
// own with the classic dialog's keys (Tab, Enter, Esc).
//
// Choosing an existing file with OFN_OVERWRITEPROMPT asks first, in the open kind as
// well as the save kind: callers that open a file to replace it (a recording) would
// otherwise destroy it without a word.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/controls/commctrl.h"
#include "platform/controls/controls.h"
#include "platform/dialogs/commdlg.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/control_messages.h"
#include "platform/user/user.h"
#include "platform/user/window_api.h"

namespace pelmo::dialogs {
namespace {

std::mutex g_hookMutex;
FileDialogHandler g_handler;
FileDialogObserver g_observer;
thread_local DWORD g_lastError = 0;

const char kClassName[] = "PelmoFileDialog";

struct Entry {
    std::string name;
    bool folder = false;
    unsigned long long size = 0;
};

struct Filter {
    std::string description;
    std::vector<std::string> patterns;
};

struct State {
    OPENFILENAMEA* ofn = nullptr;
    bool save = false;
    HWND dlg = nullptr, folderText = nullptr, up = nullptr, list = nullptr, edit = nullptr,
         types = nullptr, ok = nullptr, cancel = nullptr, readOnly = nullptr;
    HFONT font = nullptr;
    std::string folder;  // absolute, without a trailing slash unless it is "/"
    std::vector<Filter> filters;
    std::vector<std::string> patterns;  // in force (a typed pattern replaces the type's)
    std::vector<Entry> entries;
    std::string title;
    bool done = false;
    BOOL result = FALSE;
};

// ---- paths --------------------------------------------------------------------------------

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Resolves "." and ".." of an absolute path without touching the file system, so a
// typed "../x" means the folder above the one shown.
std::string Normalize(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string p = path.substr(i, j - i);
        if (p == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!p.empty() && p != ".") {
            parts.push_back(p);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string HomeFolder() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : "/";
}

std::string CurrentFolder() {
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

bool IsFolder(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ToAbsolute(const State& s, std::string typed) {
    // Both separators are the platform's.
    std::replace(typed.begin(), typed.end(), '\\', '/');
    if (typed == "~")
        typed = HomeFolder();
    else if (typed.rfind("~/", 0) == 0)
        typed = HomeFolder() + typed.substr(1);
    if (typed.empty() || typed[0] != '/') typed = Join(s.folder, typed);
    bool trailing = typed.size() > 1 && typed.back() == '/';
    std::string n = Normalize(typed);
    return trailing && n != "/" ? n + "/" : n;
}

// ---- listing --------------------------------------------------------------------------------

int CompareNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = std::tolower(static_cast<unsigned char>(a[i]));
        int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x - y;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool Matches(const std::vector<std::string>& patterns, const std::string& name) {
    if (patterns.empty()) return true;
    for (const std::string& p : patterns) {
        // "*.*" is every file, with an extension or not, as it always was.
        if (p == "*.*" || p == "*") return true;
        if (fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) return true;
    }
    return false;
}

std::vector<std::string> SplitPatterns(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find(';', i);
        if (j == std::string::npos) j = s.size();
        std::string p = s.substr(i, j - i);
        while (!p.empty() && p.front() == ' ') p.erase(p.begin());
        while (!p.empty() && p.back() == ' ') p.pop_back();
        if (!p.empty()) out.push_back(p);
        i = j + 1;
    }
    return out;
}

bool ReadFolder(const std::string& folder, const std::vector<std::string>& patterns,
                std::vector<Entry>* out) {
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    out->clear();
    int fd = dirfd(d);
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.') continue;  // ".", ".." and hidden names
        Entry en;
        en.name = n;
        struct stat st;
        if (fstatat(fd, n, &st, 0) == 0) {
            en.folder = S_ISDIR(st.st_mode);
            en.size = static_cast<unsigned long long>(st.st_size);
        }
        if (!en.folder && !Matches(patterns, en.name)) continue;
        out->push_back(std::move(en));
    }
    closedir(d);
    std::sort(out->begin(), out->end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder) return a.folder;
        int c = CompareNoCase(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return true;
}

std::string Thousands(unsigned long long v) {
    std::string digits = std::to_string(v), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string TypeOf(const Entry& e) {
    if (e.folder) return "Folder";
    size_t dot = e.name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == e.name.size()) return "File";
    std::string ext = e.name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext + " File";
}

void SetListText(HWND list, int row, int col, const std::string& text) {
    LVITEMA it{};
    it.iSubItem = col;
    it.pszText = const_cast<char*>(text.c_str());
    SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&it));
}

void ShowFolder(State& s) {
    SendMessageA(s.list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(s.list, LVM_DELETEALLITEMS, 0, 0);
    SendMessageA(s.list, LVM_SETITEMCOUNT, s.entries.size(), 0);
    for (size_t i = 0; i < s.entries.size(); ++i) {
        const Entry& e = s.entries[i];
        LVITEMA it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = static_cast<int>(i);
        it.pszText = const_cast<char*>(e.name.c_str());
        it.lParam = static_cast<LPARAM>(i);
        int row = static_cast<int>(
            SendMessageA(s.list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
        if (!e.folder) SetListText(s.list, row, 1, Thousands((e.size + 1023) / 1024) + " KB");
        SetListText(s.list, row, 2, TypeOf(e));
    }
    SendMessageA(s.list, WM_SETREDRAW, TRUE, 0);
    SetWindowTextA(s.folderText, s.folder.c_str());
    EnableWindow(s.up, s.folder != "/");
}

bool EnterFolder(State& s, const std::string& folder) {
    std::vector<Entry> entries;
    std::string f =
        folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    if (!ReadFolder(f, s.patterns, &entries)) {
        std::string text = f + "\nThe folder cannot be opened: " + std::strerror(errno) + ".";
        MessageBoxA(s.dlg, text.c_str(), s.title.c_str(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    s.folder = f;
    s.entries = std::move(entries);
    ShowFolder(s);
    return true;
}

void Refresh(State& s) { EnterFolder(s, s.folder); }

void GoUp(State& s) {
    if (s.folder == "/") return;
    std::string child = s.folder.substr(s.folder.rfind('/') + 1);
    if (!EnterFolder(s, Normalize(s.folder + "/.."))) return;
    // The folder we came from is selected, as users expect.
    for (size_t i = 0; i < s.entries.size(); ++i)
        if (s.entries[i].folder && s.entries[i].name == child) {
            LVITEMA it{};
            it.state = it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageA(s.list, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&it));
            SendMessageA(s.list, LVM_ENSUREVISIBLE, i, FALSE);
            break;
        }
}

int SelectedRow(const State& s) {
    return static_cast<int>(
        SendMessageA(s.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::string EditText(const State& s) {
    int n = GetWindowTextLengthA(s.edit);
    std::string t(static_cast<size_t>(std::max(0, n)) + 1, '\0');
    GetWindowTextA(s.edit, t.data(), static_cast<int>(t.size()));
    t.resize(std::strlen(t.c_str()));
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(t.begin());
    // A name in double quotes is taken as it is.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    return t;
}

void Warn(State& s, const std::string& text) {
    MessageBoxA(s.dlg, text.c_str(), s.title.c_str(), MB_OK | MB_ICONEXCLAMATION);
    SetFocus(s.edit);
    SendMessageA(s.edit, EM_SETSEL, 0, -1);
}

bool StoreResult(State& s, const std::string& path) {
    OPENFILENAMEA* o = s.ofn;
    size_t slash = path.rfind('/');
    std::string name = path.substr(slash + 1);
    if (!o->lpstrFile || o->nMaxFile < path.size() + 1) {
        // The platform's answer: the size needed in the buffer's first two bytes.
        if (o->lpstrFile && o->nMaxFile >= 2) {
            WORD need = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xFFFF));
            std::memcpy(o->lpstrFile, &need, sizeof need);
        }
        g_lastError = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::memcpy(o->lpstrFile, path.c_str(), path.size() + 1);
    if (o->lpstrFileTitle && o->nMaxFileTitle > 0) {
        size_t n = std::min<size_t>(name.size(), o->nMaxFileTitle - 1);
        std::memcpy(o->lpstrFileTitle, name.data(), n);
        o->lpstrFileTitle[n] = '\0';
    }
    o->nFileOffset = static_cast<WORD>(std::min<size_t>(slash + 1, 0xFFFF));
    size_t dot = name.rfind('.');
    o->nFileExtension = static_cast<WORD>(
        std::min<size_t>(dot == std::string::npos ? path.size() : slash + 1 + dot + 1, 0xFFFF));
    int type = static_cast<int>(SendMessageA(s.types, CB_GETCURSEL, 0, 0));
    if (type >= 0) o->nFilterIndex = static_cast<DWORD>(type + 1);
    if (s.readOnly && IsWindowVisible(s.readOnly))
        o->Flags = (o->Flags & ~static_cast<DWORD>(OFN_READONLY)) |
                   (SendMessageA(s.readOnly, BM_GETCHECK, 0, 0) == BST_CHECKED ? OFN_READONLY : 0);
    if (o->lpstrDefExt && *o->lpstrDefExt && dot != std::string::npos &&
        CompareNoCase(name.substr(dot + 1), o->lpstrDefExt) != 0)
        o->Flags |= OFN_EXTENSIONDIFFERENT;
    return true;
}

void Finish(State& s, BOOL result) {
    s.result = result;
    s.done = true;
}

void OnOk(State& s) {
    std::string typed = EditText(s);
    int row = SelectedRow(s);
    bool listFocused = GetFocus() == s.list;
    if (typed.empty() || (listFocused && row >= 0 && s.entries[static_cast<size_t>(row)].folder)) {
        if (row >= 0 && s.entries[static_cast<size_t>(row)].folder) {
            EnterFolder(s, Join(s.folder, s.entries[static_cast<size_t>(row)].name));
            SetWindowTextA(s.edit, "");
        } else if (row >= 0 && typed.empty()) {
            typed = s.entries[static_cast<size_t>(row)].name;
        }
        if (typed.empty()) return;
    }
    std::string path = ToAbsolute(s, typed);
    std::string name = path.substr(path.rfind('/') + 1);
    std::string dir = path.substr(0, std::max<size_t>(1, path.rfind('/')));
    // A pattern filters the list of its folder.
    if (name.find_first_of("*?") != std::string::npos) {
        if (!IsFolder(dir)) {
            Warn(s, dir + "\nThe folder does not exist.\nCheck the path and try again.");
            return;
        }
        s.patterns = SplitPatterns(name);
        EnterFolder(s, dir);
        SetWindowTextA(s.edit, name.c_str());
        return;
    }
    if (name.empty() || IsFolder(path)) {
        if (EnterFolder(s, path)) SetWindowTextA(s.edit, "");
        return;
    }
    if (name.find('.') == std::string::npos && s.ofn->lpstrDefExt && *s.ofn->lpstrDefExt) {
        path += std::string(".") + s.ofn->lpstrDefExt;
        name = path.substr(path.rfind('/') + 1);
    }
    if (!IsFolder(dir)) {
        Warn(s, dir + "\nThe folder does not exist.\nCheck the path and try again.");
        return;
    }
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        Warn(s, path + "\nThis is not an ordinary file.\nChoose another name.");
        return;
    }
    if (!exists && lstat(path.c_str(), &st) == 0) {
        Warn(s, path + "\nThis is a link to nothing.\nChoose another name.");
        return;
    }
    if (!exists && (s.ofn->Flags & OFN_FILEMUSTEXIST)) {
        Warn(s, path + "\nFile not found.\nCheck the file name and try again.");
        return;
    }
    if (exists && (s.ofn->Flags & OFN_OVERWRITEPROMPT)) {
        std::string q = path + " already exists.\nDo you want to replace it?";
        if (MessageBoxA(s.dlg, q.c_str(), s.title.c_str(), MB_YESNO | MB_ICONEXCLAMATION) !=
            IDYES) {
            SetFocus(s.edit);
            SendMessageA(s.edit, EM_SETSEL, 0, -1);
            return;
        }
    }
    if (!StoreResult(s, path)) {
        Finish(s, FALSE);
        return;
    }
    Finish(s, TRUE);
}

// ---- the window ------------------------------------------------------------------------------

LRESULT CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = reinterpret_cast<State*>(GetWindowLongPtrA(hwnd, 0));
    if (!s) return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_COMMAND: {
            int id = LOWORD(wp), code = HIWORD(wp);
            if (id == IDOK && (code == BN_CLICKED || lp == 0)) OnOk(*s);
            if (id == IDCANCEL && (code == BN_CLICKED || lp == 0)) Finish(*s, FALSE);
            if (id == PELMO_IDC_UP && code == BN_CLICKED) GoUp(*s);
            if (id == PELMO_IDC_FILETYPE && code == CBN_SELCHANGE) {
                int i = static_cast<int>(SendMessageA(s->types, CB_GETCURSEL, 0, 0));
                if (i >= 0 && static_cast<size_t>(i) < s->filters.size()) {
                    s->patterns = s->filters[static_cast<size_t>(i)].patterns;
                    Refresh(*s);
                }
            }
            return 0;
        }
        case WM_NOTIFY: {
            auto* h = reinterpret_cast<NMHDR*>(lp);
            if (h->hwndFrom != s->list) return 0;
            if (h->code == LVN_ITEMCHANGED) {
                auto* nm = reinterpret_cast<NMLISTVIEW*>(lp);
                if ((nm->uChanged & LVIF_STATE) && (nm->uNewState & LVIS_SELECTED) &&
                    !(nm->uOldState & LVIS_SELECTED) && nm->iItem >= 0 &&
                    static_cast<size_t>(nm->iItem) < s->entries.size() &&
                    !s->entries[static_cast<size_t>(nm->iItem)].folder)
                    SetWindowTextA(s->edit,
                                   s->entries[static_cast<size_t>(nm->iItem)].name.c_str());
            } else if (h->code == NM_DBLCLK) {
                int row = SelectedRow(*s);
                if (row >= 0) {
                    const Entry& e = s->entries[static_cast<size_t>(row)];
                    if (e.folder) {
                        EnterFolder(*s, Join(s->folder, e.name));
                    } else {
                        SetWindowTextA(s->edit, e.name.c_str());
                        OnOk(*s);
                    }
                }
            } else if (h->code == LVN_KEYDOWN) {
                if (reinterpret_cast<NMLVKEYDOWN*>(lp)->wVKey == VK_BACK) GoUp(*s);
            }
            return 0;
        }
        case WM_CLOSE: Finish(*s, FALSE); return 0;
        case WM_ERASEBKGND: {
            RECT c;
            GetClientRect(hwnd, &c);
            FillRect(reinterpret_cast<HDC>(wp), &c, GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

bool RegisterDialogClass() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DialogProc;
        wc.cbWndExtra = sizeof(void*);
        wc.lpszClassName = kClassName;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        ok = RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    });
    return ok;
}

// Dialog units of the dialog font, as a template of the platform lays them out.
struct Units {
    int cx = 6, cy = 13;
    int X(int du) const { return (du * cx * 2 + 4) / 8; }
    int Y(int du) const { return (du * cy * 2 + 8) / 16; }
};

Units MeasureUnits(HFONT font) {
    Units u;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    const char sample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE sz{};
    GetTextExtentPoint32A(dc, sample, 52, &sz);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    u.cx = std::max(1, static_cast<int>((sz.cx / 26 + 1) / 2));
    u.cy = std::max(1, static_cast<int>(tm.tmHeight));
    return u;
}

HWND Child(State& s, const Units& u, const char* cls, const char* text, DWORD style, int x, int y,
           int w, int h, int id, DWORD ex = 0) {
    HWND c = CreateWindowExA(ex, cls, text, WS_CHILD | WS_VISIBLE | style, u.X(x), u.Y(y), u.X(w),
                             u.Y(h), s.dlg, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                             nullptr, nullptr);
    if (c) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
    return c;
}

std::vector<Filter> ParseFilters(const char* f) {
    std::vector<Filter> out;
    if (!f) return out;
    while (*f) {
        Filter flt;
        flt.description = f;
        f += std::strlen(f) + 1;
        if (!*f) break;
        flt.patterns = SplitPatterns(f);
        f += std::strlen(f) + 1;
        out.push_back(std::move(flt));
    }
    return out;
}

bool Build(State& s) {
    if (!RegisterControlClasses() || !RegisterDialogClass()) return false;
    OPENFILENAMEA* o = s.ofn;
    s.title = o->lpstrTitle && *o->lpstrTitle ? o->lpstrTitle : (s.save ? "Save As" : "Open");
    s.font =
        CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    Units u = MeasureUnits(s.font);
    bool readOnlyBox = !(o->Flags & OFN_HIDEREADONLY) && !s.save;
    int duW = 280, duH = readOnlyBox ? 166 : 154;
    RECT r{0, 0, u.X(duW), u.Y(duH)};
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    DWORD ex = WS_EX_DLGMODALFRAME;
    AdjustWindowRectEx(&r, style, FALSE, ex);
    int w = r.right - r.left, h = r.bottom - r.top;
    RECT owner{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (o->hwndOwner && IsWindow(o->hwndOwner)) GetWindowRect(o->hwndOwner, &owner);
    int x = std::max(0, (owner.left + owner.right - w) / 2);
    int y = std::max(0, (owner.top + owner.bottom - h) / 2);
    s.dlg = CreateWindowExA(ex, kClassName, s.title.c_str(), style, x, y, w, h, o->hwndOwner,
                            nullptr, nullptr, nullptr);
    if (!s.dlg) return false;
    SetWindowLongPtrA(s.dlg, 0, reinterpret_cast<LONG_PTR>(&s));
    SendMessageA(s.dlg, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);

    Child(s, u, "Static", "Look in:", SS_LEFT, 7, 9, 40, 8, -1);
    s.folderText = Child(s, u, "Static", "", SS_LEFTNOWORDWRAP | SS_PATHELLIPSIS | SS_SUNKEN, 48, 7,
                         200, 12, PELMO_IDC_FOLDER);
    s.up = Child(s, u, "Button", "Up", BS_PUSHBUTTON | WS_TABSTOP, 252, 6, 21, 14, PELMO_IDC_UP);
    s.list = Child(s, u, WC_LISTVIEWA, "",
                   LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_TABSTOP,
                   7, 24, 266, 86, PELMO_IDC_FILELIST, WS_EX_CLIENTEDGE);
    Child(s, u, "Static", "File name:", SS_LEFT, 7, 118, 50, 8, -1);
    s.edit = Child(s, u, "Edit", "", ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 60, 116, 150, 12,
                   PELMO_IDC_FILENAME, WS_EX_CLIENTEDGE);
    Child(s, u, "Static", s.save ? "Save as type:" : "Files of type:", SS_LEFT, 7, 135, 52, 8, -1);
    s.types = Child(s, u, "ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 60, 133, 150,
                    70, PELMO_IDC_FILETYPE);
    s.ok = Child(s, u, "Button", s.save ? "Save" : "Open", BS_DEFPUSHBUTTON | WS_TABSTOP, 220, 115,
                 53, 14, IDOK);
    s.cancel =
        Child(s, u, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 220, 132, 53, 14, IDCANCEL);
    if (readOnlyBox)
        s.readOnly = Child(s, u, "Button", "Open as read-only", BS_AUTOCHECKBOX | WS_TABSTOP, 60,
                           152, 100, 10, PELMO_IDC_READONLY);
    if (!s.list || !s.edit || !s.types || !s.ok || !s.cancel) return false;
    if (s.readOnly && (o->Flags & OFN_READONLY))
        SendMessageA(s.readOnly, BM_SETCHECK, BST_CHECKED, 0);

    const char* heads[] = {"Name", "Size", "Type"};
    const int widths[] = {u.X(150), u.X(50), u.X(60)};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        c.pszText = const_cast<char*>(heads[i]);
        c.cx = widths[i];
        c.fmt = i == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
        c.iSubItem = i;
        SendMessageA(s.list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&c));
    }

    s.filters = ParseFilters(o->lpstrFilter);
    for (const Filter& f : s.filters)
        SendMessageA(s.types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.description.c_str()));
    if (!s.filters.empty()) {
        size_t i =
            o->nFilterIndex >= 1 && o->nFilterIndex <= s.filters.size() ? o->nFilterIndex - 1 : 0;
        SendMessageA(s.types, CB_SETCURSEL, i, 0);
        s.patterns = s.filters[i].patterns;
    }
    std::string start;
    if (o->lpstrInitialDir && *o->lpstrInitialDir) {
        std::string d = o->lpstrInitialDir;
        std::replace(d.begin(), d.end(), '\\', '/');
        if (d[0] != '/') d = Join(CurrentFolder(), d);
        if (IsFolder(d)) start = Normalize(d);
    }
    std::string initialName;
    if (o->lpstrFile && o->nMaxFile > 0 && o->lpstrFile[0]) {
        initialName.assign(o->lpstrFile, strnlen(o->lpstrFile, o->nMaxFile));
        size_t slash = initialName.find_last_of("/\\");
        if (slash != std::string::npos) {
            std::string d = initialName.substr(0, slash);
            if (start.empty() && !d.empty() && IsFolder(d)) start = Normalize(d);
            initialName = initialName.substr(slash + 1);
        }
    }
    if (start.empty()) start = Normalize(CurrentFolder());
    s.folder = start;
    if (!EnterFolder(s, start) && !EnterFolder(s, "/")) return false;
    SetWindowTextA(s.edit, initialName.c_str());
    return true;
}

// Tab, Enter and Esc as in every dialog; everything else goes to the controls.
bool DialogKey(State& s, const MSG& m) {
    if (m.message != WM_KEYDOWN) return false;
    if (m.hwnd != s.dlg && !IsChild(s.dlg, m.hwnd)) return false;
    bool comboOpen = SendMessageA(s.types, CB_GETDROPPEDSTATE, 0, 0) != 0;
    switch (m.wParam) {
        case VK_TAB: {
            if (comboOpen) return false;
            bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
            std::vector<HWND> stops;
            for (HWND c = GetWindow(s.dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                if ((GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(c) &&
                    IsWindowEnabled(c))
                    stops.push_back(c);
            if (stops.empty()) return true;
            HWND f = GetFocus();
            while (f && GetParent(f) != s.dlg) f = GetParent(f);
            auto it = std::find(stops.begin(), stops.end(), f);
            size_t i = it == stops.end() ? 0 : static_cast<size_t>(it - stops.begin());
            size_t n = stops.size();
            HWND next = it == stops.end() ? stops[0] : stops[(i + (back ? n - 1 : 1)) % n];
            SetFocus(next);
            if (next == s.edit) SendMessageA(s.edit, EM_SETSEL, 0, -1);
            return true;
        }
        case VK_RETURN:
            if (comboOpen) return false;
            if (GetFocus() == s.cancel) {
                Finish(s, FALSE);
                return true;
            }
            if (GetFocus() == s.up) {
                GoUp(s);
                return true;
            }
            OnOk(s);
            return true;
        case VK_ESCAPE:
            if (comboOpen) return false;
            Finish(s, FALSE);
            return true;
    }
    return false;
}

BOOL Run(OPENFILENAMEA* ofn, bool save) {
    g_lastError = 0;
    if (!ofn || ofn->lStructSize < sizeof(OPENFILENAMEA)) {
        g_lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    FileDialogHandler handler;
    FileDialogObserver observer;
    {
        std::lock_guard lock(g_hookMutex);
        handler = g_handler;
        observer = g_observer;
    }
    if (handler) return handler(ofn, save);

    State s;
    s.ofn = ofn;
    s.save = save;
    if (!Build(s)) {
        if (s.dlg) DestroyWindow(s.dlg);
        if (s.font) DeleteObject(s.font);
        g_lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    HWND owner = ofn->hwndOwner && IsWindow(ofn->hwndOwner) ? ofn->hwndOwner : nullptr;
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (owner) EnableWindow(owner, FALSE);
    ShowWindow(s.dlg, SW_SHOW);
    SetActiveWindow(s.dlg);
    SetFocus(s.edit);
    if (observer) observer(s.dlg);
    MSG m;
    while (!s.done) {
        BOOL got = GetMessageA(&m, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(m.wParam));  // the program is ending
            break;
        }
        if (got < 0) break;
        if (DialogKey(s, m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    if (owner && ownerWasEnabled) EnableWindow(owner, TRUE);
    SetWindowLongPtrA(s.dlg, 0, 0);
    DestroyWindow(s.dlg);
    DeleteObject(s.font);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    return s.result;
}

}  // namespace

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
    std::lock_guard lock(g_hookMutex);
    std::swap(g_handler, handler);
    return handler;
}

FileDialogObserver SetFileDialogObserver(FileDialogObserver observer) {
    std::lock_guard lock(g_hookMutex);
    std::swap(g_observer, observer);
    return observer;
}

}  // namespace pelmo::dialogs

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn) { return pelmo::dialogs::Run(ofn, false); }
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn) { return pelmo::dialogs::Run(ofn, true); }
DWORD WINAPI CommDlgExtendedError() { return pelmo::dialogs::g_lastError; }
