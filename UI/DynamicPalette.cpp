/*
 * Stores named colours in two tables: one pointer per name for position 0, and a list per name for
 * the further positions. Lookups choose between them by phase and fall back to defaultColor, so
 * findColor does not return null.
 */
#include "UI/DynamicPalette.h"

#include "Core/Log.h"

#include <cmath>

namespace dax {

CDynamicPalette::~CDynamicPalette()
{
    for (auto* n = colors.first(); n; n = CStringKeyMap<CColor*>::next(n))
        delete n->value;
    for (auto* n = positions.first(); n; n = CStringKeyMap<CInlineArray<CColor*>>::next(n))
        for (CColor* c : n->value)
            delete c;
}

CColor& CDynamicPalette::defineColorPosition(const CString& name, int32_t position)
{
    if (position <= 0)
        return defineColor(name);
    defineColor(name);
    CInlineArray<CColor*>& list = positions.findOrInsert(name)->value;
    // Gaps are filled on the way: asking for position 3 first also makes 1 and 2, so no entry is
    // null.
    while (list.count < position)
        list.append(new CColor);
    return *list[position - 1];
}

ErrorChain* CDynamicPalette::colorsChanged()
{
    if (ErrorChain* e = notifyListeners(CString("dynamic-palette-updated"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

CColor& CDynamicPalette::defineColor(const CString& name)
{
    auto* node = colors.findOrInsert(name);
    if (!node->value)
        node->value = new CColor;
    return *node->value;
}

CColor* CDynamicPalette::findColor(const CString& name, double phase)
{
    if (auto* node = colors.find(name)) {
        auto* more = positions.find(name);
        // Written as a negated comparison so that a NaN phase also gives position 0.
        if (!more || more->value.count == 0 || !(phase > 0.0))
            return node->value;
        const int32_t last = more->value.count;
        // With three further positions, phase 0.5 gives 1.5, rounds to 2 and reads index 1; phase
        // 0.1 rounds to 0, the base colour.
        const int32_t position = phase >= 1.0 ? last : int32_t(std::lround(phase * double(last)));
        return position == 0 ? node->value : more->value[position - 1];
    }
    const CString narrow = strConstructNarrowed(name);
    writeLogLineF("Color not found: '%s'", narrow.c_str());
    return &defaultColor;
}

} // namespace dax
