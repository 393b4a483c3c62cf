/*
 * Declares a converter whose plain, typed and displayed numbers share one unit, leaving the
 * mapping to normalised positions to the base class.
 */
#pragma once
// Plain numbers with a fixed number of decimals.
#include "Audio/AudioParamConverter.h"

namespace dax {

class CAudioParamConverterReal : public CAudioParamConverter {
public:
    ErrorChain* init() override;
    double textToValue(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t i, const CAudioParamData* data, int32_t mode,
                        double value) const override;
    // Used in every text mode but the compact one; init accepts 0 through 10.
    int32_t decimals = 0;
};

} // namespace dax
