/*
 * Stands in for a desktop by keeping queues and records in memory. Tests put events, panel answers
 * and problems in; the code under test takes them out through the DesktopServices calls, and the
 * tests then read back what was asked for. One mutex guards all of this state, and results go out
 * through the main-thread loop, so callbacks never run inside the request.
 */
#include "Platform/Headless/HeadlessDesktop.h"

#include <utility>

namespace dax::platform {

void HeadlessDesktop::injectEvent(const DesktopEvent& event)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(event);
    }
    eventArrived.notify_all();
}

void HeadlessDesktop::interruptWait()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        interrupted = true;
    }
    eventArrived.notify_all();
}

size_t HeadlessDesktop::waitingEventCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return events.size();
}

bool HeadlessDesktop::takeEvent(bool wait, DesktopEvent& out)
{
    std::unique_lock<std::mutex> guard(lock);
    // The flag is part of the condition, so an interruption that comes before the wait begins
    // still ends it instead of being lost.
    if (wait)
        eventArrived.wait(guard, [this] { return !events.empty() || interrupted; });
    // Each call uses up a pending interruption, even one that does not wait. Queued events win
    // over it: with one event queued and an interruption set, the call returns the event and the
    // next waiting call blocks again.
    interrupted = false;
    if (events.empty())
        return false;
    out = events.front();
    events.pop_front();
    return true;
}

void HeadlessDesktop::sendEvent(const DesktopEvent& event)
{
    if (event.dispatch)
        event.dispatch(event.context, event.arg);
}

void HeadlessDesktop::scriptDialog(std::vector<std::string> paths)
{
    std::lock_guard<std::mutex> guard(lock);
    script.push_back(std::move(paths));
}

std::vector<HeadlessDesktop::DialogRequest> HeadlessDesktop::dialogRequests() const
{
    std::lock_guard<std::mutex> guard(lock);
    return requests;
}

std::vector<std::string> HeadlessDesktop::openedURLs() const
{
    std::lock_guard<std::mutex> guard(lock);
    return urls;
}

int32_t HeadlessDesktop::quitRequests() const
{
    std::lock_guard<std::mutex> guard(lock);
    return quits;
}

void HeadlessDesktop::setFileDialogProblem(std::string text)
{
    std::lock_guard<std::mutex> guard(lock);
    problem = std::move(text);
}

std::string HeadlessDesktop::fileDialogProblem()
{
    std::lock_guard<std::mutex> guard(lock);
    return problem;
}

void HeadlessDesktop::runFileDialog(uint32_t id, const FileDialogSpec& spec, FileDialogDone done, void* context)
{
    FileDialogResult result;
    {
        std::lock_guard<std::mutex> guard(lock);
        requests.push_back(DialogRequest{id, spec});
        // An unscripted panel leaves the paths empty, which the receiver reads as cancelled. The
        // text of setFileDialogProblem() plays no part in this answer.
        if (!script.empty()) {
            result.paths = std::move(script.front());
            script.pop_front();
        }
    }
    postFileDialogResult(done, context, id, std::move(result));
}

void HeadlessDesktop::setURLOpenProblem(std::string text)
{
    std::lock_guard<std::mutex> guard(lock);
    urlProblem = std::move(text);
}

void HeadlessDesktop::openURL(uint32_t id, const std::string& url, URLOpenDone done, void* context)
{
    URLOpenResult result;
    {
        std::lock_guard<std::mutex> guard(lock);
        result.problem = urlProblem;
        // Only addresses that open are recorded; a refused one shows up in its posted result
        // alone.
        if (result.problem.empty())
            urls.push_back(url);
    }
    postURLOpenResult(done, context, id, std::move(result));
}

void HeadlessDesktop::requestQuit()
{
    std::lock_guard<std::mutex> guard(lock);
    ++quits;
}

} // namespace dax::platform
