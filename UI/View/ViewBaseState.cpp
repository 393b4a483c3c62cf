/*
 * Keeps a view's set of active states and turns it into attributes and a look. A change of states
 * goes through changeStates to applyStates, which starts from the recorded defaults, lays the
 * active declarations over them and hands the result to setAttribute, startAttrMorph or
 * startColorMorph. Morphs take a first step at once and then subscribe to the window's render
 * event; onTimer takes the later steps, runs "state-ready" when both kinds are finished and drops
 * the subscription. Shared progress lives in stateData, which may be null, and applyStates does
 * nothing until initChilds has begun.
 */
#include "UI/View/ViewBaseState.h"

#include "Core/Text/NumberText.h"
#include "Core/Text/TextUtils.h"
#include "UI/View/ViewBaseClassInfo.h"
#include "UI/View/ViewCommand.h"
#include "UI/View/ViewState.h"

#include <cmath>

namespace dax {

namespace {

#define VIEW_ERROR(object, message, ...)                                                                               \
    ::dax::createError(nullptr, __FILE__, __LINE__, (object)->getFullName(), (message)__VA_OPT__(, ) __VA_ARGS__)

// addViewState refuses these names in state-attrs. It fills in "duration" and "morph-duration"
// itself, and a listed one would overwrite the number with text.
const char* const kReservedStateAttrs[] = {"full-name", "state-attrs", "state-name", "duration", "morph-duration"};

// The view's current value of an attribute as text; empty when absent.
CString attributeText(const CObject* object, const CString& name)
{
    CAttrValue* v = attrMapFind(object->attributes, name);
    return v ? v->getText() : emptyString;
}

double realOf(CAttrValue* value)
{
    if (!value)
        return 0.0;
    if (value->getKind() != kAttrText)
        return value->getDouble();
    bool ok = false;
    const double n = strToDouble(value->getText(), &ok);
    return ok ? n : 0.0;
}

} // namespace

double viewMorphEase(double now, double start, double end)
{
    // Equal start and end can make t NaN; the negated test catches that and gives 0. Callers
    // handle an empty interval before they call. At t = 0.25 the result is about 0.146, at t = 0.5
    // it is 0.5.
    double t = (now - start) / (end - start);
    if (!(t > 0.0))
        t = 0.0;
    else if (t > 1.0)
        t = 1.0;
    return (std::sin(t * M_PI - M_PI / 2.0) + 1.0) / 2.0;
}

ViewStateData::~ViewStateData()
{
    // The command lists are deleted here, but not the commands in them, nor the states in
    // stateObjects.
    for (auto* n = commands.first(); n; n = CStringKeyMap<ViewCommandList*>::next(n))
        delete n->value;
}

CViewBaseState::~CViewBaseState()
{
    delete stateData;
}

void CViewBaseState::initClassInfo(CClassInfo& info)
{
    viewBaseStateClassInfo<CViewBasePlacement, CViewBaseState>(info);
}

double CViewBaseState::getTime()
{
    // This clock stands still, so a morph with a positive duration advances only under an
    // override.
    return 0.0;
}

void CViewBaseState::ensureStateData()
{
    if (!stateData)
        stateData = new ViewStateData;
}

// ---------------------------------------------------------------- life cycle

ErrorChain* CViewBaseState::init()
{
    if (ErrorChain* e = CViewBasePlacement::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const CString& colorState = getAttrString("color-state");
    const CString& imageSetRange = getAttrString("image-set-range");
    // A view with none of the three gets no state data here, and state changes do nothing until
    // ensureStateData is called, as registerViewState does.
    if (colorState.isEmpty() && imageSetRange.isEmpty() && !getAttrBool("has-view-states"))
        return nullptr;
    ensureStateData();
    ViewStateLook& base = stateData->baseLook;
    base.names = emptyString;
    base.colorState = colorState;
    base.imageSetRange = imageSetRange;
    // The looks start equal, and equal names in fromLook and toLook are what startColorMorph takes
    // as no fade running.
    stateData->fromLook = base;
    stateData->toLook = base;
    stateData->queuedLook = base;
    return nullptr;
}

ErrorChain* CViewBaseState::initChilds()
{
    // Set before the children initialise, so a state change made meanwhile is applied rather than
    // skipped by applyStates.
    hasBegunInitChilds = true;
    if (ErrorChain* e = CViewBasePlacement::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = applyStates(false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CViewBaseState::uninit()
{
    unsubscribeFromRender();
    CViewBasePlacement::uninit();
}

// ---------------------------------------------------------------- events

ErrorChain* CViewBaseState::onSetState(CAttrMap& args)
{
    return setStates(attrArgText(args, "state"), false);
}

ErrorChain* CViewBaseState::onUnsetState(CAttrMap& args)
{
    return unsetStates(attrArgText(args, "state"), false);
}

ErrorChain* CViewBaseState::onTimer()
{
    if (!stateData)
        return nullptr;
    if (stateData->colorMorphActive)
        stepColorMorph();
    if (stateData->attrMorphsActive)
        if (ErrorChain* e = stepAttrMorphs())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (stateData->colorMorphActive || stateData->attrMorphsActive)
        return nullptr;
    if (ErrorChain* e = runCommand("state-ready", nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    unsubscribeFromRender();
    return nullptr;
}

void CViewBaseState::subscribeToRender()
{
    // One subscription serves both kinds of morph, so a second request is ignored.
    if (!renderSubscription.isEmpty() || !rootView)
        return;
    const CString& window = rootView->getAttrString("window");
    if (window.isEmpty())
        return;
    CObject* found = rootView->findObject(window);
    // The name that is listened to is stored, because unsubscribeFromRender has to pass the same
    // one again. If the window is not found, the attribute text is used as it is.
    renderSubscription = found ? found->getFullName() : window;
    listenObject(renderSubscription, "render", "timer");
}

void CViewBaseState::unsubscribeFromRender()
{
    if (renderSubscription.isEmpty())
        return;
    unlistenObject(renderSubscription, "render");
    renderSubscription = emptyString;
}

// ---------------------------------------------------------------- states

bool CViewBaseState::isStateActive(const CString& name) const
{
    return stateData && stateData->activeStates.find(name);
}

bool CViewBaseState::isMorphing() const
{
    return stateData && (stateData->colorMorphActive || stateData->attrMorphsActive);
}

ErrorChain* CViewBaseState::changeStates(const CString& names, bool immediate, bool isSetting)
{
    if (!stateData || names.isEmpty())
        return nullptr;
    CStringList parts;
    strSplit(names, parts, ' ', /*skipEmpty=*/true, /*clearFirst=*/true);
    // The names are first entered or removed together and then applied in one pass, so "hover
    // active" causes one recomputation, not two. Setting an active name again still applies the
    // states.
    for (int32_t i = 0; i < parts.count(); ++i)
        if (isSetting)
            stateData->activeStates.findOrInsert(parts[i]);
        else
            stateData->activeStates.erase(parts[i]);
    if (ErrorChain* e = applyStates(immediate))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CViewBaseState::setStates(const CString& names, bool immediate)
{
    return changeStates(names, immediate, /*isSetting=*/true);
}

ErrorChain* CViewBaseState::unsetStates(const CString& names, bool immediate)
{
    return changeStates(names, immediate, /*isSetting=*/false);
}

ErrorChain* CViewBaseState::toggleStates(const CString& name, bool immediate)
{
    if (!stateData || name.isEmpty())
        return nullptr;
    if (isStateActive(name))
        return unsetStates(name, immediate);
    return setStates(name, immediate);
}

ErrorChain* CViewBaseState::registerViewState(const CString& name, CViewState* state)
{
    ensureStateData();
    stateData->stateObjects.findOrInsert(name)->value = state;
    CAttrMap map;
    if (ErrorChain* e = addViewState(state, map))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // For each declared attribute, the view's value at this moment becomes the default that
    // applyStates returns to. If a state declares "opacity" and the view has "1", then "1" comes
    // back when the state is cleared. Registering therefore has to precede applying the state.
    for (auto* n = map.first(); n; n = CAttrMap::next(n))
        attrMapFindOrInsertStr(stateData->defaults, n->key).setText(attributeText(this, n->key));
    return nullptr;
}

void CViewBaseState::unregisterViewState(const CString& name)
{
    // The declaration goes but the defaults stay, so the next applyStates still writes the view's
    // own values back.
    if (stateData)
        stateData->stateObjects.erase(name);
}

ErrorChain* CViewBaseState::addViewState(CViewState* state, CAttrMap& map)
{
    map.clear();
    CStringList names;
    strSplit(state->getAttrString("state-attrs"), names, ' ', /*skipEmpty=*/false, /*clearFirst=*/true);
    if (names.count() == 0 || state->getAttrString("state-attrs").isEmpty())
        return VIEW_ERROR(state,
            "@daxstr_CViewBaseState_addViewState_NoStateAttrs The state-attrs attribute is empty in %1",
            state->getFullName());
    // Both durations are entered even when the declaration lacks them, then as 0, so applyStates
    // finds them in the map.
    attrMapFindOrInsertCStr(map, "duration").setDouble(realOf(attrMapFind(state->attributes, "duration")));
    attrMapFindOrInsertCStr(map, "morph-duration").setDouble(realOf(attrMapFind(state->attributes, "morph-duration")));
    for (int32_t i = 0; i < names.count(); ++i) {
        for (const char* reserved : kReservedStateAttrs)
            if (names[i] == reserved)
                return VIEW_ERROR(state,
                    "@daxstr_CViewBaseState_addViewState_ReservedStateName Reserved attribute name "
                    "specified in state-attrs in %1",
                    state->getFullName());
        attrMapFindOrInsertStr(map, names[i]).setText(attributeText(state, names[i]));
    }
    return nullptr;
}

ErrorChain* CViewBaseState::applyStates(bool immediate)
{
    if (!stateData || !hasBegunInitChilds)
        return nullptr;
    ViewStateData& data = *stateData;
    // Working on a copy of the defaults brings attributes of cleared states back to the view's own
    // values and leaves the defaults unchanged for the next pass.
    CAttrMap attrs = data.defaults;
    double duration = realOf(attrMapFind(data.defaults, "duration"));
    double morph = realOf(attrMapFind(data.defaults, "morph-duration"));
    CString names;
    CAttrMap declared;
    // States apply in the iteration order of the set, so a later one overwrites both durations and
    // the plain values of an earlier one. A name without a declaration still joins names and so
    // counts for the look.
    for (auto* s = data.activeStates.first(); s; s = CStringSet::next(s)) {
        if (!names.isEmpty())
            names += " ";
        names += s->key;
        auto* declaration = data.stateObjects.find(s->key);
        if (!declaration)
            continue;
        if (ErrorChain* e = addViewState(declaration->value, declared))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        duration = realOf(attrMapFind(declared, "duration"));
        morph = realOf(attrMapFind(declared, "morph-duration"));
        for (auto* n = declared.first(); n; n = CAttrMap::next(n)) {
            if (n->key == "duration" || n->key == "morph-duration")
                continue;
            const CString& value = n->value.getText();
            CAttrValue& target = attrMapFindOrInsertStr(attrs, n->key);
            if (n->key == "color-state") {
                // "color-state" is appended to what stands: "a" from the view and "b" from a state
                // give "ab". A leading "/" replaces it instead, so "/b" gives "b".
                if (!value.isEmpty() && value.charAt(0) == '/') {
                    target.setText(strConstructSubstring(value, 1, value.length() - 1));
                } else {
                    CString joined = target.getText();
                    joined += value;
                    target.setText(joined);
                }
            } else {
                target.setText(value);
            }
        }
    }
    if (immediate) {
        duration = 0.0;
        morph = 0.0;
    }
    // The look starts with the colours and range of fromLook, so one that is absent from attrs is
    // carried over.
    ViewStateLook look {names, data.fromLook.colorState, data.fromLook.imageSetRange};
    bool lookChanged = false;
    // Opacity, width and height move over duration, while the look, started after the loop so that
    // colours and range share one fade, uses morph. Other attributes are set at once.
    for (auto* n = attrs.first(); n; n = CAttrMap::next(n)) {
        const CString value = n->value.getText();
        ErrorChain* e = nullptr;
        if (n->key == "color-state") {
            look.colorState = value;
            lookChanged = true;
        } else if (n->key == "image-set-range") {
            look.imageSetRange = value;
            lookChanged = true;
        } else if (n->key == "opacity") {
            e = startAttrMorph(data.opacityMorph, n->key, value, duration);
        } else if (n->key == "width") {
            e = startAttrMorph(data.widthMorph, n->key, value, duration);
        } else if (n->key == "height") {
            e = startAttrMorph(data.heightMorph, n->key, value, duration);
        } else {
            e = setAttribute(n->key, value, true);
        }
        if (e)
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (lookChanged)
        if (ErrorChain* e = startColorMorph(look, morph))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- colour cross-fade

ErrorChain* CViewBaseState::startColorMorph(const ViewStateLook& look, double seconds)
{
    ViewStateData& data = *stateData;
    const double now = getTime();
    // With equal names no fade is running, and the new look becomes the target at once. Otherwise
    // it waits in queuedLook: the running fade finishes first, and a still later request replaces
    // the queued one.
    if (data.fromLook.names == data.toLook.names) {
        data.toLook = look;
        data.colorMorphStart = now;
        data.colorMorphEnd = now + seconds;
    }
    data.queuedLook = look;
    data.colorMorphDuration = seconds;
    data.colorMorphActive = true;
    // From rest, new names with 0 seconds reach their look in this first step, but the morph stays
    // active until the next step, so it still subscribes.
    stepColorMorph();
    if (stateData->colorMorphActive) {
        subscribeToRender();
        return nullptr;
    }
    if (ErrorChain* e = runCommand("state-ready", nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CViewBaseState::stepColorMorph()
{
    ViewStateData& data = *stateData;
    if (!(data.fromLook.names == data.toLook.names)) {
        const double now = getTime();
        const double p = data.colorMorphEnd <= data.colorMorphStart
            ? 1.0
            : viewMorphEase(now, data.colorMorphStart, data.colorMorphEnd);
        data.progress = p;
        // The eased curve reaches 0.95 at about 0.86 of the time, so a fade of 1 second ends near
        // 0.86 seconds.
        if (p > 0.95) {
            data.fromLook = data.toLook;
            // If the queued look has the same names as the one just reached, the next step ends
            // the morph; otherwise a second fade starts from now.
            data.toLook = data.queuedLook;
            data.colorMorphStart = now;
            data.colorMorphEnd = now + data.colorMorphDuration;
            data.progress = 0.0;
        }
    } else {
        // The fade ends one step after the from look caught up.
        data.colorMorphActive = false;
    }
    redraw();
}

// ---------------------------------------------------------------- attribute morphs

ErrorChain* CViewBaseState::startAttrMorph(AttrMorph& morph, const CString& name, const CString& value, double seconds)
{
    const double now = getTime();
    morph.name = name;
    morph.done = false;
    morph.start = now;
    morph.end = now + seconds;
    // The start is the view's current value, so a morph that replaces a running one continues from
    // where that stands.
    CString fromText = attributeText(this, name);
    CString toText = value;
    const bool fromPercent = strMatchWildcard(fromText, "*%", 0);
    const bool toPercent = strMatchWildcard(toText, "*%", 0);
    if (fromPercent)
        fromText = strConstructSubstring(fromText, 0, fromText.length() - 1);
    if (toPercent)
        toText = strConstructSubstring(toText, 0, toText.length() - 1);
    bool ok = false;
    morph.from = strToDouble(fromText, &ok);
    if (!ok)
        morph.from = 0.0;
    morph.to = strToDouble(toText, &ok);
    if (!ok)
        morph.to = 0.0;
    if (fromPercent != toPercent) {
        // Percent and pixels do not mix: the target is written at once.
        morph.done = true;
        morph.current = morph.to;
        // A percent target is written as its text to keep the sign, a plain one as a number: going
        // from "50%" to "200" writes 200.
        ErrorChain* e = toPercent ? setAttribute(name, value, true) : setAttrDouble(name, morph.to, true);
        if (e)
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    } else {
        morph.percent = toPercent;
        stateData->attrMorphsActive = true;
        if (ErrorChain* e = stepAttrMorphs())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // The flag covers the three morphs, so another one still running keeps the subscription even
    // if this one was written at once.
    if (stateData->attrMorphsActive) {
        subscribeToRender();
        return nullptr;
    }
    if (ErrorChain* e = runCommand("state-ready", nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CViewBaseState::stepAttrMorph(AttrMorph& morph, bool& stillRunning)
{
    if (morph.done)
        return nullptr;
    const double now = getTime();
    double v = morph.end > morph.start
        ? morph.from + (morph.to - morph.from) * viewMorphEase(now, morph.start, morph.end)
        : morph.to;
    // Only rising values ease: a falling one lands on its target at once.
    if (v > morph.to)
        v = morph.to;
    // The test is strict: a morph of 0 seconds writes its target in the first step and is marked
    // done in a later one, once the time has moved on.
    if (now > morph.end) {
        v = morph.to;
        morph.done = true;
    } else {
        stillRunning = true;
    }
    morph.current = v;
    ErrorChain* e;
    if (morph.percent) {
        // Four decimals are kept: 33.33333 is rounded to 333333 and written as "33.3333%".
        CString text = strFromFixedPoint(roundHalfAwayToInt64(v * 10000.0), 4);
        text += "%";
        e = setAttribute(morph.name, text, true);
    } else {
        e = setAttrDouble(morph.name, v, true);
    }
    if (e)
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CViewBaseState::stepAttrMorphs()
{
    ViewStateData& data = *stateData;
    // Cleared here and raised again by a morph that still runs, so it stays false in the pass
    // where the last one finishes.
    data.attrMorphsActive = false;
    AttrMorph* morphs[] = {&data.opacityMorph, &data.widthMorph, &data.heightMorph};
    for (AttrMorph* m : morphs) {
        bool running = false;
        if (ErrorChain* e = stepAttrMorph(*m, running))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (running)
            stateData->attrMorphsActive = true;
    }
    return nullptr;
}

} // namespace dax

// The macro is this file's own: sources may share a unit in a unity build.
#undef VIEW_ERROR
