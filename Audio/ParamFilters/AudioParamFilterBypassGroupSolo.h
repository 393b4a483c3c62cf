#pragma once
// Group-solo bypass: group 0 of the destination is 1 unless some channel
// group of the source is soloed (its element 0 is 0.5 or more).
#include "Audio/AudioParamFilter.h"

namespace dax {

class CAudioParamFilterBypassGroupSolo : public CAudioParamFilter {
public:
    int32_t getRequiredSrcCount() const override { return 1; }
    int32_t getRequiredDstCount() const override { return 1; }
    void apply(CAudioParamFilterEntry* src, int32_t srcCount, CAudioParamFilterEntry* dst, int32_t dstCount,
               const CAudioParamUpdate& u, const CAudioParamChangeContext& ctx) override;
};

class CAudioParamFilterBypassGroupSoloDef : public CAudioParamFilterDef {
public:
    CAudioParamFilter* createFilter() override;
};

} // namespace dax
