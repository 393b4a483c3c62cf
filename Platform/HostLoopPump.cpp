#include "Platform/HostLoopPump.h"

#include "Platform/MainLoop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

namespace dax::platform {

namespace {

class HostLoopPump final : public MainLoopBackend, public HostFdHandler {
public:
    bool attach(HostLoop* loop)
    {
        if (!loop || !open())
            return false;
        if (users_.empty()) {
            if (!watchIn(loop))
                return false;
            mainLoop().setLoopThread();
            mainLoop().setBackend(this);
            wake(); // work posted before the host came runs now
        }
        users_.push_back(loop);
        return true;
    }

    void detach(HostLoop* loop)
    {
        auto it = std::find(users_.begin(), users_.end(), loop);
        if (it == users_.end())
            return;
        const bool wasActive = it == users_.begin();
        users_.erase(it);
        if (!wasActive)
            return;
        loop->removeFdWatch(this);
        // The next user's loop carries on, or the loop becomes headless again.
        while (!users_.empty() && !watchIn(users_.front()))
            users_.erase(users_.begin());
        if (users_.empty()) {
            mainLoop().setBackend(nullptr);
            disarm();
        } else {
            wake();
        }
    }

    HostLoop* active() const { return users_.empty() ? nullptr : users_.front(); }

    void setBeat(double seconds) { beat_.store(seconds, std::memory_order_relaxed); }

    void wake() override
    {
        const uint64_t one = 1;
        // A full counter still leaves the descriptor readable: nothing lost.
        [[maybe_unused]] ssize_t n = ::write(eventFd_, &one, sizeof one);
    }

    void onFdReady(int fd) override
    {
        uint64_t count;
        [[maybe_unused]] ssize_t n = ::read(fd, &count, sizeof count);
        mainLoop().runPending();
        arm();
    }

private:
    bool open()
    {
        if (eventFd_ < 0)
            eventFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (timerFd_ < 0)
            timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        return eventFd_ >= 0 && timerFd_ >= 0;
    }

    bool watchIn(HostLoop* loop)
    {
        if (!loop->addFdWatch(eventFd_, this))
            return false;
        if (!loop->addFdWatch(timerFd_, this)) {
            loop->removeFdWatch(this);
            return false;
        }
        return true;
    }

    // Arms the timer descriptor at the loop's next wake for its timers (on
    // the beat, when one is set), measured on the loop's own clock (which a
    // test may drive by hand).
    void arm()
    {
        const double due = mainLoop().nextWakeDue(beat_.load(std::memory_order_relaxed));
        if (!std::isfinite(due)) {
            disarm();
            return;
        }
        double delay = due - mainLoop().now();
        itimerspec spec {};
        // A zero value would disarm the timer: a deadline already passed
        // fires after a nanosecond.
        if (delay <= 0.0) {
            spec.it_value.tv_nsec = 1;
        } else {
            delay = std::min(delay, 86400.0);
            spec.it_value.tv_sec = static_cast<time_t>(delay);
            spec.it_value.tv_nsec = std::max<long>(1, static_cast<long>((delay - std::floor(delay)) * 1e9));
        }
        ::timerfd_settime(timerFd_, 0, &spec, nullptr);
    }

    void disarm()
    {
        const itimerspec spec {};
        if (timerFd_ >= 0)
            ::timerfd_settime(timerFd_, 0, &spec, nullptr);
    }

    std::atomic<double> beat_ {0.0};
    int eventFd_ = -1;
    int timerFd_ = -1;
    std::vector<HostLoop*> users_;
};

HostLoopPump& pump()
{
    static HostLoopPump instance;
    return instance;
}

} // namespace

bool attachMainLoopToHost(HostLoop* loop)
{
    return pump().attach(loop);
}

void detachMainLoopFromHost(HostLoop* loop)
{
    pump().detach(loop);
}

HostLoop* mainLoopHost()
{
    return pump().active();
}

void setMainLoopBeat(double seconds)
{
    pump().setBeat(seconds > 0.0 && std::isfinite(seconds) ? seconds : 0.0);
}

} // namespace dax::platform
