// Object references: lookup on every resolve with a class test, the change
// event, subscriptions that follow the name, and the log lines of missing
// targets.
#include "Core/Target.h"
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dax;
using daxtest::LogCapture;
using daxtest::str;
using daxtest::takeText;
using daxtest::TreeRoot;

namespace {

// Stands for a view: counts the requests for area updates.
class CViewProbe : public CObject {
public:
    ErrorChain* onRequest()
    {
        ++requests;
        return nullptr;
    }
    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetEvent(info, "request-view-area-updates", DAX_EVENT_THUNK(CViewProbe, onRequest));
    }
    int requests = 0;
};

// An interface that objects mix in beside CObject, as lists do.
class IAnswerProbe {
public:
    virtual ~IAnswerProbe() = default;
    virtual int answer() = 0;
};

class CMixedProbe : public CObject, public IAnswerProbe {
public:
    int answer() override { return 42; }
    static void initClassInfo(CClassInfo& info) { CObject::initClassInfo(info); }
};

class COwnerProbe : public CObject {
public:
    ErrorChain* onChange()
    {
        ++changes;
        return nullptr;
    }
    ErrorChain* onPing()
    {
        return nullptr;
    }
    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetEvent(info, "on-change", DAX_EVENT_THUNK(COwnerProbe, onChange));
        classInfoSetEvent(info, "on-ping", DAX_EVENT_THUNK(COwnerProbe, onPing));
        classInfoSetEvent(info, "on-area", DAX_EVENT_THUNK(COwnerProbe, onPing));
    }
    int changes = 0;
    CTarget<CObject> any;
    CTarget<CViewProbe> view;
    CTarget<IAnswerProbe> mixed;
};

void registerProbes()
{
    static bool done = [] {
        daxtest::ensureRegistry();
        static const ClassTable table[] = {
            {"test:target-owner", &createObjectOfClass<COwnerProbe>, &COwnerProbe::initClassInfo},
            {"test:target-view", &createObjectOfClass<CViewProbe>, &CViewProbe::initClassInfo},
            {"test:target-mixed", &createObjectOfClass<CMixedProbe>, &CMixedProbe::initClassInfo},
            {"", nullptr, nullptr},
        };
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)done;
}

struct TargetTree : TreeRoot {
    TargetTree()
    {
        registerProbes();
        owner = static_cast<COwnerProbe*>(add(root, "test:target-owner", "owner"));
    }
    // Whether the owner holds a subscription to event of sender.
    bool subscribed(const char* sender, const char* event)
    {
        ListenedMap::Node* s = owner->listened.find(CString(sender));
        return s && s->value.find(CString(event));
    }
    COwnerProbe* owner;
};

} // namespace

TEST(Target, UnboundReferenceFindsNothingAndSaysSoOnlyWhenChecked)
{
    TargetTree t;
    CTarget<CObject> ref;
    LogCapture log;
    EXPECT_EQ(str(ref.getTargetName()), "");
    EXPECT_EQ(ref.resolve(), nullptr);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(ref.getChecked(), nullptr);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"NULL pointer usage detected!", "ObjectName: "}));
}

TEST(Target, NamingAttributeThatTheOwnerLacksGivesAnEmptyName)
{
    TargetTree t;
    t.owner->any.init(t.owner, "fallback", "", nullptr, "target");
    t.owner->any.required = true;
    EXPECT_EQ(str(t.owner->any.getTargetName()), "");
    LogCapture log;
    EXPECT_EQ(t.owner->any.resolve(), nullptr);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Target object not found:  (attr: target)", "Owner: owner"}));
    // The attribute's text is read again at every call.
    ASSERT_EQ(takeText(t.owner->setAttribute("target", "somewhere", true)), "");
    EXPECT_EQ(str(t.owner->any.getTargetName()), "somewhere");
}

TEST(Target, ResolveFollowsTheNameAndRunsTheChangeEventOnEveryChange)
{
    TargetTree t;
    CTarget<CObject>& ref = t.owner->any;
    ref.init(t.owner, "thing", "on-change", nullptr, "");
    EXPECT_EQ(t.owner->changes, 1);  // init always announces
    EXPECT_EQ(ref.resolve(), nullptr);
    EXPECT_EQ(t.owner->changes, 1);

    CObject* first = t.add(t.root, "core:object", "thing");
    EXPECT_EQ(ref.resolve(), first);
    EXPECT_EQ(ref.resolve(), first);
    EXPECT_EQ(t.owner->changes, 2);  // two finds of the same object: one change
    first->destroy();
    EXPECT_EQ(ref.resolve(), nullptr);
    EXPECT_EQ(t.owner->changes, 3);
    CObject* second = t.add(t.root, "core:object", "thing");
    EXPECT_EQ(ref.resolve(), second);
    EXPECT_EQ(t.owner->changes, 4);
}

TEST(Target, ObjectOfAnotherClassCountsAsNotFound)
{
    TargetTree t;
    t.add(t.root, "core:object", "plain");
    t.owner->view.init(t.owner, "plain", "", nullptr, "");
    EXPECT_EQ(t.owner->view.resolve(), nullptr);
    CObject* view = t.add(t.root, "test:target-view", "view");
    t.owner->view.init(t.owner, "view", "", nullptr, "");
    EXPECT_EQ(t.owner->view.resolve(), view);
}

TEST(Target, AnInterfaceIsReachedThroughTheObjectThatMixesItIn)
{
    TargetTree t;
    t.add(t.root, "core:object", "plain");
    t.owner->mixed.init(t.owner, "plain", "", nullptr, "");
    EXPECT_EQ(t.owner->mixed.resolve(), nullptr);
    auto* mixed = static_cast<CMixedProbe*>(t.add(t.root, "test:target-mixed", "mixed"));
    t.owner->mixed.init(t.owner, "mixed", "", nullptr, "");
    // The interface part of the object, not its first byte.
    IAnswerProbe* found = t.owner->mixed.resolve();
    EXPECT_EQ(found, static_cast<IAnswerProbe*>(mixed));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->answer(), 42);
    EXPECT_EQ(t.owner->mixed.getChecked(), found);
}

TEST(Target, SubscriptionsFollowTheBoundName)
{
    TargetTree t;
    CTarget<CObject>& ref = t.owner->any;
    ref.listen("ping", "on-ping");  // recorded before init: nothing subscribed yet
    EXPECT_TRUE(t.owner->listened.isEmpty());
    ASSERT_EQ(takeText(t.owner->setAttribute("target", "first", true)), "");
    ref.init(t.owner, "", "", nullptr, "target");
    // Subscribed under the full name before the target exists.
    EXPECT_TRUE(t.subscribed("first", "ping"));
    ref.listen("pong", "on-ping");  // after init: at once
    EXPECT_TRUE(t.subscribed("first", "pong"));

    ASSERT_EQ(takeText(t.owner->setAttribute("target", "second", true)), "");
    ref.init(t.owner, "", "", nullptr, "target");
    EXPECT_FALSE(t.subscribed("first", "ping"));
    EXPECT_FALSE(t.subscribed("first", "pong"));
    EXPECT_TRUE(t.subscribed("second", "ping"));
    EXPECT_TRUE(t.subscribed("second", "pong"));

    ref.reset();
    EXPECT_TRUE(t.owner->listened.isEmpty());
    LogCapture log;
    EXPECT_EQ(ref.resolve(), nullptr);
    EXPECT_TRUE(log.lines.empty());
}

TEST(Target, NewlyFoundViewIsAskedForAreaUpdatesOnce)
{
    TargetTree t;
    CTarget<CViewProbe>& ref = t.owner->view;
    ref.listen("view-area-update", "on-area");
    ref.init(t.owner, "v", "", nullptr, "");
    EXPECT_TRUE(ref.requestViewAreaUpdates);
    auto* first = static_cast<CViewProbe*>(t.add(t.root, "test:target-view", "v"));
    EXPECT_EQ(ref.resolve(), first);
    EXPECT_EQ(ref.resolve(), first);
    EXPECT_EQ(first->requests, 1);
    first->destroy();
    EXPECT_EQ(ref.resolve(), nullptr);
    auto* second = static_cast<CViewProbe*>(t.add(t.root, "test:target-view", "v"));
    EXPECT_EQ(ref.resolve(), second);
    EXPECT_EQ(second->requests, 1);
}

TEST(Target, UnknownChangeEventIsLoggedAndDropped)
{
    TargetTree t;
    LogCapture log;
    t.owner->any.init(t.owner, "x", "no-such-event", nullptr, "");
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines[0].find("Unknown event 'no-such-event'."), std::string::npos) << log.lines[0];
}
