/*
 * Converts between fractions and percentages, for text as well as for display values. Switch names
 * take precedence in both directions and stand for plain values, so the factor of 100 is not
 * applied to them. Range checks happen on the fraction, after scaling.
 */
#include "Audio/Converters/AudioParamConverterPercent.h"

#include "Audio/AudioParamInfo.h"

namespace dax {

double CAudioParamConverterPercent::textToValue(const CAudioParamInfo& info, int32_t i, const CString& text,
                                                bool* ok) const
{
    double v = 0;
    if (info.getSwitchValue(text, v)) {
        if (ok)
            *ok = true;
        return clampToRange(info, i, v);
    }
    bool good = false;
    v = parseNumber(text, &good);
    if (ok)
        *ok = good;
    // "50" becomes 0.5 before the clamp; text that does not parse gives the minimum instead.
    return clampToRange(info, i, good ? 0.01 * v : minOf(info, i));
}

double CAudioParamConverterPercent::textToValueUnclamped(const CAudioParamInfo& info, int32_t i, const CString& text,
                                                         bool* ok) const
{
    double v = 0;
    if (info.getSwitchValue(text, v)) {
        if (ok)
            *ok = true;
        // The value of a switch name is clamped although typed percentages are not.
        return clampToRange(info, i, v);
    }
    return 0.01 * parseNumber(text, ok);
}

CString CAudioParamConverterPercent::valueToText(const CAudioParamInfo& info, int32_t, const CAudioParamData*,
                                                 int32_t mode, double value) const
{
    CString name;
    if (info.getSwitchName(value, name))
        return name;
    // 0.256 shows as "26" in compact mode and as "25.6" in the others.
    return fixedText(100 * value, mode == kParamTextCompact ? 0 : 1);
}

double CAudioParamConverterPercent::normToDisplay(const CAudioParamInfo& info, int32_t i, double x) const
{
    return 100 * normToPlain(info, i, x);
}

double CAudioParamConverterPercent::displayToNorm(const CAudioParamInfo& info, int32_t i, double d) const
{
    return plainToNorm(info, i, clampToRange(info, i, 0.01 * d));
}

} // namespace dax
