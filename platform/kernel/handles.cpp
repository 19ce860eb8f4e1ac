// The handle table, CloseHandle and the last error.
#include <cerrno>
#include <unordered_map>

#include "platform/kernel/handle_table.h"
#include "platform/kernel/kernel.h"

namespace pelmo::kernel {
namespace {

// Guarded by SyncMutex().
struct HandleTable {
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Handle values step by 4 like the platform's and are never handed out twice.
    uintptr_t next = 0x1000;
};

// Never destroyed: threads and static destructors may still close handles at exit.
HandleTable& Table() {
    static HandleTable* table = new HandleTable;
    return *table;
}

thread_local DWORD t_last_error = ERROR_SUCCESS;

}  // namespace

HANDLE InsertObject(std::shared_ptr<KernelObject> object) {
    if (!object) return nullptr;
    HandleTable& table = Table();
    std::lock_guard guard(SyncMutex());
    uintptr_t value = table.next;
    table.next += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

KernelObject* LookupObjectLocked(HANDLE handle) {
    HandleTable& table = Table();
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == table.objects.end() ? nullptr : it->second.get();
}

std::shared_ptr<KernelObject> LookupObject(HANDLE handle) {
    HandleTable& table = Table();
    std::lock_guard guard(SyncMutex());
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == table.objects.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> RemoveObject(HANDLE handle) {
    HandleTable& table = Table();
    std::lock_guard guard(SyncMutex());
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end()) return nullptr;
    std::shared_ptr<KernelObject> object = std::move(it->second);
    table.objects.erase(it);
    return object;
}

DWORD ErrorFromErrno(int err) {
    switch (err) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case EBUSY: return ERROR_BUSY;
        case ENOSYS:
        case ENOTSUP: return ERROR_NOT_SUPPORTED;
        case ETIMEDOUT: return ERROR_TIMEOUT;
        default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace pelmo::kernel

BOOL WINAPI CloseHandle(HANDLE handle) {
    if (handle == GetCurrentThread()) return TRUE;  // pseudo-handle: nothing to close
    std::shared_ptr<pelmo::kernel::KernelObject> object = pelmo::kernel::RemoveObject(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Outside every lock: a device's close calls into its driver.
    return object->OnClose();
}

DWORD WINAPI GetLastError() { return pelmo::kernel::t_last_error; }
void WINAPI SetLastError(DWORD error) { pelmo::kernel::t_last_error = error; }
