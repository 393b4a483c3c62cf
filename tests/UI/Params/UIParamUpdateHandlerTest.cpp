/*
 * Checks when an owner of ui-params counts as active and which notices it gets. An owner may
 * register child names, required or optional; ui-params created under it are matched to those
 * entries, and updates flow once the required ones are usable. An owner that registers nothing
 * hears of each ui-param directly instead. The test owners log their hooks as lines, so a test
 * builds the owner, binds its ui-params, clears the log and compares what a write or an attribute
 * change adds.
 */
#include "UIParamsTestSupport.h"

using namespace dax;
using uiptest::CTestOwner;
using uiptest::CTestParamView;
using uiptest::Fixture;

namespace {

struct HandlerTest : ::testing::Test {
    void SetUp() override { ASSERT_EQ(f.error, ""); }
    CTestParamView* view(const char* name, const uiptest::Attrs& attrs)
    {
        CTestParamView* v = f.make<CTestParamView>(f.find("ui.main"), "test:param-view", name, attrs);
        EXPECT_EQ(f.lastError, "");
        return v;
    }
    // The name is what ties the ui-param to its owner's entry: the owner registers the relative
    // path made of a dot and that name.
    CUIParam* bound(CObject* owner, const char* name, const char* bridge)
    {
        CUIParam* p = f.uiParam(owner, name, {{"bridge", bridge}});
        EXPECT_EQ(f.lastError, "");
        return p;
    }
    Fixture f;
};

TEST_F(HandlerTest, AMissingRequiredUIParamKeepsTheOwnerInactiveAndItsViewDisabled)
{
    struct Case {
        const char* absentAllowed;
        bool active;
        bool disabled;
    };
    // Only a is created, so b stays absent. That keeps the owner inactive unless absent entries
    // are allowed. In the first case no activity line is logged at all, since the owner was
    // inactive from the start and nothing changed.
    const Case cases[] = {{"false", false, true}, {"true", true, false}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "v" + std::to_string(n++);
        CTestParamView* v = view(name.c_str(), {{"register", "a b"}, {"absent-allowed", c.absentAllowed}});
        bound(v, "a", "ui.single-bridge");
        EXPECT_EQ(v->isActive, c.active) << c.absentAllowed;
        EXPECT_EQ(v->isDisabled, c.disabled) << c.absentAllowed;
        EXPECT_EQ(v->lines("activity"), c.active ? std::vector<std::string>({"activity 1"})
                                                 : std::vector<std::string>())
            << c.absentAllowed;
    }
}

TEST_F(HandlerTest, AnEntryThatIsNotRequiredIsDeliveredButNeverDecides)
{
    // Ids follow the order of registration: a is 0, b is 1 and c is 2. The updates below therefore
    // carry id 1.
    CTestParamView* v = view("v", {{"register", "a ?b ?c"}});
    bound(v, "a", "ui.single-bridge");
    CUIParam* b = bound(v, "b", "ui.other-bridge");
    bound(v, "c", "ui.idle-bridge");
    EXPECT_TRUE(v->isActive) << "the inactive, optional c does not hold the owner back";
    EXPECT_FALSE(v->isDisabled);
    v->log.clear();
    const double x = 4.0;
    b->bridge->setValues(0, 0, &x);
    // The local echo, then the audio side's update.
    EXPECT_EQ(v->lines("update"), std::vector<std::string>({"update 1 0 1", "update 1 0 1"}));
}

TEST_F(HandlerTest, OneInactiveRequiredEntryHoldsBackEveryDelivery)
{
    CTestOwner* o = f.make<CTestOwner>(f.ui(), "test:owner", "o", {{"register", "a b"}});
    CUIParam* a = bound(o, "a", "ui.single-bridge");
    // This bridge has no information, so b exists but is not usable. Being required, it also
    // blocks the updates of a, which works by itself.
    CUIParam* b = bound(o, "b", "ui.idle-bridge");
    EXPECT_FALSE(o->isActive);
    o->log.clear();
    const double x = 4.0;
    a->bridge->setValues(0, 0, &x);
    EXPECT_TRUE(o->lines("update").empty());
    // Once b has a bridge with information, both are delivered again.
    ASSERT_EQ(daxtest::takeText(b->setAttribute("bridge", "ui.flag-bridge", true)), "");
    EXPECT_TRUE(o->isActive);
    EXPECT_EQ(o->lines("activity"), std::vector<std::string>({"activity 1"}));
    // Drops the lines logged while the owner became active, leaving just those of the next write.
    o->log.clear();
    a->bridge->setValues(0, 0, &x);
    EXPECT_EQ(o->lines("update"), std::vector<std::string>({"update 0 0 1", "update 0 0 1"}));
}

TEST_F(HandlerTest, AViewDisabledByItsOwnAttributeStaysDisabled)
{
    // The two reasons for being disabled are separate: becoming active lifts the one that comes
    // from missing ui-params, not the view's own attribute. The view w shows the same setup
    // without the attribute.
    CTestParamView* v = view("v", {{"register", "a"}, {"is-disabled", "true"}});
    bound(v, "a", "ui.single-bridge");
    EXPECT_TRUE(v->isActive);
    EXPECT_TRUE(v->isDisabled);
    CTestParamView* w = view("w", {{"register", "a"}});
    bound(w, "a", "ui.single-bridge");
    EXPECT_FALSE(w->isDisabled);
}

TEST_F(HandlerTest, AUIParamMatchingNoEntryIsAcceptedAndNeverDelivered)
{
    CTestOwner* o = f.make<CTestOwner>(f.ui(), "test:owner", "o", {{"register", "a"}});
    bound(o, "a", "ui.single-bridge");
    // Creation succeeds without a matching entry; the owner simply has no id under which to report
    // it.
    CUIParam* stray = bound(o, "stray", "ui.single-bridge");
    ASSERT_NE(stray, nullptr);
    o->log.clear();
    const double x = 2.0;
    // Writing through the stray's bridge reaches a as well. One write gives two notices for a, so
    // further lines would mean that the stray was delivered too.
    stray->bridge->setValues(0, 0, &x);
    // Only a's notices arrive (both share the bridge).
    EXPECT_EQ(o->lines("update"), std::vector<std::string>({"update 0 0 1", "update 0 0 1"}));
}

TEST_F(HandlerTest, DirectOwnersGetTheFourNoticesAndNeverTheRegisteredOnes)
{
    CTestOwner* o = f.make<CTestOwner>(f.ui(), "test:owner", "o");
    CUIParam* p = bound(o, "p", "ui.single-bridge");
    bound(o, "q", "ui.idle-bridge");
    // A usable ui-param is announced with on, one without information with off. Either way a
    // notice with offset 0 and count 0 follows, asking for a full refresh.
    EXPECT_EQ(o->log, std::vector<std::string>({"register p", "on p", "change p 0 0", "register q", "off q",
                                                "change q 0 0"}));
    o->log.clear();
    ASSERT_EQ(daxtest::takeText(p->setAttribute("element", "-1", true)), "");
    // The owner hears of the lost activity at the next check (here a read).
    EXPECT_EQ(p->getValue(0, -1).values[0], 0.0);
    // The change comes first, from setting the attribute; off follows from the read above, so
    // without that read it would not be in the log yet.
    EXPECT_EQ(o->log, std::vector<std::string>({"change p 0 0", "off p"}));
    EXPECT_TRUE(o->lines("update").empty());
    EXPECT_TRUE(o->lines("activity").empty());
}

TEST_F(HandlerTest, DefaultHooksIgnoreEveryNotice)
{
    // Overrides nothing, so the calls below reach the base hooks. They get null pointers and must
    // not touch them.
    struct Plain : CObject, CUIParamUpdateHandler {};
    Plain plain;
    plain.onRegisterUIParam(nullptr);
    plain.onUIParamActivated(nullptr);
    plain.onUIParamDeactivated(nullptr);
    EXPECT_EQ(plain.onUIParamChange(nullptr, 0, 0), nullptr);
    EXPECT_EQ(plain.onUIParamUpdate(UIParamUpdate {}), nullptr);
    EXPECT_EQ(plain.onUIParamActivityChanged(true), nullptr);
    EXPECT_EQ(plain.handleUIParam(nullptr, 0, 0), nullptr);

    // A registered handler that is no object cannot resolve its paths.
    CUIParamUpdateHandler bare;
    // Registering just notes the path; the failure appears when the entries are resolved in
    // performRegisterUIParam.
    bare.registerUIParam(".a", true);
    EXPECT_NE(daxtest::takeText(bare.performRegisterUIParam(nullptr)).find("Not an object."), std::string::npos);
}

} // namespace

// A ui-param found inactive while the owner tests its entries reports that
// at once, which brings the owner back into its own test: the change is
// still heard once, and a state that held all along is not reported.
TEST_F(HandlerTest, AnEntryThatTurnsInactiveDuringTheTestIsReportedOnce)
{
    CTestOwner* o = f.make<CTestOwner>(f.ui(), "test:owner", "o", {{"register", "a"}});
    CUIParam* a = bound(o, "a", "ui.single-bridge");
    ASSERT_TRUE(o->isActive);
    o->log.clear();
    // Setting the field directly skips the notice that setAttribute would cause, so the owner
    // still believes a is usable.
    a->element = -1; // unusable from now on; nobody told yet
    ASSERT_EQ(daxtest::takeText(o->checkUIParamActivity()), "");
    EXPECT_FALSE(o->isActive);
    // One line, although the change is noticed both by the nested report and by the outer test.
    EXPECT_EQ(o->lines("activity"), std::vector<std::string>({"activity 0"}));
    o->log.clear();
    // The owner is already inactive, so a second test finds the same state and must stay silent.
    ASSERT_EQ(daxtest::takeText(o->checkUIParamActivity()), "");
    EXPECT_TRUE(o->lines("activity").empty());
}
