/*
 * Checks how a pool runs jobs on persistent threads: a test adds jobs, starts them through the
 * thread objects, and waits for a result that is either null or an error chain. Small job classes
 * add numbers, fail, count their runs or block on a gate, and those with a result report it
 * through atomics owned by the test. Threads outlive their pool and are parked for a later one, so
 * tests in one process can inherit each other's threads and compare thread counts only relative to
 * an earlier count.
 */
#include "Core/System/WorkerThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Core/System/Log.h"

using namespace dax;

namespace {

// Keeps each console line in memory. The mutex lets one thread write a line while another counts.
class CapturingConsole : public CConsole {
public:
    void clear() override {}
    void writeLine(const char* text) override
    {
        std::lock_guard<std::mutex> g(mutex);
        lines.emplace_back(text);
    }
    // Matches whole lines only, so a message with extra text before or after it is not counted.
    int count(const std::string& line)
    {
        std::lock_guard<std::mutex> g(mutex);
        return int(std::count(lines.begin(), lines.end(), line));
    }

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Swaps in the capturing console and puts the previous sink back on destruction. Tests create it
// outside the pool's scope, so it still captures what is logged while the pool is destroyed.
struct ConsoleScope {
    CapturingConsole console;
    CConsole* previous;
    ConsoleScope() : previous(setConsoleSink(&console)) {}
    ~ConsoleScope() { setConsoleSink(previous); }
};

// Adds up its share of a sum.
class SumJob : public CWorkerThread {
public:
    // The range is half open, from inclusive and to exclusive, so neighbouring jobs can share a
    // boundary. The vector and the total are held by reference and must outlive the run.
    SumJob(const std::vector<int>& data, size_t from, size_t to, std::atomic<long>& total)
        : data_(data), from_(from), to_(to), total_(total) {}
    ErrorChain* run() override
    {
        long s = 0;
        for (size_t i = from_; i < to_; ++i)
            s += data_[i];
        // The sum is built in a local and published with one atomic addition, so jobs do not
        // contend for the total on every element.
        total_ += s;
        return nullptr;
    }

private:
    const std::vector<int>& data_;
    size_t from_, to_;
    std::atomic<long>& total_;
};

class FailJob : public CWorkerThread {
public:
    explicit FailJob(const char* what) : what_(what) {}
    ErrorChain* run() override { return DAX_NEW_ERROR("Job failed: %1.", what_); }

private:
    // Only the pointer is kept, so the text must live until run has built the error; the tests
    // pass string literals.
    const char* what_;
};

// Runs until the test opens its gate.
class GatedJob : public CWorkerThread {
public:
    GatedJob(std::shared_future<void> gate, std::atomic<bool>& done) : gate_(gate), done_(done) {}
    ErrorChain* run() override
    {
        gate_.wait();
        done_ = true;
        return nullptr;
    }

private:
    std::shared_future<void> gate_;
    std::atomic<bool>& done_;
};

// Starts only the threads present at the time of the call; a job added later needs its own start.
void startAll(CWorkerThreadPool& pool)
{
    for (int32_t i = 0; i < pool.threadCount(); ++i)
        pool.threadAt(i)->startJob();
}

std::string chainText(ErrorChain* e)
{
    CString text;
    takeErrorText(text, e);
    return text.c_str();
}

// Counts this process's threads: Linux lists one directory per thread here, and the dot entries
// are skipped. The result is 0 if the directory cannot be opened.
int taskCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

} // namespace

TEST(WorkerThreadPool, RenderWorkerCountRule)
{
    // Up to 21 processors the rows equal a third rounded down, for example 16 / 3 = 5 and 2 / 3 =
    // 0. From 22 on they stay at 8.
    const std::pair<int32_t, int32_t> rows[] = {
        {-1, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {6, 2}, {8, 2},
        {12, 4}, {16, 5}, {21, 7}, {22, 8}, {24, 8}, {64, 8}, {256, 8},
    };
    for (auto [processors, workers] : rows)
        EXPECT_EQ(renderWorkerCount(processors), workers) << processors << " processors";
}

TEST(WorkerThreadPool, EmptyPoolReturnsAtOnce)
{
    CWorkerThreadPool pool;
    EXPECT_EQ(pool.waitForWorkers(true), nullptr);
    EXPECT_EQ(pool.waitForWorkers(false), nullptr);
}

TEST(WorkerThreadPool, JobsSplitTheWorkWithTheCaller)
{
    std::vector<int> data(100000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = int(i % 1000);
    // The 100000 values are 100 runs of 0 to 999, and each run adds up to 499500.
    const long expected = 100 * 499500L;
    for (int round = 0; round < 20; ++round) {
        std::atomic<long> total{0};
        {
            CWorkerThreadPool pool;
            // Five equal shares of 20000: the four jobs cover 0 to 80000 and the caller takes the
            // rest, which would include any remainder of the division.
            const size_t jobs = 4, share = data.size() / (jobs + 1);
            for (size_t j = 0; j < jobs; ++j)
                ASSERT_EQ(pool.addThread(new SumJob(data, j * share, (j + 1) * share, total)), nullptr);
            startAll(pool);
            SumJob own(data, jobs * share, data.size(), total); // the caller's share
            own.run();
            EXPECT_EQ(pool.waitForWorkers(true), nullptr);
            EXPECT_EQ(total.load(), expected);
        }
    }
}

TEST(WorkerThreadPool, NextPoolReusesParkedThreadsLastParkedFirst)
{
    std::atomic<long> total{0};
    std::vector<int> data(10, 1);
    CPersistentThread* first[2];
    {
        CWorkerThreadPool pool;
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(pool.addThread(new SumJob(data, 0, 10, total)), nullptr);
        // The thread objects survive this pool, so their addresses can be compared with those the
        // next pool hands out.
        first[0] = pool.threadAt(0);
        first[1] = pool.threadAt(1);
        startAll(pool);
    }
    // Counted once the first pool is gone and its two threads are parked, so an equal count later
    // means both were reused.
    const int tasks = taskCount();
    {
        CWorkerThreadPool pool;
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(pool.addThread(new SumJob(data, 0, 10, total)), nullptr);
        EXPECT_EQ(pool.threadAt(0), first[1]);
        EXPECT_EQ(pool.threadAt(1), first[0]);
        EXPECT_EQ(taskCount(), tasks) << "no thread was created";
        startAll(pool);
        EXPECT_EQ(pool.waitForWorkers(true), nullptr);
    }
    // Four jobs add 10 each. The first pool is never waited for explicitly, so its 20 also show
    // that its destructor lets started jobs finish.
    EXPECT_EQ(total.load(), 40);
}

TEST(WorkerThreadPool, FirstErrorReturnsWhileOtherJobsRun)
{
    std::promise<void> gate;
    std::atomic<bool> slowDone{false};
    ConsoleScope log;
    {
        CWorkerThreadPool pool;
        ASSERT_EQ(pool.addThread(new GatedJob(gate.get_future().share(), slowDone)), nullptr);
        ASSERT_EQ(pool.addThread(new FailJob("disk")), nullptr);
        startAll(pool);
        ErrorChain* e = pool.waitForWorkers(true);
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(slowDone.load());
        // Searching backwards from position 0 can only match at the start, so this tests the
        // prefix and leaves the rest of the chain's text open.
        EXPECT_EQ(chainText(e).rfind("Job failed: disk.\n", 0), 0u);
        // The gate must open before the pool's scope ends, because the destructor waits for the
        // gated job and would otherwise block forever.
        gate.set_value();
    }
    EXPECT_TRUE(slowDone.load()) << "destroying the pool waits for the running job";
    EXPECT_EQ(log.console.count("Job failed: disk."), 0) << "a returned error is not logged again";
}

TEST(WorkerThreadPool, WithoutFlagEachErrorIsLoggedOnce)
{
    ConsoleScope log;
    {
        CWorkerThreadPool pool;
        ASSERT_EQ(pool.addThread(new FailJob("one")), nullptr);
        ASSERT_EQ(pool.addThread(new FailJob("two")), nullptr);
        std::atomic<long> total{0};
        std::vector<int> data(5, 2);
        ASSERT_EQ(pool.addThread(new SumJob(data, 0, 5, total)), nullptr);
        startAll(pool);
        EXPECT_EQ(pool.waitForWorkers(false), nullptr);
        // The second wait must not report the same failures again: the counts below stay at one
        // line per failed job.
        EXPECT_EQ(pool.waitForWorkers(false), nullptr);
        EXPECT_EQ(total.load(), 10);
    }
    EXPECT_EQ(log.console.count("Job failed: one."), 1);
    EXPECT_EQ(log.console.count("Job failed: two."), 1);
}

TEST(WorkerThreadPool, JobNeverStartedIsDeletedWithThePool)
{
    std::atomic<long> total{0};
    std::vector<int> data(5, 1);
    CWorkerThreadPool pool;
    ASSERT_EQ(pool.addThread(new SumJob(data, 0, 5, total)), nullptr);
    // The job was added but never started, so there is nothing to wait for and the call returns
    // without an error.
    EXPECT_EQ(pool.waitForWorkers(true), nullptr);
    pool.releaseWorkers();
    EXPECT_EQ(pool.threadCount(), 0);
    EXPECT_EQ(total.load(), 0);
}

TEST(WorkerThreadPool, DeletingParkedThreadsStopsAndJoinsThem)
{
    std::atomic<long> total{0};
    std::vector<int> data(5, 1);
    {
        CWorkerThreadPool pool;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(pool.addThread(new SumJob(data, 0, 5, total)), nullptr);
        startAll(pool);
    }
    const int before = taskCount();
    deleteParkedWorkerThreads();
    // Threads parked by earlier tests may be stopped too, so the count falls by at least the three
    // used here.
    EXPECT_LE(taskCount(), before - 3);
    EXPECT_EQ(total.load(), 15);

    // Pools keep working afterwards, with new threads.
    CWorkerThreadPool pool;
    ASSERT_EQ(pool.addThread(new SumJob(data, 0, 5, total)), nullptr);
    startAll(pool);
    EXPECT_EQ(pool.waitForWorkers(true), nullptr);
    EXPECT_EQ(total.load(), 20);
}

namespace {

// Counts its runs; the first one waits for the test's gate.
class GatedCountingJob : public CWorkerThread {
public:
    GatedCountingJob(std::shared_future<void> gate, std::atomic<int>& runs) : gate_(gate), runs_(runs) {}
    ErrorChain* run() override
    {
        // The run is counted before the wait, so the test can see that the job has begun while it
        // is still blocked. A second run would pass straight through and show up as a count of 2.
        if (runs_++ == 0)
            gate_.wait();
        return nullptr;
    }

private:
    std::shared_future<void> gate_;
    std::atomic<int>& runs_;
};

class CountingJob : public CWorkerThread {
public:
    explicit CountingJob(std::atomic<int>& runs) : runs_(runs) {}
    ErrorChain* run() override
    {
        ++runs_;
        return nullptr;
    }

private:
    std::atomic<int>& runs_;
};

} // namespace

TEST(WorkerThreadPool, AWithdrawnSignalWakesNobody)
{
    std::promise<void> open;
    std::atomic<int> runs{0};
    {
        CWorkerThreadPool pool;
        ASSERT_EQ(pool.addThread(new GatedCountingJob(open.get_future().share(), runs)), nullptr);
        CPersistentThread* t = pool.threadAt(0);
        t->startJob();
        while (runs.load() == 0)
            std::this_thread::yield();
        // The thread is inside its job: a second signal waits, and is taken back.
        t->signal();
        EXPECT_TRUE(t->withdrawSignal());
        // The first withdrawal took the only pending signal, so a second one finds nothing.
        EXPECT_FALSE(t->withdrawSignal());
        open.set_value();
        EXPECT_EQ(pool.waitForWorkers(true), nullptr);
    }
    // Had the signal stayed, the parked thread would have run its job again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(runs.load(), 1);
}

TEST(WorkerThreadPool, EachStartedJobRunsOrIsWithdrawn)
{
    std::atomic<int> runs{0};
    int32_t withdrawn = 0, started = 0;
    for (int round = 0; round < 200; ++round) {
        CWorkerThreadPool pool;
        for (int j = 0; j < 3; ++j)
            ASSERT_EQ(pool.addThread(new CountingJob(runs)), nullptr);
        startAll(pool);
        started += pool.threadCount();
        // Races with the threads waking up, so the split between run and withdrawn jobs differs
        // from round to round; only their sum is fixed, at 200 * 3 = 600.
        withdrawn += pool.withdrawUnstartedJobs();
        EXPECT_EQ(pool.waitForWorkers(true), nullptr);
        // Nothing is left to take back once the wait is over.
        EXPECT_EQ(pool.withdrawUnstartedJobs(), 0);
    }
    EXPECT_EQ(runs.load() + withdrawn, started);
}
