// CTextView: construction, init, the text sources, the tab group and the
// attribute handlers. Sizing, scrolling and drawing are in
// TextViewDrawing.cpp.
#include "UI/Text/TextView.h"

#include "Core/Text/StringUtils.h"
#include "UI/Lists/DynList.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/Resources/FontObject.h"
#include "UI/Resources/ImageSetObject.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewColorTable.h"

#include <cmath>

namespace dax {

namespace {

// The part of text before the last separator, or the whole text.
CString beforeLastSeparator(const CString& text, const CString& separator)
{
    // Only the last separator counts: with "|", the text "a|b|c" gives "a|b". A separator at the
    // very start leaves an empty text.
    const int32_t found = strFindLast(text, separator);
    return found < 0 ? text : strConstructSubstring(text, 0, found);
}

// The image of a named range of a shared image set, or null when the set or
// the range is missing.
CImage* rangeImage(const char* setPath, const char* rangeName)
{
    CObject* shared = sharedTreeRoot();
    auto* object = shared ? dynamic_cast<CImageSetObject*>(shared->findObject(CString(setPath))) : nullptr;
    if (!object || !object->imageSet)
        return nullptr;
    const CImageSetRange* range = object->imageSet->findRange(CString(rangeName));
    // A range can hold several images; the one at its first index stands for the whole range.
    return range ? object->imageSet->imageAt(range->first) : nullptr;
}

} // namespace

CTextView::~CTextView()
{
    freeDrawRecords();
    delete wrapper;
    wrapper = nullptr;
}

void CTextView::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    classInfoSetAttr(info, "font-name", DAX_ATTR_THUNK(CTextView, attrFontName));
    classInfoSetAttr(info, "is-paragraph-hoverable", DAX_ATTR_THUNK(CTextView, attrIsParagraphHoverable));
    classInfoSetAttr(info, "is-paragraph-selectable", DAX_ATTR_THUNK(CTextView, attrIsParagraphSelectable));
    classInfoSetAttr(info, "is-text-wrapped", DAX_ATTR_THUNK(CTextView, attrIsTextWrapped));
    classInfoSetAttr(info, "line-height-modifier", DAX_ATTR_THUNK(CTextView, attrLineHeightModifier));
    classInfoSetAttr(info, "max-text-height", DAX_ATTR_THUNK(CTextView, attrMaxTextHeight));
    classInfoSetAttr(info, "paragraph-hover-color", DAX_ATTR_THUNK(CTextView, attrParagraphHoverColor));
    classInfoSetAttr(info, "paragraph-select-color", DAX_ATTR_THUNK(CTextView, attrParagraphSelectColor));
    classInfoSetAttr(info, "paragraph-select-text-color", DAX_ATTR_THUNK(CTextView, attrParagraphSelectTextColor));
    classInfoSetAttr(info, "paragraph-spacing", DAX_ATTR_THUNK(CTextView, attrParagraphSpacing));
    classInfoSetAttr(info, "text-alignment", DAX_ATTR_THUNK(CTextView, attrTextAlignment));
    classInfoSetAttr(info, "text-alignment-v", DAX_ATTR_THUNK(CTextView, attrTextAlignmentV));
    classInfoSetAttr(info, "text-color", DAX_ATTR_THUNK(CTextView, attrTextColor));
    classInfoSetAttr(info, "text-color1", DAX_ATTR_THUNK(CTextView, attrTextColor1));
    classInfoSetAttr(info, "text-color2", DAX_ATTR_THUNK(CTextView, attrTextColor2));
    classInfoSetAttr(info, "title", DAX_ATTR_THUNK(CTextView, attrTitle));
    classInfoSetEventWithArgs(info, "auto-click", DAX_EVENT_ARGS_THUNK(CTextView, onAutoClick));
    classInfoSetEvent(info, "copy", DAX_EVENT_THUNK(CTextView, onCopy));
    classInfoSetEvent(info, "cursor-timer", DAX_EVENT_THUNK(CTextView, onCursorTimer));
    classInfoSetEventWithArgs(info, "editbox-text-changed", DAX_EVENT_ARGS_THUNK(CTextView, onEditboxTextChanged));
    classInfoSetEvent(info, "editbox-timer", DAX_EVENT_THUNK(CTextView, onEditboxTimer));
    classInfoSetEvent(info, "paste", DAX_EVENT_THUNK(CTextView, onPaste));
    classInfoSetEvent(info, "text-source-update", DAX_EVENT_THUNK(CTextView, onTextSourceUpdate));
    classInfoSetEventWithArgs(info, "virtual-keyboard-press", DAX_EVENT_ARGS_THUNK(CTextView, onVirtualKeyboardPress));
}

// ---------------------------------------------------------------- init

ErrorChain* CTextView::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    disabledParagraphOpacity = getAttrDouble("disabled-paragraph-opacity");
    separatorChar = getAttrString("separator-char");
    contentRegion = kContentRegion;
    acceptEnter = getAttrBool("is-accept-enter");
    editOnDoubleClick = getAttrBool("is-editbox-on-dblclick");
    // Editing on a double click rules out the other two ways, even when their attributes are set.
    // The single-click and click flags do not exclude each other.
    editOnSingleClick = !editOnDoubleClick && getAttrBool("is-editbox-on-singleclick");
    editOnClick = !editOnDoubleClick && getAttrBool("is-editbox-on-click");
    selectAllOnFocus = getAttrBool("is-select-all-on-focus");
    virtualKeyboardAllowed = getAttrBool("is-virtual-keyboard-allowed");
    doSendSameResult = getAttrBool("do-send-same-result");
    doUpdateWhenFocused = getAttrBool("do-update-when-focused");
    maxParagraphLength = getAttrInt("max-paragraph-length");
    const CString group = getAttrString("tab-group");
    if (!group.isEmpty())
        if (ErrorChain* e = joinTabGroup(group))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The caret, the hover band, the selection band and the three edit marks each get a region
    // number of their own, apart from the content region.
    caretRegion = addUpdateRegion();
    hoverRegion = addUpdateRegion();
    selectionRegion = addUpdateRegion();
    for (int32_t& region : editMarkRegions)
        region = addUpdateRegion();
    // Deleting first lets init run again without leaking the earlier wrapper. The attributes read
    // below are written straight into the new one.
    delete wrapper;
    wrapper = new CTextWrapper(this);
    wrapper->isPassword = getAttrBool("is-password");
    wrapper->isReadOnly = getAttrBool("is-read-only");
    wrapper->setAcceptChars(getAttrString("accept-chars"));
    wrapper->activeParagraphPrefix = getAttrString("active-paragraph-prefix");
    wrapper->allowNoParagraphs = getAttrBool("allow-no-paragraphs");
    // The view and its wrapper must start with the same value: attrIsTextWrapped compares a new
    // value with the view's copy and does not reach the wrapper when they are equal.
    textWrapped = getAttrBool("is-text-wrapped");
    wrapper->setTextWrapped(textWrapped);
    wrapper->maxParagraphLength = maxParagraphLength;
    globalSettings.init(this, CString("ui.global-settings"), emptyString, nullptr, emptyString);
    globalSettings.required = true;
    // A view whose paragraphs cannot be removed is finished here. Set-up that concerns every text
    // view has to stand above this line.
    if (!getAttrBool("is-paragraph-removable"))
        return nullptr;
    if (ErrorChain* e = findRemoveGlyph())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Finds the image drawn as the remove mark, through two attributes: one names the image set, the
// other the range within it. Only init calls it, and only for views with removable paragraphs, so
// a missing set or glyph is an error and not a view without the mark.
ErrorChain* CTextView::findRemoveGlyph()
{
    CImageSetObject* set = nullptr;
    if (ErrorChain* e = findObjectByAttr(set, CString("remove-paragraph-image-set"), false))
        return DAX_PASS_ERROR(e);
    if (!set || !set->imageSet)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CTextView_init_BadRemoveParagraphImageSet Image set not found");
    const int32_t index = set->imageSet->findRangeIndex(getAttrString("remove-paragraph-glyph"));
    removeGlyph = set->imageSet->imageAt(index);
    if (!removeGlyph)
        return createError(
            nullptr, __FILE__, __LINE__, getFullName(), "@daxstr_CTextView_init_BadRemoveGlyph Glyph not found");
    return nullptr;
}

// Views of one group share a value list of their full names under the root
// view, in the order they were made: Tab moves the focus along it.
ErrorChain* CTextView::joinTabGroup(const CString& group)
{
    // Dots and hashes are replaced so that the group's name becomes a single object name and is
    // not read as a path. The group "#form.left" gives "tab-group-value-list---form--left".
    const CString dashes("--");
    const CString name = "tab-group-value-list-" +
        strConstructReplaced(strConstructReplaced(group, CString("."), dashes), CString("#"), dashes);
    // Kept for the life of the view: detachFromParent uses this path to find the list again and
    // take the view's name out.
    tabGroupList = "." + name;
    auto* list = dynamic_cast<CValueList*>(rootViewOf->findObject(tabGroupList));
    // The first view of a group finds no list and creates it under the root view; those that
    // follow find that one and add themselves.
    if (!list) {
        CObject* made = nullptr;
        if (ErrorChain* e =
                rootViewOf->createChild(made, getAttrString("value-list-manual-tag"), name, false, nullptr, nullptr))
            return DAX_PASS_ERROR(e);
        list = dynamic_cast<CValueList*>(made);
        if (!list)
            return createError(nullptr, __FILE__, __LINE__, getFullName(),
                "@daxstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list");
    }
    // The names are changed in a copy and handed back through setValues, so the list itself
    // carries out the change.
    CStringList names;
    strListCopy(names, list->values);
    strListAdd(names, getFullName());
    if (ErrorChain* e = list->setValues(names))
        return DAX_PASS_ERROR(e);
    return nullptr;
}

// Takes the view out of its tab group before it leaves the tree, so that Tab is not led to a view
// that is gone. A view without a group, or without a root view, goes straight to the base class.
void CTextView::detachFromParent()
{
    auto* list = !tabGroupList.isEmpty() && rootViewOf ? dynamic_cast<CValueList*>(rootViewOf->findObject(tabGroupList))
                                                       : nullptr;
    if (list) {
        CStringList names;
        strListCopy(names, list->values);
        // One entry is removed, the one joinTabGroup added. The loop must stop there, since
        // removing an entry shifts the indexes behind it.
        for (int32_t i = 0; i < names.count(); ++i)
            if (names[i] == getFullName()) {
                strListRemoveAt(names, i);
                break;
            }
        // This method has no way to return an error, so the chain is logged and freed here and the
        // detaching goes on.
        if (ErrorChain* e = list->setValues(names)) {
            logErrorChain(e);
            freeErrorChain(e);
        }
    }
    // Comes last because the code above still needs the root view and the full name under which
    // the view was entered in the list.
    CView::detachFromParent();
}

// Fills the view once its children can be set up: colours first, then the paragraphs, then the
// height limit and the selection that depend on them.
ErrorChain* CTextView::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!wrapper)
        return nullptr;
    // setColorSlot drops a name while there is no colour table, so the three text colours are read
    // from their attributes again here.
    setColorSlot(kSlotText, getAttrString("text-color"));
    setColorSlot(kSlotText1, getAttrString("text-color1"));
    setColorSlot(kSlotText2, getAttrString("text-color2"));
    // A title that is not empty wins: neither a text source nor the content children are then
    // looked at.
    if (getAttrString("title").isEmpty())
        if (ErrorChain* e = gatherParagraphs())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    const int32_t items = getAttrInt("max-item-count");
    if (items > 0) {
        // The font metrics are in window pixels, the spacing and the result
        // in units.
        wrapper->updateLayout();
        // There is one line height more than there are items. With 4 items, ascent 12, descent 4,
        // scale 2 and spacing 3 the result is 5 * 16 / 2 + 4 * 3 = 52 units. The layout is updated
        // first because the font metrics are read from the wrapper.
        const double height = (items + 1) * (wrapper->fontAscent + wrapper->fontDescent) / windowScale() +
            items * wrapper->paragraphSpacing;
        if (ErrorChain* e = setAttrDouble(CString("max-text-height"), height, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // Set after the paragraphs were gathered, so that the index can refer to one of them.
    wrapper->setSelectedParagraph(getAttrInt("selected-paragraph"));
    // Read back from the wrapper and not from the attribute, so that both agree on whatever the
    // wrapper made of the index.
    lastSelectedParagraph = wrapper->selectedParagraph;
    sourceReadyTime = getTime() + 1.0;
    queueTextRelayout();
    return nullptr;
}

// Chooses where the paragraphs come from: a dynamic list, else a value list, else the content
// children. Both list targets are bound to the same "text-source" attribute, and the type of the
// object it leads to decides which one resolves.
ErrorChain* CTextView::gatherParagraphs()
{
    wrapper->clear();
    dynListTarget.init(this, emptyString, emptyString, nullptr, CString("text-source"));
    if (dynListTarget.resolve()) {
        // The parent list and item must be known before the first updateFromTextSource, which asks
        // the dynamic list for the child list belonging to them.
        dynListParentId = getAttrInt("dynamic-list-parent-id");
        dynListParentItem = getAttrInt("dynamic-list-parent-item");
        // Both kinds of list are heard under the same event name, so onTextSourceUpdate need not
        // know which one changed.
        dynListTarget.listen(CString("dynamic-list-updated"), CString("text-source-update"));
        dynListArrow = rangeImage("is.button", "DynListArrow");
        if (ErrorChain* e = updateFromTextSource())
            return DAX_PASS_ERROR(e);
        return nullptr;
    }
    valueListTarget.init(this, emptyString, emptyString, nullptr, CString("text-source"));
    // Only the second attempt may be marked as required. The dynamic list above can fail to
    // resolve simply because the attribute names a value list.
    valueListTarget.required = getAttrBool("is-text-source-forced");
    valueListTarget.listen(CString("values-changed"), CString("text-source-update"));
    if (valueListTarget.resolve()) {
        if (ErrorChain* e = updateFromTextSource())
            return DAX_PASS_ERROR(e);
        return nullptr;
    }
    // Fixed content does not pass through updateFromTextSource, so having no paragraphs neither
    // disables the view nor shows the "no-items-title" text. The compact size has to be updated
    // here for the same reason.
    CStringList texts;
    CValueList::collectParagraphTexts(*this, texts);
    for (int32_t i = 0; i < texts.count(); ++i)
        wrapper->addParagraph(texts[i]);
    if (ErrorChain* e = updateCompactSize())
        return DAX_PASS_ERROR(e);
    return nullptr;
}

// ---------------------------------------------------------------- the text source

ErrorChain* CTextView::onTextSourceUpdate()
{
    if (ErrorChain* e = updateFromTextSource())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Works in two steps: it first collects the wanted texts from whichever list resolves, then makes
// the wrapper's paragraphs match them index by index. Item i of the list is therefore paragraph i,
// which the active item relies on.
ErrorChain* CTextView::updateFromTextSource()
{
    if (!wrapper)
        return nullptr;
    showsNoItems = false;
    CStringList texts;
    int32_t active = -1;
    if (CDynList* list = dynListTarget.resolve()) {
        // The child list is looked up again on each update, and its id is kept in a field for
        // later use.
        dynListId = list->getChildList(dynListParentId, dynListParentItem);
        strListClear(sourceTexts);
        list->fetchItems(dynListId, false, sourceTexts);
        for (int32_t i = 0; i < sourceTexts.count(); ++i) {
            // The shown text loses its last separator and what follows, while sourceTexts keeps
            // the whole item at the same index. With "|" as separator, "Piano|12" is shown as
            // "Piano".
            CString text = beforeLastSeparator(sourceTexts[i], separatorChar);
            // The mark goes in front of the paragraph's text only; the entry in sourceTexts stays
            // as it was fetched.
            if (list->isItemNotAvailable(dynListId, i))
                text = CString(CTextWrapper::kUnavailablePrefix) + text;
            strListAdd(texts, text);
        }
        // Only a dynamic list reports a selected item. For a value list this stays -1 and the
        // active paragraph is left alone further down.
        active = list->getSelectedItem(dynListId);
    } else if (CValueList* values = valueListTarget.resolve()) {
        strListCopy(sourceTexts, values->values);
        // A negative index shows all values, one paragraph each. Otherwise there is exactly one
        // paragraph: of three values, index 2 shows the last, and index 5 shows an empty text.
        const int32_t single = getAttrInt("text-source-single-value");
        if (single < 0) {
            for (int32_t i = 0; i < sourceTexts.count(); ++i)
                strListAdd(texts, beforeLastSeparator(sourceTexts[i], separatorChar));
        } else {
            // The single value is shown whole, with nothing cut at the separator. Because one text
            // is added even for an index past the end, a view in this mode does not count as
            // empty.
            strListAdd(texts, single < sourceTexts.count() ? sourceTexts[single] : CString());
        }
    }
    // This is also true when neither list resolves, so a view that lost its source is treated like
    // one with an empty list.
    const bool empty = texts.count() == 0;
    // The disabled state follows the list in both directions: the first update that brings items
    // enables the view again.
    if (ErrorChain* e = setAttrInt(CString("is-disabled"), empty ? 1 : 0, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (empty) {
        wrapper->clear();
        showsNoItems = true;
    }
    // Surplus paragraphs go from the end, so the indexes of those that stay do not move: with five
    // paragraphs and three texts, 4 is removed and then 3.
    while (wrapper->paragraphCount() > texts.count())
        wrapper->removeParagraph(wrapper->paragraphCount() - 1);
    for (int32_t i = 0; i < texts.count(); ++i) {
        if (i < wrapper->paragraphCount()) {
            // Compared with the text as given: an item that only lost or
            // gained its "[N/A]" mark shows the same text but changes.
            if (!(wrapper->paragraphAt(i).sourceText == texts[i]))
                wrapper->setParagraphText(i, texts[i]);
        } else {
            wrapper->addParagraph(texts[i]);
        }
    }
    // The placeholder is an ordinary paragraph. When items arrive it is paragraph 0 and the loop
    // above replaces its text like any other; showsNoItems is what tells it from a real item.
    if (showsNoItems)
        wrapper->addParagraph(getAttrString("no-items-title"));
    // Set after the paragraphs were matched, since the index counts in the new list.
    if (active >= 0)
        wrapper->setActiveParagraph(active);
    if (ErrorChain* e = updateCompactSize())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    updateHighlightRegions();
    redraw();
    // Sent last, so that listeners find the new paragraphs and size in place.
    if (ErrorChain* e = notifyListeners(CString("text-source-updated"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- attributes

void CTextView::setColorSlot(int32_t slot, const CString& name)
{
    // Without a colour table the name is dropped; initChilds sets the text colours once more for
    // this reason.
    if (colorTable)
        colorTable->setSlotName(slot, name);
}

ErrorChain* CTextView::setSlotFromAttr(int32_t slot, CAttrValue& value)
{
    // A colour changes no measurement, so a repaint is enough and no relayout is queued.
    setColorSlot(slot, value.getText());
    redraw();
    return nullptr;
}

ErrorChain* CTextView::attrFontName(CAttrValue& value)
{
    const CString name = value.getText();
    if (name.isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CTextView_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    // Setting the same font again costs nothing: no lookup and no new measuring.
    if (name == fontName)
        return nullptr;
    fontName = name;
    auto* font = dynamic_cast<CFontObject*>(findObject(name));
    if (!font)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CTextView_attrFontName_NoFont Font '%1' not found.", name);
    if (!wrapper)
        return nullptr;
    if (ErrorChain* e = wrapper->setFontObject(font))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The size depends on the font, so it is worked out only after the wrapper has taken the new
    // one.
    if (ErrorChain* e = updateCompactSize())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CTextView::attrIsParagraphHoverable(CAttrValue& value)
{
    // The wrapper holds this flag alone; the view keeps no copy of it.
    if (wrapper)
        wrapper->isParagraphHoverable = value.getBool();
    return nullptr;
}

ErrorChain* CTextView::attrIsParagraphSelectable(CAttrValue& value)
{
    if (wrapper)
        wrapper->isParagraphSelectable = value.getBool();
    return nullptr;
}

ErrorChain* CTextView::attrIsTextWrapped(CAttrValue& value)
{
    const bool wrapped = value.getBool();
    // Without a wrapper the view's copy is left untouched too, and init later reads the attribute
    // itself for both.
    if (wrapped == textWrapped || !wrapper)
        return nullptr;
    textWrapped = wrapped;
    wrapper->setTextWrapped(wrapped);
    return nullptr;
}

ErrorChain* CTextView::attrLineHeightModifier(CAttrValue& value)
{
    if (wrapper)
        wrapper->setLineHeightModifier(value.getDouble());
    return nullptr;
}

ErrorChain* CTextView::attrMaxTextHeight(CAttrValue& value)
{
    // The limit is a field of the view and not of the wrapper, so the view queues the relayout
    // itself.
    maxTextHeight = value.getDouble();
    queueTextRelayout();
    return nullptr;
}

ErrorChain* CTextView::attrParagraphHoverColor(CAttrValue& value)
{
    return setSlotFromAttr(kSlotHover, value);
}

ErrorChain* CTextView::attrParagraphSelectColor(CAttrValue& value)
{
    return setSlotFromAttr(kSlotSelect, value);
}

ErrorChain* CTextView::attrParagraphSelectTextColor(CAttrValue& value)
{
    return setSlotFromAttr(kSlotSelectText, value);
}

ErrorChain* CTextView::attrTextColor(CAttrValue& value)
{
    return setSlotFromAttr(kSlotText, value);
}

ErrorChain* CTextView::attrTextColor1(CAttrValue& value)
{
    return setSlotFromAttr(kSlotText1, value);
}

ErrorChain* CTextView::attrTextColor2(CAttrValue& value)
{
    return setSlotFromAttr(kSlotText2, value);
}

ErrorChain* CTextView::attrParagraphSpacing(CAttrValue& value)
{
    if (wrapper)
        wrapper->setParagraphSpacing(value.getDouble());
    return nullptr;
}

ErrorChain* CTextView::attrTextAlignment(CAttrValue& value)
{
    const CString& text = value.getText();
    // Centre is the fallback: an empty or unknown text centres the lines just as "centre" does.
    TextAlignment alignment = TextAlignment::centre;
    if (text == "left")
        alignment = TextAlignment::left;
    else if (text == "right")
        alignment = TextAlignment::right;
    else if (text == "justify")
        alignment = TextAlignment::justify;
    // The repaint is saved when the alignment stays the same.
    if (wrapper && alignment != wrapper->textAlignment) {
        wrapper->setTextAlignment(alignment);
        redraw();
    }
    return nullptr;
}

ErrorChain* CTextView::attrTextAlignmentV(CAttrValue& value)
{
    // Every text other than "top" centres the paragraphs vertically.
    const TextAlignmentV alignment = value.getText() == "top" ? TextAlignmentV::top : TextAlignmentV::centre;
    if (wrapper && alignment != wrapper->verticalAlignment) {
        wrapper->setVerticalAlignment(alignment);
        redraw();
    }
    return nullptr;
}

// Replaces all paragraphs by a single one holding the title. This also serves an editor, which is
// why the focus decides whether the new text is accepted and whether it is selected afterwards.
ErrorChain* CTextView::attrTitle(CAttrValue& value)
{
    // An editor being typed in keeps its text.
    if (!wrapper || (hasFocus && !doUpdateWhenFocused))
        return nullptr;
    const CString title = value.getText();
    // Brings the wrapper up to date before its paragraphs are compared with the new title.
    wrapper->updateLayout();
    // An unchanged title ends here without "title-changed", so a listener that sets the same title
    // in answer does not start a loop. A view with several paragraphs goes on even if the first
    // one matches.
    if (wrapper->paragraphCount() <= 1 && wrapper->paragraphAt(0).text == title)
        return nullptr;
    titleText = title;
    wrapper->clear();
    wrapper->addParagraph(title);
    if (ErrorChain* e = updateCompactSize())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    redraw();
    // With the focus, this point is reached only when doUpdateWhenFocused is set. The text that
    // was being edited is gone, so the new one is selected as a whole.
    if (hasFocus)
        wrapper->selectAll(true);
    // Raised after the paragraph, the size and the selection are in place, so listeners see the
    // finished state.
    if (ErrorChain* e = notifyListeners(CString("title-changed"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- debug dump

ErrorChain* CTextView::dumpViewTree(CObject* subject, int32_t level, const CStringList* extraLines)
{
    // A dump aimed at another object adds no paragraph lines here; the base class gets the request
    // unchanged.
    if ((subject && subject != this) || !wrapper)
        return CView::dumpViewTree(subject, level, extraLines);
    // The caller's list is constant, so its lines are copied and the wrapper writes to the copy.
    // The copy lives until the base class returns.
    CStringList lines;
    if (extraLines)
        strListCopy(lines, *extraLines);
    wrapper->dump(lines);
    return CView::dumpViewTree(subject, level, &lines);
}

} // namespace dax
