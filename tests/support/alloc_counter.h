// Counts heap allocations made by threads that ask for it: a replacement of the global
// operator new and, where no sanitizer owns malloc, of malloc itself. Include it in
// exactly one file of a program of its own: the replacement is program-wide.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PELMO_ALLOC_COUNTER_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PELMO_ALLOC_COUNTER_MALLOC 0
#endif
#endif
#ifndef PELMO_ALLOC_COUNTER_MALLOC
#define PELMO_ALLOC_COUNTER_MALLOC 1
#endif

namespace alloc_counter {

inline std::atomic<long> g_news{0};
inline std::atomic<long> g_mallocs{0};  // malloc, calloc, realloc outside operator new
inline thread_local bool t_counting = false;
inline thread_local bool t_inNew = false;

// True when plain malloc is counted too (not under a sanitizer).
constexpr bool CountsMalloc() { return PELMO_ALLOC_COUNTER_MALLOC != 0; }

inline long Total() { return g_news.load() + g_mallocs.load(); }

// Counts the calling thread's allocations while it lives.
class Scope {
public:
    Scope() : start_(Total()) { t_counting = true; }
    ~Scope() { t_counting = false; }
    long Count() const { return Total() - start_; }

private:
    long start_;
};

inline void* CountedNew(std::size_t n, std::size_t align) {
    if (t_counting) g_news.fetch_add(1, std::memory_order_relaxed);
    t_inNew = true;
    void* p = align > alignof(std::max_align_t)
                  ? std::aligned_alloc(align, (n + align - 1) / align * align)
                  : std::malloc(n ? n : 1);
    t_inNew = false;
    return p;
}

}  // namespace alloc_counter

// Out of line, so that the compiler does not pair an inlined new with an inlined free.
[[gnu::noinline]] void* operator new(std::size_t n) {
    void* p = alloc_counter::CountedNew(n, 0);
    if (!p) throw std::bad_alloc();
    return p;
}
[[gnu::noinline]] void* operator new[](std::size_t n) { return operator new(n); }
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return alloc_counter::CountedNew(n, 0);
}
[[gnu::noinline]] void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return alloc_counter::CountedNew(n, 0);
}
[[gnu::noinline]] void* operator new(std::size_t n, std::align_val_t a) {
    void* p = alloc_counter::CountedNew(n, static_cast<std::size_t>(a));
    if (!p) throw std::bad_alloc();
    return p;
}
[[gnu::noinline]] void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

#if PELMO_ALLOC_COUNTER_MALLOC
// glibc's own entry points stay reachable under these names.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

extern "C" void* malloc(std::size_t n) {
    if (alloc_counter::t_counting && !alloc_counter::t_inNew)
        alloc_counter::g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    if (alloc_counter::t_counting && !alloc_counter::t_inNew)
        alloc_counter::g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t n) {
    if (alloc_counter::t_counting && !alloc_counter::t_inNew)
        alloc_counter::g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
#endif
