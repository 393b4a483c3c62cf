#pragma once
// CSampleRateMonitor ("ui:sample-rate-monitor"): knows the host's sample
// rate (as the interface client last heard it) and the rate at which the
// plug-in processes internally: the host rate times the oversampling factor
// that the ui-param children "quality-param" and "host-quality-param"
// choose (quality 1 to 4 give 1x to 8x; quality 0 is the automatic choice,
// whose exponent the host quality carries). Raises "update" whenever
// either rate changed.
//
// Threads: the user-interface thread only.
#include "Audio/AudioInterfaceClient.h"
#include "Core/Objects/Object.h"
#include "Core/Objects/Target.h"
#include "UI/Params/UIParamUpdateHandler.h"

namespace dax {

class CSampleRateMonitor : public CObject, public CUIParamUpdateHandler {
public:
    CSampleRateMonitor() = default;
    ~CSampleRateMonitor() override = default;

    ErrorChain* init() override;
    // "sample-rate-change": recomputes both rates.
    virtual ErrorChain* onSampleRateChange();

    void onRegisterUIParam(CUIParam* uiParam) override;
    void onUIParamActivated(CUIParam* uiParam) override;
    void onUIParamDeactivated(CUIParam* uiParam) override;
    ErrorChain* onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount) override;

    static void initClassInfo(CClassInfo& info);
    // The oversampling factor of a quality and a host quality.
    static double factorOf(double quality, double hostQuality);

    CTarget<CAudioInterfaceClient> interfaceClient;
    CUIParam* qualityParam = nullptr;
    CUIParam* hostQualityParam = nullptr;
    double hostSampleRate = -1.0;
    double processSampleRate = -1.0;

private:
    void recomputeAndDrop();
};

} // namespace dax
