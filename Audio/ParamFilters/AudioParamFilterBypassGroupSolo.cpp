/*
 * Scans every channel group of the source for a solo and writes a single switch to group 0 of the
 * destination, whichever group the update names.
 */
#include "Audio/ParamFilters/AudioParamFilterBypassGroupSolo.h"

namespace dax {

CAudioParamFilter* CAudioParamFilterBypassGroupSoloDef::createFilter()
{
    return new CAudioParamFilterBypassGroupSolo();
}

void CAudioParamFilterBypassGroupSolo::apply(CAudioParamFilterEntry* src, int32_t, CAudioParamFilterEntry* dst,
                                             int32_t, const CAudioParamUpdate& u, const CAudioParamChangeContext& ctx)
{
    double out = 1.0;
    const CAudioParamStorage& s = *src[0].storage;
    // An undefined source skips the loop and leaves 1. Groups without elements are passed over,
    // and the first soloed one ends the scan.
    for (int32_t g = 0; s.isDefined && g < s.groupCount; ++g) {
        if (s.getElementCount(g) >= 1 && s.getGroup(g)[0] >= 0.5) {
            out = 0.0;
            break;
        }
    }
    // The switch is one value for all groups.
    writeValues(dst[0], u, 0, 1, &out, true, ctx);
}

} // namespace dax
