// Object references: lookup with a class test, answers kept only while the
// name and the trees' shape hold, the change event, subscriptions that
// follow the name, and the log lines of missing targets.
#include "Core/Objects/Target.h"
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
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
    // Returning null reports no error to whoever raised the event.
    ErrorChain* onRequest()
    {
        ++requests;
        return nullptr;
    }
    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        // The event is raised by name when a reference finds the view, so this string has to match
        // the one the reference sends.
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

// The interface is the second base, so its part of the object lies at another address than the
// CObject part. A lookup that merely reinterpreted the object pointer would call through the wrong
// table.
class CMixedProbe : public CObject, public IAnswerProbe {
public:
    int answer() override { return 42; }
    static void initClassInfo(CClassInfo& info) { CObject::initClassInfo(info); }
};

// Owns one reference for each kind of target: a plain object, a class with its own event, and an
// interface. Only on-change counts its calls. The other two events share a handler that does
// nothing, as the tests look at which subscriptions exist and not at their delivery.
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
    // The initialiser of a static local runs once, so the classes are registered a single time
    // however many trees are built.
    static bool done = [] {
        daxtest::ensureRegistry();
        // The row with an empty tag and null functions closes the table.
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
        // Registration has to come before the add below, which creates the owner from its class
        // tag.
        registerProbes();
        owner = static_cast<COwnerProbe*>(add(root, "test:target-owner", "owner"));
    }
    // Whether the owner holds a subscription to event of sender.
    bool subscribed(const char* sender, const char* event)
    {
        // Subscriptions are kept by sender name first and by event second. A sender without
        // subscriptions has no node, so the node is tested before its events are searched.
        ListenedMap::Node* s = owner->listened.find(CString(sender));
        return s && s->value.find(CString(event));
    }
    COwnerProbe* owner;
};

} // namespace

TEST(Target, UnboundReferenceFindsNothingAndSaysSoOnlyWhenChecked)
{
    TargetTree t;
    // This reference was not given an owner or a name. Both ways of asking return null, but
    // resolve stays silent while getChecked logs two lines.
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
    // The arguments used here are the owner, a fixed name, the change event and, last, the
    // attribute that supplies the name. Once an attribute is given it decides alone: the owner
    // lacks it, so the name is empty and "fallback" is not used.
    t.owner->any.init(t.owner, "fallback", "", nullptr, "target");
    // Makes a failed lookup write to the log, with the attribute and the owner named in it.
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
    // The count can be followed step by step: init makes it 1, and null after null adds nothing.
    // Finding the first object makes it 2, losing it 3, and finding the second 4.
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
    // The null answer in between makes this a change even if the new object happens to lie at the
    // address of the old one.
    EXPECT_EQ(ref.resolve(), second);
    EXPECT_EQ(t.owner->changes, 4);
}

TEST(Target, ObjectOfAnotherClassCountsAsNotFound)
{
    TargetTree t;
    t.add(t.root, "core:object", "plain");
    // The name leads to an object, but not to one of the wanted class, so the reference answers
    // null instead of a wrongly typed pointer.
    t.owner->view.init(t.owner, "plain", "", nullptr, "");
    EXPECT_EQ(t.owner->view.resolve(), nullptr);
    CObject* view = t.add(t.root, "test:target-view", "view");
    // A second init binds the same reference to a new name.
    t.owner->view.init(t.owner, "view", "", nullptr, "");
    EXPECT_EQ(t.owner->view.resolve(), view);
}

TEST(Target, AnInterfaceIsReachedThroughTheObjectThatMixesItIn)
{
    TargetTree t;
    t.add(t.root, "core:object", "plain");
    t.owner->mixed.init(t.owner, "plain", "", nullptr, "");
    EXPECT_EQ(t.owner->mixed.resolve(), nullptr);
    // The reference must deliver the interface part of this object, so the concrete type is kept
    // here to work out the expected address.
    auto* mixed = static_cast<CMixedProbe*>(t.add(t.root, "test:target-mixed", "mixed"));
    t.owner->mixed.init(t.owner, "mixed", "", nullptr, "");
    // The interface part of the object, not its first byte.
    IAnswerProbe* found = t.owner->mixed.resolve();
    EXPECT_EQ(found, static_cast<IAnswerProbe*>(mixed));
    // Stops the test before the call below would go through a null pointer.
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
    // The new init reads the attribute again, cancels what was subscribed under "first" and
    // subscribes the recorded events under "second". That covers both the one recorded before the
    // first init and the one added after it.
    ref.init(t.owner, "", "", nullptr, "target");
    EXPECT_FALSE(t.subscribed("first", "ping"));
    EXPECT_FALSE(t.subscribed("first", "pong"));
    EXPECT_TRUE(t.subscribed("second", "ping"));
    EXPECT_TRUE(t.subscribed("second", "pong"));

    // Cancels the subscriptions and unbinds the name, so the lookup below gives null without a log
    // line.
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
    // Listening for this event is what leads to the request: the flag is set once init is done,
    // and the view is asked when it is found.
    ref.listen("view-area-update", "on-area");
    ref.init(t.owner, "v", "", nullptr, "");
    EXPECT_TRUE(ref.requestViewAreaUpdates);
    auto* first = static_cast<CViewProbe*>(t.add(t.root, "test:target-view", "v"));
    EXPECT_EQ(ref.resolve(), first);
    EXPECT_EQ(ref.resolve(), first);
    // Two lookups gave the same view, so it was asked once. Asking on each lookup would make this
    // 2.
    EXPECT_EQ(first->requests, 1);
    first->destroy();
    EXPECT_EQ(ref.resolve(), nullptr);
    auto* second = static_cast<CViewProbe*>(t.add(t.root, "test:target-view", "v"));
    EXPECT_EQ(ref.resolve(), second);
    // The request belongs to the view and not to the reference, so the replacement must be asked
    // as well.
    EXPECT_EQ(second->requests, 1);
}

TEST(Target, UnknownChangeEventIsLoggedAndDropped)
{
    TargetTree t;
    // The capture has to start before init, since the unknown event is reported during init and
    // not at the first lookup.
    LogCapture log;
    t.owner->any.init(t.owner, "x", "no-such-event", nullptr, "");
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines[0].find("Unknown event 'no-such-event'."), std::string::npos) << log.lines[0];
}

namespace {

// A reference to a view probe, resolved (and its answer kept) before each
// change of the tree or of the name.
struct KeptTree : TargetTree {
    // The body of a destructor runs before the members are destroyed, so the old shared root is
    // back in place before the trees in "shared" are freed.
    ~KeptTree()
    {
        if (sharedReplaced)
            setSharedTreeRoot(previousShared);
    }
    // Takes the name before the class tag, the reverse of the base method, so that the tag can
    // default to the view probe. It hides the base method, which is why calls to that one are
    // qualified.
    CObject* add(CObject* parent, const char* name, const char* tag = "test:target-view")
    {
        return TargetTree::add(parent, tag, name);
    }
    CObject* add(const char* name, const char* tag = "test:target-view") { return add(root, name, tag); }
    CObject* find(const char* path) { return root->findObject(CString(path)); }
    // A shared tree with one probe "s", installed as the shared root.
    CObject* shareTree(int i)
    {
        // Only the first call remembers the root that was there before. A second call would
        // otherwise store this fixture's own first tree and restore it as it dies.
        if (!sharedReplaced)
            previousShared = sharedTreeRoot();
        sharedReplaced = true;
        // Each tree has its own slot, so the first one stays alive when the second is installed.
        // The old target still exists then, and only the change of root can make the kept answer
        // wrong.
        shared[i] = std::make_unique<TreeRoot>();
        CObject* s = TargetTree::add(shared[i]->root, "test:target-view", "s");
        setSharedTreeRoot(shared[i]->root);
        return s;
    }
    std::unique_ptr<TreeRoot> shared[2];
    CObject* previousShared = nullptr;
    // A separate flag is needed because the previous root may itself be null and must still be put
    // back.
    bool sharedReplaced = false;
};

// One way in which a kept answer goes out of date. Both functions return the object that the
// reference should give after they have run, or null for none.
struct KeptCase {
    const char* name;
    const char* path; // set as the owner's "target" attribute
    std::function<CObject*(KeptTree&)> before; // builds the tree; the first answer
    std::function<CObject*(KeptTree&)> change; // changes it; the answer after
};

} // namespace

TEST(Target, AKeptAnswerIsDroppedOnEveryKindOfChange)
{
    const KeptCase cases[] = {
        {"a child attached where the path led nowhere", "^fresh", [](KeptTree&) { return nullptr; },
            [](KeptTree& t) { return t.add("fresh"); }},
        {"a child attached below the target", "^box.inner", [](KeptTree& t) { t.add("box"); return nullptr; },
            [](KeptTree& t) { return t.add(t.find("box"), "inner"); }},
        {"the target destroyed", "^old", [](KeptTree& t) { return t.add("old"); },
            [](KeptTree& t) {
                t.find("old")->destroy();
                return nullptr;
            }},
        {"the target's parent destroyed", "^box.inner",
            [](KeptTree& t) { return t.add(t.add("box"), "inner"); },
            [](KeptTree& t) {
                // Destroying the parent takes the target with it, so watching only the target's
                // own place under its parent would not be enough.
                t.find("box")->destroy();
                return nullptr;
            }},
        {"the target replaced by one of its name", "^old", [](KeptTree& t) { return t.add("old"); },
            [](KeptTree& t) {
                // The path reads the same before and after, so comparing names alone would keep a
                // pointer to the destroyed object.
                t.find("old")->destroy();
                t.add("spacer");
                return t.add("old");
            }},
        {"the target detached from its parent", "^loose", [](KeptTree& t) { return t.add("loose"); },
            [](KeptTree& t) {
                // The pointer is fetched first because the path stops finding the object once it
                // is detached. With no parent left to free it, the test destroys it itself.
                CObject* loose = t.find("loose");
                loose->detachFromParent();
                loose->destroy();
                return nullptr;
            }},
        {"a later instance for the last-instance form", "^item#", [](KeptTree& t) { return t.add("item"); },
            [](KeptTree& t) { return t.add("item"); }},
        {"the first instance removed: the name goes to the next", "^item",
            [](KeptTree& t) {
                // When two objects share a name, the plain name means the one added first.
                CObject* first = t.add("item");
                t.add("item");
                return first;
            },
            [](KeptTree& t) {
                t.find("item")->destroy();
                return t.find("item#1");
            }},
        {"an object of the class replacing one of another", "^v", [](KeptTree& t) {
             // The name is found, but the class test fails. That null is an answer that can be
             // kept too, and it has to be dropped when the object is replaced.
             t.add("v", "core:object");
             return nullptr;
         },
            [](KeptTree& t) {
                t.find("v")->destroy();
                return t.add("v");
            }},
        {"the naming attribute changed", "^a",
            [](KeptTree& t) {
                // Both objects exist before the first lookup, so the shape of the tree stays the
                // same and only the attribute's text changes.
                t.add("b");
                return t.add("a");
            },
            [](KeptTree& t) {
                EXPECT_EQ(takeText(t.owner->setAttribute("target", "^b", true)), "");
                return t.find("b");
            }},
        {"the naming attribute emptied", "^a", [](KeptTree& t) { return t.add("a"); },
            [](KeptTree& t) {
                EXPECT_EQ(takeText(t.owner->setAttribute("target", "", true)), "");
                return nullptr;
            }},
        {"the naming attribute set as a number", "^a",
            [](KeptTree& t) {
                // The attribute is later set to the integer 7, which reads as the name "7", so an
                // object of that name must be waiting.
                t.add("7");
                return t.add("a");
            },
            [](KeptTree& t) {
                EXPECT_EQ(takeText(t.owner->setAttrInt(CString("target"), 7, true)), "");
                return t.find("7");
            }},
        {"the shared root replaced", "shared::s", [](KeptTree& t) { return t.shareTree(0); },
            [](KeptTree& t) { return t.shareTree(1); }},
    };
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a tree of its own, so nothing is carried over from the case before.
        KeptTree t;
        CTarget<CViewProbe>& ref = t.owner->view;
        ASSERT_EQ(takeText(t.owner->setAttribute("target", c.path, true)), "");
        ref.init(t.owner, "", "", nullptr, "target");
        // The tree is built after init, so the reference has to notice these objects as well.
        CObject* first = c.before(t);
        // Each answer is asked for twice: the first call does the lookup, and the second, with
        // nothing changed in between, may use the kept answer. Both must agree, for null as well
        // as for an object.
        EXPECT_EQ(ref.resolve(), first);
        EXPECT_EQ(ref.resolve(), first);
        CObject* after = c.change(t);
        EXPECT_EQ(ref.resolve(), after);
        EXPECT_EQ(ref.resolve(), after);
    }
}

TEST(Target, ANamingAttributeMadeAfterALookUpIsFollowed)
{
    KeptTree t;
    CObject* there = t.add("there");
    CTarget<CViewProbe>& ref = t.owner->view;
    // The owner has no "target" attribute yet, so the reference starts with an empty name although
    // the object is already in the tree.
    ref.init(t.owner, "", "", nullptr, "target");
    EXPECT_EQ(ref.resolve(), nullptr);
    EXPECT_EQ(ref.resolve(), nullptr);
    // Another attribute made meanwhile names nothing.
    ASSERT_EQ(takeText(t.owner->setAttribute("other", "^there", true)), "");
    EXPECT_EQ(ref.resolve(), nullptr);
    EXPECT_EQ(ref.resolve(), nullptr);
    // The naming one is followed once it exists, before its change is handled.
    ASSERT_EQ(takeText(t.owner->setAttribute("target", "^there", false)), "");
    // There was no new init and no change to the tree since the last lookup, so the new attribute
    // alone must end the kept null.
    EXPECT_EQ(ref.resolve(), there);
}

TEST(Target, AnotherThreadGetsTheCurrentAnswerAndKeepsNone)
{
    // Render threads resolve while the binding thread waits for them; they
    // look up afresh after a change and leave the kept answer to it.
    KeptTree t;
    CTarget<CViewProbe>& ref = t.owner->view;
    ref.init(t.owner, "^v", "", nullptr, "");
    CObject* first = t.add("v");
    // The main thread now keeps the first object, which is destroyed right after this.
    EXPECT_EQ(ref.resolve(), first);
    first->destroy();
    CObject* second = t.add("v");
    CViewProbe* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = ref.resolve(); });
    // Joining before going on means the two threads do not resolve at the same time, and it makes
    // the written result visible here.
    a.join();
    // The answer kept by the main thread is out of date at this point, so the other thread must
    // not hand it out.
    EXPECT_EQ(seen[0], second);
    second->destroy();
    CObject* third = t.add("v");
    std::thread b([&] { seen[1] = ref.resolve(); });
    b.join();
    // If the first thread had left its answer behind, this one could return the destroyed second
    // object.
    EXPECT_EQ(seen[1], third);
    // The main thread last resolved two replacements ago and must now reach the third object by
    // itself.
    EXPECT_EQ(ref.resolve(), third);
}
