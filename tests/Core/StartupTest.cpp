// Start-up and exit as a host sees them: the test module (dax linked into a
// loadable module, like the plug-in bundle) is loaded with dlopen, which
// runs the start-up sequence, looked into through its exported functions,
// and unloaded with dlclose, which runs the exit handlers in reverse order.
// Loading it a second time in the same process starts everything afresh.
// Under the sanitizer build, anything the unload leaves behind is reported
// as a leak when this program ends.
#include "Core/Memory/PoolAllocator.h"
#include "support/ProcessCounts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> gForwarded;

void collectLine(const char* line)
{
    gForwarded.emplace_back(line);
}

class LoadedModule {
public:
    explicit LoadedModule(const std::string& path) : m_path(path)
    {
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            return;
        m_logCount = reinterpret_cast<int (*)()>(dlsym(m_handle, "daxTestLogCount"));
        m_logLine = reinterpret_cast<const char* (*)(int)>(dlsym(m_handle, "daxTestLogLine"));
        m_setSink = reinterpret_cast<void (*)(void (*)(const char*))>(dlsym(m_handle, "daxTestSetLineSink"));
        m_run = reinterpret_cast<int (*)(const char*, char*, int)>(dlsym(m_handle, "daxTestRun"));
    }
    ~LoadedModule() { unload(); }

    bool loaded() const { return m_handle && m_logCount && m_logLine && m_setSink && m_run; }

    std::vector<std::string> logLines() const
    {
        std::vector<std::string> lines;
        for (int i = 0; i < m_logCount(); ++i)
            lines.emplace_back(m_logLine(i));
        return lines;
    }

    std::string run(const char* scenario)
    {
        char out[4096];
        m_run(scenario, out, sizeof out);
        return out;
    }

    // Unloads the module; returns the lines it logged while its exit
    // handlers ran.
    std::vector<std::string> unload()
    {
        if (!m_handle)
            return {};
        gForwarded.clear();
        m_setSink(&collectLine);
        dlclose(m_handle);
        m_handle = nullptr;
        return gForwarded;
    }

    // True while any copy of the module's file is still mapped.
    bool stillMapped() const
    {
        void* h = dlopen(m_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h)
            dlclose(h);
        return h != nullptr;
    }

private:
    std::string m_path;
    void* m_handle = nullptr;
    int (*m_logCount)() = nullptr;
    const char* (*m_logLine)(int) = nullptr;
    void (*m_setSink)(void (*)(const char*)) = nullptr;
    int (*m_run)(const char*, char*, int) = nullptr;
};

const std::regex kSharedLoadLine(R"(loadXMLData "SharedData\.xml" init time: \d+\.\d{4} s @ \d+\.\d{4} s)");

// The checks every fresh load must pass.
void expectStartedUp(LoadedModule& m)
{
    std::vector<std::string> lines = m.logLines();
    ASSERT_EQ(lines.size(), 2u) << (lines.empty() ? "" : lines.back());
    EXPECT_EQ(lines[0], "Initializing application...");
    EXPECT_TRUE(std::regex_match(lines[1], kSharedLoadLine)) << lines[1];

    std::string state = m.run("state");
    for (const char* expected :
         {"app=1\n", "project=Varnelle\n", "vendor=Daxmoor\n", "plugin-tag=plugin\n", "plugin-template=1\n",
          "project-writable=1\n", "project-state=4\n", "bundle-id=com.daxmoor.varnelle\n", "processors=1\n",
          "identity=Daxmoor|Audio Plug-Ins|Varnelle|VST3\n", "local-store=1\n"})
        EXPECT_NE(state.find(expected), std::string::npos) << expected << " in\n" << state;
    EXPECT_EQ(state.find("tags=0\n"), std::string::npos) << state;
}

} // namespace

TEST(Startup, LoadStartsTheApplicationAndUnloadEndsItInReverseOrder)
{
    LoadedModule m(DAX_TEST_MODULE_PATH);
    ASSERT_TRUE(m.loaded()) << dlerror();
    expectStartedUp(m);

    // The shared tree exists once; roots come from the application.
    std::string again = m.run("shared-again");
    EXPECT_NE(again.find("Shared object already exists."), std::string::npos) << again;
    EXPECT_NE(again.find("same-root=1"), std::string::npos) << again;
    EXPECT_EQ(m.run("root-empty"), "server=1 state=3 writable=1");
    std::string missing = m.run("root-missing");
    EXPECT_EQ(missing.rfind("untouched=1\n", 0), 0u) << missing;
    EXPECT_NE(missing.find("missing-tree.xml"), std::string::npos) << missing;
    EXPECT_EQ(m.run("plugin"), "name=plugin tag=core:object from-shared=1");
    EXPECT_EQ(m.run("hooks"), "start=1");

    // A second init logs its failures (tables registered twice, shared tree
    // there already) and still succeeds.
    size_t before = m.logLines().size();
    EXPECT_EQ(m.run("init-again"), "null=1");
    EXPECT_GT(m.logLines().size(), before + 1);

    ASSERT_EQ(m.run("bench"), "set");
    ASSERT_EQ(m.run("probe"), "added");
    std::vector<std::string> exit = m.unload();
    // The application ends first, the shared tree goes later, the benchmark
    // report (last counter first, idle counters silent) comes after both.
    const std::vector<std::string> expected = {
        "Finalizing application...",
        "probe: shared tree destroyed (application ended, stores alive)",
        "BENCH 4: 10000.0 msec,    1000 calls, 10.00000000 ms/call, 35000000 tk/call, peak 123456 tk",
        "BENCH 0:    2.0 msec,       3 calls, 0.66666667 ms/call, 2333333 tk/call, peak    0 tk",
    };
    EXPECT_EQ(exit, expected);
    EXPECT_FALSE(m.stillMapped());

    // Loaded again in the same process, everything starts afresh.
    LoadedModule second(DAX_TEST_MODULE_PATH);
    ASSERT_TRUE(second.loaded()) << dlerror();
    expectStartedUp(second);
    EXPECT_EQ(second.run("plugin"), "name=plugin tag=core:object from-shared=1");
    EXPECT_EQ(second.unload(), std::vector<std::string>{"Finalizing application..."});
}

TEST(Startup, ModuleInsideABundleFindsTheFolderThatHoldsTheBundle)
{
    daxtest::TempFolder folder;
    const std::string contents = folder / "VST3/Varnelle.vst3/Contents/x86_64-linux";
    std::filesystem::create_directories(contents);
    const std::string module = contents + "/Varnelle.so";
    std::filesystem::copy_file(DAX_TEST_MODULE_PATH, module);

    LoadedModule m(module);
    ASSERT_TRUE(m.loaded()) << dlerror();
    expectStartedUp(m);
    std::string state = m.run("state");
    EXPECT_NE(state.find("bundle-path=" + folder.path() + "/VST3/Varnelle.vst3\n"), std::string::npos) << state;
    EXPECT_NE(state.find("bundle-folder=" + folder.path() + "/VST3/\n"), std::string::npos) << state;
}

TEST(Startup, ModuleOutsideABundleHasNoBundleFolder)
{
    LoadedModule m(DAX_TEST_MODULE_PATH);
    ASSERT_TRUE(m.loaded()) << dlerror();
    std::string state = m.run("state");
    EXPECT_NE(state.find("bundle-path=\n"), std::string::npos) << state;
    EXPECT_NE(state.find("bundle-folder=\n"), std::string::npos) << state;
}

// Host threads that call into the module get caches of pooled blocks there.
// One ends while the module is loaded and gives its cache back; the other
// outlives the unload and ends only afterwards. The unload must neither keep
// the module mapped for it nor leave anything behind that runs at its exit: a
// thread-exit handler left registered would jump into unmapped code.
TEST(Startup, HostThreadsThatCalledInMayEndBeforeOrAfterTheUnload)
{
    // The module's pool reads the same environment as this program's.
    const std::string expected = dax::poolPassesThrough() ? "uncached" : "cached";
    for (int load = 0; load < 2; ++load) {
        LoadedModule m(DAX_TEST_MODULE_PATH);
        ASSERT_TRUE(m.loaded()) << dlerror();
        std::string early;
        std::thread([&] { early = m.run("pool"); }).join();
        EXPECT_EQ(early, expected);

        std::mutex mutex;
        std::condition_variable changed;
        std::string late;
        bool unloaded = false;
        std::thread outliving([&] {
            std::string answer = m.run("pool");
            std::unique_lock<std::mutex> lock(mutex);
            late = answer;
            changed.notify_all();
            changed.wait(lock, [&] { return unloaded; });
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return !late.empty(); });
        }
        EXPECT_EQ(late, expected);
        EXPECT_EQ(m.run("pool"), expected);
        m.unload();
        EXPECT_FALSE(m.stillMapped());
        {
            std::lock_guard<std::mutex> lock(mutex);
            unloaded = true;
        }
        changed.notify_all();
        outliving.join();
    }
}

// The pooled allocator's refill thread is module code: it starts at an
// instance's first set-up, never at load, there is only ever one, and the
// unload joins it, so the module goes and leaves no thread behind that
// would run in unmapped code. The refill thread is told by its name, so a
// thread of an earlier test that is still ending is not taken for it.
TEST(Startup, TheRefillThreadStartsAtTheFirstSetUpAndEndsWithTheModule)
{
    const int refillThreads = dax::poolPassesThrough() ? 0 : 1;
    const auto refills = [] { return daxtest::threadsNamed("pool-refill"); };
    // This program's own pool may have a refill thread of its own.
    const int refillsBefore = refills();
    const int before = daxtest::threadCount();
    for (int load = 0; load < 2; ++load) {
        LoadedModule m(DAX_TEST_MODULE_PATH);
        ASSERT_TRUE(m.loaded()) << dlerror();
        EXPECT_LE(daxtest::threadCountDownTo(before), before) << "load " << load;
        EXPECT_EQ(refills(), refillsBefore) << "load " << load;
        for (int setUp = 0; setUp < 2; ++setUp) {
            EXPECT_EQ(m.run("refill"), "made") << "load " << load;
            EXPECT_EQ(refills(), refillsBefore + refillThreads) << "load " << load;
        }
        m.unload();
        EXPECT_FALSE(m.stillMapped());
        EXPECT_EQ(daxtest::countDownTo(refillsBefore, refills), refillsBefore) << "load " << load;
        EXPECT_LE(daxtest::threadCountDownTo(before), before) << "load " << load;
    }
}
