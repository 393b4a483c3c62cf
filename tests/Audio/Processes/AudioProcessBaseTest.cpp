// The process base: ports, input records, links between leaves and through
// containers, the passing of formats, and the binding of parameters.
#include "../ParamTestSupport.h"
#include "GraphTestSupport.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace graphtest;

namespace {

// Each triple is code, group, latency, in that order. A code combines source port and kind as port
// * 16 + kind, so 16 is kind 0 of source port 1.
std::vector<ChannelDesc> channels(std::initializer_list<std::array<int32_t, 3>> list)
{
    std::vector<ChannelDesc> out;
    for (const auto& c : list) {
        ChannelDesc d;
        d.code = c[0];
        d.group = c[1];
        d.latency = c[2];
        out.push_back(d);
    }
    return out;
}

// Owns a pool and the processes made by make(), which all share row 0. A test that deletes a
// process itself must also take it out of owned, or the destructor deletes it again.
struct Rig {
    Rig()
    {
        bufferPoolInit(pool);
        row = bufferPoolGetRow(pool, 0);
    }
    ~Rig()
    {
        // Processes go before the pool, because each one holds a pointer to a row of it.
        for (CAudioProcessBase* p : owned)
            delete p;
        bufferPoolDestroy(pool);
    }
    template <class T> T* make()
    {
        T* p = new T();
        p->poolRow = row;
        owned.push_back(p);
        return p;
    }
    AudioBufferPool pool;
    AudioPoolRow* row;
    std::vector<CAudioProcessBase*> owned;
};

} // namespace

// The change counter starts at 1 rather than 0, so a new process counts as changed before anything
// is linked to it.
TEST(ProcessBase, NewProcessHasPortZeroAndPreparesOnItsFirstBlock)
{
    Rig r;
    auto* p = r.make<CModNode>();
    ASSERT_EQ(p->ports.count, 1);
    EXPECT_EQ(p->ports[0]->number, 0u);
    EXPECT_EQ(p->ports[0]->inputs.count, 0);
    EXPECT_EQ(p->changeCounter, 1);
    EXPECT_TRUE(p->isLeaf);
    EXPECT_FALSE(p->gatherProcessInputs()) << "nothing feeds it: it does not run";
}

TEST(ProcessBase, LinkingALeafMakesTheDestinationsPortAndRecord)
{
    Rig r;
    auto* src = r.make<CModNode>();
    auto* dst = r.make<CModNode>();
    const auto format = channels({{0, 0, 0}, {1, 0, 5}});
    // The format is in place before the link is made, since connecting copies it into the
    // destination's new record.
    std::copy(format.begin(), format.end(), src->outputFormat);
    src->outputChannelCount = 2;
    // Cleared so that the effect of each step shows: linking raises it to 1, unlinking to 2, and
    // the call with the wrong source port leaves it alone.
    dst->changeCounter = 0;
    connectProcessOutput(src, dst, 3, 0);
    ProcessPort* port = findProcessPort(dst, 3);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->inputs.count, 1);
    PortInput* record = port->inputs[0];
    EXPECT_EQ(src->fedRecords[0], record);
    EXPECT_EQ(record->channelCount, 2);
    // No rate is set in this test, so this is the default one.
    EXPECT_EQ(record->sampleRate, 44100.0);
    // The table is indexed by channel code and points into the record's own slots.
    EXPECT_EQ(record->slotTable[1], &record->slots[1]);
    EXPECT_EQ(record->slots[1].latency, 5);
    EXPECT_EQ(dst->changeCounter, 1);
    ASSERT_EQ(dst->flatInputs.count, 1);

    disconnectProcessOutput(src, dst, 3, 1);
    EXPECT_EQ(port->inputs.count, 1) << "another source port is another link";
    disconnectProcessOutput(src, dst, 3, 0);
    // The port outlives its last record, so the pointer found earlier can still be read here.
    EXPECT_EQ(port->inputs.count, 0);
    EXPECT_EQ(src->outputLinks.count, 0);
    EXPECT_EQ(src->fedRecords[0], nullptr);
    EXPECT_EQ(dst->changeCounter, 2);
    EXPECT_EQ(dst->flatInputs.count, 0);
}

// A container without output sources hands on what arrives at its port 0, so its consumers hang on
// that port's throughLinks. Adding an output source moves those links to the child, and removing
// the last source moves them back. The consumer has exactly one record in each of these states,
// and none after disconnect().
TEST(ProcessBase, ContainerPassesItsInputUntilItHasOutputSources)
{
    Rig r;
    auto* container = r.make<CAudioProcess>();
    auto* child = r.make<CModNode>();
    auto* consumer = r.make<CModNode>();
    connectProcessOutput(container, consumer, 0, 0);
    ProcessPort* in = findProcessPort(container, 0);
    ASSERT_EQ(in->throughLinks.count, 1);
    EXPECT_EQ(in->throughLinks[0].destination, consumer);
    EXPECT_EQ(container->throughList.count, 1);
    // The record exists although nothing feeds the container yet.
    EXPECT_EQ(findProcessPort(consumer, 0)->inputs.count, 1);

    addOutputSource(container, child);
    EXPECT_EQ(in->throughLinks.count, 0);
    ASSERT_EQ(child->outputLinks.count, 1);
    EXPECT_EQ(child->outputLinks[0].destination, consumer);
    ASSERT_EQ(findProcessPort(consumer, 0)->inputs.count, 1);
    // The record now belongs to the child's link: the earlier one was replaced, not joined by a
    // second.
    EXPECT_EQ(findProcessPort(consumer, 0)->inputs[0], child->fedRecords[0]);

    removeOutputSource(container, child);
    EXPECT_EQ(child->outputLinks.count, 0);
    EXPECT_EQ(in->throughLinks.count, 1);
    EXPECT_EQ(findProcessPort(consumer, 0)->inputs.count, 1);

    container->disconnect();
    EXPECT_EQ(in->throughLinks.count, 0);
    EXPECT_EQ(container->outputLinks.count, 0);
    EXPECT_EQ(findProcessPort(consumer, 0)->inputs.count, 0);
}

// The cases build on each other: each format is compared with the one the case before it left in
// the record. Five of the six differ, so the counter ends at base + 5, and a case that changes one
// channel must raise it by one, not by one per channel.
TEST(ProcessBase, FormatChangesRaiseTheChangeCounterOnce)
{
    Rig r;
    auto* p = r.make<CModNode>();
    PortInput* record = createPortInput(p, getProcessPort(p, 0), 0);
    const auto stereo = channels({{0, 0, 0}, {1, 0, 0}});
    updateInputFormat(record, stereo.data(), 2, 48000.0);
    // Read after the first format is set, because that call may raise the counter itself.
    const int32_t base = p->changeCounter;
    struct Case {
        const char* what;
        std::vector<ChannelDesc> format;
        double rate;
        int32_t raise;
    };
    const Case cases[] = {
        {"the same", channels({{0, 0, 0}, {1, 0, 0}}), 48000.0, 0},
        {"one latency", channels({{0, 0, 0}, {1, 0, 3}}), 48000.0, 1},
        {"the rate", channels({{0, 0, 0}, {1, 0, 3}}), 44100.0, 1},
        {"a group", channels({{0, 2, 0}, {1, 0, 3}}), 44100.0, 1},
        {"a source port", channels({{16, 2, 0}, {1, 0, 3}}), 44100.0, 1},
        // A channel dropped is a change too: the receiver must stop reading it.
        {"one channel less", channels({{16, 2, 0}}), 44100.0, 1},
    };
    int32_t expected = base;
    for (const Case& c : cases) {
        updateInputFormat(record, c.format.data(), int32_t(c.format.size()), c.rate);
        expected += c.raise;
        EXPECT_EQ(p->changeCounter, expected) << c.what;
    }
    EXPECT_EQ(record->channelCount, 1);
    // The last format holds the single code 16. The slot keeps it split, 16 = 1 * 16 + 0, as kind
    // 0 of source port 1, while the table is still indexed by the full code.
    EXPECT_EQ(record->slots[0].code, 0);
    EXPECT_EQ(record->slots[0].sourcePort, 1);
    EXPECT_EQ(record->slotTable[16], &record->slots[0]);
}

// Forty channels with codes 0 to 39 are offered; those beyond the record's limit are dropped and
// the first ones kept, so code 31 still has its slot. Codes from 16 up belong to further source
// ports, which is why the port itself counts 16 channels and not all those in the record.
TEST(ProcessBase, RecordTakesAtMostItsTableOfChannels)
{
    Rig r;
    auto* p = r.make<CModNode>();
    PortInput* record = createPortInput(p, getProcessPort(p, 0), 0);
    std::vector<ChannelDesc> many(40);
    for (int32_t k = 0; k < 40; ++k)
        many[size_t(k)].code = k;
    updateInputFormat(record, many.data(), 40, 48000.0);
    EXPECT_EQ(record->channelCount, kMaxRecordChannels);
    EXPECT_EQ(record->slotTable[31], &record->slots[31]);
    p->prepareProcessInputs();
    EXPECT_EQ(getProcessPort(p, 0)->channelCount, 16) << "kinds 0..15 of source port 0";
}

// A port is held by its input records and by the links going inward from it. The test takes away
// the record, then the link, and expects the port to go at the next preparation and not before.
TEST(ProcessBase, EmptiedPortOtherThanZeroIsDroppedAtTheNextPreparation)
{
    Rig r;
    auto* container = r.make<CAudioProcess>();
    auto* child = r.make<CModNode>();
    PortInput* outer = createPortInput(container, getProcessPort(container, 2), 0);
    createPortInput(container, getProcessPort(container, 0), 0);
    connectInputToProcess(container, 2, child, 0);
    ProcessPort* two = findProcessPort(container, 2);
    // Takes the record away by hand. The count must be cleared and the flat list rebuilt, or the
    // port and the container would keep pointers to the deleted record.
    delete outer;
    two->inputs.count = 0;
    rebuildInputRecordList(container);
    container->changeCounter = 0;
    disconnectInputFromProcess(container, 2, child, 0);
    EXPECT_EQ(container->changeCounter, 1) << "a port left with nothing marks the container changed";
    // This drops port 2, so the pointer in two must not be used from here on.
    container->prepareProcessInputs();
    EXPECT_EQ(findProcessPort(container, 2), nullptr);
    ASSERT_NE(findProcessPort(container, 0), nullptr) << "port 0 stays";
    // findProcessPort just looks a port up, while getProcessPort makes a missing one.
    EXPECT_NE(getProcessPort(container, 2), nullptr) << "the number can be made again";
}

// Links one sink more than a leaf can feed. The surplus link is refused as a whole: the source
// gets no link, the sink gets no record, and a single line is logged.
TEST(ProcessBase, OutputLinksOfALeafAreBounded)
{
    Rig r;
    auto* src = r.make<CModNode>();
    std::vector<CModNode*> sinks;
    daxtest::LogCapture log;
    for (int32_t k = 0; k < kMaxFedRecords + 1; ++k) {
        sinks.push_back(r.make<CModNode>());
        connectProcessOutput(src, sinks.back(), 0, 0);
    }
    EXPECT_EQ(src->outputLinks.count, kMaxFedRecords);
    // Port 0 exists from construction, so the lookup succeeds even for the refused sink.
    EXPECT_EQ(findProcessPort(sinks.back(), 0)->inputs.count, 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("output link limit"), std::string::npos);
}

// bindParamAlloc takes the allocation with the given index from the definition, resolves its
// parameter name against the process's full name, and points value at the storage it finds. The
// steps go through the possible outcomes on one process, so the watcher counts add up from step to
// step.
TEST(ProcessBase, ParameterAllocationsBindToWhatTheDefinitionNames)
{
    auto* def = fixtureDef("params");
    ASSERT_NE(def, nullptr) << fixtureError();
    GraphHarness h("params");
    ASSERT_EQ(h.error, "");
    Rig r;
    const CString name("plugin.modMain");
    auto* p = r.make<CModNode>();
    p->definition = def;
    p->context = &h.context;
    p->fullName = &name;

    // No child of that name: the shared storage without values.
    const CAudioParamStorage* value = nullptr;
    uint32_t flag = 7;
    bindParamAlloc(p, 0, value, &flag);
    EXPECT_EQ(value, emptyParamStorage());
    EXPECT_FALSE(value->isDefined);
    ASSERT_EQ(p->unboundSlots.count, 1);
    // A slot that found no parameter is remembered by the address of its flag.
    EXPECT_EQ(p->unboundSlots[0], &flag);

    // A parameter of the definition's own: its values.
    bindParamAlloc(p, 1, value, &flag);
    auto* local = dynamic_cast<CAudioParamDef*>(def->findChildByName("local"));
    EXPECT_EQ(value, &local->info.defaults);
    // The fallback of -1 would show here if the storage had no values.
    EXPECT_EQ(readParamValue(value, 0, 0, -1.0), 4.0);

    // A global one: the live parameter, watched.
    bindParamAlloc(p, 2, value, &flag);
    EXPECT_EQ(value, &h.param("direct")->audioStorage);
    // One watcher after three bindings: neither the unbound name nor the definition's own
    // parameter added any.
    EXPECT_EQ(p->watchers.count, 1);

    // A remapped name: the parameter at the end of the remap.
    h.collector->addParamRemap("plugin.modMain.second", "plugin.modMain.io-params.in-routing");
    bindParamAlloc(p, 0, value, &flag);
    EXPECT_EQ(value, &h.param("io-params.in-routing")->audioStorage);
    EXPECT_EQ(p->watchers.count, 2);

    // No allocation of that index: nothing happens.
    const CAudioParamStorage* untouched = value;
    bindParamAlloc(p, 9, value, &flag);
    EXPECT_EQ(value, untouched);
    h.collector->removeParamRemap("plugin.modMain.second");
    // The watchers go with the process, before the collector.
    delete p;
    // Emptied because p is already deleted and the Rig would delete it a second time.
    r.owned.clear();
}

// The definition itself is accepted with its ten source names, a to j; the refusal comes when the
// filter is created for a process. The error names both the count and the process, and the
// process's filter list stays as long as it was.
TEST(ProcessBase, FailingParameterFilterIsDestroyedAndReported)
{
    GraphHarness h("params");
    ASSERT_EQ(h.error, "");
    CObject* obj = nullptr;
    ASSERT_EQ(daxtest::makeObject(
                  scratch(), "audio:param-filter-invert", "many", {{"src", "a,b,c,d,e,f,g,h,i,j"}, {"dst", "x"}}, &obj),
        "");
    const int32_t before = h.main->paramFilters.count;
    ErrorChain* e = createParamFilter(h.main, dynamic_cast<CAudioParamFilterDef*>(obj), CString(), h.main->definition);
    const std::string text = daxtest::takeText(e);
    EXPECT_NE(text.find("Too many source parameters 10"), std::string::npos) << text;
    EXPECT_NE(text.find("plugin.modMain"), std::string::npos) << text;
    EXPECT_EQ(h.main->paramFilters.count, before);
}

TEST(ProcessBase, ParameterReadsFallBackAsModulesExpect)
{
    CAudioParamStorage s;
    EXPECT_EQ(readParamValue(&s, 0, 0, 9.0), 9.0) << "no values: the module's own default";
    EXPECT_EQ(readParamValue(nullptr, 0, 0, 9.0), 9.0);
    s.reset(1, kParamDataFloat, /*singleGroup=*/false, /*singleElement=*/false);
    const double defaults[] = {10.0, 20.0};
    s.setDefaults(defaults, 2, nullptr);
    s.setGroupCount(2);
    const double g1[] = {1.0, 2.0, 3.0};
    CAudioParamUpdate u;
    u.group = 1;
    u.elementCount = 3;
    u.isReplacing = true;
    u.values = g1;
    s.applyUpdate(u);
    struct Case {
        int32_t g, e;
        double expected;
    };
    // Group 1 holds 1, 2, 3 and the defaults are 10, 20. Element 2 of group 1 is its own value, 3.
    // Where a group has no such value, the default of the same element counts, so 0/1 gives 20.
    // Past the end of the defaults the first one serves, so 1/3 and 0/5 give 10. Group 4 does not
    // exist and 4/0 falls back to 10 as well.
    const Case cases[] = {{1, 2, 3.0}, {1, 3, 10.0}, {0, 1, 20.0}, {0, 5, 10.0}, {4, 0, 10.0}};
    for (const Case& c : cases)
        EXPECT_EQ(readParamValue(&s, c.g, c.e, -1.0), c.expected) << c.g << "/" << c.e;
    // The flag is set on the same storage, so the request for 1/1 reads 0/1: the default 20
    // instead of group 1's own 2.
    s.isSingleGroup = true;
    EXPECT_EQ(readParamValue(&s, 1, 1, -1.0), 20.0) << "one group for all: group 0";
    s.isSingleGroup = false;
    // Now the group counts again and the element does not: 1/2 reads 1/0, which is 1 instead of 3.
    s.isSingleElement = true;
    EXPECT_EQ(readParamValue(&s, 1, 2, -1.0), 1.0) << "one element for all: element 0";
}
