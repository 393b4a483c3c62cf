#pragma once
// The set-up of the fuzz targets that build object trees: every creatable
// class registered, an empty shared tree, and application data in a folder
// of the run's own (never the user's). Once per process; every target runs
// on one thread.
#include "Core/ClassInfo.h"
#include "Core/ErrorChain.h"
#include "Core/Object.h"
#include "registry/ClassTables.h"

#include <cstdlib>

namespace daxfuzz {

inline void ensureRegistry()
{
    static bool done = [] {
        char folder[] = "/tmp/daxfuzz-XXXXXX";
        if (mkdtemp(folder))
            setenv("XDG_CONFIG_HOME", folder, 1);
        dax::registerBaseClassInfo();
        for (const dax::ClassTable* t : dax::classTables)
            if (dax::ErrorChain* e = dax::registerClassTable(t))
                dax::freeErrorChain(e);
        auto* shared = new dax::CObject();
        shared->setupAsTreeRoot(nullptr);
        dax::setSharedTreeRoot(shared);
        return true;
    }();
    (void)done;
}

} // namespace daxfuzz
