#pragma once
// CPluginControl ("ui:plugin-control", "ui.plugin-control"): the editor's
// object for the whole plug-in state rather than one parameter. It follows
// one parameter registry through the interface client and offers A/B
// comparison ("on-ab"), copying the current state into the other A/B slot
// ("on-copy") and the reset of every parameter to its default ("on-reset").
// It also keeps the user's default preset, the local application-data item
// "default-preset" ("aprs"): the preset goes to the registry with
// "set-default-preset" right after the control starts following it and
// again whenever any instance of the process saves the item, so a reset
// returns to the user's default rather than the built-in one.
//
// Ownership: a child of the editor tree; it owns its default preset.
// Threads: the user-interface thread; only the item listener's onUpdate runs
// on the saving thread, and it only posts "default-preset-update".
#include "Core/Objects/ClassInfo.h"
#include "Core/Objects/Object.h"
#include "Core/Objects/Target.h"
#include "Other/ParamInterfaceClient.h"
#include "UI/Presets/PresetStore.h"

namespace dax {

class CAudioInterfaceClient;
class CAudioPreset;

using CPluginControlDefPresetListener = CAppDataEventListener;

class CPluginControl : public CObject, public CParamInterfaceRegistryListener {
public:
    CPluginControl();
    ~CPluginControl() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    void uninit() override;

    // Hands the default preset to the registry, when one was read.
    void onRegistryListening() override;

    // The current and the other (shadow) state change places.
    virtual ErrorChain* onAB();
    // The current state is copied to the other one.
    virtual ErrorChain* onCopy();
    // Every parameter returns to its default.
    virtual ErrorChain* onReset();
    // The stored item changed: read it again and hand it on.
    virtual ErrorChain* onDefaultPresetUpdate();

    // Reads the item; an absent or unreadable one keeps the previous preset.
    void loadDefaultPreset();

    static void initClassInfo(CClassInfo& info);

    // Fields, in record order.
    uint32_t registryListenerId = 0;
    CTarget<CAudioInterfaceClient> interfaceClient;
    CPluginControlDefPresetListener defaultPresetListener;
    CAudioPreset* defaultPreset = nullptr;
    bool hasDefaultPreset = false;

private:
    // The client when the registry is followed, else null.
    CParamInterfaceClient* followingClient();
};

} // namespace dax
