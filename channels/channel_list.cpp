#include "channels/channel_list.h"

#include <climits>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fw/cmemfile.h"
#include "platform/kernel/kernel.h"
#include "util/lock_pumping.h"
#include "util/paths.h"
#include "util/cstring_view.h"

namespace {

// Decimal text of a signed 64-bit value, grouped in threes from the right.
CString GroupThousands(long long value) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", value);
    std::string_view text(digits);
    std::string result;
    if (!text.empty() && text.front() == '-') {
        result.push_back('-');
        text.remove_prefix(1);
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != 0 && (text.size() - i) % 3 == 0) result.push_back(',');
        result.push_back(text[i]);
    }
    return CString(result.c_str());
}

// Leading white space, an optional sign and the digits up to the first non-digit; a text
// without digits gives 0 and a value beyond int saturates instead of overflowing.
int ParseDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

constexpr std::string_view kSeparatorView(PelmoSortedStringArray::kSeparator,
                                          PelmoSortedStringArray::kSeparatorLength);

}  // namespace

PelmoString FormatThousands(DWORD value) { return PelmoString(GroupThousands(value)); }

PelmoChannelList::PelmoChannelList() : m_mutex(FALSE, nullptr) {}

PelmoChannelList::~PelmoChannelList() {
    PumpedLock lock(&m_mutex);
    m_entries.RemoveAll();
}

CString PelmoChannelList::GetChannelFilePath() {
    CString path = GetProgramPath();
    ChangeExtension(path, "cnl");
    return path;
}

void PelmoChannelList::Load() {
    PumpedLock lock(&m_mutex);
    LoadFrom(GetChannelFilePath());
}

void PelmoChannelList::Save() {
    PumpedLock lock(&m_mutex);
    // The list is written as it is, but never in the middle of another process's update.
    const CString path = GetChannelFilePath();
    HANDLE update = LockFileForUpdate(path, INFINITE);
    SaveTo(path);
    if (update) CloseHandle(update);
}

PelmoChannelList::LoadResult PelmoChannelList::LoadFrom(LPCTSTR path) {
    PumpedLock lock(&m_mutex);
    m_entries.RemoveAll();
    m_entries.FreeExtra();

    // Only a file is a channel file: a device would be read without end, a FIFO block.
    if (path == nullptr) return loadNoFile;
    const DWORD attributes = GetFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return loadNoFile;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return loadNoFile;

    // No channel file is anywhere near the limit; whatever lies beyond it is damage.
    std::vector<BYTE> bytes;
    bool damaged = false;
    try {
        BYTE chunk[65536];
        while (bytes.size() <= kMaxFileBytes) {
            const UINT got = file.Read(chunk, sizeof chunk);
            if (got == 0) break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
    } catch (CException* e) {
        e->Delete();
        return loadDamaged;
    }
    const bool tooLong = bytes.size() > kMaxFileBytes;
    if (tooLong) bytes.resize(kMaxFileBytes);
    // An empty file is an empty list, not a damaged one: there is nothing in it to lose.
    if (bytes.empty()) return loadComplete;

    // The array's own reading (a count, then each entry appended in file order), with
    // each entry checked before it is kept: one the list could not keep as it stands, or
    // one beyond kMaxEntries, ends the readable part there.
    CMemFile memory(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&memory, CArchive::load, 4096);
    try {
        DWORD count = 0;
        ar >> count;
        for (DWORD i = 0; i < count && !damaged; ++i) {
            CString entry;
            ar >> entry;
            if (i >= static_cast<DWORD>(kMaxEntries) || !IsStorableEntry(View(entry)))
                damaged = true;
            else
                m_entries.Add(entry);
        }
        ar.Close();
    } catch (CException* e) {
        e->Delete();
        ar.Abort();
        damaged = true;
    } catch (const std::bad_alloc&) {
        ar.Abort();
        damaged = true;
    }
    // A damaged file keeps what was read before the damage, unsorted until the next sort.
    if (damaged || tooLong) return loadDamaged;
    try {
        SortEntries();
    } catch (const std::bad_alloc&) {
        return loadDamaged;
    }
    return loadComplete;
}

BOOL PelmoChannelList::SaveTo(LPCTSTR path) {
    PumpedLock lock(&m_mutex);
    if (path == nullptr || *path == '\0') return FALSE;

    // The new list replaces the old file in one durable step, so a full disk or a crash
    // never costs the user the list already saved.
    CMemFile file;
    CArchive ar(&file, CArchive::store, 4096);
    try {
        m_entries.Serialize(ar);
        ar.Close();
    } catch (CException* e) {
        e->Delete();
        ar.Abort();
        return FALSE;
    } catch (const std::bad_alloc&) {
        ar.Abort();
        return FALSE;
    }
    if (file.GetLength() > 0xFFFFFFFFu) return FALSE;
    return ReplaceFileDurably(path, file.GetData(), static_cast<DWORD>(file.GetLength()));
}

int PelmoChannelList::GetCount() {
    PumpedLock lock(&m_mutex);
    return static_cast<int>(m_entries.GetSize());
}

BOOL PelmoChannelList::SetChannel(DWORD frequency, LPCTSTR name) {
    PumpedLock lock(&m_mutex);
    if (name != nullptr && !IsStorableName(name)) return FALSE;
    frequency = ToMegahertz(frequency);
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        if (GetFrequency(i) == static_cast<int>(frequency)) {
            if (name == nullptr) return FALSE;
            m_entries.RemoveAt(i);
            break;
        }
    }
    CString entry;
    entry.Format("%d\t%s", static_cast<int>(frequency), name ? name : "?");
    m_entries.Add(entry);
    SortEntries();
    return TRUE;
}

int PelmoChannelList::FindChannel(DWORD frequency) {
    PumpedLock lock(&m_mutex);
    frequency = ToMegahertz(frequency);
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
        if (GetFrequency(i) == static_cast<int>(frequency)) return i;
    return -1;
}

int PelmoChannelList::GetFrequency(int index) {
    PumpedLock lock(&m_mutex);
    if (index < 0 || index >= GetCount()) return 0;
    const CString visible = m_entries.GetEntry(index, TRUE);
    std::string_view text = View(visible);
    text = text.substr(0, text.find('\t'));
    return ParseDecimal(text);
}

CString PelmoChannelList::GetName(int index) {
    PumpedLock lock(&m_mutex);
    if (index < 0 || index >= GetCount()) return CString();
    const CString visible = m_entries.GetEntry(index, TRUE);
    const std::string_view text = View(visible);
    const std::size_t first = text.find('\t');
    if (first == std::string_view::npos) return CString();
    const std::size_t second = text.find('\t', first + 1);
    const std::size_t length =
        second == std::string_view::npos ? std::string_view::npos : second - first - 1;
    return visible.Mid(static_cast<int>(first + 1), length == std::string_view::npos
                                                        ? visible.GetLength()
                                                        : static_cast<int>(length));
}

CString PelmoChannelList::GetFrequencyText(int index) {
    PumpedLock lock(&m_mutex);
    // In 64 bits: a list may hold up to 1,000,000 MHz, far beyond 32-bit hertz.
    return GroupThousands(static_cast<long long>(GetFrequency(index)) * 1000000);
}

BOOL PelmoChannelList::RenameChannel(int index, LPCTSTR name) {
    PumpedLock lock(&m_mutex);
    if (name == nullptr || index < 0 || index >= GetCount() || !IsStorableName(name)) return FALSE;
    // The entry at index itself is renamed, even when another channel shares its frequency.
    CString entry;
    entry.Format("%d\t%s", GetFrequency(index), name);
    // A file's frequency text may be longer than any the list makes (a sign, ten digits).
    if (entry.GetLength() > kMaxEntryLength) return FALSE;
    m_entries.RemoveAt(index);
    m_entries.Add(entry);
    SortEntries();
    return TRUE;
}

bool PelmoChannelList::IsStorableName(LPCTSTR name) {
    // The longest entry: the frequency's digits, the tab and the name.
    const std::string_view text(name);
    return text.size() <= static_cast<std::size_t>(kMaxEntryLength) - 8 &&
           text.find(kSeparatorView) == std::string_view::npos;
}

bool PelmoChannelList::IsStorableEntry(std::string_view entry) {
    return entry.size() <= static_cast<std::size_t>(kMaxEntryLength) &&
           entry.find('\0') == std::string_view::npos &&
           entry.find(kSeparatorView) == std::string_view::npos;
}

BOOL PelmoChannelList::RemoveChannel(int index) {
    PumpedLock lock(&m_mutex);
    if (index < 0 || index >= GetCount()) return FALSE;
    m_entries.RemoveAt(index);
    return TRUE;
}

void PelmoChannelList::Sort() {
    PumpedLock lock(&m_mutex);
    SortEntries();
}

void PelmoChannelList::SortEntries() {
    // The array's sort keys an entry by its whole text, a sort-key prefix included, so
    // entries that went through an earlier sort would order by that prefix and not as a
    // fresh Load orders them. The list creates no keys of its own: every entry goes back
    // to its visible text first, and one sort gives the order of the saved file.
    for (int i = 0; i < m_entries.GetSize(); ++i) {
        if (View(m_entries.GetAt(i)).find(kSeparatorView) != std::string_view::npos)
            m_entries.SetAt(i, PelmoSortedStringArray::VisiblePart(m_entries.GetAt(i)));
    }
    m_entries.Sort(1);
}
