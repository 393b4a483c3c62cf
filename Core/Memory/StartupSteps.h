#pragma once
// The start-up sequence of the executable, in the order it runs. Each
// process-wide object is a static object built with
// __attribute__((init_priority(step))): a lower step is built earlier and
// torn down later, so each object finds what it uses ready and outlives
// nothing it needs. Every init_priority of the project names one of these
// steps; add a step here, in its place, rather than a number at the site.
//
// Steps of the same value are independent of each other (the compiler may
// build them in either order). Gaps leave room for steps of later
// subsystems.
namespace dax {

enum StartupStep : int {
    // The start time, before anything else is timed (Core/App/Startup.cpp).
    kStepStartTime = 101,
    // The random state (Core/Memory/Random.cpp).
    kStepRandomState = 102,
    // A program's console sink for the log (render/, the test module):
    // installed before any framework code writes a line, removed after the
    // last one.
    kStepConsoleSink = 102,
    // The allocator's release at unload (Core/Memory/PoolAllocator.cpp): built
    // before every object that may hold a pooled block, so its exit runs
    // after theirs. The size classes themselves need no start-up.
    kStepPoolRelease = 104,
    // The measurement slots, reported at unload (Core/App/Startup.cpp).
    kStepBenchReport = 105,
    // The number of processors online (Core/App/Startup.cpp).
    kStepProcessorCount = 106,
    // The build-information map (Core/App/Startup.cpp).
    kStepBuildInfo = 109,
    // The free workspaces of the image resampler, freed at exit
    // (Other/ImageResampler.cpp); they hold only pooled blocks.
    kStepResamplerWorkspaces = 110,
    // Vendor, category, product and format names (Core/App/Startup.cpp).
    kStepIdentity = 111,
    // The thread-name registry (Core/System/Thread.cpp).
    kStepThreadNames = 112,
    // The parked worker threads, stopped before the name registry goes
    // (Core/System/WorkerThreadPool.cpp).
    kStepParkedThreads = 113,
    // The live-notifier registry of the update notifiers (Core/App/Bootstrap.cpp).
    kStepNotifierRegistry = 114,
    // The registered resources, released at exit (Core/App/Application.cpp).
    kStepResourceMap = 115,
    // The three application-data stores (Core/App/Startup.cpp).
    kStepAppDataStores = 116,
    // The FFT plan pool of the convolvers, its plans freed at exit
    // (Audio/Filters/FFTPartitionConvolver.cpp).
    kStepFftPlanPool = 117,
    // The shared definition tree, released at exit (Core/App/Application.cpp).
    kStepSharedTree = 118,
    // The class registry: base class information, creators, class-information
    // list (Core/App/Bootstrap.cpp).
    kStepClassRegistry = 119,
    // The bootstrap: FFT kernel set, bundle folder, application object
    // (Core/App/Bootstrap.cpp).
    kStepBootstrap = 133,
    // The application object's end: registered last, so it runs first at
    // unload, before anything it used goes away (Core/App/Application.cpp).
    kStepApplicationExit = 134,
};

} // namespace dax
