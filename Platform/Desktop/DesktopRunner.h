#pragma once
// The desktop runner: file panels and web pages through the desktop's own
// programs. Panels are shown by "zenity", else by "kdialog" (whichever is
// found on PATH first in that order), addresses go to "xdg-open". Programs
// are started with posix_spawnp and an argument vector, never through a
// shell, so no text of a request can change what is run.
//
// Each child gets a thread of its own that reads the child's output, reaps
// it and posts the result to the main-thread loop: the main thread never
// waits for a child, and no child is left unreaped. Panels run one at a time
// in the order asked for. An address counts as opened when xdg-open ends
// well, or when it still runs after addressProgramGrace: on a desktop of no
// known kind it runs the browser itself and ends only when the browser does.
//
// Ownership: the process's default back end (Platform/DesktopServices.h)
// is one of these; tests make their own. Destroying a runner ends the panel
// it shows (a panel left open would outlive the code that waits for it),
// drops the panels not yet shown and stops watching address programs, which
// keep running. Threads: the public operations on the main thread; the
// watch threads are the runner's own.
#include "Platform/DesktopServices.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dax::platform {

class DesktopRunner : public DesktopServices {
public:
    DesktopRunner();
    ~DesktopRunner() override;
    DesktopRunner(const DesktopRunner&) = delete;
    DesktopRunner& operator=(const DesktopRunner&) = delete;

    // The runner has no event queue of its own: a window layer that has one
    // builds on it.
    bool takeEvent(bool wait, DesktopEvent& out) override;
    void sendEvent(const DesktopEvent& event) override;
    std::string fileDialogProblem() override;
    void runFileDialog(uint32_t id, const FileDialogSpec& spec, FileDialogDone done, void* context) override;
    void openURL(uint32_t id, const std::string& url, URLOpenDone done, void* context) override;
    // A plug-in's editor lives in its host's process, which it never ends.
    void requestQuit() override;

    // Waits until every child started has ended and been reaped and every
    // panel asked for has posted its result.
    void waitIdle();

    // The program that shows panels: "zenity" when it is on PATH, else
    // "kdialog", else empty.
    static std::string dialogProgram();
    // The argument vector (the program first) that shows spec.
    static std::vector<std::string> dialogArguments(const std::string& program, const FileDialogSpec& spec);
    // The paths a panel program printed: one a line, empty lines left out.
    static std::vector<std::string> parseDialogOutput(const std::string& output);
    // Why no page opened, from the error of starting xdg-open or from its
    // wait status (-1: reaped by another, taken as opened); empty when it
    // opened.
    static std::string addressStartProblem(int error);
    static std::string addressProgramProblem(int status);

    // How long xdg-open may run before its address counts as opened (its
    // failures come at once); taken when an address is handed over.
    std::chrono::milliseconds addressProgramGrace{3000};

private:
    struct PendingDialog {
        uint32_t id;
        FileDialogSpec spec;
        FileDialogDone done;
        void* context;
    };
    struct Watch {
        std::thread thread;
        bool finished = false;
    };

    // How a wait for a child ended.
    enum class ChildWait { kEnded, kStopped, kRunning };

    void runDialogs();
    FileDialogResult showDialog(const FileDialogSpec& spec);
    void watchAddressProgram(pid_t pid, std::chrono::milliseconds grace, uint32_t id, URLOpenDone done,
                             void* context);
    // Waits for the child to end, for the runner to stop, or for limit to
    // pass (a negative limit: none). A child that ended is reaped, with its
    // wait status.
    ChildWait waitForChild(pid_t pid, int& status, std::chrono::milliseconds limit);
    // Starts a thread that runs body and then marks its watch finished
    // (false when no thread can be started); joins the threads that finished
    // before. Both with lock held.
    bool startWatch(std::function<void()> body);
    void joinFinishedWatches();

    std::mutex lock;
    std::condition_variable changed;
    std::deque<PendingDialog> dialogs;
    bool dialogRunning = false;
    std::list<Watch> watches;
    int stopPipe[2] = {-1, -1}; // readable once the runner stops
    std::atomic<bool> stopping{false};
};

} // namespace dax::platform
