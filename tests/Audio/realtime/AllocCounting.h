#pragma once
// Counting of system allocations in the realtime test program: the program
// replaces the C library's allocation entry points (AllocCounting.cpp), and
// they count only while the calling thread has counting switched on. The
// sanitizers replace malloc themselves, so there the hook is left out and
// the tests that need it skip.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define H13_ALLOC_HOOK 0
#else
#define H13_ALLOC_HOOK 1
#endif

extern __thread bool tCounting;
extern __thread long tAllocations;

// Counts the allocations of this thread for its lifetime.
struct Counting {
    Counting()
    {
        tAllocations = 0;
        tCounting = true;
    }
    ~Counting() { tCounting = false; }
    long count() const { return tAllocations; }
};
