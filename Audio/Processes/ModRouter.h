#pragma once
// Router, node and output processes: they move blocks through the graph
// without filtering them.
//
// CModRouter ("audio:modRouter") maps host channels onto internal channels
// on the way in (and, with is-output, internal channels onto host channels
// on the way out), puts every internal channel in a channel group (0..7) and
// publishes each group's channel count. Several sources of one channel are
// averaged. Parameters by allocation index: 0 "routing" (per channel: the
// channel number plus one, 0 = not connected), 1 "grouping" (per internal
// channel: its group).
//
// CModNode ("audio:modNode", "audio:modNodeStatic") hands everything that
// arrives at its port 0 to every output link, shared by reference.
//
// CModOutput ("audio:modOutput") ends the graph: it does no block work; it
// reports the graph's latency to the instance's audio environment, and the
// wrapper reads what arrives at its port 0.
//
// Threads: init and bindParams where the tree is built; update and process
// on the audio thread.
#include "Audio/Processes/AudioProcessBase.h"

namespace dax {

class CAudioParam;

class CModRouter : public CAudioProcessBase {
public:
    static constexpr int32_t kMaxRoutes = 16;
    static constexpr int32_t kMaxSources = 16;
    static constexpr int32_t kGroupCount = 8;

    struct Route {
        int32_t target = 0; // the output channel's code
        int32_t group = 0;
        int32_t sourceCount = 0;
        double gain = 1.0;
        ChannelDesc** sources[kMaxSources] = {};
        Route* next = nullptr;
    };

    ErrorChain* init() override;
    void update() override;
    void process() override;
    void bindParams() override;

    // Works the routes out from the parameters and port 0's channels.
    void rebuildRoutes();

    const CAudioParamStorage* routingParam = nullptr;
    uint32_t routingChanged = 0;
    const CAudioParamStorage* groupingParam = nullptr;
    uint32_t groupingChanged = 0;
    bool isOutput = false;
    Route routes[kMaxRoutes];
    int32_t routeCount = 0;
    InputMixer mixer;
    Route* singleSources = nullptr;
    Route* multiSources = nullptr;
    CAudioParam* channelCountsParam = nullptr;
    int32_t publishedCounts[kGroupCount] = {-1, -1, -1, -1, -1, -1, -1, -1};

private:
    Route* routeOf(int32_t target);
};

class CModNode : public CAudioProcessBase {
public:
    void update() override;
    void process() override;
};

class CModOutput : public CAudioProcessBase {
public:
    void update() override;
};

class CModRouterDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcess() override;
};

class CModNodeDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcess() override;
};

class CModOutputDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcess() override;
};

} // namespace dax
