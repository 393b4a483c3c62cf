#pragma once
// Oversampling bypass: the destination is 1 when processing runs at the base
// rate: oversampling 1X, or Auto while the host's oversampling mode is 0.
// Sources: the oversampling state, the host's oversampling mode.
#include "Audio/AudioParamFilter.h"

namespace dax {

class CAudioParamFilterBypassOS : public CAudioParamFilter {
public:
    int32_t getRequiredSrcCount() const override { return 2; }
    int32_t getRequiredDstCount() const override { return 1; }
    void apply(CAudioParamFilterEntry* src, int32_t srcCount, CAudioParamFilterEntry* dst, int32_t dstCount,
               const CAudioParamUpdate& u, const CAudioParamChangeContext& ctx) override;
};

class CAudioParamFilterBypassOSDef : public CAudioParamFilterDef {
public:
    CAudioParamFilter* createFilter() override;
};

} // namespace dax
