/*
 * Gathers the pair index of each channel in one group, lets bypassMSValue look for a pair used
 * twice, and writes the resulting switch to the destination.
 */
#include "Audio/ParamFilters/AudioParamFilterBypassMS.h"

#include "Audio/ParamFilters/AudioParamFilterMath.h"

namespace dax {

CAudioParamFilter* CAudioParamFilterBypassMSDef::createFilter()
{
    return new CAudioParamFilterBypassMS();
}

void CAudioParamFilterBypassMS::apply(CAudioParamFilterEntry* src, int32_t, CAudioParamFilterEntry* dst, int32_t,
                                      const CAudioParamUpdate& u, const CAudioParamChangeContext& ctx)
{
    // A redefinition reads group 0, but the write below still passes on the original u.group.
    const int32_t g = u.group == kParamGroupRedefine ? 0 : u.group;
    const CAudioParamStorage& s = *src[0].storage;
    // An undefined source counts as no channels, which gives a bypass of 1.
    const int32_t n = s.isDefined ? s.getElementCount(g) : 0;
    // The pair index of each channel (component 0 of its element).
    CInlineArray<double> pairs;
    pairs.resize(n);
    for (int32_t e = 0; e < n; ++e)
        pairs[e] = readValue(src[0], g, e, 0, 0.0);
    const double out = bypassMSValue(pairs.items, n);
    writeValues(dst[0], u, u.group, 1, &out, true, ctx);
}

} // namespace dax
