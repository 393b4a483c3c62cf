// The base: listening to parameters and registries, changes and resets in
// undo entries with their edit gestures, the undo history, presets and
// banks, and the checks on what a message asks for.
#include "support/ErrorText.h"
#include "support/InterfaceFixture.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace ifacetest;
using daxtest::messageOf;

namespace {

// An update of numbers (esize components per element) of group g.
struct Numbers {
    // u.values points into the vector below, so u is usable only while this object lives, and a
    // copy would still point at the numbers of its source.
    CAudioParamUpdate u;
    std::vector<double> values;
    Numbers(int32_t group, int32_t offset, std::vector<double> v, int32_t esize = 1, int32_t dtype = 0)
        : values(std::move(v))
    {
        u.group = group;
        u.elementOffset = offset;
        // Whole elements: {7.0, 8.0} counts as two with esize 1, while {1.0, 2.0} with esize 2 is
        // a single element of two components.
        u.elementCount = int32_t(values.size()) / esize;
        // Not replacing means the elements outside the written range stay: writing 6 at offset 1
        // of {1, 2, 3} gives {1, 6, 3}.
        u.isReplacing = false;
        u.esize = esize;
        u.dtype = dtype;
        u.values = values.empty() ? nullptr : values.data();
    }
};

// An instance with a provider that records the edit gestures, and one
// editor listening to a parameter.
struct Channel {
    // inst is declared before editor, so it exists when the editor connects to it and is destroyed
    // after the editor.
    Channel() : editor(inst)
    {
        inst.base->setDataProvider(&provider);
        // Lets the start-up answers of the client arrive now, so that they do not mix with what a
        // test sends.
        pump();
    }
    // Pumps before returning, so the answers to the listen request have already reached l. A test
    // that counts later updates has to clear l first.
    uint32_t listen(const char* relName, RecordingParamListener& l)
    {
        const uint32_t id = editor.client->listenParam(CString("plugin.modMain.") + relName, &l);
        pump();
        return id;
    }
    Instance inst;
    Editor editor;
    TestDataProvider provider;
};

} // namespace

TEST(ParamInterfaceBase, ListeningToATwoGroupParameterAnswersInfoThenEachGroup)
{
    Channel c;
    // Group 1 holds its default (applying the session's first preset left
    // it empty).
    c.inst.param("twogroup")->resetToDefault(1, -1, nullptr, CAudioParamChangeContext {}, false);
    RecordingParamListener l;
    const uint32_t id = c.listen("twogroup", l);
    EXPECT_EQ(id, 2u); // 1 is the client's group-names listener
    // Two groups give three updates: the one numbered 9999 is replacing and carries 0.5, the same
    // number as group 0, and then groups 0 and 1 follow with 0.5 and 0.25.
    EXPECT_EQ(l.events, (std::vector<std::string> {"info", "update 9999", "update 0", "update 1"}));
    // The description names the parameter with "audio." in front, not with the "plugin." path it
    // was listened to under.
    EXPECT_EQ(l.infoNames, std::vector<std::string> {"audio.modMain.twogroup"});
    ASSERT_EQ(l.updates.size(), 3u);
    EXPECT_EQ(l.updates[0].values, std::vector<double> {0.5});
    EXPECT_TRUE(l.updates[0].replacing);
    EXPECT_EQ(l.updates[1].values, std::vector<double> {0.5});
    EXPECT_EQ(l.updates[2].values, std::vector<double> {0.25});

    // The same id again answers nothing.
    EXPECT_EQ(sendRaw(c.inst, Bytes().str("listen-param").str("plugin.modMain.gain").u32(id)), "");
    EXPECT_EQ(c.inst.baseConnector->queuedCount(0), 0);
    // A parameter without a description answers with neither part.
    RecordingParamListener none;
    c.listen("no-such-param", none);
    EXPECT_EQ(none.events, std::vector<std::string> {"no-info"});
}

TEST(ParamInterfaceBase, ListenerIdsOfEachClient)
{
    Instance inst;
    Editor e0(inst), e1(inst), e2(inst);
    RecordingParamListener l;
    RecordingRegistryListener r;
    // Client 0's group-names listener took parameter listener id 1.
    EXPECT_EQ(e0.client->listenParam("plugin.modMain.gain", &l), 2u);
    // Listening twice to one parameter with one listener object makes two registrations, each with
    // its own id.
    EXPECT_EQ(e0.client->listenParam("plugin.modMain.gain", &l), 3u);
    // An id is the client id shifted up by 16 bits plus a counter, so client 1 gets 1 << 16 | 2 =
    // 0x10002 and the ids of two clients do not collide.
    EXPECT_EQ(e1.client->listenParam("plugin.modMain.gain", &l), 0x10002u);
    EXPECT_EQ(e2.client->listenParam("plugin.modMain.gain", &l), 0x20002u);
    uint32_t id = 0;
    // Registry listeners have a counter of their own: three parameter ids are taken by now, yet
    // the first registry id is 1.
    e0.client->listenRegistry("plugin.param-registry", &r, id);
    EXPECT_EQ(id, 1u);
    e2.client->listenRegistry("plugin.param-registry", &r, id);
    EXPECT_EQ(id, 0x20001u);
    // Undo entries are counted apart as well, with the same client part in the upper bits.
    EXPECT_EQ(e0.client->createUndoData("a", false, 0), 1u);
    EXPECT_EQ(e2.client->createUndoData("a", false, 0), 0x20001u);
}

TEST(ParamInterfaceBase, AChangeReachesEveryListenerOfTheParameter)
{
    Channel c;
    Editor other(c.inst);
    RecordingParamListener mine, theirs;
    const uint32_t id = c.listen("gain", mine);
    other.client->listenParam("plugin.modMain.gain", &theirs);
    pump();
    // Drops the answers to the listen requests, so that the counts below are those of the change
    // alone.
    mine.updates.clear();
    theirs.updates.clear();

    Numbers n(0, 0, {5.0});
    c.editor.client->changeParam(id, n.u, 0);
    // The base has the value before any pump: the client's message is handled within the call, and
    // only the notifications wait in the queues.
    EXPECT_EQ(c.inst.values("gain"), std::vector<double> {5.0});
    pump();
    // The sender gets its own change back as an update, just like the other editor.
    ASSERT_EQ(mine.updates.size(), 1u);
    ASSERT_EQ(theirs.updates.size(), 1u);
    EXPECT_EQ(theirs.updates[0].values, std::vector<double> {5.0});
    // Undo id 0 names no entry: the write is not recorded.
    EXPECT_TRUE(c.inst.historyTitles().empty());
}

TEST(ParamInterfaceBase, ChangesThatDoNotFitTheParameterAreDropped)
{
    Channel c;
    RecordingParamListener l;
    const uint32_t id = c.listen("curve", l);
    l.updates.clear();
    // An open entry makes a wrongly accepted change visible twice, in the values and as a "begin"
    // gesture at the provider.
    const uint32_t undo = c.editor.client->createUndoData("edit", false, 0);
    struct Case {
        const char* what;
        Numbers update;
    };
    // curve holds {1, 2, 3} in group 0. An undo key is group | element << 8, so group 256 would
    // share its key with element 1 of group 0. Offset 4 would leave a gap behind the third
    // element.
    Case cases[] = {
        {"element size", Numbers(0, 0, {1.0, 2.0}, 2)},
        {"data type", Numbers(0, 0, {1.0}, 1, kParamDataString)},
        {"group beyond the undo keys", Numbers(256, 0, {1.0})},
        {"negative group", Numbers(-1, 0, {1.0})},
        {"offset past what the parameter holds", Numbers(0, 4, {1.0})},
        {"offset far away", Numbers(0, 1 << 19, {1.0})},
    };
    cases[1].update.u.dtype = kParamDataString;
    for (Case& k : cases)
        c.editor.client->changeParam(id, k.update.u, undo);
    // A flag that differs from the description.
    Numbers singleGroup(0, 0, {9.0});
    // Group, offset and type all fit here, so the flag alone has to cause the refusal.
    singleGroup.u.isSingleGroup = true;
    c.editor.client->changeParam(id, singleGroup.u, undo);
    pump();
    EXPECT_EQ(c.inst.values("curve"), (std::vector<double> {1, 2, 3}));
    EXPECT_TRUE(l.updates.empty());
    EXPECT_TRUE(c.provider.edits.empty());

    // Appending right after the last element is a change that fits.
    Numbers append(0, 3, {4.0});
    // Offset 3 equals the number of elements held, so the parameter grows from three to four
    // without a gap.
    c.editor.client->changeParam(id, append.u, undo);
    EXPECT_EQ(c.inst.values("curve"), (std::vector<double> {1, 2, 3, 4}));
}

TEST(ParamInterfaceBase, OneGesturePerElementOfAnUndoEntry)
{
    Channel c;
    RecordingParamListener l;
    const uint32_t id = c.listen("curve", l);
    const uint32_t undo = c.editor.client->createUndoData("Curve edit", false, 0);
    // Four element writes on three distinct elements: first and again both hit element 1 of group
    // 0, while two covers elements 0 and 1 of group 1.
    Numbers first(0, 1, {5.0}), again(0, 1, {6.0}), two(1, 0, {7.0, 8.0});
    c.editor.client->changeParam(id, first.u, undo);
    c.editor.client->changeParam(id, again.u, undo);
    c.editor.client->changeParam(id, two.u, undo);
    // A gesture begins at the first write to an element within the entry. The second write to
    // element 1 of group 0 adds no further "begin".
    EXPECT_EQ(c.provider.edits,
        (std::vector<std::string> {
            "begin plugin.modMain.curve 0 1", "begin plugin.modMain.curve 1 0", "begin plugin.modMain.curve 1 1"}));
    c.provider.edits.clear();
    // The keys are 256 for group 0 element 1, 1 for group 1 element 0 and 257 for group 1 element
    // 1. Sorted they are 1, 256, 257, so the ends come in another order than the begins.
    c.editor.client->submitUndoData(undo, "");
    // Ended in ascending key order: group | element << 8.
    EXPECT_EQ(c.provider.edits,
        (std::vector<std::string> {
            "end plugin.modMain.curve 1 0", "end plugin.modMain.curve 0 1", "end plugin.modMain.curve 1 1"}));
    // An empty title keeps the one given at creation.
    EXPECT_EQ(c.inst.historyTitles(), std::vector<std::string> {"Curve edit"});
    // Group 0 shows the later of its two writes, 6 and not 5.
    EXPECT_EQ(c.inst.values("curve"), (std::vector<double> {1, 6, 3}));

    // Undo and redo through the channel; every client hears of it.
    Editor other(c.inst);
    pump();
    // A position is the number of entries applied, so 0 lies before "Curve edit" and 1 right after
    // it.
    c.editor.client->setUndoHistoryPos(0);
    EXPECT_EQ(c.inst.values("curve"), (std::vector<double> {1, 2, 3}));
    pump();
    EXPECT_EQ(c.editor.client->undoPosition, 0u);
    // Undoing keeps the undone title for a redo: the list still holds the history's start and
    // "Curve edit". The second editor opened after the edit and learns of both.
    EXPECT_EQ(other.client->undoTitles.count(), 2);
    c.editor.client->setUndoHistoryPos(1);
    EXPECT_EQ(c.inst.values("curve"), (std::vector<double> {1, 6, 3}));
    pump();
    EXPECT_EQ(other.client->undoPosition, 1u);
    EXPECT_EQ(daxtest::str(other.client->undoTitles[1]), "Curve edit");
}

TEST(ParamInterfaceBase, UndoEntriesThatAreRemovedOrReopened)
{
    Channel c;
    RecordingParamListener l;
    const uint32_t id = c.listen("gain", l);
    Numbers n(0, 0, {3.0});

    // Removed: its gestures end, nothing is recorded, the value stays.
    uint32_t undo = c.editor.client->createUndoData("Gain", false, 0);
    c.editor.client->changeParam(id, n.u, undo);
    c.editor.client->removeUndoData(undo);
    EXPECT_EQ(
        c.provider.edits, (std::vector<std::string> {"begin plugin.modMain.gain 0 0", "end plugin.modMain.gain 0 0"}));
    EXPECT_TRUE(c.inst.historyTitles().empty());
    EXPECT_EQ(c.inst.values("gain"), std::vector<double> {3.0});
    // undoData holds the entries still open, so a removed one must be gone from it.
    EXPECT_EQ(c.inst.base->undoData.count(), 0);

    // An id still open is closed as submitted before it opens again.
    c.provider.edits.clear();
    // Written by hand because createUndoData of the client hands out a new id at each call and
    // could not repeat one.
    const Bytes create = Bytes().str("create-undo-data").u32(0x777).str("First").u32(0).u32(0);
    ASSERT_EQ(sendRaw(c.inst, create), "");
    Numbers m(0, 0, {4.0});
    c.editor.client->changeParam(id, m.u, 0x777);
    // Reopening ends the gesture that the write of 4.0 began and moves "First" into the history,
    // as submitUndoData would.
    ASSERT_EQ(sendRaw(c.inst, Bytes().str("create-undo-data").u32(0x777).str("Second").u32(0).u32(0)), "");
    EXPECT_EQ(
        c.provider.edits, (std::vector<std::string> {"begin plugin.modMain.gain 0 0", "end plugin.modMain.gain 0 0"}));
    EXPECT_EQ(c.inst.historyTitles(), std::vector<std::string> {"First"});
    // The one open entry is now "Second", under the same id 0x777.
    EXPECT_EQ(c.inst.base->undoData.count(), 1);
    // Id 0 opens nothing.
    ASSERT_EQ(sendRaw(c.inst, Bytes().str("create-undo-data").u32(0).str("None").u32(0).u32(0)), "");
    EXPECT_EQ(c.inst.base->undoData.count(), 1);
}

TEST(ParamInterfaceBase, Resets)
{
    Channel c;
    RecordingParamListener l;
    const uint32_t id = c.listen("twogroup", l);
    // Moves both groups off their defaults of 0.5 and 0.25. It runs before each case so that none
    // builds on the result of the one before, and undo id 0 keeps it out of the history.
    auto scramble = [&] {
        Numbers g0(0, 0, {0.9}), g1(1, 0, {0.8});
        c.editor.client->changeParam(id, g0.u, 0);
        c.editor.client->changeParam(id, g1.u, 0);
    };
    struct Case {
        int32_t group, element;
        std::vector<double> g0, g1;
    };
    // A group of -1 means all groups and an element of -1 all elements of the group, so {1, -1}
    // brings back 0.25 in group 1 and leaves 0.9 in group 0.
    const Case cases[] = {
        {-1, -1, {0.5}, {0.25}},
        {1, -1, {0.9}, {0.25}},
        {0, 0, {0.5}, {0.8}},
        // Nothing the parameter holds: no change.
        {0, 7, {0.9}, {0.8}},
        {300, -1, {0.9}, {0.8}},
        {-2, 0, {0.9}, {0.8}},
    };
    for (const Case& k : cases) {
        scramble();
        c.editor.client->resetParam(id, k.group, k.element, 0, false);
        EXPECT_EQ(c.inst.values("twogroup", 0), k.g0) << k.group << "/" << k.element;
        EXPECT_EQ(c.inst.values("twogroup", 1), k.g1) << k.group << "/" << k.element;
    }
    // Inside an entry the reset is undoable.
    scramble();
    // The scramble came before this entry and was not recorded, so undoing the entry leads back to
    // 0.8 and not to the default 0.25.
    const uint32_t undo = c.editor.client->createUndoData("Reset", false, 0);
    c.editor.client->resetParam(id, -1, -1, undo, false);
    c.editor.client->submitUndoData(undo, "");
    EXPECT_EQ(c.inst.historyTitles(), std::vector<std::string> {"Reset"});
    c.editor.client->setUndoHistoryPos(0);
    EXPECT_EQ(c.inst.values("twogroup", 1), std::vector<double> {0.8});
}

TEST(ParamInterfaceBase, RegistryListsAndCommands)
{
    Channel c;
    RecordingRegistryListener master, routing;
    uint32_t masterId = 0, routingId = 0;
    // Lets the listener read masterId at the moment it is told of the listening, which shows
    // whether the id was written by then.
    master.idSlot = &masterId;
    c.editor.client->listenRegistry("plugin.param-registry", &master, masterId);
    c.editor.client->listenRegistry("plugin.param-registry-io", &routing, routingId);
    // The id was written before the listener heard of the listen.
    EXPECT_EQ(master.idAtListening, std::vector<uint32_t> {masterId});
    pump();
    ASSERT_EQ(master.lists.size(), 2u);
    // Just the head of the text is compared: the kind of list, the registry's name, the current
    // program and the first preset. The session starts at program 0, while the factory list has
    // none and says -1.
    EXPECT_EQ(master.lists[0].substr(0, 32), "session r463 0 [r463:Default,r46");
    EXPECT_EQ(master.lists[1].substr(0, 33), "factory r463 -1 [r463:Default,r46");
    // A registry that is not enumerated: the session list only, no names.
    EXPECT_EQ(routing.lists, std::vector<std::string> {"session DXIO -1 []"});

    c.editor.client->setCurrentProgram(masterId, 2);
    // As with a parameter change, the base switches at once. The new session list reaches the
    // editor with the pump.
    EXPECT_EQ(c.inst.master->currentProgram, 2);
    pump();
    EXPECT_EQ(master.lists.back().substr(0, 15), "session r463 2 ");

    // The current program's preset, echoing the request id.
    c.editor.client->requestPreset(masterId, 4711, false, -1, -1);
    c.editor.client->requestBank(masterId, 12, true);
    pump();
    // The answers come in the order of the requests, each with the id given to it, 4711 and 12, by
    // which a caller can match them.
    EXPECT_EQ(master.data,
        (std::vector<std::string> {
            "preset 4711 " + daxtest::str(c.inst.master->sessionBank->preset(2)->name), "bank 12 10"}));

    c.editor.client->renamePreset(masterId, 3, "Mine");
    pump();
    EXPECT_NE(master.lists.back().find("r463:Mine"), std::string::npos);
}

TEST(ParamInterfaceBase, RegistryCommandErrors)
{
    Channel c;
    RecordingRegistryListener r;
    uint32_t id = 0;
    c.editor.client->listenRegistry("plugin.no-such-registry", &r, id);
    // Hands a raw message straight to the base connector and gives the text of the error it
    // returns.
    auto firstLine = [&](const Bytes& m) {
        return messageOf(c.inst.baseConnector->processClientData(m.b.data(), int32_t(m.b.size())));
    };
    // Two different failures: id 77 belongs to no listener, while id 1 was stored for the registry
    // that does not exist, so its listener is found but has no object behind it.
    EXPECT_EQ(firstLine(Bytes().str("set-current-program").u32(77).u32(1)), "No param registry object '77' found.");
    EXPECT_EQ(firstLine(Bytes().str("activate-default-preset").u32(id)), "Param registry object '1' is NULL.");

    // A damaged preset changes nothing and reaches the sender as an error.
    uint32_t masterId = 0;
    c.editor.client->listenRegistry("plugin.param-registry", &r, masterId);
    // The message breaks off inside the preset, after its name and one number.
    const Bytes damaged = Bytes().str("activate-preset").u32(masterId).u32(0xFFFFFFFFu).str("r463:x").u32(5);
    EXPECT_NE(sendRaw(c.inst, damaged), "");
    CAudioPreset preset;
    // The part before the colon names the registry a preset belongs to. This one says DXIO while
    // the listener is on r463, so activatePreset returns false.
    preset.name = "DXIO:wrong registry";
    EXPECT_FALSE(c.editor.client->activatePreset(masterId, preset, -1));
    EXPECT_TRUE(c.inst.historyTitles().empty());
}

TEST(ParamInterfaceBase, ClosingAnEditorUnlistensEverything)
{
    Instance inst;
    // Held by pointer so that the editor can be closed while the instance lives on and its lists
    // can be looked at.
    auto editor = std::make_unique<Editor>(inst);
    RecordingParamListener l;
    RecordingRegistryListener r;
    uint32_t id = 0;
    editor->client->listenParam("plugin.modMain.gain", &l);
    editor->client->listenRegistry("plugin.param-registry", &r, id);
    editor->client->listenViz(-1, "modMeterIn");
    // Two parameter listeners: the one above and the client's own for the group names.
    EXPECT_EQ(inst.base->paramListeners.count(), 2);
    EXPECT_EQ(inst.base->registryListeners.count(), 1);
    EXPECT_EQ(inst.base->vizListeners.count(), 1);
    editor.reset();
    // No pump is needed: the closing client's unlisten messages are handled by the base within the
    // call. Its group-names listener goes too, so the count is 0 and not 1.
    EXPECT_EQ(inst.base->paramListeners.count(), 0);
    EXPECT_EQ(inst.base->registryListeners.count(), 0);
    EXPECT_EQ(inst.base->vizListeners.count(), 0);
}
