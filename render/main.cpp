// varnelle-render: the command-line host of the plug-in.
//
// For now it runs the framework's self-check; rendering audio through the
// plug-in bundle is added once the plug-in can process audio.
#include "Platform/Clock.h"

#include <cstdio>
#include <cstring>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: varnelle-render --self-check\n"
                 "  --self-check   run the framework's start-up checks and report\n");
    return 2;
}

int selfCheck()
{
    double t0 = dax::platform::monotonicSeconds();
    int failures = 0;
    auto check = [&](const char* what, bool ok) {
        std::printf("%-40s %s\n", what, ok ? "ok" : "FAILED");
        failures += ok ? 0 : 1;
    };
    check("monotonic clock", dax::platform::monotonicSeconds() >= t0);
    std::printf("self-check %s in %.4f s\n", failures ? "FAILED" : "passed",
                dax::platform::monotonicSeconds() - t0);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--self-check") == 0)
        return selfCheck();
    return usage();
}
