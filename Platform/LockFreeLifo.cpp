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

} // namespace

// A push exchanges the top word alone and leaves the count as it is: the top
// can only come back to a block that a pop has seen after some pop has taken
// it off again, and that pop has moved the count on.
void LockFreeLifo::push(void* block)
{
    void* top = __atomic_load_n(&this->top, __ATOMIC_RELAXED);
    do {
        __atomic_store_n(linkOf(block), top, __ATOMIC_RELAXED);
    } while (!__atomic_compare_exchange_n(&this->top, &top, block, true, __ATOMIC_RELEASE, __ATOMIC_RELAXED));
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
        // The block may be popped and rewritten by another thread right now;
        // the count in the head makes the exchange fail in that case.
        next = __atomic_load_n(linkOf(top), __ATOMIC_RELAXED);
    } while (!exchangeHead(this, pack(top, generation), pack(next, generation + 1)));
    return top;
}

} // namespace dax::platform
