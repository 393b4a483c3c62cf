#pragma once
// Mid/side bypass: the destination is 1 (bypass the mid/side coder) unless
// two or more channels of the source list the same mid/side pair (1 to 4).
#include "Audio/AudioParamFilter.h"

namespace dax {

class CAudioParamFilterBypassMS : public CAudioParamFilter {
public:
    int32_t getRequiredSrcCount() const override { return 1; }
    int32_t getRequiredDstCount() const override { return 1; }
    void apply(CAudioParamFilterEntry* src, int32_t srcCount, CAudioParamFilterEntry* dst, int32_t dstCount,
               const CAudioParamUpdate& u, const CAudioParamChangeContext& ctx) override;
};

class CAudioParamFilterBypassMSDef : public CAudioParamFilterDef {
public:
    CAudioParamFilter* createFilter() override;
};

} // namespace dax
