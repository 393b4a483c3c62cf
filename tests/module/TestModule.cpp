// A loadable module built from dax like the plug-in bundle, for the start-up
// and exit tests: loading it runs the start-up sequence, unloading it the
// exit handlers. It keeps the log lines it sees (from its own early static
// initialiser on, so the start-up lines are kept too) and forwards them to
// the loading test once that gives it a sink, which is how the test sees the
// lines written at unload. Its exported functions run small scenarios inside
// the module and answer in text.
#include "Core/App/AppData.h"
#include "Core/App/Application.h"
#include "Core/Streams/Bundle.h"
#include "Core/Objects/ClassInfo.h"
#include "Core/System/Log.h"
#include "Core/Objects/NotifyServer.h"
#include "Core/Objects/Object.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/App/Startup.h"
#include "Core/Memory/StartupSteps.h"
#include "Core/Memory/UpdateNotifier.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#define DAX_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kMaxLines = 128;
constexpr int kLineBytes = 600;

// Plain storage: it outlives every exit handler of the module.
char gLines[kMaxLines][kLineBytes];
int gLineCount = 0;
void (*gForward)(const char*) = nullptr;

class ModuleConsole : public dax::CConsole {
public:
    void clear() override {}
    void writeLine(const char* text) override
    {
        if (gLineCount < kMaxLines)
            std::snprintf(gLines[gLineCount++], kLineBytes, "%s", text);
        if (gForward)
            gForward(text);
    }
};

// Installed before the allocator's release step and removed after
// the benchmark report, the last lines the framework writes.
struct ConsoleInstall {
    ConsoleInstall() { dax::setConsoleSink(&console); }
    ~ConsoleInstall() { dax::setConsoleSink(nullptr); }
    ModuleConsole console;
};
__attribute__((init_priority(dax::kStepConsoleSink))) ConsoleInstall consoleInstall;

// An object of the shared tree that reports its destruction.
class CExitProbe : public dax::CObject {
public:
    void uninit() override
    {
        // What must already be gone and what must still be there.
        dax::writeLogLineF("probe: shared tree destroyed (application %s, stores %s)",
                           dax::theApplication ? "alive" : "ended",
                           dax::isNotifierAlive(&dax::appDataLocal()) ? "alive" : "gone");
        dax::CObject::uninit();
    }
};

std::string text(const dax::CString& s)
{
    return std::string(dax::strConstructNarrowed(s).c_str());
}

std::string takeText(dax::ErrorChain* e)
{
    dax::CString out;
    dax::takeErrorText(out, e);
    return text(out);
}

std::string stateReport()
{
    using namespace dax;
    std::string r;
    CObject* shared = sharedTreeRoot();
    CObject* project = shared ? shared->findObject("project") : nullptr;
    CObject* audio = shared ? shared->findObject("shared::audio") : nullptr;
    const CStringMap::Node* bundleId = buildInfo.find(CString("_bundle-id"));
    r += "app=" + std::to_string(theApplication != nullptr) + "\n";
    r += "tags=" + std::to_string(registeredTagCount()) + "\n";
    r += "project=" + (project ? text(project->getAttrString("app-name")) : std::string("-")) + "\n";
    r += "vendor=" + (project ? text(project->getAttrString("app-vendor")) : std::string("-")) + "\n";
    r += "plugin-tag=" + (audio ? text(audio->getAttrString("plugin-tag")) : std::string("-")) + "\n";
    r += "plugin-template=" + std::to_string(shared && shared->templateExists("plugin")) + "\n";
    r += "project-writable=" + std::to_string(project && !project->readOnly) + "\n";
    r += "project-state=" + std::to_string(project ? int32_t(project->state) : -1) + "\n";
    r += "bundle-path=" + text(bundlePath) + "\n";
    r += "bundle-folder=" + text(bundleFolder) + "\n";
    r += "bundle-id=" + (bundleId ? text(bundleId->value) : std::string("-")) + "\n";
    r += "processors=" + std::to_string(processorCount > 0) + "\n";
    r += "identity=" + text(vendorName) + "|" + text(categoryName) + "|" + text(productName) + "|" +
         text(pluginFormatName) + "\n";
    r += "local-store=" + std::to_string(&appDataLocal() != &appDataGlobal()) + "\n";
    return r;
}

std::string runScenario(const std::string& name)
{
    using namespace dax;
    linkStartupSequence();
    if (name == "state")
        return stateReport();
    if (name == "pool") {
        // What any thread of a host does when it calls in: pooled blocks of
        // several classes, more than a thread's cache keeps, allocated and
        // freed; the calling thread then has a cache of its own.
        void* blocks[600];
        for (size_t n : {24, 200, 1000}) {
            for (void*& b : blocks)
                b = poolAlloc(n);
            for (void* b : blocks)
                freePoolBlock(b);
        }
        return poolThreadCache ? "cached" : "uncached";
    }
    if (name == "refill") {
        // What an instance's set-up and then its audio thread do: the top-up
        // starts the refill thread, and a block ordered on the audio thread
        // is made there.
        freePoolBlock(poolAlloc(3000));
        poolTopUpReserves();
        std::string answer;
        std::thread([&] {
            PoolRealtimeScope audioThread;
            PoolBlockOrder* order = poolPlaceBlockOrder(1 << 20);
            void* block = nullptr;
            for (int i = 0; i < 10000 && !(block = poolOrderedBlock(order)); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            answer = block ? "made" : "not made";
            poolDropBlockOrder(order);
        }).join();
        return answer;
    }
    if (!theApplication)
        return "no application";
    if (name == "shared-again") {
        CObject* before = sharedTreeRoot();
        std::string error = takeText(theApplication->initSharedObject("SharedData.xml"));
        return error + "same-root=" + std::to_string(before == sharedTreeRoot());
    }
    if (name == "init-again")
        return "null=" + std::to_string(theApplication->init() == nullptr);
    if (name == "hooks") {
        wrapperStopHook();
        return "start=" + std::to_string(wrapperStartHook() == nullptr);
    }
    if (name == "root-empty") {
        CObject* root = nullptr;
        std::string error = takeText(theApplication->initRootObject(root, CString()));
        if (!root)
            return "failed: " + error;
        std::string r = "server=" + std::to_string(root->notifyServer != nullptr) +
            " state=" + std::to_string(int32_t(root->state)) + " writable=" + std::to_string(!root->readOnly);
        root->destroy();
        return r;
    }
    if (name == "root-missing") {
        CObject* marker = reinterpret_cast<CObject*>(uintptr_t(0x10));
        CObject* root = marker;
        std::string error = takeText(theApplication->initRootObject(root, "missing-tree.xml"));
        return "untouched=" + std::to_string(root == marker) + "\n" + error;
    }
    if (name == "plugin") {
        // What an instance does: an empty root, then the template named by
        // the shared audio object, required.
        CObject* root = nullptr;
        if (ErrorChain* e = theApplication->initRootObject(root, CString()))
            return takeText(e);
        CObject* audio = root->findObject("shared::audio");
        CObject* plugin = nullptr;
        std::string error = takeText(
            root->createChild(plugin, audio->getAttrString("plugin-tag"), "plugin", true, nullptr, nullptr));
        std::string r = error;
        if (plugin)
            r += "name=" + text(plugin->getFullName()) + " tag=" + text(plugin->tag) +
                 " from-shared=" + std::to_string(plugin->runtimeTemplate == root->findTemplate("plugin"));
        root->destroy();
        return r;
    }
    if (name == "bench") {
        benchCounters[0] = BenchCounter{3, 7000000, 0};
        benchCounters[4] = BenchCounter{1000, 35000000000ull, 123456};
        benchCounters[9] = BenchCounter{0, 99, 99};
        return "set";
    }
    if (name == "probe") {
        // Registered as a table of its own, so the registry owns (and at
        // unload frees) the class information.
        static const ClassTable probeTable[] = {
            {"test:exit-probe", &createObjectOfClass<CExitProbe>, &CObject::initClassInfo},
            {nullptr, nullptr, nullptr},
        };
        freeErrorChain(registerClassTable(probeTable));
        CObject* probe = nullptr;
        std::string error = takeText(sharedTreeRoot()->addChild(probe, "test:exit-probe", "probe", false));
        return error.empty() ? "added" : error;
    }
    return "unknown scenario";
}

} // namespace

DAX_TEST_EXPORT int daxTestLogCount()
{
    return gLineCount;
}

DAX_TEST_EXPORT const char* daxTestLogLine(int i)
{
    return i >= 0 && i < gLineCount ? gLines[i] : "";
}

DAX_TEST_EXPORT void daxTestSetLineSink(void (*sink)(const char*))
{
    gForward = sink;
}

DAX_TEST_EXPORT int daxTestRun(const char* scenario, char* out, int outSize)
{
    std::string r = runScenario(scenario ? scenario : "");
    std::snprintf(out, size_t(outSize), "%s", r.c_str());
    return int(r.size());
}
