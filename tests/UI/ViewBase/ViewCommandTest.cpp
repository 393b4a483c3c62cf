// View commands and the control events that run them.
#include "ViewBaseTestSupport.h"

#include "Core/Objects/SharedAttribute.h"
#include "UI/View/ViewCommand.h"

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace dax;
using namespace daxtest;

namespace {

// A view "v" with state data, a record view "log" beside it.
struct CommandTree : ViewTree {
    // The view starts with states enabled, an empty colour state and a morph-duration of 0. Tests
    // that need a running fade add a state with its own duration. The tests read results from the
    // records of v and log, so a record's place tells which target an event reached.
    CommandTree()
    {
        v = view(main, "v", {{"has-view-states", "true"}, {"color-state", ""}, {"morph-duration", "0"}});
        log = view(main, "log");
    }
    // The command becomes a child of v, and that parent link decides whose events it answers.
    // Creation order is also the order in which commands for one event run.
    CObject* command(const char* name, const Attrs& attrs) { return child(v, "ui:view-command", name, attrs); }
    // Returns null on success, otherwise the error chain of the command that failed. Arguments go
    // in as text, so a numeric value reaches the command in the form a definition would give it.
    ErrorChain* press(const Attrs& args = {})
    {
        CAttrMap map;
        for (const auto& [key, value] : args)
            paramValueSetText(attrMapFindOrInsertCStr(map, key.c_str()), value.c_str());
        return v->runEventWithArgs("mouse-press", map);
    }
    CTestView* v;
    CTestView* log;
};

using Lines = std::vector<std::string>;

} // namespace

TEST(ViewCommand, TargetsOfRunEvent)
{
    CommandTree t;
    // No commands for the name: success, nothing.
    ASSERT_EQ(t.press(), nullptr);
    // Target paths start at the view that holds the command, not at the command object. So "." is
    // v, and "^log" in the tests below climbs to main and finds v's sibling.
    t.command("self", {{"on-event", "mouse-press"}, {"run-event", "record"}, {"run-event-target", "."}});
    t.command("none", {{"on-event", "mouse-press"}, {"run-event", "record"}, {"run-event-target", ""}});
    t.command("default", {{"on-event", "mouse-press"}, {"run-event", "record"}});
    ASSERT_EQ(t.lastError, "");
    ASSERT_EQ(t.press(), nullptr);
    // The "." target, the empty target raising nothing, and the absent
    // target taking the template's ".".
    EXPECT_EQ(t.v->records, (Lines {"record:", "record:"}));

    // A missing first target: one log line, the second still reached.
    LogCapture log;
    // This command listens to mouse-release so that the three mouse-press commands above add no
    // records of their own. The target attribute is a space-separated list, worked through from
    // left to right.
    t.command("two", {{"on-event", "mouse-release"}, {"run-event", "record"}, {"run-event-target", "^nothing ^log"}});
    CAttrMap none;
    ASSERT_EQ(t.v->runEventWithArgs("mouse-release", none), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Target not found: '^nothing' (command mouse-release) // " + str(t.v->getFullName()));
    EXPECT_EQ(t.log->records, Lines {"record:"});
}

TEST(ViewCommand, ArgumentsFromParamsAndForwarding)
{
    CommandTree t;
    // The object's own popup-tag attribute becomes an argument as well, beside the ones its param
    // children give.
    CObject* params = t.child(t.main, "core:object", "params", {{"popup-tag", "ui:menu"}});
    t.child(params, "ui:param-data", "p1", {{"attr", "index"}, {"value", "3"}});
    t.child(params, "ui:param-data", "p2", {{"attr", "b"}, {"value", "from-params"}});
    // Parameter paths start at the command object, one level below the view: "^^params" climbs
    // past v to main, while the target "^log" climbs only from v.
    t.command("c",
        {{"on-event", "mouse-press"}, {"run-event", "record"}, {"run-event-target", "^log"},
            {"run-event-params", "^^params"}, {"run-event-forward-params", "a b"}});
    ASSERT_EQ(t.lastError, "");
    // Forwarding is applied after the params, so the incoming b replaces "from-params". The listed
    // "a" is absent from the incoming arguments and adds nothing, and x is dropped because the
    // command does not list it. That leaves b=incoming, index=3 and popup-tag=ui:menu.
    ASSERT_EQ(t.press({{"b", "incoming"}, {"x", "1"}}), nullptr);
    EXPECT_EQ(t.log->records, Lines {"record: b=incoming index=3 popup-tag=ui:menu"});
}

TEST(ViewCommand, ParamDataOfAnotherTagStopsEverything)
{
    CommandTree t;
    CObject* params = t.child(t.main, "core:object", "params");
    t.child(params, "ui:param-data", "p1", {{"attr", "a"}, {"value", "1"}});
    // The child with the wrong tag comes after a valid one. The log view still records nothing,
    // which shows that the arguments are gathered completely before the first target is called.
    t.child(params, "core:object", "odd");
    t.command("c1",
        {{"on-event", "mouse-press"}, {"run-event", "record"}, {"run-event-target", "^log"},
            {"run-event-params", "^^params"}, {"set-state", "one"}});
    t.command("c2", {{"on-event", "mouse-press"}, {"set-state", "two"}});
    // The error ends the whole press: c1 does not go on to its own set-state, and c2, although it
    // needs no params, is not started.
    EXPECT_EQ(messageOf(t.press()), "Unexpected tag 'core:object', expected <param>.");
    EXPECT_TRUE(t.log->records.empty());
    EXPECT_FALSE(t.v->isStateActive("one"));
    EXPECT_FALSE(t.v->isStateActive("two"));
}

TEST(ViewCommand, ErrorsOfTargetsEndTheRun)
{
    CommandTree t;
    t.command("c1", {{"on-event", "mouse-press"}, {"run-event", "fail"}, {"run-event-target", "^log"}});
    t.command("c2", {{"on-event", "mouse-press"}, {"set-state", "later"}});
    // An error raised by a target that was found is handed back to the caller and stops the later
    // commands. A target that cannot be found is only logged and the run goes on.
    EXPECT_EQ(messageOf(t.press()), "record failed");
    EXPECT_FALSE(t.v->isStateActive("later"));
}

TEST(ViewCommand, ConditionsWaitForMorphs)
{
    CommandTree t;
    t.child(t.v, "ui:view-state", "s-hover",
        {{"state-name", "hover"}, {"state-attrs", "color-state"}, {"color-state", "Hover"}, {"morph-duration", "0.2"}});
    // With no run-event-target given, the event goes to v itself, so a run of this command shows
    // up in v's records.
    t.command("if-set", {{"on-event", "mouse-press"}, {"condition-state-set", "hover"}, {"run-event", "record"}});
    t.command("if-unset", {{"on-event", "mouse-press"}, {"condition-state-unset", "hover"}, {"set-state", "seen"}});
    t.render(1.0);
    // Nothing is fading and "hover" is unset, so only if-unset passes its condition.
    ASSERT_EQ(t.press(), nullptr);
    EXPECT_TRUE(t.v->records.empty());
    EXPECT_TRUE(t.v->isStateActive("seen"));
    // Clears the mark left by the first press, so that finding "seen" again later would prove a
    // new run of if-unset.
    ASSERT_EQ(t.v->unsetStates("seen", false), nullptr);
    // Five frames of 0.1 let any fade from this change end, so the morph asserted below can come
    // only from "hover".
    for (int i = 0; i < 5; ++i)
        t.render(0.1);
    ASSERT_FALSE(t.v->isMorphing());

    // "hover" set and a cross-fade running: both commands skipped.
    ASSERT_EQ(t.v->setStates("hover", false), nullptr);
    ASSERT_TRUE(t.v->isMorphing());
    ASSERT_EQ(t.press(), nullptr);
    EXPECT_TRUE(t.v->records.empty());
    EXPECT_FALSE(t.v->isStateActive("seen"));
    // The frames add up to 0.5, well past the state's 0.2 duration. With the fade over, the set
    // condition holds and if-set records once, while if-unset stays blocked because "hover" is
    // still active.
    for (int i = 0; i < 5; ++i)
        t.render(0.1);
    ASSERT_EQ(t.press(), nullptr);
    EXPECT_EQ(t.v->records.size(), 1u);
    EXPECT_FALSE(t.v->isStateActive("seen"));
}

TEST(ViewCommand, StatesAttributesOnTargets)
{
    CommandTree t;
    CTestView* other = t.view(t.main, "other", {{"has-view-states", "true"}});
    // One command carries several actions, each with its own target. States are set before they
    // are unset: "a b" makes both active, then b is removed, so only a remains of the two. In the
    // opposite order b would end up active.
    t.command("c",
        {{"on-event", "mouse-press"}, {"set-state", "a b"}, {"unset-state", "b"}, {"toggle-state", "t"},
            {"state-target", "^other"}, {"set-attr", "opacity"}, {"set-attr-value", "50%"},
            {"set-attr-target", "^other"}, {"toggle-attr", "flag"}, {"toggle-attr-target", "^missing"}});
    ASSERT_EQ(t.press(), nullptr);
    EXPECT_TRUE(other->isStateActive("a"));
    EXPECT_FALSE(other->isStateActive("b"));
    EXPECT_TRUE(other->isStateActive("t"));
    // The percent text is converted by the attribute: "50%" becomes 0.5.
    EXPECT_DOUBLE_EQ(other->opacity, 0.5);
    // The missing toggle target falls back to the view; a missing attribute
    // counts as false and becomes 1.
    EXPECT_EQ(t.v->getAttrInt("flag"), 1);
    // The second press shows which actions alternate: flag goes from 1 to 0 and t switches off
    // again.
    ASSERT_EQ(t.press(), nullptr);
    EXPECT_EQ(t.v->getAttrInt("flag"), 0);
    EXPECT_FALSE(other->isStateActive("t"));

    // A state target that is not a view is ignored.
    t.command("odd", {{"on-event", "mouse-cancel"}, {"set-state", "x"}, {"state-target", "^^window"}});
    ASSERT_EQ(t.v->runEvent("mouse-cancel"), nullptr);
}

TEST(ViewCommand, BridgedEventsArriveLater)
{
    CommandTree t;
    // A bridged event is queued during the press and delivered by the next step. A step of zero
    // time is enough, so the delay depends on the step and not on elapsed time.
    t.command("c",
        {{"on-event", "mouse-press"}, {"run-event", "record"}, {"run-event-target", "^log"},
            {"is-run-event-bridged", "true"}});
    ASSERT_EQ(t.press(), nullptr);
    EXPECT_TRUE(t.log->records.empty());
    t.step(0.0);
    EXPECT_EQ(t.log->records.size(), 1u);
}

TEST(ViewCommand, RegistrationFollowsTheCommandObjects)
{
    CommandTree t;
    CObject* first =
        t.command("first", {{"on-event", "mouse-press"}, {"run-event", "record"}, {"run-event-target", "^log"}});
    CObject* second = t.command("second", {{"on-event", "mouse-press"}, {"set-state", "x"}});
    // The list under an event name holds the commands in creation order. The entry for the name
    // goes away with its last command, so the lookup is repeated after each destroy instead of
    // reusing this pointer.
    auto* list = t.v->stateData->commands.find(CString("mouse-press"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->value->count, 2);
    EXPECT_EQ((*list->value)[0], first);
    first->destroy();
    EXPECT_EQ(t.v->stateData->commands.find(CString("mouse-press"))->value->count, 1);
    second->destroy();
    EXPECT_EQ(t.v->stateData->commands.find(CString("mouse-press")), nullptr);

    // A command whose parent is not a view.
    t.child(t.find("ui.window"), "ui:view-command", "stray", {{"on-event", "x"}});
    EXPECT_EQ(t.lastError.substr(0, t.lastError.find('\n')), "Parent object is not a view.");

    // A command whose event destroys it: its other actions, the targets
    // after it and the commands after it still run.
    CObject* params = t.child(t.main, "core:object", "params");
    // The sender argument names this very command, so the first target "." makes the view release
    // it in the middle of its own run. What is still to do must therefore not depend on the
    // command object or on an unchanged command list.
    CObject* gone = t.command("gone",
        {{"on-event", "mouse-press"}, {"run-event", "release-child-bridged"}, {"run-event-target", ". ^log"},
            {"run-event-params", "^^params"}, {"set-state", "after"}});
    // Created after the command because it needs the command's full name. That works because the
    // params are read at the press, not when the command is created.
    t.child(params, "ui:param-data", "sender", {{"attr", "sender"}, {"value", str(gone->getFullName()).c_str()}});
    t.command("next", {{"on-event", "mouse-press"}, {"set-state", "next"}});
    ASSERT_EQ(t.press(), nullptr);
    // No step comes between the press and this check, so the object is already gone when the press
    // returns.
    EXPECT_EQ(t.v->findObject(".gone"), nullptr);
    EXPECT_TRUE(t.v->isStateActive("after"));
    EXPECT_TRUE(t.v->isStateActive("next"));
}

TEST(ViewCommand, ResetSharedAttribute)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/daxtest-viewcmd-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const char* was = getenv("XDG_CONFIG_HOME");
    // Copied before setenv, since changing the variable can invalidate the text getenv returned.
    // Afterwards the old pointer serves only to tell whether the variable was set at all.
    const std::string oldFolder = was ? was : "";
    setenv("XDG_CONFIG_HOME", folder, 1);
    {
        // The inner scope destroys the tree before the folder is removed and the environment is
        // restored.
        CommandTree t;
        auto* shared = dynamic_cast<CSharedAttribute*>(t.child(t.main, "core:shared-attribute", "precision",
            {{"storage-type", "local"}, {"attribute", "value"}, {"def-value", "0.5"}, {"data-name", "vb-test"}}));
        ASSERT_NE(shared, nullptr) << t.lastError;
        ASSERT_EQ(shared->storeValue("0.9"), nullptr);
        // A stored value becomes visible in the attribute after a step, so each change is followed
        // by one before it is read.
        t.step(0.0);
        EXPECT_EQ(str(shared->getAttrString("value")), "0.9");
        t.command("reset", {{"on-event", "mouse-press"}, {"reset-shared-attr", "^precision"}});
        // The path leads to a view, not to a shared attribute. The command must be passed over
        // without an error, or the press below would fail.
        t.command("ignored", {{"on-event", "mouse-press"}, {"reset-shared-attr", "^log"}});
        ASSERT_EQ(t.press(), nullptr);
        t.step(0.0);
        EXPECT_EQ(str(shared->getAttrString("value")), "0.5");
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // A variable that was unset is removed again, not set to an empty string, so later tests see
    // the same environment as before.
    if (was)
        setenv("XDG_CONFIG_HOME", oldFolder.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// ---------------------------------------------------------------- control events

TEST(ViewCtlEvents, DefaultsWithoutCommands)
{
    CommandTree t;
    CAttrMap args;
    for (const char* event : {"mouse-press", "mouse-press-r", "mouse-release", "mouse-release-r", "mouse-move",
             "mouse-wheel", "key-press", "key-release", "focus", "mouse-xbutton-press", "mouse-xbutton-release"})
        EXPECT_EQ(t.v->runEventWithArgs(event, args), nullptr) << event;
    // These events are run without an argument map. The list includes mouse-enter-top, so the
    // check after the loop also shows that only the plain enter event switches "hover" on.
    for (const char* event :
        {"mouse-cancel", "mouse-cancel-r", "blur", "mouse-enter-top", "mouse-exit-top", "mouse-top-exit"})
        EXPECT_EQ(t.v->runEvent(event), nullptr) << event;
    EXPECT_FALSE(t.v->isStateActive("hover"));
    ASSERT_EQ(t.v->runEvent("mouse-enter"), nullptr);
    EXPECT_TRUE(t.v->isStateActive("hover"));
    ASSERT_EQ(t.v->runEvent("mouse-exit"), nullptr);
    EXPECT_FALSE(t.v->isStateActive("hover"));
}

TEST(ViewCtlEvents, CommandsRunByTheirEventsWithTheArguments)
{
    CommandTree t;
    const char* events[] = {"mouse-press", "mouse-press-r", "mouse-release", "mouse-release-r", "mouse-move"};
    for (const char* event : events)
        t.command(event, {{"on-event", event}, {"run-event", "record"}, {"run-event-forward-params", "x"}});
    t.command("cancel", {{"on-event", "mouse-cancel"}, {"run-event", "record"}});
    // The map holds x as an integer and the record prints it as 7. The cancel command forwards
    // nothing, so its line has no arguments.
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "x").setInt(7);
    for (const char* event : events)
        ASSERT_EQ(t.v->runEventWithArgs(event, args), nullptr) << event;
    ASSERT_EQ(t.v->runEvent("mouse-cancel"), nullptr);
    EXPECT_EQ(
        t.v->records, (Lines {"record: x=7", "record: x=7", "record: x=7", "record: x=7", "record: x=7", "record:"}));
}

TEST(ViewCtlEvents, FailingEnterLeavesHoverUnset)
{
    CommandTree t;
    t.command("enter", {{"on-event", "mouse-enter"}, {"run-event", "fail"}});
    // The commands of the event run before the built-in hover change, so a failing command keeps
    // the state as it was. The exit case below mirrors this: "hover" stays set.
    EXPECT_EQ(messageOf(t.v->runEvent("mouse-enter")), "record failed");
    EXPECT_FALSE(t.v->isStateActive("hover"));
    // Set directly, because the enter event would fail on its command again.
    ASSERT_EQ(t.v->setStates("hover", false), nullptr);
    t.command("exit", {{"on-event", "mouse-exit"}, {"run-event", "fail"}});
    EXPECT_EQ(messageOf(t.v->runEvent("mouse-exit")), "record failed");
    EXPECT_TRUE(t.v->isStateActive("hover"));
}

TEST(ViewCtlEvents, FlagsAndFocusLost)
{
    CommandTree t;
    // The flags accept several spellings: "1" and "true" switch one on, "no" leaves it off.
    CTestView* f = t.view(t.main, "f",
        {{"is-click-through", "true"}, {"is-focusable", "true"}, {"is-intercepting", "1"},
            {"is-intercepting-allow-childs", "true"}, {"is-intercepting-hover-other", "no"}});
    EXPECT_TRUE(f->isClickThrough);
    EXPECT_TRUE(f->isFocusable);
    EXPECT_TRUE(f->isIntercepting);
    EXPECT_TRUE(f->isInterceptingAllowChilds);
    EXPECT_FALSE(f->isInterceptingHoverOther);
    EXPECT_EQ(t.set(f, "is-click-through", "false"), "");
    EXPECT_FALSE(f->isClickThrough);
    // The assignment is accepted without an error but does not clear the flag, unlike
    // is-click-through just above.
    EXPECT_EQ(t.set(f, "is-intercepting", "false"), "");
    EXPECT_TRUE(f->isIntercepting);

    // The root's "window" names an object: its "focus-lost" runs (the
    // fixture's window is a plain object, so the event is unknown there).
    EXPECT_NE(messageOf(f->sendFocusLost()).find("Unknown event 'focus-lost'"), std::string::npos);
    // Without a window nothing happens.
    for (const char* window : {"", "ui.nowhere"}) {
        EXPECT_EQ(t.set(t.main, "window", window), "");
        EXPECT_EQ(f->sendFocusLost(), nullptr) << window;
    }
}
