/*
 * Ties a text view to a parameter element in both directions. init creates the parameter children
 * from attributes, they report back through onRegisterUIParam, and initChilds then picks the
 * element, which produces the first text. After that a parameter change runs through
 * onUIParamChange into the "title" attribute, while an ended edit runs the other way through
 * raiseTextChanged into the parameter. The methods share uiParam, uiParamDef, controller and
 * element; each pointer may be null, and the code tests it before use.
 */
#include "UI/Controls/Values/ReadOut.h"

#include "Core/Objects/AttrMap.h"
#include "UI/Controls/Values/UIParamController.h"
#include "UI/Params/UIParam.h"

namespace dax {

namespace {

// The normal display format of a value, and its first value slot.
constexpr int32_t kNormalFormat = -1;
constexpr int32_t kFirstValue = 0;

// An attribute's text, or the definitions' value when the node leaves it out.
CString attrOr(const CObject& object, const char* name, const char* fallback)
{
    // An attribute that is present but empty counts as left out, so createChild gets the fallback
    // tag in both cases.
    const CString& text = object.getAttrString(name);
    return text.isEmpty() ? CString(fallback) : text;
}

} // namespace

// ---------------------------------------------------------------- set-up

ErrorChain* CReadOut::init()
{
    if (ErrorChain* e = CTextView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // -1 means no element yet. It also makes the setElement call in initChilds see a change for
    // element 0, which would otherwise leave at the equality test without showing a text.
    element = -1;
    const CString bridge = getAttrString("bridge");
    const CString bridgeDef = getAttrString("bridge-def");
    const CString groupSelector = getAttrString("group-selector");
    const CString sharedAttribute = getAttrString("shared-attribute");
    controllerDragDisabled = getAttrBool("is-ui-param-controller-drag-disabled");
    hasSharedAttribute = !sharedAttribute.isEmpty();
    if (!bridge.isEmpty() || hasSharedAttribute)
        if (ErrorChain* e = createBinding(bridge, groupSelector, sharedAttribute))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!bridgeDef.isEmpty()) {
        CAttrMap map;
        attrMapFindOrInsertCStr(map, "bridge").setText(bridgeDef);
        attrMapFindOrInsertCStr(map, "group-selector").setText(groupSelector);
        CObject* made = nullptr;
        if (ErrorChain* e = createChild(made, attrOr(*this, "ui-param-tag", "ui:ui-param"), CString("ui-param-def"),
                true, &map, nullptr))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

ErrorChain* CReadOut::createBinding(
    const CString& bridge, const CString& groupSelector, const CString& sharedAttribute)
{
    CAttrMap map;
    attrMapFindOrInsertCStr(map, "bridge").setText(bridge);
    attrMapFindOrInsertCStr(map, "group-selector").setText(groupSelector);
    attrMapFindOrInsertCStr(map, "shared-attribute").setText(sharedAttribute);
    const CString& sharedName = getAttrString("shared-attribute-name");
    if (!sharedName.isEmpty())
        attrMapFindOrInsertCStr(map, "shared-attribute-value").setText("{*/" + sharedAttribute + " " + sharedName + "}");
    CObject* param = nullptr;
    if (ErrorChain* e =
            createChild(param, attrOr(*this, "ui-param-tag", "ui:ui-param"), CString("ui-param"), true, &map, nullptr))
        return DAX_PASS_ERROR(e);
    if (!getAttrBool("needs-ui-param-controller"))
        return nullptr;
    const CString& vertical = getAttrString("is-vertical-controller");
    CAttrMap controllerMap;
    // A missing or empty attribute gives 1, so vertical is the default; a text in it is read as a
    // bool.
    attrMapFindOrInsertCStr(controllerMap, "is-vertical").setInt(vertical.isEmpty() || getAttrBool("is-vertical-controller") ? 1 : 0);
    attrMapFindOrInsertCStr(controllerMap, "ui-param").setText(param->getFullName());
    attrMapFindOrInsertCStr(controllerMap, "update-fps").setDouble(getAttrDouble("update-fps"));
    CObject* made = nullptr;
    if (ErrorChain* e = createChild(made, attrOr(*this, "ui-param-controller-tag", "ui:ui-param-controller"),
            CString("ui-param-controller"), true, &controllerMap, nullptr))
        return DAX_PASS_ERROR(e);
    // Another class in the controller's place leaves the readout without
    // drag and wheel editing.
    controller = dynamic_cast<CUIParamController*>(made);
    return nullptr;
}

ErrorChain* CReadOut::initChilds()
{
    if (ErrorChain* e = CTextView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = setElement(getAttrInt("element")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CReadOut::removeChild(CObject* child)
{
    // The pointers are cleared before the base takes the child out, so nothing that runs during
    // the removal can reach the child through them. A child matching none of them passes straight
    // through.
    if (child == uiParam)
        uiParam = nullptr;
    if (child == uiParamDef)
        uiParamDef = nullptr;
    if (child == controller)
        controller = nullptr;
    CTextView::removeChild(child);
}

// ---------------------------------------------------------------- the element and the shown text

ErrorChain* CReadOut::attrElement(CAttrValue& value)
{
    if (ErrorChain* e = setElement(value.getInt()))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CReadOut::setElement(int32_t e)
{
    // Without a parameter the index is dropped, not remembered; initChilds reads the "element"
    // attribute after the base has set up the children.
    if (!uiParam || e == element)
        return nullptr;
    element = e;
    if (ErrorChain* error = updateDisabled())
        return DAX_PASS_ERROR_OBJ(error, getFullName());
    if (ErrorChain* error = onUIParamChange(uiParam, 0, 0))
        return DAX_PASS_ERROR_OBJ(error, getFullName());
    return nullptr;
}

ErrorChain* CReadOut::updateDisabled()
{
    // A readout without a parameter does not get here from setElement, so its initial -1 does not
    // disable a plain text view. With a parameter, element -1 disables even while the parameter is
    // active.
    const bool disabled = (uiParam && !uiParam->checkActive()) || element < 0;
    if (ErrorChain* e = setDisabled(disabled))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

CString CReadOut::elementText(CUIParam* param)
{
    if (!param || element < 0)
        return CString();
    return param->formatValue(element, kFirstValue, -1, kNormalFormat);
}

ErrorChain* CReadOut::onUIParamChange(CUIParam*, int32_t, int32_t)
{
    // The arguments are ignored: a report about another element or about the fallback parameter
    // rebuilds the same text. The order is the parameter's text, then "default-value", then the
    // fallback parameter, each tried when the one before is empty.
    shownText = elementText(uiParam);
    if (shownText.isEmpty()) {
        shownText = getAttrString("default-value");
        if (shownText.isEmpty())
            shownText = elementText(uiParamDef);
    }
    // A value text is shown as it stands: braces in a name someone typed
    // are no attribute references.
    if (ErrorChain* e = setAttributeVerbatim(CString("title"), shownText, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- the parameter children

void CReadOut::onRegisterUIParam(CUIParam* param)
{
    const CString name = param->getShortName();
    if (name == "ui-param")
        uiParam = param;
    else if (name == "ui-param-def")
        uiParamDef = param;
}

void CReadOut::onUIParamActivated(CUIParam* param)
{
    if (param == uiParam)
        logAndFree(updateDisabled());
}

void CReadOut::onUIParamDeactivated(CUIParam* param)
{
    if (param == uiParam)
        logAndFree(updateDisabled());
}

// ---------------------------------------------------------------- the ended edit

CString CReadOut::editedText()
{
    if (!wrapper)
        return CString();
    wrapper->updateLayout();
    return wrapper->paragraphAt(0).text;
}

ErrorChain* CReadOut::raiseTextChanged()
{
    if (uiParam) {
        // Both texts are taken before "title" is written below, because that write replaces the
        // text being edited.
        const CString current = elementText(uiParam);
        CString edited = editedText();
        // A cleared field stands for "default-value": with that at "0" and the parameter at "5",
        // clearing writes "0". If the attribute is empty too, the empty text itself goes to the
        // parameter.
        if (edited.isEmpty())
            edited = getAttrString("default-value");
        // The shown text goes back to the parameter's own before anything
        // is written; the parameter's report then shows the new value.
        const CString shown = uiParamDef && current.isEmpty() ? elementText(uiParamDef) : current;
        if (ErrorChain* e = setAttributeVerbatim(CString("title"), shown, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // The comparison is between texts, so typing "5.0" over "5" counts as a change. An
        // unchanged text opens no change bracket and so adds no undo entry.
        if (element >= 0 && !(edited == current)) {
            uiParam->beginChange(false, -1, nullptr, 0, false);
            uiParam->setValueText(element, edited, kFirstValue);
            uiParam->endChange(false);
        }
    } else if (!hasSharedAttribute) {
        if (ErrorChain* e = setAttributeVerbatim(CString("title"), editedText(), true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // Raised last, so a listener that reads the parameter or the title finds the edit already
    // carried out.
    if (ErrorChain* e = CTextView::raiseTextChanged())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- gestures

ErrorChain* CReadOut::onMousePress(CAttrMap& args)
{
    if (controllerDrags())
        controller->beginDrag(CUIParamController::kModeShift, element, 1, nullptr, false, false);
    if (ErrorChain* e = CTextView::onMousePress(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CReadOut::onMouseMove(CAttrMap& args)
{
    if (controllerDrags())
        controller->updateDrag(attrArgBool(args, "is-shift"), false, true);
    if (ErrorChain* e = CTextView::onMouseMove(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CReadOut::onMouseRelease(CAttrMap& args)
{
    if (controllerDrags())
        controller->endDrag();
    if (ErrorChain* e = CTextView::onMouseRelease(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CReadOut::onMouseWheel(CAttrMap& args)
{
    // The test is for the controller alone, so the wheel still edits when
    // "is-ui-param-controller-drag-disabled" turns dragging off.
    if (controller)
        controller->applyWheelDelta(element, 1, attrArgBool(args, "is-shift"), attrArgDouble(args, "delta"));
    if (ErrorChain* e = CTextView::onMouseWheel(args))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
