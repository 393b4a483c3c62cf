#include "Audio/ParamFilters/AudioParamFilterBypassOS.h"

#include "Audio/ParamFilters/AudioParamFilterMath.h"

namespace dax {

CAudioParamFilter* CAudioParamFilterBypassOSDef::createFilter()
{
    return new CAudioParamFilterBypassOS();
}

namespace {

// Element 0 of group 0; past the elements always default element 0.
double firstValue(const CAudioParamFilterEntry& entry, double undefinedValue)
{
    return CAudioParamFilter::readValue(entry, 0, 0, 0, undefinedValue);
}

} // namespace

void CAudioParamFilterBypassOS::apply(CAudioParamFilterEntry* src, int32_t, CAudioParamFilterEntry* dst, int32_t,
                                      const CAudioParamUpdate& u, const CAudioParamChangeContext& ctx)
{
    // Both settings are single values of group 0.
    if (u.group > 0 && u.group != kParamGroupRedefine)
        return;
    const double out = bypassOSValue(firstValue(src[0], 1.0), firstValue(src[1], 0.0));
    writeValues(dst[0], u, u.group, 1, &out, true, ctx);
}

} // namespace dax
