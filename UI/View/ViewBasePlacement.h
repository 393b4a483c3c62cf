#pragma once
// CViewBasePlacement: the first layer of every view. It joins an object of
// the definition tree with the layout engine: it owns the view's layout area,
// knows its parent view, its root view and its drawing order (z-order), and
// turns the placement, size and border attributes of the definitions into
// settings of the area at the window scale. It also keeps the view's shown,
// disabled and opacity states (with the effective values that descendants
// inherit) and its repaint requests, which the window's paint path drains.
//
// The class declares, without a body, what only a view on screen can do
// (marking window tiles dirty, reacting to a change of visibility); the
// concrete view class at the end of the chain implements them.
//
// Ownership: the view owns its area; parent and root views are not owned.
// Child views are destroyed before their parent (the object tree's order),
// so child areas go before their parent's area.
// Threads: the user-interface thread only.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewAreaUpdateHandler.h"

namespace dax {

class CViewBasePlacement : public CObject, public CViewAreaUpdateHandler {
public:
    CViewBasePlacement() = default;
    ~CViewBasePlacement() override;

    // Finds the shared window state, makes the area (a root area for
    // "is-root-view"), takes parent, root, flags and z-order. Fails without
    // a parent or root view, or outside an editor tree.
    ErrorChain* init() override;

    // ---- disabled state ----
    // Changes the flag, runs "mouse-exit", repaints the shown subtree and
    // tells the descendants.
    virtual ErrorChain* setDisabled(bool isDisabled);
    // Input reaches a view while neither it nor an ancestor view is
    // disabled.
    bool isEnabledWithAncestors() const;

    // ---- attribute handlers, in the order of the class information ----
    virtual ErrorChain* attrAlignmentH(CAttrValue& value);
    virtual ErrorChain* attrAlignmentV(CAttrValue& value);
    virtual ErrorChain* attrCompactWidth(CAttrValue& value);
    virtual ErrorChain* attrCompactHeight(CAttrValue& value);
    virtual ErrorChain* attrDrawOpacity(CAttrValue& value);
    virtual ErrorChain* attrInlineAlignmentH(CAttrValue& value);
    virtual ErrorChain* attrInlineAlignmentV(CAttrValue& value);
    virtual ErrorChain* attrInnerBorder(CAttrValue& value);
    virtual ErrorChain* attrIsDisabled(CAttrValue& value);
    virtual ErrorChain* attrIsHidden(CAttrValue& value);
    virtual ErrorChain* attrIsInlineVertical(CAttrValue& value);
    virtual ErrorChain* attrIsNewInlineRow(CAttrValue& value);
    virtual ErrorChain* attrIsVisible(CAttrValue& value);
    virtual ErrorChain* attrMaxWidth(CAttrValue& value);
    virtual ErrorChain* attrMaxHeight(CAttrValue& value);
    virtual ErrorChain* attrMinRatioX(CAttrValue& value);
    virtual ErrorChain* attrMinRatioY(CAttrValue& value);
    virtual ErrorChain* attrMinWidth(CAttrValue& value);
    virtual ErrorChain* attrMinHeight(CAttrValue& value);
    virtual ErrorChain* attrOffsetX(CAttrValue& value);
    virtual ErrorChain* attrOffsetY(CAttrValue& value);
    virtual ErrorChain* attrOpacity(CAttrValue& value);
    virtual ErrorChain* attrOpaqueBorder(CAttrValue& value);
    virtual ErrorChain* attrOuterBorder(CAttrValue& value);
    virtual ErrorChain* attrPlacement(CAttrValue& value);
    virtual ErrorChain* attrRatioX(CAttrValue& value);
    virtual ErrorChain* attrRatioY(CAttrValue& value);
    virtual ErrorChain* attrScrollerWidth(CAttrValue& value);
    virtual ErrorChain* attrScrollerHeight(CAttrValue& value);
    virtual ErrorChain* attrSpread(CAttrValue& value);
    virtual ErrorChain* attrWidth(CAttrValue& value);
    virtual ErrorChain* attrHeight(CAttrValue& value);

    // ---- what the view on screen implements ----
    // Marks the window's tiles under this (root) view dirty and drops view
    // from the tiles' draw lists; rect is not used.
    virtual void markTilesDirty(const ViewRect& rect, CViewBasePlacement* view) = 0;
    // Runs the layout now and refreshes the mouse-over chain when needed.
    virtual ErrorChain* refreshAfterShowHide() = 0;
    // Tells every child view, in child order; the first error is returned.
    virtual ErrorChain* notifyDisabledChanged();

    // ---- repaint requests ----
    // The whole view, when shown and not being prepared by the paint path.
    void redraw();
    // A rectangle in area coordinates (device pixels); recorded even while
    // hidden; ignored during a pending full repaint or when thinner than
    // 1e-5 pixels.
    void redrawRect(const ViewRect& rect);
    // redraw of every descendant view (not this one).
    void redrawTree();

    // ---- opacity ----
    // Store the value (not clamped) and recompute the effective values down
    // the tree where they change; repaint the view.
    void setOpacity(double value);
    void setDrawOpacity(double value);
    // effective := own x parent's effective, for both; descends to the
    // children whose effective values changed.
    void updateEffectiveOpacity();

    // Runs the update pass of the view's layout context.
    ErrorChain* updateViewArea();

    // The border syntax: left, top, right, bottom from text such as
    // "LR5 TB3" or "0 *LT-0.9 *RB0.9". A bad part is logged and ends the
    // parse, keeping the sides set before it.
    void parseBorder(const CString& text, bool isRounded, bool isScaled, double& left, double& top, double& right,
        double& bottom) const;
    // The visual scale of the view's window (1 without an area).
    double windowScale() const;
    // The area's parent view is a view of the chain, or null.
    CViewBasePlacement* getParentView() const { return parentView; }
    CViewBasePlacement* getRootView() const { return rootView; }
    bool isEffectivelyShown() const { return area && area->effectivelyVisible; }

    static void initClassInfo(CClassInfo& info);

    // Fields, in record order.
    int32_t repaintMarker = 0; // negative while the paint path prepares the view
    CInlineArray<ViewRect> dirtyRects; // two inline
    double drawOpacity = 1.0;
    double effectiveDrawOpacity = 1.0;
    bool isDecorative = false;
    bool isDisabled = false;
    bool isDynamic = false;
    bool isFullyDirty = false;
    bool isScrollable = false;
    double opacity = 1.0;
    double effectiveOpacity = 1.0;
    CViewBasePlacement* parentView = nullptr;
    CViewBasePlacement* rootView = nullptr;
    CViewArea* area = nullptr;
    int32_t zOrder = 0;

private:
    int32_t computeZOrder();
    void destroyArea();
    ErrorChain* applyAlignment(
        CAttrValue& value, const char* start, const char* end, void (CViewArea::*setter)(int32_t), const char* message);
    // The width or height syntax; horizontal picks the width's setters and
    // texts.
    ErrorChain* applySize(CAttrValue& value, bool horizontal);
    ErrorChain* switchInlineToDocked(const char* placementWord);
};

// True when a and b differ by at most (|a| + |b|) x 2.2204461e-16.
bool viewValuesEqual(double a, double b);

// A length given as text: "N%" is N x 0.01 x reference, any other text a
// number of layout units times scale (the window's); a number that does
// not parse counts as 0.
double viewLength(const CString& text, double reference, double scale);

// An alignment given as text, compared exactly: "center" is 0, endName
// ("right" or "bottom") 1, anything else -1 (left or top).
int32_t viewAlignment(const CString& text, const char* endName);

} // namespace dax
