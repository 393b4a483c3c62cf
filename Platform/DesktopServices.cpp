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
    static DesktopRunner runner;
    return runner;
}

// A result on its way to the main-thread loop.
struct PostedResult {
    FileDialogDone done;
    void* context;
    uint32_t id;
    FileDialogResult result;
};

void deliverResult(void* posted, uint64_t)
{
    auto* p = static_cast<PostedResult*>(posted);
    p->done(p->context, p->id, p->result);
    delete p;
}

} // namespace

DesktopServices& desktop()
{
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
    mainLoop().post(deliverResult, new PostedResult{done, context, id, std::move(result)}, 0);
}

} // namespace dax::platform
