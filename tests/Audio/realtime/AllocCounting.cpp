// The replaced allocation entry points of this folder's program (see
// AllocCounting.h).
#include "AllocCounting.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace {
// Both are per thread, so allocations of other threads never show in a count and counting needs no
// lock.
__thread bool tCounting = false;
__thread long tAllocations = 0;

[[maybe_unused]] inline void countOne()
{
    if (tCounting)
        ++tAllocations;
}
} // namespace

#if H13_ALLOC_HOOK
extern "C" {
// The C library's own entry points under other names; calling malloc from the replacement below
// would recurse without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n)
{
    countOne();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size)
{
    countOne();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n)
{
    countOne();
    return __libc_realloc(p, n);
}
void free(void* p)
{
    __libc_free(p);
}
void* memalign(size_t alignment, size_t n)
{
    countOne();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n)
{
    countOne();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n)
{
    countOne();
    // On failure the caller gets ENOMEM as the return value and *out is left untouched.
    void* p = __libc_memalign(alignment, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
}
#endif

namespace alloccount {

Counting::Counting()
{
    // Starts from zero each time, and the destructor switches counting off outright, so two of
    // these must not overlap on one thread.
    tAllocations = 0;
    tCounting = true;
}

Counting::~Counting()
{
    tCounting = false;
}

long Counting::count() const
{
    // Reads the calling thread's counter, so ask on the thread that made the object.
    return tAllocations;
}

void* (*volatile gMalloc)(size_t) = &malloc;
void (*volatile gFree)(void*) = &free;

} // namespace alloccount
