#include "platform/fw/cmdtarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP* AfxGetMessageMap(const CCmdTarget* target) {
    return target != nullptr ? target->GetMessageMap() : nullptr;
}

const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP_ENTRY* entry, UINT message, UINT code,
                                            UINT id) {
    for (; entry != nullptr && entry->nSig != AfxSig_end; ++entry) {
        if (entry->nMessage == message && entry->nCode == code && id >= entry->nID &&
            id <= entry->nLastID)
            return entry;
    }
    return nullptr;
}

const AFX_MSGMAP_ENTRY* AfxFindMessageEntryInMap(const AFX_MSGMAP* map, UINT message, UINT code,
                                                 UINT id) {
    while (map != nullptr) {
        if (const AFX_MSGMAP_ENTRY* hit = AfxFindMessageEntry(map->lpEntries, message, code, id))
            return hit;
        map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr;
    }
    return nullptr;
}
