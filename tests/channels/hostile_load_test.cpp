// Hostile channel files, with every allocation of the load watched: a count or a length
// that the file cannot back must never turn into a large allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "channels/channel_list.h"
#include "tests/channels/channel_test_util.h"

namespace {

std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};

void* Allocate(std::size_t size) {
    if (g_watching.load(std::memory_order_relaxed)) {
        std::size_t seen = g_largest.load(std::memory_order_relaxed);
        while (size > seen &&
               !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {}
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST(ChannelListHostile, ClaimsBeyondTheFileAllocateNothingLarge) {
    TempFolder folder;
    const std::string path = folder.File("hostile.cnl");
    const std::string cases[] = {
        Le32(0xFFFFFFFFu) + Short("48\tA"),
        Le32(1) + Hex("FF FF FF") + Le32(0xFFFFFFF0u) + "abc",
        Le32(1) + Hex("FF 00 FF") + "ab",
        Le32(1) + Hex("FF FE FF FF FF FF") + Le32(0x7FFFFFFFu) + "ab",
        Le32(1) + Hex("FF FE FF FF FE FF 01"),
    };
    for (const auto& bytes : cases) {
        WriteBytes(path, bytes);
        PelmoChannelList list;
        g_largest = 0;
        g_watching = true;
        const PelmoChannelList::LoadResult result = list.LoadFrom(path.c_str());
        g_watching = false;
        EXPECT_EQ(result, PelmoChannelList::loadDamaged) << bytes.size();
        // The archive's own 4,096-byte buffer is the largest thing a load needs here.
        EXPECT_LE(g_largest.load(), 16384u) << bytes.size();
    }
}

// A file far beyond what a channel list can hold is read no further than the bound: one
// name of 8 MB, or a count of 0xFFFFFFFF followed by 8 MB of empty entries.
TEST(ChannelListHostile, HugeFilesCostNoMoreThanTheBound) {
    TempFolder folder;
    const std::string path = folder.File("huge.cnl");
    const std::string cases[] = {
        Le32(1) + Hex("FF FF FF") + Le32(8u << 20) + std::string(8u << 20, 'n'),
        Le32(0xFFFFFFFFu) + std::string(8u << 20, '\0'),
    };
    for (const auto& bytes : cases) {
        WriteBytes(path, bytes);
        PelmoChannelList list;
        g_largest = 0;
        g_watching = true;
        const PelmoChannelList::LoadResult result = list.LoadFrom(path.c_str());
        g_watching = false;
        EXPECT_EQ(result, PelmoChannelList::loadDamaged);
        EXPECT_LE(g_largest.load(), 3 * PelmoChannelList::kMaxFileBytes);
        EXPECT_LE(list.GetCount(), static_cast<int>(PelmoChannelList::kMaxFileBytes));
    }
}
