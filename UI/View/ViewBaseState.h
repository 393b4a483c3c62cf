#pragma once
// CViewBaseState: the second layer of every view. A view takes named states
// ("hover", "active", "pushed" ...) declared by its "ui:view-state" children;
// setting or clearing states recomputes the view's attributes from its own
// values and the declarations of the active states, cross-fades its look
// (colour state and image-set range) and moves "opacity", "width" and
// "height" numerically, one step per rendered frame of its window. The layer
// also keeps the view's command lists ("ui:view-command" children) and runs
// them by event name.
//
// Ownership: the view owns its ViewStateData (made on first need); the
// state and command objects are the view's children and register
// themselves, the data only points at them.
// Threads: the user-interface thread only.
#include "Core/Objects/AttrMap.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Text/StringList.h"
#include "UI/View/ViewBasePlacement.h"

namespace dax {

class CViewCommand;
class CViewState;

// The look that a set of states gives a view. Two looks are the same look
// when their names are equal.
struct ViewStateLook {
    CString names; // the active state names joined by single blanks
    CString colorState;
    CString imageSetRange;
};

// One numerically animated attribute.
struct AttrMorph {
    CString name;
    double current = 0.0;
    bool done = true;
    bool percent = false; // values are written with a trailing "%"
    double from = 0.0;
    double to = 0.0;
    double start = 0.0;
    double end = 0.0;
};

using ViewCommandList = CInlineArray<CViewCommand*>;

struct ViewStateData : CDaxMemAllocator {
    ViewStateData() = default;
    ~ViewStateData();
    ViewStateData(const ViewStateData&) = delete;
    ViewStateData& operator=(const ViewStateData&) = delete;

    CStringKeyMap<ViewCommandList*> commands; // owned lists
    CStringSet activeStates;
    CAttrMap defaults;
    CStringKeyMap<CViewState*> stateObjects;
    ViewStateLook baseLook;
    ViewStateLook fromLook;
    ViewStateLook toLook;
    ViewStateLook queuedLook;
    bool colorMorphActive = false;
    bool attrMorphsActive = false;
    double progress = 0.0;
    double colorMorphStart = 0.0;
    double colorMorphEnd = 0.0;
    double colorMorphDuration = 0.0;
    AttrMorph opacityMorph;
    AttrMorph widthMorph;
    AttrMorph heightMorph;
};

// The easing of every morph: 0 at t <= 0, 1 at t >= 1, a half sine between.
double viewMorphEase(double now, double start, double end);

class CViewBaseState : public CViewBasePlacement {
public:
    CViewBaseState() = default;
    ~CViewBaseState() override;

    // Placement's init, then the base look when the view has a colour state,
    // an image-set range or "has-view-states".
    ErrorChain* init() override;
    // The children register their states and commands; then the view
    // applies its defaults.
    ErrorChain* initChilds() override;
    // Drops the "render" subscription of a running animation.
    void uninit() override;
    // The frame time in seconds; 0 here, the window's clock for views on
    // screen.
    virtual double getTime();
    virtual ErrorChain* onSetState(CAttrMap& args);
    virtual ErrorChain* onTimer();
    virtual ErrorChain* onUnsetState(CAttrMap& args);

    // ---- states ----
    ErrorChain* setStates(const CString& names, bool immediate);
    ErrorChain* unsetStates(const CString& names, bool immediate);
    // Unsets the text when it is one active state name, else sets it.
    ErrorChain* toggleStates(const CString& name, bool immediate);
    ErrorChain* applyStates(bool immediate);
    bool isStateActive(const CString& name) const;
    bool isMorphing() const;
    ErrorChain* registerViewState(const CString& name, CViewState* state);
    void unregisterViewState(const CString& name);
    // The declaration's "duration", "morph-duration" and state attributes.
    ErrorChain* addViewState(CViewState* state, CAttrMap& map);
    void ensureStateData();

    // ---- morphs ----
    ErrorChain* startColorMorph(const ViewStateLook& look, double seconds);
    void stepColorMorph();
    ErrorChain* startAttrMorph(AttrMorph& morph, const CString& name, const CString& value, double seconds);
    ErrorChain* stepAttrMorph(AttrMorph& morph, bool& stillRunning);
    ErrorChain* stepAttrMorphs();

    // ---- commands ----
    // Runs the commands registered under the event name; args (may be null)
    // are the running event's arguments.
    ErrorChain* runCommand(const CString& eventName, CAttrMap* args);
    void registerCommand(const CString& eventName, CViewCommand* command);
    void unregisterCommand(const CString& eventName, CViewCommand* command);

    static void initClassInfo(CClassInfo& info);

    ViewStateData* stateData = nullptr;
    bool hasBegunInitChilds = false;
    CString renderSubscription; // the window whose "render" runs "timer"

private:
    void subscribeToRender();
    void unsubscribeFromRender();
    ErrorChain* runOneCommand(CViewCommand* command, const CString& eventName, CAttrMap* args);
    ErrorChain* changeStates(const CString& names, bool immediate, bool isSetting);
};

} // namespace dax
