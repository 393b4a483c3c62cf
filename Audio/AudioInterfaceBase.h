#pragma once
// CAudioInterfaceBase ("audio:interface-base"): the audio side of one
// instance's command channel. Besides the parameter, registry, preset and
// undo commands of CParamInterfaceBase it answers the editor's requests for
// the channel counts, the group count and the sample rate (taken from a data
// provider, the plug-in wrapper), registers the editor's visualisation
// listeners at the instance's collector and answers requests for
// visualisation data and export-slot names; it gives the wrapper the senders
// that announce processing start and stop, format and sample-rate changes,
// and turns the parameter-edit hooks into the provider's host gestures.
//
// Threads: handlers run where client messages are delivered (the editor's
// main thread). The senders take no lock of this object except
// sendSampleRate, which holds the interface mutex so that sequence numbers
// leave in order; the wrapper calls sendIOChannelCounts on the audio thread,
// where it only builds a message and queues it.
//
// Ownership: the provider and the collector are not owned; the listener
// entries and the export-slot name listener are.
#include "Core/Memory/CheckedObject.h"
#include "Core/Text/String.h"
#include "Core/Memory/UpdateNotifier.h"
#include "Other/ParamInterfaceBase.h"

#include <cstdint>

namespace dax {

class CAudioVizCollector;
struct VizSource;

// What the audio interface asks of the plug-in core.
class CAudioInterfaceDataProvider : public CCheckedObject {
public:
    virtual ~CAudioInterfaceDataProvider() = default;
    virtual uint32_t getInternalChannelCount() = 0;
    virtual uint32_t getGroupCount() = 0;
    virtual uint32_t getInputChannelCount() = 0;
    virtual uint32_t getOutputChannelCount() = 0;
    virtual uint32_t getSideChainChannelCount() = 0;
    virtual double getSampleRate() = 0;
    // A user starts or ends changing one element (group below 256) of a
    // parameter: the host parameter mapped to it opens or closes its gesture.
    virtual void beginParamEdit(CAudioParam* param, uint32_t group, uint32_t element) = 0;
    virtual void endParamEdit(CAudioParam* param, uint32_t group, uint32_t element) = 0;
    // Copies the host's channel names into the channel-label parameter.
    virtual void importChannelLabels() = 0;
};

class CAudioInterfaceBase : public CParamInterfaceBase {
public:
    // One visualisation listener of a client.
    struct VizListenerEntry {
        CAudioInterfaceBase* owner = nullptr;
        // -1: a source of this instance; 0 and above an export slot.
        int32_t exportSlot = -1;
        CString sourceName;
        VizSource* source = nullptr;
        uint32_t listenerId = 0;
    };
    using VizListenerMap = CRBTree<uint32_t, VizListenerEntry>;

    class CExportSlotNameListener : public COwnedUpdateListener<CAudioInterfaceBase> {
    public:
        using COwnedUpdateListener::COwnedUpdateListener;
        ~CExportSlotNameListener() override { setNotifier(nullptr, nullptr); }
        void onUpdate(const UpdateRecord* record) override;
    };

    // Answers without a provider.
    static constexpr uint32_t kDefaultChannelCount = 1;
    static constexpr uint32_t kDefaultSideChainCount = 0;
    static constexpr double kDefaultSampleRate = 44100.0;

    CAudioInterfaceBase() = default;
    ~CAudioInterfaceBase() override;

    // The CParamInterfaceBase set-up, then "viz-collector" (required) and
    // the listener of the collector's slot-name changes.
    ErrorChain* init() override;
    // Removes every visualisation listener from the collector (the entries
    // stay), then the CParamInterfaceBase tear-down.
    void uninit() override;

    // Forwarded to the provider, when one is set.
    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override;

    virtual ErrorChain* onListenViz();
    virtual ErrorChain* onUnlistenViz();
    virtual ErrorChain* onRequestVizData();
    virtual ErrorChain* onRequestExportSlotNames();
    virtual ErrorChain* onRequestInternalChannelCount();
    virtual ErrorChain* onRequestGroupCount();
    virtual ErrorChain* onRequestIOChannelCounts();
    virtual ErrorChain* onRequestSampleRate();
    virtual ErrorChain* onImportChannelLabels();

    static void initClassInfo(CClassInfo& info);

    // Set once by the plug-in core after its set-up.
    void setDataProvider(CAudioInterfaceDataProvider* provider) { dataProvider = provider; }

    // Senders (client id -1: every client).
    void sendClearClient();
    void sendStartViz(int32_t clientId);
    void sendStopViz(int32_t clientId);
    void sendInternalChannelCount(int32_t clientId);
    void sendGroupCount(int32_t clientId);
    void sendIOChannelCounts(int32_t clientId);
    void sendSampleRate(int32_t clientId);
    void sendExportSlotNames(int32_t clientId);

    CAudioInterfaceDataProvider* dataProvider = nullptr;
    CAudioVizCollector* vizCollector = nullptr;
    VizListenerMap vizListeners;
    CExportSlotNameListener* exportSlotNameListener = nullptr;

private:
    // Takes one listener off the collector.
    void unlistenAtCollector(const VizListenerEntry& entry);
    void sendBare(const char* command, int32_t clientId);
};

} // namespace dax
