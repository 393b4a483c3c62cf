#pragma once
// Inverting filter: each element of the destination is the source's element
// mirrored within its range in normalised units (a gain symmetric in dB
// becomes its negative in dB), or its reciprocal with "is-division".
#include "Audio/AudioParamFilter.h"

namespace dax {

class CAudioParamFilterInvert : public CAudioParamFilter {
public:
    ErrorChain* init(CObject* definition, CAudioParamCollector* paramCollector, const CStringList& srcNames,
                     const CStringList& dstNames) override;
    int32_t getRequiredSrcCount() const override { return 1; }
    int32_t getRequiredDstCount() const override { return 1; }
    int32_t compute(CAudioParamFilterEntry* src, int32_t srcCount, int32_t g, int32_t e, double* outputs) override;

    bool isDivision = false;
};

class CAudioParamFilterInvertDef : public CAudioParamFilterDef {
public:
    CAudioParamFilter* createFilter() override;
};

} // namespace dax
