#pragma once
// Multiband layout: band frequencies, bandwidth and make-up gain (and the
// band count) from the band count (or the iso spacing index), the lowest
// and highest frequency and the bandwidth mode.
#include "Audio/AudioParamFilter.h"

namespace dax {

class CAudioParamFilterMB : public CAudioParamFilter {
public:
    int32_t getRequiredSrcCount() const override { return 1; }
    int32_t getRequiredDstCount() const override { return 1; }
    void apply(CAudioParamFilterEntry* src, int32_t srcCount, CAudioParamFilterEntry* dst, int32_t dstCount,
               const CAudioParamUpdate& u, const CAudioParamChangeContext& ctx) override;
};

class CAudioParamFilterMBDef : public CAudioParamFilterDef {
public:
    CAudioParamFilter* createFilter() override;
};

} // namespace dax
