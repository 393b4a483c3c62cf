#pragma once
// Gains: plain values are linear amplitudes, shown and typed in dB.
#include "Audio/AudioParamConverter.h"
#include "Audio/Decibels.h"

namespace dax {

class CAudioParamConverterGain : public CAudioParamConverterLog {
public:
    // The text of a gain of 0 or below, in every mode.
    static constexpr const char* kMinusInfText = "-inf";

    ErrorChain* init() override;
    double textToValue(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t i, const CAudioParamData* data, int32_t mode,
                        double value) const override;
    double normToDisplay(const CAudioParamInfo& info, int32_t i, double x) const override;
    double displayToNorm(const CAudioParamInfo& info, int32_t i, double d) const override;

    int32_t decimals = 0;
};

} // namespace dax
