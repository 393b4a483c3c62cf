#pragma once
// CUIParamController ("ui:ui-param-controller"): the invisible child of a
// value control that turns the control's gestures into writes of one
// multi-element UI parameter. A drag snapshots the dragged elements and
// then scales them about an anchor (mode 0), shifts them (mode 1) or takes
// absolute values from its caller (mode 2); discrete parameters are
// quantised, results may be kept inside the parameter's min..max, and the
// same change goes to every linked channel group the multi-change display
// lists. All writes of one gesture are one undo entry (the embedded change
// set); with "update-fps" above 0 the writes wait for the update timer, so
// a parameter is written at most that many times a second. One-shot
// commands: a wheel step (one merged entry per element), a scale by a
// factor and a reset to defaults. Plain views drive drags through the events
// "start-scale", "advance-scale", "finish-scale" and their shift twins.
//
// Values are normalised; the controller edits value 0 of each element, or
// value 1 when the parameter's elements hold two values. References are
// resolved lazily and retried on every gesture; without a UI parameter
// nothing happens. Counts and first elements below -1, and a count
// parameter below 0, change nothing.
//
// Ownership: the update timer is a child; the change set, the start values,
// the linked groups and the pending values belong to the controller; the
// UI parameters, the control surface, the read-out and the master are not
// owned. Threads: the user-interface thread only.
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/RBTree.h"
#include "Core/Objects/Target.h"
#include "UI/View/DragInfo.h"
#include "UI/Params/UIParamChangeSet.h"
#include "UI/View/View.h"

namespace dax {

class CAudioInterfaceClient;
class CControlSurfaceExtern;
class CGlobalSettings;
class CUIParam;

class CUIParamController : public CView {
public:
    enum Mode : int32_t { kModeScale = 0, kModeShift = 1, kModeAbsolute = 2 };

    CUIParamController() = default;

    ErrorChain* init() override;

    // ---- attribute and event handlers ----
    virtual ErrorChain* attrUpdateFps(CAttrValue& value);
    virtual ErrorChain* onAdvanceScale(CAttrMap& args);
    virtual ErrorChain* onAdvanceShift(CAttrMap& args);
    virtual ErrorChain* onFinishScale();
    virtual ErrorChain* onFinishShift();
    virtual ErrorChain* onScale(CAttrMap& args);
    virtual ErrorChain* onStartScale(CAttrMap& args);
    virtual ErrorChain* onStartShift(CAttrMap& args);
    // Writes the values waiting for the update timer (its "tick").
    virtual ErrorChain* flushPendingValues();

    static void initClassInfo(CClassInfo& info);

    // ---- the gesture, as the value controls drive it ----
    // Elements first .. first + count - 1 (-1 for either: every controlled
    // element). master: the controller whose drag this one follows;
    // overrideAxis: track axis (true: y) instead of "is-vertical".
    void beginDrag(int32_t mode, int32_t first, int32_t count, CUIParamController* master, bool overrideAxis,
        bool axis);
    // On every move of a mode 0 or 1 drag: fine (the shift key), invert the
    // direction, limit the travel at the value range.
    void updateDrag(bool fine, bool invert, bool limit);
    // Mode 2: the value of every dragged element.
    void setDragValue(double value);
    // Writes what waits, commits the undo entry and releases the tracker.
    void endDrag();
    // While the gesture's change is open, param joins its undo entry.
    void addToChange(CUIParam* param);

    // ---- one-shot commands ----
    void applyWheelDelta(int32_t first, int32_t count, bool fine, double delta);
    void scaleElements(int32_t first, int32_t count, double factor);
    void resetElements(int32_t first, int32_t count);
    // fps <= 0 removes the update timer; above 0 makes or retunes it.
    ErrorChain* setUpdateFps(int32_t fps);

    // ---- what the commands share ----
    void resolveReferences();
    void openChange();
    void setElementValue(int32_t element, double value);
    double computeAnchor();
    void collectActiveGroups();
    // Elements of the current group the controller works on.
    int32_t controlledCount();
    // first = -1 or count = -1 stand for every controlled element; false
    // when the range is unusable (below -1, or a count parameter below 0).
    bool resolveRange(int32_t& first, int32_t& count);
    // The value slot of element e (group -1: current).
    double slotValue(int32_t element, int32_t group);
    bool isDiscrete();
    bool isDragging() const { return dragging; }

    // The settings' factors; without the settings object those of setting
    // 0 (logged once).
    double dragFactor();
    double wheelFactor();
    double fineFactor();
    // Drag factor / backing factor: a value per point of mouse travel.
    double valuePerPoint();

    // Fields, in record order.
    double anchor = 0.0;
    int32_t mode = kModeScale;
    CControlSurfaceExtern* controlSurface = nullptr;
    CIntKeyMap<double> pendingValues;
    CDragInfo drag; // its dragFactor is the value per device pixel
    CInlineArray<double, 8> startValues;
    int32_t firstElement = 0;
    CTarget<CUIParamController> masterRef;
    CTarget<CGlobalSettings> settingsRef;
    CTarget<CAudioInterfaceClient> clientRef;
    bool isAxisZero = false;
    bool isChangeOpen = false;
    bool dragging = false;
    bool moveCursor = false;
    bool linkedGroupsEnabled = false;
    bool isMinMaxEnabled = false;
    bool isSecondValue = false;
    bool isFirstElementReset = false;
    bool isVertical = false;
    CUIParamController* currentMaster = nullptr;
    CInlineArray<int32_t, 16> activeGroups;
    CUIParamChangeSet changeSet;
    CObject* scaleReadout = nullptr;
    double sensitivity = 1.0;
    CUIParam* uiParam = nullptr;
    CUIParam* countParam = nullptr;
    CObject* updateTimer = nullptr;
    bool settingsMissingLogged = false;

private:
    int32_t valueSlot() const { return isSecondValue ? 1 : 0; }
    CGlobalSettings* settings();
    // The element's value turned into a whole plain step (discrete) and
    // held to the parameter's min..max (when enabled).
    double quantise(double v);
    double clampToMinMax(double v);
    ErrorChain* setReadoutShown(bool shown);
};

} // namespace dax
