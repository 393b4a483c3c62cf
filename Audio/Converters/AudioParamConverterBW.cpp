/*
 * Handles bandwidth parameters as text, plain values and normalized positions. Both parsers report
 * success through an optional flag but differ on bad text: one clamps into the parameter's range,
 * the other ignores the range. The two mapping methods are inverses along a square curve, which
 * gives the low end of the range more travel.
 */
#include "Audio/Converters/AudioParamConverterBW.h"

#include "Audio/AudioParamInfo.h"

#include <cmath>

namespace dax {

double CAudioParamConverterBW::textToValue(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const
{
    bool good = false;
    const double v = parseNumber(text, &good);
    if (ok)
        *ok = good;
    // Unparsable text yields the range minimum, so callers must read ok to tell it from a typed
    // minimum.
    return clampToRange(info, i, good ? v : minOf(info, i));
}

double CAudioParamConverterBW::textToValueUnclamped(const CAudioParamInfo&, int32_t, const CString& text,
                                                    bool* ok) const
{
    bool good = false;
    const double v = parseNumber(text, &good);
    if (ok)
        *ok = good;
    return good ? v : 0.001;
}

CString CAudioParamConverterBW::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData*, int32_t mode,
                                            double value) const
{
    return fixedText(value, mode == kParamTextPrecise ? 3 : 2);
}

double CAudioParamConverterBW::normToPlain(const CAudioParamInfo& info, int32_t i, double x) const
{
    const double a = minOf(info, i), b = maxOf(info, i);
    // With a range of 0 to 4, x = 0.5 gives 0 + 4 * 0.25 = 1.
    return a + (b - a) * x * x;
}

double CAudioParamConverterBW::plainToNorm(const CAudioParamInfo& info, int32_t i, double v) const
{
    const double a = minOf(info, i), b = maxOf(info, i);
    // Undoes the square: 1 in a range of 0 to 4 gives sqrt(0.25) = 0.5. The fabs keeps the root
    // real when v lies below the minimum.
    return std::sqrt(std::fabs((v - a) / (b - a)));
}

} // namespace dax
