#include "UITestSupport.h"

#include "Core/Objects/TimerQueued.h"
#include "UI/Window/UpdateTimer.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace dax;
using daxtest::EditorTree;
using daxtest::str;
using daxtest::takeText;
using Names = std::vector<std::string>;

namespace {

// Records the short name of every timer whose "tick" reaches it, then runs
// the action the test gave it for that timer.
class CTickRecorder : public CObject {
public:
    ErrorChain* onTick(CAttrMap& args)
    {
        CAttrValue* sender = attrMapFind(args, "sender");
        const std::string full = sender ? str(sender->getText()) : std::string();
        const std::string name = full.substr(full.rfind('.') + 1);
        fired.push_back(name);
        auto it = actions.find(name);
        return it == actions.end() ? nullptr : it->second();
    }
    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetEventWithArgs(info, "on-tick", DAX_EVENT_ARGS_THUNK(CTickRecorder, onTick));
    }
    void listenTo(CObject* timer) { listenObject(timer->getFullName(), "tick", "on-tick"); }

    Names fired;
    std::map<std::string, std::function<ErrorChain*()>> actions;
};

void registerRecorder()
{
    static bool done = [] {
        static const ClassTable table[] = {
            {"test:tick-recorder", &createObjectOfClass<CTickRecorder>, &CTickRecorder::initClassInfo},
            {"", nullptr, nullptr},
        };
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)done;
}

// The fixture's editor with a recorder "ui.recorder" and a holder "ui.views"
// for timers made by code.
struct TimerTree : EditorTree {
    TimerTree()
    {
        registerRecorder();
        recorder = static_cast<CTickRecorder*>(add(find("ui"), "test:tick-recorder", "recorder"));
        views = add(find("ui"), "core:object", "views");
        baseTimers = platform::mainLoop().timerCount();
    }
    // A timer made from its run-time template, as windows and views make
    // them, with "order-asc" and one of "fps" or "interval"; the recorder
    // listens to it.
    CUpdateTimer* timer(const char* name, const char* rateAttr, const char* rate, int32_t order = 0)
    {
        CAttrMap attrs;
        attrMapFindOrInsertCStr(attrs, "order-asc").setInt(order);
        paramValueSetText(attrMapFindOrInsertCStr(attrs, rateAttr), rate);
        CUpdateTimer* t = nullptr;
        EXPECT_EQ(takeText(views->createChild(t, "ui:update-timer", name, true, &attrs, nullptr)), "");
        if (t)
            recorder->listenTo(t);
        return t;
    }
    CUpdateTimerGroup* group(int32_t period) { return shared->timerGroup(period); }
    Names members(int32_t period)
    {
        Names out;
        if (CUpdateTimerGroup* g = group(period))
            for (int32_t i = 0; i < g->memberCount(); ++i)
                out.push_back(str(g->memberAt(i)->getShortName()));
        return out;
    }
    // The fixture's own window timers fire at 25 ms too; their ticks are
    // left out when they are not listened to.
    Names pass(double seconds)
    {
        recorder->fired.clear();
        step(seconds);
        return recorder->fired;
    }
    int32_t groupCount() { return shared->timerGroups.count(); }

    CTickRecorder* recorder;
    CObject* views;
    size_t baseTimers;
};

} // namespace

TEST(UpdateTimer, DefinitionsJoinTheGroupOfTheirPeriodAndRenderComesLast)
{
    TimerTree t;
    ASSERT_EQ(t.loadError, "");
    auto* render = dynamic_cast<CUpdateTimer*>(t.find("ui.window.render-timer"));
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->period, 25);
    EXPECT_EQ(render->order, 1000);
    // One group and one system timer for both, at 25 ms.
    EXPECT_EQ(t.groupCount(), 1);
    EXPECT_EQ(t.members(25), (Names{"render-timer", "auto-click-timer"}));
    auto* system = dynamic_cast<CTimerQueued*>(t.find("ui.window-shared-data.group-timer.system-timer"));
    ASSERT_NE(system, nullptr);
    EXPECT_DOUBLE_EQ(system->interval, 0.025);
    EXPECT_TRUE(system->installed);
    t.recorder->listenTo(render);
    t.recorder->listenTo(t.find("ui.window.auto-click-timer"));
    EXPECT_EQ(t.pass(0.024), Names{});
    EXPECT_EQ(t.pass(0.002), (Names{"auto-click-timer", "render-timer"}));
    EXPECT_EQ(t.pass(0.025), (Names{"auto-click-timer", "render-timer"}));
}

// The worked periods: fps is held to 0.001 .. 1000 ticks a second, and
// every period below 2 ms is 1 ms.
TEST(UpdateTimer, RateAttributesGiveTheirPeriods)
{
    struct Case {
        const char* attr;
        const char* value;
        int32_t period;
    };
    const Case cases[] = {
        {"fps", "0", 1000000}, {"fps", "5000", 1},     {"fps", "40", 25},        {"fps", "60", 17},
        {"fps", "-3", 1000000}, {"fps", "1000", 1},    {"fps", "0.5", 2000},     {"interval", "0.0004", 1},
        {"interval", "0.016", 16}, {"interval", "0.0025", 3}, {"interval", "-1", 1}, {"interval", "2", 2000},
    };
    TimerTree t;
    CUpdateTimer* timer = t.timer("probe", "interval", "0.5");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->period, 500);
    for (const Case& c : cases) {
        ASSERT_EQ(takeText(timer->setAttribute(c.attr, c.value, true)), "") << c.attr << "=" << c.value;
        EXPECT_EQ(timer->period, c.period) << c.attr << "=" << c.value;
        const Names m = t.members(c.period);
        EXPECT_NE(std::find(m.begin(), m.end(), "probe"), m.end()) << c.attr << "=" << c.value;
        auto* system = dynamic_cast<CTimerQueued*>(t.group(c.period)->findChildByName("system-timer"));
        ASSERT_NE(system, nullptr);
        EXPECT_DOUBLE_EQ(system->interval, c.period * 0.001) << c.attr << "=" << c.value;
        // The groups it left are gone: its own and the window's 25 ms.
        EXPECT_EQ(t.groupCount(), c.period == 25 ? 1 : 2);
    }
}

TEST(UpdateTimer, EmptyRateIsNotApplied)
{
    TimerTree t;
    CUpdateTimer* timer = t.timer("idle", "fps", "");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->period, -1);
    ASSERT_EQ(takeText(timer->setAttribute("interval", "", true)), "");
    EXPECT_EQ(timer->period, -1);
    EXPECT_EQ(t.groupCount(), 1);
}

// The same fps again does not move the timer: among equal orders it keeps
// firing in the order it joined.
TEST(UpdateTimer, SameFpsTwiceKeepsTheTimersPlace)
{
    TimerTree t;
    CUpdateTimer* a = t.timer("a", "fps", "30");
    t.timer("b", "fps", "30");
    EXPECT_EQ(t.pass(0.034), (Names{"a", "b"}));
    ASSERT_EQ(takeText(a->setAttribute("fps", "30", true)), "");
    ASSERT_EQ(takeText(a->setAttribute("fps", "30.01", true)), ""); // 33.32 ms, still 33
    EXPECT_EQ(t.pass(0.034), (Names{"a", "b"}));
    // Moving away and back makes it the newest of its order.
    ASSERT_EQ(takeText(a->setAttribute("fps", "20", true)), "");
    ASSERT_EQ(takeText(a->setAttribute("fps", "30", true)), "");
    EXPECT_EQ(t.pass(0.034), (Names{"b", "a"}));
}

TEST(UpdateTimer, LowerOrderFiresFirstWhicheverJoinedFirst)
{
    for (bool renderFirst : {true, false}) {
        TimerTree t;
        if (renderFirst) {
            t.timer("render", "fps", "30", 1000);
            t.timer("auto-click", "fps", "30", 0);
        } else {
            t.timer("auto-click", "fps", "30", 0);
            t.timer("render", "fps", "30", 1000);
        }
        t.timer("late", "fps", "30", -1000);
        EXPECT_EQ(t.pass(0.034), (Names{"late", "auto-click", "render"})) << renderFirst;
        EXPECT_EQ(t.pass(0.034), (Names{"late", "auto-click", "render"})) << renderFirst;
    }
}

// A listener that gives its own timer another period moves it at once; the
// timers still to fire in that pass fire as planned.
TEST(UpdateTimer, ListenerMovingItsOwnTimerMidPass)
{
    TimerTree t;
    t.timer("a", "interval", "0.03", 0);
    CUpdateTimer* b = t.timer("b", "interval", "0.03", 1);
    t.timer("c", "interval", "0.03", 2);
    t.recorder->actions["b"] = [&] {
        ErrorChain* e = b->setAttribute("interval", "0.02", true);
        EXPECT_EQ(t.members(20), Names{"b"});
        EXPECT_EQ(t.members(30), (Names{"c", "a"}));
        return e;
    };
    EXPECT_EQ(t.pass(0.031), (Names{"a", "b", "c"}));
    t.recorder->actions.clear();
    EXPECT_EQ(b->period, 20);
    // b's new group ticks 20 ms after the move, the old one 30 ms after its last pass.
    EXPECT_EQ(t.pass(0.025), Names{"b"});
    EXPECT_EQ(t.pass(0.01), (Names{"a", "c"}));
}

TEST(UpdateTimer, ListenerDestroyingAnotherTimerKeepsItFromFiring)
{
    TimerTree t;
    t.timer("a", "interval", "0.03", 0);
    t.timer("b", "interval", "0.03", 1);
    CUpdateTimer* c = t.timer("c", "interval", "0.03", 2);
    t.recorder->actions["a"] = [&]() -> ErrorChain* {
        c->destroy();
        return nullptr;
    };
    EXPECT_EQ(t.pass(0.031), (Names{"a", "b"}));
    EXPECT_EQ(t.members(30), (Names{"b", "a"}));
}

TEST(UpdateTimer, LastTimerOfAPeriodTakesGroupAndSystemTimerAlong)
{
    TimerTree t;
    CUpdateTimer* a = t.timer("a", "fps", "30");
    ASSERT_NE(t.group(33), nullptr);
    const CString groupName = t.group(33)->getFullName();
    EXPECT_EQ(platform::mainLoop().timerCount(), t.baseTimers + 1);
    a->destroy();
    EXPECT_EQ(t.group(33), nullptr);
    EXPECT_EQ(t.root->findObject(groupName), nullptr);
    EXPECT_EQ(platform::mainLoop().timerCount(), t.baseTimers);
    EXPECT_EQ(t.groupCount(), 1);
    // A later timer of that period makes a new group.
    t.timer("b", "fps", "30");
    ASSERT_NE(t.group(33), nullptr);
    EXPECT_EQ(platform::mainLoop().timerCount(), t.baseTimers + 1);
    EXPECT_EQ(t.pass(0.034), Names{"b"});
}

TEST(UpdateTimer, TwoPeriodsGiveTwoGroupsThenOne)
{
    TimerTree t;
    t.find("ui.window")->destroy(); // only this test's timers
    ASSERT_EQ(t.groupCount(), 0);
    t.timer("a", "interval", "0.016");
    t.timer("b", "interval", "0.016");
    CUpdateTimer* c = t.timer("c", "interval", "0.033");
    EXPECT_EQ(t.groupCount(), 2);
    EXPECT_EQ(t.members(16), (Names{"b", "a"}));
    EXPECT_EQ(t.members(33), Names{"c"});
    EXPECT_EQ(platform::mainLoop().timerCount(), t.baseTimers + 1); // the window's group went
    ASSERT_EQ(takeText(c->setAttribute("interval", "0.016", true)), "");
    EXPECT_EQ(t.groupCount(), 1);
    EXPECT_EQ(t.members(16), (Names{"c", "b", "a"}));
    EXPECT_EQ(t.root->findObject("ui.window-shared-data.group-timer#1"), nullptr);
    EXPECT_EQ(platform::mainLoop().timerCount(), t.baseTimers);
}

// The whole group goes from inside its own pass: its last timer leaving
// there does not destroy the group (or its system timer, whose tick is
// still running) until the pass is over.
TEST(UpdateTimer, GroupEmptiedDuringItsOwnPassGoesAfterThePass)
{
    struct Case {
        const char* what;
        bool retune; // the firing timer moves away, else every timer is destroyed
    };
    for (const Case& c : {Case{"destroyed", false}, Case{"retuned", true}}) {
        TimerTree t;
        t.find("ui.window")->destroy();
        CUpdateTimer* a = t.timer("a", "interval", "0.03", 0);
        CUpdateTimer* b = t.timer("b", "interval", "0.03", 1);
        CUpdateTimerGroup* group = t.group(30);
        const CString groupName = group->getFullName();
        t.recorder->actions["a"] = [&]() -> ErrorChain* {
            if (c.retune) {
                b->destroy();
                DAX_TRY(a->setAttribute("interval", "0.05", true));
            } else {
                b->destroy();
                a->destroy();
            }
            // Out of the table at once, still in the tree.
            EXPECT_EQ(t.group(30), nullptr);
            EXPECT_EQ(t.root->findObject(groupName), group);
            return nullptr;
        };
        EXPECT_EQ(t.pass(0.031), Names{"a"}) << c.what;
        t.recorder->actions.clear();
        EXPECT_EQ(t.root->findObject(groupName), group) << c.what;
        // The next pass of the loop destroys it; it fires no more.
        EXPECT_EQ(t.pass(0.03), Names{}) << c.what;
        // Left: the closer, the opener and the group a moved to.
        EXPECT_EQ(t.shared->children.count, c.retune ? 3 : 2) << c.what;
        EXPECT_EQ(t.root->findObject(groupName), c.retune ? t.group(50) : nullptr) << c.what;
        EXPECT_EQ(platform::mainLoop().timerCount(), t.baseTimers - 1 + (c.retune ? 1 : 0)) << c.what;
        EXPECT_EQ(t.groupCount(), c.retune ? 1 : 0) << c.what;
        if (c.retune) {
            EXPECT_EQ(t.pass(0.025), Names{"a"});
        }
    }
}

// A new timer of the period joins while the emptied group waits for its
// end: it gets a group of its own, which keeps running.
TEST(UpdateTimer, TimerJoiningWhileItsGroupRetiresGetsANewGroup)
{
    TimerTree t;
    CUpdateTimer* a = t.timer("a", "interval", "0.03");
    CUpdateTimer* b = nullptr;
    t.recorder->actions["a"] = [&]() -> ErrorChain* {
        a->destroy();
        b = t.timer("b", "interval", "0.03");
        return nullptr;
    };
    EXPECT_EQ(t.pass(0.031), Names{"a"});
    t.recorder->actions.clear();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(t.members(30), Names{"b"});
    EXPECT_EQ(str(t.group(30)->getShortName()), "group-timer#2");
    EXPECT_EQ(t.pass(0.0), Names{});
    EXPECT_EQ(t.pass(0.031), Names{"b"});
}

// A group can go before its timers: the shared data's tear-down frees its
// groups (made at run time, its last children) before its other children,
// such as the window opener and the update timer under it. The group leaves
// the table and lets its timers go, so neither their own tear-down nor a
// new rate reaches the freed group.
TEST(UpdateTimer, GroupDestroyedBeforeItsTimersLetsThemGo)
{
    {
        SCOPED_TRACE("the group alone");
        TimerTree t;
        CUpdateTimer* a = t.timer("a", "interval", "0.03");
        CUpdateTimer* b = t.timer("b", "interval", "0.03");
        ASSERT_NE(t.group(30), nullptr);
        t.group(30)->destroy();
        EXPECT_EQ(t.group(30), nullptr);
        EXPECT_EQ(a->period, -1);
        EXPECT_EQ(t.pass(0.031), Names{});
        b->destroy();
        // The same rate again joins a group of its own.
        ASSERT_EQ(takeText(a->setAttribute("interval", "0.03", true)), "");
        EXPECT_EQ(t.members(30), Names{"a"});
        EXPECT_EQ(t.pass(0.031), Names{"a"});
    }
    {
        SCOPED_TRACE("the shared data with a timer under its opener");
        TimerTree t;
        CObject* opener = t.find("ui.window-shared-data.window-opener");
        ASSERT_NE(opener, nullptr);
        CAttrMap attrs;
        paramValueSetText(attrMapFindOrInsertCStr(attrs, "interval"), "0.2");
        CUpdateTimer* timer = nullptr;
        ASSERT_EQ(takeText(opener->createChild(timer, "ui:update-timer", "update-timer", true, &attrs, nullptr)), "");
        ASSERT_NE(t.group(200), nullptr);
        t.shared->destroy();
        t.shared = nullptr;
        EXPECT_EQ(t.find("ui.window-shared-data"), nullptr);
    }
}

TEST(UpdateTimer, FailingListenerStopsThePassAndTheNextPassStartsAfresh)
{
    TimerTree t;
    t.timer("a", "interval", "0.03", 0);
    t.timer("b", "interval", "0.03", 1);
    int failures = 1;
    t.recorder->actions["a"] = [&]() -> ErrorChain* {
        if (failures-- > 0)
            return DAX_NEW_ERROR("@daxstr_Test_onTick_Fails Tick listener fails.");
        return nullptr;
    };
    daxtest::LogCapture log;
    EXPECT_EQ(t.pass(0.031), Names{"a"});
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "Tick listener fails.");
    EXPECT_EQ(t.pass(0.031), (Names{"a", "b"}));
}

TEST(UpdateTimer, TimerOutsideAnEditorTreeJoinsNothing)
{
    TimerTree t;
    daxtest::TreeRoot other;
    CObject* bridge = other.add(other.root, "ui:ui-event-bridge", "elsewhere");
    CUpdateTimer* timer = nullptr;
    CAttrMap attrs;
    attrMapFindOrInsertCStr(attrs, "fps").setInt(30);
    const std::string error = takeText(bridge->createChild(timer, "ui:update-timer", "lost", true, &attrs, nullptr));
    EXPECT_NE(error.find("Unable to find object 'ui.window-shared-data'"), std::string::npos) << error;
    // The timer that could not start does not stay behind.
    EXPECT_EQ(timer, nullptr);
    EXPECT_EQ(bridge->findChildByName("lost"), nullptr);
    EXPECT_EQ(t.groupCount(), 1);
    EXPECT_EQ(t.group(33), nullptr);
}
