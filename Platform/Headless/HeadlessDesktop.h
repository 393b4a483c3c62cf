#pragma once
// The headless desktop: a back end without a screen, for tests and for
// programs that run without one. Its event queue holds only what is injected
// into it; file panels are answered from a script (paths, or cancel when the
// script is empty); addresses and quit requests are recorded, and addresses
// are answered as opened unless the test has set a problem for them.
//
// Ownership: the caller owns it and installs it with setDesktop(). Threads:
// injectEvent() from any thread; the rest on the main thread.
#include "Platform/DesktopServices.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace dax::platform {

class HeadlessDesktop : public DesktopServices {
public:
    // One panel shown: its request id and what was asked for.
    struct DialogRequest {
        uint32_t id;
        FileDialogSpec spec;
    };

    // Queues an event and wakes a pump that waits for one.
    void injectEvent(const DesktopEvent& event);
    // Ends the wait of a pump that waits, with no event.
    void interruptWait();
    size_t waitingEventCount() const;

    // The answer of the next panel: the chosen paths, or none for cancel.
    void scriptDialog(std::vector<std::string> paths);
    // The panels shown, in order.
    std::vector<DialogRequest> dialogRequests() const;
    // The addresses handed over as opened, in order.
    std::vector<std::string> openedURLs() const;
    // The problem later addresses meet, posted as their result (empty: they
    // open).
    void setURLOpenProblem(std::string text);
    int32_t quitRequests() const;
    // The text fileDialogProblem() gives (empty: panels work).
    void setFileDialogProblem(std::string text);

    bool takeEvent(bool wait, DesktopEvent& out) override;
    void sendEvent(const DesktopEvent& event) override;
    std::string fileDialogProblem() override;
    // Answers with the next scripted result, posted to the main-thread loop.
    void runFileDialog(uint32_t id, const FileDialogSpec& spec, FileDialogDone done, void* context) override;
    // Answers as setURLOpenProblem() says, posted to the main-thread loop.
    void openURL(uint32_t id, const std::string& url, URLOpenDone done, void* context) override;
    void requestQuit() override;

private:
    mutable std::mutex lock;
    std::condition_variable eventArrived;
    std::deque<DesktopEvent> events;
    bool interrupted = false;
    std::deque<std::vector<std::string>> script;
    std::vector<DialogRequest> requests;
    std::vector<std::string> urls;
    int32_t quits = 0;
    std::string problem;
    std::string urlProblem;
};

} // namespace dax::platform
