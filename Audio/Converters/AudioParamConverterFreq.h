#pragma once
// Frequencies in Hz; typed text may carry a k for thousands.
#include "Audio/AudioParamConverter.h"

namespace dax {

class CAudioParamConverterFreq : public CAudioParamConverterLog {
public:
    // The text of a frequency in one of the text modes (also used by rulers).
    static CString formatFreq(int32_t mode, double x);
    double textToValue(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t i, const CAudioParamData* data, int32_t mode,
                        double value) const override;

};

} // namespace dax
