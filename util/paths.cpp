#include "util/paths.h"

#include <atomic>
#include <string>
#include <string_view>

#include "platform/kernel/kernel.h"
#include "util/tokenize.h"
#include "util/cstring_view.h"

namespace {

constexpr DWORD kUnknownDiskFree = 1048576;
constexpr const char* kSeparators = "\\/";

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

BOOL PlatformDiskFree(LPCTSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                      LPDWORD freeClusters, LPDWORD totalClusters) {
    return GetDiskFreeSpaceA(root, sectorsPerCluster, bytesPerSector, freeClusters, totalClusters);
}

std::atomic<DiskFreeQuery> g_diskFreeQuery{&PlatformDiskFree};

bool IsDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributes(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The nearest existing folder of path: path itself when it is one, otherwise the
// nearest of its parents; a relative path without an existing parent lies in the
// current folder.
std::string NearestFolder(std::string path) {
    for (;;) {
        if (!path.empty() && IsDirectory(path)) return path;
        std::size_t cut = path.find_last_of(kSeparators);
        if (cut == std::string::npos) return ".";
        if (cut == 0) return path.substr(0, 1);
        path.resize(cut);
    }
}

}  // namespace

CString GetProgramPath() {
    LPCTSTR commandLine = GetCommandLineA();
    std::string_view line = commandLine ? commandLine : "";
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const std::size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return CString();
    line = line.substr(first, line.find_last_not_of(kBlanks) - first + 1);

    if (line.front() == '"') {
        line.remove_prefix(1);
        const std::size_t closing = line.find('"');
        if (closing != std::string_view::npos) line = line.substr(0, closing);
    }
    std::string path;
    path.reserve(line.size());
    for (char c : line)
        if (c != '"') path.push_back(c);
    return CString(path.c_str());
}

void ChangeExtension(CString& path, LPCTSTR extension) {
    std::string text(View(path));
    const std::size_t lastSeparator = text.find_last_of(kSeparators);
    const std::size_t nameStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
    const std::size_t dot = text.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) text.resize(dot);
    std::string_view ext = extension ? extension : "";
    if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    text.push_back('.');
    text.append(ext);
    path = text.c_str();
}

CString GetFileNamePart(const CString& path) {
    PelmoTokenArray tokens;
    CString leading;
    Tokenize(path, kSeparators, -1, tokens, leading);
    if (tokens.empty()) return CString();
    return tokens.back()->m_text.GetText();
}

void DeleteFileIfExists(LPCTSTR path) {
    if (path == nullptr || *path == '\0') return;
    // The name keeps its case: this filesystem tells "A.cnl" from "a.cnl".
    std::string name(path);
    for (std::size_t i = 0; i + 1 < name.size();) {
        if (IsPathSeparator(name[i]) && name[i + 1] == name[i])
            name.erase(i, 1);
        else
            ++i;
    }

    // A link is removed itself (DeleteFile never follows one); only a read-only file
    // refuses, and loses its protection first.
    if (DeleteFile(name.c_str()) || GetLastError() != ERROR_ACCESS_DENIED) return;
    const DWORD attributes = GetFileAttributes(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !(attributes & FILE_ATTRIBUTE_READONLY))
        return;
    if (SetFileAttributes(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
        DeleteFile(name.c_str());
}

DWORD GetDiskFree(const CString& path) {
    if (path.IsEmpty()) return kUnknownDiskFree;
    const std::string root = NearestFolder(std::string(View(path)));
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    const DiskFreeQuery query = g_diskFreeQuery.load();
    if (!query(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return kUnknownDiskFree;
    const uint64_t clusterBytes = static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector;
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(clusterBytes, static_cast<uint64_t>(freeClusters), &bytes))
        bytes = UINT64_MAX;
    if (bytes == 0) return kUnknownDiskFree;
    // A disk with more than 4 GiB free is reported as 4 GiB free, never as a remainder:
    // callers compare against a few MiB and must not take a big disk for a full one.
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(bytes);
}

DiskFreeQuery SetDiskFreeQuery(DiskFreeQuery query) {
    return g_diskFreeQuery.exchange(query ? query : &PlatformDiskFree);
}
