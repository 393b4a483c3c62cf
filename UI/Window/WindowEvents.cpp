/*
 * Turns a window event of the platform layer into a named event on an object, copying its
 * arguments into an attribute map on the way.
 */
#include "UI/Window/WindowEvents.h"

#include "Core/Objects/Object.h"
#include "Core/Text/StringUtils.h"

namespace dax {

void windowEventArgs(const platform::WindowEvent& event, CAttrMap& out)
{
    using Kind = platform::WindowEventArg::Kind;
    for (const platform::WindowEventArg& arg : event.args) {
        CAttrValue& value = attrMapFindOrInsertCStr(out, arg.name.c_str());
        switch (arg.kind) {
        case Kind::kInt:
            // The platform's integer is narrowed to 32 bits here.
            value.setInt(int32_t(arg.intValue));
            break;
        case Kind::kReal:
            value.setDouble(arg.realValue);
            break;
        case Kind::kText: {
            CString text;
            // Handed over by pointer and length, so the text does not depend on a terminating
            // zero.
            strAssignUtf8Len(text, arg.text.data(), int32_t(arg.text.size()));
            value.setText(text);
            break;
        }
        }
    }
}

void runWindowEvent(CObject& target, const platform::WindowEvent& event)
{
    const CString name(event.name.c_str());
    ErrorChain* error = nullptr;
    if (event.hasArgs) {
        CAttrMap args;
        windowEventArgs(event, args);
        error = target.runEventWithArgs(name, args);
    } else {
        error = target.runEvent(name);
    }
    // The error chain ends here: the function returns nothing, so the log is the only place where
    // a failed handler shows.
    if (error) {
        logAndFree(error);
    }
}

} // namespace dax
