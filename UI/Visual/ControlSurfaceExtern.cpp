/*
 * Supplies the neutral answers of a surface without layers. Point selection is built from two
 * protected virtuals instead, so an empty selection makes isPointSelected true before
 * isInSelection is asked.
 */
#include "UI/Visual/ControlSurfaceExtern.h"

namespace dax {

bool CControlSurfaceExtern::isPointSelected(CUIParam* points, int32_t point)
{
    return isSelectionEmpty() || isInSelection(points, point);
}

bool CControlSurfaceExtern::isColorizedBandsEnabled()
{
    return colorizedBandsEnabled;
}

double CControlSurfaceExtern::getPointPosX(int32_t)
{
    return 0.0;
}

bool CControlSurfaceExtern::updateSelectedIndices(int32_t, CInlineArray<int32_t>&, CInlineArray<int32_t>&)
{
    return false;
}

ErrorChain* CControlSurfaceExtern::refresh()
{
    return nullptr;
}

} // namespace dax
