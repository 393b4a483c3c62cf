// The built bundle as a host sees it: dlopen, ModuleEntry, GetPluginFactory,
// the factory's class, an instance's buses, processing with automation, and
// state through IBStream. Nothing of the plug-in's code is linked here.
#include "BundleTestSupport.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <dlfcn.h>
#include <random>
#include <string>
#include <vector>
#include <xmmintrin.h>
#include <zlib.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

using namespace bundletest;

namespace {

// The host parameters the product declares, in id order.
struct HostParamRow {
    const char* title;
    const char* units;
    int32 stepCount;
    int32 flags;
};
const HostParamRow kHostParams[] = {
    {"Gain", "dB", 0, ParameterInfo::kCanAutomate},
    {"Bypass", "", 1, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass},
    // Auto, 1X, 2X, 4X, 8X.
    {"Oversmp", "", 4, ParameterInfo::kCanAutomate},
};
constexpr int32 kHostParamCount = int32(sizeof kHostParams / sizeof kHostParams[0]);

// The factory bank's programs, as the host shows them.
const char* const kProgramNames[] = {"Default", "Gentle Warmth", "Octave Shimmer", "Tube Drive", "Bass Weight",
    "Vocal Presence", "Bright Air", "Odd Harmonics", "Crunch", "Subtle Glue"};
constexpr int32 kProgramCount = int32(sizeof kProgramNames / sizeof kProgramNames[0]);

std::u16string u16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

} // namespace

// ---------------------------------------------------------------------------
// Module and factory

TEST(VSTBundle, ExportsOnlyTheEntryPoints)
{
    ASSERT_NE(module().handle(), nullptr) << module().error;
    for (const char* name : {"GetPluginFactory", "ModuleEntry", "ModuleExit", "bundleEntry", "bundleExit"})
        EXPECT_NE(dlsym(module().handle(), name), nullptr) << name;
    for (const char* name : {"_ZN3dax13CAudioWrapper4initEv", "poolAlloc", "theApplication"})
        EXPECT_EQ(dlsym(module().handle(), name), nullptr) << name;
}

TEST(VSTBundle, FactoryDescribesOneEffectClass)
{
    ASSERT_NE(module().factory(), nullptr) << module().error;
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(module().handle(), "GetPluginFactory"));
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, module().factory());
    again->release();

    PFactoryInfo fi;
    ASSERT_EQ(module().factory()->getFactoryInfo(&fi), kResultOk);
    EXPECT_STREQ(fi.vendor, "Daxmoor");
    EXPECT_EQ(fi.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ(module().factory()->countClasses(), 1);

    IPluginFactory2* f2 = nullptr;
    ASSERT_EQ(module().factory()->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&f2)), kResultOk);
    PClassInfo2 ci;
    ASSERT_EQ(f2->getClassInfo2(0, &ci), kResultOk);
    f2->release();
    EXPECT_STREQ(ci.category, "Audio Module Class");
    EXPECT_STREQ(ci.name, "Varnelle");
    EXPECT_STREQ(ci.subCategories, "Fx");
    EXPECT_STREQ(ci.version, "1.6");
    EXPECT_STREQ(ci.sdkVersion, "VST 3.6.5");
    EXPECT_STREQ(ci.vendor, "");
    EXPECT_EQ(ci.cardinality, int32(PClassInfo::kManyInstances));
    EXPECT_EQ(ci.classFlags, 0u);
    const uint8_t expected[16] = {
        0x93, 0xB9, 0xAD, 0xED, 0xAE, 0x3C, 0x41, 0xA3, 0xAB, 0x22, 0x09, 0x08, 0x5F, 0x03, 0x5B, 0xE9};
    EXPECT_EQ(std::memcmp(ci.cid, expected, 16), 0);

    // An unknown class is refused.
    TUID other = {};
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_NE(module().factory()->createInstance(other, IComponent::iid, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
}

// ---------------------------------------------------------------------------
// Buses

TEST(VSTBundle, InitialBuses)
{
    Plugin p;
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.component->getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(p.component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(p.component->getBusCount(kEvent, kInput), 1);
    BusInfo info;
    ASSERT_EQ(p.component->getBusInfo(kAudio, kInput, 0, info), kResultTrue);
    EXPECT_EQ(ascii(info.name), "Audio In");
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kMain);
    ASSERT_EQ(p.component->getBusInfo(kAudio, kInput, 1, info), kResultTrue);
    EXPECT_EQ(ascii(info.name), "Sidechain");
    EXPECT_EQ(info.busType, kAux);
    EXPECT_EQ(info.flags, 0u);
    ASSERT_EQ(p.component->getBusInfo(kAudio, kOutput, 0, info), kResultTrue);
    EXPECT_EQ(ascii(info.name), "Audio Out");
    ASSERT_EQ(p.component->getBusInfo(kEvent, kInput, 0, info), kResultTrue);
    EXPECT_EQ(ascii(info.name), "MIDI In");
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(p.processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(p.processor->canProcessSampleSize(kSample64), kResultTrue);
    EXPECT_EQ(p.processor->canProcessSampleSize(7), kResultFalse);
    // The host parameters and the "Program" list parameter.
    EXPECT_EQ(p.controller->getParameterCount(), kHostParamCount + 1);
}

TEST(VSTBundle, ArrangementsAreTakenOrReplaced)
{
    struct Case {
        const char* what;
        SpeakerArrangement in, out, side;
        tresult result;
        SpeakerArrangement gotIn, gotOut, gotSide;
    };
    const SpeakerArrangement ten = 0x3FF;
    const Case cases[] = {
        {"7.1 both", SpeakerArr::k71Music, SpeakerArr::k71Music, 0, kResultTrue, 0x63f, 0x63f, 0},
        {"10 channels both", ten, ten, 0, kResultFalse, 0x63f, 0x63f, 0},
        {"mono in, stereo out", SpeakerArr::kMono, SpeakerArr::kStereo, 0, kResultTrue, SpeakerArr::kMono,
            SpeakerArr::kStereo, 0},
        {"5.1 in, stereo out", SpeakerArr::k51, SpeakerArr::kStereo, 0, kResultTrue, SpeakerArr::k51,
            SpeakerArr::kStereo, 0},
        {"5.1 in, quad out", SpeakerArr::k51, SpeakerArr::k40Music, 0, kResultFalse, SpeakerArr::kMono,
            SpeakerArr::kStereo, 0},
        {"stereo with stereo side chain", SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kStereo, kResultTrue,
            SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kStereo},
        {"six-channel side chain", SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::k51, kResultFalse,
            SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kStereo},
    };
    Plugin p;
    ASSERT_TRUE(p.ok());
    for (const Case& c : cases) {
        EXPECT_EQ(p.arrange(c.in, c.out, c.side), c.result) << c.what;
        EXPECT_EQ(p.arrangement(kInput, 0), c.gotIn) << c.what;
        EXPECT_EQ(p.arrangement(kOutput, 0), c.gotOut) << c.what;
        EXPECT_EQ(p.component->getBusCount(kAudio, kInput), c.gotSide ? 2 : 1) << c.what;
        if (c.gotSide) {
            EXPECT_EQ(p.arrangement(kInput, 1), c.gotSide) << c.what;
        }
    }
    SpeakerArrangement none = 0;
    EXPECT_EQ(p.processor->setBusArrangements(&none, 0, &none, 1), kResultFalse);
}

// ---------------------------------------------------------------------------
// Processing

TEST(VSTBundle, ProcessingBeforeActivationIsRefused)
{
    Plugin p;
    ASSERT_TRUE(p.ok());
    Channels in = channels(2, 64, 0.5f), out = channels(2, 64, 7.0f);
    EXPECT_NE(p.run(in, out, 64), kResultOk);
    EXPECT_EQ(out[0][0], 7.0f);
}

namespace {

// Longer than the latency at 48 kHz (2791 samples) with room to compare.
constexpr int32_t kLong = 4096;

// Processing stopped and started again: the graph starts from silence, so
// runs after it depend only on the parameters and the input.
void restart(Plugin& p)
{
    p.processor->setProcessing(false);
    p.processor->setProcessing(true);
}

// Whether out is in delayed by latency on the given channels, sample-exact
// (the instance adds denormal noise of about -253 dB to its inputs, which
// only shows where the input is exactly zero).
void expectDelayed(const Channels& in, const Channels& out, size_t channelCount, uint32 latency, int32_t n)
{
    for (size_t ch = 0; ch < channelCount; ++ch)
        for (uint32 i = latency; i < uint32(n); ++i)
            ASSERT_NEAR(out[ch][i], in[ch][i - latency], 1e-12f) << ch << " " << i;
}

} // namespace

TEST(VSTBundle, BypassedStereoPassesAndTheFloatingPointModeIsRestored)
{
    Plugin p;
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    p.start();
    EXPECT_EQ(p.processor->getLatencySamples(), 2791u);
    const uint32_t before = _mm_getcsr();
    p.changes.add(kBypassId, 0, 1.0);
    Channels in = ramps(2, kLong), out = channels(2, kLong, 9.0f);
    ASSERT_EQ(p.run(in, out, kLong), kResultOk);
    EXPECT_EQ(_mm_getcsr(), before);
    expectDelayed(in, out, 2, 2791, kLong);
}

TEST(VSTBundle, TailOfFourTenthsOfASecond)
{
    Plugin p;
    ASSERT_TRUE(p.ok());
    p.start(44100.0);
    EXPECT_EQ(p.processor->getTailSamples(), 17640u);
}

TEST(VSTBundle, QueuePointsAreSampledAndAppliedAtTheirOffsets)
{
    // The bypass switch (id 1) acts within the sample: each point taken
    // shows where the output turns from the processed signal (a like
    // instance's without points, raised by a Gain that settled long before)
    // to the input delayed by the latency, or back.
    Plugin p, q, r;
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(q.ok());
    ASSERT_TRUE(r.ok());
    for (Plugin* x : {&p, &q, &r}) {
        ASSERT_EQ(x->arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        x->start();
        x->changes.add(kGainId, 0, 0.9);
    }
    const int32_t n = 2791 + 128;
    Channels in = channels(2, n, 0.5f), ref = channels(2, n, 0.0f), out = channels(2, n, 0.0f);
    ASSERT_EQ(q.run(in, ref, n), kResultOk);
    auto bypassed = [&](const Channels& o, size_t k) { return std::fabs(o[0][k] - 0.5f) < std::fabs(o[0][k] - ref[0][k]); };
    // Of a queue of 100 points the 32 at j * 100 / 32 (j < 31) and the last
    // are taken. Each point at offset j switches the other way than the
    // point taken before it, so that a point left out would show as a change
    // at its offset, and every point taken shows.
    std::vector<bool> taken(100, false);
    for (int j = 0; j < 31; ++j)
        taken[size_t(j * 100 / 32)] = true;
    taken[99] = true;
    bool on = false;
    for (int j = 0; j < 100; ++j) {
        if (taken[size_t(j)])
            on = !on;
        p.changes.add(kBypassId, 2791 + j, taken[size_t(j)] == on ? 1.0 : 0.0);
    }
    ASSERT_EQ(p.run(in, out, n), kResultOk);
    std::vector<int> changesAt;
    for (int i = 1; i < 128; ++i) {
        const size_t k = size_t(2791 + i);
        if (bypassed(out, k) != bypassed(out, k - 1))
            changesAt.push_back(i);
    }
    const std::vector<int> expected = {3, 6, 9, 12, 15, 18, 21, 25, 28, 31, 34, 37, 40, 43, 46, 50, 53, 56, 59, 62, 65,
        68, 71, 75, 78, 81, 84, 87, 90, 93, 99};
    EXPECT_EQ(changesAt, expected);
    EXPECT_TRUE(bypassed(out, 2791));
    // A single point is taken once; offsets outside the block are held to it.
    r.changes.add(kBypassId, 50000, 1.0);
    Channels out2 = channels(2, n, 0.0f);
    ASSERT_EQ(r.run(in, out2, n), kResultOk);
    EXPECT_FALSE(bypassed(out2, 2791));
    EXPECT_FALSE(bypassed(out2, size_t(n - 2)));
    EXPECT_TRUE(bypassed(out2, size_t(n - 1)));
}

TEST(VSTBundle, BypassGivesTheInputDelayedByTheLatency)
{
    Plugin p;
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    p.start();
    p.changes.add(kGainId, 0, 0.9); // a gain that changes the signal
    p.changes.add(kBypassId, 0, 1.0);
    p.changes.add(kOversamplingId, 0, 0.75); // 4X
    const uint32 latency = p.processor->getLatencySamples();
    EXPECT_EQ(latency, 2791u);
    // A noisy input, in blocks of 512.
    std::mt19937 random(5);
    Channels in = channels(2, 3 * kLong, 0.0f), out = channels(2, 3 * kLong, 0.0f);
    for (auto& c : in)
        for (float& v : c)
            v = float(int32_t(random() % 2001) - 1000) / 1000.0f;
    for (int32_t at = 0; at < 3 * kLong; at += 512) {
        Channels bin(2), bout = channels(2, 512, 0.0f);
        for (size_t ch = 0; ch < 2; ++ch)
            bin[ch].assign(in[ch].begin() + at, in[ch].begin() + at + 512);
        ASSERT_EQ(p.run(bin, bout, 512), kResultOk);
        for (size_t ch = 0; ch < 2; ++ch)
            std::copy(bout[ch].begin(), bout[ch].end(), out[ch].begin() + at);
    }
    EXPECT_EQ(p.processor->getLatencySamples(), 2791u);
    expectDelayed(in, out, 2, latency, 3 * kLong);
}

TEST(VSTBundle, RoutingFollowsTheLayout)
{
    {
        Plugin p;
        ASSERT_TRUE(p.ok());
        ASSERT_EQ(p.arrange(SpeakerArr::k51, SpeakerArr::k51), kResultTrue);
        p.start();
        p.changes.add(kBypassId, 0, 1.0);
        // Ramps that stay within the instance's input limit (+-4), which
        // holds anything beyond it.
        Channels in = ramps(6, kLong, 0.00015f), out = channels(6, kLong, 9.0f);
        ASSERT_EQ(p.run(in, out, kLong), kResultOk);
        expectDelayed(in, out, 6, 2791, kLong);
    }
    {
        // Stereo main with a stereo side chain: the side chain is an input
        // of the graph and reaches no output.
        Plugin p;
        ASSERT_TRUE(p.ok());
        ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        p.start();
        p.changes.add(kBypassId, 0, 1.0);
        Channels in = ramps(2, kLong, 0.0003f), side = channels(2, kLong, 0.75f), out = channels(2, kLong, 9.0f);
        ASSERT_EQ(p.run(in, out, kLong, &side), kResultOk);
        expectDelayed(in, out, 2, 2791, kLong);
        // All side-chain channels flagged silent: dropped, and back again.
        // (The change of inputs re-forms the graph; the block after it is
        // compared.)
        Channels in2 = ramps(2, kLong, 0.00045f), out2 = channels(2, kLong, 9.0f);
        ASSERT_EQ(p.run(in, out, kLong, &side, 3), kResultOk);
        ASSERT_EQ(p.run(in2, out2, kLong, &side, 3), kResultOk);
        expectDelayed(in2, out2, 2, 2791, kLong);
        ASSERT_EQ(p.run(in, out, kLong, &side, 0), kResultOk);
        ASSERT_EQ(p.run(in2, out2, kLong, &side, 0), kResultOk);
        expectDelayed(in2, out2, 2, 2791, kLong);
    }
}

// VST3 lets a host arrange the buses only while the component is inactive.
// A stereo instance asked for another arrangement while active and
// processing refuses it, keeps its buses and plays on as an instance never
// asked; switched off, it takes the arrangement.
TEST(VSTBundle, AnArrangementAskedForWhileActiveIsRefused)
{
    constexpr int32_t n = 4096;
    Plugin p, q;
    for (Plugin* x : {&p, &q}) {
        ASSERT_TRUE(x->ok());
        ASSERT_EQ(x->arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        x->start();
        x->changes.add(kGainId, 0, 0.9);
    }
    const int32 inputBuses = p.component->getBusCount(kAudio, kInput);
    auto runBoth = [&] {
        Channels in = ramps(2, n, 0.0002f), inQ = in, outP = channels(2, n, 9.0f), outQ = channels(2, n, 7.0f);
        ASSERT_EQ(p.run(in, outP, n), kResultOk);
        ASSERT_EQ(q.run(inQ, outQ, n), kResultOk);
        ASSERT_NO_FATAL_FAILURE(expectAlike(outP, outQ));
    };
    ASSERT_NO_FATAL_FAILURE(runBoth());
    const struct {
        const char* what;
        SpeakerArrangement in, out, side;
    } asks[] = {
        {"mono", SpeakerArr::kMono, SpeakerArr::kMono, 0},
        {"mono in, stereo out", SpeakerArr::kMono, SpeakerArr::kStereo, 0},
        {"5.1", SpeakerArr::k51, SpeakerArr::k51, 0},
        {"stereo with a mono side chain", SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kMono},
    };
    for (const auto& ask : asks) {
        SCOPED_TRACE(ask.what);
        EXPECT_EQ(p.arrange(ask.in, ask.out, ask.side), kResultFalse);
        EXPECT_EQ(p.arrangement(kInput, 0), SpeakerArr::kStereo);
        EXPECT_EQ(p.arrangement(kOutput, 0), SpeakerArr::kStereo);
        EXPECT_EQ(p.component->getBusCount(kAudio, kInput), inputBuses);
        EXPECT_EQ(p.component->getBusCount(kAudio, kOutput), 1);
        BusInfo info;
        ASSERT_EQ(p.component->getBusInfo(kAudio, kInput, 0, info), kResultTrue);
        EXPECT_EQ(info.channelCount, 2);
        ASSERT_EQ(p.component->getBusInfo(kAudio, kOutput, 0, info), kResultTrue);
        EXPECT_EQ(info.channelCount, 2);
        ASSERT_NO_FATAL_FAILURE(runBoth());
    }
    ASSERT_EQ(p.processor->setProcessing(false), kResultOk);
    ASSERT_EQ(p.component->setActive(false), kResultOk);
    p.active = false;
    EXPECT_EQ(p.arrange(SpeakerArr::kMono, SpeakerArr::kMono), kResultTrue);
    EXPECT_EQ(p.arrangement(kInput, 0), SpeakerArr::kMono);
    EXPECT_EQ(p.arrangement(kOutput, 0), SpeakerArr::kMono);
}

// ---------------------------------------------------------------------------
// State

namespace {

// The last sample of a run long enough to pass the latency.
float gainOutput(Plugin& p)
{
    Channels in = channels(2, kLong, 0.5f), out = channels(2, kLong, 0.0f);
    p.run(in, out, kLong);
    return out[0][kLong - 1];
}

} // namespace

TEST(VSTBundle, StateRoundTripsBetweenInstances)
{
    Plugin a, b, other;
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(other.ok());
    a.start();
    b.start();
    other.start();
    a.changes.add(kGainId, 0, 0.8);
    flush(a);
    const std::vector<uint8_t> bytes = saveState(a);
    const float aOut = gainOutput(a);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "aprs");
    uint32_t size = 0, check = 0;
    std::memcpy(&size, &bytes[4], 4);
    std::memcpy(&check, &bytes[8], 4);
    EXPECT_EQ(check, uint32_t(adler32(adler32(0, nullptr, 0), &bytes[4], 4)));
    std::vector<uint8_t> content(size);
    uLongf produced = size;
    EXPECT_EQ(uncompress(content.data(), &produced, &bytes[12], uLong(bytes.size() - 12)), Z_OK);

    // Restored in an instance that has run nothing, the state renders the
    // same; an instance without it does not.
    // (Loaded while processing, the state is handed over to the spare tree
    // within about 100 ms: loaded while stopped, it is there at once.)
    EXPECT_NE(gainOutput(other), aOut);
    ASSERT_EQ(b.processor->setProcessing(false), kResultOk);
    EXPECT_EQ(loadState(b, bytes), kResultOk);
    ASSERT_EQ(b.processor->setProcessing(true), kResultOk);
    EXPECT_EQ(gainOutput(b), aOut);

    // Bad state is refused and the state is kept.
    std::vector<uint8_t> bank = bytes;
    std::memcpy(bank.data(), "abnk", 4);
    const std::vector<std::vector<uint8_t>> bad = {{}, std::vector<uint8_t>(64, 0xEE),
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), std::vector<uint8_t>(bytes.begin(), bytes.end() - 3),
        bank};
    b.changes.add(kGainId, 0, 0.3);
    flush(b);
    const std::vector<uint8_t> kept = saveState(b);
    EXPECT_NE(kept, bytes);
    for (const auto& record : bad) {
        EXPECT_EQ(loadState(b, record), kResultFalse) << record.size();
        EXPECT_EQ(saveState(b), kept);
    }
    // A host stream that delivers short reads is not taken as the end.
    EXPECT_EQ(loadState(b, bytes, 5), kResultFalse);
    EXPECT_EQ(saveState(b), kept);
}

TEST(VSTBundle, FailedWriteIsReported)
{
    Plugin p;
    ASSERT_TRUE(p.ok());
    vsthost::HostStream s;
    s.writeCapacity = 7;
    EXPECT_EQ(p.component->getState(&s), kResultFalse);
    EXPECT_EQ(p.component->getState(nullptr), kResultFalse);
}

// ---------------------------------------------------------------------------
// A conformance run of our own

TEST(VSTConformance, CreateInitializeTerminateCycles)
{
    for (int i = 0; i < 100; ++i) {
        Plugin p;
        ASSERT_TRUE(p.ok()) << i;
    }
}

TEST(VSTConformance, ModuleUnloadsAndLoadsAgain)
{
    // Every handle closed: the module leaves the process (nothing pins it)
    // and comes back whole.
    module().close();
    const std::string file = vsthost::bundleModulePath(bundlePath());
    for (int i = 0; i < 3; ++i) {
        {
            vsthost::PluginModule m;
            ASSERT_TRUE(m.open(bundlePath())) << m.error;
            Plugin p(m.factory());
            ASSERT_TRUE(p.ok());
            p.start();
            p.changes.add(kBypassId, 0, 1.0);
            Channels in = ramps(2, kLong), out = channels(2, kLong, 0.0f);
            EXPECT_EQ(p.run(in, out, kLong), kResultOk);
            EXPECT_EQ(out[1][kLong - 1], in[1][kLong - 1 - 2791]);
        }
        void* still = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(still, nullptr) << "cycle " << i;
        if (still)
            dlclose(still);
    }
}

TEST(VSTConformance, RepeatedInitializeAddsNothingTwice)
{
    Plugin p;
    ASSERT_TRUE(p.ok());
    EXPECT_NE(p.component->initialize(&p.host), kResultOk);
    EXPECT_EQ(p.component->getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(p.component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(p.component->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(p.controller->getParameterCount(), kHostParamCount + 1);
    // After terminate the instance initialises again, with one set of each.
    EXPECT_EQ(p.component->terminate(), kResultOk);
    EXPECT_EQ(p.component->initialize(&p.host), kResultOk);
    EXPECT_EQ(p.component->getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(p.controller->getParameterCount(), kHostParamCount + 1);
}

TEST(VSTConformance, BadSetUpsAndChannelCountsAreHandled)
{
    Plugin p;
    ASSERT_TRUE(p.ok());
    for (double rate : {0.0, -48000.0, std::nan(""), double(INFINITY)}) {
        ProcessSetup setup {kRealtime, kSample32, 512, rate};
        EXPECT_EQ(p.processor->setupProcessing(setup), kResultFalse) << rate;
    }
    ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    p.start();
    // A host that passes more channels than it negotiated: the extra ones
    // are neither read nor written.
    p.changes.add(kBypassId, 0, 1.0);
    Channels in = ramps(6, kLong), out = channels(6, kLong, 5.0f);
    ASSERT_EQ(p.run(in, out, kLong), kResultOk);
    expectDelayed(in, out, 2, 2791, kLong);
    for (int ch = 2; ch < 6; ++ch)
        EXPECT_EQ(out[size_t(ch)][64], 5.0f) << ch;
    // Offsets beyond the block and values beyond 0..1 are held to them
    // (against a run at 0 dB).
    restart(p);
    p.changes.add(kBypassId, 0, 0.0);
    p.changes.add(kGainId, 0, 24.0 / 36.0);
    Channels in2 = channels(2, kLong, 0.5f), ref = channels(2, kLong, 0.0f), out2 = channels(2, kLong, 0.0f);
    Channels ref2 = ref, next = out2;
    ASSERT_EQ(p.run(in2, ref, kLong), kResultOk);
    ASSERT_EQ(p.run(in2, ref2, kLong), kResultOk);
    restart(p);
    p.changes.add(kGainId, -50, 7.0);
    p.changes.add(kGainId, 100000, -3.0);
    ASSERT_EQ(p.run(in2, out2, kLong), kResultOk);
    EXPECT_NEAR(20 * std::log10(out2[0][2791] / ref[0][2791]), 12.0, 0.01); // the maximum from the first sample
    // The minimum from the last: the Gain glides there over 15 ms, so the
    // samples before it keep the maximum and the next block ends at the
    // minimum.
    EXPECT_NEAR(20 * std::log10(out2[0][kLong - 2] / ref[0][kLong - 2]), 12.0, 0.01);
    ASSERT_EQ(p.run(in2, next, kLong), kResultOk);
    EXPECT_NEAR(20 * std::log10(next[0][kLong - 1] / ref2[0][kLong - 1]), -24.0, 0.01);
    // Rates outside 8 kHz to 384 kHz are refused while the instance runs,
    // and it goes on as it was: set up at 48 kHz, bypassed, with its latency.
    for (double rate : {1.0, 7999.0, 384001.0, 768000.0, 1e9, 1.43e11, 1e13}) {
        ProcessSetup setup {kRealtime, kSample32, 512, rate};
        EXPECT_EQ(p.processor->setupProcessing(setup), kResultFalse) << rate;
    }
    EXPECT_EQ(p.processor->getLatencySamples(), 2791u);
    p.changes.add(kBypassId, 0, 1.0);
    Channels in3 = ramps(2, kLong), out3 = channels(2, kLong, 5.0f);
    ASSERT_EQ(p.run(in3, out3, kLong), kResultOk);
    expectDelayed(in3, out3, 2, 2791, kLong);
}

TEST(VSTConformance, ChangesOfRateDownAndUp)
{
    // New instances set up at one rate a host offers and then at others,
    // each set-up followed by a block. A set-up reuses blocks made at the
    // rate before (from 44.1 or 48 kHz down to 10 kHz or less, blocks
    // shorter than the new sub-blocks), and priming brings in every
    // optional link, so that processes meet links of two rates. (Every
    // set-up primes the graph for a time that grows with the rate: the
    // table takes the changes that matter, not every pair.)
    const std::vector<std::vector<double>> walks = {{44100.0, 8000.0}, {44100.0, 9000.0}, {44100.0, 10000.0},
        {48000.0, 8000.0}, {48000.0, 8500.0}, {48000.0, 11025.0}, {22050.0, 8000.0}, {8000.0, 384000.0, 8000.0},
        {96000.0, 16000.0, 192000.0, 32000.0, 88200.0}};
    for (const std::vector<double>& walk : walks) {
        Plugin p;
        ASSERT_TRUE(p.ok());
        ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        p.active = true;
        for (double rate : walk) {
            ASSERT_EQ(p.processor->setProcessing(false), kResultOk);
            ProcessSetup setup {kRealtime, kSample32, 1024, rate};
            ASSERT_EQ(p.processor->setupProcessing(setup), kResultOk) << rate;
            ASSERT_EQ(p.component->setActive(true), kResultOk);
            ASSERT_EQ(p.processor->setProcessing(true), kResultOk);
            Channels in = ramps(2, 1024), out = channels(2, 1024, 9.0f);
            ASSERT_EQ(p.run(in, out, 1024), kResultOk);
            for (int ch = 0; ch < 2; ++ch)
                for (int32_t i = 0; i < 1024; ++i)
                    ASSERT_TRUE(std::isfinite(out[size_t(ch)][size_t(i)]) && out[size_t(ch)][size_t(i)] != 9.0f)
                        << walk[0] << " to " << rate << ": " << ch << " " << i;
        }
    }
}

TEST(VSTConformance, TwoInstancesWithOneStateGiveIdenticalOutput)
{
    Plugin a, b;
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    a.start();
    b.start();
    a.changes.add(kGainId, 0, 0.6);
    a.changes.add(kOversamplingId, 0, 0.5); // 2X
    flush(a);
    ASSERT_EQ(loadState(b, saveState(a)), kResultOk);
    // A state loaded while processing is handed over to the spare tree
    // within about 100 ms, and the automation is taken in the tree heard:
    // after a stop and a start both play what their parameters hold.
    for (Plugin* p : {&a, &b}) {
        ASSERT_EQ(p->processor->setProcessing(false), kResultOk);
        ASSERT_EQ(p->processor->setProcessing(true), kResultOk);
    }
    std::mt19937 random(11);
    for (int block = 0; block < 20; ++block) {
        const int32_t n = 1 + int32_t(random() % 700);
        Channels in(2, std::vector<float>(size_t(n), 0.0f));
        for (auto& c : in)
            for (float& v : c)
                v = float(int32_t(random() % 2001) - 1000) / 1000.0f;
        Channels inB = in, outA = channels(2, n, 0.0f), outB = channels(2, n, 0.0f);
        ASSERT_EQ(a.run(in, outA, n), kResultOk);
        ASSERT_EQ(b.run(inB, outB, n), kResultOk);
        ASSERT_NO_FATAL_FAILURE(expectAlike(outA, outB)) << block;
    }
}

TEST(VSTConformance, SetUpKeepsTheStateAndSoundsAsARestart)
{
    // Setting processing up runs the graph through the highest oversampling
    // mode and back on silence, so that its pools hold their peak before the
    // first block. It leaves the state as it was, and the first blocks sound
    // as after a restart at the same format, which runs nothing beforehand.
    // Priming also crossfades every band once and brings in, for a while,
    // the processes that the settings leave out (the saturators of a
    // program without saturation).
    struct Case {
        double program; // "Tube Drive" (saturation on), "Default" (off)
        double mode; // 1X, 4X, 8X
    };
    for (const Case& c : {Case {3.0, 0.25}, Case {3.0, 0.75}, Case {0.0, 0.25}, Case {0.0, 1.0}}) {
        const double mode = c.mode;
        Plugin a, b;
        ASSERT_TRUE(a.ok());
        ASSERT_TRUE(b.ok());
        for (Plugin* p : {&a, &b}) {
            ASSERT_EQ(p->arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
            ASSERT_EQ(p->controller->setParamNormalized(999, c.program / 9.0), kResultTrue);
            ASSERT_EQ(p->controller->setParamNormalized(kOversamplingId, mode), kResultTrue);
        }
        const std::vector<uint8_t> before = saveState(a);
        a.start(48000.0, 512);
        EXPECT_EQ(saveState(a), before) << c.program << " " << mode;
        b.start(48000.0, 512);
        ASSERT_EQ(b.processor->setProcessing(false), kResultOk);
        ASSERT_EQ(b.component->setActive(false), kResultOk);
        b.start(48000.0, 512);
        EXPECT_EQ(saveState(b), before) << c.program << " " << mode;
        std::mt19937 random(5);
        for (int block = 0; block < 30; ++block) {
            Channels in = channels(2, 512, 0.0f);
            for (auto& c : in)
                for (float& v : c)
                    v = float(int32_t(random() % 2001) - 1000) / 1000.0f;
            Channels inB = in, outA = channels(2, 512, 0.0f), outB = channels(2, 512, 0.0f);
            ASSERT_EQ(a.run(in, outA, 512), kResultOk);
            ASSERT_EQ(b.run(inB, outB, 512), kResultOk);
            // Each instance adds its own denormal noise (about -253 dB),
            // which through the saturation may turn the rounding of a
            // float output sample: a few float steps may differ, no more.
            for (int ch = 0; ch < 2; ++ch)
                for (int32_t i = 0; i < 512; ++i) {
                    const float x = outA[size_t(ch)][size_t(i)];
                    ASSERT_NEAR(x, outB[size_t(ch)][size_t(i)], std::ldexp(1.0, -40) + 1e-6 * std::fabs(x))
                        << c.program << " " << mode << " " << block << " " << ch << " " << i;
                }
        }
    }
}

// ---------------------------------------------------------------------------
// Parameters, programs and unit as the host sees them

TEST(VSTHostParams, IdsNamesUnitsStepsAndFlags)
{
    Plugin p;
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.controller->getParameterCount(), kHostParamCount + 1);
    for (int32 i = 0; i < kHostParamCount; ++i) {
        ParameterInfo info {};
        ASSERT_EQ(p.controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, ParamID(i));
        EXPECT_EQ(ascii(info.title), kHostParams[i].title);
        EXPECT_EQ(ascii(info.shortTitle), "");
        EXPECT_EQ(ascii(info.units), kHostParams[i].units) << kHostParams[i].title;
        EXPECT_EQ(info.stepCount, kHostParams[i].stepCount) << kHostParams[i].title;
        EXPECT_EQ(info.flags, kHostParams[i].flags) << kHostParams[i].title;
        EXPECT_EQ(info.unitId, 0);
        EXPECT_GE(info.defaultNormalizedValue, 0.0);
        EXPECT_LE(info.defaultNormalizedValue, 1.0);
    }
    ParameterInfo program {};
    ASSERT_EQ(p.controller->getParameterInfo(kHostParamCount, program), kResultOk);
    EXPECT_EQ(program.id, 999u);
    EXPECT_EQ(ascii(program.title), "Program");
    EXPECT_EQ(ascii(program.units), "");
    EXPECT_EQ(program.stepCount, kProgramCount - 1);
    EXPECT_EQ(program.flags, ParameterInfo::kIsList | ParameterInfo::kIsProgramChange);
    EXPECT_EQ(program.defaultNormalizedValue, 0.0);
    EXPECT_EQ(p.controller->getParameterInfo(kHostParamCount + 1, program), kResultFalse);
    EXPECT_EQ(p.controller->getParameterInfo(-1, program), kResultFalse);
}

TEST(VSTHostParams, TextToValueAndBackForEveryParameter)
{
    Plugin p;
    ASSERT_TRUE(p.ok());
    for (int32 i = 0; i < kHostParamCount; ++i) {
        for (double v : {0.0, 0.2, 0.5, 0.8, 1.0}) {
            String128 text = {}, again = {};
            ASSERT_EQ(p.controller->getParamStringByValue(ParamID(i), v, text), kResultOk);
            ParamValue back = -1.0;
            ASSERT_EQ(p.controller->getParamValueByString(ParamID(i), text, back), kResultOk)
                << kHostParams[i].title << " " << ascii(text);
            EXPECT_GE(back, 0.0);
            EXPECT_LE(back, 1.0);
            // The value read back shows the same text.
            ASSERT_EQ(p.controller->getParamStringByValue(ParamID(i), back, again), kResultOk);
            EXPECT_EQ(ascii(again), ascii(text)) << kHostParams[i].title << " at " << v;
        }
        // Text that is no value is refused.
        for (const char* bad : {"", "zz", "-", "dB"}) {
            ParamValue out = 0.25;
            EXPECT_EQ(p.controller->getParamValueByString(ParamID(i), const_cast<TChar*>(u16(bad).c_str()), out),
                kResultFalse)
                << kHostParams[i].title << " '" << bad << "'";
        }
    }
    // Program names round-trip: the name a value shows reads back as that
    // value; a name that is no program is refused.
    for (int32 i = 0; i < kProgramCount; ++i) {
        const double v = double(i) / double(kProgramCount - 1);
        String128 name = {};
        ASSERT_EQ(p.controller->getParamStringByValue(999, v, name), kResultOk);
        EXPECT_EQ(ascii(name), kProgramNames[i]);
        ParamValue back = -1.0;
        ASSERT_EQ(p.controller->getParamValueByString(999, name, back), kResultOk) << kProgramNames[i];
        EXPECT_DOUBLE_EQ(back, v) << kProgramNames[i];
    }
    for (const char* bad : {"", "Tube", "tube drive", "Tube Drive ", "3", "r463:Tube Drive"}) {
        ParamValue out = 0.25;
        EXPECT_EQ(p.controller->getParamValueByString(999, const_cast<TChar*>(u16(bad).c_str()), out), kResultFalse)
            << "'" << bad << "'";
        EXPECT_EQ(out, 0.25) << "'" << bad << "'";
    }
}

TEST(VSTHostText, TrackNamesAndValuesOutsideLatin1)
{
    // Hosts pass their track names, and users type values, in any text:
    // every call returns, a running instance keeps running and its state
    // travels, and text that is no number is refused.
    const std::u16string names[] = {u"Lead \u2014 Vocals", u"Track 7 \u2014 Vocals", u"\u30DC\u30FC\u30AB\u30EB",
        u"Bass \U0001F3B8", std::u16string(u"\xD800 lone"), std::u16string(u"lone \xDC00"), std::u16string(127, u'\u2014'),
        std::u16string(400, u'\u30DC')};
    Plugin a, b;
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    a.start();
    b.start();
    ChannelContext::IInfoListener* listener = nullptr;
    ASSERT_EQ(a.component->queryInterface(ChannelContext::IInfoListener::iid, reinterpret_cast<void**>(&listener)),
        kResultOk);
    Channels in = ramps(2, 256), out = channels(2, 256, 0.0f);
    for (const std::u16string& name : names) {
        for (bool terminated : {true, false}) {
            vsthost::HostChannelContext context(name, terminated);
            EXPECT_EQ(listener->setChannelContextInfos(&context), kResultOk);
            EXPECT_EQ(a.run(in, out, 256), kResultOk);
            const std::vector<uint8_t> state = saveState(a);
            EXPECT_EQ(loadState(b, state), kResultOk) << name.size() << " units";
        }
    }
    listener->release();
    for (const std::u16string& text : {std::u16string(u"\u22126"), std::u16string(u"\u20136 dB"),
             std::u16string(u"\u30AA\u30D5"), std::u16string(u"6\U0001F3B8"), std::u16string(u"\xDBFF")}) {
        for (int32 id = 0; id <= kHostParamCount; ++id) {
            const ParamID param = id < kHostParamCount ? ParamID(id) : ParamID(999);
            ParamValue value = 0.25;
            EXPECT_EQ(a.controller->getParamValueByString(param, const_cast<TChar*>(text.c_str()), value), kResultFalse)
                << "parameter " << param << ", " << text.size() << " units";
            EXPECT_EQ(value, 0.25);
        }
    }
    ParamValue value = 0.0;
    EXPECT_EQ(a.controller->getParamValueByString(0, const_cast<TChar*>(u"-6"), value), kResultOk);
}

TEST(VSTHostParams, UnitAndProgramList)
{
    Plugin p;
    ASSERT_TRUE(p.ok());
    IUnitInfo* units = nullptr;
    ASSERT_EQ(p.controller->queryInterface(IUnitInfo::iid, reinterpret_cast<void**>(&units)), kResultOk);
    EXPECT_EQ(units->getUnitCount(), 1);
    UnitInfo unit {};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(ascii(unit.name), "Root");
    EXPECT_EQ(unit.parentUnitId, -1);
    EXPECT_EQ(unit.programListId, 999);
    EXPECT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list {};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, 999);
    EXPECT_EQ(ascii(list.name), "Programs");
    EXPECT_EQ(list.programCount, kProgramCount);
    std::vector<std::string> names;
    for (int32 i = 0; i < kProgramCount; ++i) {
        String128 name = {};
        ASSERT_EQ(units->getProgramName(999, i, name), kResultOk);
        names.push_back(ascii(name));
    }
    EXPECT_EQ(names, std::vector<std::string>(std::begin(kProgramNames), std::end(kProgramNames)));
    String128 name = {};
    EXPECT_EQ(units->getProgramName(998, 0, name), kResultFalse);
    units->release();
}

TEST(VSTHostParams, HostProgramChangeAppliesTheProgramAndIsNotEchoed)
{
    Plugin p;
    ASSERT_TRUE(p.ok());
    vsthost::HostComponentHandler handler;
    ASSERT_EQ(p.controller->setComponentHandler(&handler), kResultTrue);
    p.start();
    // A value set by the host before the switch.
    ASSERT_EQ(p.controller->setParamNormalized(0, 0.9), kResultTrue);
    Channels in = channels(2, 64, 0.25f), out = channels(2, 64, 0.0f);
    ASSERT_EQ(p.run(in, out, 64), kResultOk);
    const std::vector<uint8_t> before = [&] {
        vsthost::HostStream s;
        EXPECT_EQ(p.component->getState(&s), kResultOk);
        return s.bytes;
    }();
    // Program 5 of 10 (step 9): 0.5 lies between 4 and 5 and rounds up.
    ASSERT_EQ(p.controller->setParamNormalized(999, 0.5), kResultTrue);
    String128 name = {};
    ASSERT_EQ(p.controller->getParamStringByValue(999, p.controller->getParamNormalized(999), name), kResultOk);
    EXPECT_EQ(ascii(name), kProgramNames[5]);
    // The program leaves the gain out, so it returns to its default, which
    // the host reads back; the oversampling follows the program too.
    ParameterInfo gain {};
    ASSERT_EQ(p.controller->getParameterInfo(0, gain), kResultOk);
    EXPECT_DOUBLE_EQ(p.controller->getParamNormalized(0), gain.defaultNormalizedValue);
    // The host made the change and hears nothing back: no edit (which it
    // would record as the user's), no program-list change.
    EXPECT_TRUE(handler.edits.empty()) << handler.edits.size() << " edits, the first for id "
                                       << (handler.edits.empty() ? 0u : handler.edits[0].id);
    EXPECT_TRUE(handler.programListChanges.empty());
    EXPECT_TRUE(handler.restarts.empty());
    // Nor does a plain parameter the host sets.
    ASSERT_EQ(p.controller->setParamNormalized(kOversamplingId, 1.0), kResultTrue);
    ASSERT_EQ(p.controller->setParamNormalized(kBypassId, 1.0), kResultTrue);
    EXPECT_TRUE(handler.edits.empty());
    vsthost::HostStream after;
    ASSERT_EQ(p.component->getState(&after), kResultOk);
    EXPECT_NE(after.bytes, before);
    p.controller->setComponentHandler(nullptr);
}

// ---------------------------------------------------------------------------
// The product end to end

TEST(VSTProduct, LatencyIsFixedPerRateAtEveryOversamplingMode)
{
    struct Case {
        double rate;
        uint32 latency;
    };
    for (Case c : {Case {44100.0, 2616}, Case {48000.0, 2791}, Case {96000.0, 4952}}) {
        // Auto, 1X, 2X, 4X, 8X.
        for (int mode = 0; mode <= 4; ++mode) {
            Plugin p;
            ASSERT_TRUE(p.ok());
            ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
            p.start(c.rate, 512);
            EXPECT_EQ(p.processor->getLatencySamples(), c.latency) << c.rate;
            p.changes.add(kOversamplingId, 0, mode / 4.0);
            Channels in = ramps(2, 512), out = channels(2, 512, 0.0f);
            ASSERT_EQ(p.run(in, out, 512), kResultOk);
            EXPECT_EQ(p.processor->getLatencySamples(), c.latency) << c.rate << " mode " << mode;
        }
    }
}

TEST(VSTProduct, EveryFactoryProgramRendersFiniteAndBelowPlus24dBFS)
{
    const double limit = std::pow(10.0, 24.0 / 20.0);
    std::mt19937 random(3);
    for (int program = 0; program < 10; ++program) {
        Plugin p;
        ASSERT_TRUE(p.ok());
        ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        p.start(48000.0, 512);
        p.changes.add(999, 0, program / 9.0);
        // Half a second of a loud 220 Hz sine with noise.
        for (int block = 0; block < 47; ++block) {
            Channels in = channels(2, 512, 0.0f), out = channels(2, 512, 0.0f);
            for (auto& c : in)
                for (int i = 0; i < 512; ++i)
                    c[size_t(i)] = float(0.7 * std::sin(2 * M_PI * 220.0 * (block * 512 + i) / 48000.0) +
                                         0.2 * (double(random() % 2001) / 1000.0 - 1.0));
            ASSERT_EQ(p.run(in, out, 512), kResultOk);
            for (const auto& c : out)
                for (float v : c)
                    ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= limit) << program << " " << block << " " << v;
        }
    }
}
