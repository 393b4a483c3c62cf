#pragma once
// The wrapper fixture of the fuzz build: the wrapper tests' fixture product
// (tests/Audio/Wrapper/data/definitions/WrapperShared.xml, compiled into the
// fuzz build's seed trees) loaded as the shared tree once per process, and a
// host form of the wrapper that asks nothing of a host. The plug-in state
// target and make_seeds use it; both run on one thread. Instances are owned
// by their caller.
#include "Audio/AudioWrapper.h"
#include "Core/App/Application.h"
#include "Core/Objects/ClassInfo.h"
#include "Core/System/ErrorChain.h"
#include "Core/Objects/Object.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/ResourceTable.h"
#include "fuzz/FuzzRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#ifndef DAX_FUZZ_WRAPPER_TREE
#error "DAX_FUZZ_WRAPPER_TREE names the compiled wrapper fixture (fuzz/CMakeLists.txt)"
#endif

namespace daxfuzz {

// A host that takes every notice and asks for nothing.
class HostlessWrapper : public dax::CAudioWrapper {
public:
    void setHostParamValue(int32_t, double) override { }
    void onProgramChanged() override { }
    void beginHostEdit(int32_t) override { }
    void endHostEdit(int32_t) override { }
};

// Loads the fixture once; the load error ("" on success).
inline const std::string& wrapperFixtureError()
{
    static const std::string error = [] {
        // The wrapper reads and writes application data: into the run's
        // own folder.
        ensureRegistry();
        daxtest::startFramework();
        std::string text;
        if (dax::ErrorChain* e = dax::sharedTreeRoot()->loadXMLData(DAX_FUZZ_WRAPPER_TREE, false)) {
            text = dax::errorChainText(e).c_str();
            dax::freeErrorChain(e);
        }
        return text;
    }();
    return error;
}

// A wrapper made, initialised and post-initialised, or null (error says
// why).
inline HostlessWrapper* makeWrapper(std::string& error)
{
    error = wrapperFixtureError();
    if (!error.empty())
        return nullptr;
    auto* w = new HostlessWrapper();
    if (dax::ErrorChain* e = w->init()) {
        error = dax::errorChainText(e).c_str();
        dax::freeErrorChain(e);
        delete w;
        return nullptr;
    }
    w->postInit();
    return w;
}

} // namespace daxfuzz
