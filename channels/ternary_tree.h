// A ternary search tree mapping zero-terminated byte strings to data pointers, with
// virtual hooks for visiting and freeing the data. The channel list's sort runs on it.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/fw/cobject.h"

// One node. In a node whose splitChar is 0 (the end of a key) eq holds the key's data.
struct PelmoTernaryNode {
    signed char splitChar;
    PelmoTernaryNode* lo;
    union {
        PelmoTernaryNode* node;
        void* data;
    } eq;
    PelmoTernaryNode* hi;
};

class PelmoTernaryTree : public CObject {
    DECLARE_DYNAMIC(PelmoTernaryTree)

public:
    typedef int (*VisitCallback)(void* data, void* userData);
    typedef int (*FreeCallback)(void* data);

    PelmoTernaryTree();
    ~PelmoTernaryTree() override;

    PelmoTernaryTree(const PelmoTernaryTree&) = delete;
    PelmoTernaryTree& operator=(const PelmoTernaryTree&) = delete;

    // Called for every stored data pointer by Traverse, in key order.
    virtual int OnVisit(void* data);
    // Called for every stored data pointer when the nodes are freed.
    virtual int OnFreeData(void* data);

    // Stores data under key; a key already present gets the new pointer (the old one is
    // not freed). Keys compare as signed bytes, the end of a key as the byte 0.
    PelmoTernaryNode* Insert(const char* key, void* data);
    // The data stored under key, or null.
    void* Find(const char* key) const;
    // OnVisit for every stored key, in key order.
    void Traverse();
    // Frees every node, handing each stored data pointer to OnFreeData.
    void Clear();

    PelmoTernaryNode* m_root;
    int m_freeOnDestroy;
    VisitCallback m_visitCallback;
    void* m_visitUserData;
    FreeCallback m_freeCallback;

private:
    // Keys come from files and may be very long, so every walk is iterative: the depth
    // of the tree never reaches the stack.
    void FreeNodes(bool virtualFree);
    // A zero-filled node. Nodes are handed out one at a time from blocks the tree owns,
    // which keeps a sort's walks close together in memory and lets Clear free in bulk.
    PelmoTernaryNode* NewNode();

    struct NodeBlock {
        std::unique_ptr<PelmoTernaryNode[]> nodes;
        std::size_t size;
        std::size_t used;
    };
    std::vector<NodeBlock> m_blocks;
};
