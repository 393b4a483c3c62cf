/*
 * Declares a converter that scales by 100 at the text and display ends only. normToPlain and
 * plainToNorm are not overridden, so the inherited mapping works on fractions, and new code must
 * pass fractions to it.
 */
#pragma once
// Fractions shown and typed as percentages.
#include "Audio/AudioParamConverter.h"

namespace dax {

class CAudioParamConverterPercent : public CAudioParamConverter {
public:

    double textToValue(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t i, const CAudioParamData* data, int32_t mode,
                        double value) const override;
    double normToDisplay(const CAudioParamInfo& info, int32_t i, double x) const override;
    double displayToNorm(const CAudioParamInfo& info, int32_t i, double d) const override;
};

} // namespace dax
