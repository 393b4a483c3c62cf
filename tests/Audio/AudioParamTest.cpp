/*
 * Drives a parameter from binding to a definition through writes, resets, saving, loading and
 * change watching, and checks the stored values after each step. Two definitions, one numeric and
 * one of strings, are built on first use and shared by the tests. Most tests bind a CAudioParam to
 * one of them, change it through updates or setters, then read its storage back group by group.
 * Binding comes first, because the write helper takes its format from the bound info. The watcher
 * tests take their parameter from a collector instead and use an immediate context, so they can
 * inspect the audio-side storage straight after a write.
 */
#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamRemapDef.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "CollectorTestSupport.h"
#include "ParamTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace dax;

namespace {

// Value-initialised context for calls whose change context plays no part in the test. The watcher
// tests build their own, with the third member true.
const CAudioParamChangeContext kNoContext{};

// The static local runs the definition once, on the first call, and later calls return the same
// pointer. The pointer stays null if defineParam does not fill it in, so tests check it before
// use. The four defaults differ from each other, so a result shows which default element was used.
CAudioParamDef* curveDef()
{
    static CAudioParamDef* def = [] {
        CAudioParamDef* d = nullptr;
        daxtest::defineParam("live-curve", {{"element-size", "1"},
                                            {"converter", "shared::audio.paramcvt.real"},
                                            {"min-values", "-100"},
                                            {"max-values", "100"},
                                            {"def-values", "10,11,12,13"}},
                             &d);
        return d;
    }();
    return def;
}

// Built once like curveDef, but with string data and only two default items. The short list lets a
// test read past its end.
CAudioParamDef* namesDef()
{
    static CAudioParamDef* def = [] {
        CAudioParamDef* d = nullptr;
        daxtest::defineParam("live-names", {{"element-size", "1"},
                                            {"data-type", "string"},
                                            {"converter", "shared::audio.paramcvt.text"},
                                            {"def-values", "L,R"}},
                             &d);
        return d;
    }();
    return def;
}

using h13test::groupOf;

// Sends v as one update through applyUpdate. The parameter must already be bound, because the
// format is read through p.info. The update only points at the values, and v, being this
// function's own copy, lives until applyUpdate has returned.
void write(CAudioParam& p, int32_t group, int32_t offset, std::vector<double> v, bool replacing)
{
    CAudioParamUpdate u;
    u.group = group;
    u.elementOffset = offset;
    u.elementCount = int32_t(v.size());
    u.isReplacing = replacing;
    u.setFormat(*p.info);
    u.values = v.data();
    p.applyUpdate(u, nullptr, kNoContext);
}

// A parameter bound to the numeric definition before each test. The name is declared ahead of p
// because p keeps a pointer to it: members are destroyed in reverse order, so the name outlives
// the parameter.
struct LiveParam : ::testing::Test {
    CString name{"plugin.live"};
    CAudioParam p;
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to use a
        // null definition.
        ASSERT_NE(curveDef(), nullptr);
        p.paramName = &name;
        p.setParamInfo(&curveDef()->info, nullptr, kNoContext);
    }
};

} // namespace

TEST_F(LiveParam, BindingTakesTheDefaultsAndAnEqualInfoKeepsValues)
{
    EXPECT_EQ(groupOf(p.storage, 0), (std::vector<double>{10, 11, 12, 13}));
    EXPECT_EQ(groupOf(p.defaultStorage, 0), (std::vector<double>{10, 11, 12, 13}));
    EXPECT_EQ(p.storage.defaultCount(), 4);
    // Cuts group 0 from four default elements to one, so that a second binding which reloaded the
    // defaults would show up.
    write(p, 0, 0, {1}, true);
    p.setParamInfo(&curveDef()->info, nullptr, kNoContext);
    EXPECT_EQ(groupOf(p.storage, 0), (std::vector<double>{1}));
}

TEST_F(LiveParam, SetValueLeavesOneElement)
{
    // Starts from five elements to prove that setValue replaces the whole group and does not just
    // overwrite its first element.
    write(p, 2, 0, {1, 2, 3, 4, 5}, true);
    p.setValue(2, nullptr, nullptr, 42);
    EXPECT_EQ(groupOf(p.storage, 2), (std::vector<double>{42}));
}

TEST_F(LiveParam, WriteBeyondTheEndIsWidenedWithDefaultElements)
{
    write(p, 1, 0, {1, 2}, true);
    // The group ends at 2 and the write starts at 4, so elements 2 and 3 are filled from the same
    // places of the default list, 12 and 13, before 99 lands at index 4.
    write(p, 1, 4, {99}, false);
    EXPECT_EQ(groupOf(p.storage, 1), (std::vector<double>{1, 2, 12, 13, 99}));
    // Far past the end: refused, nothing widened.
    write(p, 1, CAudioParamStorage::kMaxElements, {5}, false);
    // Group 1 is measured after both refused writes, so neither the huge offset nor the negative
    // group may alter its five elements.
    write(p, -3, 0, {5}, false);
    EXPECT_EQ(groupOf(p.storage, 1).size(), 5u);
}

TEST_F(LiveParam, ResetToDefault)
{
    write(p, 0, 0, {1}, true);
    // Writing group 2 also brings group 1 into being, empty, which is why the count is 3 below.
    write(p, 2, 0, {1, 2}, true);
    // With -1 for group and element, group 0 takes the default list while the later groups are
    // emptied. The groups themselves stay, so the count does not shrink.
    p.resetToDefault(-1, -1, nullptr, kNoContext, false);
    EXPECT_EQ(p.storage.groupCount, 3);
    EXPECT_EQ(groupOf(p.storage, 0), (std::vector<double>{10, 11, 12, 13}));
    EXPECT_EQ(p.storage.getElementCount(1), 0);
    EXPECT_EQ(p.storage.getElementCount(2), 0);

    write(p, 0, 0, {5, 5, 5, 5, 5}, true);
    // The last argument picks the source of a single element. With true, element 3 takes the first
    // default, 10, and not the 13 at its own index. With false, as in the next call, element 2
    // takes the default at its own index, 12.
    p.resetToDefault(0, 3, nullptr, kNoContext, true);
    EXPECT_EQ(groupOf(p.storage, 0), (std::vector<double>{5, 5, 5, 10, 5}));
    p.resetToDefault(0, 2, nullptr, kNoContext, false);
    EXPECT_EQ(groupOf(p.storage, 0)[2], 12);
    // A group past the end: nothing happens.
    p.resetToDefault(7, -1, nullptr, kNoContext, false);
    EXPECT_EQ(p.storage.groupCount, 3);
}

TEST_F(LiveParam, ResetToDefValuesAndRedefinitionMismatchLogs)
{
    write(p, 0, 0, {1}, true);
    write(p, 1, 0, {1}, true);
    // Group 1 ends up empty because this definition has defaults for group 0 only.
    p.resetToDefValues(-1, -1, true, nullptr, kNoContext);
    EXPECT_EQ(groupOf(p.storage, 0), (std::vector<double>{10, 11, 12, 13}));
    EXPECT_EQ(p.storage.getElementCount(1), 0);

    daxtest::LogCapture log;
    // For a redefinition the element must equal the current length of the default list. That
    // length is 4, so element 2 is refused with one log line and the list is left alone.
    p.resetToDefValues(kParamGroupRedefine, 2, true, nullptr, kNoContext);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Unexpected Element 2 (expected 4), param 'plugin.live'. // plugin.live");
    // Element 4 matches the length and extends the list to five. The new element has no default of
    // its own and comes out as 10, the value of the first. Group 0 shows the longer list as well.
    p.resetToDefValues(kParamGroupRedefine, 4, true, nullptr, kNoContext);
    EXPECT_EQ(p.storage.defaultCount(), 5);
    EXPECT_EQ(groupOf(p.storage, 0), (std::vector<double>{10, 11, 12, 13, 10}));
}

TEST(AudioParam, ResetToDefValuesGivesLaterGroupsTheirDefinitionDefaults)
{
    // A definition with two groups ("0.5;0.25"): resetting all groups, or
    // group 1 alone, emptied group 1 instead of restoring its default. A
    // group the definition does not name is still emptied.
    static CString name{"plugin.two"}, names{"plugin.two-names"};
    CAudioParamDef* nums = nullptr;
    CAudioParamDef* texts = nullptr;
    ASSERT_EQ(daxtest::defineParam("two-groups", {{"element-size", "1"},
                                                  {"converter", "shared::audio.paramcvt.real"},
                                                  {"min-values", "0"},
                                                  {"max-values", "1"},
                                                  {"def-values", "0.5;0.25"}},
                                   &nums),
              "");
    ASSERT_EQ(daxtest::defineParam("two-group-names", {{"element-size", "1"},
                                                       {"data-type", "string"},
                                                       {"converter", "shared::audio.paramcvt.text"},
                                                       {"def-values", "Main;Side"}},
                                   &texts),
              "");
    CAudioParam p, t;
    p.paramName = &name;
    t.paramName = &names;
    p.setParamInfo(&nums->info, nullptr, kNoContext);
    t.setParamInfo(&texts->info, nullptr, kNoContext);
    // Confirms that binding gave group 1 its own default. The resets below would prove little
    // without it.
    ASSERT_EQ(groupOf(p.storage, 1), (std::vector<double>{0.25}));
    // Both ways of reaching group 1 are tried: -1 resets every group, 1 resets that group alone.
    // The writes are repeated in each pass, so the second does not start from values the first
    // already restored.
    for (int32_t group : {-1, 1}) {
        write(p, 1, 0, {0.75, 0.75}, true);
        write(p, 2, 0, {0.75}, true);
        t.setStringValue(1, 0, "Other", nullptr, nullptr, kNoContext);
        p.resetToDefValues(group, -1, true, nullptr, kNoContext);
        t.resetToDefValues(group, -1, true, nullptr, kNoContext);
        EXPECT_EQ(groupOf(p.storage, 0), (std::vector<double>{0.5})) << group;
        EXPECT_EQ(groupOf(p.storage, 1), (std::vector<double>{0.25})) << group;
        // Group 2 has no default in the definition. Resetting all groups empties it, while
        // resetting group 1 alone must leave its single element in place.
        EXPECT_EQ(p.storage.getElementCount(2), group < 0 ? 0 : 1) << group;
        EXPECT_EQ(daxtest::str(t.getStringValue(0, 0)), "Main") << group;
        EXPECT_EQ(daxtest::str(t.getStringValue(1, 0)), "Side") << group;
    }
}

TEST_F(LiveParam, SavedValueLoadsBackAndBadBytesChangeNothing)
{
    write(p, 0, 0, {1, 2}, true);
    write(p, 1, 0, {3}, true);
    ByteBuffer saved;
    // Group -1 saves all groups; the later call with 1 saves just that group.
    p.saveValue(saved, nullptr, -1);

    CAudioParam q;
    q.setParamInfo(&curveDef()->info, nullptr, kNoContext);
    // Loading returns null on success and an error text otherwise.
    ASSERT_EQ(q.loadValue(saved, nullptr, false, kNoContext, -1, -1, false), nullptr);
    EXPECT_EQ(groupOf(q.storage, 0), (std::vector<double>{1, 2}));
    EXPECT_EQ(groupOf(q.storage, 1), (std::vector<double>{3}));

    // Element 1 of group 0 from a one-group value (its first element).
    ByteBuffer one;
    p.saveValue(one, nullptr, 1);
    // The saved group 1 holds {3}. Its first element goes to group 0, element 1, so {1, 2} becomes
    // {1, 3} and element 0 is untouched.
    ASSERT_EQ(q.loadValue(one, nullptr, false, kNoContext, 0, 1, false), nullptr);
    EXPECT_EQ(groupOf(q.storage, 0), (std::vector<double>{1, 3}));

    // Clamped into the range on loading.
    write(p, 0, 0, {500}, true);
    ByteBuffer high;
    p.saveValue(high, nullptr, -1);
    ASSERT_EQ(q.loadValue(high, nullptr, false, kNoContext, -1, -1, false), nullptr);
    // 500 lies above the definition's maximum, so q ends with 100. The truncation loop below then
    // relies on this value: a partial load of the saved {1, 2} would replace it.
    EXPECT_EQ(groupOf(q.storage, 0), (std::vector<double>{100}));

    // Tries each prefix from the empty buffer up to saved.size - 2 bytes. Each must return an
    // error and leave the earlier value whole. Adding 1 to cut, rather than subtracting from the
    // unsigned size, keeps an empty buffer from wrapping round.
    for (uint32_t cut = 0; cut + 1 < saved.size; ++cut) {
        ByteBuffer part;
        byteBufAssign(part, saved.data, cut);
        EXPECT_NE(daxtest::takeText(q.loadValue(part, nullptr, false, kNoContext, -1, -1, false)), "") << cut;
        EXPECT_EQ(groupOf(q.storage, 0), (std::vector<double>{100}));
    }
}

// A stored value that is not finite loads as a defined one by every path a
// stored value takes (the values whole, one element from a one-group value,
// the defaults): NaN as the default of the place it holds in the stored
// value, or as 0 where the values are read as indices; an infinity as the
// range's end. What loaded saves as it is and loads back to itself.
TEST(LiveParamNonFinite, StoredValuesThatAreNotFiniteLoadAsDefinedOnes)
{
    ASSERT_NE(curveDef(), nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    enum Path { whole, element, defaults };
    const struct {
        const char* what;
        bool asIndices;
        // The stored number sits at element 0 of the saved value, where the default is 10, so a
        // NaN is expected back as 10. With the index flag it becomes 0, while +inf still becomes
        // the maximum, 100.
        double stored, loaded;
    } cases[] = {
        {"NaN", false, nan, 10.0},
        {"+inf", false, inf, 100.0},
        {"-inf", false, -inf, -100.0},
        {"NaN as an index", true, nan, 0.0},
        {"+inf as an index", true, inf, 100.0},
        {"a number", false, 42.0, 42.0},
    };
    for (const auto& c : cases)
        for (Path path : {whole, element, defaults}) {
            const char* how = path == whole ? ", whole" : path == element ? ", one element" : ", as defaults";
            SCOPED_TRACE(std::string(c.what) + how);
            CString name("plugin.live");
            CAudioParam p, q, r;
            for (CAudioParam* x : {&p, &q, &r})
                x->paramName = &name;
            p.setParamInfo(&curveDef()->info, nullptr, kNoContext);
            q.setParamInfo(&curveDef()->info, nullptr, kNoContext);
            // Set after binding and before loading, since the load is what reads it.
            q.readsNonNumbersAsZero = c.asIndices;
            // The trailing 5 keeps the list at two elements or more, as the size check below
            // requires.
            write(p, 0, 0, {c.stored, 5.0}, true);
            ByteBuffer saved;
            p.saveValue(saved, nullptr, path == element ? 0 : -1);
            // The third argument sends the value to the defaults. For the single element path,
            // group 0 and element 1 are the target, while the source is element 0 of the saved
            // group. A NaN therefore gives 10, the default of its stored place, and not 11, the
            // default of its destination.
            ASSERT_EQ(daxtest::takeText(q.loadValue(saved, nullptr, path == defaults, kNoContext,
                          path == element ? 0 : -1, path == element ? 1 : -1, false)),
                "");
            const std::vector<double> values = groupOf(path == defaults ? q.defaultStorage : q.storage, 0);
            ASSERT_GE(values.size(), 2u);
            EXPECT_EQ(values[path == element ? 1 : 0], c.loaded);
            // The defaults path changed the default storage, whereas the round trip below compares
            // ordinary values.
            if (path == defaults)
                continue;
            ByteBuffer again;
            q.saveValue(again, nullptr, -1);
            r.setParamInfo(&curveDef()->info, nullptr, kNoContext);
            ASSERT_EQ(daxtest::takeText(r.loadValue(again, nullptr, false, kNoContext, -1, -1, false)), "");
            // Comparing whole vectors also catches a NaN left anywhere in them, because NaN never
            // equals itself. The parameter r is not given the index flag, so it must get the same
            // result from the saved numbers alone.
            EXPECT_EQ(groupOf(r.storage, 0), values);
        }
}

TEST(LiveParamStrings, SetAndGetStringValues)
{
    CAudioParam p;
    p.setParamInfo(&namesDef()->info, nullptr, kNoContext);
    EXPECT_EQ(daxtest::str(p.getStringValue(0, 1)), "R");
    p.setStringValue(0, 1, "Right", nullptr, nullptr, kNoContext);
    EXPECT_EQ(daxtest::str(p.getStringValue(0, 1)), "Right");
    // A missing group reads the default list; beyond it, its first element.
    EXPECT_EQ(daxtest::str(p.getStringValue(3, 1)), "R");
    EXPECT_EQ(daxtest::str(p.getStringValue(3, 9)), "L");
    // A gap up to element 4 takes default items.
    p.setStringValue(0, 4, "X", nullptr, nullptr, kNoContext);
    // The group now reads L, Right, L, L, X. Elements 2 and 3 lie past the two-item default list,
    // so both take its first item.
    EXPECT_EQ(p.storage.getElementCount(0), 5);
    EXPECT_EQ(daxtest::str(p.getStringValue(0, 2)), "L");
    EXPECT_EQ(daxtest::str(p.getStringValue(0, 4)), "X");
    // A gap of a million copies is not filled: the write is dropped.
    p.setStringValue(0, (1 << 20) - 1, "Y", nullptr, nullptr, kNoContext);
    // The refused index is 1048575, and the length of 5 shows that nothing was added on the way to
    // it.
    EXPECT_EQ(p.storage.getElementCount(0), 5);

    ByteBuffer saved;
    p.saveValue(saved, nullptr, -1);
    CAudioParam q;
    q.setParamInfo(&namesDef()->info, nullptr, kNoContext);
    ASSERT_EQ(q.loadValue(saved, nullptr, false, kNoContext, -1, -1, false), nullptr);
    EXPECT_EQ(daxtest::str(q.getStringValue(0, 1)), "Right");

    // Not a raw parameter: ignored.
    ByteBuffer raw;
    byteBufAssign(raw, "ab", 2);
    q.setRawValue(0, 0, raw, nullptr, nullptr, kNoContext);
    EXPECT_EQ(daxtest::str(q.getStringValue(0, 0)), "L");
}

TEST(LiveParamStrings, LoadedValuesLeaveTheDefaultsAlone)
{
    // A load replaced the storage's item pool while the default list kept
    // its ids, which then named the loaded items: a reset to defaults gave
    // back the loaded text.
    CAudioParam p;
    p.setParamInfo(&namesDef()->info, nullptr, kNoContext);
    p.setStringValue(0, 0, "First", nullptr, nullptr, kNoContext);
    p.setStringValue(0, 1, "Second", nullptr, nullptr, kNoContext);
    ByteBuffer saved;
    p.saveValue(saved, nullptr, -1);

    // Covers a load of the whole value and a load into group 0 alone, since either could disturb
    // the default items.
    for (int32_t group : {-1, 0}) {
        CAudioParam q;
        q.setParamInfo(&namesDef()->info, nullptr, kNoContext);
        ASSERT_EQ(q.loadValue(saved, nullptr, false, kNoContext, group, -1, false), nullptr) << group;
        EXPECT_EQ(daxtest::str(q.getStringValue(0, 0)), "First") << group;
        // Resetting after the load is the real check: the default ids must still lead to L and R
        // and not to First and Second.
        q.resetToDefValues(0, -1, true, nullptr, kNoContext);
        EXPECT_EQ(daxtest::str(q.getStringValue(0, 0)), "L") << group;
        EXPECT_EQ(daxtest::str(q.getStringValue(0, 1)), "R") << group;
        // A group with no value reads the default list as well.
        EXPECT_EQ(daxtest::str(q.getStringValue(5, 1)), "R") << group;
    }

    // The same for a storage read from its stored form on its own.
    CAudioParamStorage s;
    s.reset(1, kParamDataString, false, false);
    CAudioParamData pool;
    // String values are carried as numbers: addString returns an id in the pool, stored here as a
    // double. That is why the pool is passed along with the default list.
    const double def[] = {double(pool.addString("Default name"))};
    s.setDefaults(def, 1, &pool);
    CWriteSeqBuffer w;
    ASSERT_EQ(p.storage.save(w, -1), nullptr);
    ByteBuffer blob;
    w.moveToBuffer(blob);
    CMemoryReader r(blob.data, int32_t(blob.size));
    ASSERT_EQ(s.load(r), nullptr);
    EXPECT_EQ(daxtest::str(s.getString(0, 0)), "First");
    // Follows the same route by hand: the default element is turned back into an id and looked up
    // in the storage's own data, which the load has just filled.
    EXPECT_EQ(daxtest::str(s.data.getString(paramValueToId(s.defaultElement(0)[0]))), "Default name");
}

TEST(LiveParamBinding, BindByPrefix)
{
    // Calling curveDef here also makes sure the definition exists before the binding looks for it.
    ASSERT_NE(curveDef(), nullptr);
    ParamRemapList remaps;
    // Its prefix, plugin.x, does not start plugin.live-curve, so binding has to pass over this
    // pair and go on to the next one.
    ParamRemapPair& miss = remaps.append();
    miss.origName = "plugin.x";
    miss.newName = "audio.nothing";
    ParamRemapPair& hit = remaps.append();
    hit.origName = "plugin";
    hit.newName = "audio.defs";
    CString name{"plugin.live-curve"};
    CAudioParam p;
    p.paramName = &name;
    // The second pair matches on plugin, which is exchanged for audio.defs while the rest,
    // live-curve, is kept to find the definition.
    EXPECT_TRUE(p.bindInfoByPrefix(remaps, nullptr, kNoContext));
    EXPECT_EQ(p.info, &curveDef()->info);
    CString other{"other.live-curve"};
    CAudioParam q;
    q.paramName = &other;
    // Neither prefix begins this name, so the call reports false even though its last part names a
    // definition.
    EXPECT_FALSE(q.bindInfoByPrefix(remaps, nullptr, kNoContext));
}

TEST(LiveParamLock, NestedLocksShareTheOutermost)
{
    CAudioParam p;
    CAudioParamLock outer(&p, nullptr);
    CAudioParamLock inner(&p, &outer);
    // Handed the middle lock, it must still point at the outermost one, so a chain of nested locks
    // is never more than one step deep.
    CAudioParamLock innermost(&p, &inner);
    EXPECT_EQ(inner.outer, &outer);
    EXPECT_EQ(innermost.outer, &outer);
    bool taken = true;
    // The attempt has to come from another thread, because a try by the thread that already holds
    // the lock would say nothing about others. Starting taken at true means the check passes only
    // if try_lock really failed.
    std::thread t([&] {
        taken = p.mutex.try_lock();
        if (taken)
            p.mutex.unlock();
    });
    // Joining first makes the other thread's write to taken visible here.
    t.join();
    EXPECT_FALSE(taken);
}

TEST(LiveParamWatchers, GroupMasksHoldOnlyGroupsBelow32)
{
    EXPECT_EQ(paramGroupBit(0), 1u);
    EXPECT_EQ(paramGroupBit(31), 0x80000000u);
    // Shifting a 32-bit value by 32 or by a negative amount is undefined in C++, so these groups
    // need an explicit answer, which is no bit at all.
    EXPECT_EQ(paramGroupBit(32), 0u);
    EXPECT_EQ(paramGroupBit(-1), 0u);
    // Groups 0 to 2 give 1 + 2 + 4 = 7. From 32 groups on, the mask stays full.
    EXPECT_EQ(paramGroupMaskOf(3), 7u);
    EXPECT_EQ(paramGroupMaskOf(32), 0xFFFFFFFFu);
    EXPECT_EQ(paramGroupMaskOf(40), 0xFFFFFFFFu);

    auto* collector = new CAudioParamCollector();
    CAudioParam* p = collector->getParam("plugin.watched");
    const CAudioParamChangeContext immediate{nullptr, nullptr, true};
    p->setParamInfo(&curveDef()->info, nullptr, immediate);
    std::vector<double> v{1};
    for (int32_t g : {1, 2}) {
        CAudioParamUpdate u;
        u.group = g;
        u.elementCount = 1;
        u.setFormat(*p->info);
        u.values = v.data();
        p->applyUpdate(u, nullptr, immediate);
    }
    // Binding supplied group 0 and the two writes added groups 1 and 2. They are already on the
    // audio side without any queue being drained.
    ASSERT_EQ(p->audioStorage.groupCount, 3);
    uint8_t flag = 0;
    uint32_t mask = 0;
    CAudioParamStorage* audio = nullptr;
    CAudioParamWatcher* all = p->linkChangeFlag(audio, &flag, &mask, -1, -1);
    EXPECT_EQ(audio, &p->audioStorage);
    EXPECT_EQ(mask, 7u);
    // Starts at a value that is neither empty nor expected, so the 0 below proves that linking
    // wrote the mask.
    uint32_t mask2 = 99;
    CAudioParamWatcher* far = p->linkChangeFlag(audio, &flag, &mask2, 40, -1);
    EXPECT_EQ(mask2, 0u);
    p->unlinkChangeFlag(far);
    p->unlinkChangeFlag(all);
    EXPECT_EQ(p->watchersHead, nullptr);
    collector->destroy();
}

TEST(LiveParamWatchers, ChangesOfGroupsFrom32OnRaiseNoOtherGroupsBit)
{
    auto* collector = new CAudioParamCollector();
    CAudioParam* p = collector->getParam("plugin.wide");
    const CAudioParamChangeContext immediate{nullptr, nullptr, true};
    p->setParamInfo(&curveDef()->info, nullptr, immediate);
    uint8_t flag = 0;
    uint32_t mask = 0;
    CAudioParamStorage* audio = nullptr;
    CAudioParamWatcher* w = p->linkChangeFlag(audio, &flag, &mask, -1, -1);
    mask = 0; // as the reader's update step leaves it
    std::vector<double> v{1};
    CAudioParamUpdate u;
    // Shift counts are often taken modulo 32, which would turn 33 into 1 and mark group 1 as
    // changed. The mask must stay 0, leaving the flag alone to report the change.
    u.group = 33;
    u.elementCount = 1;
    u.setFormat(*p->info);
    u.values = v.data();
    p->applyUpdate(u, nullptr, immediate);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(mask, 0u);
    u.group = 1;
    p->applyUpdate(u, nullptr, immediate);
    // Group 1 owns bit 1, so the mask becomes 2, showing that ordinary groups are still marked.
    EXPECT_EQ(mask, 2u);
    // Unlinked before the collector goes, while the flag and mask it was linked to still exist.
    p->unlinkChangeFlag(w);
    collector->destroy();
}
