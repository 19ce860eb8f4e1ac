// The string array that holds the channel list's entries. An entry is either a plain text
// or a hidden sort key, the separator 0xFF 0xFE 0xFF and the visible text. Sorting goes
// through a ternary tree, which also merges entries with equal keys; the archive form is
// a 32-bit count followed by the visible texts.
#pragma once

#include "channels/ternary_tree.h"
#include "platform/fw/carchive.h"
#include "platform/fw/collections.h"

class PelmoSortedStringArray;

// The tree a sort fills: its data are heap copies of the entries, appended to target in
// key order when the tree is traversed.
class PelmoSortTree : public PelmoTernaryTree {
public:
    PelmoSortTree();
    ~PelmoSortTree() override;

    int OnVisit(void* data) override;
    int OnFreeData(void* data) override;

    PelmoSortedStringArray* m_target;
};

class PelmoSortedStringArray : public CStringArray {
public:
    // The bytes between an entry's sort key and its visible text.
    static constexpr char kSeparator[] = "\xFF\xFE\xFF";
    static constexpr int kSeparatorLength = 3;

    PelmoSortedStringArray();
    ~PelmoSortedStringArray() override;

    PelmoSortedStringArray(const PelmoSortedStringArray&) = delete;
    PelmoSortedStringArray& operator=(const PelmoSortedStringArray&) = delete;

    // A copy of the entry at index (empty when out of range); with visibleOnly only the
    // text after its first separator.
    CString GetEntry(int index, BOOL visibleOnly) const;

    // Mode 0: the key is the entry itself. Mode 1: the entry with A-Z lowercased, followed
    // by the entry itself, so that only identical entries merge. Afterwards every entry
    // has the separator form.
    void Sort(int mode);

    // Stores the count and the visible texts, or appends the entries of an archive. A
    // damaged archive throws after the entries read before the damage were appended.
    void Serialize(CArchive& ar) override;

    // The visible part of an entry's text.
    static CString VisiblePart(const CString& entry);

    PelmoSortTree* m_sortTree;
};
