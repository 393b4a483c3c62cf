/*
 * Builds a working wrapper on the shared tree and lets a test drive it as a host would. Instance
 * loads the tree on first use, then creates and initialises a TestWrapper; a failure of either
 * step ends up in its error text, which a test has to check before it uses the wrapper. From there
 * a test names the channels, writes parameters, runs blocks and reads back values, while
 * TestWrapper logs the calls made to the host. The tree is one per program, so an attribute
 * changed through ProjectAttr is seen by everything that uses the tree until the scope ends.
 */
#pragma once
// Set-up of the wrapper tests: the fixture WrapperShared.xml loaded as the
// shared tree, an application object to make instance roots, and a host
// form of the wrapper that records what the wrapper asks of its host.
#include "Audio/AudioEnv.h"
#include "Audio/AudioExtParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioWrapper.h"
#include "Core/App/Application.h"
#include "Core/ObjectTestSupport.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/ResourceTable.h"
#include "support/TestPaths.h"

#include <string>
#include <utility>
#include <vector>

namespace wrappertest {

// Loads the fixture once; the load error ("" on success).
inline const std::string& sharedTreeError()
{
    // The static runs the load on the first call only. Later calls get the same text back, so a
    // failed load is not tried again.
    static const std::string error = [] {
        daxtest::startFramework();
        const std::string path = daxtest::buildDir() + "/tests/definitions/WrapperShared.xml";
        return daxtest::takeText(dax::sharedTreeRoot()->loadXMLData(path.c_str(), false));
    }();
    return error;
}

inline dax::CObject* project()
{
    // Called for its effect: the tree has to be loaded before it is searched. The error text is
    // dropped here.
    sharedTreeError();
    return dax::sharedTreeRoot()->findObject("project");
}

// Sets a project attribute for the scope of the object and puts the old
// text back afterwards.
struct ProjectAttr {
    ProjectAttr(const char* name, const char* value) : name(name)
    {
        // Read before the new value is set, or the destructor would put back the new one. Nested
        // changes of one attribute unwind in reverse order, ending at the first text.
        old = project()->getAttrString(name);
        dax::freeErrorChain(project()->setAttribute(name, value, true));
    }
    ~ProjectAttr() { dax::freeErrorChain(project()->setAttribute(name.c_str(), old, true)); }
    std::string name;
    dax::CString old;
};

class TestWrapper : public dax::CAudioWrapper {
public:
    void setHostParamValue(int32_t index, double value) override { published.emplace_back(index, value); }
    void onProgramChanged() override { ++programChanges; }
    void beginHostEdit(int32_t index) override { edits.push_back("begin " + std::to_string(index)); }
    void endHostEdit(int32_t index) override { edits.push_back("end " + std::to_string(index)); }
    void onLatencyChanged() override
    {
        ++latencyChanges;
        CAudioWrapper::onLatencyChanged();
    }
    void applyParamEvent(const dax::ParamEvent& event) override
    {
        // Logged ahead of the base call, so the entry holds the block position from before the
        // event is handled.
        applied.push_back({blockPositionNow(), event.index});
        CAudioWrapper::applyParamEvent(event);
    }
    int32_t blockPositionNow() const { return m_blockPosition; }

    std::vector<std::pair<int32_t, double>> published;
    std::vector<std::string> edits;
    // {block position when applied, external index}
    std::vector<std::pair<int32_t, int32_t>> applied;
    int programChanges = 0;
    int latencyChanges = 0;
};

// A wrapper made, initialised and post-initialised; error says why not.
struct Instance {
    Instance()
    {
        // If the load fails, wrapper stays null; if init fails, wrapper exists but postInit is not
        // run. The destructor copes with both, as deleting null does nothing.
        error = sharedTreeError();
        if (!error.empty())
            return;
        wrapper = new TestWrapper();
        error = daxtest::takeText(wrapper->init());
        if (error.empty())
            wrapper->postInit();
    }
    ~Instance() { delete wrapper; }
    // The destructor deletes the wrapper, so a copy would delete it a second time.
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    dax::CAudioParam* param(const std::string& rel)
    {
        return wrapper->treeContext.paramCollector->getParam(("plugin.modMain." + rel).c_str());
    }
    std::vector<double> values(const std::string& rel)
    {
        dax::CAudioParam* p = param(rel);
        // Held until the returned vector has been filled from the parameter's storage.
        dax::CAudioParamLock lock(p, nullptr);
        const double* v = p->storage.getGroup(0);
        // Counts doubles, not elements: 3 elements with an esize of 2 give 6.
        const int32_t n = p->storage.getElementCount(0) * p->storage.esize;
        return v ? std::vector<double>(v, v + n) : std::vector<double>();
    }
    std::vector<std::string> strings(const std::string& rel)
    {
        dax::CAudioParam* p = param(rel);
        dax::CAudioParamLock lock(p, nullptr);
        std::vector<std::string> out;
        for (int32_t i = 0; i < p->storage.getElementCount(0); ++i)
            out.push_back(daxtest::str(p->getStringValue(0, i)));
        return out;
    }
    void setValues(const std::string& rel, const std::vector<double>& v)
    {
        dax::CAudioParam* p = param(rel);
        dax::CAudioParamUpdate u;
        u.group = 0;
        u.elementCount = int32_t(v.size());
        u.isReplacing = true;
        u.setFormat(p->storage);
        // Only borrowed: the update points into the caller's vector, which outlives the call.
        u.values = v.data();
        p->applyUpdate(u, nullptr, dax::CAudioParamChangeContext {});
    }
    // Host channel layout: names of the main and side-chain channels.
    void setLayout(const std::vector<const char*>& in, const std::vector<const char*>& side = {})
    {
        // Held from the first clear to the routing update, so a thread that takes the same mutex
        // cannot meet a half-filled layout.
        std::lock_guard<std::recursive_mutex> guard(wrapper->wrapperMutex);
        dax::strListClear(wrapper->inputChannelNames);
        dax::strListClear(wrapper->sideChainChannelNames);
        for (const char* n : in)
            dax::strListAddCStr(wrapper->inputChannelNames, n);
        for (const char* n : side)
            dax::strListAddCStr(wrapper->sideChainChannelNames, n);
        wrapper->channelNamesKnown = true;
        wrapper->updateRouting(true, nullptr, nullptr);
    }
    // One host block of planar 32-bit channels.
    void run(std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out)
    {
        std::vector<void*> ip, op;
        for (auto& c : in)
            ip.push_back(c.data());
        for (auto& c : out)
            op.push_back(c.data());
        // The channel counts and the format change come before the block that relies on them.
        wrapper->setHostChannelCounts(int32_t(in.size()), 0, int32_t(out.size()));
        wrapper->applyFormatChange();
        // The block length is that of the first output channel, or 0 without outputs. Every other
        // channel, inputs included, must hold at least as many samples.
        wrapper->processHostBlock(ip.data(), op.data(), int32_t(out.empty() ? 0 : out[0].size()));
    }

    std::string error;
    TestWrapper* wrapper = nullptr;
};

} // namespace wrappertest
