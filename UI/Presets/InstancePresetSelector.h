#pragma once
// CInstancePresetSelector ("ui:instance-preset-selector"): the name of this
// instance's current preset (the current program of one registry's session
// bank) in the window's title frame. It writes the name into the readout
// named by "preset-name-readout", renames the current program when the
// user commits an edit there ("text-changed"), and steps to the next or
// previous program ("next-preset", "prev-preset", wrapping). It sends
// commands only; the registry's "update-registry" answer moves the display.
//
// Ownership: the readout belongs to the tree. Threads: the user-interface
// thread only.
#include "Core/Objects/Target.h"
#include "Other/ParamInterfaceClient.h"
#include "UI/View/View.h"

namespace dax {

class CAudioInterfaceClient;
class CReadOut;

class CInstancePresetSelector : public CView, public CParamInterfaceRegistryListener {
public:
    CInstancePresetSelector() = default;
    ~CInstancePresetSelector() override = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    void uninit() override;

    void onRegistryListening() override {}
    void onRegistryUpdate(bool factoryList, const CString& registryId, const CStringList& names,
                          int32_t currentIndex) override;

    virtual ErrorChain* onNextPreset();
    virtual ErrorChain* onPrevPreset();
    virtual ErrorChain* onTextChanged();

    // Asks for the program at current index + step, wrapping at both ends.
    void stepPreset(int32_t step);
    ErrorChain* updatePresetName();

    static void initClassInfo(CClassInfo& info);

    // Fields, in record order.
    uint32_t registryListenerId = 0;
    int32_t currentIndex = -1;
    CTarget<CAudioInterfaceClient> interfaceClient;
    CString registryId;
    CTarget<CReadOut> presetNameReadout;
    CStringList presetNames;
};

} // namespace dax
