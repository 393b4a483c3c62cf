/*
 * Turns a definition's parameter allocations into a dense numbered list that filter generators
 * read by name. Binding appends one storage per accepted allocation, and that storage's position
 * is the number the name index and the points entries hold. The readers take such a position with
 * a group and element, with NaN marking a parameter without a value. The generator array lookup
 * and the rounding of a value to an item index work without that list.
 */
#include "Audio/Processes/ModFilterGenParams.h"

#include "Audio/AudioParamAllocDef.h"
#include "Audio/Processes/AudioProcessDef.h"
#include "Core/System/ErrorChain.h"
#include "Core/System/Log.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace dax {

namespace {

bool isExcluded(const CString& name, const char* const* excluded, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (name == excluded[i])
            return true;
    return false;
}

} // namespace

void ModFilterGenParams::bind(CAudioModule* module, const char* const* excluded, int32_t excludedCount, uint8_t* changed)
{
    CAudioProcessTerminalBase* terminal = module->terminal;
    if (!terminal || !terminal->definition)
        return;
    static const char* const kPointNames[3] = {"points", "points2", "points3"};
    auto& allocations = terminal->definition->allocations;
    for (auto* node = allocations.first(); node; node = allocations.next(node)) {
        const CAudioParamAllocDef* alloc = node->value;
        if (!alloc || isExcluded(alloc->paramName, excluded, excludedCount))
            continue;
        // Taken before the append, so it is the new storage's own position: with "index" excluded,
        // "freq" and "gain" get 0 and 1 whatever their allocation keys are.
        const int32_t position = storages.count;
        const CAudioParamStorage* storage = nullptr;
        regModuleParam(terminal, node->key, storage);
        module->setChangedFlag(node->key, changed);
        storages.append(storage);
        strMapFindOrInsert(index, alloc->paramName)->value = position;
        for (int32_t k = 0; k < 3; ++k)
            if (alloc->paramName == kPointNames[k])
                points[k] = position;
    }
}

bool ModFilterGenParams::hasValue(int32_t j, int32_t group, int32_t element) const
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is the fallback, so a stored NaN also counts as no value. A position of -1, as in an
    // unset points entry, gives false.
    return j >= 0 && j < storages.count && !std::isnan(readParamValue(storages[j], group, element, nan));
}

bool ModFilterGenParams::allHaveValues(int32_t group, int32_t element) const
{
    // With nothing bound the loop does not run and the answer is true.
    for (int32_t j = 0; j < storages.count; ++j)
        if (!hasValue(j, group, element))
            return false;
    return true;
}

double ModFilterGenParams::read(int32_t j, int32_t group, int32_t element) const
{
    return hasValue(j, group, element) ? readParamValue(storages[j], group, element, 0.0) : 0.0;
}

CAudioFilterGenArray* findModuleGenArray(CAudioModule* module)
{
    CAudioProcessTerminalBase* terminal = module->terminal;
    if (!terminal || !terminal->definition)
        return nullptr;
    CAudioFilterGenArray* array = nullptr;
    // The lookup's own error is not wanted: the log line says it all.
    freeErrorChain(terminal->definition->findObjectByAttr(array, "gen-array", false));
    if (!array) {
        const CString& text = terminal->definition->getAttrString("gen-array");
        CString narrow;
        for (int32_t i = 0; i < text.length(); ++i) {
            const char32_t c = text.charAt(i);
            const char ch[2] = {char(c < 256 ? c : '?'), 0};
            narrow += ch;
        }
        writeObjectLogLine(terminal->getName(), "The 'gen-array' '%s' not found.", narrow.c_str());
    }
    return array;
}

int32_t roundParamIndex(double v)
{
    if (std::isnan(v))
        return 0;
    // Negative values are mirrored to round away from zero: -2.5 gives -floor(3.0) = -3, where
    // floor(v + 0.5) would give -2.
    const double r = v < 0.0 ? -std::floor(0.5 - v) : std::floor(v + 0.5);
    // The limits are tested before the cast, since converting an out-of-range double to int32_t is
    // undefined.
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

} // namespace dax
