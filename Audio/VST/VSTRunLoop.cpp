/*
 * Puts the editor's descriptor watches and timers on the host's run loop. VSTRunLoop wraps each
 * handler in a reference-counted forwarder the host can hold, and polls descriptors from a host
 * timer when the host refuses to watch them. EditorHostLoop shares one X11 back end among the open
 * editors: its registrations sit on the run loop that joined first and are listed here too, so
 * that they can move to another loop when that one leaves. A join must come before the back end
 * can register, and the back end outlives the last editor.
 */
#include "Audio/VST/VSTRunLoop.h"

#include "Platform/HostLoopPump.h"
#include "Platform/InputState.h"
#include "Platform/KeyFocus.h"
#include "Platform/MainLoop.h"
#include "Platform/Window.h"
#include "Platform/X11/X11Backend.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <poll.h>

namespace dax {

using namespace Steinberg;
using Steinberg::Linux::IEventHandler;
using Steinberg::Linux::ITimerHandler;

// ---------------------------------------------------------------- forwarders

// The host's handler objects: reference counted as the host expects, and
// kept alive across their own call, since the handler they call may end
// their registration.
namespace {

// The reference counting and interface query both handler kinds share; the
// count starts at one for the registration that creates the handler.
template <class Derived, class Interface>
class HostHandler : public Interface {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, Interface::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            addRef();
            *obj = static_cast<Interface*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override
    {
        const uint32 left = --refs;
        // Deleted as Derived, the type it was allocated as, so the interfaces need no virtual
        // destructor.
        if (left == 0)
            delete static_cast<Derived*>(this);
        return left;
    }

private:
    std::atomic<uint32> refs {1};
};

} // namespace

// Passes a ready descriptor on to its target. The host may hold its reference longer than the
// registration lasts, so ending a registration clears the target and a late call does nothing.
class VSTRunLoop::FdForwarder final : public HostHandler<FdForwarder, IEventHandler> {
public:
    explicit FdForwarder(platform::HostFdHandler* target) : target(target) { }
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override
    {
        addRef();
        if (target)
            target->onFdReady(fd);
        release();
    }
    platform::HostFdHandler* target;
};

// Serves two kinds of timer: one with a target handler, and the polling timer, which has no target
// but a plain function and its context. Whoever ends the registration clears the pointer in use,
// so that a late tick does nothing.
class VSTRunLoop::TimerForwarder final : public HostHandler<TimerForwarder, ITimerHandler> {
public:
    using Call = void (*)(void* context);
    TimerForwarder(platform::HostTimerHandler* target, Call call, void* context)
        : target(target), call(call), context(context)
    {
    }
    void PLUGIN_API onTimer() override
    {
        addRef();
        if (target)
            target->onHostTimer();
        else if (call)
            call(context);
        release();
    }
    platform::HostTimerHandler* target;
    Call call;
    void* context;
};

// ---------------------------------------------------------------- VSTRunLoop

VSTRunLoop::VSTRunLoop(Linux::IRunLoop* runLoop) : runLoop_(runLoop)
{
    if (runLoop_)
        runLoop_->addRef();
}

VSTRunLoop::~VSTRunLoop()
{
    // Each pass removes at least the front entry, so the loops end. They run before the host's
    // loop is released, because unregistering still calls it.
    while (!watches_.empty())
        removeFdWatch(watches_.front().handler);
    while (!timers_.empty())
        removeTimer(timers_.front().handler);
    stopPollingWhenIdle();
    if (runLoop_)
        runLoop_->release();
}

bool VSTRunLoop::addFdWatch(int fd, platform::HostFdHandler* handler)
{
    // Without a host loop nothing is ever recorded, which is why the removal methods use runLoop_
    // unchecked.
    if (fd < 0 || !handler || !runLoop_)
        return false;
    FdForwarder* forwarder = nullptr;
    // The first refusal holds for the life of this object. If descriptor 5 is accepted and 7
    // refused, 5 stays with the host, while 7 and a later 9 are polled, 9 without asking again.
    if (!hostRefusesFds_) {
        forwarder = new FdForwarder(handler);
        if (runLoop_->registerEventHandler(forwarder, fd) != kResultOk) {
            // The target is cleared before the release in case the host kept a reference despite
            // refusing.
            forwarder->target = nullptr;
            forwarder->release();
            forwarder = nullptr;
            hostRefusesFds_ = true;
        }
    }
    // One timer serves all the polled watches, so only the first of them registers it. If the host
    // refuses this too, the watch is not recorded and the caller gets false.
    if (!forwarder && !pollTimer_) {
        auto* timer = new TimerForwarder(
            nullptr, [](void* self) { static_cast<VSTRunLoop*>(self)->pollWatches(); }, this);
        if (runLoop_->registerTimer(timer, kPollPeriodMs) != kResultOk) {
            timer->call = nullptr;
            timer->release();
            return false;
        }
        pollTimer_ = timer;
    }
    watches_.push_back(Watch {fd, handler, forwarder});
    return true;
}

// Ends all the watches of this handler, whatever their descriptors. A polled watch has no
// forwarder and so nothing to take back from the host.
void VSTRunLoop::removeFdWatch(platform::HostFdHandler* handler)
{
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (it->handler != handler) {
            ++it;
            continue;
        }
        if (FdForwarder* f = it->forwarder) {
            // The host is told first, then the target is cleared, then our reference dropped. When
            // this runs inside the forwarder's own call, the reference taken there keeps it alive
            // until the call returns.
            runLoop_->unregisterEventHandler(f);
            f->target = nullptr;
            f->release();
        }
        it = watches_.erase(it);
    }
    stopPollingWhenIdle();
}

bool VSTRunLoop::addTimer(platform::HostTimerHandler* handler, uint32_t periodMs)
{
    if (!handler || !runLoop_)
        return false;
    auto* forwarder = new TimerForwarder(handler, nullptr, nullptr);
    // A period of 0 is raised to 1 ms, so the host is not asked for a timer without an interval.
    if (runLoop_->registerTimer(forwarder, std::max<uint32_t>(periodMs, 1)) != kResultOk) {
        forwarder->target = nullptr;
        forwarder->release();
        return false;
    }
    timers_.push_back(Timer {handler, forwarder});
    return true;
}

void VSTRunLoop::removeTimer(platform::HostTimerHandler* handler)
{
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->handler != handler) {
            ++it;
            continue;
        }
        runLoop_->unregisterTimer(it->forwarder);
        it->forwarder->target = nullptr;
        it->forwarder->release();
        it = timers_.erase(it);
    }
}

// Counts what the host holds, not what was asked for: two forwarded watches, three polled ones and
// one timer give 2 + 1 + 1 = 4, as the polled ones share a timer.
size_t VSTRunLoop::registrationCount() const
{
    size_t n = timers_.size() + (pollTimer_ ? 1 : 0);
    for (const Watch& w : watches_)
        n += w.forwarder ? 1 : 0;
    return n;
}

void VSTRunLoop::pollWatches()
{
    // Works on a copy, since a handler called below may add or remove watches and so change
    // watches_ during the loop.
    std::vector<Watch> polled;
    for (const Watch& w : watches_)
        if (!w.forwarder)
            polled.push_back(w);
    if (polled.empty())
        return;
    std::vector<pollfd> fds;
    for (const Watch& w : polled)
        fds.push_back(pollfd {w.fd, POLLIN, 0});
    // The zero timeout keeps the host's thread from waiting here. On an error nothing is called,
    // and the next tick polls again.
    if (::poll(fds.data(), fds.size(), 0) <= 0)
        return;
    for (size_t i = 0; i < fds.size(); ++i) {
        // poll reports POLLHUP and POLLERR without being asked. They are passed on as well, so
        // that a handler learns of a closed connection when it reads.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // A handler may have ended this watch meanwhile.
        const bool still = std::any_of(watches_.begin(), watches_.end(),
            [&](const Watch& w) { return w.handler == polled[i].handler && w.fd == polled[i].fd; });
        if (still)
            polled[i].handler->onFdReady(polled[i].fd);
    }
}

// Ends the polling timer once no watch depends on it. This may happen within that timer's own
// tick, when a handler removes the last polled watch; onTimer's extra reference covers that case.
void VSTRunLoop::stopPollingWhenIdle()
{
    if (!pollTimer_)
        return;
    const bool anyPolled = std::any_of(watches_.begin(), watches_.end(), [](const Watch& w) { return !w.forwarder; });
    if (anyPolled)
        return;
    runLoop_->unregisterTimer(pollTimer_);
    pollTimer_->call = nullptr;
    pollTimer_->release();
    // Null again, so that the next polled watch registers a new timer.
    pollTimer_ = nullptr;
}

// ---------------------------------------------------------------- EditorHostLoop

EditorHostLoop& EditorHostLoop::instance()
{
    static EditorHostLoop loop;
    return loop;
}

EditorHostLoop::EditorHostLoop()
{
    // The main-thread loop and its pump are made first, so that they are
    // still there when this loop takes the back end down at exit.
    platform::mainLoop();
    platform::mainLoopHost();
}

EditorHostLoop::~EditorHostLoop()
{
    // Done in the body, while the lists still exist: the back end's destructor calls back into
    // this object to remove its registrations.
    closeBackend();
}

// Only the first loop to join carries registrations; later ones wait in users_ until leave needs a
// successor. On failure users_ is empty again and the problem text says why.
bool EditorHostLoop::join(VSTRunLoop* loop, std::string& problem)
{
    if (!loop || std::find(users_.begin(), users_.end(), loop) != users_.end()) {
        problem = "no run loop";
        return false;
    }
    if (!users_.empty()) {
        users_.push_back(loop);
        return true;
    }
    // Added before the back end is opened or moved, because addFdWatch and addTimer need an active
    // loop to register on.
    users_.push_back(loop);
    // A back end kept from an earlier editor moves its registrations here;
    // one whose X server went away is made anew.
    if (backend_ && backend_->connection().isBroken())
        closeBackend();
    if (backend_) {
        if (registerAll(loop)) {
            installBackend();
            return true;
        }
        // registerAll may have stopped halfway, so what it did register is taken back. The back
        // end and its lists stay, and the next join tries them again.
        unregisterAll(loop);
        users_.clear();
        problem = "the host refused the editor's registrations";
        return false;
    }
    watches_.clear();
    timers_.clear();
    std::unique_ptr<platform::x11::X11Backend> backend = platform::x11::X11Backend::open(this, nullptr, problem);
    if (!backend) {
        // Whatever the failed opening registered ends with it.
        unregisterAll(loop);
        watches_.clear();
        timers_.clear();
        users_.clear();
        return false;
    }
    // From here on this object owns the back end, until closeBackend deletes it.
    backend_ = backend.release();
    installBackend();
    return true;
}

void EditorHostLoop::installBackend()
{
    platform::setWindowBackend(backend_);
    platform::setInputBackend(backend_);
    platform::setKeyFocusBackend(backend_);
}

void EditorHostLoop::leave(VSTRunLoop* loop)
{
    auto it = std::find(users_.begin(), users_.end(), loop);
    if (it == users_.end())
        return;
    // Read before the erase, which invalidates the iterator. A loop that was not the active one
    // carries no registrations, so nothing has to move.
    const bool wasActive = it == users_.begin();
    users_.erase(it);
    if (!wasActive)
        return;
    unregisterAll(loop);
    // The next run loop that takes them carries on. With none left the
    // back end stays open, its registrations parked until the next editor
    // comes: opening a display connection and its keymap is the slowest
    // part of showing an editor.
    while (!users_.empty() && !registerAll(users_.front())) {
        // A loop that refuses is dropped. With A, B and C joined, A leaving and B refusing, C is
        // tried next, and B's own leave later finds nothing to do.
        unregisterAll(users_.front());
        users_.erase(users_.begin());
    }
}

void EditorHostLoop::closeBackend()
{
    if (!backend_)
        return;
    // Cleared only while it is still ours, so a back end installed by someone else stays.
    if (platform::windowBackend() == backend_)
        platform::setWindowBackend(nullptr);
    if (platform::inputBackend() == backend_)
        platform::setInputBackend(nullptr);
    // Key focus requests have no getter: the back end installed it, and it
    // goes with the back end.
    platform::setKeyFocusBackend(nullptr);
    // Its destructor ends its own registrations through this loop.
    delete backend_;
    backend_ = nullptr;
}

// Registers straight on the given loop, not through addFdWatch and addTimer here, which would list
// each entry twice. It stops at the first refusal and leaves the earlier ones in place for the
// caller to undo.
bool EditorHostLoop::registerAll(VSTRunLoop* loop)
{
    for (const Watch& w : watches_)
        if (!loop->addFdWatch(w.fd, w.handler))
            return false;
    for (const Timer& t : timers_)
        if (!loop->addTimer(t.handler, t.periodMs))
            return false;
    return true;
}

// The lists are kept, since they are what the next loop is given. Removing a handler the loop does
// not have does nothing, so this also fits a half-finished registerAll.
void EditorHostLoop::unregisterAll(VSTRunLoop* loop)
{
    for (const Watch& w : watches_)
        loop->removeFdWatch(w.handler);
    for (const Timer& t : timers_)
        loop->removeTimer(t.handler);
}

bool EditorHostLoop::addFdWatch(int fd, platform::HostFdHandler* handler)
{
    VSTRunLoop* loop = active();
    if (!loop || !loop->addFdWatch(fd, handler))
        return false;
    // Listed only once the active loop has accepted it, so the list holds nothing the back end was
    // told had failed.
    watches_.push_back(Watch {fd, handler});
    return true;
}

void EditorHostLoop::removeFdWatch(platform::HostFdHandler* handler)
{
    // With no editor open there is no loop to tell, but the parked entry must still go, or the
    // next join would register a handler that has ended.
    if (VSTRunLoop* loop = active())
        loop->removeFdWatch(handler);
    std::erase_if(watches_, [handler](const Watch& w) { return w.handler == handler; });
}

bool EditorHostLoop::addTimer(platform::HostTimerHandler* handler, uint32_t periodMs)
{
    VSTRunLoop* loop = active();
    if (!loop || !loop->addTimer(handler, periodMs))
        return false;
    // The period is kept with the handler so that the timer can be registered alike on another
    // loop.
    timers_.push_back(Timer {handler, periodMs});
    return true;
}

void EditorHostLoop::removeTimer(platform::HostTimerHandler* handler)
{
    if (VSTRunLoop* loop = active())
        loop->removeTimer(handler);
    std::erase_if(timers_, [handler](const Timer& t) { return t.handler == handler; });
}

} // namespace dax
