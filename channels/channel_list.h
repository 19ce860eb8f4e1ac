// The user's channels: "MHz<TAB>name" lines in a sorted string array, read from and
// written to the channel file beside the program. A channel is its index in the sorted
// list. Every operation holds the list's own recursive mutex.
#pragma once

#include <cstddef>
#include <string_view>

#include "channels/sorted_string_array.h"
#include "platform/fw/afx.h"
#include "platform/fw/csync.h"
#include "util/pelmo_string.h"

// Decimal text of value with a comma between groups of three digits: 1234567 -> 1,234,567.
PelmoString FormatThousands(DWORD value);

class PelmoChannelList {
public:
    // How a read of a channel file ended.
    enum LoadResult {
        loadComplete,  // the whole file was read
        loadNoFile,    // there was no file, or it could not be opened
        loadDamaged,   // the file ended early, was unreadable, held an entry the list cannot
                       // keep or went on past kMaxFileBytes; the entries before stay
    };

    PelmoChannelList();
    virtual ~PelmoChannelList();

    PelmoChannelList(const PelmoChannelList&) = delete;
    PelmoChannelList& operator=(const PelmoChannelList&) = delete;

    // The channel file beside the program; failures are silent.
    void Load();
    void Save();

    // The same for a file of the caller's choice, telling how it went.
    LoadResult LoadFrom(LPCTSTR path);
    BOOL SaveTo(LPCTSTR path);

    int GetCount();
    // Adds a channel, or renames the first channel of that frequency. FALSE (and nothing
    // changes) when the frequency is present and name is null, or when the name is one
    // the store cannot keep (IsStorableName). A frequency above 1,000,000 is taken as hertz.
    BOOL SetChannel(DWORD frequency, LPCTSTR name = nullptr);
    // Index of the first channel with that frequency (hertz or megahertz), or -1.
    int FindChannel(DWORD frequency);
    // The channel's megahertz, 0 for an index out of range.
    int GetFrequency(int index);
    // The channel's name, empty for an index out of range.
    CString GetName(int index);
    // The channel's frequency in hertz with thousands separators, e.g. 175,000,000.
    CString GetFrequencyText(int index);
    // Gives the channel at index the new name; FALSE (and nothing happens) with a null
    // name, an index out of range or a name the store cannot keep.
    BOOL RenameChannel(int index, LPCTSTR name);
    // Removes the channel at index; FALSE when the index is out of range.
    BOOL RemoveChannel(int index);
    void Sort();

    // The longest entry a channel file may hold, the largest file and the most entries: far above any
    // real list, far below what would cost real memory. Beyond them a file is damaged.
    static constexpr int kMaxEntryLength = 4096;
    static constexpr std::size_t kMaxFileBytes = 1u << 20;
    static constexpr int kMaxEntries = 65536;
    // Whether the store keeps a name as it is: at most kMaxEntryLength - 8 bytes, and
    // without the sort key's separator (FF FE FF), at which the array would cut it.
    static bool IsStorableName(LPCTSTR name);

    // The file Load and Save use: the program's path with the extension "cnl".
    static CString GetChannelFilePath();

    // The megahertz value of a frequency given in hertz or megahertz.
    static DWORD ToMegahertz(DWORD frequency) {
        return frequency > 1000000u ? frequency / 1000000u : frequency;
    }

private:
    // An entry of a file the list keeps as it is: not too long, no NUL, no separator.
    static bool IsStorableEntry(std::string_view entry);
    // The array's sort over the visible texts: the order a fresh Load of the saved file gives.
    void SortEntries();

    CMutex m_mutex;
    PelmoSortedStringArray m_entries;
};
