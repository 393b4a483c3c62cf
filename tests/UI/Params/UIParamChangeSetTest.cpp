/*
 * Checks how several ui-params are edited under one shared undo entry and which title that entry
 * leaves in the history. A test attaches ui-params to the set, writes through gestures that open
 * no entry of their own, then commits or discards. The outcome is read as the titles added since a
 * remembered count, so that count is taken before the writes. SetUp initialises the set first,
 * because attached bridges carry its undoId.
 */
#include "UIParamsTestSupport.h"

#include "UI/Params/UIParamChangeSet.h"

using namespace dax;
using uiptest::CTestOwner;
using uiptest::Fixture;

namespace {

struct ChangeSetTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(f.error, "");
        owner = f.make<CTestOwner>(f.ui(), "test:owner", "owner");
        set.init(f.client);
        before = f.historyTitles().size();
    }
    CUIParam* make(const char* name, const char* bridge, const char* group = "0", const char* element = "0")
    {
        CUIParam* p = f.uiParam(owner, name, {{"bridge", bridge}, {"group-selector", group}, {"element", element}});
        EXPECT_EQ(f.lastError, "");
        return p;
    }
    // One gesture of a control that writes under the set's entry.
    static void write(CUIParam* p, double norm)
    {
        // The last argument keeps the gesture from making its own entry, so the write lands in the
        // one the set placed on the bridge.
        p->beginChange(false, -1, nullptr, 0, true);
        // Two components are filled because an element of ui.multi-bridge holds two values.
        p->setNormValue(0, -1, UIParamValue {{norm, norm, 0, 0}});
        p->endChange(false);
    }
    std::vector<std::string> newTitles()
    {
        f.pump();
        std::vector<std::string> all = f.historyTitles();
        // The clamp keeps the start iterator in range should the history be shorter than the mark.
        return std::vector<std::string>(all.begin() + std::min(before, all.size()), all.end());
    }
    // Declared before the set, so the set is destroyed first, while the fixture still stands.
    Fixture f;
    CTestOwner* owner = nullptr;
    CUIParamChangeSet set;
    size_t before = 0;
};

TEST_F(ChangeSetTest, TitlesFollowWhatReallyChanged)
{
    struct Case {
        std::vector<std::tuple<const char*, const char*, const char*>> params; // bridge, group, element
        std::vector<int> written;                                             // indexes of params written
        const char* title;
        const char* expected; // nullptr: nothing kept
    };
    // The written parameters decide the title. Two different ones take the given title, as in the
    // second case; a single one keeps its own name, as in the fourth and fifth. An empty title
    // falls back to the name of the first written parameter. For a parameter with groups the
    // written groups are appended: group 2 of multi gives (Third), groups 0 and 1 give (Main)
    // (Side).
    const Case cases[] = {
        {{{"ui.multi-bridge", "2", "0"}}, {0}, "", "Multi change (Third)"},
        {{{"ui.single-bridge", "0", "0"}, {"ui.swapped-bridge", "0", "0"}}, {0, 1}, "Control point position change",
         "Control point position change"},
        {{{"ui.multi-bridge", "1", "0"}, {"ui.other-bridge", "1", "0"}}, {0, 1}, "Control point position change",
         "Control point position change (Side)"},
        {{{"ui.single-bridge", "0", "0"}, {"ui.swapped-bridge", "0", "0"}}, {1}, "Control point position change",
         "Swapped change"},
        {{{"ui.single-bridge", "0", "0"}, {"ui.single-bridge", "0", "1"}}, {0, 1}, "Owner", "Single change"},
        {{{"ui.multi-bridge", "0", "0"}, {"ui.multi-bridge", "1", "0"}}, {0, 1}, "", "Multi change (Main) (Side)"},
        {{{"ui.single-bridge", "0", "0"}, {"ui.swapped-bridge", "0", "0"}}, {0, 1}, "", "Single change"},
        {{{"ui.single-bridge", "0", "0"}}, {}, "Owner", nullptr},
    };
    // Runs on across the cases because they share one owner, giving the names p0 to p13.
    int n = 0;
    for (const Case& c : cases) {
        std::vector<CUIParam*> params;
        for (const auto& [bridge, group, element] : c.params) {
            const std::string name = "p" + std::to_string(n++);
            params.push_back(make(name.c_str(), bridge, group, element));
            set.addParam(params.back());
        }
        // Values carry over between cases: the fourth writes 0.25 to swapped just as the second
        // did, and still expects an entry.
        for (int k : c.written)
            write(params[size_t(k)], 0.25);
        // The end of a no-undo gesture leaves the set's entry open and attached.
        for (CUIParam* p : params)
            EXPECT_EQ(p->bridge->undoId, set.undoId);
        set.commit(c.title);
        const std::vector<std::string> titles = newTitles();
        // Moves the mark past this case's titles, so the next case sees only its own.
        before = f.historyTitles().size();
        if (c.expected)
            EXPECT_EQ(titles, std::vector<std::string>({c.expected})) << c.expected;
        else
            EXPECT_TRUE(titles.empty());
        EXPECT_EQ(set.uiParams.count, 0);
        EXPECT_NE(set.undoId, -1) << "a fresh entry is open";
        for (CUIParam* p : params)
            EXPECT_EQ(p->bridge->undoId, -1) << "detached";
    }
}

TEST_F(ChangeSetTest, EachUIParamIsAttachedOnceAndOnlyWithABridgeThatKnowsItsParameter)
{
    CUIParam* p = make("p", "ui.single-bridge");
    CUIParam* simple = f.uiParam(owner, "simple", {{"is-simple-attr", "true"}});
    CUIParam* idle = make("idle", "ui.idle-bridge");
    set.addParam(p);
    set.addParam(p);
    set.addParam(simple);
    set.addParam(idle);
    EXPECT_EQ(set.uiParams.count, 1);
    EXPECT_EQ(p->bridge->undoId, set.undoId);
    EXPECT_EQ(idle->bridge->undoId, -1) << "a bridge without information is left alone";
    EXPECT_TRUE(set.isSingleGroupOnly);
    // One ui-param on a parameter with groups clears the flag, though it stands at group 0 like p.
    set.addParam(make("m", "ui.multi-bridge"));
    EXPECT_FALSE(set.isSingleGroupOnly);
}

TEST_F(ChangeSetTest, DiscardDropsTheEntryAndKeepsTheValues)
{
    CUIParam* p = make("p", "ui.single-bridge");
    set.addParam(p);
    // Norm 1.0 is the top of the range -10 to 10, hence the 10.0 that outlives the dropped entry.
    write(p, 1.0);
    set.discard();
    EXPECT_TRUE(newTitles().empty());
    EXPECT_EQ(f.values("single")[0], 10.0);
    EXPECT_EQ(p->bridge->undoId, -1);
}

TEST_F(ChangeSetTest, AnUntitledCommitTakesTheFirstNameAndOpensAMergingEntry)
{
    // Added and written first, so its name becomes the title although b is written too.
    CUIParam* a = make("a", "ui.single-bridge");
    CUIParam* b = make("b", "ui.swapped-bridge");
    set.addParam(a);
    set.addParam(b);
    write(a, 0.0);
    write(b, 0.0);
    set.commitUntitled();
    EXPECT_EQ(newTitles(), std::vector<std::string>({"Single change"}));
}

} // namespace
