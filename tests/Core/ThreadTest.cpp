/*
 * Runs real threads through CThread and checks start, signal, stop, restart, names, priority and
 * the logging of errors. FnThread takes its body as a function, so a test scripts what the thread
 * does; idleBody just waits until a stop makes waitSignal return false. Results come back through
 * atomics or a locked console. stopThread returns after the body has ended, so values read after
 * it are final.
 */
#include "Core/System/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <sched.h>
#include <string>
#include <vector>

#include "Core/System/Log.h"

using namespace dax;

namespace {

// A thread whose body is a function of the test.
class FnThread : public CThread {
public:
    explicit FnThread(std::function<ErrorChain*(FnThread&)> body) : body_(std::move(body)) {}
    FnThread(const CString& name, std::function<ErrorChain*(FnThread&)> body)
        : CThread(name), body_(std::move(body)) {}
    // The thread must end here, while body_ still exists; when the base destructor runs, body_ and
    // this run override are already gone.
    ~FnThread() override { stopThread(); }
    ErrorChain* run() override { return body_(*this); }

private:
    std::function<ErrorChain*(FnThread&)> body_;
};

// Waits for signals until stopped.
ErrorChain* idleBody(FnThread& t)
{
    while (t.waitSignal()) {
    }
    return nullptr;
}

std::string chainText(ErrorChain* e)
{
    CString text;
    takeErrorText(text, e);
    return text.c_str();
}

class CapturingConsole : public CConsole {
public:
    void clear() override {}
    void writeLine(const char* text) override
    {
        std::lock_guard<std::mutex> g(mutex);
        lines.emplace_back(text);
    }
    // Hands out a copy made under the lock, so the caller can search it without holding up or
    // racing a writer.
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> g(mutex);
        return lines;
    }

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

} // namespace

TEST(Thread, SecondStartFailsAndLeavesFirstRunning)
{
    FnThread t(idleBody);
    ASSERT_EQ(t.runThread(false), nullptr);
    pthread_t first = t.handle();
    ErrorChain* e = t.runThread(false);
    ASSERT_NE(e, nullptr);
    // Searching backwards from position 0 can match only at the start, so this tests the first
    // line and allows more lines after it.
    EXPECT_EQ(chainText(e).rfind("Thread is already running.\n", 0), 0u);
    EXPECT_TRUE(t.isRunning());
    EXPECT_TRUE(pthread_equal(first, t.handle()));
    t.stopThread();
    EXPECT_FALSE(t.isRunning());
}

TEST(Thread, StopWithoutStartDoesNothing)
{
    FnThread t(idleBody);
    t.stopThread();
    EXPECT_FALSE(t.isRunning());
    EXPECT_FALSE(t.isStopRequested());
}

// Two signals sent before the thread waits are both consumed by its first
// wait: its second wait then sees only the stop.
TEST(Thread, EarlySignalsAreKeptAndMergeIntoOneWait)
{
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> firstWait{-1}, secondWait{-1};
    FnThread t([&](FnThread& self) -> ErrorChain* {
        // The gate holds the thread back until both signals are sent; otherwise the first wait
        // could return between them and the second signal would wake the second wait.
        opened.wait();
        firstWait = self.waitSignal();
        secondWait = self.waitSignal();
        return nullptr;
    });
    ASSERT_EQ(t.runThread(false), nullptr);
    t.signal();
    t.signal();
    gate.set_value();
    // The stop may be requested only after the first wait has returned, or that wait might see the
    // stop instead of the signals.
    while (firstWait.load() < 0)
        sched_yield();
    t.stopThread();
    EXPECT_EQ(firstWait.load(), 1);
    EXPECT_EQ(secondWait.load(), 0);
}

TEST(Thread, CanRunAgainAfterStop)
{
    std::atomic<int> runs{0};
    FnThread t([&](FnThread& self) -> ErrorChain* {
        ++runs;
        return idleBody(self);
    });
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(t.runThread(false), nullptr);
        t.stopThread();
    }
    EXPECT_EQ(runs.load(), 3);
}

TEST(Thread, NameIsRegisteredWhileRunning)
{
    FnThread t(CString("meter-feed"), idleBody);
    ASSERT_EQ(t.runThread(false), nullptr);
    // Kept for the lookup after the stop, which shows that the name goes away with the thread.
    pthread_t h = t.handle();
    EXPECT_STREQ(getThreadName(h).c_str(), "meter-feed");
    EXPECT_TRUE(getThreadName(pthread_self()).isEmpty());
    t.stopThread();
    EXPECT_TRUE(getThreadName(h).isEmpty());

    FnThread unnamed(idleBody);
    ASSERT_EQ(unnamed.runThread(false), nullptr);
    EXPECT_TRUE(getThreadName(unnamed.handle()).isEmpty());
}

// Without the privilege for real-time scheduling the thread still runs, with
// the default policy.
TEST(Thread, HighPriorityStartsWithOrWithoutPrivilege)
{
    std::atomic<int> policy{-1};
    FnThread t([&](FnThread& self) -> ErrorChain* {
        sched_param p;
        int pol;
        // Asked from inside the thread, since this is the policy it really got: SCHED_RR if
        // granted, SCHED_OTHER if not.
        pthread_getschedparam(pthread_self(), &pol, &p);
        policy = pol;
        return idleBody(self);
    });
    ASSERT_EQ(t.runThread(true), nullptr);
    while (policy.load() < 0)
        sched_yield();
    EXPECT_TRUE(policy.load() == SCHED_RR || policy.load() == SCHED_OTHER) << policy.load();
    t.stopThread();
}

TEST(Thread, ErrorOfBodyIsLogged)
{
    CapturingConsole console;
    // The console is declared outside the block so that it outlives the thread writing to it, and
    // the previous sink is back in place before the console goes out of scope.
    CConsole* previous = setConsoleSink(&console);
    {
        FnThread t([](FnThread&) -> ErrorChain* { return DAX_NEW_ERROR("Body failed with %1.", "code 7"); });
        ASSERT_EQ(t.runThread(false), nullptr);
        t.stopThread();
    }
    setConsoleSink(previous);
    auto lines = console.snapshot();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("Body failed with code 7.")), 1);
}
