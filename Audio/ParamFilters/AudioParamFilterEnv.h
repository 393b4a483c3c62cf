#pragma once
// Envelope: samples a drawn curve (points of frequency and value, one list
// per group) at the band frequencies of the second source, averaging each
// band's sample with those a third of a band step below and above it, in
// the normalised units of the curve's converters.
#include "Audio/AudioParamFilter.h"

namespace dax {

class CAudioParamFilterEnv : public CAudioParamFilter {
public:
    int32_t getRequiredSrcCount() const override { return 2; }
    int32_t getRequiredDstCount() const override { return 1; }
    void apply(CAudioParamFilterEntry* src, int32_t srcCount, CAudioParamFilterEntry* dst, int32_t dstCount,
               const CAudioParamUpdate& u, const CAudioParamChangeContext& ctx) override;
};

class CAudioParamFilterEnvDef : public CAudioParamFilterDef {
public:
    CAudioParamFilter* createFilter() override;
};

} // namespace dax
