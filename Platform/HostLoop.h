#pragma once
// The host's run loop as the editor sees it: file-descriptor watches and
// repeating timers. A plug-in editor on Linux runs nothing of its own; the
// host calls it back from its loop on the main thread when a watched
// descriptor becomes readable or a timer is due. The VST3 editor view adapts
// the host's run loop to this interface; tests give a PollHostLoop.
//
// Ownership: handlers are not owned; a handler stays registered until it is
// removed and must outlive its registration. Threads: main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dax::platform {

class HostFdHandler {
public:
    virtual ~HostFdHandler() = default;
    // The descriptor is readable (or has hung up).
    virtual void onFdReady(int fd) = 0;
};

class HostTimerHandler {
public:
    virtual ~HostTimerHandler() = default;
    virtual void onHostTimer() = 0;
};

class HostLoop {
public:
    virtual ~HostLoop() = default;
    // Watches fd for reading; false when the host refuses.
    virtual bool addFdWatch(int fd, HostFdHandler* handler) = 0;
    // Ends every watch of the handler; unknown handlers are ignored.
    virtual void removeFdWatch(HostFdHandler* handler) = 0;
    // Calls the handler every periodMs milliseconds (at least 1).
    virtual bool addTimer(HostTimerHandler* handler, uint32_t periodMs) = 0;
    virtual void removeTimer(HostTimerHandler* handler) = 0;
};

// A small host loop over poll(2), for tests and benchmarks: runOnce() waits
// for the first watch or timer and dispatches what is ready. Handlers may add
// and remove watches and timers (their own too) while they run.
class PollHostLoop : public HostLoop {
public:
    bool addFdWatch(int fd, HostFdHandler* handler) override;
    void removeFdWatch(HostFdHandler* handler) override;
    bool addTimer(HostTimerHandler* handler, uint32_t periodMs) override;
    void removeTimer(HostTimerHandler* handler) override;

    // Waits at most timeoutMs (0: only what is ready now) and dispatches.
    // Returns the number of handler calls made.
    int runOnce(int timeoutMs);
    // Runs passes until pred() holds or timeoutMs has passed; returns
    // whether pred() held.
    template <typename Pred> bool runUntil(Pred pred, int timeoutMs);
    // Runs passes for about ms milliseconds.
    void runFor(int ms);

    size_t watchCount() const { return watches_.size(); }
    size_t timerCount() const { return timers_.size(); }

private:
    struct Watch {
        int fd;
        HostFdHandler* handler;
    };
    struct Timer {
        HostTimerHandler* handler;
        double period;
        double due;
    };
    std::vector<Watch> watches_;
    std::vector<Timer> timers_;
};

double pollHostLoopNow();

template <typename Pred> bool PollHostLoop::runUntil(Pred pred, int timeoutMs)
{
    const double end = pollHostLoopNow() + timeoutMs / 1000.0;
    while (!pred()) {
        const double left = end - pollHostLoopNow();
        if (left <= 0.0)
            return pred();
        runOnce(static_cast<int>(left * 1000.0) + 1 > 20 ? 20 : static_cast<int>(left * 1000.0) + 1);
    }
    return true;
}

} // namespace dax::platform
