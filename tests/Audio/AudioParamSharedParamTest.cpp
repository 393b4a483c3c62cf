/*
 * Checks how parameters in separate instances share one value through a named item in an app data
 * store. Each sharing test joins a parameter to an item with CAudioParamSharedParam::start,
 * changes one parameter, then looks at the other instances or at the item itself. A change travels
 * from the parameter to the store, and the store's notification makes the other instances load it.
 * Text and raw items, unreadable content, faulty definitions and two threads writing at once are
 * covered as well.
 */
#include "Audio/AudioParamSharedParam.h"
#include "Audio/AudioParamSharedStorage.h"
#include "Audio/Decibels.h"
#include "Core/App/AppData.h"
#include "Core/Streams/Bundle.h"
#include "ParamFilterTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>

using namespace dax;
using daxtest::ParamInstance;
using daxtest::TempFolder;
using daxtest::valuesOf;

namespace {

// Every test has its own preferences folder; the stores are made afresh.
class SharedParamTest : public ::testing::Test {
protected:
    // Runs before the test body creates its CAppDataLocal, so the store's files land below this
    // test's own folder.
    void SetUp() override
    {
        // The old value is copied into a string because setenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = getenv("XDG_CONFIG_HOME"))
            oldXdg_ = old;
        setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
        oldBundle_ = bundleFolder;
        bundleFolder = emptyString;
    }
    void TearDown() override
    {
        // An unset variable is not the same as an empty one, so the optional decides between
        // restoring and unsetting.
        if (oldXdg_)
            setenv("XDG_CONFIG_HOME", oldXdg_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        bundleFolder = oldBundle_;
    }

    // A float parameter "meter-rmstime" (ms, 1 to 1000, default 300) and its
    // shared form, in one instance.
    struct Instance {
        // Members are destroyed in reverse order: shared goes first, while the collector and the
        // parameter in inst still exist.
        ParamInstance inst;
        CAudioParam* param = nullptr;
        CAudioParamSharedParam shared;
        Instance(CAppData& store)
        {
            // The parameter is defined before start runs, so the sharing object meets it with its
            // default of 300 already in place.
            param = inst.param("plugin.meter-rmstime", {"real"}, {1}, {1000}, "300");
            shared.start(inst.collector, "plugin.meter-rmstime", &store, "integration-time");
        }
    };

    // Fixture members outlive both the test body and TearDown, so the folder is still there while
    // the stores are in use.
    TempFolder root;

private:
    // Holds no value when the variable was not set before the test.
    std::optional<std::string> oldXdg_;
    CString oldBundle_;
};

} // namespace

TEST_F(SharedParamTest, AChangeReachesTheOtherInstanceAndSurvivesAReload)
{
    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    {
        Instance one(store), two(store);
        // No item yet: both keep the default.
        EXPECT_EQ(valuesOf(one.param), std::vector<double>{300});
        EXPECT_EQ(valuesOf(two.param), std::vector<double>{300});
        // Joining the item must not write the default: a file here would mean that merely opening
        // an instance stores 300.
        EXPECT_FALSE(std::filesystem::exists(root / "cfg/Daxmoor/Audio Plug-Ins/Varnelle/integration-time"));

        // The arguments start with the group and end with the value. No lock is passed, so the
        // save and the other instance's load are done before setValue returns.
        one.param->setValue(0, nullptr, nullptr, 125);
        EXPECT_EQ(valuesOf(two.param), std::vector<double>{125});
        EXPECT_TRUE(std::filesystem::exists(root / "cfg/Daxmoor/Audio Plug-Ins/Varnelle/integration-time"));
        // The same in the other direction: an instance that has loaded a value can still publish
        // its own.
        two.param->setValue(0, nullptr, nullptr, 40);
        EXPECT_EQ(valuesOf(one.param), std::vector<double>{40});

        // Other groups stay per instance.
        one.param->setValue(1, nullptr, nullptr, 7);
        // Writing group 1 gave the first instance a second group; the other still has only group
        // 0.
        EXPECT_EQ(two.param->storage.groupCount, 1);

        // A new instance on the same store takes the value.
        Instance three(store);
        EXPECT_EQ(valuesOf(three.param), std::vector<double>{40});
    }
    // Another process (a fresh store) reads it from the file.
    CAppDataLocal fresh("Daxmoor", "Audio Plug-Ins", "Varnelle");
    // This store object was not there for the earlier changes, so 40 can only come from the file.
    Instance four(fresh);
    EXPECT_EQ(valuesOf(four.param), std::vector<double>{40});
}

TEST_F(SharedParamTest, UnreadableTextAndParametersWithoutInfo)
{
    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    // The text is not a number, so start must leave the default of 300 instead of storing zero or
    // a partial value.
    saveAppDataString(store, "integration-time", "fast", nullptr);
    Instance one(store);
    EXPECT_EQ(valuesOf(one.param), std::vector<double>{300});

    // A shared parameter without a definition neither loads nor saves.
    ParamInstance idle;
    // The instance behind idle defines no parameter of this name, so the storage stays undefined
    // after start.
    CAudioParamSharedParam shared;
    shared.start(idle.collector, "force-auto-oversampling", &store, "force-auto-oversampling");
    EXPECT_FALSE(shared.param->storage.isDefined);
    CString text;
    // The last argument is what the load yields when there is no item; getting it back shows that
    // start wrote nothing.
    loadAppDataString(text, store, "force-auto-oversampling", "absent");
    EXPECT_EQ(daxtest::str(text), "absent");
}

TEST_F(SharedParamTest, StringParametersShareTheirText)
{
    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    ParamInstance a, b;
    CAudioParam* pa = a.param("mode-name", {"text"}, {0}, {8388608}, "Gray", kParamDataString);
    CAudioParam* pb = b.param("mode-name", {"text"}, {0}, {8388608}, "Gray", kParamDataString);
    CAudioParamSharedParam sa, sb;
    sa.start(a.collector, "mode-name", &store, "uicolor-name");
    sb.start(b.collector, "mode-name", &store, "uicolor-name");
    // The sharing object picks up the parameter's default text when it starts.
    EXPECT_EQ(daxtest::str(sa.fallbackText), "Gray");
    pa->setStringValue(0, 0, "Night", nullptr, nullptr, CAudioParamChangeContext{});
    EXPECT_EQ(daxtest::str(pb->getStringValue(0, 0)), "Night");
    CString saved;
    loadAppDataString(saved, store, "uicolor-name", "");
    EXPECT_EQ(daxtest::str(saved), "Night");
}

// Type names are compared with case, so "Local" fails while "local" loads. An empty expected
// message marks a case that must succeed.
TEST(SharedParamDef, StorageTypesAreComparedExactly)
{
    daxtest::TreeRoot tree;
    struct Case {
        daxtest::Attrs attrs;
        const char* error;
    } cases[] = {
        {{{"param", "meter-rmstime"}, {"data-name", "integration-time"}, {"storage-type", "local"}}, ""},
        {{{"param", "x"}, {"data-name", "y"}, {"storage-type", "global"}}, ""},
        {{{"param", "x"}, {"data-name", "y"}, {"storage-type", "group"}}, ""},
        {{{"param", "x"}, {"data-name", "y"}, {"storage-type", "Local"}}, "Invalid storage type \"Local\" specified."},
        {{{"param", ""}, {"data-name", "y"}, {"storage-type", "local"}}, "Invalid parameter name specified."},
        {{{"param", "x"}, {"storage-type", "local"}}, "Invalid shared data name specified."},
    };
    int n = 0;
    for (const Case& c : cases) {
        CObject* obj = nullptr;
        // The names run s0, s1 and so on, so no two objects under the same root share one.
        const std::string err = daxtest::makeObject(tree.root, "audio:param-shared-storage",
                                                    ("s" + std::to_string(n++)).c_str(), c.attrs, &obj);
        // Success needs its own branch: find with an empty string matches at position 0 in any
        // message, so the check below would prove nothing.
        if (*c.error == 0) {
            EXPECT_EQ(err, "");
            auto* def = dynamic_cast<CAudioParamSharedStorage*>(obj);
            ASSERT_TRUE(def);
            EXPECT_TRUE(def->store);
        } else {
            EXPECT_NE(err.find(c.error), std::string::npos) << err;
        }
    }
}

namespace {

// Records who sent each update of an item. The destructor detaches it, so the store is not left
// with a pointer to a dead listener; it must therefore be destroyed before the store.
struct SaveCounter : CUpdateListener {
    ~SaveCounter() override { setNotifier(nullptr, nullptr); }
    void onUpdate(const UpdateRecord* r) override { senders.push_back(r ? r->sender : nullptr); }
    std::vector<void*> senders;
};

} // namespace

TEST_F(SharedParamTest, ALoadedChangeIsNotSavedAgain)
{
    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    Instance one(store), two(store), three(store);
    SaveCounter saves;
    const CString item("integration-time");
    // Attached after the three instances have started, so only what the change below causes is
    // counted.
    saves.setNotifier(&store, &item);
    one.param->setValue(0, nullptr, nullptr, 500);
    // One save, by the instance that changed; the other two only loaded.
    ASSERT_EQ(saves.senders.size(), 1u);
    // The sender of a save is the sharing object itself, which tells the writer apart from the
    // instances that loaded.
    EXPECT_EQ(saves.senders[0], &one.shared);
    EXPECT_EQ(valuesOf(two.param), std::vector<double>{500});
    EXPECT_EQ(valuesOf(three.param), std::vector<double>{500});
}

TEST_F(SharedParamTest, RawParametersShareTheirBytesButNotAnEmptyItem)
{
    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    ParamInstance a, b;
    CAudioParam* pa = a.param("palette", {"text"}, {0}, {8388608}, "", kParamDataRaw);
    CAudioParam* pb = b.param("palette", {"text"}, {0}, {8388608}, "", kParamDataRaw);
    ByteBuffer empty;
    // The empty item is in the store before start, so the first load meets it, not only a later
    // notification.
    store.saveItem("uicolor-palette", empty, nullptr, CAudioParamSharedParam::kRawRecordId);
    CAudioParamSharedParam sa, sb;
    sa.start(a.collector, "palette", &store, "uicolor-palette");
    sb.start(b.collector, "palette", &store, "uicolor-palette");
    // The value of a raw parameter is an id into storage.data, so the bytes are reached in two
    // steps: value to id, then id to buffer.
    EXPECT_EQ(pb->storage.data.getRaw(paramValueToId(valuesOf(pb)[0])).size, 0u);

    ByteBuffer bytes;
    byteBufAssign(bytes, "\x01\x02\x03", 3);
    pa->setRawValue(0, 0, bytes, nullptr, nullptr, CAudioParamChangeContext{});
    const ByteBuffer& got = pb->storage.data.getRaw(paramValueToId(valuesOf(pb)[0]));
    ASSERT_EQ(got.size, 3u);
    EXPECT_EQ(got.data[2], 3);

    // An empty item written elsewhere leaves the parameters as they are.
    store.saveItem("uicolor-palette", empty, nullptr, CAudioParamSharedParam::kRawRecordId);
    // The id is looked up again instead of reusing got, as the reference is tied to the pool's
    // state before this save.
    EXPECT_EQ(pb->storage.data.getRaw(paramValueToId(valuesOf(pb)[0])).size, 3u);
}

TEST_F(SharedParamTest, TheStoreIsWrittenOnlyOnceTheWritersLocksAreReleased)
{
    // Saving under the writer's lock reached the other instance's parameter
    // lock from inside this one's: two instances writing at once could each
    // hold their own and wait for the other's.
    CAppDataLocal store("Daxmoor", "Audio Plug-Ins", "Varnelle");
    const auto item = root / "cfg/Daxmoor/Audio Plug-Ins/Varnelle/integration-time";
    Instance one(store), two(store);
    {
        // The lock is handed to setValue, so the change happens under it. The save waits until the
        // lock leaves its scope, which is why there is no file and no change in the other instance
        // inside the block.
        CAudioParamLock lock(one.param, nullptr);
        one.param->setValue(0, nullptr, &lock, 125);
        EXPECT_FALSE(std::filesystem::exists(item));
        EXPECT_EQ(valuesOf(two.param), std::vector<double>{300});
    }
    EXPECT_TRUE(std::filesystem::exists(item));
    EXPECT_EQ(valuesOf(two.param), std::vector<double>{125});

    // The ranges do not overlap, 10 to 29 here and 500 to 519 in the other thread, so a final
    // value shows which thread wrote it.
    std::thread left([&] {
        for (int k = 0; k < 20; ++k)
            one.param->setValue(0, nullptr, nullptr, 10 + k);
    });
    std::thread right([&] {
        for (int k = 0; k < 20; ++k)
            two.param->setValue(0, nullptr, nullptr, 500 + k);
    });
    // Two instances waiting for each other's lock would show up as a join that does not return.
    left.join();
    right.join();
    // Both finished; each holds a value one of them wrote.
    for (CAudioParam* p : {one.param, two.param}) {
        // The two parameters are not required to agree, since the last saves and loads may
        // interleave; only a value that nobody wrote is an error.
        const double v = valuesOf(p)[0];
        EXPECT_TRUE((v >= 10 && v < 30) || (v >= 500 && v < 520)) << v;
    }
}
