#pragma once
// What the preset tests share: a controls tree (Presets.xml) joined to an
// instance of the product whose client connector records the name of every
// command the editor sends to the audio side, helpers that make the preset
// objects in code once the client exists, and stored presets and banks made
// with the project's own writers.
//
// Ownership: the tree owns its objects; the recorded names belong to the
// tree. Threads: main thread.
#include "ControlsTestSupport.h"

#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioPreset.h"
#include "Audio/AudioPresetBank.h"
#include "Other/ParamInterfaceConnector.h"

#include <string>
#include <vector>

namespace daxtest {

// A client connector that records the command name of every message it
// sends ("test:recording-connector").
class CRecordingConnector : public dax::CParamInterfaceClientConnectorUni {
public:
    bool sendToBase(dax::ByteBuffer& block) override;
    std::vector<std::string> sent;
};

struct PresetsTree : ProductInstance, ControlsTree {
    explicit PresetsTree(double scale = 1.0);

    // Advances the clock a tick at a time, running the loop.
    void pump(int ticks = 4);
    // The commands sent since the last clearSent(), in order.
    std::vector<std::string> sent() const;
    void clearSent();
    int countSent(const char* name) const;
    // A preset manager from its template under "ui.main" with the extra
    // attributes; the error text.
    std::string addManager(const char* name, const ViewAttrs& attrs, const char* tmpl = "test:presets-window");
    // "ui.<name>" to plugin.modMain.<param>; the error text.
    std::string bridge(const char* name, const char* param);
    dax::CAudioParamRegistry* registry(const char* path = "plugin.param-registry");
    // The instance's parameter value of one group of plugin.modMain.<param>.
    std::vector<double> values(const char* param, int32_t group = 0);

    CRecordingConnector* connector = nullptr;
    std::string joinError;
};

// A preset of the given stored name with one value blob per key.
dax::CAudioPreset* makePreset(const char* name, const std::vector<std::string>& keys = {"k"});
// A preset that uses mid/side pairs (its "ms-pairs" value has a pair on).
dax::CAudioPreset* makeMidSidePreset(const char* name);
// Stores banks of presets (by stored name; "ms!" before a name makes a
// mid/side preset) as the list item of store.
void storeBanks(dax::CAppData& store, const char* item,
                const std::vector<std::pair<std::string, std::vector<std::string>>>& banks);
// The banks of a stored list item: per bank its name and stored preset
// names, "name: a, b".
std::vector<std::string> storedBanks(dax::CAppData& store, const char* item);
// A unique item name for one test.
std::string uniqueItem(const char* stem);

} // namespace daxtest
