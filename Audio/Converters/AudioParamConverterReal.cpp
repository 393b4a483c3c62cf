/*
 * Parses and prints numbers without scaling them or looking for switch names. init must succeed
 * first, since it reads and checks the decimals that valueToText uses. The two parsers differ in
 * that textToValue clamps and replaces unreadable text by the minimum, while the unclamped form
 * hands on what parseNumber returns.
 */
#include "Audio/Converters/AudioParamConverterReal.h"

#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamStorage.h"

#include <cmath>

namespace dax {

ErrorChain* CAudioParamConverterReal::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    decimals = getAttrInt("decimals");
    if (decimals < 0 || decimals > 10)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals %1 specified.",
                           getAttrString("decimals"));
    return nullptr;
}

double CAudioParamConverterReal::textToValue(const CAudioParamInfo& info, int32_t i, const CString& text,
                                             bool* ok) const
{
    bool good = false;
    const double v = parseNumber(text, &good);
    if (ok)
        *ok = good;
    return clampToRange(info, i, good ? v : minOf(info, i));
}

double CAudioParamConverterReal::textToValueUnclamped(const CAudioParamInfo&, int32_t, const CString& text,
                                                      bool* ok) const
{
    return parseNumber(text, ok);
}

CString CAudioParamConverterReal::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData*, int32_t mode,
                                              double value) const
{
    // Compact text ignores the decimals attribute: 3 gives 30, below 100, and shows "3.0", while
    // 31 gives 310 and shows "31". The absolute value makes -31 follow the same rule.
    if (mode == kParamTextCompact)
        return fixedText(value, paramRound(10 * std::fabs(value)) < 100 ? 1 : 0);
    return fixedText(value, decimals);
}

} // namespace dax
