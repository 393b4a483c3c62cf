/*
 * Ties a view object to its layout area and keeps the state that views pass down the tree. init
 * takes the root, area, dynamic flag and effective opacity from the parent, so a parent must be
 * initialised before its children. Afterwards the attribute handlers translate words and numbers
 * into area settings, or into opacity and disabled changes that walk down the children. Repaints
 * are only recorded in the view and queued on the layout context. Most handlers quietly succeed
 * while there is no area.
 */
#include "UI/View/ViewBasePlacement.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "Core/Text/TextUtils.h"
#include "UI/View/ViewBaseClassInfo.h"
#include "UI/Window/WindowSharedData.h"

#include <cmath>

namespace dax {

namespace {

// An error of this unit naming the view.
#define VIEW_ERROR(message, ...)                                                                                       \
    ::dax::createError(nullptr, __FILE__, __LINE__, getFullName(), (message)__VA_OPT__(, ) __VA_ARGS__)

// "topmost 2" gives 900000000 + 2 x 100000 = 900200000. With these values, N above 12474 leaves
// the 32-bit range and wraps to a negative z-order, below ordinary views.
constexpr int32_t kTopmostBase = 900000000;
constexpr int32_t kTopmostStep = 100000;
constexpr int32_t kRootChildStep = 100000;
// With the same base, count and own value, a dynamic child lies 500 above a static one.
constexpr int32_t kDynamicOffset = 1500;
constexpr int32_t kStaticOffset = 1000;

// The order matters: a word's index plus one is the code handed to the area, so "inline" is 1 and
// "match" is 9. The codes must agree with the kPlacement constants; insert or move a word only
// together with them.
const char* const kPlacementWords[] = {
    "inline",
    "full",
    "top",
    "bottom",
    "left",
    "right",
    "overlay",
    "window-overlay",
    "match",
    "scroller-h",
    "scroller-v",
    "scroller-p",
};

// Z-orders are 32-bit: sums beyond that range wrap instead of overflowing.
int32_t wrapToInt32(int64_t value)
{
    // Going through unsigned types keeps the low 32 bits: 2147483648 becomes -2147483648.
    return int32_t(uint32_t(uint64_t(value)));
}

} // namespace

bool viewValuesEqual(double a, double b)
{
    // The tolerance is relative, about 4.4e-16 for values near 1. Zero therefore equals only zero,
    // and a NaN equals nothing, not even itself.
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16;
}

CViewBasePlacement::~CViewBasePlacement()
{
    destroyArea();
}

void CViewBasePlacement::destroyArea()
{
    // Clearing the pointer lets init call this before making a new area, and lets the destructor
    // run after an init that never made one.
    delete area;
    area = nullptr;
}

void CViewBasePlacement::initClassInfo(CClassInfo& info)
{
    viewBasePlacementClassInfo<CViewBasePlacement>(info);
}

// ---------------------------------------------------------------- init

ErrorChain* CViewBasePlacement::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CWindowSharedData* shared = nullptr;
    // Serves as a check only: init fails if the shared window data cannot be found, and the
    // pointer is not kept.
    if (ErrorChain* e = findObjectChecked(shared, "ui.window-shared-data"))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CViewAreaUpdateHandler::name = getFullName();

    // A root view returns early, so its scrolling, unclip, dynamic and z-index attributes are not
    // read here. parentView has to be null before updateEffectiveOpacity, which would otherwise
    // multiply by a parent's values.
    if (getAttrBool("is-root-view")) {
        destroyArea();
        area = new CViewArea(this, nullptr, false);
        parentView = nullptr;
        rootView = this;
        isDecorative = getAttrBool("is-decorative");
        isDynamic = false;
        zOrder = 0;
        updateEffectiveOpacity();
        return nullptr;
    }

    // Only the direct parent object counts; there is no search further up for a view.
    parentView = dynamic_cast<CViewBasePlacement*>(parent);
    if (!parentView)
        return VIEW_ERROR("@daxstr_CViewBasePlacement_init_NoParentView Unable to locate parent view.");
    rootView = parentView->rootView;
    if (!rootView || !parentView->area)
        return VIEW_ERROR("@daxstr_CViewBasePlacement_init_NoRootView Unable to locate root view.");

    isScrollable = getAttrBool("is-scrollable");
    destroyArea();
    area = new CViewArea(this, parentView->area, isScrollable);

    // A value other than 0 wins over the parent's. Otherwise a positive level grows by one per
    // generation (parent 2, child 3), a negative one is handed down unchanged, and a parent level
    // of 0 leaves the area's own default.
    const int32_t unclip = getAttrInt("unclip-level");
    if (unclip != 0) {
        area->setUnclipLevel(unclip);
    } else {
        const int32_t inherited = parentView->area->unclipLevel;
        if (inherited > 0)
            area->setUnclipLevel(inherited + 1);
        else if (inherited < 0)
            area->setUnclipLevel(inherited);
    }

    isDecorative = getAttrBool("is-decorative");
    // Must be settled before computeZOrder, which picks the base attribute and offset by it.
    // "is-force-non-dynamic" beats both the inherited and the own flag, and children then inherit
    // false.
    isDynamic = parentView->isDynamic || getAttrBool("is-dynamic");
    if (getAttrBool("is-force-non-dynamic"))
        isDynamic = false;
    zOrder = computeZOrder();
    updateEffectiveOpacity();
    return nullptr;
}

// Reads "z-index" in three forms: "topmost N", "N path" relative to another view, or a plain
// number added to a place derived from the parent. The result is a snapshot: later changes to the
// parent or target are not followed.
int32_t CViewBasePlacement::computeZOrder()
{
    const CString& text = getAttrString("z-index");
    static constexpr const char kTopmost[] = "topmost ";
    if (strStartsWith(text, kTopmost)) {
        // 8 is the length of "topmost " with its trailing space.
        const CString rest = strConstructSubstring(text, 8, text.length() - 8);
        return wrapToInt32(int64_t(strToInt(rest, 0)) * kTopmostStep + kTopmostBase);
    }
    for (int32_t i = 0; i < text.length(); ++i) {
        // The first space splits offset from path: "5 some.view" gives that view's zOrder plus 5.
        // The target should already be initialised, as its zOrder is 0 until then. A path that
        // finds no view is logged, not an error, and the parent-based rule below applies.
        if (text.charAt(i) != ' ')
            continue;
        const CString path = strConstructSubstring(text, i + 1, text.length() - i - 1);
        if (auto* target = dynamic_cast<CViewBasePlacement*>(findObject(path)))
            return wrapToInt32(int64_t(target->zOrder) + strToInt(strConstructSubstring(text, 0, i), 0));
        const CString narrow = strConstructNarrowed(path);
        writeObjectLogLine(getFullName(), "Z-index target not found: %s", narrow.c_str());
        break;
    }
    const bool parentIsRoot = parentView == rootView;
    int32_t base = parentView->getAttrInt(isDynamic ? "z-index-dynamic-childs" : "z-index-static-childs");
    // 0 means not set, so a parent cannot ask for a base of 0 through the attribute.
    if (base == 0)
        base = parentView->zOrder;
    // The parent's child count at this moment makes views added later land higher.
    const int32_t count = parentView->children.count;
    const int32_t own = strToInt(text, 0);
    // A static child of a root with z-order 0, count 2 and own value 0 gets 0 + 2 + 0 + 1000 =
    // 1002, plus 2 x 100000 as a root child: 201002. A static child inside it, with count 1, gets
    // 201002 + 1 + 1000 = 202003, still far below the next root child's band. The sum is 64-bit so
    // that only the final wrap can lose bits.
    int64_t z = int64_t(base) + count + own + (isDynamic ? kDynamicOffset : kStaticOffset);
    if (parentIsRoot)
        z += int64_t(count) * kRootChildStep;
    return wrapToInt32(z);
}

// ---------------------------------------------------------------- placement

ErrorChain* CViewBasePlacement::attrPlacement(CAttrValue& value)
{
    // A root view has no parent to be placed in, so its placement is ignored.
    if (!parentView || !area)
        return nullptr;
    const CString& word = value.getText();
    int32_t code = kPlacementNone;
    for (int32_t i = 0; i < int32_t(sizeof kPlacementWords / sizeof kPlacementWords[0]); ++i)
        if (word == kPlacementWords[i]) {
            code = i + 1;
            break;
        }
    if (code == kPlacementNone)
        return VIEW_ERROR("@daxstr_CViewBasePlacement_attrPlacement_InvalidPlacement Invalid placement '%1'.", word);
    if (code == kPlacementMatch) {
        const CString path = getAttrString("placement-match");
        auto* target = dynamic_cast<CViewBasePlacement*>(findObject(path));
        // Both areas must belong to the same layout context. The target is set before the
        // placement code, and a bad path leaves the area as it was.
        if (!target || !target->area || target->area->context != area->context)
            return VIEW_ERROR("@daxstr_CViewBasePlacement_attrPlacement_InvalidMatch Invalid match '%1'.", path);
        area->setMatchTarget(target->area);
    }
    area->setPlacement(code);
    return nullptr;
}

// Shared by the four alignment handlers: start maps to -1, "center" to 0 and end to 1, and the
// setter is called through a member pointer. An unknown word is an error and changes nothing.
ErrorChain* CViewBasePlacement::applyAlignment(
    CAttrValue& value, const char* start, const char* end, void (CViewArea::*setter)(int32_t), const char* message)
{
    if (!area)
        return nullptr;
    const CString& word = value.getText();
    int32_t code;
    if (word == start)
        code = -1;
    else if (word == "center")
        code = 0;
    else if (word == end)
        code = 1;
    else
        return VIEW_ERROR(message, word);
    (area->*setter)(code);
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrAlignmentH(CAttrValue& value)
{
    return applyAlignment(value, "left", "right", &CViewArea::setAlignmentH,
        "@daxstr_CViewBasePlacement_attrAlignmentH_InvalidAlignmentH Invalid alignment-h '%1'.");
}

ErrorChain* CViewBasePlacement::attrAlignmentV(CAttrValue& value)
{
    return applyAlignment(value, "top", "bottom", &CViewArea::setAlignmentV,
        "@daxstr_CViewBasePlacement_attrAlignmentV_InvalidAlignmentV Invalid alignment-v '%1'.");
}

ErrorChain* CViewBasePlacement::attrInlineAlignmentH(CAttrValue& value)
{
    return applyAlignment(value, "left", "right", &CViewArea::setInlineAlignmentH,
        "@daxstr_CViewBasePlacement_attrInlineAlignmentH_InvalidAlignment Invalid inline-alignment-h '%1'.");
}

ErrorChain* CViewBasePlacement::attrInlineAlignmentV(CAttrValue& value)
{
    return applyAlignment(value, "top", "bottom", &CViewArea::setInlineAlignmentV,
        "@daxstr_CViewBasePlacement_attrInlineAlignmentV_InvalidAlignment Invalid inline-alignment-v '%1'.");
}

ErrorChain* CViewBasePlacement::attrIsInlineVertical(CAttrValue& value)
{
    if (area)
        area->setInlineVertical(value.getBool());
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrIsNewInlineRow(CAttrValue& value)
{
    if (area)
        area->setNewInlineRow(value.getBool());
    return nullptr;
}

ErrorChain* CViewBasePlacement::updateViewArea()
{
    if (!area)
        return nullptr;
    if (ErrorChain* e = area->performUpdates())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

double CViewBasePlacement::windowScale() const
{
    return area ? area->scale() : 1.0;
}

// ---------------------------------------------------------------- repaint requests

void CViewBasePlacement::redraw()
{
    // A hidden view drops the request, and so does one whose marker is negative because the paint
    // path is preparing it.
    if (repaintMarker < 0 || !area || !area->effectivelyVisible)
        return;
    repaintMarker = 0;
    isFullyDirty = true;
    area->context->queueRedraw(area);
}

void CViewBasePlacement::redrawRect(const ViewRect& rect)
{
    if (repaintMarker < 0 || isFullyDirty || !area)
        return;
    // Written as negated comparisons so that a NaN size is rejected too.
    if (!(rect.width >= 1e-5) || !(rect.height >= 1e-5))
        return;
    repaintMarker = 0;
    // Moves the rectangle from the area's own origin to that of areaRect: x 5 in an area at x 100
    // is stored as 105.
    dirtyRects.append(ViewRect {rect.x + area->areaRect.x, rect.y + area->areaRect.y, rect.width, rect.height});
    area->context->queueRedraw(area);
}

void CViewBasePlacement::redrawTree()
{
    // A hidden child ignores its redraw but its children are still visited. Objects that are not
    // views are skipped along with everything below them.
    for (int32_t i = 0; i < children.count; ++i)
        if (auto* child = dynamic_cast<CViewBasePlacement*>(children[i])) {
            child->redraw();
            child->redrawTree();
        }
}

// ---------------------------------------------------------------- visibility

ErrorChain* CViewBasePlacement::attrIsHidden(CAttrValue& value)
{
    if (!area)
        return nullptr;
    const bool hidden = value.getBool();
    if (area->visible == !hidden)
        return nullptr;
    // Done while the area still counts as visible. Only non-dynamic views are taken out of the
    // window's tiles this way, and only when being hidden.
    if (hidden && !isDynamic && rootView)
        rootView->markTilesDirty(area->areaRect, this);
    area->setVisible(!hidden);
    // A weak hide changes the area's flag but does not run the layout now.
    if (getAttrBool("is-weak-hide"))
        return nullptr;
    if (ErrorChain* e = refreshAfterShowHide())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrIsVisible(CAttrValue& value)
{
    // Stores the opposite value in "is-hidden" (true becomes 0) and leaves the area alone.
    if (ErrorChain* e = setAttrInt("is-hidden", value.getBool() ? 0 : 1, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- disabled state

ErrorChain* CViewBasePlacement::attrIsDisabled(CAttrValue& value)
{
    if (ErrorChain* e = setDisabled(value.getBool()))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

bool CViewBasePlacement::isEnabledWithAncestors() const
{
    // Climbs the object tree and stops at the first object that is not a view; nothing above that
    // is asked.
    for (const CObject* o = this; o; o = o->parent) {
        const auto* v = dynamic_cast<const CViewBasePlacement*>(o);
        if (!v)
            break;
        if (v->isDisabled)
            return false;
    }
    return true;
}

ErrorChain* CViewBasePlacement::setDisabled(bool disabled)
{
    if (disabled == isDisabled)
        return nullptr;
    // Set first, so the event, the repaint and the notifications all see the new value. If
    // "mouse-exit" fails, the flag stays changed but the repaint and notifications are skipped.
    isDisabled = disabled;
    // Through the class's own event entry, so that a layer above clears its
    // hover state; a class without the event has nothing to clear.
    if (eventHandlers && eventHandlers->find("mouse-exit"))
        if (ErrorChain* e = runEvent("mouse-exit"))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Both calls are needed, since redrawTree leaves out the view itself.
    redraw();
    redrawTree();
    if (ErrorChain* e = notifyDisabledChanged())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CViewBasePlacement::notifyDisabledChanged()
{
    // This default only passes the call on, so an override that does not call it cuts off its
    // descendants.
    for (int32_t i = 0; i < children.count; ++i)
        if (auto* child = dynamic_cast<CViewBasePlacement*>(children[i]))
            if (ErrorChain* e = child->notifyDisabledChanged())
                return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- opacity

namespace {

// "N%" as N x 0.01 (0 when N is no number), else the number (0 when none).
double opacityFromText(const CString& text)
{
    // "50%" loses its last character and becomes 50 x 0.01 = 0.5.
    if (strMatchWildcard(text, "*%", 0)) {
        bool ok = false;
        const double n = strToDouble(strConstructSubstring(text, 0, text.length() - 1), &ok);
        return ok ? n * 0.01 : 0.0;
    }
    bool ok = false;
    const double n = strToDouble(text, &ok);
    return ok ? n : 0.0;
}

// The value inside [0, 1]; not a number gives 0.
double unitOrZero(double v)
{
    if (!(v >= 0.0))
        return 0.0;
    return v > 1.0 ? 1.0 : v;
}

bool isNumericValue(const CAttrValue& value)
{
    return value.getKind() == kAttrDouble || value.getKind() == kAttrInt;
}

} // namespace

ErrorChain* CViewBasePlacement::attrOpacity(CAttrValue& value)
{
    // A number is taken as a fraction, not a percentage: 50 is clamped to 1, whereas the text
    // "50%" gives 0.5.
    const double v = isNumericValue(value) ? value.getDouble() : opacityFromText(value.getText());
    setOpacity(unitOrZero(v));
    return nullptr;
}

ErrorChain* CViewBasePlacement::attrDrawOpacity(CAttrValue& value)
{
    // Text that does not parse leaves the view fully drawn at 1, where attrOpacity would give 0.
    // The percent form has no handling of its own here.
    double v = 1.0;
    if (isNumericValue(value)) {
        v = value.getDouble();
    } else {
        bool ok = false;
        const double n = strToDouble(value.getText(), &ok);
        if (ok)
            v = n;
    }
    setDrawOpacity(unitOrZero(v));
    return nullptr;
}

void CViewBasePlacement::setOpacity(double value)
{
    if (viewValuesEqual(value, opacity))
        return;
    opacity = value;
    // The effective value must be current before the repaint is queued.
    updateEffectiveOpacity();
    redraw();
}

void CViewBasePlacement::setDrawOpacity(double value)
{
    if (viewValuesEqual(value, drawOpacity))
        return;
    drawOpacity = value;
    updateEffectiveOpacity();
    redraw();
}

void CViewBasePlacement::updateEffectiveOpacity()
{
    // Own 0.5 under a parent with effective 0.5 gives 0.25. The parent's value has to be up to
    // date, hence the walk from parent to child.
    const double newOpacity = parentView ? opacity * parentView->effectiveOpacity : opacity;
    const double newDraw = parentView ? drawOpacity * parentView->effectiveDrawOpacity : drawOpacity;
    // Compared before the old values are overwritten; an unchanged result ends the walk and spares
    // the whole subtree.
    const bool changed =
        !viewValuesEqual(newOpacity, effectiveOpacity) || !viewValuesEqual(newDraw, effectiveDrawOpacity);
    effectiveOpacity = newOpacity;
    effectiveDrawOpacity = newDraw;
    if (!changed)
        return;
    // A child whose init has not yet set parentView is passed over; it computes its own values
    // when its init runs.
    for (int32_t i = 0; i < children.count; ++i)
        if (auto* child = dynamic_cast<CViewBasePlacement*>(children[i]))
            if (child->parentView == this)
                child->updateEffectiveOpacity();
}

} // namespace dax

// The macro is this file's own: sources may share a unit in a unity build.
#undef VIEW_ERROR
