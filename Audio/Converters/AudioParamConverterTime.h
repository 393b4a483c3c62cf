/*
 * Declares a converter whose attributes choose both the display unit and the curve between plain
 * values and normalised positions. The fields are filled by init and only read by the const
 * methods.
 */
#pragma once
// Times in seconds, shown in the unit given by scale (0.001: ms).
#include "Audio/AudioParamConverter.h"

namespace dax {

class CAudioParamConverterTime : public CAudioParamConverter {
public:
    ErrorChain* init() override;
    double textToValue(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t i, const CAudioParamData* data, int32_t mode,
                        double value) const override;
    double normToPlain(const CAudioParamInfo& info, int32_t i, double x) const override;
    double plainToNorm(const CAudioParamInfo& info, int32_t i, double v) const override;
    double normToDisplay(const CAudioParamInfo& info, int32_t i, double x) const override;
    double displayToNorm(const CAudioParamInfo& info, int32_t i, double d) const override;

    // Wins over isExact when both are set.
    bool isLog = false;
    // Plain units per displayed unit; init refuses the initial 0.
    double scale = 0.0;
    // Selects the linear curve, and fixes the number of decimals outside compact mode.
    bool isExact = false;
    // Extra decimals, 0 or 1, outside compact mode.
    int32_t precise = 0;
};

} // namespace dax
