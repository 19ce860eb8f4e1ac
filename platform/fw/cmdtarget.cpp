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

#include "platform/fw/afxmsg.h"
#include "platform/fw/ccmdui.h"

namespace {

template <class Pmf>
Pmf As(AFX_PMSG pfn) {
    return AfxFromPmsg<Pmf>(pfn);
}

}  // namespace

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) {
    UINT message = WM_COMMAND;
    UINT code = static_cast<UINT>(nCode);
    if (nCode != CN_UPDATE_COMMAND_UI) {
        message = HIWORD(static_cast<DWORD>(nCode));
        code = LOWORD(static_cast<DWORD>(nCode));
        if (message == 0) message = WM_COMMAND;
    }
    const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntryInMap(GetMessageMap(), message, code, nID);
    if (entry == nullptr) return FALSE;
    if (handlerInfo != nullptr) {
        handlerInfo->pTarget = this;
        handlerInfo->pmf = entry->pfn;
        return TRUE;
    }
    switch (entry->nSig) {
        case AfxSigCmd_v: (this->*As<afxpmf::v_v>(entry->pfn))(); return TRUE;
        case AfxSigCmd_b: return (this->*As<afxpmf::b_v>(entry->pfn))();
        case AfxSigCmdUI: {
            // A handler that calls ContinueRouting() lets the search go on.
            auto* cmdUI = static_cast<CCmdUI*>(pExtra);
            if (cmdUI == nullptr) return FALSE;
            cmdUI->m_bContinueRouting = FALSE;
            (this->*As<afxpmf::cmdui>(entry->pfn))(cmdUI);
            return !cmdUI->m_bContinueRouting;
        }
        case AfxSigNotify_v: {
            auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
            if (notify == nullptr) return FALSE;
            (this->*As<afxpmf::notify_v>(entry->pfn))(notify->pNMHDR, notify->pResult);
            return TRUE;
        }
        case AfxSigNotify_b: {
            auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
            if (notify == nullptr) return FALSE;
            return (this->*As<afxpmf::notify_b>(entry->pfn))(notify->pNMHDR, notify->pResult);
        }
        default: return FALSE;
    }
}
