/*
 * Checks that SpinLock refuses a second tryLock while held, even from the thread that holds it,
 * and that SpinLockGuard keeps increments from several threads apart.
 */
#include "Platform/SpinLock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using dax::platform::SpinLock;

TEST(SpinLock, TryLockFailsWhileHeldAndIsNotRecursive)
{
    SpinLock lock;
    EXPECT_TRUE(lock.tryLock());
    EXPECT_FALSE(lock.tryLock());
    EXPECT_TRUE(lock.isLocked());
    lock.unlock();
    EXPECT_FALSE(lock.isLocked());
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
}

TEST(SpinLock, ExcludesOtherThreads)
{
    SpinLock lock;
    uint64_t counter = 0; // guarded by lock, deliberately not atomic
    constexpr int kThreads = 4, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                dax::platform::SpinLockGuard guard(lock);
                // Unguarded, two threads could read the same value and lose an increment, leaving
                // the total short of 4 * 20000 = 80000.
                ++counter;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(counter, uint64_t(kThreads) * kRounds);
}
