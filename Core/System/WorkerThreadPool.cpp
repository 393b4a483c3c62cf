/*
 * Lends long-lived threads to pools, so that a pool need not create a thread for every job.
 * addThread takes a parked thread or starts a new one and ties it to a job; startJob marks it busy
 * and signals it; run executes the job and clears the mark. waitForWorkers gathers errors until no
 * thread is busy, and releaseWorkers then parks the threads again. The pool's lock guards the busy
 * marks and waiterPresent, while a separate mutex covers the free list.
 */
#include "Core/System/WorkerThreadPool.h"
#include "Core/Memory/StartupSteps.h"

#include <cmath>
#include <mutex>

namespace dax {

namespace {

// The process-wide free list of parked threads.
struct ParkedThreads {
    std::recursive_mutex mutex;
    CPersistentThread* head = nullptr;

    // Built after the thread-name registry, so the parked threads are
    // stopped before it goes.
    ~ParkedThreads() { deleteParkedWorkerThreads(); }
};

__attribute__((init_priority(kStepParkedThreads))) ParkedThreads parkedThreads;

class FreeListLock {
public:
    FreeListLock() { parkedThreads.mutex.lock(); }
    ~FreeListLock() { parkedThreads.mutex.unlock(); }
    FreeListLock(const FreeListLock&) = delete;
    FreeListLock& operator=(const FreeListLock&) = delete;
};

} // namespace

CWorkerThread::~CWorkerThread()
{
    // An error nobody waited for would otherwise be lost with its memory.
    freeErrorChain(error);
}

CPersistentThread::CPersistentThread() : CPersistentThreadBase(CString("worker-thread")) {}

CPersistentThread::~CPersistentThread()
{
    // Stopped first: the body must not outlive the part of the object it runs in.
    stopThread();
    // Deletes the rest of the free list through the chain, so a thread deleted on its own must
    // have been unlinked first.
    delete nextFree;
    delete job;
}

ErrorChain* CPersistentThread::run()
{
    while (waitSignal()) {
        // The error is stored before busy is cleared under the lock, so a waiter that finds the
        // thread idle also sees its result.
        job->error = job->run();
        CWorkerThreadPool* p = pool;
        p->lock.lock();
        busy = false;
        if (*poolWaiter) {
            *poolWaiter = false;
            std::lock_guard<std::mutex> guard(poolSync->mutex);
            poolSync->signalled = true;
            poolSync->cond.notify_one();
        }
        // The pool may be gone as soon as this lock is free.
        p->lock.unlock();
    }
    return nullptr;
}

void CPersistentThread::startJob()
{
    pool->lock.lock();
    // Marked before the signal; otherwise a waiter could take the thread for finished before it
    // had begun.
    busy = true;
    pool->lock.unlock();
    signal();
}

bool CPersistentThread::withdrawJob()
{
    // A signal still pending proves that the job has not begun. Without one, the busy mark is left
    // to run.
    if (!withdrawSignal())
        return false;
    pool->lock.lock();
    busy = false;
    pool->lock.unlock();
    return true;
}

CWorkerThreadPool::CWorkerThreadPool() = default;

CWorkerThreadPool::~CWorkerThreadPool()
{
    releaseWorkers();
}

// Takes ownership of job, which is deleted when no thread can be started. The job is only attached
// here; it does not run until the thread is signalled.
ErrorChain* CWorkerThreadPool::addThread(CWorkerThread* job)
{
    CPersistentThread* t;
    {
        FreeListLock guard;
        t = parkedThreads.head;
        if (t) {
            parkedThreads.head = t->nextFree;
            t->nextFree = nullptr;
        } else {
            t = new CPersistentThread;
            if (ErrorChain* e = t->runThread(false)) {
                delete t;
                delete job;
                return DAX_PASS_ERROR(e);
            }
        }
    }
    job->thread = t;
    t->pool = this;
    delete t->job;
    t->job = job;
    t->poolSync = &sync;
    t->poolWaiter = &waiterPresent;
    threads.append(t);
    return nullptr;
}

int32_t CWorkerThreadPool::withdrawUnstartedJobs()
{
    int32_t withdrawn = 0;
    for (CPersistentThread* t : threads)
        withdrawn += t->withdrawJob() ? 1 : 0;
    return withdrawn;
}

ErrorChain* CWorkerThreadPool::waitForWorkers(bool firstError)
{
    for (;;) {
        lock.lock();
        bool anyRunning = false;
        ErrorChain* found = nullptr;
        for (CPersistentThread* t : threads) {
            if (t->busy) {
                anyRunning = true;
            } else if (t->job && t->job->error) {
                // The error now belongs to this call, and clearing the pointer keeps the next pass
                // from finding it again. With firstError it goes to the caller while other jobs
                // may still be running.
                found = t->job->error;
                t->job->error = nullptr;
                break;
            }
        }
        if (found) {
            lock.unlock();
            if (firstError)
                return DAX_PASS_ERROR(found);
            // Logged outside the lock, which the workers take by spinning.
            logAndFree(found);
            continue;
        }
        if (!anyRunning) {
            waiterPresent = false;
            lock.unlock();
            return nullptr;
        }
        // Set under the same lock as the scan, so a job that ends after it sees the waiter and
        // wakes it.
        waiterPresent = true;
        lock.unlock();

        std::unique_lock<std::mutex> guard(sync.mutex);
        sync.cond.wait(guard, [this] { return sync.signalled; });
        sync.signalled = false;
    }
}

void CWorkerThreadPool::releaseWorkers()
{
    // With false, errors are logged and the call returns once all threads are idle, so their
    // fields can be reset below.
    waitForWorkers(false);
    for (CPersistentThread* t : threads) {
        CWorkerThread* job = t->job;
        t->job = nullptr;
        delete job;
        t->pool = nullptr;
        t->poolSync = nullptr;
        t->poolWaiter = nullptr;
        FreeListLock guard;
        t->nextFree = parkedThreads.head;
        parkedThreads.head = t;
    }
    threads.count = 0;
}

int32_t renderWorkerCount(int32_t processors)
{
    // For 8 processors 2.96 rounds up to 3, giving 2 workers; for 32, 12 is capped at 9, giving 8;
    // for 2 the result is 0.
    int32_t c = int32_t(std::ceil(double(processors) * 0.37));
    int32_t workers = (c < 9 ? c : 9) - 1;
    return workers > 0 ? workers : 0;
}

void deleteParkedWorkerThreads()
{
    FreeListLock guard;
    CPersistentThread* head = parkedThreads.head;
    parkedThreads.head = nullptr;
    // Each destructor stops its thread and deletes the next, so this one call ends the whole list.
    delete head;
}

} // namespace dax
