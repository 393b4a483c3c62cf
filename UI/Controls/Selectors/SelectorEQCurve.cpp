/*
 * Switches an editor between several curves, each with its own stored underlay, and copies or
 * resets them. updateButtonTitleList turns the group list and the "curve-bridges" words into
 * `entries`, the button titles and the menus. Choices run through setActiveButton, which points
 * the edited parameter, units, range and underlay at the curve and, for a user's choice, stores it
 * in a parameter whose updates lead back there. Objects that come up later send "ready-signal",
 * which applies the choice again.
 */
#include "UI/Controls/Selectors/SelectorEQCurve.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "UI/Lists/ControlArray.h"
#include "UI/Controls/Buttons/Caption.h"
#include "UI/Controls/Meters/Ruler.h"
#include "UI/Lists/DynList.h"
#include "UI/Params/MinMax.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Params/ParamGroupSelector.h"
#include "UI/Params/UIParam.h"

namespace dax {

namespace {

// Whether a target's object exists yet, asked without the log lines a
// required target writes when it is missing.
bool isMade(CObject* owner, const CTargetBase& target)
{
    return owner->findObject(target.getTargetName()) != nullptr;
}

}  // namespace

namespace {

// The five low bits of an underlay code hold the curve (from 1), the bits
// above them the group (from 0).
constexpr int32_t kUnderlayCurveBits = 5;
// With 5 bits the mask is 31: curves 1 to 31 fit, and a 32nd would carry into the group bits.
constexpr int32_t kUnderlayCurveMask = (1 << kUnderlayCurveBits) - 1;

void splitWords(const CString& text, CStringList& words)
{
    strSplit(text, words, ' ', /*skipEmpty=*/true, /*clearFirst=*/true);
}

} // namespace

CSelectorEQCurve::~CSelectorEQCurve()
{
    clearEntries();
    for (CEQCurveIndexExport* e : indexExports)
        delete e;
    indexExports.count = 0;
}

void CSelectorEQCurve::clearEntries()
{
    // Pointers to entries taken earlier dangle after this. Look an entry up by its index again
    // after any call of updateButtonTitleList.
    for (CEQCurveEntry* e : entries)
        delete e;
    entries.count = 0;
}

ErrorChain* CSelectorEQCurve::init()
{
    if (ErrorChain* e = CSelector::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isExtendedCopy = getAttrBool("is-extended-copy");
    titlesPending = true;
    selectedCurveId = registerUIParam(CString(".ui-param-selected-curve"), true);
    underlayCurveId = registerUIParam(CString(".ui-param-underlay-curve"), true);
    CStringList words;
    splitWords(getAttrString("export-index-to"), words);
    // Words are read in pairs of path and attribute: "a x b y" gives two exports, and a last word
    // without a partner is ignored.
    for (int32_t i = 0; i + 1 < words.count(); i += 2) {
        auto* e = new CEQCurveIndexExport;
        e->path = words[i];
        e->attribute = words[i + 1];
        indexExports.append(e);
    }
    // Whichever of these comes up last, the choice is applied again then.
    struct Link {
        CTargetBase& target;
        const char* attr;
        bool required;
        const char* event;
    };
    const Link links[] = {
        {specialControls, "special-controls", false, "view-ready"},
        {controlSurface, "target-control-surface", true, "control-surface-ready"},
        {underlayGroupSelector, "target-groupsel-underlay", true, "group-selector-ready"},
        {gainRange, "target-min-max-gain", false, "min-max-ready"},
        {unitsX, "target-label-units-x", false, "view-ready"},
        {unitsY, "target-label-units-y", false, "view-ready"},
        {gainRuler, "target-ruler-gain", true, "ruler-ready"},
        {editedParam, "target-ui-param", false, "ui-param-ready"},
        {underlayParam, "target-ui-param-underlay", false, "ui-param-ready"},
    };
    for (const Link& l : links) {
        l.target.init(this, emptyString, emptyString, nullptr, l.attr);
        l.target.required = l.required;
        l.target.listen(l.event, "ready-signal");
    }
    return nullptr;
}

ErrorChain* CSelectorEQCurve::initChilds()
{
    // The base builds its row here and so already calls this class's overrides, while the lists
    // below are unbound and `entries` is still empty.
    if (ErrorChain* e = CSelector::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    splitWords(getAttrString("curve-bridges"), curveBridges);
    splitWords(getAttrString("curve-bridges-axis-zero"), axisZeroWords);
    if (curveBridges.count() != axisZeroWords.count())
        writeObjectLogLine(getFullName(), "ERROR: Item count mismatch: curve-bridges, curve-bridges-axis-zero");
    activeGroupList.init(this, emptyString, emptyString, nullptr, "active-group-list");
    activeGroupList.required = true;
    activeGroupList.listen("values-changed", "update-dropdown-list");
    // Names the same attribute as the base's titleList. The base listens there and rebuilds the
    // row; this target is used to write the titles, so setValues on it is what brings new buttons.
    titleListOwn.init(this, emptyString, emptyString, nullptr, "button-title-list");
    titleListOwn.required = true;
    groupSelector.init(this, emptyString, emptyString, nullptr, "group-selector");
    groupSelector.required = true;
    // The menus mark the edited group's own curve, so they are made again when another group is
    // edited.
    groupSelector.listen("group-change", "update-dropdown-list");
    underlaySelector.init(this, emptyString, emptyString, nullptr, "underlay-selector");
    underlaySelector.required = true;
    underlaySelector.listen("control-array-ready", "ready-signal");
    copyList.init(this, CString(".copy-list"), emptyString, nullptr, emptyString);
    copyList.required = true;
    if (ErrorChain* e = updateButtonTitleList(nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = onReadySignal())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- the lists

int32_t CSelectorEQCurve::getUnderlayCode(int32_t index) const
{
    if (index < 0 || index >= entries.count)
        return 0;
    const CEQCurveEntry& e = *entries[index];
    // The entry keeps the bridge's full name, so the "curve-bridges" words must be full names to
    // match. Group number 3 with the second curve gives (2 << 5) + 1 + 1 = 66; a name listed twice
    // gets the code of its first position. 0 means no underlay.
    for (int32_t p = 0; p < curveBridges.count(); ++p)
        if (curveBridges[p] == e.bridgeName)
            return ((e.groupNumber - 1) << kUnderlayCurveBits) + p + 1;
    return 0;
}

int32_t CSelectorEQCurve::findEntryByUnderlayCode(int32_t code) const
{
    // The reverse of getUnderlayCode: 66 & 31 = 2 is the second curve, and 66 >> 5 = 2 is group
    // number 3. A code such as 64 has no curve part and finds nothing.
    const int32_t curve = code & kUnderlayCurveMask;
    if (code <= 0 || curve == 0 || curve > curveBridges.count() || entries.count == 0)
        return -1;
    const int32_t group = code >> kUnderlayCurveBits;
    for (int32_t i = 0; i < entries.count; ++i)
        if (entries[i]->groupNumber - 1 == group && entries[i]->bridgeName == curveBridges[curve - 1])
            return i;
    return -1;
}

ErrorChain* CSelectorEQCurve::updateButtonTitleList(bool* changed)
{
    if (changed)
        *changed = false;
    // The base selector shows its first choice before this class has bound
    // its lists; the binding builds the titles then.
    if (!activeGroupList.owner)
        return nullptr;
    CValueList* groups = activeGroupList.getChecked();
    if (!groups)
        return nullptr;
    clearEntries();
    CStringList units;
    splitWords(getAttrString("curve-units"), units);
    if (units.count() != curveBridges.count())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CSelectorEQCurve_updateButtonTitleList_UnitsError Curve units are not synchronized with bridges.");

    CStringList titles, menu, copy;
    strListAddCStr(menu, "---");
    CParamGroupSelector* selector = groupSelector.getChecked();
    const int32_t editedGroup = selector ? selector->getActiveGroup() : -1;
    CStringList items;
    strListCopy(items, groups->rawValues);
    for (int32_t i = 0; i < items.count(); ++i) {
        if (i > 0) {
            strListAddCStr(menu, kDynListSeparator);
            strListAddCStr(copy, kDynListSeparator);
        }
        const CString& item = items[i];
        // The last semicolon divides label and number: "Left;1" gives the label "Left" and group
        // number 1. These numbers count from 1, while the group selector's active group counts
        // from 0.
        const int32_t semi = strFindLastChar(item, ';');
        if (semi < 0)
            return createError(nullptr, __FILE__, __LINE__, getFullName(),
                "@daxstr_CSelectorEQCurve_updateButtonTitleList_BadGroup Bad audio group index.");
        const int32_t groupNumber = strToInt(strConstructSubstring(item, semi + 1, item.length() - semi - 1), 0);
        const CString label = strConstructSubstring(item, 0, semi);
        for (int32_t k = 0; k < curveBridges.count(); ++k) {
            CStringList unit;
            // Empty parts are kept so that ";dB" still gives two units, the first of them empty.
            strSplit(units[k], unit, ';', /*skipEmpty=*/false, /*clearFirst=*/true);
            if (unit.count() != 2)
                return createError(nullptr, __FILE__, __LINE__, getFullName(),
                    "@daxstr_CSelectorEQCurve_updateButtonTitleList_BadUnits Curve units must be presented in X;Y "
                    "format.");
            CParamBridge* bridge = nullptr;
            if (ErrorChain* e = findObjectChecked(bridge, curveBridges[k]))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            if (!bridge->info) {
                // Not every curve is known yet: the next update brings it.
                strListClear(titles);
                // The emptied titles and the raised flag keep a partial row from being published.
                // The break leaves only this group's loop, so the next group is still read.
                titlesPending = true;
                break;
            }
            // Entries are stored group by group, each in the order of the bridges. Once all of 3
            // curves are known, 0 to 2 belong to the first group and 3 to 5 to the second, which
            // lets a button index serve as an index of `entries`.
            auto* entry = new CEQCurveEntry;
            entry->groupNumber = groupNumber;
            entry->curveIndex = k;
            entry->axisZero = k < axisZeroWords.count() && !(axisZeroWords[k] == "0");
            entry->bridgeName = bridge->getFullName();
            entry->unitX = unit[0];
            entry->unitY = unit[1];
            entries.append(entry);
            const CString& title = bridge->info->visualName;
            // There is one button per curve, whatever the number of groups, so the first group
            // supplies the titles.
            if (i == 0)
                strListAdd(titles, title);
            // Needs the entry already appended, because the code is worked out from its place in
            // `entries`. For group "Left" with number 1 and a first curve titled "Low", the text
            // is "Left: Low;1".
            CString text = label + ": " + title + ";" + strConstructFromInt(getUnderlayCode(entries.count - 1));
            // The edited curve of the edited group cannot be its own
            // underlay or copy source. The group is matched by its number,
            // so that a list with gaps marks the right item.
            if (selector && groupNumber - 1 == editedGroup && k == activeIndex)
                text = markItemTextNA(text, false);
            strListAdd(menu, text);
            strListAdd(copy, text);
        }
    }
    CValueList* titleList = titleListOwn.getChecked();
    if (titlesPending && titleList && titles.count() > 0) {
        // Cleared before setValues, whose change event rebuilds the row and comes back into this
        // method; with the flag still up, that pass would publish the titles again. It also
        // replaces `entries`, so the rest of this pass must use only the local lists.
        titlesPending = false;
        if (ErrorChain* e = titleList->setValues(titles))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (changed)
            *changed = true;
    }
    // The drop-down's list is bound once the underlay selector exists.
    if (CValueList* dropdown = dropdownMenuList.owner ? dropdownMenuList.getChecked() : nullptr)
        if (ErrorChain* e = dropdown->setValues(menu))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (isExtendedCopy)
        if (CValueList* list = copyList.getChecked())
            if (ErrorChain* e = list->setValues(copy))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- the choice

int32_t CSelectorEQCurve::registeredValue(int32_t id, int32_t element, int32_t fallback) const
{
    CUIParam* p = getRegisteredUIParam(id);
    if (!p)
        return fallback;
    // The value serves as an index or a code, so it is rounded and not cut: 2.9999 gives 3.
    return roundHalfAwayToInt32(p->getValue(element, -1).values[0]);
}

ErrorChain* CSelectorEQCurve::updateSpecialControls()
{
    if (CView* view = specialControls.resolve())
        if (ErrorChain* e = view->setDisabled(activeIndex == -1))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorEQCurve::setActiveButton(int32_t index, bool isUserChoice)
{
    const int32_t prev = activeIndex;
    if (ErrorChain* e = CSelector::setActiveButton(index, isUserChoice))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const int32_t cur = activeIndex;
    if (isUserChoice && cur == prev && cur != -1) {
        // A user's release on the active button clears the choice. The inner call ends with the
        // index at -1, so it cannot come back here, and it does all the updating itself.
        if (ErrorChain* e = setActiveButton(-1, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    // New titles rebuild the row, and the rebuild comes back here.
    bool changed = false;
    if (ErrorChain* e = updateButtonTitleList(&changed))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (changed)
        return nullptr;
    if (ErrorChain* e = updateSpecialControls())
        return DAX_PASS_ERROR_OBJ(e, getFullName());

    CCaption* x = unitsX.resolve();
    CCaption* y = unitsY.resolve();
    if (x && y) {
        // The first group's entries are enough, since the units belong to the curve and not to the
        // group. Without a choice the labels show Hz and dB.
        const bool known = cur >= 0 && cur < entries.count;
        if (ErrorChain* e = x->setAttribute("title", known ? entries[cur]->unitX : CString("Hz"), true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (ErrorChain* e = y->setAttribute("title", known ? entries[cur]->unitY : CString("dB"), true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (ErrorChain* e = applyEditedCurve(cur))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = applyUnderlay(cur))
        return DAX_PASS_ERROR_OBJ(e, getFullName());

    // Calls that follow the stored parameter must not write to it again, so only a user's choice
    // does. The value is the index plus 1: button 2 is stored as 3, and 0 means none.
    // updateActiveButton subtracts the 1 again.
    if (isUserChoice)
        if (CUIParam* selected = getRegisteredUIParam(selectedCurveId)) {
            UIParamValue v;
            v.values[0] = cur + 1;
            selected->setValue(0, -1, v);
        }
    if (ErrorChain* e = setAttrInt("current-curve-index", cur, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    for (CEQCurveIndexExport* ex : indexExports)
        if (CObject* target = findObject(ex->path))
            if (ErrorChain* e = target->setAttrInt(ex->attribute, cur, true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorEQCurve::applyEditedCurve(int32_t cur)
{
    CUIParam* param = editedParam.resolve();
    if (!param)
        return nullptr;
    CString bridge;
    int32_t element = -1;
    if (cur >= 0 && cur < entries.count) {
        bridge = entries[cur]->bridgeName;
        // Scaling and inverting such a curve anchor at its display zero.
        if (ErrorChain* e = param->setAttrInt("is-axis-zero", entries[cur]->axisZero ? 1 : 0, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        element = cur;
    }
    // Set before the range is worked out, so that normToDisplay converts for the new curve. With
    // no curve the bridge is empty and the underlay selector's element is -1.
    if (ErrorChain* e = param->setAttribute("bridge", bridge, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (CControlArray* underlay = underlaySelector.getChecked())
        if (ErrorChain* e = underlay->setAttrInt("element", element, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (CMinMax* range = gainRange.resolve()) {
        // The range is in display units (dB for a level).
        const int32_t level = param->getElementSize() == 2 ? 1 : 0;
        // An element of 2 values has its level in the second, so component 1 is converted,
        // otherwise component 0. The normalised values 0.0 and 1.0 give the two ends of the range.
        if (ErrorChain* e = range->setAttrDouble("min", param->normToDisplay(level, 0.0), true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (ErrorChain* e = range->setAttrDouble("max", param->normToDisplay(level, 1.0), true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (CRuler* ruler = gainRuler.getChecked()) {
        ruler->scale.lineCountParam = param;
        if (ErrorChain* e = ruler->updateViewArea())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

ErrorChain* CSelectorEQCurve::applyUnderlay(int32_t cur)
{
    if (!isMade(this, underlayGroupSelector))
        return nullptr;  // applied again when the selector is made and ready
    CUIParam* param = underlayParam.resolve();
    CParamGroupSelector* group = underlayGroupSelector.getChecked();
    if (!param || !group)
        return nullptr;
    // The underlay parameter is read at the element of the current curve, so each curve keeps its
    // own underlay. No curve, no parameter or an unknown code all lead to entry -1, which clears
    // the underlay below.
    const int32_t code = cur >= 0 ? registeredValue(underlayCurveId, cur, -1) : -1;
    const int32_t e = findEntryByUnderlayCode(code);
    const bool found = e >= 0 && e < entries.count;
    if (ErrorChain* err = param->setAttribute("bridge", found ? entries[e]->bridgeName : CString(), true))
        return DAX_PASS_ERROR_OBJ(err, getFullName());
    const int32_t groupIndex = found ? entries[e]->groupNumber - 1 : -1;
    if (ErrorChain* err = group->setAttrInt("group-index", groupIndex, true))
        return DAX_PASS_ERROR_OBJ(err, getFullName());
    if (ErrorChain* err = setAttrInt("current-underlay-group", groupIndex, true))
        return DAX_PASS_ERROR_OBJ(err, getFullName());
    if (ErrorChain* err = setAttrInt("current-underlay-filter", found ? entries[e]->curveIndex : -1, true))
        return DAX_PASS_ERROR_OBJ(err, getFullName());
    return nullptr;
}

ErrorChain* CSelectorEQCurve::updateActiveButton()
{
    if (!getRegisteredUIParam(selectedCurveId))
        return nullptr;
    // A required target made later in the tree (the surface's layers come
    // after this selector) raises its own ready event when it is there; the
    // choice is applied then, instead of now against a missing object.
    if (!isMade(this, controlSurface) || !isMade(this, underlayGroupSelector))
        return nullptr;
    // A stored 0 becomes -1, no curve. Passing false keeps the value from being written back.
    if (ErrorChain* e = setActiveButton(registeredValue(selectedCurveId, 0, 0) - 1, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorEQCurve::onUIParamUpdate(const UIParamUpdate&)
{
    // The update is not examined, because both registered parameters need the same work. When only
    // the underlay changed, the base sees an equal index and returns, but this class's
    // setActiveButton still goes on to applyUnderlay.
    if (ErrorChain* e = updateActiveButton())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorEQCurve::onReadySignal()
{
    if (CControlArray* underlay = underlaySelector.resolve()) {
        // Bound before the load check, so the drop-down list is known even when the signal comes
        // too early to apply a choice. The path starts at the underlay selector, not at this
        // object.
        dropdownMenuList.init(underlay, CString("^.dropdown-menu-list"), emptyString, nullptr, emptyString);
        dropdownMenuList.required = true;
    }
    if (state < ObjectState::kLoaded)
        return nullptr;
    if (ErrorChain* e = updateActiveButton())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorEQCurve::onUpdateDropdownList()
{
    if (ErrorChain* e = updateButtonTitleList(nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- commands

ErrorChain* CSelectorEQCurve::onCopyCurve(CAttrMap& args)
{
    CUIParam* edited = editedParam.resolve();
    if (!edited)
        return nullptr;
    CAttrValue* indexArg = attrMapFind(args, "index");
    const int32_t index = indexArg ? indexArg->getInt() : 0;
    CValueList* list = copyList.getChecked();
    CString text;
    // An index outside the list leaves the text empty, and the count of parts below then ends the
    // command.
    if (list && index >= 0 && index < list->rawValues.count())
        text = list->rawValues[index];
    CStringList parts;
    strSplit(text, parts, ';', /*skipEmpty=*/true, /*clearFirst=*/true);
    if (parts.count() != 2)
        return nullptr; // separators and malformed items
    const int32_t code = strToInt(parts[1], -1);
    // In the plain mode the number is a group counted from 1, so "Left;1" copies from group 0
    // within the edited parameter. In the extended mode it is an underlay code, which names a
    // curve as well as a group.
    if (!isExtendedCopy) {
        if (code >= 1)
            edited->copyGroupFrom(code - 1);
        return nullptr;
    }
    if (code < 0)
        return nullptr;
    const int32_t e = findEntryByUnderlayCode(code);
    if (e < 0)
        return nullptr;
    const int32_t destGroup = edited->group;
    CParamBridge* dest = edited->bridge;
    const int32_t sourceGroup = entries[e]->groupNumber - 1;
    auto* source = dynamic_cast<CParamBridge*>(findObject(entries[e]->bridgeName));
    if (!dest || !source)
        return nullptr;
    const int32_t n = source->getElementCount(sourceGroup);
    CInlineArray<UIParamValue, 16> values;
    // All source values are read before the change begins, as source and destination may be the
    // same bridge with different groups.
    for (int32_t i = 0; i < n; ++i)
        values.append(source->getNormValues(sourceGroup, i));
    // Keep beginChange and submitChange paired, with no return between them. The number of values
    // comes from the source, and writing starts at element 0.
    dest->beginChange(destGroup, false, -1, nullptr, 0, false);
    dest->setNormValues(destGroup, 0, n, values.begin(), true);
    dest->submitChange();
    return nullptr;
}

ErrorChain* CSelectorEQCurve::onResetCurve()
{
    CView* surface = controlSurface.getChecked();
    if (!surface)
        return nullptr;
    CAttrMap args;
    CUIParam* selected = getRegisteredUIParam(selectedCurveId);
    CValueList* titles = titleListOwn.getChecked();
    if (selected && titles) {
        // Counts from 1, so 3 takes titles->values[2]; 0 or a number past the list gives an empty
        // title.
        const int32_t n = registeredValue(selectedCurveId, 0, 0);
        attrMapFindOrInsertCStr(args, "title")
            .setText(n >= 1 && n <= titles->values.count() ? titles->values[n - 1] : CString());
        if (CParamGroupSelector* groups = groupSelector.getChecked())
            attrMapFindOrInsertCStr(args, "group").setInt(groups->getActiveGroup());
    }
    if (ErrorChain* e = surface->runEventWithArgs("reset", args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
