/*
 * Converts between linear gains and their dB text or display values. Range limits are linear, so
 * typed and displayed dB always go through dbToGain before they are clamped. The mapping to and
 * from normalised positions is inherited, and only its plain end is translated to dB here.
 */
#include "Audio/Converters/AudioParamConverterGain.h"

#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamStorage.h"
#include "Core/Text/NumberText.h"

#include <cmath>

namespace dax {

ErrorChain* CAudioParamConverterGain::init()
{
    if (ErrorChain* e = CAudioParamConverterLog::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    decimals = getAttrInt("decimals");
    // The count goes straight to fixedText in valueToText, so it is held to 0 through 10 here.
    if (decimals < 0 || decimals > 10)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamConverterGain_init_InvalidDecimals Invalid 'decimals' attribute value "
                           "%1 specified.",
                           getAttrString("decimals"));
    return nullptr;
}

double CAudioParamConverterGain::textToValue(const CAudioParamInfo& info, int32_t i, const CString& text,
                                             bool* ok) const
{
    bool good = false;
    const double db = parseNumber(text, &good);
    if (ok)
        *ok = good;
    // -20 dB becomes a gain of 0.1 and is then clamped; unreadable text falls back to the minimum,
    // with ok false.
    return clampToRange(info, i, good ? dbToGain(db) : minOf(info, i));
}

double CAudioParamConverterGain::textToValueUnclamped(const CAudioParamInfo&, int32_t, const CString& text,
                                                      bool* ok) const
{
    return dbToGain(parseNumber(text, ok));
}

CString CAudioParamConverterGain::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData*, int32_t mode,
                                              double value) const
{
    // Minus infinity dB has no number: one fixed text for it.
    if (!(value > 0))
        return CString(kMinusInfText);
    const double db = gainToDb(value);
    if (mode == kParamTextCompact) {
        const double a = std::fabs(db);
        // One decimal is kept below 10 dB, except around zero: 3 dB shows "3.0", 12 dB shows "12",
        // and a gain of 1 shows "0", not "0.0".
        const bool oneDecimal = paramRound(10 * a) < 100 && paramRound(100 * a) > 0;
        return fixedText(db, oneDecimal ? 1 : 0);
    }
    if (mode == kParamTextPrecise)
        return fixedText(db, 2);
    return fixedText(db, decimals);
}

double CAudioParamConverterGain::normToDisplay(const CAudioParamInfo& info, int32_t i, double x) const
{
    return gainToDb(normToPlain(info, i, x));
}

double CAudioParamConverterGain::displayToNorm(const CAudioParamInfo& info, int32_t i, double d) const
{
    // The clamp sits between the two conversions because it works on the linear gain, not on dB.
    return plainToNorm(info, i, clampToRange(info, i, dbToGain(d)));
}

} // namespace dax
