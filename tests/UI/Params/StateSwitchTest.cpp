#include "UIParamsTestSupport.h"

#include "UI/Params/StateSwitch.h"

using namespace dax;
using uiptest::Fixture;

namespace {

struct StateSwitchTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(f.error, "");
        sw = dynamic_cast<CStateSwitch*>(f.find("ui.switch"));
        ASSERT_NE(sw, nullptr);
    }
    void setFlag(double v)
    {
        f.bridge("flag")->setValues(0, 0, &v);
        f.pump();
    }
    std::string info(const char* attr) { return daxtest::str(f.find("ui.panel.info")->getAttrString(attr)); }
    std::string spectrumKind() { return daxtest::str(f.find("ui.panel.spectrum")->getAttrString("kind")); }
    // A switch made by code: no states of its own; the tests parse into
    // records of their own.
    CStateSwitch* bare(const uiptest::Attrs& attrs)
    {
        const std::string name = "bare" + std::to_string(n++);
        CStateSwitch* s = f.make<CStateSwitch>(f.ui(), "ui:state-switch", name.c_str(), attrs);
        EXPECT_EQ(f.lastError, "");
        return s;
    }
    Fixture f;
    CStateSwitch* sw = nullptr;
    int n = 0;
};

TEST_F(StateSwitchTest, ConditionSyntaxAndItsErrors)
{
    struct Case {
        const char* defaultBridge;
        const char* text;
        const char* error; // "" for none
    };
    const Case cases[] = {
        {"", "1", "Default bridge name is not set."},
        {"", "ui.flag-bridge==1", ""},
        {"", "ui.flag-bridge=1=2", "Invalid 'if' attribute syntax."},
        {"", "ui.flag-bridge!=!1", ""},
        {"", "ui.flag-bridge=1 x", "Invalid integer value 'x'"},
        {"", "ui.flag-bridge=1 !2", "The '!' sign is only allowed before the list of values: '1 !2'"},
        {"", "ui.flag-bridge=!", "Value list cannot be empty: 'ui.flag-bridge=!'"},
        {"", " | ", "Condition group list cannot be empty: ' | '"},
        {"", "ui.flag-bridge=1 | & ", "Condition list cannot be empty: '&'"},
        {"", "ui.nothing=1", "Unable to find object 'ui.nothing'"},
        {"ui.flag-bridge", "0x10 #11 $12 -1", ""},
    };
    for (const Case& c : cases) {
        CStateSwitch* s = bare({{"bridge", c.defaultBridge}});
        StateSwitchRecord record;
        const std::string error = daxtest::takeText(s->buildExpression(c.text, record));
        if (*c.error == 0)
            EXPECT_EQ(error, "") << c.text;
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    }
}

TEST_F(StateSwitchTest, ConditionsCompareRoundedValuesWithNegationSetOnce)
{
    CStateSwitch* s = bare({{"bridge", "ui.flag-bridge"}});
    struct Case {
        const char* text;
        double flag;
        bool holds;
    };
    const Case cases[] = {
        {"ui.flag-bridge!=!1", 1.0, false}, {"ui.flag-bridge!=!1", 2.0, true},
        {"2", 1.5, true},                   {"-2", -1.5, true},
        {"1", 1.49, true},                  {"!0 1", 3.0, true},
        {"0 1 2", 2.0, true},               {"ui.single-bridge[2]=3", 0.0, true},
        {"ui.single-bridge[2]!=3", 0.0, false}, {"4 | ui.single-bridge=1", 0.0, true},
        {"4 & ui.single-bridge=1", 0.0, false},
    };
    for (const Case& c : cases) {
        setFlag(c.flag);
        StateSwitchRecord record;
        ASSERT_EQ(daxtest::takeText(s->buildExpression(c.text, record)), "") << c.text;
        EXPECT_EQ(s->evaluate(record), c.holds) << c.text << " at " << c.flag;
    }
}

TEST_F(StateSwitchTest, EveryHoldingStateAppliesAndTheDefaultOnlyWhenNoneHolds)
{
    setFlag(1.0);
    EXPECT_EQ(info("hint"), "one");
    EXPECT_EQ(info("tag2"), "odd");
    setFlag(0.0);
    EXPECT_EQ(info("hint"), "none");
    EXPECT_EQ(info("tag2"), "");
    // A nested state has a condition of its own.
    const double five = 5.0;
    f.bridge("single")->setValues(0, 0, &five);
    f.pump();
    EXPECT_EQ(info("tag2"), "nested");
    EXPECT_EQ(info("hint"), "none") << "a holding state keeps the default away";
}

TEST_F(StateSwitchTest, StateTagsReplaceTheTargetsOnlyWhenTheTagChanges)
{
    EXPECT_EQ(spectrumKind(), "none");
    setFlag(2.0);
    EXPECT_EQ(spectrumKind(), "meter1");
    CObject* first = f.find("ui.panel.spectrum");
    first->setAttribute("marker", "kept", true);
    setFlag(2.4);
    EXPECT_EQ(daxtest::str(f.find("ui.panel.spectrum")->getAttrString("marker")), "kept") << "not recreated";
    setFlag(3.0);
    CObject* second = f.find("ui.panel.spectrum");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(spectrumKind(), "meter2");
    EXPECT_EQ(daxtest::str(second->getAttrString("marker")), "") << "recreated under the same name";
    EXPECT_EQ(daxtest::str(sw->currentTag), "ui:meter2");
    setFlag(4.0);
    EXPECT_EQ(spectrumKind(), "meter2");
}

TEST_F(StateSwitchTest, AReplacementThatCannotBeMadeFailsAndReplacesNothing)
{
    struct Case {
        const char* what;
        const char* targets;
        const char* tag;
        const char* error;
    };
    const Case cases[] = {
        {"a target naming nothing", "ui.panel.spectrum ui.panel.missing", "ui:meter1",
            "Unable to find object 'ui.panel.missing'"},
        {"a tag naming no run-time template", "ui.panel.spectrum ui.panel.info", "ui:none",
            "Run-time template 'ui:none' does not exist."},
    };
    for (const Case& c : cases) {
        CObject* spectrum = f.find("ui.panel.spectrum");
        CObject* info = f.find("ui.panel.info");
        CStateSwitch* s = bare({{"bridge", "ui.flag-bridge"}, {"target", c.targets}});
        auto record = std::make_unique<StateSwitchRecord>();
        ASSERT_EQ(daxtest::takeText(s->buildExpression("ui.flag-bridge!=99", *record)), "");
        record->stateTag = c.tag;
        s->states.push_back(std::move(record));
        const std::string error = daxtest::takeText(s->update(true));
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << " gave: " << error;
        EXPECT_EQ(f.find("ui.panel.info"), info) << c.what;
        ASSERT_EQ(f.find("ui.panel.spectrum"), spectrum) << c.what;
        EXPECT_EQ(spectrumKind(), "none") << c.what;
        EXPECT_EQ(daxtest::str(s->currentTag), "") << c.what;
    }
}

namespace {

// A bare switch on the flag bridge with one state that replaces its targets
// by "ui:meter1" whenever the flag is not 99.
CStateSwitch* replacingSwitch(StateSwitchTest& t, const char* targets)
{
    CStateSwitch* s = t.bare({{"bridge", "ui.flag-bridge"}, {"target", targets}});
    auto record = std::make_unique<StateSwitchRecord>();
    EXPECT_EQ(daxtest::takeText(s->buildExpression("ui.flag-bridge!=99", *record)), "");
    record->stateTag = "ui:meter1";
    s->states.push_back(std::move(record));
    return s;
}

} // namespace

TEST_F(StateSwitchTest, TargetsThatHoldTheSwitchOrWhatItReadsAreRefused)
{
    // A switch never destroys itself, an ancestor, the ui-params its
    // conditions read or their bridges (one of them may be delivering the
    // change that runs it): such a target is an error before anything is
    // replaced, and the other targets stay as they are.
    CObject* holder = f.make(f.ui(), "core:object", "holder");
    ASSERT_NE(holder, nullptr);
    struct Case {
        const char* what;
        std::string targets; // {sw}: the switch's own name
    };
    const Case cases[] = {
        {"itself", "{sw}"},
        {"an ancestor", "ui.panel.spectrum ui"},
        {"its bridge", "ui.panel.spectrum ui.flag-bridge"},
        {"its ui-param", "{sw}.ui-param-dynamic ui.panel.spectrum"},
    };
    for (const Case& c : cases) {
        const std::string name = "bare" + std::to_string(n);
        std::string targets = c.targets;
        for (size_t at; (at = targets.find("{sw}")) != std::string::npos;)
            targets.replace(at, 4, "ui." + name);
        CStateSwitch* s = replacingSwitch(*this, targets.c_str());
        ASSERT_NE(s, nullptr);
        CObject* spectrum = f.find("ui.panel.spectrum");
        const std::string error = daxtest::takeText(s->update(true));
        EXPECT_NE(error.find("cannot be replaced"), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(f.find("ui." + name), s) << c.what;
        EXPECT_EQ(f.find("ui.panel.spectrum"), spectrum) << c.what;
        EXPECT_NE(f.bridge("flag"), nullptr) << c.what;
        EXPECT_EQ(daxtest::str(s->currentTag), "") << c.what;
    }
    // Its bridge delivering the change that would replace it: refused too,
    // and the bridge and its ui-params go on working.
    CStateSwitch* s = replacingSwitch(*this, "ui.flag-bridge");
    ASSERT_NE(s, nullptr);
    s->isBuilt = true;
    setFlag(2.0);
    setFlag(3.0);
    ASSERT_NE(f.bridge("flag"), nullptr);
    EXPECT_EQ(f.bridge("flag")->getValues(0, 0).values[0], 3.0);
    EXPECT_EQ(daxtest::str(s->currentTag), "");
}

TEST_F(StateSwitchTest, NestedTargetsAreReplacedOutermostOnly)
{
    struct Case {
        const char* what;
        const char* targets;
    };
    const Case cases[] = {
        {"outer first", "ui.panel ui.panel.spectrum"},
        {"inner first", "ui.panel.spectrum ui.panel"},
        {"named twice", "ui.panel ui.panel"},
    };
    for (const Case& c : cases) {
        CStateSwitch* s = replacingSwitch(*this, c.targets);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(daxtest::takeText(s->update(true)), "") << c.what;
        CObject* panel = f.find("ui.panel");
        ASSERT_NE(panel, nullptr) << c.what;
        EXPECT_EQ(daxtest::str(panel->getAttrString("kind")), "meter1") << c.what;
        EXPECT_EQ(f.find("ui.panel.spectrum"), nullptr) << c.what << ": went with its parent";
        EXPECT_EQ(daxtest::str(s->currentTag), "ui:meter1") << c.what;
        // The next case starts from a panel of plain objects again.
        panel->destroy();
        CObject* fresh = f.make(f.ui(), "core:object", "panel");
        f.make(fresh, "core:object", "info", {{"hint", ""}, {"tag2", ""}});
        f.make(fresh, "core:object", "spectrum", {{"kind", "none"}});
    }
}

TEST_F(StateSwitchTest, ABridgeThatGoesAwayIsLetGo)
{
    // Ui-params of other owners bound to a bridge that a switch replaces
    // let it go: they read as inactive (their owner is told) instead of
    // calling into freed memory, and binding to what now has its name is a
    // find error of the wrong type.
    auto* owner = f.make<uiptest::CTestOwner>(f.ui(), "test:owner", "owner");
    ASSERT_NE(owner, nullptr);
    CUIParam* p = f.uiParam(owner, "p", {{"bridge", "ui.single-bridge"}});
    ASSERT_NE(p, nullptr);
    f.pump();
    ASSERT_TRUE(p->checkActive());
    CStateSwitch* s = replacingSwitch(*this, "ui.single-bridge");
    ASSERT_EQ(daxtest::takeText(s->update(true)), "");
    EXPECT_EQ(daxtest::str(f.find("ui.single-bridge")->getAttrString("kind")), "meter1");
    EXPECT_FALSE(p->hasBridge());
    owner->log.clear();
    EXPECT_EQ(p->getValue(0, -1).values[0], 0.0);
    EXPECT_FALSE(p->checkActive());
    EXPECT_EQ(owner->lines("off"), std::vector<std::string>({"off p"}));
    const std::string error = daxtest::takeText(p->setAttribute("bridge", "ui.single-bridge", true));
    EXPECT_NE(error.find("of incompatible type"), std::string::npos) << error;
    EXPECT_FALSE(p->hasBridge());
    // A switch whose condition names it now fails to build alike.
    CStateSwitch* t = bare({});
    StateSwitchRecord record;
    EXPECT_NE(daxtest::takeText(t->buildExpression("ui.single-bridge=1", record)).find("Incompatible type"),
              std::string::npos);
    // The ui-param goes first elsewhere: its bridge forgets it.
    CUIParam* q = f.uiParam(owner, "q", {{"bridge", "ui.flag-bridge"}});
    ASSERT_NE(q, nullptr);
    const int32_t bound = f.bridge("flag")->uiParams.count;
    q->destroy();
    EXPECT_EQ(f.bridge("flag")->uiParams.count, bound - 1);
}

TEST_F(StateSwitchTest, StateDefinitionsNeedAttributesOrATagAndNoReservedNames)
{
    // A switch made by code is built before it has children: its states are
    // registered again by running the build once they are there.
    CStateSwitch* t = bare({{"bridge", "ui.flag-bridge"}});
    CObject* data = f.make(t, "ui:state-data", "d", {{"if", "1"}});
    ASSERT_NE(data, nullptr);
    EXPECT_NE(daxtest::takeText(t->initChilds()).find("Both state-attrs and state-tag are empty in"),
              std::string::npos);
    data->destroy();
    f.make(t, "ui:state-data", "r", {{"if", "1"}, {"state-attrs", "hint state-tag"}});
    EXPECT_NE(daxtest::takeText(t->initChilds()).find("Reserved attribute name specified in state-attrs"),
              std::string::npos);
}

TEST_F(StateSwitchTest, AStateThatRunsItsSwitchAgainIsAnError)
{
    // Setting a ui-param's bridge (here to none) refreshes it, and the
    // refresh of a switch's own ui-param runs the switch: a default state
    // that sets it, still the default state on the next run, ran its switch
    // from inside the run applying it until the stack ran out.
    setFlag(1.0);
    CStateSwitch* s = bare({{"bridge", "ui.flag-bridge"}});
    ASSERT_NE(s, nullptr);
    const std::string own = daxtest::str(s->getFullName()) + ".ui-param-dynamic";
    f.make(s, "ui:state-data", "one",
        {{"if", "1"}, {"state-target", "ui.panel.info"}, {"state-attrs", "tag2"}, {"tag2", "1"}});
    f.make(s, "ui:state-data", "loop", {{"state-target", own}, {"state-attrs", "bridge"}, {"bridge", ""}});
    ASSERT_EQ(daxtest::takeText(s->initChilds()), "");
    daxtest::LogCapture log;
    setFlag(0.0);
    bool reported = false;
    for (const std::string& line : log.lines)
        reported = reported || line.find("changes what the switch reads and runs it again") != std::string::npos;
    EXPECT_TRUE(reported) << "the error reaches the log";
    // The next run is not refused as if the failed one still ran: it goes
    // as far as the ui-param again.
    const std::string again = daxtest::takeText(s->update(true));
    EXPECT_NE(again.find("runs it again"), std::string::npos) << again;
    EXPECT_NE(again.find(own), std::string::npos) << again;
}

TEST_F(StateSwitchTest, AStateThatFailsWhileTheSwitchIsBuiltLeavesNoUIParamBehind)
{
    // A switch built again (as a switch made by code is) runs its states as
    // soon as a new ui-param of a condition first reads its bridge. When a
    // state then fails, the ui-param is destroyed with its failed creation:
    // the switch reports the error and forgets it, and its later runs read
    // only the ui-params it still has. The states: one on the flag bridge
    // (its ui-param is made and kept), the failing default state, and one on
    // the single bridge, whose new ui-param runs the default state.
    auto* owner = f.make<uiptest::CTestOwner>(f.ui(), "test:owner", "owner");
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(f.uiParam(owner, "p", {{"bridge", "ui.gain-bridge"}}), nullptr);
    CObject* mark = f.make(f.ui(), "core:object", "mark", {{"seen", ""}, {"tag2", ""}});
    ASSERT_NE(mark, nullptr);
    struct Case {
        const char* what;
        std::string target; // {sw}: the switch's own name
        uiptest::Attrs failing;
        const char* error;
    };
    const Case cases[] = {
        {"a state-target naming no object", "",
            {{"state-target", "ui.panel.missing"}, {"state-attrs", "hint"}, {"hint", "x"}},
            "Unable to find object 'ui.panel.missing'"},
        {"a state-tag naming no run-time template", "ui.panel.spectrum", {{"state-tag", "ui:none"}},
            "Run-time template 'ui:none' does not exist."},
        {"a target naming no object", "ui.panel.missing", {{"state-tag", "ui:meter1"}},
            "Unable to find object 'ui.panel.missing'"},
        {"a target the switch reads", "ui.flag-bridge", {{"state-tag", "ui:meter1"}}, "cannot be replaced"},
        {"an attribute its target refuses", "",
            {{"state-target", "ui.owner.p"}, {"state-attrs", "bridge"}, {"bridge", "ui.panel"}},
            "of incompatible type"},
        {"a state-tag whose instance cannot be made there", "ui.panel.spectrum", {{"state-tag", "ui:ui-param"}},
            "Parent object does not support ui-param."},
        // The instance is made under the switch: its own first read would
        // run the switch inside the run that makes it.
        {"a state-tag whose instance is the switch's", "{sw}.slot", {{"state-tag", "ui:ui-param"}},
            "changes what the switch reads and runs it again"},
    };
    for (const Case& c : cases) {
        const std::string name = "bare" + std::to_string(n);
        std::string target = c.target;
        for (size_t at; (at = target.find("{sw}")) != std::string::npos;)
            target.replace(at, 4, "ui." + name);
        CStateSwitch* s = bare({{"bridge", "ui.flag-bridge"}, {"target", target}});
        ASSERT_NE(s, nullptr) << c.what;
        f.make(s, "core:object", "slot");
        f.make(s, "ui:state-data", "four",
            {{"if", "4"}, {"state-target", "ui.mark"}, {"state-attrs", "seen"}, {"seen", "four"}});
        f.make(s, "ui:state-data", "failing", c.failing);
        f.make(s, "ui:state-data", "nine",
            {{"if", "ui.single-bridge=9"}, {"state-target", "ui.mark"}, {"state-attrs", "tag2"}, {"tag2", "nine"}});
        const std::string error = daxtest::takeText(s->initChilds());
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << " gave: " << error;
        for (CStateSwitch::BoundParamMap::Node* b = s->boundParams.first(); b;
             b = CStateSwitch::BoundParamMap::next(b)) {
            bool isChild = false;
            for (int32_t k = 0; k < s->children.count; ++k)
                isChild = isChild || s->children[k] == b->value;
            EXPECT_TRUE(isChild) << c.what << ": bound under " << daxtest::str(b->key) << " after it went";
        }
        ASSERT_NE(f.find("ui." + name + ".ui-param-dynamic"), nullptr) << c.what << ": the flag's ui-param stays";
        // Its later runs read the ui-param that stayed.
        mark->setAttribute("seen", "", true);
        setFlag(4.0);
        EXPECT_EQ(daxtest::str(mark->getAttrString("seen")), "four") << c.what;
        setFlag(0.0);
        s->destroy();
        if (!f.find("ui.panel.spectrum"))
            f.make(f.find("ui.panel"), "core:object", "spectrum", {{"kind", "none"}});
    }
}

} // namespace
