#pragma once
// The host's run loop of a Linux VST3 host (Steinberg::Linux::IRunLoop) as
// the editor's host loop (Platform/HostLoop.h), and the one process-wide
// loop that every open editor shares.
//
// VSTRunLoop adapts one host run loop: a watched descriptor becomes an
// IEventHandler registration, a timer an ITimerHandler registration. A host
// that refuses descriptor handlers gets one timer at the render rate
// instead, which polls the watched descriptors without waiting and calls
// their handlers for those that are readable.
//
// EditorHostLoop is the loop the editor's X connection, the main-thread
// loop's eventfd and timerfd are registered with, once per process. It
// forwards every registration to the run loop of one attached editor (the
// first still attached); when that editor goes, the registrations move to
// the next one's run loop, and with the last one they end at the host and
// wait for the next editor. The first join brings up the X11 window back
// end on this loop; it lasts until exit.
//
// Ownership: a VSTRunLoop holds a reference to its IRunLoop and owns its
// handler objects; handlers of the host loop are not owned. The shared loop
// is a process-wide object. Threads: the host's main thread only.
#include "Platform/HostLoop.h"

#include "pluginterfaces/gui/iplugview.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dax::platform::x11 {
class X11Backend;
}

namespace dax {

class VSTRunLoop final : public platform::HostLoop {
public:
    // The render rate of the polling fallback, in milliseconds.
    static constexpr uint32_t kPollPeriodMs = 16;

    explicit VSTRunLoop(Steinberg::Linux::IRunLoop* runLoop);
    // Ends every registration still made through it.
    ~VSTRunLoop() override;
    VSTRunLoop(const VSTRunLoop&) = delete;
    VSTRunLoop& operator=(const VSTRunLoop&) = delete;

    Steinberg::Linux::IRunLoop* runLoop() const { return runLoop_; }

    bool addFdWatch(int fd, platform::HostFdHandler* handler) override;
    void removeFdWatch(platform::HostFdHandler* handler) override;
    bool addTimer(platform::HostTimerHandler* handler, uint32_t periodMs) override;
    void removeTimer(platform::HostTimerHandler* handler) override;

    // Registrations held with the host now (descriptor handlers and timers,
    // the polling timer included).
    size_t registrationCount() const;
    // Whether descriptors are polled from a timer (the host refused them).
    bool isPolling() const { return pollTimer_ != nullptr; }
    // One pass of the polling fallback (what its timer runs).
    void pollWatches();

private:
    class FdForwarder;
    class TimerForwarder;
    struct Watch {
        int fd;
        platform::HostFdHandler* handler;
        FdForwarder* forwarder; // null: polled
    };
    struct Timer {
        platform::HostTimerHandler* handler;
        TimerForwarder* forwarder;
    };
    void stopPollingWhenIdle();

    Steinberg::Linux::IRunLoop* runLoop_;
    std::vector<Watch> watches_;
    std::vector<Timer> timers_;
    TimerForwarder* pollTimer_ = nullptr;
    bool hostRefusesFds_ = false;
};

class EditorHostLoop final : public platform::HostLoop {
public:
    // The process-wide loop.
    static EditorHostLoop& instance();

    // An editor's run loop joins; the first carries the registrations. On
    // the first join the X11 back end opens on this loop and is installed as
    // the window, input and key-focus back end. False (with problem set)
    // when the display cannot be opened or the host refuses the
    // registrations; the run loop has then not joined.
    bool join(VSTRunLoop* loop, std::string& problem);
    // The run loop leaves; registrations move to the next run loop. With
    // the last one they end at the host; the X11 back end stays open (no
    // window, nothing registered) for the next editor, until exit.
    void leave(VSTRunLoop* loop);
    // The run loop carrying the registrations now, or null.
    VSTRunLoop* active() const { return users_.empty() ? nullptr : users_.front(); }
    size_t userCount() const { return users_.size(); }
    platform::x11::X11Backend* backend() const { return backend_; }

    bool addFdWatch(int fd, platform::HostFdHandler* handler) override;
    void removeFdWatch(platform::HostFdHandler* handler) override;
    bool addTimer(platform::HostTimerHandler* handler, uint32_t periodMs) override;
    void removeTimer(platform::HostTimerHandler* handler) override;

    ~EditorHostLoop() override;

private:
    EditorHostLoop();
    bool registerAll(VSTRunLoop* loop);
    void unregisterAll(VSTRunLoop* loop);
    void closeBackend();
    // Makes the back end the process's window, input and key-focus back end.
    void installBackend();

    struct Watch {
        int fd;
        platform::HostFdHandler* handler;
    };
    struct Timer {
        platform::HostTimerHandler* handler;
        uint32_t periodMs;
    };
    std::vector<VSTRunLoop*> users_;
    std::vector<Watch> watches_;
    std::vector<Timer> timers_;
    platform::x11::X11Backend* backend_ = nullptr;
};

} // namespace dax
