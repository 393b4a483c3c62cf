/*
 * Fits text parameters into the numeric converter interface: parsing ignores its input and reports
 * success with 0, and only valueToText does real work, looking up the string by the id held in the
 * value, or returning an empty string without data.
 */
#include "Audio/Converters/AudioParamConverterText.h"

#include "Audio/AudioParamData.h"
#include "Audio/AudioParamStorage.h"

namespace dax {

double CAudioParamConverterText::textToValue(const CAudioParamInfo&, int32_t, const CString&, bool* ok) const
{
    if (ok)
        *ok = true;
    return 0;
}

double CAudioParamConverterText::textToValueUnclamped(const CAudioParamInfo&, int32_t, const CString&, bool* ok) const
{
    if (ok)
        *ok = true;
    return 0;
}

CString CAudioParamConverterText::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData* data, int32_t,
                                              double value) const
{
    return data ? data->getString(paramValueToId(value)) : CString();
}

} // namespace dax
