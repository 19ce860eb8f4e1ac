// RegisterWindowMessage: one table for the process. It is used during static
// initialisation, so the table is made on first use.
#include <cctype>
#include <map>
#include <mutex>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace {

struct MessageTable {
    std::mutex lock;
    std::map<std::string, UINT> ids;  // names folded to lower case: the platform ignores case
    UINT next = 0xC000;
};
MessageTable& Table() {
    static MessageTable* table = new MessageTable;
    return *table;
}

}  // namespace

UINT WINAPI RegisterWindowMessageA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string key(name);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    MessageTable& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.ids.find(key);
    if (it != t.ids.end()) return it->second;
    if (t.next > 0xFFFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    UINT id = t.next++;
    t.ids.emplace(std::move(key), id);
    return id;
}
