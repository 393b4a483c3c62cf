// Object handles: an object found again while it lives, nothing once it is
// gone or another object took its name.
#include "Core/Objects/ObjectHandle.h"
#include "Core/ObjectTestSupport.h"

#include <gtest/gtest.h>

using namespace dax;
using daxtest::str;
using daxtest::TreeRoot;

TEST(ObjectHandle, FindsItsObjectOnlyWhileItLives)
{
    TreeRoot t;
    CObject* a = t.add(t.root, "core:object", "a");
    CObject* b = t.add(a, "core:object", "b");
    ASSERT_NE(b, nullptr);
    const ObjectHandle handle(b);
    EXPECT_EQ(handle.resolve(t.root), b);
    EXPECT_EQ(handle.resolve(b), b) << "any object of the tree finds it";
    EXPECT_TRUE(handle.names(b));
    EXPECT_FALSE(handle.names(a));
    EXPECT_EQ(str(handle.name()), str(b->getFullName()));

    b->destroy();
    EXPECT_EQ(handle.resolve(t.root), nullptr);
    // A new object under the old name is another object.
    CObject* again = t.add(a, "core:object", "b");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getFullName(), handle.name());
    EXPECT_EQ(handle.resolve(t.root), nullptr);
    EXPECT_FALSE(handle.names(again));

    ObjectHandle none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.resolve(t.root), nullptr);
    EXPECT_TRUE(none.names(nullptr));
    ObjectHandle cleared(again);
    cleared.clear();
    EXPECT_TRUE(cleared.isEmpty());
}
