// The single-process connectors: client ids, per-client queues and
// broadcast copies, polling on the main-loop timer, sends without a base,
// bounded queues, and delivery of a batch with a bad message in it.
#include "support/ErrorText.h"
#include "support/InterfaceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace dax;
using namespace ifacetest;
using daxtest::messageOf;

namespace {

// Copies the bytes, so the block does not depend on the Bytes it was made from.
ByteBuffer blockOf(const Bytes& bytes)
{
    ByteBuffer block;
    byteBufAssign(block, bytes.b.data(), uint32_t(bytes.b.size()));
    return block;
}

// A message that makes the base answer the client with its undo history.
Bytes historyRequest(int32_t clientId)
{
    // The id in the message decides whose queue gets the answer. A test can therefore ask on
    // behalf of a client that is already closed.
    return Bytes().str("request-undo-history").u32(uint32_t(clientId));
}

} // namespace

TEST(ParamInterfaceConnector, ClientIdsCountUpAndAreNeverReused)
{
    Instance inst;
    ASSERT_EQ(inst.error, "");
    Editor a(inst), b(inst);
    ASSERT_EQ(a.error, "");
    EXPECT_EQ(a.connector->clientId, 0);
    EXPECT_EQ(b.connector->clientId, 1);
    EXPECT_EQ(a.client->clientId, 0);
    b.close();
    Editor reopened(inst);
    // The closed editor had id 1. The new one gets 2, so a late answer meant for the old editor
    // cannot end up in the queue of the new one.
    EXPECT_EQ(reopened.connector->clientId, 2);
    // The first editor and the reopened one; b left the list when it closed.
    EXPECT_EQ(inst.baseConnector->registeredClients.count(), 2);
}

TEST(ParamInterfaceConnector, BroadcastGivesEveryClientItsOwnCopy)
{
    Instance inst;
    // A frame rate of 0 keeps these editors from polling, so the blocks stay in the queues where
    // the test can take them out.
    Editor a(inst, 0), b(inst, 0), c(inst, 0);
    // Empties the start-up answers, so the first block popped below is the broadcast.
    for (int32_t id = 0; id < 3; ++id)
        drainCommands(inst.baseConnector, id);
    c.close();

    inst.base->sendUndoHistory(kParamInterfaceAllClients);
    ByteBuffer first, second;
    ASSERT_TRUE(inst.baseConnector->popQueuedDataBlock(0, first));
    ASSERT_TRUE(inst.baseConnector->popQueuedDataBlock(1, second));
    EXPECT_EQ(commandOf(first), "update-undo-history");
    EXPECT_EQ(bytesOf(first), bytesOf(second));
    // Equal bytes in separate memory: each client can take and free its block without touching
    // that of another.
    EXPECT_NE(first.data, second.data);
    EXPECT_EQ(inst.baseConnector->queuedCount(2), 0);
}

TEST(ParamInterfaceConnector, ReplyToAClosedEditorIsDropped)
{
    Instance inst;
    Editor a(inst, 0), b(inst, 0);
    drainCommands(inst.baseConnector, 0);
    drainCommands(inst.baseConnector, 1);
    b.close();
    // The request itself is handled without an error although client 1 is gone; its answer is what
    // gets dropped.
    EXPECT_EQ(sendRaw(inst, historyRequest(1)), "");
    EXPECT_EQ(sendRaw(inst, historyRequest(0)), "");
    EXPECT_EQ(inst.baseConnector->queuedCount(1), 0);
    EXPECT_EQ(drainCommands(inst.baseConnector, 0), std::vector<std::string> {"update-undo-history"});
}

TEST(ParamInterfaceConnector, RepliesWaitUntilTheFrameRateIsSet)
{
    Instance inst;
    Editor e(inst, 0);
    ASSERT_EQ(e.error, "");
    // The client's start-up requests are answered into its queue.
    const uint32_t waiting = uint32_t(inst.baseConnector->queuedCount(0));
    EXPECT_GE(waiting, 5u);
    // The first answer is the undo history: a 4-byte length and the 19 characters of
    // "update-undo-history", position and count with 4 bytes each, then a length and the 18
    // characters of "Undo history start", 53 bytes in all.
    EXPECT_EQ(inst.baseConnector->peekQueuedDataSize(0), 4u + 19 + 4 + 4 + 4 + 18);
    pump(3);
    // Three rounds of the main loop fetch nothing, because without a frame rate the connector does
    // not poll.
    EXPECT_EQ(uint32_t(inst.baseConnector->queuedCount(0)), waiting);
    EXPECT_EQ(e.client->undoTitles.count(), 0);

    e.setFps(50);
    pump();
    // One tick takes everything that was waiting, not one message at a time.
    EXPECT_EQ(inst.baseConnector->queuedCount(0), 0);
    ASSERT_EQ(e.client->undoTitles.count(), 1);
    EXPECT_EQ(daxtest::str(e.client->undoTitles[0]), "Undo history start");
    EXPECT_EQ(e.client->internalChannelCount, 1u);
}

TEST(ParamInterfaceConnector, SendBeforeTheBaseAttachesFails)
{
    // An instance tree built by hand, with a base connector but no base behind it.
    daxtest::TreeRoot instanceTree;
    CObject* plugin = instanceTree.add(instanceTree.root, "core:object", "plugin");
    auto* baseConnector = dynamic_cast<CParamInterfaceBaseConnectorUni*>(
        instanceTree.add(plugin, "other:param-interface-base-connector-uni", "interface-base-connector"));
    ASSERT_NE(baseConnector, nullptr);

    daxtest::TreeRoot editorTree;
    CObject* instanceRoot = instanceTree.root;
    // The editor lives in a tree of its own. This attribute gives it the root of the instance,
    // from which the path "plugin.interface-base-connector" is looked up, so it has to be set
    // before init.
    daxtest::takeText(editorTree.root->setAttrPointer("BaseConnectorRootPtr", &instanceRoot, true));
    auto* connector = dynamic_cast<CParamInterfaceClientConnectorUni*>(
        editorTree.add(editorTree.root, "other:param-interface-client-connector-uni", "connector"));
    ASSERT_EQ(
        daxtest::takeText(connector->setAttribute("base-connector", "plugin.interface-base-connector", true)), "");
    ASSERT_EQ(daxtest::takeText(connector->init()), "");
    // Registering needs the base connector alone, so the client already has its id while there is
    // no base.
    EXPECT_EQ(connector->clientId, 0);

    ByteBuffer message = blockOf(historyRequest(0));
    // The sender just learns that the message was not taken. The direct call below shows the
    // reason.
    EXPECT_FALSE(connector->sendToBase(message));
    EXPECT_EQ(baseConnector->queuedCount(0), 0);
    EXPECT_EQ(
        messageOf(baseConnector->processClientData(message.data, int32_t(message.size))), "No base object defined.");
}

TEST(ParamInterfaceConnector, ClientConnectorWithoutItsBaseConnectorRefusesToSend)
{
    Instance inst;
    daxtest::TreeRoot editorTree;
    CObject* instanceRoot = inst.root;
    daxtest::takeText(editorTree.root->setAttrPointer("BaseConnectorRootPtr", &instanceRoot, true));
    auto* connector = dynamic_cast<CParamInterfaceClientConnectorUni*>(
        editorTree.add(editorTree.root, "other:param-interface-client-connector-uni", "connector"));
    ASSERT_EQ(daxtest::takeText(connector->setAttribute("base-connector", "plugin.no-such-connector", true)), "");
    // The lookup fails in init, which names the path it could not find.
    EXPECT_NE(messageOf(connector->init()).find("Unable to find object 'plugin.no-such-connector'"), std::string::npos);
    ByteBuffer message = blockOf(historyRequest(0));
    EXPECT_FALSE(connector->sendToBase(message));
    // Polling without a base connector is no error and simply has nothing to fetch.
    EXPECT_EQ(messageOf(connector->pollBaseData()), "");
    EXPECT_EQ(inst.baseConnector->registeredClients.count(), 0);
}

TEST(ParamInterfaceConnector, UnknownCommandsAndBareNamesChangeNothing)
{
    Instance inst;
    // A message starts with the 4-byte length of its name, so an empty one already fails at
    // position 0.
    EXPECT_EQ(messageOf(inst.baseConnector->processClientData(nullptr, 0)),
        "Premature end of memory resource while reading (pos 0, count 4, size 0).");
    // The size is 4 bytes of length plus the 15 characters of the name. The temporary Bytes lives
    // to the end of the whole expression, so the pointer stays valid during the call.
    EXPECT_EQ(messageOf(inst.baseConnector->processClientData(Bytes().str("no-such-command").b.data(), 19)),
        "Unknown event 'no-such-command'.");
    // A known name without its fields fails on the first read.
    const char* bare[] = {"create-undo-data", "listen-param", "change-param", "listen-registry", "listen-viz",
        "request-viz-data", "set-current-program"};
    for (const char* name : bare) {
        EXPECT_NE(sendRaw(inst, Bytes().str(name)).find("Premature end of memory resource"), std::string::npos) << name;
    }
    // The fields are read before anything is stored, so a failed read leaves no half-made entry or
    // listener.
    EXPECT_EQ(inst.base->undoData.count(), 0);
    EXPECT_EQ(inst.base->paramListeners.count(), 0);
    EXPECT_EQ(inst.base->registryListeners.count(), 0);
    EXPECT_EQ(inst.base->vizListeners.count(), 0);
}

TEST(ParamInterfaceConnector, FullQueueGrowsOnTheEditorThreadAndDropsElsewhere)
{
    Instance inst;
    Editor e(inst, 0);
    drainCommands(inst.baseConnector, 0);
    const int32_t ring = ParamInterfaceClientQueue::kInitialCapacity;

    // Another thread (the audio thread, say) never allocates a larger ring:
    // past the ring's capacity the newest messages are dropped and counted.
    std::thread producer([&] {
        for (int32_t i = 0; i < ring + 10; ++i)
            inst.base->sendIOChannelCounts(0);
    });
    // Joined before the counts are read, so the producer is done and the numbers are final.
    producer.join();
    EXPECT_EQ(inst.baseConnector->queuedCount(0), ring);
    // Each call queues one message, so ring + 10 calls leave ten that found no room.
    EXPECT_EQ(inst.baseConnector->droppedCount(0), 10u);

    // The editor's own thread grows it.
    for (int32_t i = 0; i < 10; ++i)
        inst.base->sendIOChannelCounts(0);
    // The ring was full when this loop began, so its first message already needs a larger one. The
    // older messages move along and the dropped count stays at the earlier ten.
    EXPECT_EQ(inst.baseConnector->queuedCount(0), ring + 10);
    EXPECT_EQ(inst.baseConnector->droppedCount(0), 10u);
    std::vector<std::string> commands = drainCommands(inst.baseConnector, 0);
    EXPECT_EQ(commands.size(), size_t(ring + 10));
    EXPECT_EQ(commands.back(), "update-io-channel-counts");
}

// Dense automation from another thread (the host's audio thread) runs the
// editor's queue full between two ticks, and the newest changes are
// dropped; the next tick still ends on the parameter's latest value, with
// no description sent again, and nothing more is owed afterwards.
TEST(ParamInterfaceConnector, ADroppedValueChangeIsReadAgainAtTheNextTick)
{
    Instance inst;
    ASSERT_EQ(inst.error, "");
    Editor e(inst);
    RecordingParamListener l;
    e.client->listenParam("plugin.modMain.gain", &l);
    pump();
    // Makes sure that the description has arrived before the events are cleared, so that one
    // counted below would be a second one.
    ASSERT_EQ(l.events.front(), "info");
    l.events.clear();
    l.updates.clear();

    CAudioParam* gain = inst.param("gain");
    // Twice what the ring holds, so the queue overflows even if it was empty at the start.
    const int32_t writes = ParamInterfaceClientQueue::kInitialCapacity * 2;
    // The values climb towards 0, which the last write reaches exactly: -60 + 60 * writes /
    // writes. The writes that get dropped are the newest, so without a fresh read the editor would
    // stop at an older, lower value.
    std::thread automation([&] {
        for (int32_t i = 1; i <= writes; ++i)
            gain->setValue(0, nullptr, nullptr, -60.0 + 60.0 * i / writes);
    });
    automation.join();
    // Without a drop the rest would pass and show nothing, so the test stops here in that case.
    ASSERT_GT(inst.baseConnector->droppedCount(e.connector->clientId), 0u);
    const std::vector<double> latest = inst.values("gain");
    pump();
    ASSERT_FALSE(l.updates.empty());
    EXPECT_EQ(l.updates.back().values, latest);
    EXPECT_EQ(std::count(l.events.begin(), l.events.end(), "info"), 0);
    l.updates.clear();
    // A second tick brings no update: the first one has settled what was owed and must not repeat
    // it.
    pump();
    EXPECT_TRUE(l.updates.empty());
}

// What a refusal leaves owed: the listener of a value change, with the
// description when a description was refused; other messages nothing;
// past the list's size, every listener.
TEST(ParamInterfaceConnector, RefusedValueChangesNameTheirListeners)
{
    ParamInterfaceRereads owed;
    // Two refusals for listener 7 make one entry, since a single fresh read brings the latest
    // value.
    owed.noteRefused(blockOf(Bytes().str("update-param").u32(7).u32(0)));
    owed.noteRefused(blockOf(Bytes().str("update-param").u32(7).u32(1)));
    owed.noteRefused(blockOf(Bytes().str("update-param-info").u32(9).u32(0)));
    // A later refusal without a description must not clear the mark that listener 9 still needs
    // one.
    owed.noteRefused(blockOf(Bytes().str("update-param").u32(9).u32(0)));
    // The 5 is a history position here and not a listener id, so the name of the message has to be
    // checked first.
    owed.noteRefused(blockOf(Bytes().str("update-undo-history").u32(5).u32(0)));
    // Cut short: no listener id, a name longer than the block, no name.
    owed.noteRefused(blockOf(Bytes().str("update-param")));
    owed.noteRefused(blockOf(Bytes().u32(200).str("update-param")));
    owed.noteRefused(blockOf(Bytes().u32(1)));
    ASSERT_EQ(owed.count, 2);
    EXPECT_EQ(owed.listed[0].listenerId, 7u);
    EXPECT_FALSE(owed.listed[0].withInfo);
    EXPECT_EQ(owed.listed[1].listenerId, 9u);
    EXPECT_TRUE(owed.listed[1].withInfo);
    EXPECT_FALSE(owed.all);

    ParamInterfaceRereads many;
    // One id more than the list can hold. The refused description among them, id 3, has to survive
    // the change from single entries to all listeners, which is what allWithInfo says.
    for (uint32_t id = 1; id <= uint32_t(ParamInterfaceRereads::kMaxListed) + 1; ++id)
        many.noteRefused(blockOf(Bytes().str(id == 3 ? "update-param-info" : "update-param").u32(id)));
    EXPECT_TRUE(many.all);
    EXPECT_TRUE(many.allWithInfo);
    EXPECT_FALSE(many.isEmpty());
    EXPECT_TRUE(ParamInterfaceRereads().isEmpty());
}

TEST(ParamInterfaceConnector, ABadMessageDoesNotHoldBackTheRestOfTheBatch)
{
    daxtest::LogCapture log;
    Instance inst;
    Editor e(inst, 0);
    drainCommands(inst.baseConnector, 0);
    // Delivery deferred, as when blocks arrive from another thread: garbage,
    // then the answer of a good request, then more garbage, in one batch.
    e.connector->unlistenObject(e.connector->getFullName(), "process-base-data-proxy");
    // The message ends after its first number. Its size is 4 + 18 + 4 = 26 bytes, so reading the 8
    // bytes that should follow fails at position 26, as the error below says.
    ByteBuffer garbage = blockOf(Bytes().str("update-sample-rate").u32(9));
    ByteBuffer unknown = blockOf(Bytes().str("no-such-update"));
    // Lets the base write a valid answer, which is then taken out of the queue by hand so that it
    // can be put between the two bad ones.
    inst.base->sendSampleRate(0);
    ByteBuffer good;
    ASSERT_TRUE(inst.baseConnector->popQueuedDataBlock(0, good));
    e.connector->receiveBaseData(garbage);
    e.connector->receiveBaseData(good);
    e.connector->receiveBaseData(unknown);
    // The first error of the batch is returned. The second one would be lost that way and goes to
    // the log.
    EXPECT_EQ(messageOf(e.connector->onProcessBaseData()),
        "Premature end of memory resource while reading (pos 26, count 8, size 26).");
    // The good message behind the first bad one was still handled.
    EXPECT_EQ(e.client->lastSampleRateSequence, 2u); // the start-up request had number 1
    bool logged = false;
    for (const std::string& line : log.lines)
        logged |= line.find("Unknown event 'no-such-update'.") != std::string::npos;
    EXPECT_TRUE(logged);
    // The bad messages are consumed together with the good one, so the next run neither meets them
    // again nor reports them twice.
    EXPECT_EQ(messageOf(e.connector->onProcessBaseData()), "");
}

TEST(ParamInterfaceConnector, EditorOutlivingItsInstanceIsLeftUnconnected)
{
    auto inst = std::make_unique<Instance>();
    Editor e(*inst);
    pump();
    // The instance goes first, against the usual order, while the editor still has its listeners
    // and its timer.
    inst.reset();
    // The client connector's pointer is cleared when the instance goes, which lets a later send
    // fail instead of using freed memory.
    EXPECT_EQ(e.connector->baseConnector, nullptr);
    ByteBuffer message = blockOf(historyRequest(0));
    EXPECT_FALSE(e.connector->sendToBase(message));
    // A tick of the timer and then the closing, which would normally unlisten and unregister, both
    // have to cope with the absent instance.
    pump();
    e.close();
}
