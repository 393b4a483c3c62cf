#pragma once
// Multiplying filter: each element of the destination is the product of the
// two sources' elements, or their quotient with "is-division".
#include "Audio/AudioParamFilter.h"

namespace dax {

class CAudioParamFilterMult : public CAudioParamFilter {
public:
    ErrorChain* init(CObject* definition, CAudioParamCollector* paramCollector, const CStringList& srcNames,
                     const CStringList& dstNames) override;
    int32_t getRequiredSrcCount() const override { return 2; }
    int32_t getRequiredDstCount() const override { return 1; }
    int32_t compute(CAudioParamFilterEntry* src, int32_t srcCount, int32_t g, int32_t e, double* outputs) override;

    bool isDivision = false;
};

class CAudioParamFilterMultDef : public CAudioParamFilterDef {
public:
    CAudioParamFilter* createFilter() override;
};

} // namespace dax
