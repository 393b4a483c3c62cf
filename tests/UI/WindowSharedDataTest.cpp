#include "UITestSupport.h"

#include "Platform/Headless/HeadlessWindow.h"
#include "support/ErrorText.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace dax;
using daxtest::EditorTree;

namespace {

// Events of the headless desktop that record their number when sent, and
// may run a nested pump while they are sent.
struct Pumped {
    CWindowSharedData* shared = nullptr;
    std::vector<int> sent;
    std::vector<bool> nestedResults;
    bool nest = false;

    static void dispatch(void* context, uint64_t arg)
    {
        auto* p = static_cast<Pumped*>(context);
        p->sent.push_back(int(arg));
        if (p->nest)
            p->nestedResults.push_back(p->shared->pumpEvents(false, 5));
    }
    platform::DesktopEvent event(int n) { return platform::DesktopEvent{&Pumped::dispatch, this, uint64_t(n)}; }
};

} // namespace

TEST(WindowSharedData, BindsItsCloserAndOpenerAndSetsTheClock)
{
    EditorTree t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_NE(t.shared, nullptr);
    EXPECT_EQ(t.shared->windowCloser.resolve(), t.find("ui.window-shared-data.window-closer"));
    EXPECT_EQ(t.shared->windowOpener.resolve(), t.find("ui.window-shared-data.window-opener"));
    EXPECT_EQ(t.shared->inputRouter.capturedButton, 63);
    EXPECT_EQ(t.shared->popupCounter, 0);
    EXPECT_EQ(t.shared->sharedClock, 0.0);
    // Seconds since start on the loop's clock.
    t.clock.advance(2.5);
    EXPECT_EQ(t.shared->updateClock(), 2.5);
    EXPECT_EQ(t.shared->sharedClock, 2.5);
}

TEST(WindowSharedData, ClockOfTheMonotonicLoopCountsFromTheStart)
{
    EditorTree t;
    platform::mainLoop().setClock(nullptr);
    const double first = t.shared->updateClock();
    EXPECT_GT(first, 0.0);
    EXPECT_GE(t.shared->updateClock(), first);
    platform::mainLoop().setClock(&t.clock);
}

// Up to n waiting events are sent; with nothing waiting and no wait the call
// returns at once. No window has registered, so no window is open.
TEST(WindowSharedData, PumpSendsUpToTheGivenNumberOfWaitingEvents)
{
    struct Case {
        int waiting;
        bool wait;
        int32_t maxEvents;
        int sent;
    };
    const Case cases[] = {
        {0, false, 10, 0}, {3, false, 2, 2}, {3, false, 10, 3}, {3, true, 2, 2}, {3, true, 0, 0}, {1, true, 10, 1},
    };
    for (const Case& c : cases) {
        EditorTree t;
        Pumped p;
        p.shared = t.shared;
        for (int i = 0; i < c.waiting; ++i)
            t.desktop.injectEvent(p.event(i));
        EXPECT_FALSE(t.shared->pumpEvents(c.wait, c.maxEvents));
        EXPECT_EQ(int(p.sent.size()), c.sent) << c.waiting << " waiting, n " << c.maxEvents;
        EXPECT_EQ(int(t.desktop.waitingEventCount()), c.waiting - c.sent);
        EXPECT_FALSE(t.shared->isPumping);
    }
}

// A pump called while an event of an earlier pump is being sent returns true
// at once and takes nothing.
TEST(WindowSharedData, NestedPumpReturnsTrueAtOnce)
{
    EditorTree t;
    Pumped p;
    p.shared = t.shared;
    p.nest = true;
    for (int i = 0; i < 3; ++i)
        t.desktop.injectEvent(p.event(i));
    EXPECT_FALSE(t.shared->pumpEvents(false, 1));
    EXPECT_EQ(p.sent, std::vector<int>{0});
    EXPECT_EQ(p.nestedResults, std::vector<bool>{true});
    EXPECT_EQ(t.desktop.waitingEventCount(), 2u);
}

// With wait the pump blocks until another thread injects an event; a wait
// that ends without one returns false.
TEST(WindowSharedData, WaitingPumpBlocksUntilAnEventArrives)
{
    EditorTree t;
    Pumped p;
    p.shared = t.shared;
    std::atomic<bool> returned{false};
    std::atomic<bool> returnedBeforeInjection{false};
    std::thread injector([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        returnedBeforeInjection = returned.load();
        t.desktop.injectEvent(p.event(7));
    });
    EXPECT_FALSE(t.shared->pumpEvents(true, 10));
    returned = true;
    injector.join();
    EXPECT_FALSE(returnedBeforeInjection.load());
    EXPECT_EQ(p.sent, std::vector<int>{7});

    std::thread interrupter([&] { t.desktop.interruptWait(); });
    EXPECT_FALSE(t.shared->pumpEvents(true, 10));
    interrupter.join();
    EXPECT_EQ(p.sent, std::vector<int>{7});
}

// Windows are listed once each in registration order; losing the main
// window clears it, and only a main window of its own asks the back end to
// end the program, which a back end inside a host ignores.
TEST(WindowSharedData, WindowListAndTheEndOfTheMainWindow)
{
    struct Case {
        WindowEmbedding embedding;
        bool insideHost;
        int32_t quits;
        size_t quitCalls;
    };
    const Case cases[] = {
        {WindowEmbedding::kOwnWindow, false, 1, 1},
        {WindowEmbedding::kOwnWindow, true, 0, 1},
        {WindowEmbedding::kEmbedded, false, 0, 0},
    };
    for (const Case& c : cases) {
        EditorTree t;
        platform::HeadlessWindowBackend backend;
        backend.isInsideHost = c.insideHost;
        platform::setWindowBackend(&backend);
        CObject* main = t.find("ui.window");
        CObject* other = t.find("ui.window-shared-data.window-closer");
        ASSERT_TRUE(main && other);
        EXPECT_EQ(t.shared->registerWindow(main), nullptr);
        EXPECT_EQ(t.shared->registerWindow(other), nullptr);
        t.shared->setMainWindow(main);
        ASSERT_EQ(t.shared->windows.count(), 2);
        EXPECT_EQ(daxtest::str(t.shared->windows[0]), "ui.window");
        EXPECT_EQ(t.shared->getMainWindow(), main);

        // Another window going leaves the main window alone.
        EXPECT_EQ(t.shared->unregisterWindow(other, WindowEmbedding::kOwnWindow), nullptr);
        EXPECT_EQ(t.shared->windows.count(), 1);
        EXPECT_EQ(t.shared->getMainWindow(), main);
        EXPECT_TRUE(backend.calls.empty());

        EXPECT_EQ(t.shared->unregisterWindow(main, c.embedding), nullptr);
        EXPECT_EQ(t.shared->windows.count(), 0);
        EXPECT_EQ(t.shared->getMainWindow(), nullptr);
        EXPECT_TRUE(t.shared->mainWindow.isEmpty());
        EXPECT_EQ(backend.quitRequests, c.quits);
        EXPECT_EQ(backend.calls.size(), c.quitCalls);
        // The process is still here to say so; a second unregistration is harmless.
        EXPECT_EQ(t.shared->unregisterWindow(main, c.embedding), nullptr);
        EXPECT_EQ(backend.quitRequests, c.quits);
        platform::setWindowBackend(nullptr);
    }
}

TEST(WindowSharedData, MainWindowEndsQuietlyWithoutABackend)
{
    EditorTree t;
    platform::setWindowBackend(nullptr);
    CObject* main = t.find("ui.window");
    ASSERT_EQ(t.shared->registerWindow(main), nullptr);
    t.shared->setMainWindow(main);
    EXPECT_EQ(t.shared->unregisterWindow(main, WindowEmbedding::kOwnWindow), nullptr);
    EXPECT_EQ(t.shared->getMainWindow(), nullptr);
}
