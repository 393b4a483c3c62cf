// The adapter's classes inside the test program, over the wrapper fixture
// product: the factory's checks of the class identifier, the channel names
// a bus arrangement gives, the speaker-name table, and the program
// parameter, unit and program list over a bank the test puts in place.
#include "../Wrapper/WrapperTestSupport.h"

#include "Audio/AudioExtParam.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioPresetBank.h"
#include "Audio/VST/AudioWrapperVST3.h"
#include "Audio/VST/VSTPluginFactory.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "render/VstHost.h"
#include "support/Text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using wrappertest::ProjectAttr;

TEST(VSTFactory, ClassIdentifierMustBeAUuid)
{
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    // The fixture product has no plugin-uuid at all.
    EXPECT_EQ(dax::getPluginFactory(), nullptr);
    for (const char* bad : {"93B9ADED-AE3C-41A3-AB22-09085F035BE", "93B9ADED-AE3C-41A3-AB22-09085F035BEG"}) {
        ProjectAttr uuid("plugin-uuid", bad);
        EXPECT_EQ(dax::getPluginFactory(), nullptr) << bad;
    }
    ProjectAttr uuid("plugin-uuid", "93b9aded-ae3c-41a3-ab22-09085f035be9");
    ProjectAttr category("plugin-category-vst3", "Fx|Distortion");
    IPluginFactory* factory = dax::getPluginFactory();
    ASSERT_NE(factory, nullptr);
    const uint32 refs = factory->addRef();
    factory->release();
    IPluginFactory* again = dax::getPluginFactory();
    EXPECT_EQ(again, factory);
    EXPECT_EQ(factory->addRef(), refs + 1);
    factory->release();
    PClassInfo info;
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    EXPECT_STREQ(info.name, "Fixture");
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_EQ(uint8_t(info.cid[0]), 0x93);
    EXPECT_EQ(uint8_t(info.cid[15]), 0xE9);
    again->release();
    factory->release();
}

namespace {

// An instance made as a host's factory makes it and initialised, seen
// through its processor; terminate() ends it, releasing both interfaces.
struct MadeInstance {
    FUnknown* unknown = nullptr;
    IAudioProcessor* processor = nullptr;
    dax::CAudioWrapperVST3* instance = nullptr;
    void make()
    {
        unknown = dax::CAudioWrapperVST3::createInstance(nullptr);
        ASSERT_NE(unknown, nullptr);
        ASSERT_EQ(unknown->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor)), kResultOk);
        instance = static_cast<dax::CAudioWrapperVST3*>(processor);
        ASSERT_EQ(instance->initialize(nullptr), kResultOk);
    }
    void terminate()
    {
        instance->terminate();
        processor->release();
        unknown->release();
    }
};

// A list of channel names as plain strings.
std::vector<std::string> namesOf(const decltype(dax::CAudioWrapperVST3::inputChannelNames)& list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count(); ++i)
        out.push_back(daxtest::str(list[i]));
    return out;
}

} // namespace

TEST(VSTAdapter, ArrangementsNameTheChannels)
{
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    MadeInstance made;
    ASSERT_NO_FATAL_FAILURE(made.make());
    IAudioProcessor* processor = made.processor;
    dax::CAudioWrapperVST3* instance = made.instance;
    SpeakerArrangement in[2] = {SpeakerArr::k71Music, SpeakerArr::kMono};
    SpeakerArrangement out = SpeakerArr::k71Music;
    EXPECT_EQ(processor->setBusArrangements(in, 2, &out, 1), kResultTrue);
    const std::vector<std::string> names = namesOf(instance->inputChannelNames);
    const std::vector<std::string> side = namesOf(instance->sideChainChannelNames);
    EXPECT_EQ(names, (std::vector<std::string> {"L", "R", "C", "Lfe", "Ls", "Rs", "Sl", "Sr"}));
    EXPECT_EQ(side, std::vector<std::string> {"M"});
    EXPECT_TRUE(instance->channelNamesKnown);
    // The routing followed: eight main channels and the side chain beyond
    // the internal channels are left out.
    dax::CAudioParam* routing = instance->treeContext.paramCollector->getParam("plugin.modMain.io-params.in-routing");
    {
        dax::CAudioParamLock lock(routing, nullptr);
        const double* v = routing->storage.getGroup(0);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v[7], 8.0);
    }
    EXPECT_STREQ(dax::CAudioWrapperVST3::speakerName(19), "M");
    EXPECT_STREQ(dax::CAudioWrapperVST3::speakerName(27), "Rcs");
    EXPECT_STREQ(dax::CAudioWrapperVST3::speakerName(28), "");
    EXPECT_EQ(dax::CAudioWrapperVST3::arrangementFor(10), SpeakerArrangement(0x63f));
    EXPECT_EQ(dax::CAudioWrapperVST3::arrangementFor(4), SpeakerArrangement(0x10b));
    EXPECT_EQ(dax::CAudioWrapperVST3::arrangementFor(0), SpeakerArrangement(0x80000));
    made.terminate();
}

namespace {

// The texts of a string parameter of the instance (group 0), by full name.
std::vector<std::string> stringValues(dax::CAudioWrapperVST3* instance, const char* name)
{
    std::vector<std::string> out;
    dax::CAudioParam* p = instance->treeContext.paramCollector->getParam(name);
    if (!p)
        return out;
    dax::CAudioParamLock lock(p, nullptr);
    for (int32_t i = 0; i < p->storage.getElementCount(0); ++i)
        out.push_back(daxtest::str(p->getStringValue(0, i)));
    return out;
}

} // namespace

// A host that keeps the default stereo buses never arranges them: the main
// input's channels are named from its bus at initialisation, and the
// routing's names follow, as an arrangement of that bus alone would have
// it; the side-chain bus, inactive until a host arranges it, is not named,
// so the routing takes in no side-chain. An arrangement the host sets
// later names them anew.
TEST(VSTAdapter, TheDefaultBusesNameTheChannelsUntilAnArrangementDoes)
{
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    using S = std::vector<std::string>;
    const struct {
        const char* what;
        SpeakerArrangement in, side, out; // kEmpty for in: no arrangement
        S names, side_, channelNames;
        const char* firstGroup;
    } cases[] = {
        {"never arranged", SpeakerArr::kEmpty, SpeakerArr::kEmpty, SpeakerArr::kEmpty, {"L", "R"}, {},
            {"L", "R"}, "STEREO"},
        {"arranged mono in, stereo out", SpeakerArr::kMono, SpeakerArr::kMono, SpeakerArr::kStereo, {"M"}, {"M"},
            {"M", "M"}, "MONO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MadeInstance made;
        ASSERT_NO_FATAL_FAILURE(made.make());
        IAudioProcessor* processor = made.processor;
        dax::CAudioWrapperVST3* instance = made.instance;
        if (c.in != SpeakerArr::kEmpty) {
            SpeakerArrangement in[2] = {c.in, c.side};
            SpeakerArrangement out = c.out;
            EXPECT_EQ(processor->setBusArrangements(in, 2, &out, 1), kResultTrue);
        }
        EXPECT_EQ(namesOf(instance->inputChannelNames), c.names);
        EXPECT_EQ(namesOf(instance->sideChainChannelNames), c.side_);
        EXPECT_TRUE(instance->channelNamesKnown);
        EXPECT_EQ(stringValues(instance, "plugin.modMain.io-params.in-channel-names"), c.channelNames);
        const S groups = stringValues(instance, "plugin.modMain.io-params.group-names");
        ASSERT_FALSE(groups.empty());
        EXPECT_EQ(groups[0], c.firstGroup);
        made.terminate();
    }
}

namespace {

std::string text128(const TChar* s)
{
    std::string out;
    for (int i = 0; i < 128 && s[i]; ++i)
        out.push_back(char(s[i]));
    return out;
}

std::u16string u16(const char* s)
{
    std::u16string out;
    while (*s)
        out.push_back(char16_t(*s++));
    return out;
}

// One in-process instance of the fixture product; with names, its master
// registry's banks get these programs (registry names, "Fxtr:" added)
// before the host's parameters are made.
struct Instance {
    explicit Instance(std::vector<std::string> names = {})
    {
        unknown = dax::CAudioWrapperVST3::createInstance(nullptr);
        if (!unknown || unknown->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor)) != kResultOk)
            return;
        vst = static_cast<dax::CAudioWrapperVST3*>(processor);
        if (vst->initialize(nullptr) != kResultOk)
            return;
        if (!names.empty()) {
            dax::CAudioParamRegistry* r = vst->paramRegistry;
            for (size_t i = 0; i < names.size(); ++i) {
                const dax::CString full(("Fxtr:" + names[i]).c_str());
                if (i < size_t(r->sessionBank->count())) {
                    r->sessionBank->preset(int32_t(i))->name = full;
                } else {
                    dax::presetArrayAddNew(r->sessionBank->presets)->name = full;
                    r->programHistories.append(nullptr);
                }
                dax::presetArrayAddNew(r->factoryBank->presets)->name = full;
            }
            // The host's parameters are made again with the new count.
            vst->terminate();
            vst->initialize(nullptr);
        }
        vst->setComponentHandler(&handler);
        ready = true;
    }
    ~Instance()
    {
        if (vst) {
            vst->setComponentHandler(nullptr);
            vst->terminate();
        }
        if (processor)
            processor->release();
        if (unknown)
            unknown->release();
    }
    dax::CAudioWrapperVST3ProgramParameter* program() const
    {
        return dynamic_cast<dax::CAudioWrapperVST3ProgramParameter*>(vst->getParameterObject(999));
    }

    FUnknown* unknown = nullptr;
    IAudioProcessor* processor = nullptr;
    dax::CAudioWrapperVST3* vst = nullptr;
    vsthost::HostComponentHandler handler;
    bool ready = false;
};

} // namespace

TEST(VSTPrograms, ThreeProgramsSelectByRoundingAndShowTheirNames)
{
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    Instance in({"Default", "12:Warm", "Bright"});
    ASSERT_TRUE(in.ready);
    dax::CAudioWrapperVST3ProgramParameter* p = in.program();
    ASSERT_NE(p, nullptr);
    const ParameterInfo& info = p->getInfo();
    EXPECT_EQ(text128(info.title), "Program");
    EXPECT_EQ(info.stepCount, 2);
    EXPECT_EQ(info.flags, ParameterInfo::kIsList | ParameterInfo::kIsProgramChange);
    EXPECT_EQ(info.unitId, 0);
    struct Case {
        double value;
        int32_t index;
    };
    for (Case c : {Case {0.0, 0}, Case {0.24, 0}, Case {0.25, 1}, Case {0.5, 1}, Case {0.74, 1}, Case {0.76, 2},
             Case {1.0, 2}})
        EXPECT_EQ(p->programIndex(c.value), c.index) << c.value;
    EXPECT_DOUBLE_EQ(p->toNormalized(1.0), 0.5);
    EXPECT_DOUBLE_EQ(p->toPlain(1.0), 2.0);

    // Names show the part after the registry's id, and only that.
    String128 name = {};
    p->toString(0.5, name);
    EXPECT_EQ(text128(name), "12:Warm");
    IUnitInfo* units = in.vst;
    ASSERT_EQ(units->getProgramName(999, 2, name), kResultOk);
    EXPECT_EQ(text128(name), "Bright");
    EXPECT_EQ(units->getProgramName(998, 0, name), kResultFalse);
    ProgramListInfo list {};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, 999);
    EXPECT_EQ(text128(list.name), "Programs");
    EXPECT_EQ(list.programCount, 3);
    EXPECT_EQ(units->getProgramListInfo(1, list), kResultFalse);
    // A program is typed by the name it shows; other text is refused and
    // leaves the value as it was.
    struct Typed {
        const char* text;
        bool taken;
        double value;
    };
    for (Typed t : {Typed {"Bright", true, 1.0}, Typed {"12:Warm", true, 0.5}, Typed {"Default", true, 0.0},
             Typed {"Warm", false, 0.25}, Typed {"bright", false, 0.25}, Typed {"", false, 0.25},
             Typed {"Fxtr:Bright", false, 0.25}}) {
        double value = 0.25;
        EXPECT_EQ(p->fromString(u16(t.text).c_str(), value), t.taken) << t.text;
        EXPECT_EQ(value, t.value) << t.text;
    }
}

TEST(VSTPrograms, ProgramNameWithoutRegistryIdIsShownAfterItsFirstColon)
{
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    Instance in;
    ASSERT_TRUE(in.ready);
    // A program whose stored name is "12:Warm" (no registry id in front).
    in.vst->paramRegistry->sessionBank->preset(0)->name = dax::CString("12:Warm");
    String128 name = {};
    in.program()->toString(0.0, name);
    EXPECT_EQ(text128(name), "Warm");
}

TEST(VSTPrograms, ProgramChangesTravelBothWays)
{
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    Instance in({"Default", "Warm", "Bright"});
    ASSERT_TRUE(in.ready);
    dax::CAudioParamRegistry* r = in.vst->paramRegistry;
    // From the host: the registry follows, and the host hears nothing back
    // of the change it made.
    ASSERT_EQ(in.vst->setParamNormalized(999, 0.76), kResultTrue);
    EXPECT_EQ(r->getCurrentProgram(), 2);
    EXPECT_TRUE(in.handler.edits.empty());
    EXPECT_TRUE(in.handler.programListChanges.empty());
    EXPECT_DOUBLE_EQ(in.vst->getParamNormalized(999), 1.0);
    // From elsewhere (the editor's preset list): the host hears the value in
    // one gesture and is told that the list changed.
    in.handler.edits.clear();
    in.handler.programListChanges.clear();
    int elsewhere = 0;
    r->setCurrentProgram(1, &elsewhere);
    std::vector<std::pair<char, double>> program;
    for (const auto& e : in.handler.edits)
        if (e.id == 999)
            program.emplace_back(e.kind, e.value);
    ASSERT_GE(program.size(), 3u);
    EXPECT_EQ(program[0], std::make_pair('b', 0.0));
    EXPECT_EQ(program[1], std::make_pair('p', 0.5));
    EXPECT_EQ(program[2], std::make_pair('e', 0.0));
    ASSERT_FALSE(in.handler.programListChanges.empty());
    EXPECT_EQ(in.handler.programListChanges[0], std::make_pair(int32(999), int32(-1)));
    EXPECT_DOUBLE_EQ(in.vst->getParamNormalized(999), 0.5);
}

TEST(VSTPrograms, ChangesTheInstanceMakesAreOneGesturePerParameter)
{
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    Instance in({"Default", "Warm", "Bright"});
    ASSERT_TRUE(in.ready);
    auto gestures = [&] {
        std::map<ParamID, std::string> kinds;
        for (const auto& e : in.handler.edits)
            kinds[e.id] += e.kind;
        in.handler.edits.clear();
        return kinds;
    };
    // The host sets the gain and hears nothing back; a program switch made
    // elsewhere (the editor's preset list) returns it to its default: the
    // gain and the program each reach the host as one gesture.
    ASSERT_EQ(in.vst->setParamNormalized(0, 0.9), kResultTrue);
    EXPECT_TRUE(gestures().empty());
    int elsewhere = 0;
    in.vst->paramRegistry->setCurrentProgram(1, &elsewhere);
    EXPECT_EQ(gestures(), (std::map<ParamID, std::string> {{0, "bpe"}, {999, "bpe"}}));
    EXPECT_DOUBLE_EQ(in.vst->getParamNormalized(0), 0.25);
    // A rename of the program changes the list, not the program.
    in.handler.programListChanges.clear();
    in.vst->paramRegistry->renamePreset(1, dax::CString("Warmer"), &elsewhere);
    EXPECT_TRUE(gestures().empty());
    EXPECT_FALSE(in.handler.programListChanges.empty());

    // The user drags the gain in the editor: the values inside the user's
    // gesture are performs of that gesture, not gestures of their own.
    dax::CAudioParam* gain = in.vst->extParamList->params[0]->param;
    in.vst->beginParamEdit(gain, 0, 0);
    for (double v : {1.5, 2.0}) {
        dax::CAudioParamUpdate u;
        u.group = 0;
        u.elementCount = 1;
        u.isReplacing = true;
        u.source = &elsewhere;
        u.setFormat(gain->storage);
        u.values = &v;
        gain->applyUpdate(u, nullptr, dax::CAudioParamChangeContext {});
    }
    in.vst->endParamEdit(gain, 0, 0);
    EXPECT_EQ(gestures(), (std::map<ParamID, std::string> {{0, "bppe"}}));
    EXPECT_DOUBLE_EQ(in.vst->getParamNormalized(0), 0.5);
}

TEST(VSTPrograms, OneOrNoProgramDividesByNothing)
{
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    // The fixture has no factory bank: one program.
    Instance in;
    ASSERT_TRUE(in.ready);
    dax::CAudioWrapperVST3ProgramParameter* one = in.program();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->programCount, 1);
    EXPECT_EQ(one->getInfo().stepCount, 0);
    EXPECT_EQ(one->toNormalized(0.0), 0.0);
    EXPECT_EQ(one->programIndex(1.0), 0);
    EXPECT_EQ(in.vst->getParamNormalized(999), 0.0);
    String128 name = {};
    ASSERT_EQ(in.vst->getProgramName(999, 0, name), kResultOk);
    EXPECT_EQ(text128(name), "Default");
    in.vst->setParamNormalized(999, 1.0);
    EXPECT_EQ(in.vst->paramRegistry->getCurrentProgram(), 0);

    // A registry that is not enumerated has no programs.
    dax::CAudioWrapperVST3ProgramParameter none(in.vst->paramRegistry, nullptr, 0);
    EXPECT_EQ(none.getInfo().stepCount, 0);
    for (double v : {0.0, 0.5, 1.0}) {
        EXPECT_TRUE(std::isfinite(none.toNormalized(v)));
        EXPECT_EQ(none.programIndex(v), 0);
    }
}

TEST(VSTPrograms, UnitAnswers)
{
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    Instance in;
    ASSERT_TRUE(in.ready);
    IUnitInfo* units = in.vst;
    EXPECT_EQ(units->getUnitCount(), 1);
    UnitInfo unit {};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, 0);
    EXPECT_EQ(unit.parentUnitId, -1);
    EXPECT_EQ(text128(unit.name), "Root");
    EXPECT_EQ(unit.programListId, 999);
    EXPECT_EQ(units->getUnitInfo(1, unit), kResultFalse);
    EXPECT_EQ(units->selectUnit(3), kResultFalse);
    EXPECT_EQ(units->selectUnit(0), kResultOk);
    EXPECT_EQ(units->getSelectedUnit(), 0);
    EXPECT_EQ(units->getProgramListCount(), 1);
    String128 s = {};
    UnitID id = 0;
    EXPECT_EQ(units->getProgramInfo(999, 0, "name", s), kResultFalse);
    EXPECT_EQ(units->hasProgramPitchNames(999, 0), kResultFalse);
    EXPECT_EQ(units->getProgramPitchName(999, 0, 60, s), kResultFalse);
    EXPECT_EQ(units->getUnitByBus(kAudio, kInput, 0, 0, id), kResultFalse);
    EXPECT_EQ(units->setUnitProgramData(999, 0, nullptr), kResultFalse);
}

namespace {

// Runs two sequences of host calls on two threads, each `rounds` times, and
// waits for both. The two calls of a round start together (both threads
// spin until the other has arrived), one of them later by an offset that
// moves from -kSweep to +kSweep round by round in steps of a few tens of
// nanoseconds, so that each call meets every point of the other. Threads
// stuck in a deadlock can never be joined: when neither finishes a round
// for kStall, the rounds each reached are reported and the program stops,
// so the test fails with that message instead of holding up the run for
// good.
void runSideBySide(const std::string& what, int rounds, const std::function<void(int)>& first,
    const std::function<void(int)>& second)
{
    constexpr auto kStall = std::chrono::seconds(30);
    constexpr int64_t kSweep = 40000; // ns
    std::atomic<int> arrived[2] = {0, 0};
    std::atomic<int> done[2] = {0, 0};
    int finished = 0;
    std::mutex m;
    std::condition_variable cv;
    auto loop = [&](const std::function<void(int)>& call, int self) {
        const int sign = self == 0 ? -1 : 1;
        for (int i = 0; i < rounds; ++i) {
            const int64_t offset = -kSweep + 2 * kSweep * i / rounds;
            arrived[self].store(i + 1, std::memory_order_release);
            while (arrived[1 - self].load(std::memory_order_acquire) <= i) { }
            const auto at =
                std::chrono::steady_clock::now() + std::chrono::nanoseconds(std::max<int64_t>(0, sign * offset));
            while (std::chrono::steady_clock::now() < at) { }
            call(i);
            done[self].store(i + 1, std::memory_order_release);
        }
        std::lock_guard<std::mutex> guard(m);
        ++finished;
        cv.notify_all();
    };
    std::thread a(loop, std::cref(first), 0);
    std::thread b(loop, std::cref(second), 1);
    std::unique_lock<std::mutex> lock(m);
    int seen = 0;
    auto since = std::chrono::steady_clock::now();
    while (!cv.wait_for(lock, std::chrono::seconds(1), [&] { return finished == 2; })) {
        const int progress = done[0].load(std::memory_order_acquire) + done[1].load(std::memory_order_acquire);
        const auto now = std::chrono::steady_clock::now();
        if (progress != seen) {
            seen = progress;
            since = now;
        } else if (now - since >= kStall) {
            std::fprintf(stderr, "%s: no round finished for %d s, the threads stopped after %d and %d of %d rounds\n",
                what.c_str(), int(kStall.count()), done[0].load(), done[1].load(), rounds);
            std::fflush(stderr);
            std::abort();
        }
    }
    lock.unlock();
    a.join();
    b.join();
}

using HostCall = void (*)(dax::CAudioWrapperVST3* instance, int round);

// Bus arrangements alternate between a stereo main bus with a mono side
// chain and the reverse, so that every one changes the names: made as the
// adapter makes them, or as a host form calls the wrapper (the names set,
// then the routing armed).
void arrangeThroughAdapter(dax::CAudioWrapperVST3* vst, int round)
{
    SpeakerArrangement in[2] = {SpeakerArr::kStereo, SpeakerArr::kMono};
    if (round % 2)
        std::swap(in[0], in[1]);
    SpeakerArrangement out = SpeakerArr::kStereo;
    vst->setBusArrangements(in, 2, &out, 1);
}

void arrangeThroughWrapper(dax::CAudioWrapperVST3* vst, int round)
{
    {
        std::lock_guard<std::recursive_mutex> guard(vst->wrapperMutex);
        dax::CStringList& stereo = round % 2 ? vst->sideChainChannelNames : vst->inputChannelNames;
        dax::CStringList& mono = round % 2 ? vst->inputChannelNames : vst->sideChainChannelNames;
        dax::strListClear(stereo);
        dax::strListClear(mono);
        dax::strListAddCStr(stereo, "L");
        dax::strListAddCStr(stereo, "R");
        dax::strListAddCStr(mono, "M");
        vst->channelNamesKnown = true;
    }
    vst->updateRouting(true, nullptr, nullptr);
}

void importLabels(dax::CAudioWrapperVST3* vst, int)
{
    vst->importChannelLabels();
}

void changeProgram(dax::CAudioWrapperVST3* vst, int round)
{
    vst->setParamNormalized(999, (round % 3) * 0.5);
}

struct MeetingCase {
    const char* name;
    HostCall arrange;
    HostCall other;
};

const MeetingCase kMeetings[] = {
    {"AdapterAgainstLabelImport", arrangeThroughAdapter, importLabels},
    {"AdapterAgainstProgramChanges", arrangeThroughAdapter, changeProgram},
    {"WrapperAgainstLabelImport", arrangeThroughWrapper, importLabels},
    {"WrapperAgainstProgramChanges", arrangeThroughWrapper, changeProgram},
};

class VSTThreadsMeet : public testing::TestWithParam<MeetingCase> { };

} // namespace

// A host may arrange the buses on one thread while the user imports the
// channel labels in the I/O window, or while a program changes, on another:
// 2,000 rounds on each thread finish, and the channel names and the labels
// imported then are those of the last arrangement.
TEST_P(VSTThreadsMeet, BusArrangementsFinishAndTheLastOneHolds)
{
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    constexpr int kRounds = 2000;
    using S = std::vector<std::string>;
    const MeetingCase& c = GetParam();
    Instance in({"Default", "Warm", "Bright"});
    ASSERT_TRUE(in.ready);
    dax::CAudioWrapperVST3* vst = in.vst;
    runSideBySide(c.name, kRounds, [&](int i) { c.arrange(vst, i); }, [&](int i) { c.other(vst, i); });
    // The last round arranged a mono main bus and a stereo side chain.
    EXPECT_EQ(namesOf(vst->inputChannelNames), S {"M"});
    EXPECT_EQ(namesOf(vst->sideChainChannelNames), (S {"L", "R"}));
    vst->importChannelLabels();
    EXPECT_EQ(stringValues(vst, "plugin.modMain.io-params.in-channel-names"), (S {"M", "L", "R"}));
}

INSTANTIATE_TEST_SUITE_P(Host, VSTThreadsMeet, testing::ValuesIn(kMeetings),
    [](const testing::TestParamInfo<MeetingCase>& info) { return std::string(info.param.name); });

namespace {

// The code points of UTF-16 text as a host means them: pairs joined, a lone
// surrogate shown as U+FFFD.
std::u32string codePoints(const std::u16string& s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char32_t u = s[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            out.push_back(0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(u >= 0xD800 && u < 0xE000 ? U'\xFFFD' : u);
        }
    }
    return out;
}

using dax::test::codePoints;

} // namespace

TEST(VSTHostText, ChannelNamesKeepTheirCharacters)
{
    // Hosts pass their track names: any text, up to a full String128.
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    Instance in;
    ASSERT_TRUE(in.ready);
    ChannelContext::IInfoListener* listener = nullptr;
    ASSERT_EQ(in.vst->queryInterface(ChannelContext::IInfoListener::iid, reinterpret_cast<void**>(&listener)),
        kResultOk);
    const std::u16string long127(127, u'x');
    std::u16string pairAtTheEnd(126, u'y');
    pairAtTheEnd += u"\U0001F3B8";
    std::u16string guitars;
    for (int i = 0; i < 100; ++i)
        guitars += u"\U0001F3B8";
    struct Case {
        std::u16string name;
        bool terminated;
        std::u32string expected;
    };
    const Case cases[] = {
        {u"Vocals", true, U"Vocals"},
        {u"Track 7 \u2014 Vocals", true, U"Track 7 \u2014 Vocals"},
        {u"\u30DC\u30FC\u30AB\u30EB", true, U"\u30DC\u30FC\u30AB\u30EB"},
        {u"Bass \U0001F3B8", true, U"Bass \U0001F3B8"},
        {u"Caf\u00E9", true, U"Caf\u00E9"}, // Latin-1 stays 8-bit text
        {std::u16string(u"a\xD800z"), true, U"a\uFFFDz"}, // lone high surrogate
        {std::u16string(u"a\xDC00"), true, U"a\uFFFD"}, // lone low surrogate
        {std::u16string(u"\xDFFF\xD83C"), true, U"\uFFFD\uFFFD"}, // a pair the wrong way round
        {long127, true, codePoints(long127)},
        // 128 units and no terminator: all of them, nothing behind them.
        {pairAtTheEnd, false, codePoints(pairAtTheEnd)},
        {std::u16string(128, u'\u00E9'), false, std::u32string(128, U'\u00E9')},
        {std::u16string(128, u'\u2014'), false, std::u32string(128, U'\u2014')},
        // A longer name, cut by the host to the buffer.
        {std::u16string(300, u'\u30DC'), true, std::u32string(127, U'\u30DC')},
        // A cut inside a pair leaves half of it.
        {guitars, true, std::u32string(63, U'\U0001F3B8') + U'\uFFFD'},
    };
    for (const Case& c : cases) {
        vsthost::HostChannelContext list(c.name, c.terminated);
        EXPECT_EQ(listener->setChannelContextInfos(&list), kResultOk);
        dax::CAudioParamLock lock(in.vst->hostTrackNameParam, nullptr);
        EXPECT_TRUE(codePoints(in.vst->hostTrackNameParam->getStringValue(0, 0)) == c.expected)
            << "a name of " << c.name.size() << " units";
    }
    listener->release();
}

TEST(VSTHostText, ParameterTextOutsideLatin1IsRefused)
{
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    Instance in;
    ASSERT_TRUE(in.ready);
    const std::u16string refused[] = {
        u"\u22126", // a typographic minus
        u"\u20136 dB",
        u"\u30AA\u30D5",
        u"6\U0001F3B8",
        std::u16string(u"6\xD800"),
        std::u16string(u"\xDC00"),
        std::u16string(127, u'\u2014'),
    };
    for (int32 id : {0, 1}) {
        for (const std::u16string& text : refused) {
            ParamValue out = 0.25;
            EXPECT_EQ(in.vst->getParamValueByString(ParamID(id), const_cast<TChar*>(text.c_str()), out), kResultFalse)
                << "parameter " << id << ", " << text.size() << " units";
            EXPECT_EQ(out, 0.25);
        }
        // 128 digits without a terminator are read as they stand.
        String128 digits;
        std::fill(std::begin(digits), std::end(digits), u'0');
        ParamValue out = 0.25;
        EXPECT_EQ(in.vst->getParamValueByString(ParamID(id), digits, out), kResultOk);
    }
    // Text that is a number still is one (the fixture's gain runs 0 to 4).
    ParamValue gain = 0.0;
    ASSERT_EQ(in.vst->getParamValueByString(0, const_cast<TChar*>(u"2"), gain), kResultOk);
    EXPECT_DOUBLE_EQ(gain, 0.5);
}

TEST(VSTHostText, ProgramNamesReachTheHostWhole)
{
    // Names shown to the host go out as UTF-16: characters beyond the BMP as
    // pairs, cut to 127 units but never inside a pair.
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    Instance in;
    ASSERT_TRUE(in.ready);
    struct Case {
        std::u32string name;
        std::u16string shown;
    };
    const Case cases[] = {
        {U"Bass \U0001F3B8", u"Bass \U0001F3B8"},
        {U"\u30DC\u30FC\u30AB\u30EB", u"\u30DC\u30FC\u30AB\u30EB"},
        {std::u32string(200, U'\u30DC'), std::u16string(127, u'\u30DC')},
        {std::u32string(126, U'y') + U"\U0001F3B8", std::u16string(126, u'y')},
        {U"a\xD800z", u"a\uFFFDz"}, // a surrogate code in the text itself
    };
    for (const Case& c : cases) {
        in.vst->paramRegistry->sessionBank->preset(0)->name = dax::test::wideOf(c.name);
        String128 shown;
        std::fill(std::begin(shown), std::end(shown), u'#');
        ASSERT_EQ(in.vst->getProgramName(999, 0, shown), kResultOk);
        EXPECT_TRUE(std::u16string(shown) == c.shown) << c.name.size() << " characters";
    }
}

// The host hears only "false" of a state that cannot be written or read;
// the reason is in the log.
TEST(VSTState, FailuresOfTheHostStateAreLogged)
{
    ASSERT_EQ(wrappertest::sharedTreeError(), "");
    Instance in;
    ASSERT_TRUE(in.ready);
    struct Case {
        const char* what;
        bool save;
        std::vector<uint8_t> bytes;
        int64_t writeCapacity;
    };
    const Case cases[] = {
        {"a stream that takes nothing", true, {}, 0},
        {"a record that is no state", false, {'x', 'y', 'z', 'w', 0, 0, 0, 0}, -1},
        {"an empty stream", false, {}, -1},
    };
    for (const Case& c : cases) {
        daxtest::LogCapture log;
        vsthost::HostStream stream;
        stream.bytes = c.bytes;
        stream.writeCapacity = c.writeCapacity;
        EXPECT_EQ(c.save ? in.vst->getState(&stream) : in.vst->setState(&stream), kResultFalse) << c.what;
        ASSERT_GE(log.lines.size(), 2u) << c.what;
        EXPECT_NE(log.lines.back().find("AudioWrapperVST3.cpp"), std::string::npos) << c.what;
    }
}
