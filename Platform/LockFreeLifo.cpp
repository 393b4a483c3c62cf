#include "Platform/LockFreeLifo.h"

// Built with -mcx16 (Platform/CMakeLists.txt), so the 16-byte exchange below
// is one cmpxchg16b instruction rather than a call into libatomic.

namespace dax::platform {

namespace {

using Word2 = unsigned __int128;

inline Word2 pack(void* top, uint64_t generation)
{
    return Word2(reinterpret_cast<uintptr_t>(top)) | (Word2(generation) << 64);
}

// Reads the two halves one by one: a torn pair only makes the following
// exchange fail, which is then retried with fresh values.
inline void readHead(LockFreeLifo* q, void*& top, uint64_t& generation)
{
    generation = __atomic_load_n(&q->generation, __ATOMIC_ACQUIRE);
    top = __atomic_load_n(&q->top, __ATOMIC_ACQUIRE);
}

inline bool exchangeHead(LockFreeLifo* q, Word2 expected, Word2 desired)
{
    return __sync_bool_compare_and_swap(reinterpret_cast<Word2*>(q), expected, desired);
}

inline void** linkOf(void* block) { return static_cast<void**>(block); }

// Reads the link of a block that was on top of the queue a moment ago. Another
// thread may have popped that block since and be writing its own data over
// the link; the value read is then never used, because the pop count in the
// head has moved on and the exchange that would install it fails. That race is
// by design, so the thread checker is kept out of this one read (its
// exchanges, which carry the ordering, stay checked).
#ifdef __SANITIZE_THREAD__
__attribute__((no_sanitize_thread, noinline))
#else
inline
#endif
void* peekLink(void* block)
{
#ifdef __SANITIZE_THREAD__
    // clang's checker still watches atomic operations in a function kept
    // out of it; a plain read is what it leaves alone.
    return *static_cast<void* volatile*>(block);
#else
    return __atomic_load_n(linkOf(block), __ATOMIC_ACQUIRE);
#endif
}

} // namespace

void LockFreeLifo::push(void* block)
{
    pushChain(block, block);
}

// A push exchanges the top word alone and leaves the count as it is: the top
// can only come back to a block that a pop has seen after some pop has taken
// it off again, and that pop has moved the count on. The chain's own links
// are written before the exchange publishes them.
void LockFreeLifo::pushChain(void* first, void* last)
{
    void* top = __atomic_load_n(&this->top, __ATOMIC_RELAXED);
    do {
        __atomic_store_n(linkOf(last), top, __ATOMIC_RELAXED);
    } while (!__atomic_compare_exchange_n(&this->top, &top, first, true, __ATOMIC_RELEASE, __ATOMIC_RELAXED));
}

void* LockFreeLifo::pop()
{
    void* top;
    uint64_t generation;
    void* next;
    do {
        readHead(this, top, generation);
        if (!top)
            return nullptr;
        next = peekLink(top);
    } while (!exchangeHead(this, pack(top, generation), pack(next, generation + 1)));
    return top;
}

void* LockFreeLifo::popChain(uint32_t maxCount, uint32_t& count)
{
    void* first;
    uint64_t generation;
    void* last;
    void* rest;
    uint32_t n;
    do {
        readHead(this, first, generation);
        if (!first) {
            count = 0;
            return nullptr;
        }
        last = first;
        n = 1;
        rest = peekLink(last);
        // A link is followed only once the count shows that nothing was
        // popped since the head was read: the block holding it is then still
        // queued, so the link names a queued block rather than whatever a new
        // owner wrote there, and reading through it stays inside pool memory.
        while (n < maxCount && rest && __atomic_load_n(&this->generation, __ATOMIC_ACQUIRE) == generation) {
            last = rest;
            ++n;
            rest = peekLink(last);
        }
    } while (!exchangeHead(this, pack(first, generation), pack(rest, generation + 1)));
    __atomic_store_n(linkOf(last), nullptr, __ATOMIC_RELAXED);
    count = n;
    return first;
}

} // namespace dax::platform
