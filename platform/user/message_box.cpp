// MessageBox through a replaceable handler: the window system installs its modal box,
// tests install an observer, and without either the box goes to stderr.
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/user/user.h"

namespace {

int DefaultButton(UINT type) {
    static constexpr int kButtons[][3] = {
        {IDOK, IDOK, IDOK},            // MB_OK
        {IDOK, IDCANCEL, IDCANCEL},    // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},  // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},       // MB_YESNOCANCEL
        {IDYES, IDNO, IDNO},           // MB_YESNO
        {IDRETRY, IDCANCEL, IDCANCEL}  // MB_RETRYCANCEL
    };
    UINT kind = type & MB_TYPEMASK;
    if (kind > 5) kind = 0;
    UINT index = (type & MB_DEFMASK) >> 8;
    if (index > 2) index = 0;
    return kButtons[kind][index];
}

int PrintBox(HWND, const char* text, const char* caption, UINT type) {
    std::fprintf(stderr, "[%s] %s\n", caption, text);
    return DefaultButton(type);
}

struct BoxState {
    std::mutex lock;
    std::shared_ptr<const PelmoMessageBoxHandler> handler;
};
BoxState& State() {
    static BoxState* state = new BoxState;
    return *state;
}

}  // namespace

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::shared_ptr<const PelmoMessageBoxHandler> handler;
    {
        BoxState& s = State();
        std::lock_guard guard(s.lock);
        handler = s.handler;
    }
    const char* t = text ? text : "";
    const char* c = caption ? caption : "Error";  // the platform's caption for none
    // Called without the lock: a real box runs a modal loop.
    if (handler && *handler) return (*handler)(owner, t, c, type);
    return PrintBox(owner, t, c, type);
}

PelmoMessageBoxHandler PelmoSetMessageBoxHandler(PelmoMessageBoxHandler handler) {
    auto next =
        handler ? std::make_shared<const PelmoMessageBoxHandler>(std::move(handler)) : nullptr;
    BoxState& s = State();
    std::lock_guard guard(s.lock);
    std::shared_ptr<const PelmoMessageBoxHandler> previous = std::move(s.handler);
    s.handler = std::move(next);
    return previous ? *previous : PelmoMessageBoxHandler{};
}
