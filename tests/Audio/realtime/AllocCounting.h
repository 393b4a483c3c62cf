#pragma once
// Counting of system allocations for the programs of this folder: the C
// library's allocation entry points are replaced for the whole program
// (AllocCounting.cpp), and count only while the calling thread has counting
// switched on. Under the sanitizers, which replace them themselves, nothing
// is replaced and kAllocHookActive is false.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define H13_ALLOC_HOOK 0
#else
#define H13_ALLOC_HOOK 1
#endif

namespace alloccount {

constexpr bool kAllocHookActive = H13_ALLOC_HOOK != 0;

// Counts this thread's allocations for its lifetime.
struct Counting {
    Counting();
    ~Counting();
    long count() const;
};

// malloc and free reached through pointers, so the compiler cannot drop a
// pair of them.
extern void* (*volatile gMalloc)(size_t);
extern void (*volatile gFree)(void*);

} // namespace alloccount
