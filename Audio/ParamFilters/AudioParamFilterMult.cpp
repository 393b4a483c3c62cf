/*
 * Combines two source parameters element by element into one destination value, as a product or as
 * a quotient; init settles which of the two once, and compute follows that choice on each call.
 */
#include "Audio/ParamFilters/AudioParamFilterMult.h"

#include "Audio/ParamFilters/AudioParamFilterMath.h"

namespace dax {

CAudioParamFilter* CAudioParamFilterMultDef::createFilter()
{
    return new CAudioParamFilterMult();
}

ErrorChain* CAudioParamFilterMult::init(CObject* definition, CAudioParamCollector* paramCollector,
                                        const CStringList& srcNames, const CStringList& dstNames)
{
    if (ErrorChain* e = CAudioParamFilter::init(definition, paramCollector, srcNames, dstNames))
        return DAX_PASS_ERROR_OBJ(e, definition ? definition->getFullName() : emptyString);
    // Reached only after the base init has succeeded; a null definition selects multiplication.
    isDivision = definition && definition->getAttrBool("is-division");
    return nullptr;
}

int32_t CAudioParamFilterMult::compute(CAudioParamFilterEntry* src, int32_t, int32_t g, int32_t e, double* outputs)
{
    const double a = readValue(src[0], g, e, 0, 1.0);
    const double b = readValue(src[1], g, e, 0, 1.0);
    if (isDivision)
        // A quotient by 0 has no value: the destination keeps its own.
        return paramDivide(a, b, outputs[0]) ? 1 : 0;
    outputs[0] = a * b;
    return 1;
}

} // namespace dax
