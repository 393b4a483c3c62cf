// The bundle's state as a host drives it: what a state load tells the host
// (the host's component handler records every call) and what it restores
// (the program, every host parameter, the window size), and how a state on
// a host stream is read.
#include "BundleTestSupport.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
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

// The stored values of a state's content in their order: each one's key,
// where its blob starts and the blob's size (the content: the program
// name, the count of values, then each value's key and blob, every one
// with its 4-byte size first). Empty when the content does not read.
struct StoredValue {
    std::string key;
    size_t blob = 0, size = 0;
};
std::vector<StoredValue> storedValueList(const std::vector<uint8_t>& content)
{
    size_t at = 0;
    auto u32 = [&](uint32_t& v) {
        if (at + 4 > content.size())
            return false;
        std::memcpy(&v, &content[at], 4);
        at += 4;
        return true;
    };
    std::vector<StoredValue> list;
    uint32_t length = 0, values = 0;
    if (!u32(length) || (at += length) > content.size() || !u32(values))
        return {};
    for (uint32_t i = 0; i < values; ++i) {
        uint32_t keyLength = 0, blobSize = 0;
        if (!u32(keyLength) || at + keyLength > content.size())
            return {};
        StoredValue v;
        v.key.assign(content.begin() + long(at), content.begin() + long(at + keyLength));
        at += keyLength;
        if (!u32(blobSize) || at + blobSize > content.size())
            return {};
        v.blob = at;
        v.size = blobSize;
        at += blobSize;
        list.push_back(v);
    }
    return list;
}

// Where group 0's values of the stored parameter key start in a state's
// content, and how many elements it holds; 0 when the content does not hold
// the key with numbers (a value's blob: its name, then the storage's
// version, element size, data type and group count, then each group's
// element count and values).
size_t storedValuesAt(const std::vector<uint8_t>& content, const std::string& key, int32_t& count)
{
    for (const StoredValue& v : storedValueList(content)) {
        if (v.key != key)
            continue;
        size_t at = v.blob;
        const size_t end = v.blob + v.size;
        auto u32 = [&](uint32_t& x) {
            if (at + 4 > end)
                return false;
            std::memcpy(&x, &content[at], 4);
            at += 4;
            return true;
        };
        uint32_t nameLength = 0, version = 0, esize = 0, dtype = 0, groups = 0, elements = 0;
        if (!u32(nameLength) || (at += nameLength) > end || !u32(version) || !u32(esize) || !u32(dtype) ||
            !u32(groups) || groups < 1 || esize != 1 || !u32(elements) || at + size_t(elements) * 8 > end)
            return 0;
        count = int32_t(elements);
        return at;
    }
    return 0;
}

// A state whose last stored value does not read (its name's length runs
// past the record): a load writes the others and fails.
std::vector<uint8_t> withLastValueDamaged(const std::vector<uint8_t>& state)
{
    std::vector<uint8_t> content = stateContent(state);
    const std::vector<StoredValue> list = storedValueList(content);
    if (list.empty() || list.back().size < 4)
        return {};
    const uint32_t tooLong = 0x7ffffff0u;
    std::memcpy(&content[list.back().blob], &tooLong, 4);
    return stateRecord(content);
}

// The values of group 0 of a stored parameter, as the state holds them.
std::vector<double> storedValues(const std::vector<uint8_t>& state, const std::string& key)
{
    const std::vector<uint8_t> content = stateContent(state);
    int32_t count = 0;
    const size_t at = storedValuesAt(content, key, count);
    std::vector<double> out(size_t(at ? count : 0));
    if (!out.empty())
        std::memcpy(out.data(), &content[at], out.size() * 8);
    return out;
}

// A state with element e of a stored parameter's group 0 replaced by the
// eight bytes of value; empty when the state does not hold it.
std::vector<uint8_t> withStoredValue(const std::vector<uint8_t>& state, const std::string& key, int32_t e, double value)
{
    std::vector<uint8_t> content = stateContent(state);
    int32_t count = 0;
    const size_t at = storedValuesAt(content, key, count);
    if (!at || e < 0 || e >= count)
        return {};
    std::memcpy(&content[at + size_t(e) * 8], &value, 8);
    return stateRecord(content);
}

// A state's content with stored value i's blob replaced (its size with
// it), left out (and the count lowered), or with one more value, appended
// under key; the record of it, empty when the state does not hold value i.
std::vector<uint8_t> withBlob(const std::vector<uint8_t>& state, size_t i, const std::vector<uint8_t>* blob)
{
    const std::vector<uint8_t> content = stateContent(state);
    const std::vector<StoredValue> list = storedValueList(content);
    if (i >= list.size())
        return {};
    const StoredValue& v = list[i];
    const size_t keyAt = v.blob - 4 - v.key.size() - 4;
    std::vector<uint8_t> out(content.begin(), content.begin() + long(blob ? v.blob - 4 : keyAt));
    if (blob) {
        const uint32_t size = uint32_t(blob->size());
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
        out.insert(out.end(), blob->begin(), blob->end());
    } else {
        uint32_t nameLength = 0, count = 0;
        std::memcpy(&nameLength, out.data(), 4);
        std::memcpy(&count, &out[4 + nameLength], 4);
        --count;
        std::memcpy(&out[4 + nameLength], &count, 4);
    }
    out.insert(out.end(), content.begin() + long(v.blob + v.size), content.end());
    return stateRecord(out);
}

std::vector<uint8_t> withValueAdded(const std::vector<uint8_t>& state, const std::string& key,
    const std::vector<uint8_t>& blob)
{
    std::vector<uint8_t> content = stateContent(state);
    if (content.size() < 4)
        return {};
    uint32_t nameLength = 0, count = 0;
    std::memcpy(&nameLength, content.data(), 4);
    std::memcpy(&count, &content[4 + nameLength], 4);
    ++count;
    std::memcpy(&content[4 + nameLength], &count, 4);
    auto u32 = [&content](uint32_t v) {
        content.insert(content.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
    };
    u32(uint32_t(key.size()));
    content.insert(content.end(), key.begin(), key.end());
    u32(uint32_t(blob.size()));
    content.insert(content.end(), blob.begin(), blob.end());
    return stateRecord(content);
}

// A stored value's blob: cut after its definition's name, or with every
// byte after that name garbage.
std::vector<uint8_t> blobOf(const std::vector<uint8_t>& state, size_t i)
{
    const std::vector<uint8_t> content = stateContent(state);
    const std::vector<StoredValue> list = storedValueList(content);
    if (i >= list.size())
        return {};
    return std::vector<uint8_t>(content.begin() + long(list[i].blob),
        content.begin() + long(list[i].blob + list[i].size));
}

std::vector<uint8_t> cutAfterName(std::vector<uint8_t> blob)
{
    uint32_t nameLength = 0;
    std::memcpy(&nameLength, blob.data(), 4);
    blob.resize(4 + nameLength);
    return blob;
}

std::vector<uint8_t> garbageAfterName(std::vector<uint8_t> blob)
{
    uint32_t nameLength = 0;
    std::memcpy(&nameLength, blob.data(), 4);
    for (size_t k = 4 + nameLength; k < blob.size(); ++k)
        blob[k] = uint8_t(0xA5 ^ k);
    return blob;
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

// The routing parameters hold channel indices (1-based channels, groups,
// mid/side pair numbers, side-chain sources and switches). A state that
// holds another number in one of them (damaged, or written by hand) loads
// as the index the routing reads from it: rounded half away from zero, NaN
// as 0, held to the parameter's range. The instance plays it as a state
// holding that index, and saves the index, so that what it saved loads back
// to itself, also when a value after it does not read (the load then
// answers "false", all else loaded). The first cases hold what the state fuzzer found: a subnormal
// (about 1e-312) in the in-routing, which a load that stopped early kept
// and saved, and the next load took as 0.
TEST(VSTHostState, RoutingValuesLoadAsTheChannelIndicesTheyPlayAs)
{
    const uint8_t subnormalBytes[8] = {0x00, 0x00, 0x00, 0x00, 0x35, 0x00, 0x00, 0x00};
    double subnormal = 0.0;
    std::memcpy(&subnormal, subnormalBytes, 8);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* key;
        int32_t element;
        const char* what;
        double stored, index;
    } cases[] = {
        {"io-params.in-routing", 0, "subnormal", subnormal, 0.0},
        {"io-params.in-routing", 2, "subnormal", subnormal, 0.0},
        {"io-params.in-routing", 0, "1.6", 1.6, 2.0},
        {"io-params.in-routing", 0, "NaN", nan, 0.0},
        {"io-params.in-routing", 1, "-0.3", -0.3, 0.0},
        {"io-params.in-routing", 1, "1e300", 1e300, 16.0},
        {"io-params.out-routing", 0, "2.5", 2.5, 3.0},
        {"io-params.out-routing", 1, "0.4", 0.4, 0.0},
        {"io-params.grouping", 0, "0.5", 0.5, 1.0},
        {"io-params.grouping", 2, "NaN", nan, 0.0},
        {"io-params.grouping", 3, "1e9", 1e9, 7.0},
        {"io-params.ms-pairs", 0, "0.6", 0.6, 1.0},
        {"io-params.sidechain", 1, "0.49", 0.49, 0.0},
        {"io-params.sidechain-mute", 0, "0.7", 0.7, 1.0},
    };
    Plugin fresh;
    ASSERT_TRUE(fresh.ok());
    const std::vector<uint8_t> state = saveState(fresh);
    const std::vector<StoredValue> list = storedValueList(stateContent(state));
    ASSERT_FALSE(list.empty());
    for (const auto& c : cases)
        for (bool damaged : {false, true}) {
            SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.element) + " holding " + c.what +
                (damaged ? ", the last value damaged" : ""));
            std::vector<uint8_t> stored = withStoredValue(state, c.key, c.element, c.stored);
            std::vector<uint8_t> index = withStoredValue(state, c.key, c.element, c.index);
            if (damaged) {
                // The routing is written before the value that fails.
                ASSERT_GT(list.back().key, std::string(c.key));
                stored = withLastValueDamaged(stored);
                index = withLastValueDamaged(index);
            }
            ASSERT_FALSE(stored.empty());
            ASSERT_FALSE(index.empty());
            // a: the state as stored; b: the state holding the index.
            Plugin a, b, again;
            ASSERT_TRUE(a.ok());
            ASSERT_TRUE(b.ok());
            ASSERT_TRUE(again.ok());
            const tresult answer = damaged ? kResultFalse : kResultOk;
            ASSERT_EQ(loadState(a, stored), answer);
            ASSERT_EQ(loadState(b, index), answer);
            const std::vector<uint8_t> saved = saveState(a);
            const std::vector<double> values = storedValues(saved, c.key);
            ASSERT_GT(values.size(), size_t(c.element));
            EXPECT_EQ(values[size_t(c.element)], c.index);
            EXPECT_TRUE(saved == saveState(b)) << "the state saved is not the one holding the index";
            ASSERT_EQ(loadState(again, saved), kResultOk);
            EXPECT_TRUE(saveState(again) == saved) << "the state saved loads as another";
            // The two play alike on the default stereo buses, past the latency.
            a.start();
            b.start();
            Channels in = ramps(2, 4096, 0.0002f), inB = in, outA = channels(2, 4096, 0.0f), outB = outA;
            ASSERT_EQ(a.run(in, outA, 4096), kResultOk);
            ASSERT_EQ(b.run(inB, outB, 4096), kResultOk);
            ASSERT_NO_FATAL_FAILURE(expectAlike(outA, outB));
        }
}

// Every host parameter at either end of its range, set by the controller
// and by automation, saves a state that a new instance loads and saves back
// byte for byte: a host that compares the two would otherwise take the
// project for modified. At the Gain's top (+12 dB) the converter's
// arithmetic lands a few ulps past the range's end.
TEST(VSTHostState, HostParametersAtTheirEndsSaveAStateThatLoadsBackToItself)
{
    for (ParamID id = 0; id < ParamID(kHostParamCount); ++id)
        for (double norm : {0.0, 1.0})
            for (bool automated : {false, true}) {
                SCOPED_TRACE("parameter " + std::to_string(id) + " at " + std::to_string(norm) +
                    (automated ? " by automation" : " by the controller"));
                Plugin a, b;
                ASSERT_TRUE(a.ok());
                ASSERT_TRUE(b.ok());
                if (automated) {
                    ASSERT_EQ(a.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
                    a.start(48000.0, 512);
                    a.changes.add(id, 0, norm);
                    Channels in = ramps(2, 512), out = channels(2, 512, 0.0f);
                    ASSERT_EQ(a.run(in, out, 512), kResultOk);
                } else {
                    ASSERT_EQ(a.controller->setParamNormalized(id, norm), kResultTrue);
                }
                const std::vector<uint8_t> saved = saveState(a);
                ASSERT_EQ(loadState(b, saved), kResultOk);
                const std::vector<uint8_t> again = saveState(b);
                const std::vector<uint8_t> content = stateContent(saved), contentAgain = stateContent(again);
                ASSERT_EQ(content.size(), contentAgain.size());
                size_t at = 0;
                while (at < content.size() && content[at] == contentAgain[at])
                    ++at;
                EXPECT_EQ(at, content.size()) << "the state saved after the load differs at byte " << at << ": "
                                              << int(content[at]) << " then " << int(contentAgain[at]);
                EXPECT_TRUE(again == saved);
            }
}

namespace {

// Two different sines, one per input channel, so that a swap of the inputs
// is heard.
void playSines(Plugin& p, size_t& played, int32_t blocks, Channels* kept = nullptr)
{
    for (int32_t k = 0; k < blocks; ++k) {
        Channels in = channels(2, 512, 0.0f), out = channels(2, 512, 0.0f);
        for (size_t i = 0; i < 512; ++i) {
            const double t = double(played + i) / 48000.0;
            in[0][i] = float(0.25 * std::sin(2.0 * M_PI * 1000.0 * t));
            in[1][i] = float(0.1 * std::sin(2.0 * M_PI * 330.0 * t));
        }
        ASSERT_EQ(p.run(in, out, 512), kResultOk);
        played += 512;
        if (kept)
            for (size_t c = 0; c < 2; ++c)
                (*kept)[c].insert((*kept)[c].end(), out[c].begin(), out[c].end());
    }
}

} // namespace

// A state that holds a value that is not finite in a setting whose change
// hands the graph over to the spare tree (Oversampling, the routing): it
// loads as a defined value, NaN as the default (Oversampling: 1X) or, in
// the routing, as index 0 (as the routing reads it), an infinity as the
// end of the range. The instance saves that value, its hand-over ends, and
// a later state (the inputs swapped) is heard: a second on, the instance
// plays what a fresh instance given that state plays.
TEST(VSTHostState, SettingsThatAreNotFiniteLoadAsDefinedValuesAndALaterStateIsHeard)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* key;
        double nanAs, top, bottom;
    } settings[] = {
        {"oversampling", 1.0, 4.0, 0.0},
        {"io-params.in-routing", 0.0, 16.0, 0.0},
        {"io-params.grouping", 0.0, 7.0, 0.0},
        {"io-params.out-routing", 0.0, 16.0, 0.0},
        {"io-params.ms-pairs", 0.0, 4.0, 0.0},
        {"io-params.sidechain", 0.0, 16.0, 0.0},
        {"io-params.sidechain-mute", 0.0, 1.0, 0.0},
    };
    for (const auto& s : settings)
        for (const double value : {nan, inf, -inf}) {
            const double expected = value != value ? s.nanAs : (value > 0 ? s.top : s.bottom);
            SCOPED_TRACE(std::string(s.key) + " holding " + std::to_string(value));
            Plugin p, fresh;
            ASSERT_TRUE(p.ok());
            ASSERT_TRUE(fresh.ok());
            ASSERT_EQ(p.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
            ASSERT_EQ(fresh.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
            p.start(48000.0, 512);
            size_t played = 0;
            ASSERT_NO_FATAL_FAILURE(playSines(p, played, 24));
            const std::vector<uint8_t> bad = withStoredValue(saveState(p), s.key, 0, value);
            ASSERT_FALSE(bad.empty());
            ASSERT_EQ(loadState(p, bad), kResultOk);
            ASSERT_NO_FATAL_FAILURE(playSines(p, played, 48));
            const std::vector<uint8_t> saved = saveState(p);
            const std::vector<double> values = storedValues(saved, s.key);
            ASSERT_FALSE(values.empty());
            EXPECT_EQ(values[0], expected);
            for (double v : values)
                EXPECT_TRUE(std::isfinite(v)) << v;

            // The inputs swapped, over the state the instance saved.
            const std::vector<uint8_t> swapped = withStoredValue(
                withStoredValue(saved, "io-params.in-routing", 0, 2.0), "io-params.in-routing", 1, 1.0);
            ASSERT_FALSE(swapped.empty());
            ASSERT_EQ(loadState(p, swapped), kResultOk);
            ASSERT_EQ(loadState(fresh, swapped), kResultOk);
            fresh.start(48000.0, 512);
            size_t freshPlayed = played;
            Channels out(2), freshOut(2);
            ASSERT_NO_FATAL_FAILURE(playSines(p, played, 94, &out));
            ASSERT_NO_FATAL_FAILURE(playSines(fresh, freshPlayed, 94, &freshOut));
            double d = 0.0;
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = out[c].size() / 2; i < out[c].size(); ++i)
                    d = std::max(d, double(std::fabs(out[c][i] - freshOut[c][i])));
            EXPECT_LT(d, 1e-5) << "the state loaded later is not heard";
        }
}

// A state that does not read whole answers "false"; one whose record reads
// but one of whose values does not (each value is framed by its own size)
// loads all the others, the one that does not read taken as left out (its
// default), with the routing's follow-up: it plays and saves as an
// instance holding the state without that value, never half the state and
// half the program it had, and the host is told to reread its values. A key
// that names no parameter (one of another version) is skipped whatever its
// value holds, the rest loading as a whole state.
TEST(VSTHostState, AStateWithAValueThatDoesNotReadLoadsAllElseAndAnswersFalse)
{
    Plugin source;
    ASSERT_TRUE(source.ok());
    ASSERT_EQ(source.controller->setParamNormalized(kProgramId, double(kTubeDriveProgram) / 9.0), kResultTrue);
    ASSERT_EQ(source.controller->setParamNormalized(kGainId, gainValue(-9.0)), kResultTrue);
    ASSERT_EQ(source.controller->setParamNormalized(kOversamplingId, 0.75), kResultTrue);
    const std::vector<uint8_t> state = saveState(source);
    const std::vector<StoredValue> list = storedValueList(stateContent(state));
    ASSERT_GT(list.size(), 6u);
    size_t prevType = list.size();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].key == "eq-params.prev-type")
            prevType = i;
    ASSERT_LT(prevType, list.size());
    const size_t last = list.size() - 1;
    const std::vector<uint8_t> numbers = blobOf(state, prevType);
    const struct {
        const char* what;
        size_t value; // the value damaged, or list.size(): a value added
        std::vector<uint8_t> blob;
        tresult answer;
    } cases[] = {
        {"eq-params.prev-type cut after its definition's name", prevType, cutAfterName(numbers), kResultFalse},
        {"eq-params.prev-type garbage after its definition's name", prevType, garbageAfterName(numbers), kResultFalse},
        {"the first value cut", 0, cutAfterName(blobOf(state, 0)), kResultFalse},
        {"the last value garbage", last, garbageAfterName(blobOf(state, last)), kResultFalse},
        {"a key of no parameter", list.size(), numbers, kResultOk},
        {"a key of no parameter, its value garbage", list.size(), garbageAfterName(numbers), kResultOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.value < list.size() ? " (" + list[c.value].key + ")" : ""));
        const bool added = c.value == list.size();
        const std::vector<uint8_t> damaged =
            added ? withValueAdded(state, "eq-params.no-such-value", c.blob) : withBlob(state, c.value, &c.blob);
        // What the instance must end as: the state without the damaged
        // value, loaded into a fresh instance (the state itself for a key
        // of no parameter).
        const std::vector<uint8_t> reference = added ? state : withBlob(state, c.value, nullptr);
        ASSERT_FALSE(damaged.empty());
        ASSERT_FALSE(reference.empty());
        // The instance holds another program, Gain and Oversampling before.
        Plugin target, expected;
        ASSERT_TRUE(target.ok());
        ASSERT_TRUE(expected.ok());
        ASSERT_EQ(target.controller->setParamNormalized(kProgramId, 1.0 / 9.0), kResultTrue);
        ASSERT_EQ(target.controller->setParamNormalized(kGainId, gainValue(3.0)), kResultTrue);
        ASSERT_EQ(target.controller->setParamNormalized(kOversamplingId, 0.25), kResultTrue);
        vsthost::HostComponentHandler handler;
        ASSERT_EQ(target.controller->setComponentHandler(&handler), kResultTrue);
        EXPECT_EQ(loadState(target, damaged), c.answer);
        EXPECT_EQ(handler.restarts, std::vector<int32> {kParamValuesChanged});
        EXPECT_TRUE(handler.edits.empty());
        target.controller->setComponentHandler(nullptr);
        ASSERT_EQ(loadState(expected, reference), kResultOk);
        for (ParamID id : {kGainId, kOversamplingId, kProgramId})
            EXPECT_DOUBLE_EQ(target.controller->getParamNormalized(id), expected.controller->getParamNormalized(id))
                << "host parameter " << id;
        EXPECT_TRUE(saveState(target) == saveState(expected)) << "the state saved next is another";
        target.start();
        expected.start();
        ASSERT_EQ(target.processor->getLatencySamples(), expected.processor->getLatencySamples());
        Channels in = ramps(2, 4096, 0.0002f), inE = in, out = channels(2, 4096, 0.0f), outE = out;
        ASSERT_EQ(target.run(in, out, 4096), kResultOk);
        ASSERT_EQ(expected.run(inE, outE, 4096), kResultOk);
        ASSERT_NO_FATAL_FAILURE(expectAlike(out, outE));
    }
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
