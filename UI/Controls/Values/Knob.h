#pragma once
// CKnob ("ui:knob"): the rotary control. It shows value 0 of one element
// ("element") of its child UI parameter "ui-param" in the current channel
// group, drawn from the layers of its image set in one of three styles the
// set's ranges choose: layered ("KnobTeeth": static, teeth, pointer, static
// colour, light), classic ("BG": hairlines, zero mark, base, hover glow,
// texture, LED, colour, indicator) or a strip of rotation frames (neither).
// The classic style adds a zero mark where the display value 0 lies and a
// hover glow that fades in and out over 0.15 s of render time; the pointer
// may be coloured from a palette colour turned into a ramp of its own
// ("is-use-knob-pointer-color"). While hovered it shows a knob-labels view
// made from a run-time template; two captions may show the range ends.
//
// Input runs through the child ".ui-param-controller": a press in the inner
// disc drags relatively, one on the ring follows the mouse angle in radial
// mode; double clicks reset, the wheel steps, "adjust-value" subtracts a
// typed display change. Knobs named in "linked-knob" follow by the same
// display change while Ctrl is held in a left drag, always in a right drag
// (inverted by "is-link-inversed" unless Ctrl was held at the press). Alt
// shows the multi-change display, and with the show-all-channels switch on
// every listed group moves alike. Level meters forward their drags here
// with "is-from-level-meter" in the arguments.
//
// Ownership: the linked-knob references and the pointer colour's table are
// the knob's; the labels view, the controller, the UI parameter and every
// referenced object belong to the tree. Threads: the user-interface thread,
// except drawContent on render threads, which reads only the draw list.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Target.h"
#include "Other/Color.h"
#include "Other/ImageSet.h"
#include "UI/Params/UIParamUpdateHandler.h"
#include "UI/View/View.h"

namespace dax {

class CColorSwatch;
class CGlobalSettings;
class CKnobLabels;
class CMultiChangeDisplay;
class CUIParamController;
class CValueList;

enum KnobImageStyle : int32_t { kKnobStyleNone = 0, kKnobStyleStrip = 1, kKnobStyleClassic = 2, kKnobStyleLayered = 4 };

// What a gesture edits: the groups and their display values when it began.
struct KnobEditSet {
    CInlineArray<int32_t, 16> distinctGroups; // filled only over all listed groups
    CInlineArray<int32_t, 16> groups;
    CInlineArray<double, 8> values;

    void clear();
    void add(int32_t group, double value);
    // The display value of a group, or false when the set lacks it.
    bool find(int32_t group, double& value) const;
};

struct KnobDrawEntry {
    int32_t x = 0, y = 0; // window pixels
    PreparedLayer* layer = nullptr;
    int32_t image = -1; // what was prepared: image number and layer
    int32_t layerIndex = 0;
};

class CKnob : public CView, public CUIParamUpdateHandler {
public:
    // The image ranges, in the order the styles read them.
    enum Range : int32_t {
        kBase, kIndicator, kLED, kColor, kColorHover, kHairlines, kHairlineZero,
        kKnobPointer, kKnobLight, kKnobTeeth, kKnobStatic, kKnobStaticColor, kRangeCount
    };
    // Colour slots of the view's colour table.
    enum Slot : int32_t { kSlotBase, kSlotIndicator, kSlotPointer, kSlotLabelText, kSlotGlow };
    static constexpr double kGlowFadeSeconds = 0.15;

    CKnob() = default;
    ~CKnob() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    bool prepareContent() override;
    void drawContent(RenderTile& tile) override;

    // ---- UI parameter (direct mode) ----
    void onRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    ErrorChain* onUIParamChange(CUIParam* param, int32_t first, int32_t count) override;

    // ---- attribute and event handlers ----
    virtual ErrorChain* attrElement(CAttrValue& value);
    virtual ErrorChain* onAdjustValue(CAttrMap& args);
    virtual ErrorChain* onKnobLabelValuesChange();
    virtual ErrorChain* onReadoutEnter();
    virtual ErrorChain* onReadoutExit();
    virtual ErrorChain* onWindowRender();

    // ---- mouse ----
    ErrorChain* onMouseEnter() override;
    ErrorChain* onMouseExit() override;
    ErrorChain* onMouseMove(CAttrMap& args) override;
    ErrorChain* onMousePress(CAttrMap& args) override;
    ErrorChain* onMousePressR(CAttrMap& args) override;
    ErrorChain* onMouseRelease(CAttrMap& args) override;
    ErrorChain* onMouseReleaseR(CAttrMap& args) override;
    ErrorChain* onMouseWheel(CAttrMap& args) override;

    static void initClassInfo(CClassInfo& info)
    {
        CView::initClassInfo(info);
        classInfoSetAttr(info, "element", DAX_ATTR_THUNK(CKnob, attrElement));
        classInfoSetEventWithArgs(info, "adjust-value", DAX_EVENT_ARGS_THUNK(CKnob, onAdjustValue));
        classInfoSetEvent(info, "knob-label-values-change", DAX_EVENT_THUNK(CKnob, onKnobLabelValuesChange));
        classInfoSetEvent(info, "readout-enter", DAX_EVENT_THUNK(CKnob, onReadoutEnter));
        classInfoSetEvent(info, "readout-exit", DAX_EVENT_THUNK(CKnob, onReadoutExit));
        classInfoSetEvent(info, "window-render", DAX_EVENT_THUNK(CKnob, onWindowRender));
    }

    // ---- steps shared by drawing and input ----
    ErrorChain* updateDisabled();
    void updateHoverGlow();
    ErrorChain* updateLabels();
    // (first, last) of a range of the image set; the empty name is the
    // current range. (0, -1) when absent.
    CImageSetRange findImageRange(const CString& name) const;
    bool isKnobEnabled() const { return isEnabledWithAncestors(); }

    // The normalised position of display value 0 between the display values
    // at 0 and 1; false when there is none to mark (outside 0.05 .. 0.95,
    // inside 0.45 .. 0.55, or no span).
    static bool zeroMarkFraction(double d0, double d1, double& z);
    // The zero mark's offset from the base position for outer radius r px.
    static void zeroMarkOffset(double r, double z, int32_t& dx, int32_t& dy);
    // The position (0..1) a point's angle gives, t in turns from the left,
    // within a zone that wraps through t = 0.
    static double anglePosition(double t, double zoneStart, double zoneEnd);
    // round(first + (last - first) * clamp(x, 0, 1)), -1 for an empty range.
    static int32_t frameOf(const CImageSetRange& range, double x);

    // ---- gestures ----
    ErrorChain* startDrag(bool inner, bool doubleClick, bool alt, CKnob* master, bool fromLevelMeter, double x,
        double y, bool axis);
    ErrorChain* setLinkedEngaged(bool engage, bool doubleClick, bool alt, double x, double y);
    void finishDrag();
    void collectEditSet(KnobEditSet& set, bool activeGroupOnly);
    void applyEditSet(const KnobEditSet& set, bool inGesture);
    double getActiveGroupChange();
    void offsetEditSet(double offset);
    // The engaged ganged knobs take change, this knob's change of the active
    // group since the gesture began (negated while gangInverted), within the
    // gesture's undo entry.
    void moveLinkedKnobs(double change);
    void resolveLinkedKnobs();
    ErrorChain* showMultiChange(bool shown);
    ErrorChain* updateMultiChangeItems();
    // The angle position of a point in view pixels.
    double anglePositionAt(double x, double y) const;

    // Fields, in record order.
    double centerX = 0.0;
    double centerY = 0.0;
    int32_t dragMode = 0; // 0 none, 1 relative, 2 absolute angle
    CTarget<CColorSwatch> swatchRef;
    int32_t colorIndex = 0;
    double value = -1.0;
    int32_t basePos[2] = {0, 0};     // window pixels
    int32_t zeroMarkPos[2] = {0, 0}; // (0, 0): no zero mark
    double pixelCenter[2] = {0.0, 0.0}; // view pixels
    double innerRadiusPx = 0.0;
    double outerRadiusPx = 0.0;
    CImageSetRange ranges[kRangeCount];
    KnobEditSet editSet;
    double dragOrigin[2] = {0.0, 0.0};
    CInlineArray<KnobDrawEntry, 4> drawList;
    int32_t imageStyle = kKnobStyleNone;
    int32_t element = 0;
    CTarget<CGlobalSettings> settingsRef;
    double glowLevel = 0.0;
    double glowStartTime = -1.0;
    bool glowTarget = false;
    double innerRadius = 0.0;
    bool ctrlAtPress = false;
    bool hovered = false;
    bool glowAnimating = false;
    bool labelsEnabled = false;
    bool labelsShown = false;
    bool linkInversed = false;
    bool readoutHovered = false;
    bool lastInversion = false;
    bool pointerColorMode = false;
    bool gangedEngaged = false;
    bool gangInverted = false; // the ganged knobs move against this one (last move)
    bool renderListening = false;
    CTarget<CView> minLabelRef;
    CTarget<CView> maxLabelRef;
    CTarget<CValueList> labelValuesRef;
    CKnobLabels* labelsView = nullptr;
    CColor pointerColor;
    int32_t pointerColorStamp = 0;
    const CColor* pointerColorSource = nullptr; // the palette colour it was built from
    CInlineArray<CTarget<CKnob>*, 8> linkedKnobs;
    CTarget<CMultiChangeDisplay> multiChangeRef;
    double outerRadius = 0.0;
    CUIParam* uiParam = nullptr;
    CUIParamController* controller = nullptr;
    double zoneStart = 0.0;
    double zoneEnd = 0.0;

private:
    CGlobalSettings* settings();
    void nameColorSlots();
    void updatePointerColor();
    void addDrawEntry(int32_t imageNumber, int32_t layerIndex, int32_t x, int32_t y, double opacity);
    void buildLayeredList(int32_t x, int32_t y);
    void buildClassicList(int32_t offset, int32_t x, int32_t y);
    void buildStripList(int32_t offset, int32_t x, int32_t y);
    void updateGeometry(const ViewRect& areaRect);
    void updateRenderListening();
    ErrorChain* setHovered(bool over);
    ErrorChain* createLabelsView();
    ErrorChain* pressWith(CAttrMap& args, bool right);
    // The ganged knobs that resolve, in list order.
    template <class F> ErrorChain* forEachLinked(F&& visit);
};

} // namespace dax
