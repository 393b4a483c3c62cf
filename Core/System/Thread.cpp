/*
 * Runs a subclass's body on a POSIX thread and lets other threads wake or stop it. runThread
 * creates the thread, threadEntry calls run, and the body sleeps in waitSignal until signal sets
 * the flag under the mutex. stopThread uses the same wake-up to end the body, then joins. The
 * running flag is plain, so callers must keep start and stop calls from overlapping; it stays true
 * after the body has returned, until the join.
 */
#include "Core/System/Thread.h"
#include "Core/Memory/StartupSteps.h"

#include <cerrno>
#include <sched.h>

#include "Core/Memory/RBTree.h"
#include "Platform/SpinLock.h"

namespace dax {

namespace {

// Handle to name, for the threads that carry a name. Built before the worker
// pool's parked threads, so it is torn down after they have been stopped.
struct ThreadNameRegistry {
    platform::SpinLock lock;
    CRBTree<uint64_t, CString> names;

    void add(pthread_t handle, const CString& name)
    {
        platform::SpinLockGuard guard(lock);
        names.findOrInsert(uint64_t(handle))->value = name;
    }
    void remove(pthread_t handle)
    {
        platform::SpinLockGuard guard(lock);
        names.erase(uint64_t(handle));
    }
    // The result is copied while the lock is held, so it stays valid when the entry is removed
    // afterwards.
    CString find(pthread_t handle)
    {
        platform::SpinLockGuard guard(lock);
        auto* node = names.find(uint64_t(handle));
        return node ? node->value : emptyString;
    }
};

__attribute__((init_priority(kStepThreadNames))) ThreadNameRegistry threadNames;

void setHighPriority(pthread_attr_t& attr)
{
    // Without explicit scheduling the new thread would inherit its creator's policy and ignore the
    // settings below.
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_RR);
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_RR);
    pthread_attr_setschedparam(&attr, &param);
    pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
}

} // namespace

CThread::CThread() = default;

CThread::CThread(const CString& threadName) : name(threadName) {}

CThread::~CThread()
{
    stopThread();
}

void* CThread::threadEntry(void* self)
{
    ErrorChain* error = static_cast<CThread*>(self)->run();
    if (error)
        reportErrorMessage(&error);
    return nullptr;
}

ErrorChain* CThread::runThread(bool highPriority)
{
    if (running)
        return DAX_NEW_ERROR("@daxstr_CThread_runThread_AlreadyRunning Thread is already running.");
    running = true;
    // Cleared so that a thread stopped earlier can be started again.
    stopRequested.store(false, std::memory_order_relaxed);
    if (pthread_attr_init(&attr) != 0) {
        running = false;
        return DAX_NEW_ERROR("@daxstr_CThread_runThread_createThreadAttrsError Error creating thread attributes.");
    }
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    if (highPriority)
        setHighPriority(attr);
    int rc = pthread_create(&thread, &attr, threadEntry, this);
    if (rc == EPERM && highPriority) {
        // Real-time scheduling needs a privilege most processes lack; the
        // thread then runs with the default policy rather than not at all.
        pthread_attr_destroy(&attr);
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
        rc = pthread_create(&thread, &attr, threadEntry, this);
    }
    // Undone here because stopThread does nothing once running is false.
    if (rc != 0) {
        running = false;
        pthread_attr_destroy(&attr);
        return DAX_NEW_ERROR("@daxstr_CThread_runThread_createThreadError Error creating thread.");
    }
    if (!name.isEmpty())
        threadNames.add(thread, name);
    return nullptr;
}

void CThread::signal()
{
    std::lock_guard<std::mutex> guard(mutex);
    signalled = true;
    cond.notify_one();
}

bool CThread::withdrawSignal()
{
    // Either this call or waitSignal clears the flag under the mutex, so one signal is never taken
    // by both.
    std::lock_guard<std::mutex> guard(mutex);
    const bool pending = signalled;
    signalled = false;
    return pending;
}

bool CThread::waitSignal()
{
    {
        std::unique_lock<std::mutex> guard(mutex);
        // The condition returns at once for a signal sent earlier and goes back to sleep after a
        // spurious wake-up. Several signals sent before the wait count as one.
        cond.wait(guard, [this] { return signalled; });
        signalled = false;
    }
    return !stopRequested.load(std::memory_order_acquire);
}

void CThread::stopThread()
{
    if (!running)
        return;
    // Set before the signal: a body that woke without seeing the request would wait again, and the
    // join would never return.
    stopRequested.store(true, std::memory_order_release);
    signal();
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    if (!name.isEmpty())
        threadNames.remove(thread);
    running = false;
}

CString getThreadName(pthread_t handle)
{
    return threadNames.find(handle);
}

} // namespace dax
