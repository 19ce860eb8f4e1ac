#include "channels/ternary_tree.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(PelmoTernaryTree, CObject)

PelmoTernaryTree::PelmoTernaryTree()
    : m_root(nullptr),
      m_freeOnDestroy(1),
      m_visitCallback(nullptr),
      m_visitUserData(nullptr),
      m_freeCallback(nullptr) {}

PelmoTernaryTree::~PelmoTernaryTree() {
    // A derived tree is already gone here, so only the base class's hook can run.
    if (m_freeOnDestroy) FreeNodes(false);
}

int PelmoTernaryTree::OnVisit(void* data) {
    return m_visitCallback ? m_visitCallback(data, m_visitUserData) : 0;
}

int PelmoTernaryTree::OnFreeData(void* data) { return m_freeCallback ? m_freeCallback(data) : 0; }

PelmoTernaryNode* PelmoTernaryTree::Insert(const char* key, void* data) {
    if (key == nullptr) return m_root;
    const signed char* p = reinterpret_cast<const signed char*>(key);
    PelmoTernaryNode** link = &m_root;
    for (;;) {
        PelmoTernaryNode* node = *link;
        if (node == nullptr) {
            node = NewNode();
            node->splitChar = *p;
            *link = node;
        }
        if (*p < node->splitChar) {
            link = &node->lo;
        } else if (*p > node->splitChar) {
            link = &node->hi;
        } else if (*p == 0) {
            node->eq.data = data;
            break;
        } else {
            ++p;
            link = &node->eq.node;
        }
    }
    return m_root;
}

void* PelmoTernaryTree::Find(const char* key) const {
    if (key == nullptr) return nullptr;
    const signed char* p = reinterpret_cast<const signed char*>(key);
    const PelmoTernaryNode* node = m_root;
    while (node != nullptr) {
        if (*p < node->splitChar) {
            node = node->lo;
        } else if (*p > node->splitChar) {
            node = node->hi;
        } else if (*p == 0) {
            return node->eq.data;
        } else {
            ++p;
            node = node->eq.node;
        }
    }
    return nullptr;
}

void PelmoTernaryTree::Traverse() {
    // In-order: lo, then the node's own key (or the keys below it), then hi. The stack
    // holds nodes still to be finished (their lo side is being walked) and hi subtrees
    // still to be started; a chain of single nodes is followed without touching it.
    struct Pending {
        PelmoTernaryNode* node;
        bool start;
    };
    std::vector<Pending> stack;
    stack.reserve(256);
    // Visits the node's own key or returns its eq subtree to walk next; hi waits after it.
    auto finish = [this, &stack](PelmoTernaryNode* done) -> PelmoTernaryNode* {
        if (done->hi) stack.push_back({done->hi, true});
        if (done->splitChar != 0) return done->eq.node;
        if (done->eq.data) OnVisit(done->eq.data);
        return nullptr;
    };
    PelmoTernaryNode* node = m_root;
    for (;;) {
        while (node) {
            while (node->lo) {
                stack.push_back({node, false});
                node = node->lo;
            }
            node = finish(node);
        }
        if (stack.empty()) break;
        const Pending top = stack.back();
        stack.pop_back();
        node = top.start ? top.node : finish(top.node);
    }
}

void PelmoTernaryTree::Clear() { FreeNodes(true); }

PelmoTernaryNode* PelmoTernaryTree::NewNode() {
    if (m_blocks.empty() || m_blocks.back().used == m_blocks.back().size) {
        constexpr std::size_t kFirstBlock = 64, kLargestBlock = 16384;
        const std::size_t size =
            m_blocks.empty() ? kFirstBlock : std::min(m_blocks.back().size * 2, kLargestBlock);
        m_blocks.push_back(
            {std::unique_ptr<PelmoTernaryNode[]>(new PelmoTernaryNode[size]()), size, 0});
    }
    NodeBlock& block = m_blocks.back();
    return &block.nodes[block.used++];
}

void PelmoTernaryTree::FreeNodes(bool virtualFree) {
    // Every node of the tree lies in one of the blocks, so the data are found without
    // walking the tree.
    m_root = nullptr;
    std::vector<NodeBlock> blocks;
    blocks.swap(m_blocks);
    for (const NodeBlock& block : blocks) {
        for (std::size_t i = 0; i < block.used; ++i) {
            const PelmoTernaryNode& node = block.nodes[i];
            if (node.splitChar != 0 || node.eq.data == nullptr) continue;
            if (virtualFree)
                OnFreeData(node.eq.data);
            else
                PelmoTernaryTree::OnFreeData(node.eq.data);
        }
    }
}
