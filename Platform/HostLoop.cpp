/*
 * Waits in poll(2) for a watched descriptor or the nearest timer deadline, then calls the ready
 * handlers, descriptors before timers. Each pass dispatches from its own lists and looks a
 * registration up again before the call, so handlers can change registrations meanwhile. The run
 * methods repeat such passes until their time is up.
 */
#include "Platform/HostLoop.h"

#include "Platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <poll.h>

namespace dax::platform {

double pollHostLoopNow()
{
    return monotonicSeconds();
}

bool PollHostLoop::addFdWatch(int fd, HostFdHandler* handler)
{
    if (fd < 0 || !handler)
        return false;
    watches_.push_back(Watch {fd, handler});
    return true;
}

void PollHostLoop::removeFdWatch(HostFdHandler* handler)
{
    std::erase_if(watches_, [handler](const Watch& w) { return w.handler == handler; });
}

bool PollHostLoop::addTimer(HostTimerHandler* handler, uint32_t periodMs)
{
    if (!handler)
        return false;
    // A period of 0 counts as 1 ms; the first call comes one full period after registration.
    const double period = std::max<uint32_t>(periodMs, 1) / 1000.0;
    timers_.push_back(Timer {handler, period, pollHostLoopNow() + period});
    return true;
}

void PollHostLoop::removeTimer(HostTimerHandler* handler)
{
    std::erase_if(timers_, [handler](const Timer& t) { return t.handler == handler; });
}

int PollHostLoop::runOnce(int timeoutMs)
{
    double now = pollHostLoopNow();
    for (const Timer& t : timers_) {
        // Rounded up, so 0.4 ms left waits 1 ms instead of spinning on zero timeouts until the
        // deadline.
        const int untilDue = static_cast<int>(std::ceil(std::max(0.0, t.due - now) * 1000.0));
        timeoutMs = std::min(timeoutMs, untilDue);
    }
    std::vector<pollfd> fds;
    // Index i must name the same watch here and in fds, even after a handler changes watches_.
    std::vector<Watch> polled = watches_;
    fds.reserve(polled.size());
    for (const Watch& w : polled)
        fds.push_back(pollfd {w.fd, POLLIN, 0});
    // poll() would take a negative timeout as no limit.
    const int n = ::poll(fds.data(), fds.size(), std::max(timeoutMs, 0));
    int calls = 0;
    if (n > 0) {
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // A handler that an earlier call removed is not called.
            const Watch w = polled[i];
            const bool live = std::any_of(watches_.begin(), watches_.end(),
                [&](const Watch& x) { return x.fd == w.fd && x.handler == w.handler; });
            if (!live)
                continue;
            w.handler->onFdReady(w.fd);
            ++calls;
        }
    }
    now = pollHostLoopNow();
    std::vector<HostTimerHandler*> due;
    for (Timer& t : timers_) {
        if (t.due <= now) {
            due.push_back(t.handler);
            // Adding the period keeps the rhythm; missed ticks are dropped. With period 10 and due
            // 100, a pass at 104 gives 110, one at 125 gives 135.
            t.due += t.period;
            if (t.due <= now)
                t.due = now + t.period;
        }
    }
    for (HostTimerHandler* h : due) {
        const bool live = std::any_of(timers_.begin(), timers_.end(), [h](const Timer& t) { return t.handler == h; });
        if (!live)
            continue;
        h->onHostTimer();
        ++calls;
    }
    return calls;
}

void PollHostLoop::runFor(int ms)
{
    const double end = pollHostLoopNow() + ms / 1000.0;
    for (;;) {
        const double left = end - pollHostLoopNow();
        if (left <= 0.0)
            return;
        runOnce(static_cast<int>(left * 1000.0) + 1);
    }
}

} // namespace dax::platform
