/*
 * Computes one destination element from the matching source element, either as a reciprocal or by
 * mirroring it through the source's converter. The choice is read once in init and then applies to
 * every call of compute.
 */
#include "Audio/ParamFilters/AudioParamFilterInvert.h"

#include "Audio/AudioParamConverter.h"
#include "Audio/ParamFilters/AudioParamFilterMath.h"

namespace dax {

CAudioParamFilter* CAudioParamFilterInvertDef::createFilter()
{
    return new CAudioParamFilterInvert();
}

ErrorChain* CAudioParamFilterInvert::init(CObject* definition, CAudioParamCollector* paramCollector,
                                          const CStringList& srcNames, const CStringList& dstNames)
{
    if (ErrorChain* e = CAudioParamFilter::init(definition, paramCollector, srcNames, dstNames))
        return DAX_PASS_ERROR_OBJ(e, definition ? definition->getFullName() : emptyString);
    // Read only after the base class has initialised without error; without a definition the
    // filter mirrors.
    isDivision = definition && definition->getAttrBool("is-division");
    return nullptr;
}

int32_t CAudioParamFilterInvert::compute(CAudioParamFilterEntry* src, int32_t, int32_t g, int32_t e,
                                         double* outputs)
{
    const double c = readValue(src[0], g, e, 0, 0.0);
    if (isDivision)
        // A reciprocal of 0 has no value: the destination keeps its own.
        return paramDivide(1.0, c, outputs[0]) ? 1 : 0;
    // Mirroring needs the source's converter; without one, 0 is returned and outputs is not
    // touched.
    const CAudioParamInfo* info = src[0].info;
    if (!info || info->converters.count < 1 || !info->converters[0])
        return 0;
    const CAudioParamConverter& conv = *info->converters[0];
    // A value at 0.25 of its normalised range comes out at 0.75, and the middle of the range maps
    // to itself.
    outputs[0] = conv.normToPlain(*info, 0, 1.0 - conv.plainToNorm(*info, 0, c));
    return 1;
}

} // namespace dax
