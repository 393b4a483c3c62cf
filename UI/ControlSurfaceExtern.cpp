/*
 * Answers isPointSelected through two virtual hooks; isInSelection is asked only when
 * isSelectionEmpty returns false.
 */
#include "UI/ControlSurfaceExtern.h"

namespace dax {

bool CControlSurfaceExtern::isPointSelected(CUIParam* points, int32_t point)
{
    return isSelectionEmpty() || isInSelection(points, point);
}

bool CControlSurfaceExtern::isColorizedBandsEnabled()
{
    return colorizedBandsEnabled;
}

} // namespace dax
