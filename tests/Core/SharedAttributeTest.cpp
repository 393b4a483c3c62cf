// Shared attributes: an attribute bound to an application-data item of the
// process-wide stores, loaded at initialisation and reloaded in every bound
// object (through its tree's event bridge) whenever any of them saves it.
#include "Core/App/AppData.h"
#include "Core/Objects/SharedAttribute.h"
#include "Core/App/Startup.h"
#include "ObjectTestSupport.h"
#include "Platform/MainLoop.h"
#include "UI/Window/UIEventBridge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace dax;
using daxtest::str;
using daxtest::takeText;
using daxtest::TreeRoot;

namespace {

// The process-wide stores find their folders once: point them at a folder
// of this test program before the first use.
class SharedAttributeTest : public ::testing::Test {
protected:
    // Points XDG_CONFIG_HOME at a fresh temporary folder before any test body runs. The stores
    // look their folder up only once, so setting the variable inside a test could come too late
    // and write into the user's real configuration.
    static void SetUpTestSuite()
    {
        // The lambda runs once per process. mkdtemp replaces the XXXXXX in place, so the name has
        // to be a writable array and not a string literal.
        static std::string folder = [] {
            char name[] = "/tmp/daxtest-shared-XXXXXX";
            return std::string(mkdtemp(name));
        }();
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        s_folder = folder;
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        // The error_code overload does not throw, so a folder that cannot be removed does not fail
        // the suite.
        std::filesystem::remove_all(s_folder, ec);
        unsetenv("XDG_CONFIG_HOME");
    }
    static std::string s_folder;
};

std::string SharedAttributeTest::s_folder;

// A window-like tree: root -> ui (the standard event bridge) -> settings.
struct Window : TreeRoot {
    Window()
    {
        // The test's own thread acts as the loop thread, because it is the one that later calls
        // runUntilIdle.
        platform::mainLoop().setLoopThread();
        ui = add(root, "ui:ui-event-bridge", "ui");
        settings = add(ui, "core:object", "settings");
    }
    // This body runs before the TreeRoot destructor, so reloads still queued are delivered while
    // the tree is whole.
    ~Window() { platform::mainLoop().runUntilIdle(); }

    // Creates a shared attribute from the four settings passed as creation attributes. Each call
    // overwrites error, with an empty text on success, so check it before the next call. The
    // result stays null if createChild sets nothing.
    CSharedAttribute* make(CObject* parent, const char* name, const char* storage, const char* attribute,
                           const char* def, const char* dataName = "")
    {
        CAttrMap attrs;
        attrMapFindOrInsertCStr(attrs, "storage-type").setFromText(storage);
        attrMapFindOrInsertCStr(attrs, "attribute").setFromText(attribute);
        attrMapFindOrInsertCStr(attrs, "def-value").setFromText(def);
        attrMapFindOrInsertCStr(attrs, "data-name").setFromText(dataName);
        CSharedAttribute* out = nullptr;
        error = takeText(parent->createChild(out, "core:shared-attribute", name, false, nullptr, &attrs));
        return out;
    }
    CObject* ui;
    CObject* settings;
    std::string error;
};

std::string value(CObject* o, const char* name)
{
    return str(o->getAttrString(name));
}

} // namespace

TEST_F(SharedAttributeTest, DefaultFirstThenEverySaveReachesEveryBoundObject)
{
    Window a, b;
    CSharedAttribute* first = a.make(a.settings, "drag-precision", "global", "drag-precision", "0.5");
    ASSERT_EQ(a.error, "");
    CSharedAttribute* second = b.make(b.settings, "drag-precision", "global", "drag-precision", "0.5");
    ASSERT_EQ(b.error, "");
    // An empty data name means the object's short name.
    EXPECT_EQ(str(first->getFullName()), "ui.settings.drag-precision");
    EXPECT_EQ(str(first->dataName), "drag-precision");
    EXPECT_EQ(first->store, &appDataGlobal());
    EXPECT_EQ(value(first, "drag-precision"), "0.5");

    // Only the store has the new value for the second object at this point; its own attribute
    // changes when the loop runs the queued reload.
    ASSERT_EQ(takeText(first->storeValue("0.6")), "");
    // The reload waits for the bridge's thread.
    EXPECT_EQ(value(second, "drag-precision"), "0.5");
    platform::mainLoop().runUntilIdle();
    EXPECT_EQ(value(first, "drag-precision"), "0.6");
    EXPECT_EQ(value(second, "drag-precision"), "0.6");

    // A new object finds the stored item, not its default.
    CSharedAttribute* third = b.make(b.settings, "late", "global", "value", "x", "drag-precision");
    // The data name alone ties an object to an item: this one has another short name and another
    // attribute, yet reads 0.6 and ignores its default "x".
    EXPECT_EQ(value(third, "value"), "0.6");
}

TEST_F(SharedAttributeTest, StoresAreChosenByExactStorageType)
{
    Window w;
    // Both objects use the same item name, so only the store tells them apart. The stores outlive
    // each test, so every test here uses item names of its own; a value left by another test would
    // hide the defaults.
    CSharedAttribute* local = w.make(w.settings, "l", "local", "v", "local-default", "same-item");
    CSharedAttribute* group = w.make(w.settings, "g", "group", "v", "group-default", "same-item");
    ASSERT_TRUE(local && group);
    EXPECT_EQ(local->store, &appDataLocal());
    EXPECT_EQ(group->store, &appDataGroup());
    ASSERT_EQ(takeText(local->storeValue("changed")), "");
    platform::mainLoop().runUntilIdle();
    EXPECT_EQ(value(local, "v"), "changed");
    EXPECT_EQ(value(group, "v"), "group-default");

    // The match is case-sensitive and an empty storage type does not fall back to a default. The
    // last case has a valid storage type, so that it fails on the missing attribute name instead.
    struct Case {
        const char* storage;
        const char* attribute;
        const char* message;
    } cases[] = {
        {"Global", "v", "Invalid storage type \"Global\" specified."},
        {"", "v", "Invalid storage type \"\" specified."},
        {"global", "", "No attached attribute name specified."},
    };
    for (const Case& c : cases) {
        w.make(w.settings, "bad", c.storage, c.attribute, "");
        EXPECT_NE(w.error.find(c.message), std::string::npos) << c.storage << ": " << w.error;
    }
}

TEST_F(SharedAttributeTest, DestroyedOrBridgelessObjectsAreNotReloaded)
{
    Window w;
    CSharedAttribute* kept = w.make(w.settings, "kept", "global", "v", "1", "gone-item");
    CSharedAttribute* gone = w.make(w.settings, "gone", "global", "v", "1", "gone-item");
    const CString item("gone-item");
    // The key is derived from the item name, so both objects listen under the same key and count
    // as two listeners.
    const int64_t key = appDataGlobal().getListenerKey(&item);
    EXPECT_EQ(appDataGlobal().listenerCount(key), 2);
    // Destroying an object must take its listener out at once, or the next save would announce to
    // an object that is gone.
    gone->destroy();
    EXPECT_EQ(appDataGlobal().listenerCount(key), 1);

    // A tree without an event bridge drops the announcements.
    TreeRoot plain;
    // The helper of w is used, but the parent is the root of the plain tree, so no bridge stands
    // above this object. It starts from its default "1" because nothing has been saved under
    // gone-item yet.
    CSharedAttribute* lonely = w.make(plain.root, "lonely", "global", "v", "1", "gone-item");
    ASSERT_NE(lonely, nullptr);
    ASSERT_EQ(takeText(kept->storeValue("2")), "");
    platform::mainLoop().runUntilIdle();
    EXPECT_EQ(value(kept, "v"), "2");
    EXPECT_EQ(value(lonely, "v"), "1");
}
