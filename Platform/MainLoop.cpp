#include "Platform/MainLoop.h"

#include "Platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dax::platform {

namespace {

// The monotonic clock when the program was loaded.
const double loadTime = monotonicSeconds();

} // namespace

MainLoop::MainLoop() : m_loopThread(pthread_self()) {}

void MainLoop::post(MainLoopFn fn, void* context, uint64_t arg)
{
    MainLoopBackend* backend;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(Call{fn, context, arg});
        backend = m_backend;
    }
    if (backend)
        backend->wake();
}

int MainLoop::runPending()
{
    size_t n;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        n = m_queue.size();
    }
    int ran = 0;
    // One call at a time, taken under the lock and run outside it, so a call
    // may post again and other threads may post while it runs.
    for (size_t i = 0; i < n; ++i) {
        Call call;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_queue.empty())
                break;
            call = m_queue.front();
            m_queue.pop_front();
        }
        call.fn(call.context, call.arg);
        ++ran;
    }
    return ran + runDueTimers();
}

int MainLoop::runDueTimers()
{
    // The timers due when the pass looks at them, earliest first. Each is
    // looked up again before it fires, because an earlier call may have
    // removed it.
    std::vector<std::pair<double, uint64_t>> due;
    double now;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_timers.empty())
            return 0;
        now = nowLocked();
        for (const Timer& t : m_timers)
            if (t.due <= now)
                due.emplace_back(t.due, t.id);
    }
    std::sort(due.begin(), due.end());
    int fired = 0;
    for (const auto& entry : due) {
        MainLoopTimerFn fn;
        void* context;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = std::find_if(m_timers.begin(), m_timers.end(),
                                   [&](const Timer& t) { return t.id == entry.second; });
            if (it == m_timers.end())
                continue;
            // Rescheduled before the call, so the call may remove or replace
            // its own timer. Expiries missed while the loop was busy are
            // merged into this one, as event-loop timers do.
            it->due += it->period;
            if (it->due <= now) {
                it->due += std::floor((now - it->due) / it->period) * it->period;
                while (it->due <= now)
                    it->due += it->period;
            }
            fn = it->fn;
            context = it->context;
        }
        fn(context);
        ++fired;
    }
    return fired;
}

int32_t MainLoop::installTimer(double firstDelay, double period, MainLoopTimerFn fn, void* context, uint64_t& id)
{
    id = 0;
    if (!fn || !(period > 0.0) || !std::isfinite(period) || !(firstDelay >= 0.0) || !std::isfinite(firstDelay))
        return kMainLoopTimerParamErr;
    MainLoopBackend* backend;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        id = m_nextTimerId++;
        m_timers.push_back(Timer{id, nowLocked() + firstDelay, period, fn, context});
        backend = m_backend;
    }
    if (backend)
        backend->wake();
    return 0;
}

void MainLoop::removeTimer(uint64_t id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = std::find_if(m_timers.begin(), m_timers.end(), [id](const Timer& t) { return t.id == id; });
    if (it != m_timers.end())
        m_timers.erase(it);
}

size_t MainLoop::timerCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_timers.size();
}

double MainLoop::nextTimerDue() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    double next = std::numeric_limits<double>::infinity();
    for (const Timer& t : m_timers)
        next = std::min(next, t.due);
    return next;
}

double MainLoop::nextWakeDue(double beat) const
{
    if (beat > 0.0 && std::isfinite(beat)) {
        std::lock_guard<std::mutex> guard(m_lock);
        // The first timer of the beat's period (installed first) sets the
        // ticks; every other expiry waits for one of them.
        for (const Timer& t : m_timers)
            if (std::fabs(t.period - beat) <= beat * 1e-9)
                return t.due;
    }
    return nextTimerDue();
}

void MainLoop::setClock(MainLoopClock* clock)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const double before = nowLocked();
    m_clock = clock;
    const double shift = nowLocked() - before;
    for (Timer& t : m_timers)
        t.due += shift;
}

double MainLoop::now() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return nowLocked();
}

double MainLoop::secondsSinceStart() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_clock ? m_clock->now() : monotonicSeconds() - loadTime;
}

double MainLoop::nowLocked() const
{
    return m_clock ? m_clock->now() : monotonicSeconds();
}

int MainLoop::runUntilIdle(int maxPasses)
{
    int ran = 0;
    for (int pass = 0; pass < maxPasses && pendingCount() != 0; ++pass)
        ran += runPending();
    return ran;
}

size_t MainLoop::pendingCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queue.size();
}

bool MainLoop::isLoopThread() const
{
    return pthread_equal(loopThread(), pthread_self()) != 0;
}

pthread_t MainLoop::loopThread() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_loopThread;
}

void MainLoop::setLoopThread()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_loopThread = pthread_self();
}

void MainLoop::setBackend(MainLoopBackend* backend)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_backend = backend;
}

MainLoop& mainLoop()
{
    static MainLoop loop;
    return loop;
}

} // namespace dax::platform
