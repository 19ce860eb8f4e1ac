// The framework's root class and its run-time class information: class name, object
// size, base class, dynamic creation, lookup by name.
#pragma once

#include "platform/kernel/wintypes.h"

class CObject;
class CArchive;

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                   // 0xFFFF: not serializable
    CObject* (*m_pfnCreateObject)();  // null: no dynamic creation
    CRuntimeClass* m_pBaseClass;
    CRuntimeClass* m_pNextClass;  // the list of registered classes

    // A new object of this class, or null when the class has no dynamic creation.
    CObject* CreateObject();
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    // A registered class by its name, or null.
    static CRuntimeClass* FromName(LPCSTR className);
};

// Registers a class at static initialisation so that FromName finds it.
struct AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* newClass);
};

class CObject {
public:
    static CRuntimeClass classCObject;
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;

    BOOL IsKindOf(const CRuntimeClass* cls) const;
    BOOL IsSerializable() const;
    virtual void Serialize(CArchive& ar);

protected:
    CObject() = default;

private:
    // Objects are not copied by value; collections offer Copy() instead.
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)         \
public:                                     \
    static CRuntimeClass class##class_name; \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define PELMO_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, create) \
    CRuntimeClass class_name::class##class_name = {                               \
        #class_name, static_cast<int>(sizeof(class_name)), schema,                \
        create,      RUNTIME_CLASS(base_class_name),       nullptr};              \
    static AFX_CLASSINIT _init_##class_name(&class_name::class##class_name);      \
    CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    PELMO_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)           \
    CObject* class_name::CreateObject() { return new class_name; } \
    PELMO_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)
