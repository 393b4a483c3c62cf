/*
 * Builds a row of buttons from a list of texts or from a bare count, and keeps at most one of them
 * highlighted. rebuildButtons hides the old row, fills `buttons` through createButton and then
 * lets updateActiveButton and checkActiveTitle settle the selection. A button's release comes back
 * as an event that carries its index, and onButtonReleased hands it to the virtual
 * setActiveButton, where a subclass can add its own effect. activeIndex is a position in
 * `buttons`, so the two have to change together.
 */
#include "UI/Controls/Selectors/Selector.h"

#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"

namespace dax {

namespace {

// The seven commands of every button: the button's event, the selector's.
struct ButtonCommand {
    const char* name;
    const char* onEvent;
    const char* runEvent;
};
constexpr ButtonCommand kButtonCommands[] = {
    {"cmd-release", "mouse-release", "button-released"},
    {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r"},
    {"cmd-press-r", "mouse-press-r", "button-pressed-r"},
    {"cmd-release-r", "mouse-release-r", "button-released-r"},
    {"cmd-enter", "mouse-enter", "button-enter"},
    {"cmd-exit", "mouse-exit", "button-exit"},
    {"cmd-xbutton", "mouse-xbutton-release", "button-xbutton"},
};

// The text of attribute name (a template tag, a width), or the usual one.
CString textOr(const CObject& selector, const char* name, const char* usual)
{
    const CString& tag = selector.getAttrString(name);
    return tag.isEmpty() ? CString(usual) : tag;
}

// Copies a selector attribute to a button attribute when it is not empty.
void copyIfSet(const CObject& from, const char* name, CAttrMap& to, const char* as)
{
    const CString& text = from.getAttrString(name);
    if (!text.isEmpty())
        attrMapFindOrInsertCStr(to, as).setText(text);
}

} // namespace

ErrorChain* CSelector::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Read before the first rebuild, which already splits the titles with it.
    separator = getAttrString("separator-char");
    titleList.init(this, emptyString, emptyString, nullptr, "button-title-list");
    titleList.listen("values-changed", "rebuild-buttons");
    if (ErrorChain* e = rebuildButtons())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Comes after the row exists: with no buttons, an index such as 2 would end as -1, because the
    // search in setActiveButton finds nothing.
    if (ErrorChain* e = setActiveButton(getAttrInt("active-button"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

CString CSelector::keyOf(const CString& text) const
{
    // With the separator "|", "Left|3" has it at 4, so the key starts at 5 and is 6 - 4 - 1 = 1
    // character long: "3". The last occurrence counts, so a title may contain the separator
    // itself.
    const int32_t at = separator.isEmpty() ? -1 : strFindLast(text, separator);
    return at < 0 ? text
                  : strConstructSubstring(text, at + separator.length(), text.length() - at - separator.length());
}

ErrorChain* CSelector::rebuildButtons()
{
    // The old row goes out of sight before the new one exists.
    CString previous;
    for (int32_t i = 0; i < buttons.count; ++i) {
        CView* button = buttons[i];
        // Kept for checkActiveTitle, since the old titles can no longer be reached through
        // `buttons` once its count is 0.
        if (i == activeIndex)
            previous = button->getAttrString("real-title");
        if (ErrorChain* e = button->setAttrInt("is-hidden", 1, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        button->releaseViaBridge();
    }
    // Only the pointers are dropped here. createButton appends from 0 again, so position and
    // button index agree.
    buttons.count = 0;

    int32_t n = getAttrInt("button-count");
    CStringList items;
    if (CValueList* list = titleList.resolve()) {
        // A list overrides "button-count" even when it is empty; the row then has no buttons.
        strListCopy(items, list->values);
        n = items.count();
    }

    CAttrMap attrs;
    copyIfSet(*this, "button-inner-border", attrs, "inner-border");
    attrMapFindOrInsertCStr(attrs, "is-right-click-allowed").setInt(getAttrBool("is-right-click-allowed") ? 1 : 0);
    attrMapFindOrInsertCStr(attrs, "placement").setText("left");
    attrMapFindOrInsertCStr(attrs, "width").setText(textOr(*this, "button-width", "compact"));
    copyIfSet(*this, "button-height", attrs, "height");
    copyIfSet(*this, "button-color", attrs, "color");
    for (int32_t i = 0; i < n; ++i) {
        // Set at creation, because the base's setActiveButton returns early for an unchanged index
        // and would leave the new row without a highlight.
        attrMapFindOrInsertCStr(attrs, "is-active").setInt(i == activeIndex ? 1 : 0);
        if (ErrorChain* e = createButton(i, attrs))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // Titles are texts from outside the definitions (parameter and
        // channel names): they show as they stand.
        CView* button = buttons[i];
        const CString real = i < items.count() ? items[i] : CString("?");
        // Placeholders are not split, so "?" stays whole whatever the separator is. For "Left|3"
        // the title is the first 4 characters, "Left", while "real-title" keeps the full text for
        // keyOf.
        const int32_t at = separator.isEmpty() || i >= items.count() ? -1 : strFindLast(real, separator);
        if (ErrorChain* e = button->setAttributeVerbatim("real-title", real, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (ErrorChain* e =
                button->setAttributeVerbatim("title", at < 0 ? real : strConstructSubstring(real, 0, at), true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }

    if (ErrorChain* e = updateViewArea())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Runs before the title check, as a subclass may take the index from elsewhere; the check then
    // judges the index that results.
    if (ErrorChain* e = updateActiveButton())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = checkActiveTitle(previous))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelector::createButton(int32_t index, CAttrMap& attrs)
{
    const CString buttonTag = getAttrString("button-tag");
    CView* button = nullptr;
    if (ErrorChain* e = createChild(button, buttonTag, "button" + strConstructFromInt(index), true, &attrs, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    buttons.append(button);

    // The holder is made before the commands, which refer to it by its full name. They all share
    // it, so the index is stored once per button.
    CObject* params = nullptr;
    if (ErrorChain* e = button->createChild(params, textOr(*this, "run-event-params-tag", "ui:run-event-params"),
            CString("run-event-params"), true, nullptr, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CAttrMap paramAttrs;
    attrMapFindOrInsertCStr(paramAttrs, "attr").setText("index");
    attrMapFindOrInsertCStr(paramAttrs, "value").setInt(index);
    CObject* param = nullptr;
    if (ErrorChain* e = params->createChild(
            param, textOr(*this, "param-data-tag", "ui:param"), CString("param"), true, &paramAttrs, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());

    const CString commandTag = textOr(*this, "view-command-tag", "ui:view-command");
    for (const ButtonCommand& c : kButtonCommands) {
        CAttrMap commandAttrs;
        attrMapFindOrInsertCStr(commandAttrs, "on-event").setText(c.onEvent);
        attrMapFindOrInsertCStr(commandAttrs, "run-event").setText(c.runEvent);
        attrMapFindOrInsertCStr(commandAttrs, "run-event-target").setText(getFullName());
        attrMapFindOrInsertCStr(commandAttrs, "run-event-params").setText(params->getFullName());
        // Compares pointers, which works because c refers into this same array. The literal 6 is
        // the position of the "button-xbutton" row: moving that row means changing it.
        if (c.runEvent == kButtonCommands[6].runEvent)
            attrMapFindOrInsertCStr(commandAttrs, "run-event-forward-params").setText("xbutton");
        CObject* command = nullptr;
        if (ErrorChain* e = button->createChild(command, commandTag, CString(c.name), true, &commandAttrs, nullptr))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

ErrorChain* CSelector::updateActiveButton()
{
    if (ErrorChain* e = setActiveButton(activeIndex, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelector::setActiveButton(int32_t index, bool)
{
    if (index == activeIndex)
        return nullptr;
    // -1 stands unless the loop meets the index. With 3 buttons, index 7 clears every flag and
    // leaves activeIndex at -1.
    activeIndex = -1;
    for (int32_t i = 0; i < buttons.count; ++i) {
        if (i == index)
            activeIndex = i;
        if (ErrorChain* e = buttons[i]->setAttrInt("is-active", i == index ? 1 : 0, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

ErrorChain* CSelector::chooseButton(int32_t index, bool isUserChoice, bool& chosen)
{
    const int32_t before = activeIndex;
    chosen = false;
    // Named with its class so that an override of setActiveButton can call chooseButton without
    // ending up in itself again.
    if (ErrorChain* e = CSelector::setActiveButton(index, isUserChoice))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Only a button that exists is a choice: a release naming none only
    // clears the highlight.
    chosen = isUserChoice && activeIndex != before && index >= 0 && index < buttons.count;
    return nullptr;
}

ErrorChain* CSelector::attrActiveButton(CAttrValue& value)
{
    if (ErrorChain* e = setActiveButton(value.getInt(), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelector::onButtonReleased(CAttrMap& args)
{
    CAttrValue* index = attrMapFind(args, "index");
    // A missing or unreadable index becomes -1, which names no button and so clears the highlight.
    const int32_t i = index ? strToInt(index->getText(), -1) : -1;
    if (ErrorChain* e = setActiveButton(i, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelector::onRebuildButtons()
{
    if (ErrorChain* e = rebuildButtons())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelector::checkActiveTitle(const CString& previous)
{
    if (activeIndex < 0 || activeIndex >= buttons.count || previous.isEmpty())
        return nullptr;
    if (keyOf(previous) == keyOf(buttons[activeIndex]->getAttrString("real-title")))
        return nullptr;
    // Makes the next call do its work: if button 0 was already active, setActiveButton(0) would
    // return on the equal index and a subclass would go on with the old key.
    activeIndex = -2;
    if (ErrorChain* e = setActiveButton(0, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
