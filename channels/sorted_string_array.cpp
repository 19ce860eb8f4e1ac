#include "channels/sorted_string_array.h"
#include "util/cstring_view.h"

#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSeparatorView(PelmoSortedStringArray::kSeparator,
                                          PelmoSortedStringArray::kSeparatorLength);

}  // namespace

PelmoSortTree::PelmoSortTree() : m_target(nullptr) {}

PelmoSortTree::~PelmoSortTree() {
    // Our copies must go through our own hook; the base destructor could only call its own.
    Clear();
}

int PelmoSortTree::OnVisit(void* data) {
    if (m_target == nullptr || data == nullptr) return 0;
    const CString& entry = *static_cast<const CString*>(data);
    const std::string_view text = View(entry);
    if (text.find(kSeparatorView) != std::string_view::npos) {
        // key + separator + visible part is the entry itself.
        m_target->Add(entry);
    } else {
        CString withKey(PelmoSortedStringArray::kSeparator);
        withKey += entry;
        m_target->Add(withKey);
    }
    return 0;
}

int PelmoSortTree::OnFreeData(void* data) {
    delete static_cast<CString*>(data);
    return 0;
}

PelmoSortedStringArray::PelmoSortedStringArray() : m_sortTree(nullptr) {}

PelmoSortedStringArray::~PelmoSortedStringArray() { delete m_sortTree; }

CString PelmoSortedStringArray::VisiblePart(const CString& entry) {
    const std::string_view text = View(entry);
    const std::size_t at = text.find(kSeparatorView);
    if (at == std::string_view::npos) return entry;
    return entry.Mid(static_cast<int>(at) + kSeparatorLength);
}

CString PelmoSortedStringArray::GetEntry(int index, BOOL visibleOnly) const {
    if (index < 0 || index >= GetSize()) return CString();
    const CString& entry = GetAt(index);
    return visibleOnly ? VisiblePart(entry) : entry;
}

void PelmoSortedStringArray::Sort(int mode) {
    delete m_sortTree;
    m_sortTree = new PelmoSortTree();
    // The tree and the copies it holds go away however the sort ends.
    struct Release {
        PelmoSortedStringArray* array;
        ~Release() {
            delete array->m_sortTree;
            array->m_sortTree = nullptr;
        }
    } release{this};

    std::string key;
    for (int last = GetSize() - 1; last >= 0; --last) {
        const CString& entry = GetAt(last);
        const std::string_view text = View(entry);
        if (mode == 1) {
            key.assign(text);
            for (char& c : key)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            key.append(text);
        } else {
            key.assign(text);
        }
        if (m_sortTree->Find(key.c_str()) == nullptr) {
            auto copy = std::make_unique<CString>(entry);
            m_sortTree->Insert(key.c_str(), copy.get());
            copy.release();
        }
        RemoveAt(last);
    }
    RemoveAll();

    m_sortTree->m_target = this;
    m_sortTree->Traverse();
    m_sortTree->Clear();
}

void PelmoSortedStringArray::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        const DWORD count = static_cast<DWORD>(GetSize());
        ar << count;
        for (DWORD i = 0; i < count; ++i) ar << GetEntry(static_cast<int>(i), TRUE);
        return;
    }
    DWORD count = 0;
    ar >> count;
    // The count is not trusted for any allocation: each entry is appended as it is read,
    // and a file that ends early throws once its last whole entry is in.
    for (DWORD i = 0; i < count; ++i) {
        CString entry;
        ar >> entry;
        Add(entry);
    }
}
