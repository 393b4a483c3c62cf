#pragma once
// An instance and its editor joined by the command channel, for the tests
// of the dynamic lists, the audio value lists and the control array. The
// shared tree is ListsShared.xml (the instance template with the routing
// parameters, the change log, the run-time templates); the editor is
// ListsEditor.xml (bridges under the names the audio lists bind, a group
// selector, the visualisation exchange, a colour swatch and a routing
// window). The instance's channel counts come from a data provider the
// tests change and announce; pump() carries the audio side's answers to the
// editor.
#include "support/InstanceEditorFixture.h"
#include "support/TestClasses.h"

#include "Audio/AudioInterfaceBase.h"
#include "Audio/AudioParam.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace liststest {

using Attrs = ifacetest::Attrs;

inline std::vector<std::string> items(const dax::CStringList& list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count(); ++i)
        out.push_back(daxtest::str(list[i]));
    return out;
}

// The channel counts and sample rate of the instance, as the plug-in core
// would give them.
struct TestProvider : dax::CAudioInterfaceDataProvider {
    uint32_t getInternalChannelCount() override { return internal; }
    uint32_t getGroupCount() override { return groups; }
    uint32_t getInputChannelCount() override { return inputs; }
    uint32_t getOutputChannelCount() override { return outputs; }
    uint32_t getSideChainChannelCount() override { return sideChains; }
    double getSampleRate() override { return 48000.0; }
    void beginParamEdit(dax::CAudioParam*, uint32_t, uint32_t) override {}
    void endParamEdit(dax::CAudioParam*, uint32_t, uint32_t) override {}
    void importChannelLabels() override {}

    uint32_t internal = 4;
    uint32_t groups = 3;
    uint32_t inputs = 4;
    uint32_t outputs = 2;
    uint32_t sideChains = 0;
};

// The classes the fixture trees name beside the framework's.
inline const dax::ClassTable listsTestClasses[] = {
    {"test:palette", &dax::createObjectOfClass<dax::CDynamicPalette>, &dax::CDynamicPalette::initClassInfo},
    {"", nullptr, nullptr},
};

// Loads the shared fixture once per process; the load error ("" on success).
inline const std::string& sharedTreeError()
{
    static const std::string error =
        ifacetest::loadSharedFixture(daxtest::withTestClasses(listsTestClasses, "ListsShared.xml"));
    return error;
}

inline const std::vector<std::string>& paramNames()
{
    static const std::vector<std::string> names = {"group-names", "in-names", "grouping", "in-routing", "ms-pairs",
        "sidechain", "mute", "group-color", "export-slot", "mode", "reserved", "count", "choice"};
    return names;
}

struct Fixture : ifacetest::InstanceEditor {
    // editor: the editor fixture's file (other test programs bring their own).
    explicit Fixture(const char* editor = "ListsEditor.xml")
    {
        open(sharedTreeError(), paramNames(), editor, 3, &provider);
    }

    static void pump(int ticks = 3) { ifacetest::pump(ticks); }

    // The audio side announces its counts again.
    void announceCounts()
    {
        base->sendInternalChannelCount(-1);
        base->sendGroupCount(-1);
        base->sendIOChannelCounts(-1);
        pump();
    }

    // Writes values of a single-group parameter on the audio side, as a
    // preset load or the host would; the editor learns of it on pump().
    void writeAudio(const std::string& relName, int32_t group, int32_t offset, std::vector<double> v)
    {
        dax::CAudioParam* p = collector->getParam(("plugin.modMain." + relName).c_str());
        dax::CAudioParamUpdate u;
        u.group = group;
        u.elementOffset = offset;
        u.elementCount = int32_t(v.size());
        u.setFormat(p->storage);
        u.values = v.data();
        p->applyUpdate(u, nullptr, dax::CAudioParamChangeContext());
    }
    // Writes through the editor's bridge (a local echo at once, then the
    // audio side).
    void writeEditor(const std::string& bridgeName, int32_t group, int32_t element, double value)
    {
        dax::CParamBridge* b = bridge(bridgeName);
        EXPECT_NE(b, nullptr) << bridgeName;
        if (b)
            b->setValues(group, element, &value);
    }

    TestProvider provider;
};

} // namespace liststest
