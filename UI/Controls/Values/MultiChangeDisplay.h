#pragma once
// CMultiChangeDisplay ("ui:multichange-display"): the pop-up frame a knob or
// slider carries while one drag changes the same element in several channel
// groups. Shown (setShown), it sets its view state "show" (which fades its
// opacity in) and switches on the linked groups of its controller
// ("ui-param-controller-path"); every updateItems then lists one item per
// group of its value list "active-audio-groups" ("label;group number from
// 1"): the label and the group's value text, in item views made from the
// run-time template "multichange-item-tag" under its child "items", and
// places itself centred above its owner ("owner-path"), "offset-y" layout
// units off and kept inside the window. It draws nothing of its own beyond
// the frame.
//
// Ownership: the item views belong to the tree; owner and controller are
// references, not owned. Threads: the user-interface thread only.
#include "Core/Objects/AttrField.h"
#include "Core/Text/StringList.h"
#include "Core/Objects/Target.h"
#include "UI/Controls/Buttons/Frame.h"

namespace dax {

class CUIParamController;

class CMultiChangeDisplay : public CFrame {
public:
    CMultiChangeDisplay() = default;
    ~CMultiChangeDisplay() override;

    ErrorChain* init() override;

    static void initClassInfo(CClassInfo& info)
    {
        CFrame::initClassInfo(info);
        classInfoSetAttr(info, "element", DAX_ATTR_FIELD(CMultiChangeDisplay, element));
        // Only the display's place above its owner: the view's own layout
        // offset stays untouched.
        classInfoSetAttr(info, "offset-y", DAX_ATTR_FIELD(CMultiChangeDisplay, offsetY));
    }

    ErrorChain* setShown(bool show);
    // Rebuilds the items from the current values and places the display;
    // nothing while hidden.
    ErrorChain* updateItems();
    // The labels and value texts of the listed groups (both empty without a
    // controller or its parameter).
    ErrorChain* collectActiveGroups(CStringList& labels, CStringList& values);
    bool isShown() const { return shown; }
    // The display's left offset from its owner, in window pixels: centred
    // over the owner, then inside the window (its right edge wins).
    static double placeX(double ownerX, double ownerW, double dispW, double rootW);

    // Fields, in record order.
    int32_t element = 0;
    bool shown = false;
    double offsetY = 0.0;
    CTarget<CView> ownerTarget;
    CTarget<CUIParamController> controllerTarget;

private:
    ErrorChain* placeOverOwner(CView& owner);
};

} // namespace dax
