// Named view states: the look and attributes they give, the cross-fade and
// the attribute morphs on the hand-set clock, and the state declarations.
#include "ViewBaseTestSupport.h"

#include "UI/View/ViewState.h"

#include <cmath>

using namespace dax;
using namespace daxtest;

namespace {

// A view with state data and a record view "log" beside it that its
// "state-ready" commands write to.
struct StateTree : ViewTree {
    StateTree(const Attrs& attrs = {})
    {
        // The caller's attributes are appended after these, and child() keeps the last text given
        // for a key, so a test passing duration 0.1 gets 0.1 and not 0.5. Tests of the cross-fade
        // replace the morph-duration of 0 in the same way.
        Attrs all = {{"placement", "top"}, {"has-view-states", "true"}, {"duration", "0.5"}, {"morph-duration", "0"}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        v = view(main, "v", all);
        log = view(main, "log");
        child(v, "ui:view-command", "ready",
            {{"on-event", "state-ready"}, {"run-event", "record"}, {"run-event-target", "^log"}});
    }
    CObject* state(const char* name, const Attrs& attrs) { return child(v, "ui:view-state", name, attrs); }
    // Dereferences without a check, so it is only for views that have state data;
    // "has-view-states" in the constructor sees to that.
    ViewStateData& data() { return *v->stateData; }
    bool subscribed() { return !v->renderSubscription.isEmpty(); }
    CTestView* v;
    CTestView* log;
};

// Reads the attribute and not the view's field, so a test can check that a morph writes both.
double attr(CObject* o, const char* name)
{
    return o->getAttrDouble(name);
}

} // namespace

TEST(ViewBaseState, ColourStatesJoinInNameOrder)
{
    StateTree t(Attrs {{"color-state", ""}});
    t.state("s-hover", {{"state-name", "hover"}, {"state-attrs", "color-state"}, {"color-state", "Hover"}});
    t.state("s-active", {{"state-name", "active"}, {"state-attrs", "color-state"}, {"color-state", "Active"}});
    // The leading slash drops what was joined before it: "Active" and "Hover" give "ActiveHover",
    // then "/Hover" leaves just "Hover".
    t.state("s-pin", {{"state-name", "pin"}, {"state-attrs", "color-state"}, {"color-state", "/Hover"}});
    ASSERT_EQ(t.lastError, "");
    // Set in the order hover, active, but listed below as "active hover": the name order decides
    // the joined colour state, not the order of the calls.
    ASSERT_EQ(t.v->setStates("hover", false), nullptr);
    ASSERT_EQ(t.v->setStates("active", false), nullptr);
    EXPECT_EQ(str(t.data().queuedLook.names), "active hover");
    EXPECT_EQ(str(t.data().queuedLook.colorState), "ActiveHover");
    ASSERT_EQ(t.v->setStates("pin", false), nullptr);
    EXPECT_EQ(str(t.data().queuedLook.names), "active hover pin");
    EXPECT_EQ(str(t.data().queuedLook.colorState), "Hover");
    // A state without a declaration changes the names only.
    ASSERT_EQ(t.v->unsetStates("pin nothing-set", false), nullptr);
    // The spaces around the name must not become part of it, or the joined names below would
    // differ.
    ASSERT_EQ(t.v->setStates("  plain  ", false), nullptr);
    EXPECT_EQ(str(t.data().queuedLook.names), "active hover plain");
    EXPECT_EQ(str(t.data().queuedLook.colorState), "ActiveHover");

    // Toggling a text of two names sets both, every time.
    ASSERT_EQ(t.v->toggleStates("a b", false), nullptr);
    ASSERT_EQ(t.v->toggleStates("a b", false), nullptr);
    EXPECT_TRUE(t.v->isStateActive("a"));
    EXPECT_TRUE(t.v->isStateActive("b"));
    // A single name does flip: "a" is active after the two calls above, so this one unsets it.
    ASSERT_EQ(t.v->toggleStates("a", false), nullptr);
    EXPECT_FALSE(t.v->isStateActive("a"));

    // The "set-state" and "unset-state" events.
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "state").setFromText("x");
    ASSERT_EQ(t.v->runEventWithArgs("set-state", args), nullptr);
    EXPECT_TRUE(t.v->isStateActive("x"));
    ASSERT_EQ(t.v->runEventWithArgs("unset-state", args), nullptr);
    EXPECT_FALSE(t.v->isStateActive("x"));
}

TEST(ViewBaseState, ViewsWithoutStateDataRecordNothing)
{
    ViewTree t;
    CTestView* v = t.view(t.main, "v");
    EXPECT_EQ(v->stateData, nullptr);
    // With no state data the request succeeds and is dropped; it must not create the data as a
    // side effect.
    ASSERT_EQ(v->setStates("hover", false), nullptr);
    ASSERT_EQ(v->toggleStates("hover", false), nullptr);
    EXPECT_EQ(v->stateData, nullptr);
    // A colour state makes the data at init.
    CTestView* c = t.view(t.main, "c", {{"color-state", "Lit"}, {"image-set-range", "0-3"}});
    ASSERT_NE(c->stateData, nullptr);
    // No state was set and nothing was rendered, so the look made at init is already in place on
    // both sides of the fade.
    EXPECT_EQ(str(c->stateData->fromLook.colorState), "Lit");
    EXPECT_EQ(str(c->stateData->toLook.imageSetRange), "0-3");
}

TEST(ViewBaseState, AttributeMorphEasesRisingValues)
{
    StateTree t(Attrs {{"opacity", "0"}});
    t.state("s-show", {{"state-name", "show"}, {"state-attrs", "opacity"}, {"opacity", "1"}, {"duration", "0.2"}});
    ASSERT_EQ(t.lastError, "");
    // With a second already added to the clock, the values below hold only if the morph counts its
    // time from the request.
    t.render(1.0);
    ASSERT_EQ(t.v->setStates("show", false), nullptr);
    EXPECT_DOUBLE_EQ(t.v->opacity, 0.0);
    EXPECT_TRUE(t.subscribed());
    // The ease is (1 - cos(pi * t)) / 2 with t = elapsed / 0.2. The first step gives t = 0.25 and
    // (1 - 0.7071) / 2 = 0.1464; the next two give t = 0.5 and 0.75.
    const std::pair<double, double> steps[] = {
        {0.05, 0.1464466094},
        {0.05, 0.5},
        {0.05, 0.8535533906},
    };
    for (const auto& [dt, expected] : steps) {
        t.render(dt);
        EXPECT_NEAR(t.v->opacity, expected, 1e-6);
        EXPECT_NEAR(attr(t.v, "opacity"), expected, 1e-6);
    }
    // Past the end time the morph ends, "state-ready" runs once and the view
    // stops listening to the window.
    EXPECT_TRUE(t.log->records.empty());
    EXPECT_TRUE(t.subscribed());
    // The total is now 0.21 s, clearly past 0.2, so rounding in the summed clock cannot leave the
    // morph one step short.
    t.render(0.06);
    EXPECT_DOUBLE_EQ(t.v->opacity, 1.0);
    EXPECT_EQ(t.log->records.size(), 1u);
    EXPECT_FALSE(t.subscribed());
    t.render(0.05);
    EXPECT_EQ(t.log->records.size(), 1u);
}

TEST(ViewBaseState, HeightFallsAtOnceAndRisesEased)
{
    // The view and the state both give 0.1 s, so the way back takes the same time whichever of the
    // two is used.
    StateTree t(Attrs {{"height", "22"}, {"duration", "0.1"}});
    t.state("s-shut", {{"state-name", "shut"}, {"state-attrs", "height"}, {"height", "0"}, {"duration", "0.1"}});
    t.render(1.0);
    ASSERT_EQ(t.v->setStates("shut", false), nullptr);
    // No render has run yet: a falling height is written by the request itself.
    EXPECT_EQ(attr(t.v, "height"), 0.0);
    // The attribute alone does not prove the layout followed, so a layout pass runs before the
    // cell is read.
    ASSERT_EQ(t.main->updateViewArea(), nullptr);
    EXPECT_EQ(t.v->area->cell(kCellHeight), 0.0);
    // Runs past the 0.1 s so that nothing is left of the first change when the state is unset.
    t.render(0.2);
    EXPECT_FALSE(t.subscribed());

    ASSERT_EQ(t.v->unsetStates("shut", false), nullptr);
    EXPECT_EQ(attr(t.v, "height"), 0.0);
    t.render(0.05);
    // Half of the 0.1 s has passed, where the ease is 0.5: 22 * 0.5 = 11.
    EXPECT_NEAR(attr(t.v, "height"), 11.0, 1e-6);
    ASSERT_EQ(t.main->updateViewArea(), nullptr);
    EXPECT_EQ(t.v->area->cell(kCellHeight), 11.0);
    t.render(0.05);
    EXPECT_NEAR(attr(t.v, "height"), 22.0, 1e-6);
    // The step before lands on the end time, where rounding may fall on either side, hence its
    // tolerance. This one goes past it, so the value is exact and the subscription is gone.
    t.render(0.01);
    EXPECT_EQ(attr(t.v, "height"), 22.0);
    EXPECT_FALSE(t.subscribed());
}

TEST(ViewBaseState, PercentAndPixelForms)
{
    StateTree t(Attrs {{"width", "100%"}});
    t.state("s-narrow", {{"state-name", "narrow"}, {"state-attrs", "width"}, {"width", "22"}, {"duration", "0.5"}});
    t.state("s-part", {{"state-name", "part"}, {"state-attrs", "width"}, {"width", "50.5%"}, {"duration", "0"}});
    // "100%" to "22": written at once, no animation.
    ASSERT_EQ(t.v->setStates("narrow", false), nullptr);
    // The state asks for 0.5 s, yet the value is there without a render: a percentage and a pixel
    // size have no common scale to ease along.
    EXPECT_EQ(attr(t.v, "width"), 22.0);
    EXPECT_EQ(t.v->area->widthRule, kSizeRuleFixed);
    EXPECT_TRUE(t.data().widthMorph.done);
    ASSERT_EQ(t.v->unsetStates("narrow", false), nullptr);
    // The way back also mixes the forms, so the view's own text returns unchanged and not as
    // "100.0000%".
    EXPECT_EQ(str(t.v->getAttrString("width")), "100%");

    // Percent to percent: written with four fraction digits.
    ASSERT_EQ(t.v->setStates("part", false), nullptr);
    EXPECT_EQ(str(t.v->getAttrString("width")), "50.5000%");
    EXPECT_EQ(t.v->area->widthRule, kSizeRulePercent);
}

TEST(ViewBaseState, CrossFadeSwitchesPastNinetyFivePercentWithTheQueuedLook)
{
    StateTree t(Attrs {{"color-state", ""}, {"morph-duration", "0.2"}});
    t.state("s-hover",
        {{"state-name", "hover"}, {"state-attrs", "color-state"}, {"color-state", "Hover"}, {"morph-duration", "0.2"}});
    t.state("s-active",
        {{"state-name", "active"}, {"state-attrs", "color-state"}, {"color-state", "Active"},
            {"morph-duration", "0.2"}});
    t.render(1.0);
    ASSERT_EQ(t.v->setStates("hover", false), nullptr);
    ViewStateData& d = t.data();
    EXPECT_TRUE(d.colorMorphActive);
    EXPECT_EQ(str(d.fromLook.names), "");
    EXPECT_EQ(str(d.toLook.names), "hover");
    EXPECT_EQ(d.progress, 0.0);
    // Half of the fade's 0.2 s: t = 0.5, and the ease is 0.5 there too.
    t.render(0.1);
    EXPECT_NEAR(d.progress, 0.5, 1e-9);
    // A request during the fade waits in the queued look.
    ASSERT_EQ(t.v->setStates("active", false), nullptr);
    EXPECT_EQ(str(d.toLook.names), "hover");
    EXPECT_EQ(str(d.queuedLook.names), "active hover");
    t.render(0.07); // t = 0.85: ease 0.9455
    EXPECT_NEAR(d.progress, 0.9455032621, 1e-6);
    EXPECT_EQ(str(d.fromLook.names), "");
    t.render(0.01); // t = 0.9: ease 0.9755 > 0.95
    // The switch moves each look one place on: the target becomes the shown look, the queued look
    // becomes the target, and the progress starts again from 0.
    EXPECT_EQ(str(d.fromLook.names), "hover");
    EXPECT_EQ(str(d.toLook.names), "active hover");
    EXPECT_EQ(str(d.toLook.colorState), "ActiveHover");
    EXPECT_EQ(d.progress, 0.0);
    // Commands conditioned on a state wait for the fade.
    EXPECT_TRUE(t.v->isMorphing());
    // The second fade needs another 0.2 s; three steps of 0.1 take it past its switch and leave
    // room for the end to be noticed.
    for (int i = 0; i < 3; ++i)
        t.render(0.1);
    EXPECT_EQ(str(d.fromLook.names), "active hover");
    EXPECT_FALSE(d.colorMorphActive);
    // One record for two fades: "state-ready" runs once when the whole chain has settled, not once
    // per fade.
    EXPECT_EQ(t.log->records.size(), 1u);
    EXPECT_FALSE(t.subscribed());
}

TEST(ViewBaseState, ImmediateModeWritesAtOnceAndEndsAtTheNextStep)
{
    StateTree t(Attrs {{"color-state", ""}, {"opacity", "1"}, {"morph-duration", "0.3"}});
    t.state("s-dim",
        {{"state-name", "dim"}, {"state-attrs", "color-state opacity"}, {"color-state", "Dim"}, {"opacity", "0.5"},
            {"duration", "0.4"}, {"morph-duration", "0.3"}});
    t.render(1.0);
    ASSERT_EQ(t.v->setStates("dim", true), nullptr);
    ViewStateData& d = t.data();
    // Immediate mode skips the fade: the new look is already the shown one, and the opacity below
    // is final in spite of the 0.4 s duration.
    EXPECT_EQ(str(d.fromLook.names), "dim");
    EXPECT_EQ(str(d.fromLook.colorState), "Dim");
    EXPECT_EQ(d.progress, 0.0);
    EXPECT_DOUBLE_EQ(t.v->opacity, 0.5);
    EXPECT_TRUE(t.log->records.empty());
    EXPECT_TRUE(t.subscribed());
    // 0.01 s is far shorter than either duration, so it is the next step, not elapsed time, that
    // ends the change and runs "state-ready".
    t.render(0.01);
    EXPECT_FALSE(t.v->isMorphing());
    EXPECT_EQ(t.log->records.size(), 1u);
    EXPECT_FALSE(t.subscribed());
}

TEST(ViewBaseState, DeclarationsAndTheirErrors)
{
    StateTree t(Attrs {{"inner-spread", "0"}});
    // A refused declaration does not stay; its error names it.
    const std::string view = str(t.v->getFullName());
    EXPECT_EQ(t.state("s-empty", {{"state-name", "e"}, {"state-attrs", ""}}), nullptr);
    // Only the first line of the error text is compared. If there is no line break, find() gives
    // npos and substr() takes the whole text.
    EXPECT_EQ(
        t.lastError.substr(0, t.lastError.find('\n')), "The state-attrs attribute is empty in " + view + ".s-empty");
    // One reserved name refuses the whole declaration, although "opacity" beside it is allowed.
    // "duration" is a setting of the declaration itself, as in the tests above.
    EXPECT_EQ(t.state("s-reserved", {{"state-name", "r"}, {"state-attrs", "opacity duration"}}), nullptr);
    EXPECT_EQ(t.lastError.substr(0, t.lastError.find('\n')),
        "Reserved attribute name specified in state-attrs in " + view + ".s-reserved");
    EXPECT_EQ(t.v->findChildByName("s-empty"), nullptr);
    EXPECT_EQ(t.v->findChildByName("s-reserved"), nullptr);
    t.state("s-noname", {{"state-attrs", "opacity"}});
    EXPECT_EQ(t.lastError.substr(0, t.lastError.find('\n')), "State name is empty.");
    t.child(t.find("ui.window"), "ui:view-state", "stray", {{"state-name", "x"}, {"state-attrs", "opacity"}});
    EXPECT_EQ(t.lastError.substr(0, t.lastError.find('\n')), "Parent object is not a view.");

    // A registered declaration captures the view's own values; another
    // attribute is set through its handler and comes back when unset.
    CObject* push =
        t.state("s-push", {{"state-name", "pushed"}, {"state-attrs", "inner-spread"}, {"inner-spread", "2"}});
    ASSERT_EQ(t.lastError, "");
    // Captured at registration, before any state is set; unsetting "pushed" below relies on this
    // value to get back to "0".
    EXPECT_EQ(str(attrMapFind(t.data().defaults, "inner-spread")->getText()), "0");
    ASSERT_EQ(t.v->setStates("pushed", false), nullptr);
    // There is no render in between: this attribute is not eased, although the view has a duration
    // of 0.5.
    EXPECT_EQ(str(t.v->getAttrString("inner-spread")), "2");
    ASSERT_EQ(t.v->unsetStates("pushed", false), nullptr);
    EXPECT_EQ(str(t.v->getAttrString("inner-spread")), "0");

    // Destroying the declaration forgets it; the state stays active.
    ASSERT_EQ(t.v->setStates("pushed", false), nullptr);
    push->destroy();
    EXPECT_EQ(t.data().stateObjects.find(CString("pushed")), nullptr);
    EXPECT_TRUE(t.v->isStateActive("pushed"));

    // Two declarations of one name: the last registered is used, and
    // destroying the older one keeps it.
    CObject* older = t.state("s-a1", {{"state-name", "twice"}, {"state-attrs", "inner-spread"}, {"inner-spread", "5"}});
    CObject* newer = t.state("s-a2", {{"state-name", "twice"}, {"state-attrs", "inner-spread"}, {"inner-spread", "6"}});
    older->destroy();
    ASSERT_NE(t.data().stateObjects.find(CString("twice")), nullptr);
    // Destroying must compare the object and not just the name: "s-a2" took over the entry from
    // "s-a1", and removal by name would lose it.
    EXPECT_EQ(t.data().stateObjects.find(CString("twice"))->value, newer);
    ASSERT_EQ(t.v->setStates("twice", false), nullptr);
    EXPECT_EQ(str(t.v->getAttrString("inner-spread")), "6");
    ASSERT_EQ(t.v->unsetStates("twice", false), nullptr);

    // An applied declaration whose attributes became empty fails.
    CObject* later = t.state("s-later", {{"state-name", "later"}, {"state-attrs", "inner-spread"}});
    ASSERT_EQ(t.lastError, "");
    // Writes straight into the attribute map, past the check made at creation, so setStates() has
    // to check the list again when it applies the state.
    later->attributes.find(CString("state-attrs"))->value.setFromText("");
    EXPECT_NE(messageOf(t.v->setStates("later", false)).find("The state-attrs attribute is empty"), std::string::npos);
}

TEST(ViewBaseState, ApplyWaitsForInitChildsThenAppliesTheDefaults)
{
    ViewTree t;
    CTestView* v = t.view(t.main, "v", {{"has-view-states", "true"}, {"opacity", "1"}});
    // Cleared by hand to put the view back to the time before initChilds(); this must come before
    // the declaration and the request.
    v->hasBegunInitChilds = false;
    t.child(v, "ui:view-state", "fade", {{"state-name", "fade"}, {"state-attrs", "opacity"}, {"opacity", "0.2"}});
    // The request succeeds and the state is remembered, but the opacity stays at 1 until
    // initChilds() applies it.
    ASSERT_EQ(v->setStates("fade", false), nullptr);
    EXPECT_DOUBLE_EQ(v->opacity, 1.0);
    ASSERT_EQ(v->initChilds(), nullptr);
    EXPECT_DOUBLE_EQ(v->opacity, 0.2);
}
