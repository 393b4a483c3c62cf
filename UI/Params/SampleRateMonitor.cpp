/*
 * Derives the host rate and the internal processing rate and raises "update" when either one
 * moves. Client events and the registration, activation, deactivation or change of a ui-param all
 * lead to onSampleRateChange, which reads its inputs afresh, so the order in which they arrive
 * doesn't matter.
 */
#include "UI/Params/SampleRateMonitor.h"

#include "Core/Text/NumberText.h"
#include "UI/Params/MinMax.h"
#include "UI/Params/UIParam.h"

#include <cmath>
#include <cstdlib>

namespace dax {

void CSampleRateMonitor::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetEvent(info, "sample-rate-change", DAX_EVENT_THUNK(CSampleRateMonitor, onSampleRateChange));
}

ErrorChain* CSampleRateMonitor::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // No real rate is near -1, so the first computation counts as a change and raises "update".
    hostSampleRate = processSampleRate = -1.0;
    interfaceClient.init(this, emptyString, "sample-rate-change", nullptr, "interface-client");
    interfaceClient.required = true;
    interfaceClient.listen("update-sample-rate", "sample-rate-change");
    if (ErrorChain* e = onSampleRateChange())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// The result is two to the power g. Quality 3 with host quality 0 gives 2 to the power 2, so 4x.
// Quality 0 with host quality 2 also gives 4x. A negative host quality overrides the quality: 1
// with -3 gives 8x.
double CSampleRateMonitor::factorOf(double quality, double hostQuality)
{
    const int64_t q = roundHalfAwayToInt64(quality);
    const int64_t h = roundHalfAwayToInt64(hostQuality);
    const int64_t g = (q != 0 && h >= 0) ? q - 1 : std::llabs(h);
    // Factors beyond 2^30 mean a corrupt value, not an oversampling choice.
    return g > 0 ? std::ldexp(1.0, int(g < 30 ? g : 30)) : 1.0;
}

ErrorChain* CSampleRateMonitor::onSampleRateChange()
{
    CAudioInterfaceClient* client = interfaceClient.getChecked();
    const double rate = client ? client->sampleRate : CAudioInterfaceClient::kDefaultSampleRate;
    double factor = 1.0;
    // The ui-params register one at a time, so either pointer may still be null here. Unless both
    // are present and active, the factor stays 1 and the two rates are equal.
    if (qualityParam && qualityParam->checkActive() && hostQualityParam && hostQualityParam->checkActive())
        factor = factorOf(qualityParam->getValue(0, -1).values[0], hostQualityParam->getValue(0, -1).values[0]);
    const double processRate = rate * factor;
    if (CMinMax::nearlyEqual(rate, hostSampleRate) && CMinMax::nearlyEqual(processRate, processSampleRate))
        return nullptr;
    // Both rates are stored before the event, so listeners read the new values. An error from a
    // listener is dropped and the rates stay.
    hostSampleRate = rate;
    processSampleRate = processRate;
    if (ErrorChain* e = notifyListeners("update", false))
        freeErrorChain(e);
    return nullptr;
}

void CSampleRateMonitor::recomputeAndDrop()
{
    freeErrorChain(onSampleRateChange());
}

void CSampleRateMonitor::onRegisterUIParam(CUIParam* uiParam)
{
    const CString name = uiParam->getShortName();
    if (name == "quality-param")
        qualityParam = uiParam;
    else if (name == "host-quality-param")
        hostQualityParam = uiParam;
    recomputeAndDrop();
}

void CSampleRateMonitor::onUIParamActivated(CUIParam*)
{
    recomputeAndDrop();
}

void CSampleRateMonitor::onUIParamDeactivated(CUIParam*)
{
    recomputeAndDrop();
}

ErrorChain* CSampleRateMonitor::onUIParamChange(CUIParam*, int32_t, int32_t)
{
    if (ErrorChain* e = onSampleRateChange())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
