/*
 * Reads the layout settings, has mbBandLayout place the bands and mbBandFit derive bandwidth and
 * gain from their ratio, then writes as many results as there are destinations.
 */
#include "Audio/ParamFilters/AudioParamFilterMB.h"

#include "Audio/ParamFilters/AudioParamFilterMath.h"

namespace dax {

CAudioParamFilter* CAudioParamFilterMBDef::createFilter()
{
    return new CAudioParamFilterMB();
}

void CAudioParamFilterMB::apply(CAudioParamFilterEntry* src, int32_t srcCount, CAudioParamFilterEntry* dst,
                                int32_t dstCount, const CAudioParamUpdate& u, const CAudioParamChangeContext& ctx)
{
    const int32_t g = u.group == kParamGroupRedefine ? 0 : u.group;
    // Only the first source is required. Absent ones default to 20 and 20000 for the limits and to
    // mode 0.
    const double lo = srcCount >= 2 ? readValue(src[1], g, 0, 0, 1.0) : 20.0;
    const double hi = srcCount >= 3 ? readValue(src[2], g, 0, 0, 1.0) : 20000.0;
    const int32_t mode = srcCount >= 4 ? paramValueToId(readValue(src[3], g, 0, 0, 1.0)) : 0;
    const bool iso = def && def->getAttrBool("is-iso");

    CInlineArray<double> bands;
    double ratio = 1.0;
    // A rejected range returns before the first write, so all destinations keep their previous
    // values together.
    if (!mbBandLayout(lo, hi, iso, readValue(src[0], g, 0, 0, 1.0), bands, ratio))
        return;
    MBFit fit;
    // Fewer than two bands have no ratio between neighbours to fit, so fit keeps its initial
    // values.
    if (bands.count >= 2)
        fit = mbBandFit(mode, ratio);

    writeValues(dst[0], u, u.group, bands.count, bands.items, true, ctx);
    if (dstCount >= 2)
        writeValues(dst[1], u, u.group, 1, &fit.bw, true, ctx);
    if (dstCount >= 3)
        writeValues(dst[2], u, u.group, 1, &fit.gain, true, ctx);
    if (dstCount >= 4) {
        const double count = bands.count;
        writeValues(dst[3], u, u.group, 1, &count, true, ctx);
    }
}

} // namespace dax
