#pragma once
// What the editor-view tests share: a host's frame for the view (IPlugFrame)
// with its run loop (IRunLoop) over a PollHostLoop that the test runs, which
// records the view's resize requests, counts the run-loop callbacks it makes
// and times the longest, calls the test back after each when asked, and can
// refuse descriptor handlers or give no run
// loop at all; descriptor and thread counts of the process; one
// in-process plug-in instance; the fixture editors' own view class and
// where their definitions are.
#include "Audio/VST/AudioWrapperVST3.h"
#include "Core/Objects/ClassInfo.h"
#include "Platform/Clock.h"
#include "Platform/HostLoop.h"
#include "UI/View/View.h"
#include "support/ProcessCounts.h"
#include "support/TestPaths.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace editortest {

using namespace Steinberg;

// A view that fills its area with one colour: the fixture editors' content.
class CEditorFillView : public dax::CView {
public:
    void drawContent(dax::RenderTile& tile) override
    {
        const dax::IntRect r = regionInTile(tile, 1);
        for (int32_t y = r.y; y < r.y + r.height; ++y)
            for (int32_t x = r.x; x < r.x + r.width; ++x) {
                uint8_t* p = tile.target->pixelAt(x, y);
                p[0] = 200;
                p[1] = 40;
                p[2] = 90;
                p[3] = 255;
            }
    }
};

// The fixture editors' classes (daxtest::registerTestClasses).
inline const dax::ClassTable editorTestClasses[] = {
    {"test:editor-fill", &dax::createObjectOfClass<CEditorFillView>, &dax::CView::initClassInfo},
    {"", nullptr, nullptr},
};

// One instance of the in-process plug-in (the product or the wrapper
// fixture, whichever shared tree the program loaded), as a host holds it:
// made through the factory function, initialised, terminated and released
// at the end. A derived fixture loads its shared tree first, then open().
struct HostedInstance {
    HostedInstance() = default;
    ~HostedInstance()
    {
        if (vst)
            vst->terminate();
        if (processor)
            processor->release();
    }
    HostedInstance(const HostedInstance&) = delete;
    HostedInstance& operator=(const HostedInstance&) = delete;
    // False when the instance could not be made or initialised.
    bool open()
    {
        FUnknown* unknown = dax::CAudioWrapperVST3::createInstance(nullptr);
        if (!unknown)
            return false;
        unknown->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
        unknown->release();
        vst = static_cast<dax::CAudioWrapperVST3*>(processor);
        if (vst->initialize(nullptr) == kResultOk)
            return true;
        vst = nullptr;
        return false;
    }
    Vst::IAudioProcessor* processor = nullptr;
    dax::CAudioWrapperVST3* vst = nullptr;
};

// A fixture editor's definitions in the build.
inline std::string fixture(const char* name)
{
    return daxtest::buildDir() + "/tests/definitions/" + name;
}

class TestFrame : public IPlugFrame, public Linux::IRunLoop {
public:
    TestFrame() = default;
    virtual ~TestFrame()
    {
        for (auto& e : fdEntries)
            if (e->live) {
                loop.removeFdWatch(e.get());
                e->handler->release();
            }
        for (auto& t : timerEntries)
            if (t->live) {
                loop.removeTimer(t.get());
                t->handler->release();
            }
    }

    // ---- IPlugFrame ----
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
    {
        if (!view || !newSize)
            return kInvalidArgument;
        resizes.push_back(*newSize);
        if (!answerResize)
            return kResultFalse;
        view->onSize(newSize);
        return kResultTrue;
    }

    // ---- IRunLoop ----
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (!handler || refuseFds)
            return kResultFalse;
        handler->addRef();
        fdEntries.push_back(std::make_unique<FdEntry>(handler, calls, afterCall));
        loop.addFdWatch(fd, fdEntries.back().get());
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        bool found = false;
        for (auto& e : fdEntries)
            if (e->live && e->handler == handler) {
                loop.removeFdWatch(e.get());
                e->live = false;
                handler->release();
                found = true;
            }
        return found ? kResultOk : kInvalidArgument;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        if (!handler)
            return kResultFalse;
        handler->addRef();
        timerEntries.push_back(std::make_unique<TimerEntry>(handler, calls, afterCall));
        loop.addTimer(timerEntries.back().get(), uint32_t(ms));
        timerPeriods.push_back(ms);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
    {
        bool found = false;
        for (auto& t : timerEntries)
            if (t->live && t->handler == handler) {
                loop.removeTimer(t.get());
                t->live = false;
                handler->release();
                found = true;
            }
        return found ? kResultOk : kInvalidArgument;
    }

    // ---- FUnknown ----
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            addRef();
            *obj = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        if (withRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
            addRef();
            *obj = static_cast<Linux::IRunLoop*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The test owns the frame; counts only.
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override { return --refs; }

    // Registrations the view holds now.
    size_t fdRegistrations() const
    {
        size_t n = 0;
        for (auto& e : fdEntries)
            n += e->live ? 1 : 0;
        return n;
    }
    size_t timerRegistrations() const
    {
        size_t n = 0;
        for (auto& t : timerEntries)
            n += t->live ? 1 : 0;
        return n;
    }
    size_t registrations() const { return fdRegistrations() + timerRegistrations(); }

    // The host's calls into the view's handlers (descriptor and timer
    // callbacks) since the last reset: how many, and the longest one in
    // seconds, as a host sees them hold its thread.
    struct CallRecord {
        int64_t count = 0;
        double longest = 0.0;
        void reset() { *this = CallRecord {}; }
    };
    CallRecord calls;
    // When set, runs after each of those calls: a test looks at the editor
    // between the host's callbacks.
    std::function<void()> afterCall;

    dax::platform::PollHostLoop loop;
    bool withRunLoop = true;
    bool refuseFds = false;
    bool answerResize = true;
    std::vector<ViewRect> resizes;
    std::vector<Linux::TimerInterval> timerPeriods;
    std::atomic<uint32> refs {1};

private:
    // Entries are kept (marked dead) until the frame goes: a handler may end
    // its own registration while the loop calls it.
    // Times one call into the view for the record.
    template <typename Call>
    static void timed(CallRecord& record, const std::function<void()>& after, Call call)
    {
        const double start = dax::platform::monotonicSeconds();
        call();
        record.longest = std::max(record.longest, dax::platform::monotonicSeconds() - start);
        ++record.count;
        if (after)
            after();
    }
    struct FdEntry : dax::platform::HostFdHandler {
        FdEntry(Linux::IEventHandler* h, CallRecord& r, const std::function<void()>& a)
            : handler(h), record(r), after(a)
        {
        }
        void onFdReady(int fd) override
        {
            if (live)
                timed(record, after, [&] { handler->onFDIsSet(fd); });
        }
        Linux::IEventHandler* handler;
        CallRecord& record;
        const std::function<void()>& after;
        bool live = true;
    };
    struct TimerEntry : dax::platform::HostTimerHandler {
        TimerEntry(Linux::ITimerHandler* h, CallRecord& r, const std::function<void()>& a)
            : handler(h), record(r), after(a)
        {
        }
        void onHostTimer() override
        {
            if (live)
                timed(record, after, [&] { handler->onTimer(); });
        }
        Linux::ITimerHandler* handler;
        CallRecord& record;
        const std::function<void()>& after;
        bool live = true;
    };
    std::vector<std::unique_ptr<FdEntry>> fdEntries;
    std::vector<std::unique_ptr<TimerEntry>> timerEntries;
};

using daxtest::openDescriptors;
using daxtest::threadCount;
using daxtest::threadCountDownTo;

} // namespace editortest
