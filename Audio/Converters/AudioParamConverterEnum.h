#pragma once
// Enumerations: the plain value is a state index, shown by its name.
#include "Core/Text/StringList.h"
#include "Audio/AudioParamConverter.h"

namespace dax {

class CAudioParamConverterEnum : public CAudioParamConverterRound {
public:
    static void initClassInfo(CClassInfo& info);
    ErrorChain* setIsBoolean(CAttrValue& value);
    ErrorChain* setStateNames(CAttrValue& value);
    double textToValue(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t i, const CAudioParamData* data, int32_t mode,
                        double value) const override;
    // Index of a state name (long, then short names, the converter's before
    // the info's), base added; booleans accept false/0 and true/1.
    bool parseNames(const CAudioParamInfo& info, const CString& text, int32_t base, int32_t& out) const;

    bool isBoolean = false;
    CStringList stateNames;
    CStringList stateShortNames;
};

} // namespace dax
