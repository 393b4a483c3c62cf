#pragma once
// CMultiChangeDisplay ("ui:multichange-display"): the pop-up frame beside a
// value control that shows which channel groups a gesture changes together.
// Showing it (setShown) sets its view state "show" and switches on the
// linked groups of its sibling UI-parameter controller ("^ui-param-
// controller"), which then writes every group its value list
// "active-audio-groups" names ("text;group number from 1"). The item rows
// are not built yet: updateItems keeps the list as the definitions or the
// caller filled it.
//
// Ownership: the controller is not owned. Threads: the user-interface thread
// only.
#include "UI/Controls/Frame.h"

namespace dax {

class CMultiChangeDisplay : public CFrame {
public:
    CMultiChangeDisplay() = default;

    ErrorChain* setShown(bool shown);
    ErrorChain* updateItems();
    bool isShown() const { return shown; }

    bool shown = false;
};

} // namespace dax
