#include "platform/kernel/resource.h"

#include <cstdlib>
#include <mutex>
#include <strings.h>
#include <vector>

#include "platform/kernel/kernel.h"

namespace {

struct Registry {
    std::mutex mu;
    std::vector<const PelmoResource*> tables;
    std::vector<size_t> counts;
};

Registry& TheRegistry() {
    static auto* r = new Registry;  // outlives every static destructor that might look
    return *r;
}

// A name or type as the caller gave it: a number, or a string ("#12" is 12).
struct Key {
    bool numeric = false;
    WORD id = 0;
    const char* name = nullptr;
};

bool ParseKey(LPCSTR p, Key* key) {
    if (!p) return false;
    if (IS_INTRESOURCE(p)) {
        key->numeric = true;
        key->id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(p));
        return true;
    }
    if (p[0] == '#') {
        char* end = nullptr;
        unsigned long v = std::strtoul(p + 1, &end, 10);
        if (end == p + 1 || *end || v > 0xFFFF) return false;
        key->numeric = true;
        key->id = static_cast<WORD>(v);
        return true;
    }
    key->name = p;
    return true;
}

bool Matches(const Key& k, WORD id, const char* name) {
    if (k.numeric) return !name && id == k.id;
    return name && strcasecmp(name, k.name) == 0;
}

}  // namespace

void PelmoRegisterResources(const PelmoResource* table, size_t count) {
    if (!table || !count) return;
    auto& r = TheRegistry();
    std::lock_guard lock(r.mu);
    for (const PelmoResource* t : r.tables)
        if (t == table) return;
    r.tables.push_back(table);
    r.counts.push_back(count);
}

HRSRC WINAPI FindResourceExA(HMODULE, LPCSTR type, LPCSTR name, WORD) {
    Key t, n;
    if (!ParseKey(type, &t)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (!ParseKey(name, &n)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    auto& r = TheRegistry();
    std::lock_guard lock(r.mu);
    bool typeSeen = false;
    // Latest table first, so a later registration hides an earlier one.
    for (size_t i = r.tables.size(); i-- > 0;)
        for (size_t j = 0; j < r.counts[i]; ++j) {
            const PelmoResource& e = r.tables[i][j];
            if (!Matches(t, e.typeId, e.typeName)) continue;
            typeSeen = true;
            if (Matches(n, e.nameId, e.nameName))
                return reinterpret_cast<HRSRC>(const_cast<PelmoResource*>(&e));
        }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    return FindResourceExA(module, type, name, 0);
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<void*>(reinterpret_cast<const PelmoResource*>(resource)->data);
}

LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return reinterpret_cast<const PelmoResource*>(resource)->size;
}

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }
