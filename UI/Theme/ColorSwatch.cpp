/*
 * Collects colour names from the children after the base class has set them up, then serves them
 * by index; children without the colour flag are skipped and an unset index gives an empty string.
 */
#include "UI/Theme/ColorSwatch.h"

namespace dax {

ErrorChain* CColorSwatch::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    for (int32_t i = 0; i < children.count; ++i) {
        CObject* child = children[i];
        if (!child->getAttrBool("is-color"))
            continue;
        colorNames.findOrInsert(child->getAttrInt("index"))->value = child->getAttrString("color");
    }
    return nullptr;
}

CString CColorSwatch::getColorName(int32_t index) const
{
    auto* node = colorNames.find(index);
    return node ? node->value : CString();
}

} // namespace dax
