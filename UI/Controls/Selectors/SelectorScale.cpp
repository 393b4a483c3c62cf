/*
 * Shows the interface scale on a drop-down button and stores a newly picked one. Picks arrive in
 * onSelectScale, which checks the factor and hands it to applyScale; attrScaleUsesr also goes
 * through applyScale, while attrScale and attrScale2 just refresh the button. A store is bracketed
 * by two messages to the windows, and their order matters, because the first has to reach them
 * while the old scale is still stored.
 */
#include "UI/Controls/Selectors/SelectorScale.h"

#include "Core/Text/NumberText.h"
#include "Core/Objects/SharedAttribute.h"
#include "Core/Text/StringList.h"
#include "Core/Text/StringUtils.h"
#include "UI/Controls/Buttons/Button.h"
#include "UI/Lists/ValueList.h"
#include "UI/Window/WindowSharedData.h"

#include <cmath>

namespace dax {

ErrorChain* CSelectorScale::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorScale::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    dropdownButton.init(this, emptyString, emptyString, nullptr, "dropdown-button-path");
    sharedAttribute.init(this, emptyString, emptyString, nullptr, "shared-attribute");
    sharedAttribute2.init(this, emptyString, emptyString, nullptr, "shared-attribute2");
    if (ErrorChain* e = updateButton())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorScale::updateButton()
{
    CButton* button = dropdownButton.resolve();
    if (!button)
        return nullptr;
    // A scale of 1.25 gives 125 and the title "125%"; rounding hides small errors such as
    // 124.99999.
    const CString title = strConstructFromInt64(roundHalfAwayToInt64(getAttrDouble("scale") * 100.0)) + "%";
    if (ErrorChain* e = button->setAttribute("title", title, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    auto* list = dynamic_cast<CValueList*>(findObject(".ui-scale-titles"));
    if (!list)
        return nullptr;
    for (int32_t i = 0; i < list->values.count(); ++i) {
        const CString& item = list->values[i];
        // In "125%;1.25" the last ';' is at 4, so the four characters before it are compared with
        // the title. Items without ';' are passed over, and with no match the button keeps its
        // earlier selection.
        const int32_t at = strFindLastChar(item, ';');
        if (at < 0 || !(strConstructSubstring(item, 0, at) == title))
            continue;
        if (ErrorChain* e = button->setAttrInt("selected-item", i, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        break;
    }
    return nullptr;
}

ErrorChain* CSelectorScale::onSelectScale(CAttrMap& args)
{
    CAttrValue* text = attrMapFind(args, "text");
    CStringList parts;
    // Empty parts are kept, so "125%;" still counts as two parts and is turned down by the number
    // check below; extra separators fail the count.
    strSplit(text ? text->getText() : CString(), parts, ';', /*skipEmpty=*/false, /*clearFirst=*/true);
    if (parts.count() != 2)
        return nullptr;
    // A factor that is no usable scale would be stored as one and shrink
    // every window to nothing on the next start.
    bool ok = false;
    const double value = strToDouble(parts[1], &ok);
    if (!ok || !std::isfinite(value) || !(value > 0.0))
        return nullptr;
    if (ErrorChain* e = applyScale(value))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorScale::tellWindows(int32_t mode)
{
    CWindowSharedData* shared = windowSharedData;
    if (!shared)
        return nullptr;
    if (ErrorChain* e = shared->tellWindowsScale(mode))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorScale::applyScale(double value)
{
    CSharedAttribute* shared = sharedAttribute.resolve();
    // Both attributes must exist before anything is done, although just the first is written.
    if (!shared || !sharedAttribute2.resolve())
        return nullptr;
    CObject* treeTop = root ? root : this;
    const double host = treeTop->getAttrDouble("VisualScale");
    // True for a finite nonzero host scale; at 0 the test reads 0 > 0 and is false.
    const bool hostScales = std::fabs(host) > std::fabs(host) * 2.2204461e-16;
    if (!hostScales)
        if (ErrorChain* e = tellWindows(1))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Fixed point with four decimals: 1.25 becomes 12500 and is stored as "1.2500".
    if (ErrorChain* e = shared->storeValue(strFromFixedPoint(roundHalfAwayToInt64(value * 10000.0), 4)))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!hostScales)
        if (ErrorChain* e = tellWindows(2))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorScale::attrScale(CAttrValue&)
{
    if (ErrorChain* e = updateButton())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorScale::attrScale2(CAttrValue&)
{
    if (ErrorChain* e = updateButton())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSelectorScale::attrScaleUsesr(CAttrValue&)
{
    if (ErrorChain* e = updateButton())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Stores what "scale" holds, not the value passed in.
    if (ErrorChain* e = applyScale(getAttrDouble("scale")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
