/*
 * Keeps the bounds of a display scale and maps display values to fractions of that scale and back.
 * Bounds arrive by two paths that end in the same min and max: attributes go through setMember,
 * and ui-param activity or value changes go through recompute. Both paths compare first, so
 * "min-max-update" is not raised when nothing really changed. The two conversions change no state
 * and use the bounds, log flag and power as they stand at the call.
 */
#include "UI/Params/MinMax.h"

#include "UI/Params/UIParam.h"

#include <algorithm>
#include <cmath>

namespace dax {

void CMinMax::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetAttr(info, "min", DAX_ATTR_THUNK(CMinMax, attrMin));
    classInfoSetAttr(info, "max", DAX_ATTR_THUNK(CMinMax, attrMax));
    classInfoSetAttr(info, "scale-power", DAX_ATTR_THUNK(CMinMax, attrScalePower));
}

bool CMinMax::nearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16;
}

ErrorChain* CMinMax::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isLog = getAttrBool("is-log");
    return nullptr;
}

ErrorChain* CMinMax::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = notifyListeners("min-max-ready", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// The member is stored before the event goes out, so a listener that reads the range back sees the
// new value.
ErrorChain* CMinMax::setMember(double& member, CAttrValue& value)
{
    const double v = value.getDouble();
    if (nearlyEqual(v, member))
        return nullptr;
    member = v;
    if (ErrorChain* e = notifyListeners("min-max-update", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CMinMax::attrMin(CAttrValue& value)
{
    return setMember(min, value);
}

ErrorChain* CMinMax::attrMax(CAttrValue& value)
{
    return setMember(max, value);
}

ErrorChain* CMinMax::attrScalePower(CAttrValue& value)
{
    return setMember(scalePower, value);
}

void CMinMax::onRegisterUIParam(CUIParam* uiParam)
{
    const CString name = uiParam->getShortName();
    if (name == "ui-param-min")
        minParam = uiParam;
    else if (name == "ui-param-max")
        maxParam = uiParam;
    else if (name == "ui-param-param-min-max")
        rangeParam = uiParam;
}

void CMinMax::setActivity(CUIParam* uiParam, bool active)
{
    if (uiParam == minParam)
        isMinActive = active;
    else if (uiParam == maxParam)
        isMaxActive = active;
    else if (uiParam == rangeParam)
        isRangeActive = active;
    else
        return;
    // The activation callbacks return nothing, so an error raised by a listener is logged here
    // instead of passed on.
    logAndFree(recompute());
}

void CMinMax::onUIParamActivated(CUIParam* uiParam)
{
    setActivity(uiParam, true);
}

void CMinMax::onUIParamDeactivated(CUIParam* uiParam)
{
    setActivity(uiParam, false);
}

ErrorChain* CMinMax::onUIParamChange(CUIParam*, int32_t, int32_t)
{
    if (ErrorChain* e = recompute())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// A whole-range ui-param takes precedence over the min and max pair. While the chosen source is
// inactive the bounds become 0 and 0; with neither source registered, the attribute bounds stay
// untouched.
ErrorChain* CMinMax::recompute()
{
    double lo = 0.0, hi = 0.0;
    if (rangeParam) {
        if (isRangeActive && rangeParam->bridge) {
            lo = rangeParam->bridge->normToDisplay(0, 0.0);
            hi = rangeParam->bridge->normToDisplay(0, 1.0);
        }
    } else if (minParam && maxParam) {
        if (isMinActive && isMaxActive) {
            lo = minParam->normToDisplay(0, minParam->getNormValue(0, -1).values[0]);
            hi = maxParam->normToDisplay(0, maxParam->getNormValue(0, -1).values[0]);
        }
    } else {
        return nullptr;
    }
    if (nearlyEqual(lo, min) && nearlyEqual(hi, max))
        return nullptr;
    min = lo;
    max = hi;
    if (ErrorChain* e = notifyListeners("min-max-update", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

namespace {

constexpr double kEps = 2.2204461e-16;

bool isPlainPower(double p)
{
    // Written as a negated comparison, so a NaN power also counts as plain and skips the pow.
    return !(std::fabs(p - 1.0) > (std::fabs(p) + 1.0) * kEps);
}

} // namespace

// Logarithmic from 20 to 20000, the value 200 gives ln 10 / ln 1000 = 1/3. Linear from 0 to 10
// with power 2, the value 5 gives 0.5, then 0.25.
double CMinMax::valueToFraction(double value) const
{
    double g = 0.0;
    if (isLog)
        g = min > 0.0 && max > 0.0 ? std::log(value / min) / std::log(max / min) : 0.0;
    else
        g = std::fabs(max - min) <= kEps * std::fabs(max - min) ? 0.0 : (value - min) / (max - min);
    // A negative base with a fractional exponent would make pow return NaN, so negative fractions
    // become 0 first.
    if (!isPlainPower(scalePower))
        g = g < 0.0 ? 0.0 : std::pow(g, scalePower);
    return g;
}

double CMinMax::fractionToValue(double fraction) const
{
    double t = std::clamp(fraction, 0.0, 1.0);
    if (!isPlainPower(scalePower))
        t = std::pow(t, 1.0 / scalePower);
    if (isLog)
        return min > 0.0 && max > 0.0 ? std::exp(std::log(max / min) * t + std::log(min)) : min;
    return min + t * (max - min);
}

} // namespace dax
