#pragma once
// CSelector: a row of buttons, one per item of a value list
// ("button-title-list") or, without a list, "button-count" buttons titled
// "?", of which at most one is active. It has no tag of its own: the
// frame-rate, shared-attribute and curve selectors derive from it and say
// what a choice means by overriding setActiveButton (the base only moves
// the highlight).
//
// Each button is a child made at run time from the template "button-tag"
// and named "button<i>"; under it a "run-event-params" holder with one
// "param" ("index" = i) and seven view commands that turn the button's
// mouse events into the selector's "button-released", "button-enter",
// "button-exit", "button-cancelled-r", "button-pressed-r",
// "button-released-r" and "button-xbutton" with that index. With a
// "separator-char", an item's text before the separator's last occurrence
// is the button's title and the part after it its key; the key decides
// whether a rebuilt row keeps its selection.
//
// The title list's "values-changed" rebuilds the row ("rebuild-buttons").
// Buttons it replaces are hidden at once and destroyed through the event
// bridge after the current event, so a button whose own release led to the
// rebuild outlives that release.
//
// Ownership: the buttons belong to the tree; `buttons` only points at them.
// Threads: the user-interface thread only.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Target.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/View.h"

namespace dax {

class CSelector : public CView {
public:
    CSelector() = default;
    ~CSelector() override = default;

    ErrorChain* initChilds() override;

    // Re-derives the active button from what the selector follows; the base
    // re-applies the current index.
    virtual ErrorChain* updateActiveButton();
    // Marks button index active (none for an index that names no button).
    // The base ignores isUserChoice; subclasses act on their target for a
    // changed user choice.
    virtual ErrorChain* setActiveButton(int32_t index, bool isUserChoice);
    virtual ErrorChain* attrActiveButton(CAttrValue& value);
    // Hooks of the buttons' other mouse events (argument "index"); nothing
    // here.
    virtual ErrorChain* onButtonEnter(CAttrMap&) { return nullptr; }
    virtual ErrorChain* onButtonExit(CAttrMap&) { return nullptr; }
    virtual ErrorChain* onButtonCancelledR(CAttrMap&) { return nullptr; }
    virtual ErrorChain* onButtonPressedR(CAttrMap&) { return nullptr; }
    virtual ErrorChain* onButtonReleased(CAttrMap& args);
    virtual ErrorChain* onButtonReleasedR(CAttrMap&) { return nullptr; }
    virtual ErrorChain* onButtonXbutton(CAttrMap&) { return nullptr; }
    virtual ErrorChain* onRebuildButtons();
    // After a rebuild: a different key at the active index selects the
    // first button instead.
    virtual ErrorChain* checkActiveTitle(const CString& previous);

    static void initClassInfo(CClassInfo& info)
    {
        CView::initClassInfo(info);
        classInfoSetAttr(info, "active-button", DAX_ATTR_THUNK(CSelector, attrActiveButton));
        classInfoSetEventWithArgs(info, "button-released", DAX_EVENT_ARGS_THUNK(CSelector, onButtonReleased));
        classInfoSetEventWithArgs(info, "button-enter", DAX_EVENT_ARGS_THUNK(CSelector, onButtonEnter));
        classInfoSetEventWithArgs(info, "button-exit", DAX_EVENT_ARGS_THUNK(CSelector, onButtonExit));
        classInfoSetEventWithArgs(info, "button-cancelled-r", DAX_EVENT_ARGS_THUNK(CSelector, onButtonCancelledR));
        classInfoSetEventWithArgs(info, "button-pressed-r", DAX_EVENT_ARGS_THUNK(CSelector, onButtonPressedR));
        classInfoSetEventWithArgs(info, "button-released-r", DAX_EVENT_ARGS_THUNK(CSelector, onButtonReleasedR));
        classInfoSetEventWithArgs(info, "button-xbutton", DAX_EVENT_ARGS_THUNK(CSelector, onButtonXbutton));
        classInfoSetEvent(info, "rebuild-buttons", DAX_EVENT_THUNK(CSelector, onRebuildButtons));
    }

    // Runs the base's setActiveButton; chosen tells whether it was a user's
    // choice that moved the highlight to an existing button (what the
    // selectors of settings store).
    ErrorChain* chooseButton(int32_t index, bool isUserChoice, bool& chosen);
    // Replaces the buttons by a row made from the title list (or the count).
    ErrorChain* rebuildButtons();
    // The key of an item text: the part after the separator's last
    // occurrence, else the whole text.
    CString keyOf(const CString& text) const;

    // Fields, in record order.
    int32_t activeIndex = -2; // -2 never set, -1 none
    CInlineArray<CView*, 8> buttons;
    CTarget<CValueList> titleList;
    CString separator;

private:
    ErrorChain* createButton(int32_t index, CAttrMap& attrs);
};

} // namespace dax
