#pragma once
// The framework's thread: a POSIX thread with its own mutex, condition
// variable and signal flag, so that its body can sleep until another thread
// signals it and can learn that it has been asked to stop. Subclasses supply
// the body (run). A named thread is listed in a process-wide registry from
// its handle to its name while it runs.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "Core/Memory/CheckedObject.h"
#include "Core/System/ErrorChain.h"
#include "Core/Text/String.h"

namespace dax {

class CThread : public CCheckedObject {
public:
    CThread();
    explicit CThread(const CString& threadName);
    // Stops the thread. By then a subclass's own members are gone, so a
    // subclass whose body uses them calls stopThread in its own destructor.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // The thread body; an error it returns is reported and freed.
    virtual ErrorChain* run() = 0;

    // Starts the thread. High priority asks for round-robin scheduling at the
    // highest priority; a process without that privilege gets the default
    // policy instead.
    ErrorChain* runThread(bool highPriority);
    // Wakes the thread once; a signal sent before the thread waits is kept.
    void signal();
    // On the thread itself: waits for a signal and consumes it. Returns false
    // when a stop has been asked for.
    bool waitSignal();
    // Takes back a signal the thread has not consumed yet: true when there
    // was one (the thread goes on waiting), false when there was none.
    bool withdrawSignal();
    // Asks the thread to stop, wakes it and joins it; nothing when not running.
    void stopThread();

    bool isRunning() const { return running; }
    bool isStopRequested() const { return stopRequested.load(std::memory_order_acquire); }
    const CString& threadName() const { return name; }
    pthread_t handle() const { return thread; }

protected:
    pthread_t thread{};
    std::mutex mutex;
    std::condition_variable cond;
    bool signalled = false;   // under mutex
    pthread_attr_t attr;      // from the start until the join
    bool running = false;     // from the start request until the join
    std::atomic<bool> stopRequested{false};
    CString name;

private:
    static void* threadEntry(void* self);
};

// The name registered for a running thread, or the empty string.
CString getThreadName(pthread_t handle);

} // namespace dax
