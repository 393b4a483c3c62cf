// The process tree and the container: building, automatic and explicit
// links, nodes, link and bypass states, ordering, and what the container
// does with cycles and children that cannot be built.
#include "../ParamTestSupport.h"
#include "GraphTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;
using namespace graphtest;

namespace {

using Names = std::vector<std::string>;

std::string linksOf(const PortLinkList& list)
{
    std::string s;
    for (const PortLink& l : list) {
        std::string source = "*";
        if (l.source) {
            const std::string full = daxtest::str(l.source->fullName);
            source = full.substr(full.rfind('.') + 1);
        }
        s += (s.empty() ? "" : " ") + source + "/" + std::to_string(l.sourcePort) + ">" + std::to_string(l.destPort) +
            "x" + std::to_string(l.count);
    }
    return s;
}

CAudioProcess* container(const GraphHarness& h)
{
    return dynamic_cast<CAudioProcess*>(h.main);
}

PortLinkList& inputsOf(const GraphHarness& h, const char* child)
{
    return container(h)->findChild(child)->inputLinks;
}

} // namespace

TEST(ProcessTree, AutoLinkedChildrenRunInDefinitionOrder)
{
    GraphHarness h("chain");
    ASSERT_EQ(h.error, "");
    EXPECT_EQ(h.main->getName(), CString("plugin.modMain"));
    EXPECT_EQ(h.find({"a"}), nullptr) << "children are built at the first block";
    EXPECT_EQ(h.runMono(ramp(8)), ramp(8, 30.0, 30.0));
    EXPECT_EQ(GraphHarness::sequenceOf(h.main), (Names {"a", "b", "c"}));
    EXPECT_EQ(linksOf(inputsOf(h, "a")), "*/0>0x1");
    EXPECT_EQ(linksOf(inputsOf(h, "c")), "b/0>0x1");
    EXPECT_EQ(linksOf(container(h)->outputLinkList), "c/0>0x1");
    ASSERT_NE(h.find({"b"}), nullptr);
    EXPECT_EQ(h.find({"b"})->getName(), CString("plugin.modMain.b"));
    EXPECT_EQ(h.runMono(ramp(8, -1.0, 0.5)), ramp(8, -30.0, 15.0));
}

TEST(ProcessTree, RebuildingWithUnchangedStatesChangesNothing)
{
    GraphHarness h("hand", 2);
    ASSERT_EQ(h.error, "");
    h.run({ramp(4), ramp(4)});
    auto* body = dynamic_cast<CAudioProcess*>(h.find({"body"}));
    ASSERT_NE(body, nullptr);
    std::vector<CAudioProcessBase*> before;
    for (const char* name : {"re", "im", "harm", "sum"})
        before.push_back(body->findChild(name)->process);
    const Names order = GraphHarness::sequenceOf(body);
    body->rebuildProcessSequence();
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(body->children[int32_t(k)]->process, before[k]) << k;
    EXPECT_EQ(GraphHarness::sequenceOf(body), order);
    EXPECT_EQ(linksOf(body->findChild("harm")->inputLinks), "re/0>0x1 im/0>1x1");
}

TEST(ProcessTree, ContainerWithoutLinksPassesItsInput)
{
    GraphHarness h("unlinked");
    ASSERT_EQ(h.error, "");
    EXPECT_EQ(h.runMono(ramp(5)), ramp(5));
    EXPECT_EQ(h.find({"g"}), nullptr) << "no link names it: no process";
}

TEST(ProcessTree, LinkStatesPickTheirGroupOfLinks)
{
    GraphHarness h("states");
    ASSERT_EQ(h.error, "");
    EXPECT_EQ(h.runMono(ramp(4)), ramp(4));
    // Two identical links: one connection, counted twice.
    EXPECT_EQ(linksOf(inputsOf(h, "a")), "*/0>0x2");
    EXPECT_EQ(getProcessPort(h.find({"a"}), 0)->inputs.count, 1);
    EXPECT_EQ(GraphHarness::sequenceOf(h.main), (Names {"a"}));

    h.set("state", 0, {6.0});
    EXPECT_EQ(h.runMono(ramp(4)), ramp(4));
    EXPECT_NE(h.find({"b"}), nullptr);
    EXPECT_NE(h.find({"a"}), nullptr) << "still fed, no longer heard";
    EXPECT_EQ(linksOf(container(h)->outputLinkList), "b/0>0x1");

    // No output link at all: the container's input passes through.
    h.set("state", 0, {7.0});
    EXPECT_EQ(h.runMono(ramp(4, 3.0)), ramp(4, 3.0));
    EXPECT_EQ(h.find({"b"}), nullptr);
    EXPECT_TRUE(container(h)->outputLinkList.count == 0);
    EXPECT_EQ(container(h)->outputSources.count, 0);
}

TEST(ProcessTree, BypassStateSwitchesChildrenOffAndBuildsThemAfresh)
{
    GraphHarness h("hand", 2);
    ASSERT_EQ(h.error, "");
    h.run({ramp(4), ramp(4)});
    CAudioProcessBase* harm = h.find({"body", "harm"});
    ASSERT_NE(harm, nullptr);
    h.set("bypass", 0, {1.0});
    h.run({ramp(4), ramp(4)});
    EXPECT_EQ(h.find({"body", "harm"}), nullptr);
    EXPECT_EQ(h.find({"body", "re"}), nullptr);
    EXPECT_EQ(GraphHarness::sequenceOf(h.find({"body"})), (Names {"sum"}));
    h.set("bypass", 0, {0.0});
    h.run({ramp(4), ramp(4)});
    ASSERT_NE(h.find({"body", "harm"}), nullptr);
    EXPECT_EQ(h.find({"body", "harm"})->changeCounter, 0) << "new and prepared";
}

TEST(ProcessTree, ChildSwitchedBackInIsKeptAndStartsAfresh)
{
    // A band filter switched out and back in is the process it was, yet it
    // sounds as one that has run no block before: as the filter of a graph
    // fed silence until that block, to the bit. While out, the graph passes
    // the input as one that never had the filter in.
    GraphHarness again("iirBranch", 1), dry("iirBranch", 1), fresh("iirBranch", 1);
    ASSERT_EQ(again.error, "");
    ASSERT_EQ(dry.error, "");
    ASSERT_EQ(fresh.error, "");
    auto signal = [](int32_t block) {
        Samples s(64);
        for (size_t k = 0; k < s.size(); ++k)
            s[k] = std::sin(0.3 * double(size_t(block) * s.size() + k));
        return s;
    };
    dry.set("bypass", 0, {1.0});
    int32_t block = 0;
    for (; block < 3; ++block) {
        again.runMono(signal(block));
        dry.runMono(signal(block));
    }
    CAudioProcessBase* filter = again.find({"body", "f"});
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(dry.find({"body", "f"}), nullptr);
    again.set("bypass", 0, {1.0});
    for (; block < 5; ++block)
        EXPECT_EQ(again.runMono(signal(block)), dry.runMono(signal(block))) << "dry, block " << block;
    EXPECT_EQ(again.find({"body", "f"}), nullptr) << "no longer in the graph";
    // A new graph's parameters take their values with its first block.
    fresh.runMono(Samples(64, 0.0));
    again.set("bypass", 0, {0.0});
    for (; block < 9; ++block) {
        const Samples wanted = fresh.runMono(signal(block));
        EXPECT_NE(wanted, signal(block)) << "filtered, block " << block;
        EXPECT_EQ(again.runMono(signal(block)), wanted) << "filtered, block " << block;
    }
    EXPECT_EQ(again.find({"body", "f"}), filter) << "kept, not built again";
}

TEST(ProcessTree, CycleInTheOrderIsLoggedAndItsChildrenDoNotRun)
{
    // The fixture graphs load before the capture: their first load writes a
    // line of its own.
    ASSERT_NE(fixtures(), nullptr) << fixtureError();
    daxtest::LogCapture log;
    GraphHarness h("orderCycle");
    ASSERT_EQ(h.error, "");
    const Outputs out = h.run({ramp(4)});
    EXPECT_TRUE(out.empty()) << "the output's sender never ran: no channels";
    EXPECT_NE(h.find({"a"}), nullptr);
    EXPECT_NE(h.find({"b"}), nullptr);
    EXPECT_EQ(GraphHarness::sequenceOf(h.main), Names {});
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "process seq err // plugin.modMain");
    // The blocks handed to a child that never runs are released when the
    // next one arrives (the leak checker of the sanitizer build would see
    // them otherwise).
    for (int32_t k = 0; k < 20; ++k)
        h.run({ramp(4)});
    PortInput* record = getProcessPort(h.find({"a"}), 0)->inputs[0];
    ASSERT_NE(record->slots[0].block, nullptr);
    EXPECT_EQ(audioBlockHeader(record->slots[0].block)->refCount, 1);
}

TEST(ProcessTree, ChildrenThatDoNotReachTheInputAreCutOff)
{
    daxtest::LogCapture log;
    GraphHarness h("unreachable");
    ASSERT_EQ(h.error, "");
    EXPECT_EQ(h.runMono(ramp(3)), ramp(3));
    EXPECT_EQ(h.find({"a"}), nullptr);
    EXPECT_EQ(h.find({"b"}), nullptr);
    EXPECT_EQ(h.find({"c"}), nullptr) << "fed on port 1 only";
    EXPECT_NE(h.find({"d"}), nullptr);
    EXPECT_EQ(linksOf(inputsOf(h, "a")), "");
    bool logged = false;
    for (const std::string& line : log.lines)
        logged = logged || line == "process link cycle // plugin.modMain";
    EXPECT_TRUE(logged) << "the walk around a and b was cut short";
}

TEST(ProcessTree, LinksThroughNodesResolveToDirectLinks)
{
    GraphHarness h("nodes");
    ASSERT_EQ(h.error, "");
    h.runMono(ramp(2));
    EXPECT_EQ(linksOf(inputsOf(h, "X")), "P/0>0x1");
    EXPECT_EQ(linksOf(inputsOf(h, "Q")), "P/0>0x1");
    EXPECT_EQ(h.find({"N"}), nullptr) << "a junction is never a process";
    EXPECT_EQ(GraphHarness::sequenceOf(h.main), (Names {"P", "Q", "X"}));

    h.set("skip", 0, {1.0});
    EXPECT_EQ(h.runMono(ramp(2)), ramp(2));
    EXPECT_EQ(linksOf(inputsOf(h, "X")), "*/0>0x1");
    EXPECT_EQ(linksOf(inputsOf(h, "Q")), "*/0>0x1");
    EXPECT_EQ(h.find({"P"}), nullptr);

    GraphHarness first("nodeFirst");
    ASSERT_EQ(first.error, "");
    EXPECT_EQ(first.runMono(ramp(2)), ramp(2));
    EXPECT_EQ(linksOf(inputsOf(first, "B")), "*/0>0x1");
    EXPECT_EQ(linksOf(inputsOf(first, "C")), "B/0>0x1");
    EXPECT_EQ(linksOf(container(first)->outputLinkList), "C/0>0x1");
}

TEST(ProcessTree, LinkThroughAJunctionKeepsItsSourcePort)
{
    GraphHarness h("portThroughNode");
    ASSERT_EQ(h.error, "");
    h.runMono(ramp(2));
    EXPECT_EQ(linksOf(inputsOf(h, "B")), "A/1>0x1");
    ASSERT_NE(h.find({"B"}), nullptr);
    EXPECT_EQ(getProcessPort(h.find({"B"}), 0)->inputs[0]->sourcePort, 1);
}

TEST(ProcessTree, JunctionsFeedingEachOtherResolveWithinBounds)
{
    daxtest::LogCapture log;
    GraphHarness h("nodeCycle");
    ASSERT_EQ(h.error, "");
    EXPECT_EQ(h.runMono(ramp(3)), ramp(3));
    ASSERT_EQ(inputsOf(h, "x").count, 1);
    EXPECT_EQ(inputsOf(h, "x")[0].source, nullptr) << "fed from the input through the junctions";
    bool logged = false;
    for (const std::string& line : log.lines)
        logged = logged || line == "process node cycle // plugin.modMain";
    EXPECT_TRUE(logged);
}

TEST(ProcessTree, ChildThatCannotBeBuiltIsSkippedWithItsLinks)
{
    daxtest::LogCapture log;
    GraphHarness h("failing");
    ASSERT_EQ(h.error, "");
    EXPECT_EQ(h.runMono(ramp(4)), ramp(4, 2.0, 2.0)) << "the other child still works";
    EXPECT_EQ(h.find({"bad"}), nullptr);
    EXPECT_NE(h.find({"ok"}), nullptr);
    bool logged = false;
    for (const std::string& line : log.lines)
        logged = logged || line.find("Too many source parameters 10") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(h.runMono(ramp(4)), ramp(4, 2.0, 2.0));
}

TEST(ProcessTree, DuplicateChildNamesAndWrongDefinitionsAreRefused)
{
    GraphHarness h("chain");
    ASSERT_EQ(h.error, "");
    const std::string dupe = daxtest::takeText(container(h)->addProcess(fixtureDef("chain"), "a"));
    EXPECT_EQ(dupe.substr(0, dupe.find('\n')), "Duplicate audio process name 'a'.");
    EXPECT_NE(dupe.find("plugin.modMain"), std::string::npos);

    CAudioProcess wrong;
    wrong.definition = fixtureDef("out");
    const std::string text = daxtest::takeText(wrong.init());
    EXPECT_EQ(text.substr(0, text.find('\n')), "Audio process def of invalid class supplied.");
}

TEST(ProcessTree, BuilderAddsTheStackShiftAndRegistersRemaps)
{
    GraphHarness h("hand", 2);
    ASSERT_EQ(h.error, "");
    EXPECT_TRUE(h.collector->isParamRemapped("plugin.modMain.inRouter.routing"));
    EXPECT_EQ(h.main->remappedNames.count(), 2);

    CObject* obj = nullptr;
    ASSERT_EQ(daxtest::makeObject(scratch(), "audio:modNodeStatic", "shifted", {{"stack-index-shift", "2"}}, &obj), "");
    CAudioProcessBase* p = nullptr;
    const CString name("x.shifted");
    ASSERT_EQ(daxtest::takeText(createProcessTree(dynamic_cast<CAudioProcessDefBase*>(obj), p, name, &h.context, 3, 4,
                  h.context.poolRow, /*isMember=*/false, /*isBand=*/false)),
        "");
    EXPECT_EQ(p->elementIndex, 6);
    EXPECT_EQ(p->groupIndex, 3);
    EXPECT_EQ(p->getName(), name);
    delete p;

    // A second tree entering the same remaps: each is counted, and the last
    // process to go takes it out.
    CAudioProcessBase* twin = nullptr;
    ASSERT_EQ(daxtest::takeText(createProcessTree(fixtureDef("hand"), twin, h.mainName, &h.context, 0, 0,
                  h.context.poolRow, /*isMember=*/false, /*isBand=*/false)),
        "");
    EXPECT_EQ(h.collector->remapRefs.find(CString("plugin.modMain.inRouter.routing"))->value, 2);
    delete twin;
    EXPECT_TRUE(h.collector->isParamRemapped("plugin.modMain.inRouter.routing"));
    delete h.main;
    h.main = nullptr;
    EXPECT_FALSE(h.collector->isParamRemapped("plugin.modMain.inRouter.routing"));
}

namespace {

// The hand-computed fixture graph "hand": an input router averaging two host
// channels into x, a container with explicit links and a bypass state, gain
// and complex-power terminals and a node. By hand: re = 0.5 x, im = 0.25 x,
// out = 2 (re^2 - im^2) = 0.375 x^2; with "bypass" at 1 the body passes x.
const Samples kA = {1.0, 2.0, -3.0, 0.5, 6.0, -0.25};
const Samples kB = {3.0, -2.0, 1.0, 0.25, 2.0, 0.75};
// x = (a + b) / 2
const Samples kX = {2.0, 0.0, -1.0, 0.375, 4.0, 0.25};
// 0.375 x^2
const Samples kHarmonic = {1.5, 0.0, 0.375, 0.052734375, 6.0, 0.0234375};

} // namespace

TEST(FixtureGraph, ProcessesAsComputedByHand)
{
    GraphHarness h("hand", 2);
    ASSERT_EQ(h.error, "");
    for (int32_t block = 0; block < 3; ++block) {
        const Outputs out = h.run({kA, kB});
        ASSERT_EQ(out.size(), 1u) << block;
        EXPECT_EQ(out[0].first, 0);
        EXPECT_EQ(out[0].second, kHarmonic) << block;
    }
    EXPECT_EQ(GraphHarness::sequenceOf(h.main), (std::vector<std::string> {"inRouter", "body"}));
    const std::vector<std::string> body = GraphHarness::sequenceOf(h.find({"body"}));
    ASSERT_EQ(body.size(), 4u);
    EXPECT_EQ(body.back(), "sum");
    EXPECT_EQ(body[2], "harm") << "after both of its inputs";
}

TEST(FixtureGraph, BypassParameterSwitchesTheBranch)
{
    GraphHarness h("hand", 2);
    ASSERT_EQ(h.error, "");
    EXPECT_EQ(h.run({kA, kB})[0].second, kHarmonic);
    h.set("bypass", 0, {1.0});
    EXPECT_EQ(h.run({kA, kB})[0].second, kX) << "the dry branch from the next block on";
    EXPECT_EQ(h.run({kA, kB})[0].second, kX);
    h.set("bypass", 0, {0.0});
    EXPECT_EQ(h.run({kA, kB})[0].second, kHarmonic);
    // 0.95 is within 0.1 of the state's value: bypassed.
    h.set("bypass", 0, {0.95});
    EXPECT_EQ(h.run({kA, kB})[0].second, kX);
    // Moved within the state, it leaves the links as they stand.
    auto* body = dynamic_cast<CAudioProcess*>(h.find({"body"}));
    ASSERT_NE(body, nullptr);
    const int32_t builds = body->sequenceBuilds;
    h.set("bypass", 0, {1.0});
    EXPECT_EQ(h.run({kA, kB})[0].second, kX);
    EXPECT_EQ(body->sequenceBuilds, builds);
    // Inputs prepared again (another latency) touch every parameter; no
    // state turned, so neither do the links.
    h.setInputFormat(2, 48000.0, 3);
    EXPECT_EQ(h.run({kA, kB})[0].second, kX);
    EXPECT_EQ(body->sequenceBuilds, builds);
    h.set("bypass", 0, {0.0});
    EXPECT_EQ(h.run({kA, kB})[0].second, kHarmonic);
    EXPECT_EQ(body->sequenceBuilds, builds + 1);
}

TEST(FixtureGraph, PrimingBringsInEveryOptionalChildAndPutsTheStatesBack)
{
    // While priming, no bypass state holds: the children and links a state
    // leaves out are built and run from the next block on; afterwards the
    // states are in force again, those children go and the graph sounds as
    // before.
    struct Case {
        double bypass;
        const Samples* sound;
    };
    for (const Case& c : {Case {0.0, &kHarmonic}, Case {1.0, &kX}}) {
        GraphHarness h("hand", 2);
        ASSERT_EQ(h.error, "");
        h.set("bypass", 0, {c.bypass});
        EXPECT_EQ(h.run({kA, kB})[0].second, *c.sound);
        h.main->primeOptionalProcesses(true);
        // Both branches reach the node: the harmonic and the dry signal.
        const Samples both = h.run({kA, kB})[0].second;
        ASSERT_EQ(both.size(), kX.size());
        for (size_t i = 0; i < kX.size(); ++i)
            EXPECT_EQ(both[i], kHarmonic[i] + kX[i]) << c.bypass << " " << i;
        for (const char* child : {"re", "im", "harm"})
            EXPECT_NE(h.find({"body", child}), nullptr) << c.bypass << " " << child;
        h.main->primeOptionalProcesses(false);
        EXPECT_EQ(h.run({kA, kB})[0].second, *c.sound) << c.bypass;
        EXPECT_EQ(h.find({"body", "harm"}) == nullptr, c.bypass == 1.0);
        // The states follow their parameter again.
        h.set("bypass", 0, {1.0 - c.bypass});
        EXPECT_EQ(h.run({kA, kB})[0].second, c.bypass == 1.0 ? kHarmonic : kX) << c.bypass;
    }
}
