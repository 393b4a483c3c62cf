/*
 * Checks how path texts lead through an object tree, either to an object or to a full name.
 * PathTree builds one small tree in its constructor, and tables of start object, path and expected
 * result are run against it. The find calls give null for a path that leads nowhere, while
 * resolveObjectPath gives the name an object there would get. The shared-prefix test takes the
 * shared root away for a moment and has to put it back.
 */
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

using namespace dax;
using daxtest::str;
using daxtest::TreeRoot;

namespace {

// root
//   a
//     b
//       c
//     name, name#1, name#4
//   ab
struct PathTree : TreeRoot {
    PathTree()
    {
        a = add(root, "core:object", "a");
        b = add(a, "core:object", "b");
        c = add(b, "core:object", "c");
        // The order of these three adds fixes the numbers: the first gets 0, which is not written,
        // the second gets 1, and the third asks for 4 and keeps it. Numbers 2 and 3 stay unused,
        // which the "name#2" case relies on.
        name0 = add(a, "core:object", "name");
        name1 = add(a, "core:object", "name");
        name4 = add(a, "core:object", "name#4");
        ab = add(root, "core:object", "ab");
    }
    CObject *a, *b, *c, *name0, *name1, *name4, *ab;
};

} // namespace

TEST(ObjectPath, ChildByNameAndNumber)
{
    PathTree t;
    // A bare "name#" gives the highest number here, name#4, while "name" without "#" means number
    // 0.
    struct Case {
        const char* name;
        CObject* expected;
    } cases[] = {
        {"name#", t.name4}, {"name", t.name0}, {"name#1", t.name1}, {"name#4", t.name4},
        {"name#2", nullptr}, {"name#x", nullptr}, {"nope", nullptr}, {"b", t.b},
    };
    for (const Case& k : cases)
        EXPECT_EQ(t.a->findChildByName(k.name), k.expected) << k.name;
}

TEST(ObjectPath, FindObjectForms)
{
    PathTree t;
    struct Case {
        CObject* from;
        const char* path;
        CObject* expected;
    } cases[] = {
        {t.c, "", nullptr},
        {t.root, "^", nullptr},       // a root has no parent
        {t.c, "^", t.b},
        {t.c, "^^", t.a},
        {t.c, "^^.name#", t.name4},   // a name after "^" and "."
        {t.c, "^^name#1", t.name1},   // a name right after "^"
        {t.c, "a.b", t.b},            // absolute: from the root, not from c
        {t.c, "/a.b.c", t.c},
        {t.c, "b", nullptr},          // not a child of the root
        {t.a, ".b.c", t.b->findChildByName("c")},
        {t.a, ".", t.a},
        {t.a, "..b", t.b},            // empty names are skipped
        {t.c, "a.zz.c", nullptr},
        {t.a, "/a/b", nullptr},       // "/" after the start is part of a name
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.from->findObject(k.path), k.expected) << str(k.from->getFullName()) << " : " << k.path;
}

TEST(ObjectPath, SharedPrefixStartsAtTheSharedRoot)
{
    PathTree t;
    CObject* shared = sharedTreeRoot();
    ASSERT_NE(shared, nullptr);
    CObject* project = t.add(shared, "core:object", "project");
    EXPECT_EQ(t.c->findObject("shared::"), shared);
    EXPECT_EQ(t.c->findObject("shared::project"), project);
    // The resolved name is counted from the shared root and no longer carries the "shared::"
    // prefix.
    EXPECT_EQ(str(t.c->resolveObjectPath("shared::project")), "project");
    EXPECT_EQ(str(t.c->resolveObjectPath("shared::later.x")), "later.x");
    project->destroy();
    setSharedTreeRoot(nullptr);
    EXPECT_EQ(t.c->findObject("shared::project"), nullptr);
    EXPECT_EQ(str(t.c->resolveObjectPath("shared::project")), "");
    // Put back for the tests that follow: without a shared root, initChilds makes an object
    // read-only.
    setSharedTreeRoot(shared);
}

TEST(ObjectPath, ResolveGivesTheFullNameAnObjectHasOrWouldGet)
{
    PathTree t;
    // For ".^/ab" the walk stays at c, goes up to b, jumps to the root and ends at ab.
    struct Case {
        CObject* from;
        const char* path;
        const char* expected;
    } cases[] = {
        {t.c, "", ""},
        {t.c, "a.x.y", "a.x.y"},      // only a exists
        {t.c, "x", "x"},              // no leading "." under the root
        {t.c, "a.b.c", "a.b.c"},
        {t.a, ".x", "a.x"},
        {t.a, ".b", "a.b"},
        {t.a, ".", "a"},
        {t.c, "^", "a.b"},
        {t.c, "^^.q", "a.q"},
        {t.root, "^", ""},            // no parent
        {t.c, "/a.b", "a.b"},
        {t.c, ".^/ab", "ab"},         // "/" anywhere jumps back to the root
        {t.a, "a.b.", ""},            // empty last segment
        {t.a, "b.", "b."},            // no child b under the root: the rest as written
        {t.a, ".name#", "a.name#4"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(str(k.from->resolveObjectPath(k.path)), k.expected) << str(k.from->getFullName()) << " : " << k.path;
    EXPECT_EQ(str(t.c->getPathFullName("^")), "a.b");
    // Unlike resolveObjectPath, this gives no name for an object that does not exist.
    EXPECT_EQ(str(t.c->getPathFullName("a.nope")), "");
}

TEST(ObjectPath, IsInsideAndIsAtOrInside)
{
    TreeRoot t;
    CObject* a = t.add(t.root, "core:object", "a");
    CObject* b = t.add(a, "core:object", "b");
    CObject* c = t.add(b, "core:object", "c");
    // The name "a.bc" begins with the text "a.b", so a plain prefix comparison would wrongly count
    // this sibling as inside.
    CObject* bc = t.add(a, "core:object", "bc");
    EXPECT_TRUE(c->isInside("a.b"));
    EXPECT_FALSE(bc->isInside("a.b"));
    EXPECT_FALSE(b->isInside("a.b"));
    EXPECT_TRUE(b->isAtOrInside("a.b"));
    EXPECT_TRUE(c->isAtOrInside("a.b"));
    EXPECT_FALSE(bc->isAtOrInside("a.b"));
    EXPECT_TRUE(b->isInside(""));
    EXPECT_TRUE(b->isAtOrInside(""));
}
