// pelmo-tool channels: reads and edits a channel file through the program's own channel
// list, so the tool and the program always agree on the file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "channels/channel_list.h"
#include "platform/kernel/kernel.h"
#include "tools/tool_command.h"

namespace {

constexpr const char* kUsage =
    "channels FILE list | add MHZ [NAME] | rename INDEX NAME | remove INDEX";

int Usage() {
    std::fprintf(stderr, "usage: pelmo-tool %s\n", kUsage);
    return 2;
}

// Whole decimal numbers only: "12x", "-1" or an empty text are refused.
bool ParseUnsigned(const std::string& text, unsigned long long limit, unsigned long long& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0 && value <= limit;
}

bool ValidName(const std::string& name) {
    const char* why = nullptr;
    if (name.find('\t') != std::string::npos)
        why = "cannot contain a tab";
    else if (name.find(PelmoSortedStringArray::kSeparator) != std::string::npos)
        why = "cannot contain the bytes FF FE FF (the list's sort-key separator)";
    else if (!PelmoChannelList::IsStorableName(name.c_str()))
        why = "is too long for the channel file";
    if (why) {
        std::fprintf(stderr, "pelmo-tool channels: a channel name %s\n", why);
        return false;
    }
    return true;
}

// The advisory lock of a read-modify-write: another tool or program writing the same
// file waits instead of losing this change or having its own lost.
class UpdateLock {
public:
    explicit UpdateLock(const std::string& path)
        : handle_(LockFileForUpdate(path.c_str(), INFINITE)), error_(GetLastError()) {}
    ~UpdateLock() {
        if (handle_) CloseHandle(handle_);
    }
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    explicit operator bool() const { return handle_ != nullptr; }
    DWORD Error() const { return error_; }

private:
    HANDLE handle_;
    DWORD error_;
};

bool ParseIndex(const std::string& text, PelmoChannelList& list, int& index) {
    unsigned long long value = 0;
    if (!ParseUnsigned(text, 0x7FFFFFFF, value) ||
        static_cast<long long>(value) >= list.GetCount()) {
        std::fprintf(stderr, "pelmo-tool channels: no channel with index '%s' (the list has %d)\n",
                     text.c_str(), list.GetCount());
        return false;
    }
    index = static_cast<int>(value);
    return true;
}

int RunChannels(const std::vector<std::string>& args) {
    if (args.size() < 2) return Usage();
    const std::string& path = args[0];
    const std::string& verb = args[1];
    const std::size_t operands = args.size() - 2;
    const bool known = (verb == "list" && operands == 0) ||
                       (verb == "add" && (operands == 1 || operands == 2)) ||
                       (verb == "rename" && operands == 2) || (verb == "remove" && operands == 1);
    if (!known) return Usage();

    std::optional<UpdateLock> update;
    if (verb != "list") {
        update.emplace(path);
        if (!*update) {
            if (update->Error() == ERROR_BAD_FILE_TYPE)
                std::fprintf(stderr,
                             "pelmo-tool channels: '%s' is not a regular file; not changed\n",
                             path.c_str());
            else
                std::fprintf(stderr,
                             "pelmo-tool channels: cannot lock '%s' (error %lu); not changed\n",
                             path.c_str(), static_cast<unsigned long>(update->Error()));
            return 1;
        }
    }
    PelmoChannelList list;
    const PelmoChannelList::LoadResult loaded = list.LoadFrom(path.c_str());
    if (verb == "list") {
        if (loaded == PelmoChannelList::loadNoFile) {
            std::fprintf(stderr, "pelmo-tool channels: cannot open '%s'\n", path.c_str());
            return 1;
        }
        for (int i = 0; i < list.GetCount(); ++i)
            std::printf("%d\t%d\t%s\n", i, list.GetFrequency(i),
                        static_cast<LPCTSTR>(list.GetName(i)));
        if (loaded == PelmoChannelList::loadDamaged) {
            std::fprintf(
                stderr,
                "pelmo-tool channels: '%s' is damaged; listed the %d channels before the damage\n",
                path.c_str(), list.GetCount());
            return 1;
        }
        return 0;
    }
    // A file that is there but cannot be read would be replaced by a list without it.
    struct stat info {};
    if (loaded == PelmoChannelList::loadNoFile && ::lstat(path.c_str(), &info) == 0) {
        std::fprintf(stderr, "pelmo-tool channels: cannot read '%s'; not changed\n", path.c_str());
        return 1;
    }
    // Rewriting a damaged file would drop whatever lies beyond the damage.
    if (loaded == PelmoChannelList::loadDamaged) {
        std::fprintf(stderr,
                     "pelmo-tool channels: '%s' is damaged (%d channels readable); not changed\n",
                     path.c_str(), list.GetCount());
        return 1;
    }

    if (verb == "add") {
        unsigned long long frequency = 0;
        if (!ParseUnsigned(args[2], 0xFFFFFFFFull, frequency)) {
            std::fprintf(stderr, "pelmo-tool channels: '%s' is not a frequency\n", args[2].c_str());
            return 2;
        }
        const char* name = operands == 2 ? args[3].c_str() : nullptr;
        if (name && !ValidName(args[3])) return 2;
        if (!list.SetChannel(static_cast<DWORD>(frequency), name)) {
            std::fprintf(
                stderr,
                "pelmo-tool channels: %lu MHz is already in the list; give a name to rename it\n",
                static_cast<unsigned long>(
                    PelmoChannelList::ToMegahertz(static_cast<DWORD>(frequency))));
            return 1;
        }
    } else {
        int index = 0;
        if (!ParseIndex(args[2], list, index)) return 1;
        if (verb == "rename") {
            if (!ValidName(args[3])) return 2;
            if (!list.RenameChannel(index, args[3].c_str())) return 1;
        } else {
            list.RemoveChannel(index);
        }
    }
    if (!list.SaveTo(path.c_str())) {
        std::fprintf(stderr, "pelmo-tool channels: cannot write '%s'; the file is unchanged\n",
                     path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

PELMO_TOOL_COMMAND(channels, kUsage, RunChannels);
