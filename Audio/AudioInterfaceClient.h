#pragma once
// CAudioInterfaceClient ("audio:interface-client"): the editor side of the
// command channel. Besides the parameter, registry, preset and undo calls of
// CParamInterfaceClient it asks the audio side for its channel counts, group
// count and sample rate when it starts, keeps the answers and announces each
// change as an object event of the same name; it registers visualisation
// listeners for the editor's visualisation exchange, asks for visualisation
// data and export-slot names, and hands the answers and the start, stop and
// clear notices to that exchange (CAudioInterfaceVizProcessor); it follows
// the channel-group names parameter for the groups' display names.
//
// Threads: the editor's main thread only.
//
// Ownership: the visualisation processor is not owned; the group-names
// description and values are.
#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamStorage.h"
#include "Core/Memory/CheckedObject.h"
#include "Other/ParamInterfaceClient.h"

#include <cstdint>

namespace dax {

// What the editor's visualisation exchange implements.
class CAudioInterfaceVizProcessor : public CCheckedObject {
public:
    virtual ~CAudioInterfaceVizProcessor() = default;
    virtual void startViz() = 0;
    virtual void stopViz() = 0;
    virtual void clearViz() = 0;
    // The reader stands at the message's body.
    virtual ErrorChain* processVizData(CInputStream& reader) = 0;
    virtual ErrorChain* processExportSlotNames(CInputStream& reader) = 0;
};

class CAudioInterfaceClient : public CParamInterfaceClient {
public:
    struct VizListenRequest {
        int32_t exportSlot = -1;
        CString sourceName;
    };
    using VizListenMap = CRBTree<uint32_t, VizListenRequest>;

    // Follows the group-names parameter for the client.
    class CGroupNamesParamListener : public CParamInterfaceParamListener {
    public:
        ErrorChain* onParamInfo(CInputStream& reader) override;
        void onParamUpdate(const CAudioParamUpdate& update) override;

        CAudioInterfaceClient* owner = nullptr;
    };

    // Counts and rate until the audio side answers.
    static constexpr uint32_t kDefaultChannelCount = 2;
    static constexpr double kDefaultSampleRate = 44100.0;

    CAudioInterfaceClient() = default;
    ~CAudioInterfaceClient() override;

    // The CParamInterfaceClient set-up, then the four requests and, when
    // "group-names-param" names one, the group-names listener.
    ErrorChain* init() override;
    // Unlistens every visualisation listener, then the CParamInterfaceClient
    // tear-down.
    void uninit() override;

    virtual ErrorChain* onClearClient();
    virtual ErrorChain* onStartViz();
    virtual ErrorChain* onStopViz();
    virtual ErrorChain* onUpdateInternalChannelCount();
    virtual ErrorChain* onUpdateGroupCount();
    virtual ErrorChain* onUpdateIOChannelCounts();
    virtual ErrorChain* onUpdateSampleRate();
    virtual ErrorChain* onVizData();
    virtual ErrorChain* onExportSlotNames();
    // The editor event "import-channel-labels": sends the command.
    virtual ErrorChain* importChannelLabels();

    static void initClassInfo(CClassInfo& info);

    // A visualisation listener (export slot -1: a source of this instance);
    // 0 when refused.
    uint32_t listenViz(int32_t exportSlot, const CString& sourceName);
    void unlistenViz(uint32_t listenerId);
    void requestVizData(double framesPerSecond);
    void requestExportSlotNames();
    void requestInternalChannelCount();
    void requestGroupCount();
    void requestIOChannelCounts();
    void requestSampleRate();
    // The display name of channel group g: the group-names parameter's text,
    // or the number g + 1 while it is not known.
    CString getGroupName(int32_t group);
    void setVizProcessor(CAudioInterfaceVizProcessor* processor) { vizProcessor = processor; }

    uint32_t vizListenerCounter = 0;
    VizListenMap vizListeners;
    CAudioInterfaceVizProcessor* vizProcessor = nullptr;
    uint32_t internalChannelCount = kDefaultChannelCount;
    uint32_t groupCount = kDefaultChannelCount;
    uint32_t inputChannelCount = kDefaultChannelCount;
    uint32_t outputChannelCount = kDefaultChannelCount;
    uint32_t sideChainChannelCount = 0;
    double sampleRate = kDefaultSampleRate;
    CAudioParamInfo* groupNamesInfo = nullptr;
    CAudioParamStorage groupNamesValues;
    CGroupNamesParamListener groupNamesListener;

private:
    void sendClientRequest(const char* command);
    // Fires one of the update events.
    ErrorChain* announce(const char* event);
};

} // namespace dax
