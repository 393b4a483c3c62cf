#pragma once
// The set-up of the fuzz targets that build object trees: every creatable
// class registered, an empty shared tree, and application data in a folder
// of the run's own (never the user's). Once per process; every target runs
// on one thread.
#include "tests/support/Framework.h"

#include <cstdlib>

namespace daxfuzz {

inline void ensureRegistry()
{
    static bool done = [] {
        char folder[] = "/tmp/daxfuzz-XXXXXX";
        if (mkdtemp(folder))
            setenv("XDG_CONFIG_HOME", folder, 1);
        daxtest::ensureRegistry();
        return true;
    }();
    (void)done;
}

} // namespace daxfuzz
