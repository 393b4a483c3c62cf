/*
 * Runs jobs on threads that outlive the pools using them. addThread takes a thread from a
 * process-wide free list, or starts a new one, and binds a job to it; startJob marks it busy and
 * wakes it. waitForWorkers collects job errors and sleeps while workers are busy. releaseWorkers,
 * also run by the pool's destructor, deletes the jobs and parks the threads for the next pool. The
 * pool's lock guards busy and waiterPresent, a separate mutex the free list.
 */
#include "Core/WorkerThreadPool.h"

#include <cmath>

namespace dax {

namespace {

// The process-wide free list of parked threads.
struct ParkedThreads {
    pthread_mutex_t mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
    CPersistentThread* head = nullptr;

    // Built after the thread-name registry, so the parked threads are
    // stopped before it goes.
    ~ParkedThreads() { deleteParkedWorkerThreads(); }
};

__attribute__((init_priority(113))) ParkedThreads parkedThreads;

class FreeListLock {
public:
    FreeListLock() { pthread_mutex_lock(&parkedThreads.mutex); }
    ~FreeListLock() { pthread_mutex_unlock(&parkedThreads.mutex); }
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
    // Deletes the rest of the free list too, one thread after another along the chain; addThread
    // clears nextFree so that a thread in use has no such tail.
    delete nextFree;
    delete job;
}

ErrorChain* CPersistentThread::run()
{
    while (waitSignal()) {
        job->error = job->run();
        CWorkerThreadPool* p = pool;
        p->lock.lock();
        busy = false;
        if (*poolWaiter) {
            *poolWaiter = false;
            // Signalled with the pool's lock still held: the woken waiter has to take that lock to
            // look again, so it cannot finish before this worker lets go.
            pthread_mutex_lock(&poolSync->mutex);
            poolSync->signalled = true;
            pthread_cond_signal(&poolSync->cond);
            pthread_mutex_unlock(&poolSync->mutex);
        }
        // The pool may be gone as soon as this lock is free.
        p->lock.unlock();
    }
    return nullptr;
}

void CPersistentThread::startJob()
{
    // busy is set before the wake-up, so a waitForWorkers that follows at once counts the job as
    // running even if the thread has not woken yet.
    pool->lock.lock();
    busy = true;
    pool->lock.unlock();
    signal();
}

CWorkerThreadPool::CWorkerThreadPool()
{
    pthread_mutex_init(&sync.mutex, nullptr);
    pthread_cond_init(&sync.cond, nullptr);
}

CWorkerThreadPool::~CWorkerThreadPool()
{
    releaseWorkers();
    pthread_mutex_destroy(&sync.mutex);
    pthread_cond_destroy(&sync.cond);
}

// Takes ownership of job, which is deleted when no thread can be started. The job does not run
// until startJob.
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

ErrorChain* CWorkerThreadPool::waitForWorkers(bool firstError)
{
    for (;;) {
        lock.lock();
        bool anyRunning = false;
        ErrorChain* found = nullptr;
        for (CPersistentThread* t : threads) {
            // The error of a busy worker is not looked at, because its thread stores it without
            // the lock.
            if (t->busy) {
                anyRunning = true;
            } else if (t->job && t->job->error) {
                found = t->job->error;
                // Taken out of the job, so the chain now has one owner and is not reported twice.
                t->job->error = nullptr;
                break;
            }
        }
        if (found) {
            lock.unlock();
            if (firstError)
                return DAX_PASS_ERROR(found);
            // Logged outside the lock, which the workers take by spinning.
            logErrorChain(found);
            freeErrorChain(found);
            continue;
        }
        if (!anyRunning) {
            waiterPresent = false;
            lock.unlock();
            return nullptr;
        }
        waiterPresent = true;
        lock.unlock();

        pthread_mutex_lock(&sync.mutex);
        // signalled stays set until consumed here, so a signal sent before the wait began is not
        // lost.
        while (!sync.signalled)
            pthread_cond_wait(&sync.cond, &sync.mutex);
        sync.signalled = false;
        pthread_mutex_unlock(&sync.mutex);
    }
}

void CWorkerThreadPool::releaseWorkers()
{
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
    // 8 processors give ceil(2.96) = 3, so 2 workers; 1 or 2 give none, and 32 reach the limit of
    // 8.
    int32_t c = int32_t(std::ceil(double(processors) * 0.37));
    int32_t workers = (c < 9 ? c : 9) - 1;
    return workers > 0 ? workers : 0;
}

void deleteParkedWorkerThreads()
{
    FreeListLock guard;
    CPersistentThread* head = parkedThreads.head;
    parkedThreads.head = nullptr;
    delete head;
}

} // namespace dax
