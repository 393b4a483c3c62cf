/*
 * Maps a parameter value between its plain number, its normalised position and text, in linear,
 * logarithmic and whole-step variants. Each mapping takes its range from the info it is handed,
 * through minOf and maxOf. The logarithmic variant also depends on the power and threshold that
 * its init reads and checks; until then the defaults of power 1 and no threshold apply. The
 * display mappings go through the virtual plain mappings, so a subclass that overrides only the
 * plain pair changes the display pair with it.
 */
#include "Audio/AudioParamConverter.h"

#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamStorage.h"
#include "Core/Text/NumberText.h"

#include <cmath>

namespace dax {

double converterAttrDouble(const CObject& object, const char* name, double fallback)
{
    const CString& text = object.getAttrString(name);
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const double v = strToDouble(text, &ok);
    return ok ? v : fallback;
}

// ---- base ----

ErrorChain* CAudioParamConverter::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    label = getAttrString("label");
    isDiscrete = getAttrBool("is-discrete");
    return nullptr;
}

// An index without an entry gives 0 here and 1 in maxOf, so with no range at all the linear
// mapping returns its input unchanged.
double CAudioParamConverter::minOf(const CAudioParamInfo& info, int32_t i)
{
    return i >= 0 && i < info.minValues.count ? info.minValues[i] : 0.0;
}

double CAudioParamConverter::maxOf(const CAudioParamInfo& info, int32_t i)
{
    return i >= 0 && i < info.maxValues.count ? info.maxValues[i] : 1.0;
}

double CAudioParamConverter::clampToRange(const CAudioParamInfo& info, int32_t i, double v)
{
    double a = minOf(info, i), b = maxOf(info, i);
    // With minimum 10 and maximum -10 the ends are swapped, and 20 comes out as 10.
    if (a > b) {
        const double t = a;
        a = b;
        b = t;
    }
    if (v < a)
        return a;
    if (v > b)
        return b;
    return v;
}

CString CAudioParamConverter::fixedText(double v, int32_t decimals)
{
    if (!std::isfinite(v))
        return CString(v != v ? "nan" : (v < 0 ? "-inf" : "inf"));
    if (decimals <= 0) {
        const double r = paramRound(v);
        // int64_t ends near 9.22e18 and casting a larger double to it is undefined, so such values
        // are written as infinity.
        if (std::fabs(r) >= 9.2e18)
            return CString(r < 0 ? "-inf" : "inf");
        return strConstructFromInt64(int64_t(r));
    }
    const double scaled = paramRound(v * std::pow(10.0, decimals));
    // The limit applies after scaling: 1.256 with 2 decimals becomes 126 and reads 1.26, but 1e17
    // with 2 decimals becomes 1e19 and reads inf.
    if (std::fabs(scaled) >= 9.2e18)
        return CString(scaled < 0 ? "-inf" : "inf");
    return strFromFixedPoint(int64_t(scaled), decimals);
}

double CAudioParamConverter::parseNumber(const CString& text, bool* ok)
{
    bool good = false;
    const double v = text.isEmpty() ? 0.0 : strToDouble(text, &good);
    if (ok)
        *ok = good;
    // A failed parse and a real zero both return 0; only ok tells them apart, and it may be null.
    return good ? v : 0.0;
}

double CAudioParamConverter::normToPlain(const CAudioParamInfo& info, int32_t i, double x) const
{
    const double a = minOf(info, i), b = maxOf(info, i);
    return a + x * (b - a);
}

double CAudioParamConverter::plainToNorm(const CAudioParamInfo& info, int32_t i, double v) const
{
    const double a = minOf(info, i), b = maxOf(info, i);
    return (v - a) / (b - a);
}

double CAudioParamConverter::normToDisplay(const CAudioParamInfo& info, int32_t i, double x) const
{
    return normToPlain(info, i, x);
}

double CAudioParamConverter::displayToNorm(const CAudioParamInfo& info, int32_t i, double d) const
{
    // Unlike plainToNorm, this clamps first, so a display value outside the range lands on the
    // nearer end.
    return plainToNorm(info, i, clampToRange(info, i, d));
}

// ---- logarithmic ----

ErrorChain* CAudioParamConverterLog::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    scalePower = converterAttrDouble(*this, "scale-power", 1.0);
    // The negated test also refuses NaN, which a plain comparison with <= 0 would let through.
    if (!(scalePower > 0))
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamConverterLog_init_InvalidScalePower Invalid 'scale-power' attribute "
                           "value %1 specified.",
                           getAttrString("scale-power"));
    // A missing attribute gives -1, and the mappings take any threshold up to 0 as none.
    scaleThreshold = converterAttrDouble(*this, "scale-threshold", -1.0);
    if (scaleThreshold > 1 || scaleThreshold != scaleThreshold)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamConverterLog_init_InvalidScaleThreshold Invalid 'scale-threshold' "
                           "attribute value %1 specified.",
                           getAttrString("scale-threshold"));
    return nullptr;
}

bool CAudioParamConverterLog::powerIsOne() const
{
    // The tolerance grows with the power and is about 4.4e-16 near 1; within it the mappings skip
    // std::pow.
    return std::fabs(scalePower - 1.0) <= (std::fabs(scalePower) + 1.0) * 2.2204461e-16;
}

// Interpolates between the logarithms of the range ends, so the minimum must be above 0. Without a
// threshold, 20 to 20000 at x = 0.5 gives about 632; with power 2 the same value sits at x = 0.25.
double CAudioParamConverterLog::normToPlain(const CAudioParamInfo& info, int32_t i, double x) const
{
    const double a = minOf(info, i), b = maxOf(info, i), t = scaleThreshold;
    const bool one = powerIsOne();
    if (t <= 0) {
        const double y = one ? x : std::pow(x, 1.0 / scalePower);
        return std::exp(std::log(b / a) * y + std::log(a));
    }
    if (x >= t) {
        // A threshold of 1 leaves nothing above it: the top is the maximum.
        if (t >= 1)
            return b;
        // Above the threshold the curve runs from 1 to the maximum and ignores the power: with t =
        // 0.5 and maximum 100, x = 0.75 gives 10.
        const double y = (x - t) / (1 - t);
        return std::exp(std::log(b) * y);
    }
    // Below the threshold it runs from the minimum up to 1, meeting the upper part there: with t =
    // 0.5 and minimum 0.01, x = 0.25 gives 0.1.
    const double y = one ? x / t : std::pow(x / t, 1.0 / scalePower);
    return std::exp(std::log(1 / a) * y + std::log(a));
}

double CAudioParamConverterLog::plainToNorm(const CAudioParamInfo& info, int32_t i, double v) const
{
    const double a = minOf(info, i), b = maxOf(info, i), t = scaleThreshold;
    const bool one = powerIsOne();
    if (t <= 0) {
        const double z = std::log(v / a) / std::log(b / a);
        return one ? z : std::pow(z, scalePower);
    }
    if (v >= 1) {
        // With a maximum of 1 as well, the formula below would divide 0 by 0.
        if (t >= 1)
            return 1.0;
        return (1 - t) * std::log(v) / std::log(b) + t;
    }
    const double z = std::log(v / a) / std::log(1 / a);
    return one ? t * z : t * std::pow(z, scalePower);
}

// ---- rounding ----

double CAudioParamConverterRound::normToPlain(const CAudioParamInfo& info, int32_t i, double x) const
{
    const double a = minOf(info, i), b = maxOf(info, i);
    return paramRound(a + x * (b - a));
}

// Only normToPlain rounds, so a round trip snaps to a step: in 0 to 10, x = 0.26 becomes 3 and
// comes back as 0.3.
double CAudioParamConverterRound::plainToNorm(const CAudioParamInfo& info, int32_t i, double v) const
{
    const double a = minOf(info, i), b = maxOf(info, i);
    return (v - a) / (b - a);
}

} // namespace dax
