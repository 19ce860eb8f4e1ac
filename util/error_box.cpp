#include "util/error_box.h"

#include <cstdarg>
#include <cstdio>

#include "platform/fw/cwinapp.h"
#include "platform/user/user.h"

// The framework's window class comes with the window wrappers; until it is there, no
// application can have a main window, and the box has no owner.
#if __has_include("platform/fw/cwnd.h")
#include "platform/fw/cwnd.h"
#define PELMO_UTIL_HAVE_CWND 1
#endif

namespace {

HWND MainWindowOfTheApplication()
{
#ifdef PELMO_UTIL_HAVE_CWND
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd != nullptr)
        return app->m_pMainWnd->m_hWnd;
#endif
    return nullptr;
}

}  // namespace

void ReportError(LPCTSTR format, ...)
{
    char text[8192];
    text[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    // The caption would be the application-title string resource; the program has none.
    MessageBoxA(MainWindowOfTheApplication(), text, "", MB_OK | MB_ICONWARNING);
}
