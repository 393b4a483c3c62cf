#pragma once
// CMinMax ("ui:min-max"): the display range of a scale (lower and upper
// bound, a scale power, a logarithmic flag) that rulers, meters and graphs
// read. The bounds come from the attributes "min" and "max", or from
// ui-param children: "ui-param-min" and "ui-param-max" (the display values
// of their current values) or "ui-param-param-min-max" (the display values
// of its parameter's whole range).
//
// Events raised: "min-max-ready" (once, at the end of initChilds) and
// "min-max-update" (whenever min, max or the scale power changed).
//
// Threads: the user-interface thread only.
#include "Core/Objects/Object.h"
#include "UI/Params/UIParamUpdateHandler.h"

namespace dax {

class CMinMax : public CObject, public CUIParamUpdateHandler {
public:
    CMinMax() = default;
    ~CMinMax() override = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;

    void onRegisterUIParam(CUIParam* uiParam) override;
    void onUIParamActivated(CUIParam* uiParam) override;
    void onUIParamDeactivated(CUIParam* uiParam) override;
    ErrorChain* onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount) override;

    virtual ErrorChain* attrMin(CAttrValue& value);
    virtual ErrorChain* attrMax(CAttrValue& value);
    virtual ErrorChain* attrScalePower(CAttrValue& value);

    static void initClassInfo(CClassInfo& info);
    // Equal within the relative precision of a double.
    static bool nearlyEqual(double a, double b);
    // Where a display value lies on the scale, 0 at min and 1 at max:
    // logarithmic (0 unless both bounds are positive) or linear (0 for an
    // empty range), then the scale power (negative fractions give 0). Values
    // outside the range give fractions outside 0..1 unless a power shapes
    // them.
    double valueToFraction(double value) const;
    // The display value at a fraction, clamped to 0..1 first (the inverse
    // of the power, then the scale; a logarithmic scale with a bound of 0
    // or less gives min).
    double fractionToValue(double fraction) const;

    bool isLog = false;
    bool isMinActive = false;
    bool isMaxActive = false;
    bool isRangeActive = false;
    double min = 0.0;
    double max = 0.0;
    double scalePower = 0.0;
    CUIParam* minParam = nullptr;
    CUIParam* maxParam = nullptr;
    CUIParam* rangeParam = nullptr;

private:
    ErrorChain* recompute();
    ErrorChain* setMember(double& member, CAttrValue& value);
    void setActivity(CUIParam* uiParam, bool active);
};

} // namespace dax
