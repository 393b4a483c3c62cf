#pragma once
// A small non-recursive lock for short critical sections. lock() only retries
// tryLock() with a processor pause in between: it never sleeps in the kernel,
// so a thread that must not block (the audio thread) can use tryLock() and
// other threads pay no system call for the rare contention.
#include <cstdint>
#include <sched.h>

namespace dax::platform {

class SpinLock {
public:
    constexpr SpinLock() = default;

    // Takes the lock when it is free; never waits.
    bool tryLock()
    {
        uint32_t expected = 0;
        return __atomic_compare_exchange_n(&word, &expected, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
    }

    void lock()
    {
        while (!tryLock()) {
            // Wait until the word looks free before trying the exchange again,
            // so waiters do not keep pulling the cache line away from the owner.
            while (__atomic_load_n(&word, __ATOMIC_RELAXED) != 0)
                __builtin_ia32_pause();
        }
    }

    // For threads that must not burn a core while a preempted holder sleeps
    // (the audio thread posting to a queue the main thread also takes): a
    // bounded spin, then the processor is offered to other threads between
    // tries. Holders of such locks only swap a few pointers.
    void lockYielding()
    {
        for (int32_t spins = 0; !tryLock(); ++spins) {
            if (spins < kSpinsBeforeYield)
                __builtin_ia32_pause();
            else
                sched_yield();
        }
    }

    void unlock() { __atomic_store_n(&word, 0u, __ATOMIC_RELEASE); }

    bool isLocked() const { return __atomic_load_n(&word, __ATOMIC_RELAXED) != 0; }

    static constexpr int32_t kSpinsBeforeYield = 64;

private:
    // A plain word rather than std::atomic keeps the type a literal, copyable
    // value, so tables of descriptors holding a lock can be built at compile time.
    uint32_t word = 0;
};

// Holds a SpinLock, taken with lockYielding, for the life of a scope.
class SpinLockYieldGuard {
public:
    explicit SpinLockYieldGuard(SpinLock& guarded) : held(guarded) { held.lockYielding(); }
    ~SpinLockYieldGuard() { held.unlock(); }
    SpinLockYieldGuard(const SpinLockYieldGuard&) = delete;
    SpinLockYieldGuard& operator=(const SpinLockYieldGuard&) = delete;

private:
    SpinLock& held;
};

// Holds a SpinLock for the life of a scope.
class SpinLockGuard {
public:
    explicit SpinLockGuard(SpinLock& l) : lock_(l) { lock_.lock(); }
    ~SpinLockGuard() { lock_.unlock(); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    SpinLock& lock_;
};

} // namespace dax::platform
