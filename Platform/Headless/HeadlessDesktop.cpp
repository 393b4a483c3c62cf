#include "Platform/Headless/HeadlessDesktop.h"

#include <utility>

namespace dax::platform {

void HeadlessDesktop::injectEvent(const DesktopEvent& event)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(event);
    }
    m_eventArrived.notify_all();
}

void HeadlessDesktop::interruptWait()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_interrupted = true;
    }
    m_eventArrived.notify_all();
}

size_t HeadlessDesktop::waitingEventCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events.size();
}

bool HeadlessDesktop::takeEvent(bool wait, DesktopEvent& out)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (wait)
        m_eventArrived.wait(guard, [this] { return !m_events.empty() || m_interrupted; });
    m_interrupted = false;
    if (m_events.empty())
        return false;
    out = m_events.front();
    m_events.pop_front();
    return true;
}

void HeadlessDesktop::sendEvent(const DesktopEvent& event)
{
    if (event.dispatch)
        event.dispatch(event.context, event.arg);
}

void HeadlessDesktop::scriptDialog(std::vector<std::string> paths)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_script.push_back(std::move(paths));
}

std::vector<HeadlessDesktop::DialogRequest> HeadlessDesktop::dialogRequests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

std::vector<std::string> HeadlessDesktop::openedURLs() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_urls;
}

int32_t HeadlessDesktop::quitRequests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_quits;
}

void HeadlessDesktop::setFileDialogProblem(std::string problem)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_problem = std::move(problem);
}

std::string HeadlessDesktop::fileDialogProblem()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_problem;
}

void HeadlessDesktop::runFileDialog(uint32_t id, const FileDialogSpec& spec, FileDialogDone done, void* context)
{
    FileDialogResult result;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(DialogRequest{id, spec});
        if (!m_script.empty()) {
            result.paths = std::move(m_script.front());
            m_script.pop_front();
        }
    }
    postFileDialogResult(done, context, id, std::move(result));
}

bool HeadlessDesktop::openURL(const std::string& url)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_urls.push_back(url);
    return true;
}

void HeadlessDesktop::requestQuit()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_quits;
}

} // namespace dax::platform
