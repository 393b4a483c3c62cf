#pragma once
// The framework started for a test, fuzz or benchmark program, once per
// process and on its first thread: what the bundle's start-up sequence does
// in a host, without the bundle (tests, fuzz targets and benchmarks make
// their trees and instances themselves).
//
// Threads: the program's first thread, before any tree is made.
#include "Core/App/Application.h"
#include "Core/Objects/ClassInfo.h"
#include "Core/System/ErrorChain.h"
#include "Core/Objects/Object.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/ResourceTable.h"
#include "registry/ClassTables.h"

namespace daxtest {

// Registers the base class information and the generated tables, and makes
// an empty shared tree, so initialised objects stay writable.
inline void ensureRegistry()
{
    static bool done = [] {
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

// The registry and the product's embedded resources (the fonts, image sets
// and definitions trees load).
inline void registerFramework()
{
    ensureRegistry();
    dax::registerResources(dax::embeddedResourceTable);
}

// registerFramework and the application object an instance asks for. The
// application is not initialised: a program that needs its folders and
// settings calls theApplication->init() itself.
inline void startFramework()
{
    registerFramework();
    if (!dax::theApplication)
        dax::theApplication = new dax::CApplication();
}

} // namespace daxtest
