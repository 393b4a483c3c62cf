#pragma once
// Registers a test program's own creatable classes (a static table of its
// own, ending in an empty entry) after the framework's, once per table and
// process, so that fixture trees naming them load. Called from the test
// program's main thread; the lock only keeps the once-only check sound.
#include "Core/Objects/ClassInfo.h"
#include "Core/System/ErrorChain.h"
#include "Core/ObjectTestSupport.h"

#include <mutex>
#include <set>

namespace daxtest {

inline void registerTestClasses(const dax::ClassTable* table)
{
    static std::mutex mutex;
    static std::set<const dax::ClassTable*> done;
    std::lock_guard<std::mutex> guard(mutex);
    if (!done.insert(table).second)
        return;
    ensureRegistry();
    dax::freeErrorChain(dax::registerClassTable(table));
}

// The fixture's name, once table is registered: for the initialiser of a
// tree base that loads a fixture naming these classes.
inline const char* withTestClasses(const dax::ClassTable* table, const char* fixture)
{
    registerTestClasses(table);
    return fixture;
}

} // namespace daxtest
