// The bundle's state as a host drives it: what a state load tells the host
// (the host's component handler records every call) and what it restores
// (the program, every host parameter, the window size), and how a state on
// a host stream is read.
#include "BundleTestSupport.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace bundletest;

namespace {

constexpr int32 kHostParamCount = 3;
constexpr int32 kProgramCount = 10;

std::string programShown(Plugin& p)
{
    String128 name = {};
    p.controller->getParamStringByValue(kProgramId, p.controller->getParamNormalized(kProgramId), name);
    return ascii(name);
}

std::vector<std::string> programList(Plugin& p)
{
    IUnitInfo* units = nullptr;
    std::vector<std::string> names;
    if (p.controller->queryInterface(IUnitInfo::iid, reinterpret_cast<void**>(&units)) != kResultOk)
        return names;
    for (int32 i = 0; i < kProgramCount; ++i) {
        String128 name = {};
        units->getProgramName(kProgramId, i, name);
        names.push_back(ascii(name));
    }
    units->release();
    return names;
}

// A state record with its program name replaced (same record otherwise).
std::vector<uint8_t> renamedState(const std::vector<uint8_t>& state, const std::string& name)
{
    const std::vector<uint8_t> content = stateContent(state);
    if (content.size() < 4)
        return {};
    uint32_t oldLength = 0;
    std::memcpy(&oldLength, content.data(), 4);
    const uint32_t newLength = uint32_t(name.size());
    std::vector<uint8_t> renamed(content.begin(), content.begin() + 4);
    std::memcpy(renamed.data(), &newLength, 4);
    renamed.insert(renamed.end(), name.begin(), name.end());
    renamed.insert(renamed.end(), content.begin() + 4 + long(oldLength), content.end());
    return stateRecord(renamed);
}

void clear(vsthost::HostComponentHandler& h)
{
    h.edits.clear();
    h.programListChanges.clear();
    h.restarts.clear();
}

} // namespace

// ---------------------------------------------------------------------------
// State load

TEST(VSTHostState, LoadShowsTheStoredProgramAndTellsTheHostWithoutEdits)
{
    Plugin a, b;
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    ASSERT_EQ(a.controller->setParamNormalized(kProgramId, double(kTubeDriveProgram) / 9.0), kResultTrue);
    ASSERT_EQ(a.controller->setParamNormalized(kGainId, 0.8), kResultTrue);
    const std::vector<uint8_t> state = saveState(a);
    const std::vector<std::string> listBefore = programList(b);

    vsthost::HostComponentHandler handler;
    ASSERT_EQ(b.controller->setComponentHandler(&handler), kResultTrue);
    ASSERT_EQ(loadState(b, state), kResultOk);
    // The host hears of the new values once, by a restart with the values
    // changed; never by edits, which it would take for the user's.
    EXPECT_TRUE(handler.edits.empty()) << handler.edits.size() << " edits";
    EXPECT_EQ(handler.restarts, std::vector<int32> {kParamValuesChanged});
    // The program the state was saved from is the program chosen, and the
    // program list is as it was.
    EXPECT_DOUBLE_EQ(b.controller->getParamNormalized(kProgramId), double(kTubeDriveProgram) / 9.0);
    EXPECT_EQ(programShown(b), "Tube Drive");
    EXPECT_EQ(programList(b), listBefore);
    EXPECT_TRUE(handler.programListChanges.empty());
    for (ParamID id = 0; id < ParamID(kHostParamCount); ++id)
        EXPECT_DOUBLE_EQ(b.controller->getParamNormalized(id), a.controller->getParamNormalized(id)) << id;
    EXPECT_EQ(saveState(b), state);

    // A state whose program has another name (the user renamed it) keeps
    // the program chosen and gives it that name; the host is told that the
    // list changed.
    clear(handler);
    const std::vector<uint8_t> renamed = renamedState(state, "r463:My Drive");
    ASSERT_FALSE(renamed.empty());
    ASSERT_EQ(loadState(b, renamed), kResultOk);
    EXPECT_TRUE(handler.edits.empty());
    EXPECT_EQ(handler.restarts, std::vector<int32> {kParamValuesChanged});
    EXPECT_EQ(handler.programListChanges, (std::vector<std::pair<int32, int32>> {{int32(kProgramId), -1}}));
    EXPECT_EQ(programShown(b), "My Drive");
    std::vector<std::string> expected = listBefore;
    expected[kTubeDriveProgram] = "My Drive";
    EXPECT_EQ(programList(b), expected);

    // A state that fails tells the host nothing.
    clear(handler);
    EXPECT_EQ(loadState(b, std::vector<uint8_t>(state.begin(), state.end() - 4)), kResultFalse);
    EXPECT_TRUE(handler.edits.empty());
    EXPECT_TRUE(handler.restarts.empty());
    EXPECT_TRUE(handler.programListChanges.empty());
    b.controller->setComponentHandler(nullptr);
}

TEST(VSTHostState, EveryHostParameterAndTheWindowSizeSurviveANewInstance)
{
    // "Bypass" and the window size are kept with the instance, not with a
    // program: a project reopened with them must find them as saved.
    Plugin a, b;
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    const struct {
        ParamID id;
        double value;
    } set[] = {{kGainId, 0.3}, {kBypassId, 1.0}, {kOversamplingId, 0.75}};
    for (const auto& s : set)
        ASSERT_EQ(a.controller->setParamNormalized(s.id, s.value), kResultTrue);
    IPlugView* view = a.controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ViewRect wanted(0, 0, 900, 600);
    ASSERT_EQ(view->onSize(&wanted), kResultTrue);
    view->release();
    // The size the instance now opens its editor at.
    ViewRect savedSize;
    view = a.controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->getSize(&savedSize), kResultTrue);
    view->release();
    EXPECT_NEAR(savedSize.getWidth(), 900, 1);
    EXPECT_NEAR(savedSize.getHeight(), 600, 1);

    ASSERT_EQ(loadState(b, saveState(a)), kResultOk);
    for (const auto& s : set)
        EXPECT_DOUBLE_EQ(b.controller->getParamNormalized(s.id), s.value) << s.id;
    ViewRect size;
    view = b.controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    view->release();
    EXPECT_EQ(size.getWidth(), savedSize.getWidth());
    EXPECT_EQ(size.getHeight(), savedSize.getHeight());
    // And the bypass is the one that sounds: the input comes out as it went
    // in, delayed by the latency.
    ASSERT_EQ(b.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    b.start();
    const uint32 latency = b.processor->getLatencySamples();
    Channels in = ramps(2, 4096), out = channels(2, 4096, 0.0f);
    ASSERT_EQ(b.run(in, out, 4096), kResultOk);
    for (uint32 i = latency; i < 4096; i += 97)
        EXPECT_NEAR(out[0][i], in[0][i - latency], 1e-6f) << i;
}

namespace {

// The process's address space in bytes (the first field of statm, pages).
size_t addressSpace()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long pages = 0;
    const int got = std::fscanf(f, "%lu", &pages);
    std::fclose(f);
    return got == 1 ? size_t(pages) * size_t(getpagesize()) : 0;
}

// A host stream that notes, at every read, how far the address space has
// grown since it was made.
class WatchedStream : public vsthost::HostStream {
public:
    WatchedStream() : m_base(addressSpace()) { }
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const size_t now = addressSpace();
        if (now > m_base && now - m_base > growth)
            growth = now - m_base;
        return HostStream::read(buffer, numBytes, numBytesRead);
    }
    size_t growth = 0;

private:
    size_t m_base;
};

} // namespace

TEST(VSTHostState, StateOnAHostStreamTakesMemoryAsItsDataArrives)
{
    // A record head that promises 64 MiB of content, and nothing after it:
    // what the instance holds while it reads must follow the bytes that come.
    Plugin p;
    ASSERT_TRUE(p.ok());
    const std::vector<uint8_t> kept = saveState(p);
    for (uint32_t promised : {64u << 20, 48u << 20, 20000u}) {
        const std::vector<uint8_t> head = recordHead(promised);
        // Then a few bytes of a zlib stream that stops.
        for (const std::vector<uint8_t>& tail : {std::vector<uint8_t> {}, std::vector<uint8_t> {0x78, 0x9c, 0x63}}) {
            WatchedStream s;
            s.bytes = head;
            s.bytes.insert(s.bytes.end(), tail.begin(), tail.end());
            EXPECT_EQ(p.component->setState(&s), kResultFalse) << promised;
            EXPECT_LT(s.growth, size_t(8) << 20) << promised << " bytes promised, " << tail.size() << " sent";
            EXPECT_EQ(saveState(p), kept);
        }
    }
}
