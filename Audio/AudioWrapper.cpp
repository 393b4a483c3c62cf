// CAudioWrapper: construction, initialisation from the shared definitions,
// the post-initialisation step and destruction.
#include "Audio/AudioWrapper.h"

#include "Audio/AudioCCTable.h"
#include "Audio/AudioEnv.h"
#include "Audio/AudioExtParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamFilter.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioVizCollector.h"
#include "Audio/ParamUpdateQueue.h"
#include "Audio/Processes/AudioProcessDef.h"
#include "Audio/Processes/ModRouter.h"
#include "Core/App/AppData.h"
#include "Core/App/Application.h"
#include "Core/System/ErrorChain.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "Core/Objects/Object.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/App/Startup.h"
#include "Core/System/WorkerThreadPool.h"
#include "Platform/Clock.h"
#include "Platform/ThreadRules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace dax {

// ---------------------------------------------------------------------------
// DenormalModeScope

DenormalModeScope::DenormalModeScope()
{
    // The whole control register is saved, not just the two bits, so the destructor can put back
    // the caller's exact state.
    m_saved = _mm_getcsr();
    constexpr uint32_t both = kFlushToZero | kDenormalsAreZero;
    // The test asks for both bits: with flush-to-zero on and denormals-are-zero off it still
    // writes. When both are on already nothing is written and m_changed is left alone, so an inner
    // scope leaves the restoring to the outer one that made the change.
    if ((m_saved & both) != both) {
        _mm_setcsr(m_saved | both);
        m_changed = true;
    }
}

DenormalModeScope::~DenormalModeScope()
{
    // Writing the saved value back also undoes other changes to the register made inside the
    // scope, such as a rounding mode or the sticky exception flags.
    if (m_changed)
        _mm_setcsr(m_saved);
}

// ---------------------------------------------------------------------------
// Construction and destruction

CAudioWrapper::CAudioWrapper() : programChangeListener(this)
{
    seedDenormNoise(noiseState);
    // A constructor has no way to return an ErrorChain, so the hook's result is logged and
    // released here and construction goes on.
    logAndFree(wrapperStartHook());
}

CAudioWrapper::~CAudioWrapper()
{
    // The held queue has to go before teardownInstance, which overwrites handOver with an empty
    // state and would lose the pointer.
    if (handOver.heldQueue) {
        paramUpdateQueueFree(handOver.heldQueue);
        delete handOver.heldQueue;
    }
    // The provider is withdrawn while the collector and the registries still exist, since
    // teardownInstance destroys the root object and clears both pointers. A null paramRegistry
    // means that init did not get as far as lending.
    if (paramRegistry)
        lendRoutingProvider(false);
    // Cleared only where this wrapper is still the registered provider, so that another one set in
    // the meantime keeps its place. The external parameters' hostBridge below is handled in the
    // same way.
    if (interfaceBase && interfaceBase->dataProvider == this)
        interfaceBase->setDataProvider(nullptr);
    if (extParamList) {
        for (int32_t i = 0; i < extParamList->params.count; ++i)
            if (extParamList->params[i]->hostBridge == this)
                extParamList->params[i]->hostBridge = nullptr;
    }
    // A null root means that init has not run, or stopped before it had an object tree, and there
    // is nothing to take down.
    if (rootObject)
        teardownInstance();
    wrapperStopHook();
    // The worker threads the instance's editor work parked would otherwise
    // outlive it: a host that opens and closes instances would gather them.
    deleteParkedWorkerThreads();
    if (m_events)
        freePoolBlock(m_events);
    m_events = nullptr;
}

void CAudioWrapper::clearExtIndexMap()
{
    // The map's values are bare pointers to the inner maps that bindExternalParams allocated, so
    // they are deleted before clear drops the nodes that lead to them.
    for (auto* n = extIndexMap.first(); n; n = ExtIndexMap::next(n))
        delete n->value;
    extIndexMap.clear();
}

void CAudioWrapper::reserveEvents(int32_t capacity)
{
    // The list grows but does not shrink: a second init with fewer parameters keeps the larger
    // block.
    if (capacity <= m_eventCapacity)
        return;
    auto* grown = static_cast<ParamEvent*>(poolAlloc(sizeof(ParamEvent) * size_t(capacity)));
    // Events already queued survive the growth. The bytewise copy requires ParamEvent to stay
    // trivially copyable, and the old block may be freed only after it.
    if (m_eventCount > 0)
        std::memcpy(grown, m_events, sizeof(ParamEvent) * size_t(m_eventCount));
    if (m_events)
        freePoolBlock(m_events);
    m_events = grown;
    m_eventCapacity = capacity;
}

// ---------------------------------------------------------------------------
// init

namespace {

// T is deduced from the caller's pointer, so the declared type of that pointer is the type asked
// of the lookup. A failed lookup is passed up as an error, which lets init stop at the first
// missing service.
template <class T> ErrorChain* findService(CObject* root, T*& out, const char* path)
{
    if (ErrorChain* e = root->findObjectChecked(out, CString(path)))
        return DAX_PASS_ERROR(e);
    return nullptr;
}

} // namespace

ErrorChain* CAudioWrapper::acquirePluginCode()
{
    const CString& text = projectObject->getAttrString("plugin-code");
    // The code is exactly four characters, packed with the first one in the highest byte: "ABCD"
    // becomes 0x41424344.
    if (text.length() != 4)
        return DAX_NEW_ERROR(
            "@daxstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in string '%1'.", text);
    uint32_t code = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const char32_t c = text.charAt(i);
        // A character above 0xFF would spill into the bytes of the characters before it when it is
        // merged into the code.
        if (c > 0xFF)
            return DAX_NEW_ERROR(
                "@daxstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in string '%1'.", text);
        code = (code << 8) | uint32_t(c);
    }
    // Stored after all four characters have passed, so an invalid text leaves the earlier
    // pluginCode as it was.
    pluginCode = code;
    return nullptr;
}

ErrorChain* CAudioWrapper::parseVersion()
{
    const CString& text = projectObject->getAttrString("app-version");
    auto invalid = [&]() {
        return DAX_NEW_ERROR(
            "@daxstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version specification in string '%1'.", text);
    };
    CStringList parts;
    // Empty parts are skipped before the count is checked, so "1..2" is read as two parts and
    // accepted as 1, 2, 0.
    strSplit(text, parts, U'.', true, true);
    if (parts.count() < 2 || parts.count() > 3)
        return invalid();
    // A missing third part stays 0: "2.5" gives 2, 5, 0.
    int32_t values[3] = {0, 0, 0};
    for (int32_t i = 0; i < parts.count(); ++i) {
        bool ok = false;
        values[i] = strToInt(parts[i], 0, &ok);
        if (!ok || values[i] < 0)
            return invalid();
    }
    // The member is written in one go once every part has been accepted. It must hold three
    // int32_t values, the size that is copied.
    std::memcpy(version, values, sizeof values);
    return nullptr;
}

ErrorChain* CAudioWrapper::init()
{
    DAX_ASSERT_NOT_AUDIO_THREAD();
    const double start = platform::monotonicRawSeconds();
    if (!theApplication)
        return DAX_NEW_ERROR("@daxstr_CAudioWrapper_init_NoApp No application object created.");
    if (rootObject) {
        // A second init after a failed one starts from nothing again.
        teardownInstance();
    }
    // From here on an error return leaves the instance half built, with rootObject set. That is
    // what the next init, or the destructor, goes by when it decides to take the remains down.
    DAX_TRY(theApplication->initRootObject(rootObject, CString()));

    CObject* audio = nullptr;
    DAX_TRY(findService(rootObject, audio, "shared::audio"));
    CObject* created = nullptr;
    // The class of the plug-in object comes from the project data, through the "plugin-tag"
    // attribute, while its name is fixed. The paths starting with "plugin." used below depend on
    // that name.
    DAX_TRY(rootObject->createChild(
        created, audio->getAttrString("plugin-tag"), CString("plugin"), true, nullptr, nullptr));
    DAX_TRY(findService(rootObject, pluginObject, "plugin"));
    DAX_TRY(findService(rootObject, projectObject, "shared::project"));
    // These steps build on one another: the settings come from projectObject, the services fill
    // treeContext, the host parameters are looked up through its collector, and the process trees
    // are built with the finished context.
    DAX_TRY(readProductSettings());
    DAX_TRY(findInstanceServices());
    lookUpHostParams();
    DAX_TRY(buildProcessTrees());
    setUpWindowSizeAndRouting();
    useDenorm = projectObject->getAttrBool("use-denorm");
    // Lending comes after setUpWindowSizeAndRouting because it compares the names of the routing
    // parameters found there with the prefixes of the registries. Run earlier, it would reach the
    // master registry alone.
    lendRoutingProvider(true);

    mainInput = createPortInput(mainTree, getProcessPort(mainTree, 0), 0);
    connectProcessOutput(mainTree, outputTree, 0, 0);
    // The spare pair exists only when the project names hand-over parameters. It gets the same
    // port and output connections as the main pair.
    if (spareTree) {
        spareInput = createPortInput(spareTree, getProcessPort(spareTree, 0), 0);
        connectProcessOutput(spareTree, spareOutputTree, 0, 0);
    }
    bindExternalParams();

    {
        // The counts and formatChanged are set under one lock, so a reader that takes the lock
        // sees the flag together with the counts it belongs to. The instance starts with one
        // channel in, one out and no side chain.
        platform::SpinLockYieldGuard guard(env->syncLock);
        inputChannelCount = 1;
        outputChannelCount = 1;
        sideChainChannelCount = 0;
        formatChanged = true;
    }
    // The stored level is loaded first because the choice of mode works from it.
    refreshOversamplingSettings();
    selectOversamplingMode(false);
    writeLogLineF(
        "CAudioWrapper init time: %.4f s @ %.4f s", platform::monotonicRawSeconds() - start, secondsSinceLoad());
    return nullptr;
}

ErrorChain* CAudioWrapper::readProductSettings()
{
    pluginName = projectObject->getAttrString("app-name");
    vendorName = projectObject->getAttrString("app-vendor");
    if (pluginName.isEmpty())
        return DAX_NEW_ERROR("@daxstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.");
    if (vendorName.isEmpty())
        return DAX_NEW_ERROR("@daxstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.");
    internalChannelCount = projectObject->getAttrInt("plugin-intchannel-count");
    if (internalChannelCount < 1 || internalChannelCount > kMaxHostChannels)
        return DAX_NEW_ERROR(
            "@daxstr_CAudioWrapper_init_InvalidIntChannelCount Invalid 'plugin-intchannel-count' attribute value.");
    groupCount = projectObject->getAttrInt("plugin-group-count");
    if (groupCount < 1 || groupCount > 8)
        return DAX_NEW_ERROR(
            "@daxstr_CAudioWrapper_init_InvalidGroupCount Invalid 'plugin-group-count' attribute value.");
    DAX_TRY(acquirePluginCode());
    DAX_TRY(parseVersion());
    const CString& tailText = projectObject->getAttrString("plugin-tail");
    if (tailText.isEmpty()) {
        hasTail = false;
        tail = 0.0;
    } else {
        // A tail text that is present but unusable still means that there is a tail: "2.5" gives
        // 2.5 s, while "abc", "-1" or an infinite value gives 0.4 s. Only an empty text switches
        // the tail off.
        bool ok = false;
        const double t = strToDouble(tailText, &ok);
        hasTail = true;
        tail = ok && std::isfinite(t) && t >= 0.0 ? t : 0.4;
    }
    return nullptr;
}

ErrorChain* CAudioWrapper::findInstanceServices()
{
    // These two are not kept as members of their own: the rest of the class reaches them through
    // treeContext, which is filled once all the lookups have succeeded.
    CAudioParamCollector* collector = nullptr;
    CAudioVizCollector* viz = nullptr;
    DAX_TRY(findService(rootObject, env, "plugin.audio-env"));
    DAX_TRY(findService(rootObject, collector, "plugin.param-collector"));
    DAX_TRY(findService(rootObject, viz, "plugin.viz-collector"));
    DAX_TRY(findService(rootObject, interfaceBase, "plugin.interface-base"));
    DAX_TRY(findService(rootObject, extParamList, "plugin.ext-param-list"));
    DAX_TRY(findService(rootObject, ccTable, "plugin.cctable"));
    DAX_TRY(findService(rootObject, paramRegistry, "plugin.param-registry"));

    treeContext.env = env;
    // A pool left from an earlier call is destroyed before it is replaced, as the pointer is its
    // only handle here.
    if (pool) {
        bufferPoolDestroy(*pool);
        delete pool;
    }
    pool = new AudioBufferPool();
    bufferPoolInit(*pool);
    treeContext.pool = pool;
    treeContext.paramCollector = collector;
    treeContext.vizCollector = viz;
    // Row 0 is passed to every createProcessTree call in buildProcessTrees, so the main, output
    // and spare trees all start from the same row.
    treeContext.poolRow = bufferPoolGetRow(*pool, 0);
    return nullptr;
}

void CAudioWrapper::lookUpHostParams()
{
    CAudioParamCollector* collector = treeContext.paramCollector;
    hostOversamplingModeParam = collector->getParam("plugin.modMain.host-oversampling-mode");
    hostOfflineParam = collector->getParam("plugin.modMain.host-offline");
    hostLatencyChangeParam = collector->getParam("plugin.modMain.host-latency-change");
    hostTrackNameParam = collector->getParam("plugin.modMain.host-track-name");
    bypassEnableParam = collector->getParam("plugin.modMain.bypass-enable");
    realtimeOversamplingMode = projectObject->getAttrInt("auto-oversampling-rtmode");
    isVizAlwaysActive = projectObject->getAttrBool("is-viz-always-active");
    isSymmetricIO = projectObject->getAttrBool("is-symmetric-io");
    const double limit = projectObject->getAttrDouble("input-limit");
    // Zero, a negative value, NaN and infinity all select the largest double, which in effect
    // means no limit. NaN gets there because it fails the comparison with 0.
    inputLimit = limit > 0.0 && std::isfinite(limit) ? limit : std::numeric_limits<double>::max();
    useHostTempo = projectObject->getAttrBool("use-host-bpm");
    // The tempo parameter is looked up only on request, and the recording parameter below
    // likewise. Without the attribute the pointer is not set here, so its users must allow for
    // null.
    if (useHostTempo) {
        hostTempo = -1.0;
        hostBpmParam = collector->getParam("plugin.modMain.host-bpm");
    }
    useHostRecording = projectObject->getAttrBool("use-host-recording");
    if (useHostRecording) {
        hostRecording = false;
        hostRecParam = collector->getParam("plugin.modMain.host-rec");
    }
}

ErrorChain* CAudioWrapper::buildProcessTrees()
{
    CAudioProcessDefBase* mainDef = nullptr;
    DAX_TRY(findService(rootObject, mainDef, "shared::audio.modMain"));
    mainTreeName = "plugin.modMain";
    // Both copies are taken now that treeContext is complete; later changes to treeContext do not
    // reach them. The main and the spare tree each get a copy of their own, while the output trees
    // use treeContext itself.
    treeContexts[0] = treeContexts[1] = treeContext;
    mainContext = &treeContexts[0];
    DAX_TRY(createProcessTree(mainDef, mainTree, mainTreeName, mainContext, 0, 0, treeContext.poolRow, false, false));
    CAudioProcessDefBase* outDef = nullptr;
    DAX_TRY(findService(rootObject, outDef, "shared::audio.modOutput"));
    outputTreeName = "plugin.modOutput";
    DAX_TRY(
        createProcessTree(outDef, outputTree, outputTreeName, &treeContext, 0, 0, treeContext.poolRow, false, false));
    // The definition in the project data decides which class is created, so its type is checked
    // here before other code relies on modOutput.
    modOutput = dynamic_cast<CModOutput*>(outputTree);
    if (!modOutput)
        return DAX_NEW_ERROR("@daxstr_CAudioWrapper_init_InvalidOutProcessType Output process object "
                             "'shared::audio.modOutput' is not of required 'CModOutput' type.");
    // This must come before the spare is built: it decides whether there is one, and it fills the
    // list of handed-over values in the spare's context. The main tree already exists, but it was
    // given a pointer to its context and so can see the list too.
    DAX_TRY(findHandOverParams());
    if (handOverParamCount == 0)
        return nullptr;
    // The spare is built as a member of the instance: the parameters,
    // remaps and filters the tree heard registered serve it too.
    spareContext = &treeContexts[1];
    // The spare is given the main tree's name, so that its parameter paths are the same as the
    // main tree's and both work from the same parameters.
    DAX_TRY(createProcessTree(mainDef, spareTree, mainTreeName, spareContext, 0, 0, treeContext.poolRow, true, false));
    DAX_TRY(createProcessTree(
        outDef, spareOutputTree, outputTreeName, &treeContext, 0, 0, treeContext.poolRow, false, false));
    return nullptr;
}

ErrorChain* CAudioWrapper::findHandOverParams()
{
    // Starts from zero because init may run again on the same wrapper.
    handOverParamCount = 0;
    CStringList names;
    // The names are separated by spaces and relative to the main tree: an entry "gain" is looked
    // up as "plugin.modMain.gain". Their number is checked before the fixed array is written.
    strSplit(projectObject->getAttrString("hand-over-params"), names, U' ', /*skipEmpty=*/true, /*clearFirst=*/true);
    if (names.count() > kMaxHandOverParams)
        return DAX_NEW_ERROR("@daxstr_CAudioWrapper_init_TooManyHandOverParams The project names more than eight "
                             "'hand-over-params'.");
    CAudioParamCollector* collector = treeContext.paramCollector;
    // A null result is stored and counted like the others; markHandedOverValues skips it, and
    // other users of the array have to do so as well.
    for (int32_t k = 0; k < names.count(); ++k)
        handOverParams[handOverParamCount++] = collector->getRemappedParam(mainTreeName + "." + names[k]);
    strSplit(projectObject->getAttrString("hand-over-whole-params"), names, U' ', /*skipEmpty=*/true,
             /*clearFirst=*/true);
    // These parameters are only flagged. They do not join handOverParams and do not count towards
    // its limit.
    for (int32_t k = 0; k < names.count(); ++k)
        if (CAudioParam* param = collector->getRemappedParam(mainTreeName + "." + names[k]))
            param->isHandedOverWhole = true;
    return markHandedOverValues();
}

ErrorChain* CAudioWrapper::markHandedOverValues()
{
    // The parameters that filters derive from a hand-over parameter (the
    // oversampling's and the mid/side pairs' bypass switches) change with
    // it, and what reads them is held with it.
    CAudioParam* found[ProcessTreeContext::kMaxHandedOver];
    int32_t count = 0;
    // Returns false only when the array is full. A null or an already listed parameter counts as
    // success and adds nothing.
    auto add = [&](CAudioParam* param) {
        if (!param || std::find(found, found + count, param) != found + count)
            return true;
        if (count == ProcessTreeContext::kMaxHandedOver)
            return false;
        found[count++] = param;
        return true;
    };
    // The result can be ignored here: at most eight parameters come in and there is room for
    // sixteen.
    for (int32_t k = 0; k < handOverParamCount; ++k)
        add(handOverParams[k]);
    // The loop runs over a list that grows while it is read, so values derived from derived values
    // are found too. If filters lead from A to B and from B to A and C, the list becomes A, B, C.
    // The duplicate check in add ends the loop even when filters form a circle.
    for (int32_t k = 0; k < count; ++k) {
        const CInlineArray<CAudioParamFilter*>& filters = found[k]->filters;
        for (int32_t f = 0; f < filters.count; ++f)
            for (int32_t d = 0; d < filters[f]->dstParams.count; ++d)
                if (!add(filters[f]->dstParams[d]))
                    return DAX_NEW_ERROR("@daxstr_CAudioWrapper_init_TooManyHandedOverValues The project's "
                                         "'hand-over-params' and the parameters derived from them are more than "
                                         "sixteen.");
    }
    // Both contexts get the same list, whichever tree is playing. They hold addresses inside the
    // parameters, so the parameters must outlive them; teardownInstance resets the contexts before
    // it destroys the root object.
    for (ProcessTreeContext& context : treeContexts) {
        context.handedOverCount = count;
        for (int32_t k = 0; k < count; ++k)
            context.handedOver[k] = &found[k]->audioStorage;
    }
    return nullptr;
}

void CAudioWrapper::setUpWindowSizeAndRouting()
{
    CAudioParamCollector* collector = treeContext.paramCollector;
    windowSize.param = collector->getParam("plugin.modMain.main-window-size");
    computeWindowSize();
    windowSize.useResizing = projectObject->getAttrBool("use-window-resizing");
    if (windowSize.useResizing) {
        updateWindowSize();
        // Any earlier listener is deleted first, so that repeated set-up does not leave two of
        // them reacting to one parameter.
        delete winSizeListener;
        winSizeListener = new CWinSizeParamListener(this);
        winSizeListener->setNotifier(collector, windowSize.param);
    }
    const CString uiScaleItem("ui-scale");
    uiScaleListener.setNotifier(&appDataLocal(), &uiScaleItem);
    useSideChain = projectObject->getAttrBool("use-sidechain");
    if (useSideChain) {
        // Parameters are looked up only for the features that the project switches on. The others
        // may stay null, which is why the loop at the end tests each one.
        routing.params.sideChain = collector->getParam("plugin.modMain.io-params.sidechain");
        routing.params.sideChainMute = collector->getParam("plugin.modMain.io-params.sidechain-mute");
    }
    routing.useRouting = projectObject->getAttrBool("use-routing");
    if (routing.useRouting) {
        RoutingParams& p = routing.params;
        routing.useMidSide = projectObject->getAttrBool("use-mid-side");
        p.inChannelNames = collector->getParam("plugin.modMain.io-params.in-channel-names");
        p.groupNames = collector->getParam("plugin.modMain.io-params.group-names");
        p.inRouting = collector->getParam("plugin.modMain.io-params.in-routing");
        p.grouping = collector->getParam("plugin.modMain.io-params.grouping");
        p.outRouting = collector->getParam("plugin.modMain.io-params.out-routing");
        // The mid/side pairs are channel indices the audio side reads
        // whether or not the routing rules pair channels themselves.
        p.msPairs = collector->getParam("plugin.modMain.io-params.ms-pairs");
    } else {
        // Mid/side belongs to the routing, so it is switched off with it whatever the project's
        // "use-mid-side" says.
        routing.useMidSide = false;
    }
    // The routing reads NaN as channel 0: a stored one loads as 0, as the
    // routing plays it (takeRoutingAsIndices), not as the default.
    const RoutingParams& p = routing.params;
    for (CAudioParam* param : {p.inRouting, p.grouping, p.outRouting, p.msPairs, p.sideChain, p.sideChainMute})
        if (param)
            param->readsNonNumbersAsZero = true;
}

void CAudioWrapper::lendRoutingProvider(bool lend)
{
    // The master registry, and every registry whose presets hold routing
    // parameters (the routing presets'): a routing value loaded through any
    // of them is taken as the channel index it plays as.
    const RoutingParams& p = routing.params;
    // A registry is matched by name: one with the prefix "plugin.modMain.io-params" holds
    // "plugin.modMain.io-params.in-routing". One matching parameter is enough, and parameters the
    // project does not use are null and skipped.
    auto holdsRouting = [&p](const CAudioParamRegistry* r) {
        for (const CAudioParam* param : {p.inRouting, p.grouping, p.outRouting, p.msPairs, p.sideChain,
                 p.sideChainMute})
            if (param && strStartsWith(param->name(), r->hierarchyPrefix))
                return true;
        return false;
    };
    CAudioParamCollector* collector = treeContext.paramCollector;
    CAudioParamCollector::RegistryArray registries;
    // The list is copied under the directory mutex and worked through after its release, so the
    // mutex is not held while the providers are changed.
    if (collector) {
        std::lock_guard<std::recursive_mutex> guard(collector->directoryMutex);
        for (int32_t i = 0; i < collector->registryList.count; ++i)
            registries.append(collector->registryList[i]);
    }
    // Without a collector there is no list to go through, and the master registry is the only one
    // that can be reached.
    if (!collector)
        registries.append(paramRegistry);
    for (int32_t i = 0; i < registries.count; ++i) {
        CAudioParamRegistry* r = registries[i];
        // Lending touches just the master registry and those with routing parameters. Withdrawing
        // goes by the pointer instead of the names, so it finds each listed registry that still
        // points here and leaves other providers in place.
        if (lend && (r == paramRegistry || holdsRouting(r)))
            r->routingInfoProvider = this;
        else if (!lend && r->routingInfoProvider == this)
            r->routingInfoProvider = nullptr;
    }
}

void CAudioWrapper::bindExternalParams()
{
    // The index map is built anew from the current list, so no host index of an earlier binding
    // remains.
    clearExtIndexMap();
    for (int32_t i = 0; i < extParamList->params.count; ++i) {
        CAudioExtParam* ext = extParamList->params[i];
        ext->hostBridge = this;
        ext->hostIndex = i;
        // The lookup from a parameter back to its host index has two levels: first the parameter,
        // then a key made of element and group. The inner map is created when the parameter is met
        // for the first time.
        auto* node = extIndexMap.findOrInsert(ext->param);
        if (!node->value)
            node->value = new ElementIndexMap();
        // Element 3 in group 2 gets the key 3 * 256 + 2 = 770. Keys are distinct as long as the
        // group is between 0 and 255. If two entries share parameter, element and group, the later
        // index replaces the earlier one.
        node->value->findOrInsert(ext->elementIndex * 256 + ext->group)->value = i;
    }
    // Every queue of a host block adds at most 32 points per parameter;
    // the list never grows on the audio thread.
    reserveEvents(64 + 32 * (extParamList->params.count + 1));
}

void CAudioWrapper::teardownInstance()
{
    // The listeners are detached first, so that no notification reaches a wrapper whose trees and
    // parameters are already going.
    programChangeListener.setNotifier(nullptr, nullptr);
    uiScaleListener.setNotifier(nullptr, nullptr);
    delete winSizeListener;
    winSizeListener = nullptr;
    // The port inputs are only cleared here, not deleted, unlike the trees next to them.
    mainInput = nullptr;
    delete mainTree;
    mainTree = nullptr;
    delete outputTree;
    outputTree = nullptr;
    // This points to the same object as outputTree, seen as its real type, so it is cleared and
    // must not be deleted a second time.
    modOutput = nullptr;
    spareInput = nullptr;
    delete spareTree;
    spareTree = nullptr;
    delete spareOutputTree;
    spareOutputTree = nullptr;
    // The contexts are reset after the trees are gone, because the trees were built with pointers
    // to them.
    mainContext = spareContext = nullptr;
    treeContexts[0] = treeContexts[1] = ProcessTreeContext {};
    handOverParamCount = 0;
    handOver = HandOverState {};
    clearExtIndexMap();
    // The services and parameters cached below were found through this object. Their pointers are
    // cleared right after it, so that a later init or the destructor does not follow stale ones.
    rootObject->destroy();
    rootObject = nullptr;
    pluginObject = nullptr;
    projectObject = nullptr;
    extParamList = nullptr;
    paramRegistry = nullptr;
    env = nullptr;
    interfaceBase = nullptr;
    ccTable = nullptr;
    treeContext = ProcessTreeContext {};
    hostOversamplingModeParam = hostOfflineParam = hostLatencyChangeParam = hostBpmParam = hostRecParam = nullptr;
    hostTrackNameParam = bypassEnableParam = windowSize.param = nullptr;
    routing.params = RoutingParams();
    // The pool outlives the trees, which were given it through their contexts, and is destroyed
    // after them.
    if (pool) {
        bufferPoolDestroy(*pool);
        delete pool;
        pool = nullptr;
    }
    // Only the count is reset. The event block and its capacity are kept for the next init, and
    // the destructor frees them.
    m_eventCount = 0;
}

void CAudioWrapper::postInit()
{
    // Requires a successful init: interfaceBase and the collector are used here without a null
    // check.
    interfaceBase->setDataProvider(this);
    programChangeListener.setNotifier(paramRegistry, nullptr);
    treeContext.paramCollector->bindParamDefs();
    // Processing is started and stopped once before initialised is set, so on the first call both
    // run while the flag still tells others that the instance is not ready.
    startProcessing();
    stopProcessing();
    initialised = true;
}

void CAudioWrapper::refreshOversamplingSettings()
{
    CString level;
    loadAppDataString(level, appDataGroup(), "oversampling-level", "1");
    bool ok = false;
    // A missing entry and a text that is not a number both end as level 1.
    const int32_t v = strToInt(level, 1, &ok);
    // The settings window stores 1X to 8X as -1 to 2, and the mode choice
    // adds one below 72 kHz: held to -1 to 3, so that 1X stays 1X there and
    // a stored number far out of range cannot overflow that sum.
    offlineOversamplingLevel = ok ? std::clamp(v, -1, 3) : 1;
    CString force;
    loadAppDataString(force, appDataLocal(), "force-auto-oversampling", "0");
    forceAutoOversampling = strToBool(force, false);
}

void CAudioWrapper::notifyExtParamChange(int32_t hostIndex, double normValue)
{
    // The index is the position in extParamList that bindExternalParams stored as hostIndex.
    setHostParamValue(hostIndex, normValue);
}

} // namespace dax
