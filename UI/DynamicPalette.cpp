#include "UI/DynamicPalette.h"

#include "Core/Log.h"

namespace dax {

CDynamicPalette::~CDynamicPalette()
{
    for (auto* n = colors.first(); n; n = CStringKeyMap<CColor*>::next(n))
        delete n->value;
}

CColor& CDynamicPalette::defineColor(const CString& name)
{
    auto* node = colors.findOrInsert(name);
    if (!node->value)
        node->value = new CColor;
    return *node->value;
}

CColor* CDynamicPalette::findColor(const CString& name, double)
{
    if (auto* node = colors.find(name))
        return node->value;
    const CString narrow = strConstructNarrowed(name);
    writeLogLineF("Color not found: '%s'", narrow.c_str());
    return &defaultColor;
}

} // namespace dax
