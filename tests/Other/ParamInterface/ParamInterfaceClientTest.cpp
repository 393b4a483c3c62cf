// The client: what its senders write, what un-initialising sends, and how
// its handlers treat updates for listeners it does not hold, empty and
// damaged messages.
#include "support/ErrorText.h"
#include "support/InterfaceFixture.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace ifacetest;
using daxtest::messageOf;

namespace {

// A client connector that keeps what its client sends.
class CRecordingConnector : public CParamInterfaceClientConnector {
public:
    // Keeps a copy of the bytes, so the record does not depend on what becomes of the block, and
    // answers the client with accept.
    bool sendToBase(ByteBuffer& block) override
    {
        sent.push_back(bytesOf(block));
        return accept;
    }
    std::vector<std::string> commands() const
    {
        std::vector<std::string> out;
        for (const auto& m : sent) {
            ByteBuffer b;
            byteBufAssign(b, m.data(), uint32_t(m.size()));
            out.push_back(commandOf(b));
        }
        return out;
    }
    std::vector<std::vector<uint8_t>> sent;
    bool accept = true;
};

// An editor tree with a client on a recording connector, client id 1.
struct RecordedClient : daxtest::TreeRoot {
    RecordedClient()
    {
        EXPECT_EQ(sharedTreeError(), "");
        platform::mainLoop().setLoopThread();
        // A static local, so the class is registered once per process however many clients the
        // tests make. The table is static too and ends with an entry of empty name.
        static bool registered = [] {
            static const ClassTable table[] = {
                {"test:recording-connector", &createObjectOfClass<CRecordingConnector>,
                    &CParamInterfaceClientConnector::initClassInfo},
                {"", nullptr, nullptr},
            };
            freeErrorChain(registerClassTable(table));
            return true;
        }();
        (void)registered;
        ui = add(root, "ui:ui-event-bridge", "ui");
        connector = static_cast<CRecordingConnector*>(add(ui, "test:recording-connector", "connector"));
        // Set by hand because no base connector hands out an id here. Ids the client makes then
        // start at 1 << 16 | 1 = 0x10001.
        connector->clientId = 1;
        EXPECT_EQ(daxtest::takeText(connector->init()), "");
        client = static_cast<CAudioInterfaceClient*>(add(ui, "audio:interface-client", "interface-client"));
        // The path leads to the sibling object made above. It has to be set before init, which
        // fails for a client without a connector.
        EXPECT_EQ(daxtest::takeText(client->setAttribute("client-connector", "^connector", true)), "");
        EXPECT_EQ(daxtest::takeText(client->init()), "");
        // Drops the start-up requests, so sent[0] is the first message a test causes itself.
        connector->sent.clear();
    }
    // Delivers a message from the base.
    std::string deliver(const Bytes& message)
    {
        ByteBuffer block;
        byteBufAssign(block, message.b.data(), uint32_t(message.b.size()));
        daxtest::LogCapture log;
        connector->receiveBaseData(block);
        return log.lines.empty() ? std::string() : log.lines.front();
    }
    CObject* ui;
    CRecordingConnector* connector;
    CAudioInterfaceClient* client;
};

std::vector<uint8_t> bytes(const Bytes& b)
{
    return b.b;
}

} // namespace

TEST(ParamInterfaceClient, SendersWriteTheirFieldsInOrder)
{
    RecordedClient rc;
    RecordingParamListener l;
    RecordingRegistryListener r;
    uint32_t registryId = 0;
    // Nothing has taken a parameter id before this call, unlike with a client on a full instance,
    // so it gets 0x10001.
    const uint32_t paramId = rc.client->listenParam("plugin.modMain.gain", &l);
    rc.client->listenRegistry("plugin.param-registry", &r, registryId);
    const uint32_t undoId = rc.client->createUndoData("Gain", true, 7);
    rc.client->resetParam(paramId, -1, -1, undoId, true);
    rc.client->requestPreset(registryId, 99, true, -1, 2);
    rc.client->setUndoHistoryPos(3);
    rc.client->requestVizData(60.0);
    // Seven calls, seven messages: each sender writes one block at once and none are gathered.
    ASSERT_EQ(rc.connector->sent.size(), 7u);
    EXPECT_EQ(rc.connector->sent[0], bytes(Bytes().str("listen-param").str("plugin.modMain.gain").u32(0x10001)));
    EXPECT_EQ(rc.connector->sent[1], bytes(Bytes().str("listen-registry").str("plugin.param-registry").u32(0x10001)));
    // The 0x10001 is the undo id, which has its own counter and so equals the parameter and the
    // registry id. The flag travels as a 32-bit 1.
    EXPECT_EQ(rc.connector->sent[2], bytes(Bytes().str("create-undo-data").u32(0x10001).str("Gain").u32(1).u32(7)));
    // A group or element of -1 goes out as 0xFFFFFFFF. The first 0x10001 is the parameter listener
    // and the second the undo entry.
    EXPECT_EQ(rc.connector->sent[3],
        bytes(Bytes().str("reset-param").u32(0x10001).u32(0xFFFFFFFFu).u32(0xFFFFFFFFu).u32(0x10001).u32(1)));
    EXPECT_EQ(rc.connector->sent[4],
        bytes(Bytes().str("request-preset").u32(0x10001).u32(99).u32(1).u32(0xFFFFFFFFu).u32(2)));
    EXPECT_EQ(rc.connector->sent[5], bytes(Bytes().str("set-undo-history-pos").u32(3)));
    // The 60.0 is written as a 64-bit number, unlike the 32-bit fields of the other messages.
    EXPECT_EQ(rc.connector->sent[6], bytes(Bytes().str("request-viz-data").u32(1).f64(60.0)));

    // Unlistening an id that was never stored sends nothing.
    rc.client->unlistenParam(0x10099);
    rc.client->unlistenRegistry(0x10099);
    rc.client->unlistenViz(0x10099);
    EXPECT_EQ(rc.connector->sent.size(), 7u);
}

TEST(ParamInterfaceClient, UnInitialisingUnlistensEveryListenerStillHeld)
{
    RecordedClient rc;
    RecordingParamListener l;
    RecordingRegistryListener r;
    uint32_t registryId = 0;
    rc.client->listenParam("plugin.modMain.gain", &l);
    // The middle one of three, so that its removal leaves a gap between ids 0x10001 and 0x10003.
    const uint32_t dropped = rc.client->listenParam("plugin.modMain.curve", &l);
    rc.client->listenParam("plugin.modMain.pair", &l);
    rc.client->listenRegistry("plugin.param-registry", &r, registryId);
    rc.client->listenViz(-1, "modMeterIn");
    rc.client->listenViz(3, "modMeterOut");
    rc.client->unlistenParam(dropped);
    // From here on the record holds just what uninit sends.
    rc.connector->sent.clear();
    rc.client->uninit();
    // Meter listeners go first, then parameters, then registries, in ascending id within a kind.
    // Parameter id 0x10002 is missing because it was already unlistened and must not be sent
    // twice.
    EXPECT_EQ(rc.connector->sent,
        (std::vector<std::vector<uint8_t>> {bytes(Bytes().str("unlisten-viz").u32(0x10001)),
            bytes(Bytes().str("unlisten-viz").u32(0x10002)), bytes(Bytes().str("unlisten-param").u32(0x10001)),
            bytes(Bytes().str("unlisten-param").u32(0x10003)), bytes(Bytes().str("unlisten-registry").u32(0x10001))}));
    // The connector must not keep a pointer to a client that has shut down.
    EXPECT_EQ(rc.connector->client, nullptr);
}

TEST(ParamInterfaceClient, UpdateHandlers)
{
    RecordedClient rc;
    RecordingParamListener l;
    const uint32_t id = rc.client->listenParam("plugin.modMain.gain", &l);

    // Info without an update runs only the info part.
    EXPECT_EQ(rc.deliver(Bytes().str("update-param-info").u32(id).u32(0).u32(0)), "");
    EXPECT_EQ(l.events, std::vector<std::string> {"no-info"});
    // Updates for ids the client does not hold are ignored.
    EXPECT_EQ(rc.deliver(Bytes().str("update-param-info").u32(0x10077).u32(5)), "");
    EXPECT_EQ(rc.deliver(Bytes().str("update-param").u32(0x10077).u32(5)), "");
    EXPECT_EQ(rc.deliver(Bytes().str("update-registry").u32(0x10077)), "");
    EXPECT_EQ(rc.deliver(Bytes().str("registry-data").u32(0x10077).u32(1).u32(1)), "");
    EXPECT_EQ(l.events.size(), 1u);

    // An empty history still raises "undo-history-changed".
    CEventCounter* counter = countEvents(rc.ui, rc.client, "undo-history-changed");
    // A title from before, so that the empty list below is seen to replace it and not merely to
    // have been empty all along.
    strListAddCStr(rc.client->undoTitles, "old");
    // The fields are the position and the number of titles, both 0.
    EXPECT_EQ(rc.deliver(Bytes().str("update-undo-history").u32(0).u32(0)), "");
    EXPECT_EQ(rc.client->undoTitles.count(), 0);
    EXPECT_EQ(counter->count, 1);
    // A count the message cannot hold keeps the old list.
    strListAddCStr(rc.client->undoTitles, "kept");
    // Position 2 and a million titles are announced but one follows. The read has to fail before
    // the old list is touched, and without the event, so no handler sees a half-read history.
    EXPECT_NE(rc.deliver(Bytes().str("update-undo-history").u32(2).u32(1000000).str("a")), "");
    ASSERT_EQ(rc.client->undoTitles.count(), 1);
    EXPECT_EQ(daxtest::str(rc.client->undoTitles[0]), "kept");
    EXPECT_EQ(counter->count, 1);
}

TEST(ParamInterfaceClient, DamagedRegistryDataReachesNoListener)
{
    RecordedClient rc;
    RecordingRegistryListener r;
    uint32_t id = 0;
    rc.client->listenRegistry("plugin.param-registry", &r, id);
    // The fields are the listener id, the request id and 1 for a preset or 0 for a bank. Both
    // messages break off inside their content.
    EXPECT_NE(rc.deliver(Bytes().str("registry-data").u32(id).u32(5).u32(1).str("r463:x").u32(3)), "");
    EXPECT_NE(rc.deliver(Bytes().str("registry-data").u32(id).u32(6).u32(0).str("Bank").u32(2)), "");
    EXPECT_TRUE(r.data.empty());

    CAudioPreset preset;
    preset.name = "r463:Whole";
    CWriteSeqBuffer w;
    // Saves a real preset, so the same message form with whole content shows that the refusals
    // above came from the damage.
    ASSERT_EQ(messageOf(preset.save(w)), "");
    ByteBuffer saved;
    w.moveToBuffer(saved);
    EXPECT_EQ(rc.deliver(Bytes().str("registry-data").u32(id).u32(7).u32(1).raw(bytesOf(saved))), "");
    // The request id 7 reaches the listener together with the preset.
    EXPECT_EQ(r.data, std::vector<std::string> {"preset 7 r463:Whole"});
}

TEST(ParamInterfaceClient, SendersOfAClientWithoutConnectorRefuse)
{
    daxtest::TreeRoot tree;
    auto* client = static_cast<CAudioInterfaceClient*>(tree.add(tree.root, "audio:interface-client", "c"));
    EXPECT_NE(messageOf(client->init()), "");
    RecordingParamListener l;
    // Starts at 5 so that the 0 below is seen to be written by the refused call.
    uint32_t id = 5;
    // 0 stands for no listener or entry, which is why the counters start at 1.
    EXPECT_EQ(client->listenParam("plugin.modMain.gain", &l), 0u);
    client->listenRegistry("plugin.param-registry", nullptr, id);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(client->createUndoData("x", false, 0), 0u);
    EXPECT_EQ(client->listenViz(-1, "x"), 0u);
    EXPECT_FALSE(client->activatePreset(1, CAudioPreset(), -1));
    // A refused listen leaves nothing stored, so there is nothing to unlisten later.
    EXPECT_EQ(client->paramListeners.count(), 0);
}
