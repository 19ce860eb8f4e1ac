#include "machine/low_mapping.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace machine {

namespace {

constexpr uint64_t kFourGiB = 1ull << 32;
constexpr size_t kPage = 4096;

bool FitsBelow4GiB(void* p, size_t bytes) {
    auto start = reinterpret_cast<uintptr_t>(p);
    return start != 0 && start + bytes <= kFourGiB;
}

void* TryMap(void* hint, size_t bytes, int prot, int extra_flags) {
    void* p =
        mmap(hint, bytes, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | extra_flags, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

LowMapping::LowMapping(size_t bytes, Access access) {
    if (bytes == 0) bytes = kPage;
    bytes = (bytes + kPage - 1) & ~(kPage - 1);
    const int prot = access == Access::ReadWrite ? PROT_READ | PROT_WRITE : PROT_NONE;

    // MAP_32BIT is the cheap way on x86-64 (first 2 GiB); elsewhere, or when that area
    // is full, walk fixed hints through the low 4 GiB without replacing anything.
    void* p = nullptr;
#ifdef MAP_32BIT
    p = TryMap(nullptr, bytes, prot, MAP_32BIT);
    if (p && !FitsBelow4GiB(p, bytes)) {
        munmap(p, bytes);
        p = nullptr;
    }
#endif
    for (uint64_t hint = 0x10000000; !p && hint + bytes <= kFourGiB; hint += 0x01000000) {
        void* q = TryMap(reinterpret_cast<void*>(hint), bytes, prot, MAP_FIXED_NOREPLACE);
        if (q && FitsBelow4GiB(q, bytes)) {
            p = q;
        } else if (q) {
            munmap(q, bytes);  // an old kernel took the hint as a hint only
        }
    }
    if (!p)
        throw std::runtime_error("no free address range of " + std::to_string(bytes) +
                                 " bytes below 4 GiB");
    base_ = static_cast<uint8_t*>(p);
    size_ = bytes;
}

LowMapping::~LowMapping() { Release(); }

LowMapping::LowMapping(LowMapping&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), size_(std::exchange(other.size_, 0)) {}

LowMapping& LowMapping::operator=(LowMapping&& other) noexcept {
    if (this != &other) {
        Release();
        base_ = std::exchange(other.base_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void LowMapping::Release() {
    if (base_) munmap(base_, size_);
    base_ = nullptr;
    size_ = 0;
}

void LowMapping::Discard(size_t offset, size_t bytes) {
    if (!base_ || offset >= size_) return;
    if (bytes > size_ - offset) bytes = size_ - offset;
    madvise(base_ + offset, bytes, MADV_DONTNEED);
}

}  // namespace machine
