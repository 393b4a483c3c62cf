#include "Platform/HostLoop.h"
#include "Platform/HostLoopPump.h"
#include "Platform/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace dax::platform;

namespace {

struct PipeWatch : HostFdHandler {
    PipeWatch() { EXPECT_EQ(::pipe(fds), 0); }
    ~PipeWatch() override
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void onFdReady(int fd) override
    {
        char c;
        if (::read(fd, &c, 1) == 1)
            seen.push_back(c);
        if (loop && removeSelf)
            loop->removeFdWatch(this);
    }
    void write(char c) { ASSERT_EQ(::write(fds[1], &c, 1), 1); }
    int fds[2];
    std::vector<char> seen;
    PollHostLoop* loop = nullptr;
    bool removeSelf = false;
};

struct Counter : HostTimerHandler {
    void onHostTimer() override { ++ticks; }
    int ticks = 0;
};

// Attaches the main-thread loop to a poll loop for one test and leaves it
// headless again afterwards.
struct AttachedLoop {
    AttachedLoop()
    {
        mainLoop().runUntilIdle();
        attached = attachMainLoopToHost(&host);
    }
    ~AttachedLoop()
    {
        detachMainLoopFromHost(&host);
        mainLoop().runUntilIdle();
    }
    PollHostLoop host;
    bool attached = false;
};

} // namespace

TEST(PollHostLoop, DispatchesReadableDescriptorsAndRepeatingTimers)
{
    PollHostLoop loop;
    PipeWatch watch;
    Counter timer;
    ASSERT_TRUE(loop.addFdWatch(watch.fds[0], &watch));
    ASSERT_TRUE(loop.addTimer(&timer, 5));
    EXPECT_FALSE(loop.addFdWatch(-1, &watch));
    watch.write('x');
    EXPECT_TRUE(loop.runUntil([&] { return watch.seen.size() == 1 && timer.ticks >= 3; }, 2000));
    EXPECT_EQ(watch.seen, std::vector<char> {'x'});
    loop.removeTimer(&timer);
    const int ticks = timer.ticks;
    loop.runFor(20);
    EXPECT_EQ(timer.ticks, ticks);
}

TEST(PollHostLoop, AHandlerMayRemoveItselfAndOthersDuringAPass)
{
    PollHostLoop loop;
    PipeWatch a, b;
    a.loop = &loop;
    a.removeSelf = true;
    loop.addFdWatch(a.fds[0], &a);
    loop.addFdWatch(b.fds[0], &b);
    a.write('1');
    a.write('2');
    b.write('3');
    loop.runFor(10);
    EXPECT_EQ(a.seen, std::vector<char> {'1'});
    EXPECT_EQ(b.seen, std::vector<char> {'3'});
    EXPECT_EQ(loop.watchCount(), 1u);
}

// Posts from another thread wake the host loop through the eventfd and run
// on the thread that runs the host loop, in the order posted.
TEST(HostLoopPump, PostsFromAWorkerRunOnTheHostLoopThread)
{
    AttachedLoop t;
    ASSERT_TRUE(t.attached);
    EXPECT_EQ(mainLoopHost(), &t.host);
    EXPECT_EQ(t.host.watchCount(), 2u);
    struct Record {
        std::vector<uint64_t> args;
        std::vector<bool> onLoop;
    } record;
    std::thread([&] {
        for (uint64_t i = 0; i < 50; ++i)
            mainLoop().post(
                [](void* ctx, uint64_t arg) {
                    auto* r = static_cast<Record*>(ctx);
                    r->args.push_back(arg);
                    r->onLoop.push_back(mainLoop().isLoopThread());
                },
                &record, i);
    }).join();
    ASSERT_TRUE(t.host.runUntil([&] { return record.args.size() == 50; }, 5000));
    for (uint64_t i = 0; i < 50; ++i)
        EXPECT_EQ(record.args[i], i);
    for (bool b : record.onLoop)
        EXPECT_TRUE(b);
}

// The loop's timers fire from the timerfd armed at the next deadline: no
// host timer and no hand pumping.
TEST(HostLoopPump, TimersFireThroughTheTimerDescriptor)
{
    AttachedLoop t;
    ASSERT_TRUE(t.attached);
    EXPECT_EQ(t.host.timerCount(), 0u);
    int fired = 0;
    uint64_t id = 0;
    ASSERT_EQ(mainLoop().installTimer(
                  0.01, 0.01, [](void* ctx) { ++*static_cast<int*>(ctx); }, &fired, id),
        0);
    EXPECT_TRUE(t.host.runUntil([&] { return fired >= 3; }, 5000));
    mainLoop().removeTimer(id);
    // The descriptor is re-armed after each pass; with no timer left it stays
    // quiet.
    t.host.runFor(30);
    const int after = fired;
    t.host.runFor(30);
    EXPECT_EQ(fired, after);
}

// Two editors in one host: the pump lives in the first loop and moves to the
// second when the first leaves; work posted meanwhile is not lost.
TEST(HostLoopPump, MovesToTheNextHostLoopWhenTheFirstLeaves)
{
    mainLoop().runUntilIdle();
    PollHostLoop first, second;
    ASSERT_TRUE(attachMainLoopToHost(&first));
    ASSERT_TRUE(attachMainLoopToHost(&second));
    EXPECT_EQ(second.watchCount(), 0u);
    detachMainLoopFromHost(&first);
    EXPECT_EQ(first.watchCount(), 0u);
    EXPECT_EQ(second.watchCount(), 2u);
    EXPECT_EQ(mainLoopHost(), &second);
    bool ran = false;
    mainLoop().post([](void* ctx, uint64_t) { *static_cast<bool*>(ctx) = true; }, &ran, 0);
    EXPECT_TRUE(second.runUntil([&] { return ran; }, 2000));
    detachMainLoopFromHost(&second);
    EXPECT_EQ(mainLoopHost(), nullptr);
    // Headless again: a post waits for a hand pump.
    ran = false;
    mainLoop().post([](void* ctx, uint64_t) { *static_cast<bool*>(ctx) = true; }, &ran, 0);
    second.runFor(10);
    EXPECT_FALSE(ran);
    mainLoop().runUntilIdle();
    EXPECT_TRUE(ran);
}
