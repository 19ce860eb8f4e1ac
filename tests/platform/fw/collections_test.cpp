#include "platform/fw/collections.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<CString> Contents(const CStringArray& a) {
    std::vector<CString> out;
    for (int i = 0; i < a.GetSize(); ++i) out.push_back(a[i]);
    return out;
}

std::vector<intptr_t> Contents(const CPtrList& list) {
    std::vector<intptr_t> out;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        out.push_back(reinterpret_cast<intptr_t>(list.GetNext(pos)));
    return out;
}

void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

}  // namespace

TEST(CollectionsTest, StringArrayEditing) {
    CStringArray a;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetUpperBound(), -1);
    EXPECT_EQ(a.Add("b"), 0);
    EXPECT_EQ(a.Add(CString("d")), 1);
    a.InsertAt(0, "a");
    a.InsertAt(2, "c", 2);
    EXPECT_EQ(Contents(a), (std::vector<CString>{"a", "b", "c", "c", "d"}));
    a.RemoveAt(2);
    a.SetAt(0, "A");
    a.ElementAt(1) += "!";
    EXPECT_EQ(Contents(a), (std::vector<CString>{"A", "b!", "c", "d"}));
    EXPECT_EQ(a.GetCount(), 4);
    EXPECT_EQ(a.GetUpperBound(), 3);

    a.InsertAt(6, "far");  // beyond the end grows the array first
    EXPECT_EQ(a.GetSize(), 7);
    EXPECT_TRUE(a[5].IsEmpty());
    a.SetAtGrow(8, "end");
    EXPECT_EQ(a.GetSize(), 9);
    a.SetSize(2, 16);
    EXPECT_EQ(Contents(a), (std::vector<CString>{"A", "b!"}));

    CStringArray b;
    b.Add("x");
    EXPECT_EQ(b.Append(a), 1);
    EXPECT_EQ(b.Append(b), 3);  // appending to itself doubles it
    EXPECT_EQ(Contents(b), (std::vector<CString>{"x", "A", "b!", "x", "A", "b!"}));
    a.Copy(b);
    EXPECT_EQ(a.GetSize(), 6);
    a.InsertAt(1, &b);
    EXPECT_EQ(a.GetSize(), 12);
    a.RemoveAt(0, 12);
    EXPECT_TRUE(a.IsEmpty());
    b.RemoveAll();
    b.FreeExtra();
    EXPECT_EQ(b.GetSize(), 0);
}

TEST(CollectionsDeathTest, IndexOutOfRangeStopsLoudly) {
    CStringArray a;
    a.Add("only");
    EXPECT_DEATH(a.GetAt(1), "out of range");
    EXPECT_DEATH(a.RemoveAt(0, 2), "out of range");
    CPtrList list;
    EXPECT_DEATH(list.RemoveHead(), "empty");
}

TEST(CollectionsTest, PtrArray) {
    CPtrArray a;
    int x = 0, y = 0;
    a.Add(&x);
    a.Add(&y);
    EXPECT_EQ(a[1], &y);
    a.RemoveAt(0);
    EXPECT_EQ(a.GetAt(0), &y);
}

TEST(CollectionsTest, PtrListWalkFindAndRemove) {
    CPtrList list(10);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    list.AddTail(P(2));
    list.AddTail(P(3));
    list.AddHead(P(1));
    POSITION three = list.Find(P(3));
    list.InsertBefore(three, P(25));
    list.InsertAfter(three, P(4));
    EXPECT_EQ(Contents(list), (std::vector<intptr_t>{1, 2, 25, 3, 4}));
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetHead(), P(1));
    EXPECT_EQ(list.GetTail(), P(4));

    // Find starts after the given position; a missing value gives null.
    list.AddTail(P(2));
    POSITION first2 = list.Find(P(2));
    POSITION second2 = list.Find(P(2), first2);
    EXPECT_NE(second2, nullptr);
    EXPECT_NE(second2, first2);
    EXPECT_EQ(list.Find(P(2), second2), nullptr);
    EXPECT_EQ(list.Find(P(99)), nullptr);
    EXPECT_EQ(list.GetAt(list.FindIndex(2)), P(25));
    EXPECT_EQ(list.FindIndex(6), nullptr);

    // Removing the entry found, as a thread list does when its thread goes away.
    list.RemoveAt(list.Find(P(25)));
    list.RemoveAt(second2);
    EXPECT_EQ(Contents(list), (std::vector<intptr_t>{1, 2, 3, 4}));
    EXPECT_EQ(list.RemoveHead(), P(1));
    EXPECT_EQ(list.RemoveTail(), P(4));
    EXPECT_EQ(Contents(list), (std::vector<intptr_t>{2, 3}));

    // Walking backwards.
    std::vector<intptr_t> back;
    for (POSITION pos = list.GetTailPosition(); pos != nullptr;)
        back.push_back(reinterpret_cast<intptr_t>(list.GetPrev(pos)));
    EXPECT_EQ(back, (std::vector<intptr_t>{3, 2}));

    // Removing the only element empties the list cleanly.
    list.RemoveAt(list.GetHeadPosition());
    list.RemoveAt(list.GetHeadPosition());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
    list.AddTail(P(7));
    EXPECT_EQ(Contents(list), (std::vector<intptr_t>{7}));
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(CollectionsTest, StringListAppendsLists) {
    CStringList a, b;
    a.AddTail("b");
    b.AddTail("c");
    b.AddTail("d");
    a.AddTail(&b);
    CStringList c;
    c.AddTail("a");
    a.AddHead(&c);
    std::vector<CString> got;
    for (POSITION pos = a.GetHeadPosition(); pos != nullptr;) got.push_back(a.GetNext(pos));
    EXPECT_EQ(got, (std::vector<CString>{"a", "b", "c", "d"}));
    EXPECT_NE(a.Find("c"), nullptr);
}
