/*
 * Keeps one process-wide choice of desktop back end and carries results to the main-thread loop. A
 * result is moved to the heap together with its callback, context and request id; the loop later
 * runs deliver(), which calls back and frees it.
 */
#include "Platform/DesktopServices.h"

#include "Platform/Desktop/DesktopRunner.h"
#include "Platform/MainLoop.h"

#include <atomic>
#include <utility>

namespace dax::platform {

namespace {

std::atomic<DesktopServices*> installed{nullptr};
DesktopEventSource* eventSource = nullptr; // main thread only

DesktopServices& defaultDesktop()
{
    // Built on first use, so a process that installs its own back end before asking for one never
    // starts a runner.
    static DesktopRunner runner;
    return runner;
}

// A result on its way to the main-thread loop.
template <class Done, class Result>
struct PostedResult {
    Done done;
    void* context;
    uint32_t id;
    Result result;

    static void deliver(void* posted, uint64_t)
    {
        auto* p = static_cast<PostedResult*>(posted);
        // The callback gets a reference into the posted object, valid only until it returns: a
        // result needed later must be copied.
        p->done(p->context, p->id, p->result);
        delete p;
    }
};

template <class Done, class Result>
void postResult(Done done, void* context, uint32_t id, Result result)
{
    using Posted = PostedResult<Done, Result>;
    mainLoop().post(&Posted::deliver, new Posted{done, context, id, std::move(result)}, 0);
}

} // namespace

DesktopServices& desktop()
{
    // Acquire pairs with the release in setDesktop(): a thread that sees the pointer also sees the
    // finished object behind it.
    DesktopServices* services = installed.load(std::memory_order_acquire);
    return services ? *services : defaultDesktop();
}

void setDesktop(DesktopServices* services)
{
    installed.store(services, std::memory_order_release);
}

void setDesktopEventSource(DesktopEventSource* source)
{
    eventSource = source;
}

DesktopEventSource* desktopEventSource()
{
    return eventSource;
}

void postFileDialogResult(FileDialogDone done, void* context, uint32_t id, FileDialogResult result)
{
    postResult(done, context, id, std::move(result));
}

void postURLOpenResult(URLOpenDone done, void* context, uint32_t id, URLOpenResult result)
{
    postResult(done, context, id, std::move(result));
}

} // namespace dax::platform
