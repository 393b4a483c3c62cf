/*
 * Draws straight from the stored colour, without any preparation step.
 */
#include "UI/Controls/Buttons/ColorFill.h"

namespace dax {

void CColorFill::drawContent(RenderTile& tile)
{
    fillRegion(tile, 1, color, 255);
}

} // namespace dax
