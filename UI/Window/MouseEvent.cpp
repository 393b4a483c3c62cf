/*
 * Builds the same typed mouse event from two sources: the platform's pointer input, or the named
 * arguments of a window event. From pointer input only the fields of the action at hand are
 * filled, and the rest keep their defaults; position, held buttons and modifiers are set for every
 * action. From arguments every field is read whatever the kind, which the caller supplies.
 */
#include "UI/Window/MouseEvent.h"

namespace dax {

MouseEvent MouseEvent::fromPointer(const platform::PointerInput& input)
{
    MouseEvent e;
    switch (input.action) {
    case platform::PointerInput::Action::kMove:
        e.kind = Kind::kMove;
        break;
    case platform::PointerInput::Action::kButton:
        e.kind = Kind::kButton;
        e.button = input.button;
        // The test for a count above 0 is needed because 0 % 2 is also 0: counts 2 and 4 give a
        // double click, while 0, 1 and 3 do not.
        e.isDown = input.isDown;
        // An even click count is the second (fourth ...) click of a series.
        e.isDoubleClick = input.clickCount > 0 && input.clickCount % 2 == 0;
        e.extraButton = input.button == platform::kButtonExtra2 ? 1 : input.button == platform::kButtonExtra1 ? 2 : 0;
        break;
    case platform::PointerInput::Action::kWheel:
        e.kind = Kind::kWheel;
        // Only the sign of the delta survives: 3.5 gives 1, -0.2 gives -1 and 0 gives 0.
        e.wheelStep = input.wheelDelta > 0.0 ? 1 : input.wheelDelta < 0.0 ? -1 : 0;
        break;
    }
    e.x = input.x;
    e.y = input.y;
    e.isButtonLeft = input.isButtonLeft;
    e.isButtonRight = input.isButtonRight;
    e.modifiers = input.modifiers;
    return e;
}

MouseEvent MouseEvent::fromArgs(const CAttrMap& args, Kind kind)
{
    MouseEvent e;
    e.kind = kind;
    e.button = attrArgInt(args, "button", platform::kButtonNone);
    e.isDown = attrArgBool(args, "is-button-down");
    e.isDoubleClick = attrArgBool(args, "is-double-click");
    e.isRightClickSimulated = attrArgBool(args, "is-right-click-simulated");
    e.extraButton = attrArgInt(args, "xbutton");
    const double delta = attrArgDouble(args, "delta");
    e.wheelStep = delta > 0.0 ? 1 : delta < 0.0 ? -1 : 0;
    e.x = attrArgDouble(args, "x");
    e.y = attrArgDouble(args, "y");
    e.isButtonLeft = attrArgBool(args, "is-button-l");
    e.isButtonRight = attrArgBool(args, "is-button-r");
    e.modifiers = modifiersOfArgs(args);
    return e;
}

platform::Modifiers modifiersOfArgs(const CAttrMap& args)
{
    platform::Modifiers m;
    m.isAlt = attrArgBool(args, "is-alt");
    m.isCtrl = attrArgBool(args, "is-ctrl");
    m.isShift = attrArgBool(args, "is-shift");
    return m;
}

} // namespace dax
