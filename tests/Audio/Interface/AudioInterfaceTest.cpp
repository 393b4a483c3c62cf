// The interface classes and the audio vocabulary of the channel: the event
// tables, the answers with and without a data provider, sample-rate numbers,
// visualisation listeners, requests for data and slot names, and the
// editor side's counts, listener ids and group names.
#include "VizTestSupport.h"
#include "support/ErrorText.h"
#include "support/InterfaceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace dax;
using namespace ifacetest;
using namespace viztest;
using daxtest::messageOf;

namespace {

// Walks the handler map in the map's own order. The tests compare the result with a sorted list
// and do not sort it again, so they also rely on the map yielding its keys in ascending order.
std::vector<std::string> eventNames(const CObject* o)
{
    std::vector<std::string> out;
    for (EventHandlerMap::Node* n = o->eventHandlers->first(); n; n = EventHandlerMap::next(n))
        out.push_back(daxtest::str(n->key));
    return out;
}

// Takes its list by value, so the caller's table stays as written and a braced list can be passed
// directly.
std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Keeps what the visualisation exchange would get.
class RecordingVizProcessor : public CAudioInterfaceVizProcessor {
public:
    // Every callback adds to the one list, so a test can check the order between different kinds
    // of event as well as their number.
    void startViz() override { calls.push_back("start"); }
    void stopViz() override { calls.push_back("stop"); }
    void clearViz() override { calls.push_back("clear"); }
    ErrorChain* processVizData(CInputStream& reader) override
    {
        // The unread rest of the stream is the body. It is parsed straight from the memory behind
        // the reader, which is why the reader has to be a CMemoryReader; its position is not
        // moved.
        auto& r = static_cast<CMemoryReader&>(reader);
        bodies.push_back(readBody(r.data() + r.position(), r.size() - r.position()));
        calls.push_back("viz-data");
        return nullptr;
    }
    ErrorChain* processExportSlotNames(CInputStream& reader) override
    {
        // Only the leading count is read. It becomes part of the entry, so "slot-names 0" tells an
        // empty list from no list at all.
        uint32_t n = 0;
        DAX_TRY(reader.read(&n, 4));
        calls.push_back("slot-names " + std::to_string(n));
        return nullptr;
    }
    std::vector<std::string> calls;
    std::vector<Body> bodies;
};

} // namespace

TEST(AudioInterfaceClasses, EventTablesAreTheCommandVocabulary)
{
    // The editor is built on the instance and declared after it, so it is also destroyed first.
    Instance inst;
    Editor e(inst);
    ASSERT_EQ(inst.error, "");
    ASSERT_EQ(e.error, "");
    const std::vector<std::string> baseEvents = {"release-child-bridged", "create-undo-data", "remove-undo-data",
        "submit-undo-data", "request-undo-history", "set-undo-history-pos", "listen-param", "unlisten-param",
        "change-param", "reset-param", "listen-registry", "unlisten-registry", "set-current-program", "rename-preset",
        "activate-factory-preset", "activate-preset", "request-preset", "request-bank", "set-default-preset",
        "activate-default-preset", "exchange-shadow-preset", "update-shadow-preset", "listen-viz", "unlisten-viz",
        "request-viz-data", "request-export-slot-names", "request-internal-channel-count", "request-group-count",
        "request-io-channel-counts", "request-sample-rate", "import-channel-labels"};
    const std::vector<std::string> clientEvents = {"release-child-bridged", "update-undo-history", "update-param-info",
        "update-param", "update-registry", "registry-data", "start-viz", "stop-viz", "clear-client",
        "update-internal-channel-count", "update-group-count", "update-io-channel-counts", "update-sample-rate",
        "viz-data", "export-slot-names", "import-channel-labels"};
    EXPECT_EQ(baseEvents.size(), 31u);
    EXPECT_EQ(clientEvents.size(), 16u);
    EXPECT_EQ(eventNames(inst.base), sorted(baseEvents));
    EXPECT_EQ(eventNames(e.client), sorted(clientEvents));
    EXPECT_EQ(eventNames(e.connector), sorted({"release-child-bridged", "process-base-data", "timer"}));
    EXPECT_EQ(eventNames(inst.baseConnector), std::vector<std::string> {"release-child-bridged"});
    EXPECT_NE(e.connector->attrHandlers->find("fps"), nullptr);
    EXPECT_EQ(daxtest::str(inst.viz->tag), "audio:viz-collector");
}

TEST(AudioInterfaceBase, AnswersWithoutAndWithAProvider)
{
    Instance inst;
    Editor e(inst);
    // Before any answer arrives the editor side holds its own defaults.
    EXPECT_EQ(e.client->internalChannelCount, 2u);
    EXPECT_EQ(e.client->groupCount, 2u);
    EXPECT_EQ(e.client->inputChannelCount, 2u);
    EXPECT_EQ(e.client->outputChannelCount, 2u);
    EXPECT_EQ(e.client->sideChainChannelCount, 0u);
    EXPECT_EQ(e.client->sampleRate, 44100.0);
    // The counters have to be in place before pump() delivers the first answers, or those would be
    // missing from the counts below.
    CObject* ui = e.root->findObject("ui");
    CEventCounter* rates = countEvents(ui, e.client, "update-sample-rate");
    CEventCounter* io = countEvents(ui, e.client, "update-io-channel-counts");
    pump();
    // No provider: 1, 1, (1, 1, 0), 44100.
    EXPECT_EQ(e.client->internalChannelCount, 1u);
    EXPECT_EQ(e.client->groupCount, 1u);
    EXPECT_EQ(e.client->inputChannelCount, 1u);
    EXPECT_EQ(e.client->outputChannelCount, 1u);
    EXPECT_EQ(e.client->sideChainChannelCount, 0u);
    EXPECT_EQ(e.client->sampleRate, 44100.0);
    EXPECT_EQ(e.client->lastSampleRateSequence, 1u);
    EXPECT_EQ(rates->count, 1);
    EXPECT_EQ(io->count, 1);

    TestDataProvider provider;
    inst.base->setDataProvider(&provider);
    // Setting a provider sends nothing by itself. The second editor sees the new numbers because
    // it asks for them when it opens, while the first keeps its old ones until the broadcast
    // below.
    Editor second(inst);
    pump();
    EXPECT_EQ(second.client->internalChannelCount, 6u);
    EXPECT_EQ(second.client->groupCount, 3u);
    EXPECT_EQ(second.client->inputChannelCount, 2u);
    EXPECT_EQ(second.client->outputChannelCount, 4u);
    EXPECT_EQ(second.client->sideChainChannelCount, 1u);
    EXPECT_EQ(second.client->sampleRate, 48000.0);
    // One counter numbers every rate sent, to any client.
    EXPECT_EQ(second.client->lastSampleRateSequence, 2u);
    // A changed rate travels only when it is sent. Number 1 went to the first editor and number 2
    // to the second; this broadcast carries number 3 to both, so the first editor goes from 1 to 3
    // and has counted two events.
    provider.rate = 96000.0;
    inst.base->sendSampleRate(kParamInterfaceAllClients);
    inst.base->sendIOChannelCounts(kParamInterfaceAllClients);
    pump();
    EXPECT_EQ(e.client->lastSampleRateSequence, 3u);
    EXPECT_EQ(e.client->sampleRate, 96000.0);
    EXPECT_EQ(e.client->outputChannelCount, 4u);
    EXPECT_EQ(rates->count, 2);

    // The editor keeps a rate against one numbered before it.
    CEventCounter* later = countEvents(second.root->findObject("ui"), second.client, "update-sample-rate");
    // Builds the event by hand and gives it to the connector directly, past the base and its
    // counter, so that the numbers can arrive in any order.
    auto deliver = [&](uint32_t sequence, double rate) {
        ByteBuffer b;
        const Bytes m = Bytes().str("update-sample-rate").u32(sequence).f64(rate);
        byteBufAssign(b, m.b.data(), uint32_t(m.b.size()));
        second.connector->receiveBaseData(b);
    };
    // The last number seen is 3, so 5 is taken. The following 3 is lower than 5 and dropped
    // without raising the event. A second 5 is taken, because only a lower number is refused; that
    // makes two events out of three deliveries.
    deliver(5, 22050.0);
    deliver(3, 11025.0);
    EXPECT_EQ(second.client->sampleRate, 22050.0);
    deliver(5, 32000.0);
    EXPECT_EQ(second.client->sampleRate, 32000.0);
    EXPECT_EQ(later->count, 2);
}

TEST(AudioInterfaceBase, VisualisationListenersAndRequests)
{
    Instance inst;
    Editor e(inst);
    RecordingVizProcessor viz;
    pump();

    // Data that arrives before the exchange attached is dropped quietly.
    e.client->requestVizData(30);
    pump();
    EXPECT_TRUE(viz.calls.empty());
    e.client->setVizProcessor(&viz);

    // Slot -1 stands for the instance's own collector instead of an export slot. Each call gets an
    // id of its own, even for a source that is already listened to.
    const uint32_t id = e.client->listenViz(-1, "modMeterIn");
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(e.client->listenViz(-1, "modMeterIn"), 2u);
    // The same id twice registers one listener, whatever the second names.
    ASSERT_EQ(sendRaw(inst, Bytes().str("listen-viz").u32(7).str("modMeterOut").u32(id)), "");
    // Unknown ids are no error.
    ASSERT_EQ(sendRaw(inst, Bytes().str("unlisten-viz").u32(0x5555)), "");
    EXPECT_EQ(inst.base->vizListeners.count(), 2);
    // Both listens are for one source, so the collector keeps a single pending entry with a delta
    // of 2 instead of two entries.
    ASSERT_NE(inst.viz->pendingListens, nullptr);
    EXPECT_EQ(inst.viz->pendingListens->count(), 1);
    EXPECT_EQ(inst.viz->pendingListens->deltas[0], 2);
    // A source nobody produces exists, empty.
    const uint32_t ghost = e.client->listenViz(-1, "noSuchMeter");
    // Listener counts change only when a block takes over the pending listens. Without this call
    // the record posted below would find no listener and be lost.
    inst.viz->runBlockHandover();
    VizSource* in = inst.viz->getVizSource("modMeterIn");
    EXPECT_EQ(in->listenerCount, 2);
    EXPECT_EQ(inst.viz->getVizSource("noSuchMeter")->listenerCount, 1);

    inst.viz->postVizData(in, meter(-12));
    e.client->requestVizData(60);
    pump();
    // There is one body for two requests, because the first was answered before a processor was
    // attached.
    ASSERT_EQ(viz.bodies.size(), 1u);
    EXPECT_EQ(levelsOf(viz.bodies[0], "modMeterIn"), std::vector<double> {-12});
    // The rate given with the request is passed on to the instance's environment, and the later 60
    // has replaced the 30.
    EXPECT_EQ(inst.env->vizRatePending, 60.0);

    // Start, stop and clear leave the listeners as they are.
    inst.base->sendStartViz(kParamInterfaceAllClients);
    inst.base->sendStopViz(0);
    inst.base->sendClearClient();
    pump();
    EXPECT_EQ(viz.calls, (std::vector<std::string> {"viz-data", "start", "stop", "clear"}));
    // Two listeners on modMeterIn and the one on noSuchMeter.
    EXPECT_EQ(inst.base->vizListeners.count(), 3);

    e.client->unlistenViz(ghost);
    inst.viz->runBlockHandover();
    EXPECT_EQ(inst.viz->getVizSource("noSuchMeter")->listenerCount, 0);

    // A request without its rate answers nothing.
    EXPECT_NE(sendRaw(inst, Bytes().str("request-viz-data").u32(0)), "");
    // The failed request leaves no partly written answer in the queue of client 0.
    EXPECT_EQ(inst.baseConnector->queuedCount(0), 0);
    // A slot that does not exist is an error and registers nothing.
    const Bytes badSlot = Bytes().str("listen-viz").u32(uint32_t(-5)).str("modMeterIn").u32(99);
    EXPECT_EQ(messageOf(inst.baseConnector->processClientData(badSlot.b.data(), int32_t(badSlot.b.size()))),
        "Export slot -5 does not exist.");
    EXPECT_EQ(inst.base->vizListeners.count(), 2);

    // Taking the base down removes each listener from the collector once.
    inst.base->uninit();
    inst.viz->runBlockHandover();
    EXPECT_EQ(in->listenerCount, 0);
    inst.base->uninit();
    inst.viz->runBlockHandover();
    EXPECT_EQ(in->listenerCount, 0);
    EXPECT_EQ(enableValue(inst, "modMeterIn"), 0.0);
}

TEST(AudioInterfaceBase, ChannelLabelsAndSlotNames)
{
    Instance inst("plugin-export");
    TestDataProvider provider;
    inst.base->setDataProvider(&provider);
    Editor e(inst);
    RecordingVizProcessor viz;
    // The processor is attached before the first pump, so nothing the editor receives afterwards
    // is dropped for lack of one.
    e.client->setVizProcessor(&viz);
    pump();

    // The editor event reaches the provider; extra bytes are ignored.
    ASSERT_EQ(daxtest::takeText(e.client->runEvent("import-channel-labels")), "");
    ASSERT_EQ(sendRaw(inst, Bytes().str("import-channel-labels").u32(1).u32(2)), "");
    EXPECT_EQ(provider.labelImports, 2);

    // A direct request is answered even when no slot has a name. It does not count as the first
    // request for data: the names are sent once more with the data below.
    e.client->requestExportSlotNames();
    pump();
    EXPECT_EQ(viz.calls, std::vector<std::string> {"slot-names 0"});

    // Names that changed since the last request go to every client before
    // the requesting client's data; the first request counts as a change.
    auto requestOnce = [&] {
        viz.calls.clear();
        e.client->requestVizData(30);
        pump();
        return viz.calls;
    };
    EXPECT_EQ(requestOnce(), (std::vector<std::string> {"slot-names 0", "viz-data"}));
    EXPECT_EQ(requestOnce(), std::vector<std::string> {"viz-data"});
    // Group 0 selecting a slot puts one name in the table, so the next data request is preceded by
    // a list of one, and the request after it by none.
    inst.param("export-slot")->setValue(0, nullptr, nullptr, 3);
    EXPECT_EQ(requestOnce(), (std::vector<std::string> {"slot-names 1", "viz-data"}));
    EXPECT_EQ(requestOnce(), std::vector<std::string> {"viz-data"});
}

TEST(AudioInterfaceClient, ListenerIdsAndGroupNames)
{
    Instance inst;
    Editor e0(inst), e1(inst);
    EXPECT_EQ(e0.client->listenViz(-1, "a"), 1u);
    EXPECT_EQ(e0.client->listenViz(-1, "b"), 2u);
    // 65537 is 1 * 65536 + 1. The second editor's ids start 65536 above the first one's, which
    // keeps them apart in the listener map that both share in the base.
    EXPECT_EQ(e1.client->listenViz(-1, "a"), 65537u);

    // Numbers until the parameter's description arrives.
    EXPECT_EQ(daxtest::str(e0.client->getGroupName(0)), "1");
    EXPECT_EQ(daxtest::str(e0.client->getGroupName(7)), "8");
    pump();
    // The description brings default names for the first two groups. Group 7 lies beyond them and
    // keeps its number.
    EXPECT_EQ(daxtest::str(e0.client->getGroupName(0)), "Main");
    EXPECT_EQ(daxtest::str(e0.client->getGroupName(1)), "Side");
    EXPECT_EQ(daxtest::str(e0.client->getGroupName(7)), "8");

    // A new name for group 1 follows; values shorter than the group fall
    // back to the defaults.
    CAudioParam* names = inst.param("io-params.group-names");
    names->setStringValue(0, 1, "Left", nullptr, nullptr, CAudioParamChangeContext {});
    pump();
    EXPECT_EQ(daxtest::str(e0.client->getGroupName(1)), "Left");
    // Emptying the values leaves the description in place, so "Side" comes from its defaults. It
    // also sets the group count to 0, which the check after the wrong update relies on.
    e0.client->groupNamesValues.clear();
    EXPECT_EQ(daxtest::str(e0.client->getGroupName(1)), "Side");

    // An update of another format is ignored.
    CAudioParamUpdate wrong;
    double v = 1;
    wrong.esize = 2;
    wrong.elementCount = 1;
    wrong.values = &v;
    e0.client->groupNamesListener.onParamUpdate(wrong);
    EXPECT_EQ(e0.client->groupNamesValues.groupCount, 0);

    // The description withdrawn: numbers again.
    const uint32_t listenerId = e0.client->paramListeners.first()->key;
    ByteBuffer b;
    const Bytes none = Bytes().str("update-param-info").u32(listenerId).u32(0).u32(0);
    byteBufAssign(b, none.b.data(), uint32_t(none.b.size()));
    e0.connector->receiveBaseData(b);
    EXPECT_EQ(e0.client->groupNamesInfo, nullptr);
    // With the description gone its defaults are gone too, so group 1 is shown as "2".
    EXPECT_EQ(daxtest::str(e0.client->getGroupName(1)), "2");
}

TEST(AudioInterfaceClient, UninitWithdrawsTheListenersStillHeld)
{
    Instance inst;
    Editor e(inst);
    pump();
    const uint32_t a = e.client->listenViz(-1, "modMeterIn");
    const uint32_t b = e.client->listenViz(-1, "modMeterOut");
    e.client->listenViz(-1, "modMeterIn");
    pump();
    // The base counts listeners by id and not by source, so the two on modMeterIn count
    // separately.
    EXPECT_EQ(inst.base->vizListeners.count(), 3);
    e.client->unlistenViz(b);
    pump();
    EXPECT_EQ(inst.base->vizListeners.count(), 2);
    // The two still held are withdrawn.
    e.client->uninit();
    pump();
    EXPECT_EQ(inst.base->vizListeners.count(), 0);
    EXPECT_NE(a, b);
}
