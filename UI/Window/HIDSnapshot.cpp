/*
 * Keeps a stored picture of pointer, buttons and modifier keys, refreshed either from the system
 * or from a mouse event, so that readers need not ask the system. Event data in either form ends
 * in the typed overload, which moves the tracked position along with the position. Wheel
 * parameters mix fresh system state with the stored position. The list of active drags is walked
 * when the program itself moves the cursor.
 */
#include "UI/Window/HIDSnapshot.h"

#include "Platform/InputState.h"

namespace dax {

void CHIDSnapshot::readSystemState(bool withLocation, bool copyToTracked)
{
    const platform::InputState s = platform::readInputState();
    if (withLocation) {
        position[0] = s.x;
        position[1] = s.y;
    }
    isAlt = s.isAlt;
    isCtrl = s.isCtrl;
    isShift = s.isShift;
    isButtonL = s.isButtonLeft;
    isButtonR = s.isButtonRight;
    if (withLocation && copyToTracked) {
        trackedPosition[0] = position[0];
        trackedPosition[1] = position[1];
    }
}

void CHIDSnapshot::readEventParams(CAttrMap& params, bool positionOnly)
{
    // The kind passed here has no effect, since the typed overload never looks at it.
    readEventParams(MouseEvent::fromArgs(params, MouseEvent::Kind::kMove), positionOnly);
}

void CHIDSnapshot::readEventParams(const MouseEvent& event, bool positionOnly)
{
    position[0] = event.x;
    position[1] = event.y;
    // With positionOnly set, the buttons and modifiers keep the values of the last full read.
    if (!positionOnly) {
        isButtonL = event.isButtonLeft;
        isButtonR = event.isButtonRight;
        readEventModifiers(event.modifiers);
    }
    trackedPosition[0] = position[0];
    trackedPosition[1] = position[1];
}

void CHIDSnapshot::readEventModifiers(CAttrMap& params)
{
    readEventModifiers(modifiersOfArgs(params));
}

void CHIDSnapshot::readEventModifiers(const platform::Modifiers& modifiers)
{
    isAlt = modifiers.isAlt;
    isCtrl = modifiers.isCtrl;
    isShift = modifiers.isShift;
}

void CHIDSnapshot::fillWheelParams(CAttrMap& params, bool downwards)
{
    readSystemState(false, false);
    attrMapFindOrInsertCStr(params, "delta").setInt(downwards ? -1 : 1);
    attrMapFindOrInsertCStr(params, "x").setDouble(position[0]);
    attrMapFindOrInsertCStr(params, "y").setDouble(position[1]);
    attrMapFindOrInsertCStr(params, "is-button-l").setBool(isButtonL);
    attrMapFindOrInsertCStr(params, "is-button-r").setBool(isButtonR);
    attrMapFindOrInsertCStr(params, "is-alt").setBool(isAlt);
    attrMapFindOrInsertCStr(params, "is-ctrl").setBool(isCtrl);
    attrMapFindOrInsertCStr(params, "is-shift").setBool(isShift);
}

void CHIDSnapshot::addActiveDrag(CHIDInfoUpdateHandler* drag)
{
    // Keeps each drag in the list at most once, which is why removeActiveDrag can stop at its
    // first match.
    if (!isActiveDrag(drag))
        activeDrags.append(drag);
}

void CHIDSnapshot::removeActiveDrag(CHIDInfoUpdateHandler* drag)
{
    for (int32_t i = 0; i < activeDrags.count; ++i)
        if (activeDrags[i] == drag) {
            activeDrags.removeAt(i);
            return;
        }
}

bool CHIDSnapshot::isActiveDrag(const CHIDInfoUpdateHandler* drag) const
{
    for (const CHIDInfoUpdateHandler* d : activeDrags)
        if (d == drag)
            return true;
    return false;
}

void CHIDSnapshot::cursorMovedByProgram(double x, double y)
{
    // Both positions are set before the walk, so a drag that reads them in its handler sees the
    // new point.
    position[0] = x;
    position[1] = y;
    trackedPosition[0] = x;
    trackedPosition[1] = y;
    // A drag told may end itself and leave the list: walk by index and
    // step back over a removal.
    for (int32_t i = 0; i < activeDrags.count; ++i) {
        CHIDInfoUpdateHandler* drag = activeDrags[i];
        drag->handleCursorMoved();
        // With drags A, B, C, if B removes itself at i = 1, C moves into slot 1; i drops to 0 and
        // the loop's increment returns to 1, so C is still told.
        if (i < activeDrags.count && activeDrags[i] != drag)
            --i;
    }
}

} // namespace dax
