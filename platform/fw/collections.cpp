#include "platform/fw/collections.h"

#include <cstdio>
#include <cstdlib>

#include "platform/fw/carchive.h"

IMPLEMENT_DYNCREATE(CStringArray, CObject)
IMPLEMENT_DYNCREATE(CPtrArray, CObject)
IMPLEMENT_DYNCREATE(CObArray, CObject)
IMPLEMENT_DYNCREATE(CByteArray, CObject)
IMPLEMENT_DYNCREATE(CWordArray, CObject)
IMPLEMENT_DYNCREATE(CDWordArray, CObject)
IMPLEMENT_DYNCREATE(CUIntArray, CObject)
IMPLEMENT_DYNCREATE(CPtrList, CObject)
IMPLEMENT_DYNCREATE(CObList, CObject)
IMPLEMENT_DYNCREATE(CStringList, CObject)

namespace pelmo::fw {

void CollectionFault(const char* what) {
    std::fprintf(stderr, "pelmo framework: %s\n", what);
    std::abort();
}

}  // namespace pelmo::fw

namespace {

// Both string containers store a count and then their strings. Loading appends each
// string as it is read, so a hostile count costs nothing beyond what the archive holds.
template <class Container, class AddFn>
void SerializeStrings(CArchive& ar, Container& strings, AddFn add) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(strings.GetCount()));
        strings.ForEach([&](const CString& s) { ar << s; });
        return;
    }
    strings.RemoveAll();
    DWORD count = ar.ReadCount();
    for (DWORD i = 0; i < count; ++i) {
        CString s;
        ar >> s;
        add(std::move(s));
    }
}

}  // namespace

void CStringArray::Serialize(CArchive& ar) {
    SerializeStrings(ar, *this, [this](CString&& s) { m_data.push_back(std::move(s)); });
}

void CStringList::Serialize(CArchive& ar) {
    SerializeStrings(ar, *this, [this](CString&& s) { AddTail(s); });
}
