#include "util/error_box.h"

#include <cstdarg>
#include <cstdio>

#include "platform/fw/cwinapp.h"
#include "platform/user/user.h"

namespace {

// The main window of the application object, if there is one; otherwise no owner.
HWND MainWindowOfTheApplication() {
    CWinApp* app = AfxGetApp();
    if (app == nullptr || app->m_pMainWnd == nullptr) return nullptr;
    return app->m_pMainWnd->GetSafeHwnd();
}

}  // namespace

void ReportError(LPCTSTR format, ...) {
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
