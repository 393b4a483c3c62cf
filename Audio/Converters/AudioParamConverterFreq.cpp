/*
 * Turns typed frequencies into plain values and plain values into short text. Both parsers offer
 * the text to the parameter's switch names first, then split off a trailing k and multiply the
 * parsed number by 1000. textToValue ends inside the range, while the unclamped form can leave it
 * with a typed number. valueToText also looks for a switch name before it falls back on
 * formatFreq, which picks decimals and unit by size.
 */
#include "Audio/Converters/AudioParamConverterFreq.h"

#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamStorage.h"

#include <cmath>

namespace dax {

namespace {

// The text without a trailing "k" or "K", and whether it had one.
bool stripKilo(const CString& text, CString& number)
{
    const int32_t n = text.length();
    // The length test comes first so that an empty text never reads index -1.
    if (n > 0 && (text.charAt(n - 1) == U'k' || text.charAt(n - 1) == U'K')) {
        number = strConstructSubstring(text, 0, n - 1);
        return true;
    }
    number = text;
    return false;
}

} // namespace

double CAudioParamConverterFreq::textToValue(const CAudioParamInfo& info, int32_t i, const CString& text,
                                             bool* ok) const
{
    double v = 0;
    if (info.getSwitchValue(text, v)) {
        if (ok)
            *ok = true;
        return clampToRange(info, i, v);
    }
    CString number;
    bool good = false;
    if (stripKilo(text, number)) {
        // For "2.5k" the stripped text is "2.5", so v becomes 1000 * 2.5 = 2500.
        v = 1000 * parseNumber(number, &good);
        if (!good)
            v = 1000 * minOf(info, i);
    } else {
        v = parseNumber(number, &good);
        if (!good)
            v = minOf(info, i);
    }
    if (ok)
        *ok = good;
    return clampToRange(info, i, v);
}

double CAudioParamConverterFreq::textToValueUnclamped(const CAudioParamInfo& info, int32_t i, const CString& text,
                                                      bool* ok) const
{
    double v = 0;
    if (info.getSwitchValue(text, v)) {
        if (ok)
            *ok = true;
        // Switch values are clamped even here; typed numbers are not.
        return clampToRange(info, i, v);
    }
    CString number;
    const bool kilo = stripKilo(text, number);
    v = parseNumber(number, ok);
    return kilo ? 1000 * v : v;
}

CString CAudioParamConverterFreq::valueToText(const CAudioParamInfo& info, int32_t, const CAudioParamData*,
                                              int32_t mode, double value) const
{
    CString name;
    if (info.getSwitchName(value, name))
        return name;
    return formatFreq(mode, value);
}

CString CAudioParamConverterFreq::formatFreq(int32_t mode, double x)
{
    if (mode == kParamTextCompact) {
        // Working in tenths, 5 gives 50 and "5.0", 440 gives 4400 and "440", 2500 gives 25000 and
        // "2.5k", and 12000 gives 120000 and "12k".
        const double t = paramRound(10 * x);
        if (t <= 99)
            return fixedText(x, 1);
        if (t <= 9999)
            return fixedText(x, 0);
        if (t > 99999)
            return fixedText(x / 1000, 0) + "k";
        return fixedText(x / 1000, 1) + "k";
    }
    if (mode == kParamTextPrecise)
        return fixedText(x, 2);
    // From 10 to just under 100k this shows three digits: 50 is "50.0", 440 is "440", 2500 is
    // "2.50k" and 12000 is "12.0k".
    if (paramRound(10 * x) <= 999)
        return fixedText(x, 1);
    if (paramRound(x) <= 999)
        return fixedText(x, 0);
    if (paramRound(x / 10) <= 999)
        return fixedText(x / 1000, 2) + "k";
    return fixedText(x / 1000, 1) + "k";
}

} // namespace dax
