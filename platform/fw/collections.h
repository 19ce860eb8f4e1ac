// The framework's arrays and lists: CStringArray, CPtrArray, CObArray and the plain
// value arrays; CPtrList, CObList, CStringList with their POSITION walk.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/fw/cobject.h"
#include "platform/fw/cstring.h"

// An opaque place in a list; null ends a walk.
struct __POSITION {};
typedef __POSITION* POSITION;
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))

namespace pelmo::fw {

// Misuse of an index or of an empty list is a programming error; stop loudly instead
// of touching memory that is not ours.
[[noreturn]] void CollectionFault(const char* what);

template <class T>
class ArrayBase : public CObject {
public:
    ArrayBase() = default;

    int GetSize() const { return static_cast<int>(m_data.size()); }
    int GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_data.empty(); }
    int GetUpperBound() const { return GetSize() - 1; }

    void SetSize(int newSize, int growBy = -1) {
        if (growBy >= 0) m_nGrowBy = growBy;
        m_data.resize(static_cast<size_t>(std::max(newSize, 0)));
    }
    void FreeExtra() { m_data.shrink_to_fit(); }
    template <class F>
    void ForEach(F f) const {
        for (const T& item : m_data) f(item);
    }
    void RemoveAll() { m_data.clear(); }

    const T& GetAt(int index) const { return m_data[Check(index)]; }
    void SetAt(int index, const T& element) { m_data[Check(index)] = element; }
    T& ElementAt(int index) { return m_data[Check(index)]; }
    const T& ElementAt(int index) const { return m_data[Check(index)]; }
    const T& operator[](int index) const { return GetAt(index); }
    T& operator[](int index) { return ElementAt(index); }
    const T* GetData() const { return m_data.data(); }
    T* GetData() { return m_data.data(); }

    void SetAtGrow(int index, const T& element) {
        if (index < 0) CollectionFault("SetAtGrow with a negative index");
        if (index >= GetSize()) m_data.resize(static_cast<size_t>(index) + 1);
        m_data[static_cast<size_t>(index)] = element;
    }
    int Add(const T& element) {
        m_data.push_back(element);
        return GetSize() - 1;
    }
    int Append(const ArrayBase& src) {
        int old = GetSize();
        if (&src == this) {
            std::vector<T> copy(m_data);
            m_data.insert(m_data.end(), copy.begin(), copy.end());
        } else {
            m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
        }
        return old;
    }
    void Copy(const ArrayBase& src) {
        if (&src != this) m_data = src.m_data;
    }
    // An index at or beyond the end grows the array first, as the framework does.
    void InsertAt(int index, const T& element, int count = 1) {
        if (index < 0 || count < 0) CollectionFault("InsertAt with a negative index or count");
        T copy(element);  // element may live in this array
        if (index > GetSize()) m_data.resize(static_cast<size_t>(index));
        m_data.insert(m_data.begin() + index, static_cast<size_t>(count), copy);
    }
    void InsertAt(int startIndex, ArrayBase* newArray) {
        if (newArray == nullptr || newArray->IsEmpty()) return;
        std::vector<T> copy(newArray->m_data);
        if (startIndex < 0) CollectionFault("InsertAt with a negative index");
        if (startIndex > GetSize()) m_data.resize(static_cast<size_t>(startIndex));
        m_data.insert(m_data.begin() + startIndex, copy.begin(), copy.end());
    }
    void RemoveAt(int index, int count = 1) {
        if (index < 0 || count < 0 || index + count > GetSize())
            CollectionFault("RemoveAt out of range");
        m_data.erase(m_data.begin() + index, m_data.begin() + index + count);
    }

protected:
    size_t Check(int index) const {
        if (index < 0 || index >= GetSize()) CollectionFault("array index out of range");
        return static_cast<size_t>(index);
    }

    std::vector<T> m_data;
    int m_nGrowBy = 0;
};

template <class T>
class ListBase : public CObject {
    struct Node {
        Node* next;
        Node* prev;
        T data;
    };

public:
    explicit ListBase(int blockSize = 10) : m_nBlockSize(blockSize) {}
    ~ListBase() override { RemoveAll(); }

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    T& GetHead() { return NonEmpty(m_head)->data; }
    const T& GetHead() const { return NonEmpty(m_head)->data; }
    T& GetTail() { return NonEmpty(m_tail)->data; }
    const T& GetTail() const { return NonEmpty(m_tail)->data; }

    T RemoveHead() {
        Node* node = NonEmpty(m_head);
        T value = std::move(node->data);
        Unlink(node);
        return value;
    }
    T RemoveTail() {
        Node* node = NonEmpty(m_tail);
        T value = std::move(node->data);
        Unlink(node);
        return value;
    }
    POSITION AddHead(const T& element) { return Pos(LinkBefore(m_head, element)); }
    POSITION AddTail(const T& element) { return Pos(LinkAfter(m_tail, element)); }
    void AddHead(ListBase* newList) {
        if (newList == nullptr) return;
        std::vector<T> items = newList->Items();
        for (auto it = items.rbegin(); it != items.rend(); ++it) AddHead(*it);
    }
    void AddTail(ListBase* newList) {
        if (newList == nullptr) return;
        for (const T& item : newList->Items()) AddTail(item);
    }
    void RemoveAll() {
        Node* node = m_head;
        while (node != nullptr) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        m_head = m_tail = nullptr;
        m_nCount = 0;
    }

    POSITION GetHeadPosition() const { return Pos(m_head); }
    POSITION GetTailPosition() const { return Pos(m_tail); }
    T& GetNext(POSITION& pos) {
        Node* node = At(pos);
        pos = Pos(node->next);
        return node->data;
    }
    const T& GetNext(POSITION& pos) const {
        Node* node = At(pos);
        pos = Pos(node->next);
        return node->data;
    }
    T& GetPrev(POSITION& pos) {
        Node* node = At(pos);
        pos = Pos(node->prev);
        return node->data;
    }
    const T& GetPrev(POSITION& pos) const {
        Node* node = At(pos);
        pos = Pos(node->prev);
        return node->data;
    }
    T& GetAt(POSITION pos) { return At(pos)->data; }
    const T& GetAt(POSITION pos) const { return At(pos)->data; }
    void SetAt(POSITION pos, const T& element) { At(pos)->data = element; }
    void RemoveAt(POSITION pos) { Unlink(At(pos)); }
    POSITION InsertBefore(POSITION pos, const T& element) {
        if (pos == nullptr) return AddHead(element);
        return Pos(LinkBefore(At(pos), element));
    }
    POSITION InsertAfter(POSITION pos, const T& element) {
        if (pos == nullptr) return AddTail(element);
        return Pos(LinkAfter(At(pos), element));
    }

    template <class F>
    void ForEach(F f) const {
        for (Node* node = m_head; node != nullptr; node = node->next) f(node->data);
    }

    // The first position after startAfter (or from the head) that holds value.
    POSITION Find(const T& value, POSITION startAfter = nullptr) const {
        Node* node = startAfter == nullptr ? m_head : At(startAfter)->next;
        for (; node != nullptr; node = node->next) {
            if (node->data == value) return Pos(node);
        }
        return nullptr;
    }
    // The position of the index-th element (0-based), or null.
    POSITION FindIndex(int index) const {
        if (index < 0 || index >= m_nCount) return nullptr;
        Node* node = m_head;
        while (index-- > 0) node = node->next;
        return Pos(node);
    }

protected:
    std::vector<T> Items() const {
        std::vector<T> items;
        for (Node* node = m_head; node != nullptr; node = node->next) items.push_back(node->data);
        return items;
    }

private:
    static POSITION Pos(Node* node) { return reinterpret_cast<POSITION>(node); }
    static Node* At(POSITION pos) {
        if (pos == nullptr || pos == BEFORE_START_POSITION)
            CollectionFault("list position is null");
        return reinterpret_cast<Node*>(pos);
    }
    static Node* NonEmpty(Node* node) {
        if (node == nullptr) CollectionFault("list is empty");
        return node;
    }
    Node* LinkBefore(Node* before, const T& element) {
        Node* node = new Node{before, before ? before->prev : m_tail, element};
        if (node->prev)
            node->prev->next = node;
        else
            m_head = node;
        if (before)
            before->prev = node;
        else
            m_tail = node;
        ++m_nCount;
        return node;
    }
    Node* LinkAfter(Node* after, const T& element) {
        Node* node = new Node{after ? after->next : m_head, after, element};
        if (node->next)
            node->next->prev = node;
        else
            m_tail = node;
        if (after)
            after->next = node;
        else
            m_head = node;
        ++m_nCount;
        return node;
    }
    void Unlink(Node* node) {
        if (node->prev)
            node->prev->next = node->next;
        else
            m_head = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            m_tail = node->prev;
        delete node;
        --m_nCount;
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_nCount = 0;
    int m_nBlockSize;
};

}  // namespace pelmo::fw

class CStringArray : public pelmo::fw::ArrayBase<CString> {
    DECLARE_DYNCREATE(CStringArray)
public:
    // Stores a count then the strings; loading replaces the contents.
    void Serialize(CArchive& ar) override;
};

class CPtrArray : public pelmo::fw::ArrayBase<void*> {
    DECLARE_DYNCREATE(CPtrArray)
};

class CObArray : public pelmo::fw::ArrayBase<CObject*> {
    DECLARE_DYNCREATE(CObArray)
};

class CByteArray : public pelmo::fw::ArrayBase<BYTE> {
    DECLARE_DYNCREATE(CByteArray)
};

class CWordArray : public pelmo::fw::ArrayBase<WORD> {
    DECLARE_DYNCREATE(CWordArray)
};

class CDWordArray : public pelmo::fw::ArrayBase<DWORD> {
    DECLARE_DYNCREATE(CDWordArray)
};

class CUIntArray : public pelmo::fw::ArrayBase<UINT> {
    DECLARE_DYNCREATE(CUIntArray)
};

class CPtrList : public pelmo::fw::ListBase<void*> {
    DECLARE_DYNCREATE(CPtrList)
public:
    explicit CPtrList(int blockSize = 10) : ListBase(blockSize) {}
};

class CObList : public pelmo::fw::ListBase<CObject*> {
    DECLARE_DYNCREATE(CObList)
public:
    explicit CObList(int blockSize = 10) : ListBase(blockSize) {}
};

class CStringList : public pelmo::fw::ListBase<CString> {
    DECLARE_DYNCREATE(CStringList)
public:
    explicit CStringList(int blockSize = 10) : ListBase(blockSize) {}
    void Serialize(CArchive& ar) override;
};
