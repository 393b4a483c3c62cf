#include "UIParamsTestSupport.h"

#include "UI/StateSwitch.h"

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

TEST_F(StateSwitchTest, ATargetThatNamesNothingFailsAndReplacesNothing)
{
    CStateSwitch* s = bare({{"bridge", "ui.flag-bridge"}, {"target", "ui.panel.spectrum ui.panel.missing"}});
    auto record = std::make_unique<StateSwitchRecord>();
    ASSERT_EQ(daxtest::takeText(s->buildExpression("ui.flag-bridge!=99", *record)), "");
    record->stateTag = "ui:meter1";
    s->states.push_back(std::move(record));
    const std::string error = daxtest::takeText(s->update(true));
    EXPECT_NE(error.find("Unable to find object 'ui.panel.missing'"), std::string::npos) << error;
    EXPECT_EQ(spectrumKind(), "none");
    EXPECT_EQ(daxtest::str(s->currentTag), "");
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

} // namespace
