/*
 * Converts plain times to and from a display unit, where display equals plain divided by scale,
 * and maps them to normalised positions along one of three curves. init has to succeed before the
 * other methods run, because they multiply or divide by scale. normToPlain and plainToNorm undo
 * each other within the range, and the display methods wrap them with the unit change.
 */
#include "Audio/Converters/AudioParamConverterTime.h"

#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamStorage.h"

#include <cmath>

namespace dax {

ErrorChain* CAudioParamConverterTime::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isLog = getAttrBool("is-log");
    scale = converterAttrDouble(*this, "scale", 0.0);
    isExact = getAttrBool("is-exact");
    precise = getAttrBool("is-precise") ? 1 : 0;
    // A zero scale would break the divisions below. Writing the test as !(scale > 0) refuses NaN
    // too.
    if (!(scale > 0) || !std::isfinite(scale))
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamConverterTime_init_InvalidScale Invalid scale %1 specified.",
                           fixedText(scale, 4));
    return nullptr;
}

double CAudioParamConverterTime::textToValue(const CAudioParamInfo& info, int32_t i, const CString& text,
                                             bool* ok) const
{
    bool good = false;
    const double v = parseNumber(text, &good);
    if (ok)
        *ok = good;
    // With a scale of 0.001, a typed 250 becomes 0.25 before the clamp.
    return clampToRange(info, i, good ? scale * v : minOf(info, i));
}

double CAudioParamConverterTime::textToValueUnclamped(const CAudioParamInfo&, int32_t, const CString& text,
                                                      bool* ok) const
{
    return scale * parseNumber(text, ok);
}

double CAudioParamConverterTime::normToPlain(const CAudioParamInfo& info, int32_t i, double x) const
{
    const double a = minOf(info, i), b = maxOf(info, i);
    // The log curve takes precedence over isExact and needs both limits above zero: from 0.001 to
    // 1, x = 0.5 gives about 0.0316.
    if (isLog)
        return std::exp(std::log(b / a) * x + std::log(a));
    if (isExact)
        return a + (b - a) * x;
    // The squared curve gives more room to values near the minimum: from 0 to 2, x = 0.5 gives 0.5
    // and not 1.
    return a + (b - a) * x * x;
}

double CAudioParamConverterTime::plainToNorm(const CAudioParamInfo& info, int32_t i, double v) const
{
    // The limits must differ, as both b - a and log(b / a) are divisors.
    const double a = minOf(info, i), b = maxOf(info, i);
    if (isLog)
        return std::log(v / a) / std::log(b / a);
    const double t = (v - a) / (b - a);
    // The absolute value keeps the root real when v falls slightly below the minimum.
    return isExact ? t : std::sqrt(std::fabs(t));
}

double CAudioParamConverterTime::normToDisplay(const CAudioParamInfo& info, int32_t i, double x) const
{
    return normToPlain(info, i, x) / scale;
}

double CAudioParamConverterTime::displayToNorm(const CAudioParamInfo& info, int32_t i, double d) const
{
    return plainToNorm(info, i, clampToRange(info, i, d * scale));
}

CString CAudioParamConverterTime::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData*, int32_t mode,
                                              double value) const
{
    const double c = value / scale;
    const double n = paramRound(std::fabs(c));
    if (mode == kParamTextCompact) {
        // A value that rounds to no tenths shows as a bare "0".
        if (paramRound(10 * std::fabs(c)) <= 0)
            return fixedText(c, 0);
        if (n <= 9)
            return fixedText(c, 1);
        if (n <= 999)
            return fixedText(c, 0);
        // From 1000 units up the number is shown in thousands, marked by a star: at scale 0.001,
        // 2.5 is 2500 units and "2.5*", and 12 is "12*".
        const double y = value * 0.001 / scale;
        if (n < 10000)
            return fixedText(y, 1) + "*";
        return fixedText(y, 0) + "*";
    }
    // Decimals shrink as the number grows: with precise 0, 5 shows "5.00", 50 shows "50.0" and 250
    // shows "250". isExact keeps the two decimals at every size.
    if (isExact || n <= 9)
        return fixedText(c, precise + 2);
    if (n >= 100)
        return fixedText(c, precise);
    return fixedText(c, precise + 1);
}

} // namespace dax
