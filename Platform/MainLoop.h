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
// Repeating timers live beside the call queue. They read the time from a
// MainLoopClock (the monotonic clock unless another is set; a test sets a
// ManualMainLoopClock and advances it by hand) and run in the same
// runPending() pass as the posted calls.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace dax::platform {

// A deferred call: fn(context, arg) on the loop thread. Two words of payload
// let a caller name a record and a serial without allocating a closure.
using MainLoopFn = void (*)(void* context, uint64_t arg);

// A timer's call: fn(context) on the loop thread at each expiry.
using MainLoopTimerFn = void (*)(void* context);

// Status of installTimer: 0 on success; the value a timer with a bad period
// or no function gets (the event loop's parameter error).
constexpr int32_t kMainLoopTimerParamErr = -50;

// The time source of the loop's timers, in seconds.
class MainLoopClock {
public:
    virtual ~MainLoopClock() = default;
    virtual double now() const = 0;
};

// A clock that stands still until it is advanced by hand.
class ManualMainLoopClock : public MainLoopClock {
public:
    double now() const override { return m_now.load(std::memory_order_acquire); }
    void advance(double seconds) { m_now.store(now() + seconds, std::memory_order_release); }

private:
    std::atomic<double> m_now{0.0};
};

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
    // posts again cannot keep one pass running for ever. Then runs each timer
    // that is due by the clock's time at the end of the calls, once. Returns
    // the number of calls run and timer expiries handled.
    int runPending();

    // Runs passes until the queue is empty or maxPasses passes have run
    // (timers fire in each pass as they fall due).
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

    // ---- timers ----
    // Installs a repeating timer whose first expiry comes firstDelay seconds
    // from now and each later one period seconds after the one before. id
    // receives the timer's identity (never 0). Returns 0, or
    // kMainLoopTimerParamErr for a period that is not above 0, a negative or
    // non-finite delay, or no function (id is then 0). Callable from any
    // thread; the back end is woken so it can look at the new deadline.
    int32_t installTimer(double firstDelay, double period, MainLoopTimerFn fn, void* context, uint64_t& id);
    // Removes a timer; an unknown id (0 included) is ignored. A timer removed
    // during a pass, by its own call or another's, does not fire again.
    void removeTimer(uint64_t id);
    size_t timerCount() const;
    // Clock time of the earliest expiry, or +infinity without timers; a back
    // end sleeps until then.
    double nextTimerDue() const;
    // When a back end that wakes a host should wake for the timers: with a
    // beat (seconds, above 0) and a timer of that period installed, that
    // timer's next expiry, so that the others fire in the passes it wakes
    // (each at most one beat late, none more often than the beat); without,
    // nextTimerDue().
    double nextWakeDue(double beat) const;
    // Sets the clock (not owned); null returns to the monotonic clock. The
    // timers keep their remaining time across the change.
    void setClock(MainLoopClock* clock);
    double now() const;
    // Seconds since the program was loaded, on the loop's clock: the
    // monotonic clock less its reading at load, or the time of a clock set
    // with setClock (a hand clock starts at 0, the program's start).
    double secondsSinceStart() const;

private:
    struct Call {
        MainLoopFn fn;
        void* context;
        uint64_t arg;
    };
    struct Timer {
        uint64_t id;
        double due;
        double period;
        MainLoopTimerFn fn;
        void* context;
    };

    // Runs the timers due at the start of the pass; returns how many fired.
    int runDueTimers();
    double nowLocked() const;

    mutable std::mutex m_lock;
    std::deque<Call> m_queue;
    std::vector<Timer> m_timers;
    uint64_t m_nextTimerId = 1;
    MainLoopClock* m_clock = nullptr;
    pthread_t m_loopThread;
    MainLoopBackend* m_backend = nullptr;
};

// The process's main-thread loop, made on first use.
MainLoop& mainLoop();

} // namespace dax::platform
