#include "platform/fw/cwinapp.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/controls/controls.h"
#include "platform/settings/settings.h"
#include "platform/user/user.h"

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

std::atomic<CWinApp*> g_app{nullptr};

// The executable's base name without its extension.
std::string ExecutableBaseName() {
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "PelmoApp";
    std::string name(path, static_cast<size_t>(n));
    name = name.substr(name.find_last_of('/') + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

void Replace(LPCTSTR& field, LPCTSTR value) {
    std::free(const_cast<char*>(field));
    field = value != nullptr ? ::strdup(value) : nullptr;
}

// The store behind the profile functions: under the registry key (none before
// SetRegistryKey) and the profile name, read afresh on every call.
pelmo::settings::SettingsStore Store(const CWinApp& app) {
    return pelmo::settings::SettingsStore(
        pelmo::settings::DefaultFile(app.m_pszRegistryKey != nullptr ? app.m_pszRegistryKey : "",
                                     app.m_pszProfileName != nullptr ? app.m_pszProfileName : ""));
}

}  // namespace

CWinApp::CWinApp(LPCTSTR appName) {
    std::string exe = ExecutableBaseName();
    Replace(m_pszExeName, exe.c_str());
    Replace(m_pszAppName, appName != nullptr ? appName : exe.c_str());
    Replace(m_pszProfileName, m_pszAppName);
    // The application object stands for the thread that constructs it.
    m_hThread = ::GetCurrentThread();
    m_nThreadID = ::GetCurrentThreadId();
    m_bAutoDelete = FALSE;
    g_app.store(this);
}

CWinApp::~CWinApp() {
    CWinApp* self = this;
    g_app.compare_exchange_strong(self, nullptr);
    m_hThread = nullptr;  // a pseudo-handle: nothing to close
    Replace(m_pszAppName, nullptr);
    Replace(m_pszExeName, nullptr);
    Replace(m_pszRegistryKey, nullptr);
    Replace(m_pszProfileName, nullptr);
    Replace(m_pszHelpFilePath, nullptr);
}

void CWinApp::SetRegistryKey(LPCTSTR registryKey) {
    Replace(m_pszRegistryKey, registryKey);
    Replace(m_pszProfileName, m_pszAppName);
}

void CWinApp::SetRegistryKey(UINT registryKeyId) {
    // No string resources: the key text cannot be loaded.
    CString key;
    key.LoadString(registryKeyId);
    SetRegistryKey(static_cast<LPCTSTR>(key));
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) {
    if (section == nullptr || entry == nullptr) return static_cast<UINT>(defaultValue);
    return static_cast<UINT>(Store(*this).GetInt(section, entry, defaultValue));
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
    if (section == nullptr || entry == nullptr) return FALSE;
    return Store(*this).WriteInt(section, entry, value);
}

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) {
    if (defaultValue == nullptr) defaultValue = "";
    if (section == nullptr || entry == nullptr) return CString(defaultValue);
    return CString(std::string_view(Store(*this).GetString(section, entry, defaultValue)));
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
    if (section == nullptr) return FALSE;
    // A null entry removes the whole section, a null value the entry.
    if (entry == nullptr) return Store(*this).DeleteSection(section);
    if (value == nullptr) return Store(*this).DeleteEntry(section, entry);
    return Store(*this).WriteString(section, entry, value);
}

BOOL CWinApp::InitApplication() { return TRUE; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
    // Without a main window nothing could ever end the loop.
    if (m_pMainWnd == nullptr) ::PostQuitMessage(0);
    return CWinThread::Run();
}

int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

CWinApp* AfxGetApp() { return g_app.load(); }

LPCTSTR AfxGetAppName() {
    CWinApp* app = AfxGetApp();
    return app != nullptr ? app->m_pszAppName : "";
}

HINSTANCE AfxGetInstanceHandle() {
    CWinApp* app = AfxGetApp();
    return app != nullptr ? app->m_hInstance : nullptr;
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

int AfxWinMain(HINSTANCE instance, HINSTANCE prevInstance, LPTSTR cmdLine, int cmdShow) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return -1;
    app->m_hInstance = instance;
    app->m_hPrevInstance = prevInstance;
    app->m_lpCmdLine = cmdLine;
    app->m_nCmdShow = cmdShow;
    // The control classes are the system's: there before the program's first window.
    RegisterControlClasses();
    if (!app->InitApplication()) return -1;
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
