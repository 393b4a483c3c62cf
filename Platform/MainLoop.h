#pragma once
// The main-thread loop: any thread posts a call, the loop thread runs the
// calls later, one by one, in the order they were posted.
//
// The loop itself only keeps the queue. Who runs it is the back end's
// business: the headless back end (the default) runs nothing by itself, so a
// test pumps the queue by hand with runPending(); a back end that lives inside
// a host is told through wake() that work is waiting and then calls
// runPending() from the host's own loop on the main thread.
//
// Timers belong here too once the framework needs them: they will be kept
// beside the call queue, read the time from a MainLoopClock (the headless one
// advanced by hand), and be run by the same runPending() pass.
#include <cstdint>
#include <deque>
#include <mutex>
#include <pthread.h>

namespace dax::platform {

// A deferred call: fn(context, arg) on the loop thread. Two words of payload
// let a caller name a record and a serial without allocating a closure.
using MainLoopFn = void (*)(void* context, uint64_t arg);

// What a back end does for the loop.
class MainLoopBackend {
public:
    virtual ~MainLoopBackend() = default;
    // A call has been posted; may be called from any thread, with no loop
    // lock held. The back end arranges for runPending() to run soon on the
    // loop thread.
    virtual void wake() = 0;
};

class MainLoop {
public:
    MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // Posts a call from any thread; it runs after every call posted before it.
    void post(MainLoopFn fn, void* context, uint64_t arg);

    // Runs, on the loop thread, the calls that were queued when the pass
    // began; calls posted meanwhile wait for the next pass, so a call that
    // posts again cannot keep one pass running for ever. Returns the number
    // of calls run.
    int runPending();

    // Runs passes until the queue is empty or maxPasses passes have run.
    int runUntilIdle(int maxPasses = 1000);

    // Calls waiting in the queue.
    size_t pendingCount() const;

    // The thread that runs the loop: the constructing thread until
    // setLoopThread() names another.
    bool isLoopThread() const;
    pthread_t loopThread() const;
    void setLoopThread();

    // Installs a back end (not owned); null returns to the headless mode.
    void setBackend(MainLoopBackend* backend);

private:
    struct Call {
        MainLoopFn fn;
        void* context;
        uint64_t arg;
    };

    mutable std::mutex m_lock;
    std::deque<Call> m_queue;
    pthread_t m_loopThread;
    MainLoopBackend* m_backend = nullptr;
};

// The process's main-thread loop, made on first use.
MainLoop& mainLoop();

} // namespace dax::platform
