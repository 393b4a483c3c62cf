#pragma once
// Persistent worker threads for work that can be split. A CWorkerThreadPool
// lives on its caller's stack for one batch: the caller adds one job per
// worker, starts them (startJob on each thread of the pool), works on the same
// task itself meanwhile, waits, and destroys the pool. Its threads are then
// parked on one process-wide free list for the next pool, so a thread is
// created only when no parked one is left; parked threads live until unload.
#include <condition_variable>
#include <mutex>
#include <pthread.h>

#include <cstddef>

#include "Core/Memory/CheckedObject.h"
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/System/Thread.h"
#include "Platform/SpinLock.h"

namespace dax {

class CPersistentThread;
class CWorkerThreadPool;

// One job; allocated from the pooled allocator, deleted by the pool.
class CWorkerThread : public CCheckedObject {
public:
    CWorkerThread() = default;
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    virtual ErrorChain* run() = 0;

    static void* operator new(size_t n) { return poolAlloc(n); }
    static void operator delete(void* p)
    {
        if (p)
            freePoolBlock(p);
    }

    ErrorChain* error = nullptr;          // result of the last run, until consumed
    CPersistentThread* thread = nullptr;  // the thread that runs this job
};

class CPersistentThreadBase : public CThread {
public:
    using CThread::CThread;
    virtual void startJob() = 0;
};

// The pool's mutex, condition and flag on which its waiter sleeps.
struct WorkerPoolSync {
    std::mutex mutex;
    std::condition_variable cond;
    bool signalled = false; // a finished job has woken the waiter
};

class CPersistentThread : public CPersistentThreadBase {
public:
    CPersistentThread();
    // Deletes the threads parked after this one and its job, then stops.
    ~CPersistentThread() override;

    ErrorChain* run() override;
    // Marks the thread busy and wakes it to run its job.
    void startJob() override;
    // Takes back a started job that the thread has not begun: true when it
    // will not run (the thread is no longer busy).
    bool withdrawJob();

    static void* operator new(size_t n) { return poolAlloc(n); }
    static void operator delete(void* p)
    {
        if (p)
            freePoolBlock(p);
    }

    CPersistentThread* nextFree = nullptr; // next parked thread
    CWorkerThreadPool* pool = nullptr;     // the pool it serves
    CWorkerThread* job = nullptr;          // owned until the pool releases it
    WorkerPoolSync* poolSync = nullptr;
    bool* poolWaiter = nullptr;
    bool busy = false;                     // under the pool's lock
};

class CWorkerThreadPool {
public:
    CWorkerThreadPool();
    ~CWorkerThreadPool();
    CWorkerThreadPool(const CWorkerThreadPool&) = delete;
    CWorkerThreadPool& operator=(const CWorkerThreadPool&) = delete;

    // Gives the job a parked (or new) thread and adds it; the job does not
    // start yet. When no thread can be started the job is deleted and the
    // error returned: the caller goes on with fewer workers.
    ErrorChain* addThread(CWorkerThread* job);
    // Takes back every started job that its thread has not begun yet (a
    // worker woken late, on a busy machine, after the caller has done the
    // work): the wait that follows is not held up by it. The number taken back.
    int32_t withdrawUnstartedJobs();
    // Waits until no job runs; every job error found is logged and freed. With
    // firstError, the first error of a finished job is returned at once.
    ErrorChain* waitForWorkers(bool firstError);
    // Waits for every job, deletes the jobs and parks the threads.
    void releaseWorkers();

    int32_t threadCount() const { return threads.count; }
    CPersistentThread* threadAt(int32_t i) const { return threads[i]; }

    platform::SpinLock lock; // busy flags, job results, the waiter flag
    CInlineArray<CPersistentThread*> threads;
    WorkerPoolSync sync;
    bool waiterPresent = false;
};

// Workers that the renderer and the filter-response evaluation add beside the
// calling thread: min(ceil(processors x 0.37), 9) - 1, so that at most nine
// threads share the work; never negative.
int32_t renderWorkerCount(int32_t processors);

// Stops, joins and deletes every parked thread (at unload, or when the host
// unloads the audio side).
void deleteParkedWorkerThreads();

} // namespace dax
