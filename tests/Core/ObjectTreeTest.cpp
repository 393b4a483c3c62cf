/*
 * Checks the life of an object tree: how children are numbered and named, how destroy takes a tree
 * apart, what addChild leaves behind when it fails, and which lifecycle steps change the state.
 * Each test builds its own TreeRoot, whose destructor destroys the root, so a test that destroys
 * the root itself must set the pointer to null. Tests that use a "test:" tag call
 * registerTestClasses first, since the creators for those tags are registered there.
 */
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dax;
using daxtest::str;
using daxtest::takeText;
using daxtest::TreeRoot;

namespace {

// Records the order of tear-down steps of every object of a test tree.
std::vector<std::string>* gEvents = nullptr;

// Writes one line when uninit starts and one when the destructor runs, but only while gEvents
// points to a list. Trees torn down outside the recorded stretch leave no trace.
class CTracedObject : public CObject {
public:
    void uninit() override
    {
        // Recorded before the base class runs, so the count shows the children still attached at
        // that moment.
        if (gEvents)
            gEvents->push_back("uninit " + str(getFullName()) + " children=" + std::to_string(children.count));
        CObject::uninit();
    }
    ~CTracedObject() override
    {
        // The full name still includes the parents here, as in "free a.c.d", so the object has not
        // yet left its parent when this body runs.
        if (gEvents)
            gEvents->push_back("free " + str(getFullName()));
    }
};

ErrorChain* failingChildAdded(CObject*)
{
    return DAX_NEW_ERROR("@daxstr_Test_onChildAdded_Refused Child refused.");
}

// Its error comes after the child has been attached, so addChild ends with both an error and a
// child.
class CRefusingParent : public CObject {
public:
    ErrorChain* onChildAdded(CObject* child) override { return failingChildAdded(child); }
};

// Plays the part of a creator that got no memory; addChild must turn the null into an error.
CObject* nullCreator()
{
    return nullptr;
}

void registerTestClasses()
{
    // The initialiser of a static local runs once, so several tests can call this function and the
    // tags are registered a single time.
    static bool done = [] {
        static const ClassTable table[] = {
            {"test:traced", &createObjectOfClass<CTracedObject>, &CObject::initClassInfo},
            {"test:refusing", &createObjectOfClass<CRefusingParent>, &CObject::initClassInfo},
            {"test:no-memory", &nullCreator, &CObject::initClassInfo},
            {"", nullptr, nullptr},
        };
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)done;
}

std::vector<std::string> childNames(CObject* parent)
{
    std::vector<std::string> names;
    for (CObject* c : parent->children)
        names.push_back(str(c->getShortName()));
    return names;
}

} // namespace

TEST(ObjectTree, SameNamedChildrenAreNumberedAndGetFullNames)
{
    TreeRoot t;
    CObject* a = t.add(t.root, "core:object", "a");
    for (int i = 0; i < 3; ++i)
        t.add(a, "core:object", "p");
    // The first child has number 0, which is not written out.
    EXPECT_EQ(childNames(a), (std::vector<std::string>{"p", "p#1", "p#2"}));
    EXPECT_EQ(str(a->children[0]->getFullName()), "a.p");
    EXPECT_EQ(str(a->children[1]->getFullName()), "a.p#1");
    EXPECT_EQ(str(a->children[2]->getFullName()), "a.p#2");
    // Children of a root have no leading ".", and the root has no full name.
    EXPECT_EQ(str(a->getFullName()), "a");
    EXPECT_TRUE(t.root->getFullName().isEmpty());
}

TEST(ObjectTree, RequestedNumbersAreKeptWhenFreeElseLargestPlusOne)
{
    TreeRoot t;
    t.add(t.root, "core:object", "x#5");
    t.add(t.root, "core:object", "x");
    t.add(t.root, "core:object", "x");
    // "x#5" gets the 5 it asks for. The next "x" asks for 0, which is free. The last one finds 0
    // taken and gets the largest number plus one, 5 + 1 = 6, not the free 1.
    EXPECT_EQ(childNames(t.root), (std::vector<std::string>{"x#5", "x", "x#6"}));
}

TEST(ObjectTree, FreedNumberIsReusedOnlyWhenAskedFor)
{
    TreeRoot t;
    CObject* p[3];
    for (auto& c : p)
        c = t.add(t.root, "core:object", "p");
    p[1]->destroy();
    // A plain "p" asks for 0, which is taken, so it gets 2 + 1 = 3 and the gap left at 1 is not
    // filled.
    t.add(t.root, "core:object", "p");
    EXPECT_EQ(childNames(t.root), (std::vector<std::string>{"p", "p#2", "p#3"}));
    t.add(t.root, "core:object", "p#1");
    // The explicit "p#1" gets the freed number, but the child goes to the end of the list, not to
    // its old place.
    EXPECT_EQ(childNames(t.root).back(), "p#1");
}

TEST(ObjectTree, NameSuffixThatIsNotANumberAsksForZero)
{
    TreeRoot t;
    t.add(t.root, "core:object", "q#abc");
    t.add(t.root, "core:object", "");
    t.add(t.root, "core:object", "");
    // "#abc" holds no number, so it counts as 0 and the suffix disappears. Empty names are
    // numbered like others, which makes the second one "#1".
    EXPECT_EQ(childNames(t.root), (std::vector<std::string>{"q", "", "#1"}));
}

TEST(ObjectTree, DestroyRunsUninitThenChildrenLastFirstThenLeavesParent)
{
    registerTestClasses();
    TreeRoot t;
    std::vector<std::string> events;
    CObject* a = t.add(t.root, "test:traced", "a");
    t.add(a, "test:traced", "b");
    CObject* c = t.add(a, "test:traced", "c");
    t.add(c, "test:traced", "d");
    gEvents = &events;
    a->destroy();
    // The list is destroyed before the fixture, so a traced object freed after this test's body
    // would otherwise write to a dead list.
    gEvents = nullptr;
    // c was added after b, so it goes first, and its whole subtree is finished before b is
    // touched. The object a is uninitialised first and freed last.
    EXPECT_EQ(events, (std::vector<std::string>{"uninit a children=2", "uninit a.c children=1", "uninit a.c.d children=0",
                                                "free a.c.d", "free a.c", "uninit a.b children=0", "free a.b", "free a"}));
    EXPECT_EQ(t.root->children.count, 0);
    EXPECT_EQ(t.root->findChildByName("a"), nullptr);
}

TEST(ObjectTree, InstanceNumbersComeFromTheTreesServer)
{
    TreeRoot withServer;
    CObject* a = withServer.add(withServer.root, "core:object", "a");
    CObject* b = withServer.add(a, "core:object", "b");
    EXPECT_EQ(withServer.root->instanceNumber, 0);
    EXPECT_EQ(a->instanceNumber, 1);
    EXPECT_EQ(b->instanceNumber, 2);
    EXPECT_EQ(b->notifyServer, withServer.root->notifyServer);
    EXPECT_GT(b->getNotifyServerId(), 0);

    TreeRoot without(false);
    CObject* c = without.add(without.root, "core:object", "c");
    // Without a server there is nothing to count with, so root and child both keep -1.
    EXPECT_EQ(without.root->instanceNumber, -1);
    EXPECT_EQ(c->instanceNumber, -1);
}

TEST(ObjectTree, DestroyingARootFreesItsServerDestroyingAChildDoesNot)
{
    TreeRoot t;
    CNotifyServer* server = t.root->notifyServer;
    // Kept as a number because the server is freed with the root and its pointer must not be used
    // afterwards.
    int32_t id = server->id;
    CObject* a = t.add(t.root, "core:object", "a");
    a->destroy();
    // Still registered: announcing by id reaches the live server.
    CAttrMap args;
    EXPECT_EQ(CNotifyServer::notifyById(id, "x", "y", args), nullptr);
    EXPECT_TRUE(attrMapFind(args, "event-name") == nullptr);  // no sender entry: nothing set
    t.root->destroy();
    // Stops the fixture's destructor from destroying the same root a second time.
    t.root = nullptr;
    EXPECT_EQ(CNotifyServer::notifyById(id, "x", "y", args), nullptr);
}

TEST(ObjectTree, ReadOnlyParentRefusesChildren)
{
    TreeRoot t;
    CObject* a = t.add(t.root, "core:object", "a");
    a->readOnly = true;
    CObject* out = nullptr;
    std::string text = takeText(a->addChild(out, "core:object", "b", false));
    EXPECT_NE(text.find("Error adding child to read-only object."), std::string::npos) << text;
    // The error text also carries the full name of the object that refused.
    EXPECT_NE(text.find("// a"), std::string::npos) << text;
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(a->children.count, 0);
}

TEST(ObjectTree, InitialisedWithoutSharedTreeBecomesReadOnly)
{
    TreeRoot t;
    CObject* a = t.add(t.root, "core:object", "a");
    CObject* shared = sharedTreeRoot();
    setSharedTreeRoot(nullptr);
    ErrorChain* e = a->initChilds();
    // Put back before the checks, so that only the one initChilds call runs without a shared tree.
    setSharedTreeRoot(shared);
    EXPECT_EQ(e, nullptr);
    // The missing shared tree is not reported as an error: the state still advances, and only the
    // flag shows it.
    EXPECT_TRUE(a->readOnly);
    EXPECT_EQ(a->state, ObjectState::kChildrenInitialised);
    CObject* b = t.add(t.root, "core:object", "b");
    EXPECT_EQ(b->initChilds(), nullptr);
    EXPECT_FALSE(b->readOnly);
}

TEST(ObjectTree, UnknownTagMakesPlainObjectWithOneLogLine)
{
    TreeRoot t;
    CObject* a = t.add(t.root, "core:object", "a");
    // Installed after "a" is added, so it sees only the three adds below.
    daxtest::LogCapture log;
    CObject* unknown = t.add(a, "zz:unknown", "u");
    CObject* holder = t.add(a, "template", "t");
    CObject* content = t.add(a, "content", "c");
    // Tags "template" and "content" also give plain objects, but without a log line, so three adds
    // leave one line.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Creating CObject 'u' (tag 'zz:unknown') // a");
    for (CObject* o : {unknown, holder, content}) {
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->eventHandlers, &baseClassInfo().eventMap);
    }
    // The object keeps the tag it was asked for, even though it is a plain CObject.
    EXPECT_EQ(str(unknown->tag), "zz:unknown");
}

TEST(ObjectTree, ChildAddedErrorIsReturnedAndChildStaysAttached)
{
    registerTestClasses();
    TreeRoot t;
    CObject* parent = t.add(t.root, "test:refusing", "parent");
    CObject* out = nullptr;
    std::string text = takeText(parent->addChild(out, "core:object", "kid", false));
    EXPECT_NE(text.find("Child refused."), std::string::npos);
    EXPECT_NE(text.find("// parent"), std::string::npos) << text;
    // The caller gets the child along with the error, and the child stays in the tree under its
    // name.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(parent->findChildByName("kid"), out);
}

TEST(ObjectTree, CreatorWithoutMemoryGivesAnErrorAndNoChild)
{
    registerTestClasses();
    TreeRoot t;
    CObject* out = nullptr;
    std::string text = takeText(t.root->addChild(out, "test:no-memory", "m", false));
    EXPECT_NE(text.find("Unable to create object 'm' (tag 'test:no-memory')."), std::string::npos) << text;
    // Here the failure comes before anything is attached, so the parent is left as it was.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(t.root->children.count, 0);
    EXPECT_EQ(t.root->findChildByName("m"), nullptr);
}

TEST(ObjectTree, ShortNameKeepsNumberSuffix)
{
    TreeRoot t;
    CObject* a = t.add(t.root, "core:object", "a");
    t.add(a, "core:object", "p");
    CObject* p2 = t.add(a, "core:object", "p");
    EXPECT_EQ(str(p2->getShortName()), "p#1");
    EXPECT_TRUE(t.root->getShortName().isEmpty());
}

TEST(ObjectTree, LifecycleStepsSetStateAndApplyInitAttrs)
{
    TreeRoot t;
    CObject* a = t.add(t.root, "core:object", "a");
    CAttrMap initial;
    attrMapFindOrInsertCStr(initial, "colour").setFromText("red");
    a->initAttrs = &initial;
    // The steps run in the order init, createTemplateChildren, initChilds, and each moves the
    // state on. The initial attributes can already be read after init.
    ASSERT_EQ(a->init(), nullptr);
    EXPECT_EQ(a->state, ObjectState::kInitialised);
    EXPECT_EQ(str(a->getAttrString("colour")), "red");
    ASSERT_EQ(a->createTemplateChildren(), nullptr);
    EXPECT_EQ(a->state, ObjectState::kTemplateChildrenCreated);
    ASSERT_EQ(a->initChilds(), nullptr);
    EXPECT_EQ(a->state, ObjectState::kChildrenInitialised);
    // The object only points to the local map, which is destroyed before the fixture tears the
    // tree down, so the pointer is cleared first.
    a->initAttrs = nullptr;
}

// A release request names its object by text: only objects below the
// receiver may be destroyed by it.
TEST(ObjectTree, ReleaseChildBridgedDestroysOnlyStrictDescendants)
{
    TreeRoot t;
    CObject* a = t.add(t.root, "core:object", "a");
    CObject* b = t.add(a, "core:object", "b");
    CObject* c = t.add(b, "core:object", "c");
    struct Case {
        const char* sender;
        bool destroyed;
    };
    // Seen from the receiver a.b, these are its parent, a request without a sender, the receiver
    // itself and a name that does not exist. All are refused without an error, so the tree is
    // checked after each one.
    for (Case k : {Case{"a", false}, Case{"", false}, Case{"a.b", false}, Case{"zz", false}}) {
        CAttrMap args;
        // The empty case leaves the "sender" entry out altogether.
        if (*k.sender)
            attrMapFindOrInsertCStr(args, "sender").setFromText(k.sender);
        EXPECT_EQ(b->runEventWithArgs("release-child-bridged", args), nullptr) << k.sender;
        EXPECT_EQ(t.root->findObject("a.b.c"), c) << k.sender;
        EXPECT_EQ(t.root->findObject("a.b"), b) << k.sender;
        EXPECT_EQ(t.root->findObject("a"), a) << k.sender;
    }
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "sender").setFromText("a.b.c");
    EXPECT_EQ(b->runEventWithArgs("release-child-bridged", args), nullptr);
    EXPECT_EQ(t.root->findObject("a.b.c"), nullptr);
    EXPECT_EQ(b->children.count, 0);
}

// The same shape as bench/object_tree.cpp; under the sanitizer build this
// checks that a large tree leaves nothing behind.
TEST(ObjectTree, LargeTreeIsBuiltFoundByPathAndDestroyed)
{
    TreeRoot t;
    constexpr int kGroups = 100, kItems = 999;
    std::vector<CObject*> made;
    for (int g = 0; g < kGroups; ++g) {
        CObject* group = t.add(t.root, "core:object", "g");
        made.push_back(group);
        for (int i = 0; i < kItems; ++i)
            made.push_back(t.add(group, "core:object", "item"));
    }
    // 100 groups with 999 items each make 100 * (1 + 999) = 100000 objects.
    ASSERT_EQ(made.size(), 100000u);
    // ASSERT stops at the first object not found, where EXPECT could print a message for each of
    // the 100000.
    for (CObject* o : made)
        ASSERT_EQ(t.root->findObject(o->getFullName()), o) << str(o->getFullName());
    // Numbers start at 0, so the hundredth group is g#99 and its last item is item#998.
    EXPECT_EQ(str(made.back()->getFullName()), "g#99.item#998");
    t.root->destroy();
    t.root = nullptr;
}
