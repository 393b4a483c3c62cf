/*
 * Declares a parameter converter that overrides text parsing, text formatting and range mapping.
 * normToPlain and plainToNorm must stay inverses of each other, so changing the curve in one means
 * changing the other too.
 */
#pragma once
// Bandwidths in octaves, mapped quadratically.
#include "Audio/AudioParamConverter.h"

namespace dax {

class CAudioParamConverterBW : public CAudioParamConverter {
public:

    double textToValue(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t i, const CAudioParamData* data, int32_t mode,
                        double value) const override;
    double normToPlain(const CAudioParamInfo& info, int32_t i, double x) const override;
    double plainToNorm(const CAudioParamInfo& info, int32_t i, double v) const override;
};

} // namespace dax
