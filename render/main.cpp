// varnelle-render: the command-line host of the plug-in.
//
// For now it runs the framework's self-check: the framework starts as the
// plug-in does when a host loads it (the start-up sequence and the bootstrap
// run before main), the self-check reports what start-up built, makes and
// tears down an instance tree, and the exit handlers tear everything down
// when the program ends. Rendering audio through the plug-in bundle is added
// once the plug-in can process audio.
#include "Core/Application.h"
#include "Core/ErrorChain.h"
#include "Core/Log.h"
#include "Core/Object.h"
#include "Core/Startup.h"
#include "Core/StartupSteps.h"
#include "Platform/Clock.h"

#include <cstdio>
#include <cstring>

namespace {

// Keeps the log lines written from start-up on (the bootstrap runs before
// main), so the self-check can show them. Plain storage: it outlives every
// exit handler.
constexpr int kMaxLines = 64;
constexpr int kLineBytes = 1300;
char gLines[kMaxLines][kLineBytes];
int gLineCount = 0;
bool gEcho = false;

class StartupConsole : public dax::CConsole {
public:
    void clear() override {}
    void writeLine(const char* text) override
    {
        if (gEcho)
            std::printf("log: %s\n", text);
        else if (gLineCount < kMaxLines)
            std::snprintf(gLines[gLineCount++], kLineBytes, "%s", text);
    }
};

// Installed right after the allocator, before the bootstrap; removed at the
// very end of the exit sequence.
struct ConsoleInstall {
    ConsoleInstall() { dax::setConsoleSink(&console); }
    ~ConsoleInstall() { dax::setConsoleSink(nullptr); }
    StartupConsole console;
};
__attribute__((init_priority(dax::kStepConsoleSink))) ConsoleInstall consoleInstall;

int usage()
{
    std::fprintf(stderr,
                 "usage: varnelle-render --self-check\n"
                 "  --self-check   start the framework, report what start-up built, exit\n");
    return 2;
}

const char* narrow(const dax::CString& s, dax::CString& holder)
{
    holder = dax::strConstructNarrowed(s);
    return holder.c_str();
}

int selfCheck()
{
    using namespace dax;
    double t0 = platform::monotonicSeconds();
    int failures = 0;
    auto check = [&](const char* what, bool ok) {
        std::printf("%-40s %s\n", what, ok ? "ok" : "FAILED");
        failures += ok ? 0 : 1;
    };

    std::printf("start-up log:\n");
    for (int i = 0; i < gLineCount; ++i)
        std::printf("  %s\n", gLines[i]);
    gEcho = true;

    CObject* shared = sharedTreeRoot();
    CObject* project = shared ? shared->findObject("project") : nullptr;
    check("monotonic clock", platform::monotonicSeconds() >= t0);
    check("application object", theApplication != nullptr);
    check("class registry", registeredTagCount() > 0);
    check("shared definitions (SharedData.xml)", project != nullptr);
    check("run-time template \"plugin\"", shared && shared->templateExists("plugin"));
    if (project) {
        CString a, b, c;
        std::printf("product: %s %s by %s\n", narrow(project->getAttrString("app-name"), a),
                    narrow(project->getAttrString("app-version"), b), narrow(project->getAttrString("app-vendor"), c));
    }

    // What an instance does at initialisation: a root of its own, then the
    // template named by the shared audio object.
    bool instanceOk = false;
    if (theApplication) {
        CObject* root = nullptr;
        ErrorChain* e = theApplication->initRootObject(root, CString());
        if (!e) {
            CObject* audio = root->findObject("shared::audio");
            CObject* plugin = nullptr;
            e = audio ? root->createChild(plugin, audio->getAttrString("plugin-tag"), "plugin", true, nullptr, nullptr)
                      : DAX_NEW_ERROR("@daxstr_selfCheck_NoAudio Shared object 'audio' is missing.");
            instanceOk = !e && plugin;
            root->destroy();
        }
        if (e) {
            CString holder;
            std::printf("%s", narrow(errorChainText(e), holder));
            freeErrorChain(e);
        }
    }
    check("instance tree from the plugin template", instanceOk);

    std::printf("self-check %s in %.4f s (%.4f s since load)\n", failures ? "FAILED" : "passed",
                platform::monotonicSeconds() - t0, secondsSinceLoad());
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The framework starts before main, as it does when a host loads the
    // plug-in.
    dax::linkStartupSequence();
    if (argc == 2 && std::strcmp(argv[1], "--self-check") == 0)
        return selfCheck();
    return usage();
}
