// The framework's diagnostic macros. Checks are compiled only into debug builds (no
// NDEBUG); VERIFY always evaluates its expression. There is no debug output channel,
// so TRACE compiles to nothing.
#pragma once

#include <cstdio>
#include <cstdlib>

#ifndef NDEBUG
#define ASSERT(f)                                                                          \
    do {                                                                                   \
        if (!(f)) {                                                                        \
            std::fprintf(stderr, "%s:%d: assertion failed: %s\n", __FILE__, __LINE__, #f); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)
#define VERIFY(f) ASSERT(f)
#else
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#endif

#define ASSERT_VALID(p) ASSERT((p) != nullptr)
#define ASSERT_KINDOF(class_name, object) ASSERT((object)->IsKindOf(RUNTIME_CLASS(class_name)))
#define TRACE(...) ((void)0)
#define TRACE0(text) ((void)0)
#define TRACE1(text, a) ((void)0)
#define TRACE2(text, a, b) ((void)0)
#define TRACE3(text, a, b, c) ((void)0)
