#pragma once
// Text values: the plain value is the id of a string item of the
// parameter's pool; texts are stored as items, not converted.
#include "Audio/AudioParamConverter.h"

namespace dax {

class CAudioParamConverterText : public CAudioParamConverter {
public:

    double textToValue(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t i, const CString& text, bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t i, const CAudioParamData* data, int32_t mode,
                        double value) const override;

};

} // namespace dax
