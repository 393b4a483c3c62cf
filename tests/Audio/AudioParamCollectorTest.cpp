// The collector: the directory, remapping, its environment, and host
// notifications deferred until the last open access ends.
#include "CollectorTestSupport.h"

#include "Audio/AudioExtParamHostBridge.h"
#include "Core/System/Log.h"
#include "Core/Objects/NotifyServer.h"
#include "registry/ClassTables.h"
#include "support/Framework.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace dax;
using namespace h13test;

namespace {

class RecordingBridge : public CAudioExtParamHostBridge {
public:
    void notifyExtParamChange(int32_t hostIndex, double normValue) override { seen.emplace_back(hostIndex, normValue); }
    std::vector<std::pair<int32_t, double>> seen;
};

// Installs itself as the console sink for its lifetime and puts the previous sink back at the end.
// Nested instances must therefore end in reverse order, as locals in a scope do.
class LogLines : public CConsole {
public:
    LogLines() { previous = setConsoleSink(this); }
    ~LogLines() override { setConsoleSink(previous); }
    void clear() override { lines.clear(); }
    void writeLine(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;

private:
    CConsole* previous;
};

// Gives an empty string when there is no error. The narrowed temporary lives until the return
// value has copied its text.
std::string takeText(ErrorChain* e)
{
    CString out;
    takeErrorText(out, e);
    return strConstructNarrowed(out).c_str();
}

} // namespace

TEST(AudioParamCollector, DirectoryGivesOneParameterPerName)
{
    CollectorFixture f;
    CAudioParam* a = f.collector->getParam("plugin.modMain.gain");
    // Asking again for a name must return the same object, since callers compare and keep these
    // pointers. The parameter exists before any definition is bound to it, hence the null info
    // below.
    EXPECT_EQ(f.collector->getParam("plugin.modMain.gain"), a);
    EXPECT_NE(f.collector->getParam("plugin.modMain.bypass-enable"), a);
    EXPECT_EQ(a->collector, f.collector);
    EXPECT_EQ(std::string(a->name().c_str()), "plugin.modMain.gain");
    EXPECT_EQ(a->info, nullptr);
}

TEST(AudioParamCollector, RemapChainsAreFollowedToTheirEnd)
{
    CollectorFixture f;
    f.collector->addParamRemap("a", "b");
    f.collector->addParamRemap("b", "c");
    // A name mapped to itself is not treated as a remap, so it neither counts as remapped nor
    // starts an endless chain.
    f.collector->addParamRemap("self", "self");
    EXPECT_EQ(f.collector->getRemappedParam("a"), f.collector->getParam("c"));
    EXPECT_EQ(f.collector->getRemappedParam("x"), f.collector->getParam("x"));
    EXPECT_TRUE(f.collector->isParamRemapped("a"));
    EXPECT_TRUE(f.collector->isParamRemapped("b"));
    EXPECT_FALSE(f.collector->isParamRemapped("c"));
    EXPECT_FALSE(f.collector->isParamRemapped("self"));
    EXPECT_EQ(f.collector->getRemappedParam("self"), f.collector->getParam("self"));
}

TEST(AudioParamCollector, RemapCycleStopsWithALogLine)
{
    CollectorFixture f;
    f.collector->addParamRemap("a", "b");
    f.collector->addParamRemap("b", "a");
    // Here the start lies outside the loop: x leads to y, and then y and z lead to each other. A
    // check that only looked for a return to the starting name would never stop.
    f.collector->addParamRemap("x", "y");
    f.collector->addParamRemap("y", "z");
    f.collector->addParamRemap("z", "y");
    LogLines log;
    CAudioParam* p = f.collector->getRemappedParam("a");
    EXPECT_TRUE(p == f.collector->getParam("a") || p == f.collector->getParam("b"));
    // Each lookup that runs into a cycle logs one line, so there is one now and two after the
    // lookup of x. Which member of the cycle is returned is left open.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("cycle"), std::string::npos);
    CAudioParam* q = f.collector->getRemappedParam("x");
    EXPECT_TRUE(q == f.collector->getParam("y") || q == f.collector->getParam("z"));
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(AudioParamCollector, RemapsAreCountedPerProcess)
{
    CollectorFixture f;
    // Adding the same remap twice needs two removals. The first leaves it in force for the other
    // user, and the second ends it.
    f.collector->addParamRemap("p.mode", "p.oversampling");
    f.collector->addParamRemap("p.mode", "p.oversampling");
    f.collector->removeParamRemap("p.mode");
    EXPECT_TRUE(f.collector->isParamRemapped("p.mode"));
    f.collector->removeParamRemap("p.mode");
    EXPECT_FALSE(f.collector->isParamRemapped("p.mode"));
    f.collector->removeParamRemap("p.mode"); // nothing left: nothing happens
}

TEST(AudioParamCollector, InitFindsTheEnvironment)
{
    daxtest::ensureRegistry();
    CObject* root = new CObject();
    root->setupAsTreeRoot(new CNotifyServer());
    CObject* plugin = nullptr;
    ASSERT_EQ(root->addChild(plugin, "core:object", "plugin", false), nullptr);
    CObject* env = nullptr;
    ASSERT_EQ(plugin->addChild(env, "audio:audio-env", "audio-env", false), nullptr);
    ASSERT_NE(dynamic_cast<CAudioEnv*>(env), nullptr);
    EXPECT_EQ(static_cast<CAudioEnv*>(env)->sampleRate, 44100.0);
    EXPECT_FALSE(static_cast<CAudioEnv*>(env)->isProcessing);

    // The paths start at the collector, whose parent is the plugin. "^audio-env" finds the
    // sibling, "^nothing" finds no object, and "^" finds the plugin itself, which exists but is
    // not an environment. A null path leaves the attribute unset.
    struct Case {
        const char* env;
        const char* error; // a part of the message, or "" for success
    } cases[] = {{"^audio-env", ""}, {nullptr, "cannot be empty"}, {"^nothing", "non-existent"}, {"^", "type"}};
    int i = 0;
    for (const Case& c : cases) {
        CObject* obj = nullptr;
        // Each collector gets its own name, as all of them stay under the plugin, and the failing
        // cases check that the message includes it.
        std::string name = "param-collector" + std::to_string(i++);
        ASSERT_EQ(plugin->addChild(obj, "audio:param-collector", name.c_str(), false), nullptr);
        auto* collector = dynamic_cast<CAudioParamCollector*>(obj);
        ASSERT_NE(collector, nullptr);
        if (c.env) {
            ASSERT_EQ(collector->setAttribute("env", c.env, true), nullptr);
        }
        std::string text = takeText(collector->init());
        if (!*c.error) {
            EXPECT_EQ(text, "");
            EXPECT_EQ(collector->env, env);
        } else {
            EXPECT_NE(text.find(c.error), std::string::npos) << text;
            EXPECT_NE(text.find(name), std::string::npos) << text;
        }
    }
    root->destroy();
}

TEST(AudioParamCollector, HostNotificationsWaitForTheLastAccess)
{
    CollectorFixture f;
    RecordingBridge bridge;
    CAudioParam* p = f.param("p");
    {
        // The lock opens a reader access on the collector, so the notifications below are held
        // until the block ends.
        CAudioParamLock lock(p, nullptr);
        f.collector->addPendingNotification(&bridge, 3, 0.25);
        f.collector->addPendingNotification(&bridge, 4, 0.5);
        f.collector->addPendingNotification(&bridge, 5, 0.75); // past the inline entries
        EXPECT_TRUE(bridge.seen.empty());
    }
    ASSERT_EQ(bridge.seen.size(), 3u);
    // Delivery keeps the order of adding, and the third entry comes through although it did not
    // fit inline.
    EXPECT_EQ(bridge.seen[0], std::make_pair(3, 0.25));
    EXPECT_EQ(bridge.seen[2], std::make_pair(5, 0.75));
    EXPECT_EQ(f.collector->readerCount, 0);

    // Nested writer and reader accesses: the last end delivers.
    bridge.seen.clear();
    // The writer access opened here outlasts the lock, so the end of the reader access alone must
    // not deliver anything.
    f.collector->beginAccess(CAudioParamCollector::kWriterAccess);
    {
        CAudioParamLock lock(p, nullptr);
        CAudioParamLock inner(p, &lock); // nested: no second access
        f.collector->addPendingNotification(&bridge, 1, 1.0);
    }
    EXPECT_TRUE(bridge.seen.empty());
    f.collector->endAccess(CAudioParamCollector::kWriterAccess);
    EXPECT_EQ(bridge.seen.size(), 1u);

    // Added while no access is open: waits for the next access to end.
    bridge.seen.clear();
    // Adding a notification does not deliver it, even with no access open. The short lock below is
    // what triggers delivery, because its end brings the count of open accesses back to zero.
    f.collector->addPendingNotification(&bridge, 2, 0.0);
    EXPECT_TRUE(bridge.seen.empty());
    { CAudioParamLock lock(p, nullptr); }
    EXPECT_EQ(bridge.seen.size(), 1u);
    EXPECT_EQ(f.collector->writerCount, 0);
    EXPECT_EQ(f.collector->readerCount, 0);
    EXPECT_EQ(f.collector->pendingNotifications, nullptr);
}

namespace {

// A bridge that, while being told, adds another notification (as another
// thread ending an access might): the same loop delivers it.
class ChainingBridge : public CAudioExtParamHostBridge {
public:
    void notifyExtParamChange(int32_t hostIndex, double) override
    {
        seen.push_back(hostIndex);
        // Only index 1 adds a follow-up; if index 2 did so too, the delivery loop would have no
        // end.
        if (hostIndex == 1)
            collector->addPendingNotification(this, 2, 0.0);
    }
    CAudioParamCollector* collector = nullptr;
    std::vector<int32_t> seen;
};

} // namespace

TEST(AudioParamCollector, NotificationsRaisedDuringDeliveryAreDeliveredToo)
{
    CollectorFixture f;
    ChainingBridge bridge;
    bridge.collector = f.collector;
    f.collector->beginAccess(CAudioParamCollector::kReaderAccess);
    f.collector->addPendingNotification(&bridge, 1, 0.0);
    // Ending the only access delivers 1, whose handler queues 2. No further access ends after
    // that, so 2 can only arrive through the delivery already running.
    f.collector->endAccess(CAudioParamCollector::kReaderAccess);
    EXPECT_EQ(bridge.seen, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(f.collector->readerCount, 0);
}

#include "Audio/AudioParamRegistry.h"

namespace {

// The trailing '.' makes the prefix match whole path parts only: "plugin.modMain." does not match
// a name under "plugin.modMain2". It also counts towards the length by which registries are
// ordered. The caller owns the result.
CAudioParamRegistry* registryFor(const char* hierarchy, bool enumerated)
{
    auto* r = new CAudioParamRegistry();
    r->hierarchyPrefix = CString(hierarchy) + ".";
    r->isEnumerated = enumerated;
    return r;
}

// A null claim list counts as no claims.
int32_t claims(CAudioParamRegistry* r)
{
    return r->pendingClaims ? r->pendingClaims->count() : 0;
}

} // namespace

TEST(AudioParamCollector, LongerHierarchiesAreAskedFirst)
{
    CollectorFixture f;
    CAudioParamRegistry* main = registryFor("plugin.modMain", true);
    CAudioParamRegistry* io = registryFor("plugin.modMain.io-params", true);
    CAudioParamRegistry* ui = registryFor("plugin.modMain.uicolor-params", false);
    CAudioParamRegistry* other = registryFor("plugin.modOutput", true);
    f.collector->addRegistry(main);
    f.collector->addRegistry(other);
    f.collector->addRegistry(io);
    f.collector->addRegistry(ui);
    const CAudioParamCollector::RegistryArray& list = f.collector->registryList;
    // The longest prefix comes first, whatever the order of adding: "plugin.modOutput." has 17
    // characters and "plugin.modMain." has 15, so other stands before main although main was added
    // first.
    ASSERT_EQ(list.count, 4);
    EXPECT_EQ(list[0], ui); // 30 characters with the '.'
    EXPECT_EQ(list[1], io); // 25
    EXPECT_EQ(list[2], other); // 17, added before main
    EXPECT_EQ(list[3], main);

    // Parameters made before binding wait for it; later ones are offered at
    // once. An enumerated registry that claims one keeps it alone.
    f.collector->getParam("plugin.modMain.io-params.grouping");
    // The name matches both prefixes, yet neither registry has a claim, because definitions are
    // not bound yet.
    EXPECT_EQ(claims(io) + claims(main), 0);
    f.collector->defsBound = true; // as bindParamDefs leaves it
    // Both io and main match this name. The longer prefix is asked first, and io is enumerated, so
    // it keeps the parameter and main gets no claim.
    f.collector->getParam("plugin.modMain.io-params.ms-pairs");
    EXPECT_EQ(claims(io), 1);
    EXPECT_EQ(claims(main), 0);
    // Only main's prefix matches here. The count for ui stays at 0, as none of the names asked for
    // lies under its hierarchy.
    f.collector->getParam("plugin.modMain.oversampling");
    EXPECT_EQ(claims(main), 1);
    EXPECT_EQ(claims(ui), 0);

    f.collector->removeRegistry(io);
    ASSERT_EQ(list.count, 3);
    // The list is held by reference, so it shows the removal: other moves up from index 2 to 1 and
    // the order of the rest is kept.
    EXPECT_EQ(list[1], other);
    f.collector->removeRegistry(io); // not listed any more: nothing happens
    EXPECT_EQ(list.count, 3);
    for (CAudioParamRegistry* r : {main, io, ui, other})
        delete r;
}
