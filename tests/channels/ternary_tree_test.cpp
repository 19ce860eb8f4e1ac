#include "channels/ternary_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Collects the keys' data (which are the keys themselves) in visiting order.
int CollectVisit(void* data, void* userData) {
    static_cast<std::vector<std::string>*>(userData)->push_back(static_cast<const char*>(data));
    return 0;
}

int g_freed = 0;
int CountFree(void*) {
    ++g_freed;
    return 0;
}

// Key order of the tree: signed bytes, the end of a key as 0.
bool TreeLess(const std::string& a, const std::string& b) {
    for (std::size_t i = 0;; ++i) {
        const signed char ca = i < a.size() ? static_cast<signed char>(a[i]) : 0;
        const signed char cb = i < b.size() ? static_cast<signed char>(b[i]) : 0;
        if (ca != cb) return ca < cb;
        if (ca == 0) return false;
    }
}

}  // namespace

TEST(TernaryTree, RuntimeClassAndFreshState) {
    PelmoTernaryTree tree;
    EXPECT_STREQ(tree.GetRuntimeClass()->m_lpszClassName, "PelmoTernaryTree");
    EXPECT_TRUE(tree.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_EQ(CRuntimeClass::FromName("PelmoTernaryTree"), RUNTIME_CLASS(PelmoTernaryTree));
    EXPECT_EQ(tree.m_root, nullptr);
    EXPECT_EQ(tree.m_freeOnDestroy, 1);
    EXPECT_EQ(tree.m_visitCallback, nullptr);
    EXPECT_EQ(tree.m_freeCallback, nullptr);
    EXPECT_EQ(tree.Find("a"), nullptr);
    EXPECT_EQ(tree.OnVisit(nullptr), 0);
    tree.Traverse();  // nothing to visit, nothing to crash on
}

TEST(TernaryTree, InsertFindAndReplace) {
    PelmoTernaryTree tree;
    int a = 1, ab = 2, empty = 3, other = 4;
    PelmoTernaryNode* root = tree.Insert("a", &a);
    EXPECT_EQ(root, tree.m_root);
    EXPECT_EQ(tree.Insert("ab", &ab), root);
    tree.Insert("", &empty);
    EXPECT_EQ(tree.Find("a"), &a);
    EXPECT_EQ(tree.Find("ab"), &ab);
    EXPECT_EQ(tree.Find(""), &empty);
    EXPECT_EQ(tree.Find("abc"), nullptr);  // a longer key is not a prefix match
    EXPECT_EQ(tree.Find("b"), nullptr);
    EXPECT_EQ(tree.Find(nullptr), nullptr);
    // A key already present takes the new pointer; the old one is the caller's.
    tree.Insert("a", &other);
    EXPECT_EQ(tree.Find("a"), &other);
}

TEST(TernaryTree, TraverseVisitsInSignedByteOrder) {
    // High bytes order before the end of a key, which orders before every ASCII byte.
    std::vector<std::string> keys = {"ab", "a",  "a\xFF", "A",    "\x80", "b",
                                     "",   "aa", "a\x01", "\x7F", "ba"};
    PelmoTernaryTree tree;
    for (const auto& key : keys) tree.Insert(key.c_str(), const_cast<char*>(key.c_str()));
    std::vector<std::string> visited;
    tree.m_visitCallback = CollectVisit;
    tree.m_visitUserData = &visited;
    tree.Traverse();

    std::vector<std::string> expected = keys;
    std::sort(expected.begin(), expected.end(), TreeLess);
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(visited.front(), "\x80");
    auto at = [&](const char* key) {
        return std::find(visited.begin(), visited.end(), key) - visited.begin();
    };
    EXPECT_LT(at("a\xFF"), at("a"));
    EXPECT_LT(at("a"), at("a\x01"));
    EXPECT_LT(at("a\x01"), at("aa"));
}

TEST(TernaryTree, ManyKeysFindAndTraverseLikeASortedSet) {
    // Short keys over a small alphabet with high bytes, so that keys share prefixes, are
    // prefixes of one another and repeat.
    std::mt19937 random(5);
    const std::string alphabet = "ab\x01\x7F\x80\xFF";
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; ++i) {
        std::string key(random() % 6, ' ');
        for (char& c : key) c = alphabet[random() % alphabet.size()];
        keys.push_back(key);
    }
    PelmoTernaryTree tree;
    for (const auto& key : keys) tree.Insert(key.c_str(), const_cast<char*>(key.c_str()));
    std::vector<std::string> expected = keys;
    std::sort(expected.begin(), expected.end(), TreeLess);
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

    std::vector<std::string> visited;
    tree.m_visitCallback = CollectVisit;
    tree.m_visitUserData = &visited;
    tree.Traverse();
    EXPECT_EQ(visited, expected);
    for (const auto& key : expected) {
        ASSERT_NE(tree.Find(key.c_str()), nullptr) << key.size();
        EXPECT_EQ(static_cast<const char*>(tree.Find(key.c_str())), key);
        EXPECT_EQ(tree.Find((key + "c").c_str()), nullptr);
    }
}

TEST(TernaryTree, ClearHandsEveryDataToOnFreeData) {
    PelmoTernaryTree tree;
    int data[3];
    tree.Insert("x", &data[0]);
    tree.Insert("xy", &data[1]);
    tree.Insert("z", &data[2]);
    g_freed = 0;
    tree.m_freeCallback = CountFree;
    tree.Clear();
    EXPECT_EQ(g_freed, 3);
    EXPECT_EQ(tree.m_root, nullptr);
    EXPECT_EQ(tree.Find("x"), nullptr);
    // The tree is usable again after a clear.
    tree.Insert("x", &data[0]);
    EXPECT_EQ(tree.Find("x"), &data[0]);
}

namespace {
struct CountingTree : PelmoTernaryTree {
    int* overrideCalls;
    explicit CountingTree(int* calls) : overrideCalls(calls) {}
    int OnFreeData(void* data) override {
        ++*overrideCalls;
        return PelmoTernaryTree::OnFreeData(data);
    }
};
}  // namespace

TEST(TernaryTree, DestructorFreesThroughTheBaseHookOnly) {
    int overrideCalls = 0;
    int data[2];
    g_freed = 0;
    {
        // Clear, unlike the destructor, reaches a derived tree's own hook.
        CountingTree tree(&overrideCalls);
        tree.Insert("p", &data[0]);
        tree.Clear();
    }
    EXPECT_EQ(overrideCalls, 1);
    overrideCalls = 0;
    {
        CountingTree tree(&overrideCalls);
        tree.m_freeCallback = CountFree;
        tree.Insert("p", &data[0]);
        tree.Insert("q", &data[1]);
    }
    EXPECT_EQ(g_freed, 2);
    EXPECT_EQ(overrideCalls, 0);

    g_freed = 0;
    {
        PelmoTernaryTree tree;
        tree.m_freeCallback = CountFree;
        tree.m_freeOnDestroy = 0;
        tree.Insert("p", &data[0]);
        tree.Clear();  // with freeOnDestroy off the owner frees the nodes itself
        EXPECT_EQ(g_freed, 1);
        tree.Insert("p", &data[0]);
        tree.m_freeOnDestroy = 1;
    }
    EXPECT_EQ(g_freed, 2);
}

TEST(TernaryTree, VeryLongKeysNeedNoDeepStack) {
    // Keys come from files; a megabyte-long one must not overflow the stack.
    const std::string longKey(1 << 18, 'k');
    const std::string longer = longKey + "z";
    PelmoTernaryTree tree;
    int a = 0, b = 0;
    tree.Insert(longKey.c_str(), &a);
    tree.Insert(longer.c_str(), &b);
    EXPECT_EQ(tree.Find(longKey.c_str()), &a);
    EXPECT_EQ(tree.Find(longer.c_str()), &b);
    std::vector<void*> visited;
    tree.m_visitCallback = [](void* data, void* user) {
        static_cast<std::vector<void*>*>(user)->push_back(data);
        return 0;
    };
    tree.m_visitUserData = &visited;
    tree.Traverse();
    EXPECT_EQ(visited, (std::vector<void*>{&a, &b}));
    tree.Clear();
}
