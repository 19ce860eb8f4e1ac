#include "platform/fw/cobject.h"

#include <cstring>
#include <mutex>

namespace {

// Classes register during static initialisation; a lock keeps late registrations
// (libraries loaded later) safe against concurrent lookups.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

CRuntimeClass*& RegistryHead() {
    static CRuntimeClass* head = nullptr;
    return head;
}

}  // namespace

CRuntimeClass CObject::classCObject = {
    "CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr, nullptr};
static AFX_CLASSINIT _init_CObject(&CObject::classCObject);

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* newClass) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    newClass->m_pNextClass = RegistryHead();
    RegistryHead() = newClass;
}

CObject* CRuntimeClass::CreateObject() {
    if (m_pfnCreateObject == nullptr) return nullptr;
    return m_pfnCreateObject();
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    if (base == nullptr) return FALSE;
    for (const CRuntimeClass* cls = this; cls != nullptr; cls = cls->m_pBaseClass) {
        if (cls == base) return TRUE;
    }
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR className) {
    if (className == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(RegistryLock());
    for (CRuntimeClass* cls = RegistryHead(); cls != nullptr; cls = cls->m_pNextClass) {
        if (std::strcmp(cls->m_lpszClassName, className) == 0) return cls;
    }
    return nullptr;
}

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const {
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }

void CObject::Serialize(CArchive&) {}
