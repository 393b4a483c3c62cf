// Files made by independent tools read correctly, and files written here read
// correctly in those tools: sox makes fixtures in several formats at test time
// and reads back what the writer produced; Python's wave module reads the
// integer PCM files. Tests that need a tool skip with a message without it.
#include "Other/WaveFile.h"

#include "Other/WaveTestUtil.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace dax;
using namespace wavetest;

namespace {

bool haveTool(const char* name)
{
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Paths below are made by mkdtemp and fixed names, never taken from outside.
using ToolDir = daxtest::TempFolder;

bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

std::string capture(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

using Channels = std::vector<std::vector<double>>;

// Every sample as sox decodes it: raw little-endian doubles, interleaved.
Channels soxSamples(const std::string& path, int channels)
{
    const std::string raw = capture("sox '" + path + "' -t f64 -e floating-point -L - 2>/dev/null");
    Channels out(static_cast<size_t>(channels));
    const size_t count = raw.size() / 8;
    for (size_t i = 0; i < count; ++i) {
        double v;
        std::memcpy(&v, raw.data() + i * 8, 8);
        out[i % size_t(channels)].push_back(v);
    }
    return out;
}

Channels readAll(CWaveFile& wf)
{
    Channels out(size_t(wf.channelCount));
    const int32_t block = 4096;
    Channels buf(size_t(wf.channelCount), std::vector<double>(block));
    std::vector<double*> ptrs;
    for (auto& b : buf) ptrs.push_back(b.data());
    for (;;) {
        int32_t got = 0;
        EXPECT_EQ(message(wf.readSamples(ptrs.data(), block, got)), "");
        if (got <= 0) break;
        for (size_t c = 0; c < out.size(); ++c) out[c].insert(out[c].end(), buf[c].begin(), buf[c].begin() + got);
    }
    return out;
}

double maxDifference(const Channels& a, const Channels& b)
{
    double worst = 0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i) worst = std::max(worst, std::fabs(a[c][i] - b[c][i]));
    return worst;
}

} // namespace

TEST(WaveFileTools, SoxFixturesReadAsSoxReadsThem)
{
    if (!haveTool("sox")) GTEST_SKIP() << "sox is not installed; fixtures cannot be made";
    struct Fixture {
        const char* name;
        const char* options;   // sox output options
        int channels;
        bool isFloat;
        int physicalBits;
        // sox reads floats of the Wave64 family through a library that scales
        // them by their peak; their reference is the same signal as WAVE.
        const char* reference = nullptr;
    };
    const Fixture fixtures[] = {
        {"s16.wav", "-b 16 -e signed-integer", 2, false, 16},
        {"s24.wav", "-b 24 -e signed-integer", 2, false, 24},
        {"s32.wav", "-b 32 -e signed-integer", 2, false, 32},
        {"u8.wav", "-b 8 -e unsigned-integer", 2, false, 8},
        {"f32.wav", "-b 32 -e floating-point", 2, true, 32},
        {"f64.wav", "-b 64 -e floating-point", 2, true, 64},
        {"s24x4.wav", "-b 24 -e signed-integer", 4, false, 24},
        {"s16.w64", "-b 16 -e signed-integer", 2, false, 16},
        {"s24.w64", "-b 24 -e signed-integer", 2, false, 24},
        {"f32.w64", "-b 32 -e floating-point", 2, true, 32, "f32ref.wav"},
        {"s16.aiff", "-b 16 -e signed-integer", 2, false, 16},
        {"s24.aiff", "-b 24 -e signed-integer", 2, false, 24},
        {"s32.aiff", "-b 32 -e signed-integer", 2, false, 32},
        {"s8.aiff", "-b 8 -e signed-integer", 2, false, 8},
        {"s16.aifc", "-b 16 -e signed-integer", 2, false, 16},
        {"f32.aifc", "-b 32 -e floating-point", 2, true, 32},
        {"f64.aifc", "-b 64 -e floating-point", 2, true, 64},
    };
    ToolDir dir;
    for (const Fixture& f : fixtures) {
        const std::string path = (dir / f.name);
        const std::string synth = f.channels == 4 ? "sine 440 sine 660 whitenoise pinknoise" : "sine 440 whitenoise";
        // -R: the same noise every time, so a reference file holds the same signal.
        auto make = [&](const std::string& out) {
            return run("sox -R -n -r 48000 -c " + std::to_string(f.channels) + " " + f.options + " '" + out +
                       "' synth 0.25 " + synth + " gain -1");
        };
        ASSERT_TRUE(make(path)) << f.name;
        if (f.reference) {
            ASSERT_TRUE(make((dir / f.reference))) << f.name;
        }
        CWaveFile wf;
        ASSERT_EQ(message(wf.openFile(CString(path.c_str()))), "") << f.name;
        EXPECT_EQ(wf.channelCount, f.channels) << f.name;
        EXPECT_EQ(wf.sampleRate, 48000.0) << f.name;
        EXPECT_EQ(wf.isFloat, f.isFloat) << f.name;
        EXPECT_EQ(wf.physicalBits, f.physicalBits) << f.name;
        EXPECT_EQ(wf.frameCount, 12000) << f.name;
        const Channels ours = readAll(wf);
        const Channels theirs = soxSamples(f.reference ? (dir / f.reference) : path, f.channels);
        ASSERT_EQ(theirs[0].size(), ours[0].size()) << f.name;
        // sox passes every sample through 32-bit integers: integer formats
        // agree exactly, floats to its rounding.
        // A reference made by another writer may round floats differently
        // in their last bit.
        const double tolerance = !f.isFloat ? 0.0 : f.reference ? 1.2e-7 : 1e-9;
        EXPECT_LE(maxDifference(ours, theirs), tolerance) << f.name;
    }
}

TEST(WaveFileTools, SoxWritesNoRF64)
{
    if (!haveTool("sox")) GTEST_SKIP() << "sox is not installed";
    ToolDir dir;
    if (!run("sox -n -t rf64 '" + (dir / "a.wav") + "' synth 0.01 sine 440"))
        GTEST_SKIP() << "this sox does not write RF64; RF64 is covered by files built in memory";
    CWaveFile wf;
    EXPECT_EQ(message(wf.openFile(CString((dir / "a.wav").c_str()))), "");
}

namespace {

struct WrittenFormat {
    const char* name;
    int32_t physical, real;
    bool isFloat;
    uint64_t mask;
};

const WrittenFormat kWritten[] = {
    {"w8.wav", 8, 8, false, 0},       {"w16.wav", 16, 16, false, 0}, {"w24.wav", 24, 24, false, 0},
    {"w32.wav", 32, 32, false, 0},    {"wf32.wav", 32, 32, true, 0}, {"wf64.wav", 64, 64, true, 0},
    // Extensible format; sox reads no padded containers (24 valid bits in
    // 32), which the round-trip tests of the writer cover.
    {"wx24.wav", 24, 24, false, 3},
};

// Writes two channels of test signal with every kind of metadata.
void writeTestFile(const std::string& path, const WrittenFormat& f, int32_t frames)
{
    CWaveFile wf;
    wf.channelCount = 2;
    wf.physicalBits = f.physical;
    wf.realBits = f.real;
    wf.isFloat = f.isFloat;
    wf.channelMask = f.mask;
    wf.blockAlign = 2 * f.physical / 8;
    wf.sampleRate = 44100;
    wf.title = "Test";
    wf.software = "varnelle tests";
    WaveMarker* m = wf.addMarker();
    m->id = 1;
    m->position = 100;
    m->chunkId = 0x61746164;
    m->length = 50;
    m->name = "region";
    wf.samplerInfo = new WaveSamplerInfo;
    wf.broadcastInfo = new WaveBroadcastInfo;
    wf.broadcastInfo->description = "written by the tests";
    ASSERT_EQ(message(wf.createFile(CString(path.c_str()))), "");
    std::vector<double> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        l[size_t(i)] = 0.8 * std::sin(i * 0.05);
        r[size_t(i)] = (i % 100) / 50.0 - 1.0;   // a ramp that reaches -1 exactly
    }
    const double* in[] = {l.data(), r.data()};
    ASSERT_EQ(message(wf.writeSamples(in, frames)), "");
    ASSERT_EQ(message(wf.finishFile()), "");
}

} // namespace

TEST(WaveFileTools, SoxReadsWhatTheWriterWrote)
{
    if (!haveTool("sox")) GTEST_SKIP() << "sox is not installed";
    ToolDir dir;
    for (const WrittenFormat& f : kWritten) {
        const std::string path = (dir / f.name);
        writeTestFile(path, f, 30000);
        CWaveFile wf;
        ASSERT_EQ(message(wf.openFile(CString(path.c_str()))), "") << f.name;
        const Channels ours = readAll(wf);
        const Channels theirs = soxSamples(path, 2);
        ASSERT_EQ(theirs[0].size(), 30000u) << f.name;
        EXPECT_LE(maxDifference(ours, theirs), f.isFloat ? 1e-9 : 0.0) << f.name;
        // sox may warn about the 16-byte format chunk of float files; the
        // rate is its last line.
        const std::string info = capture("sox --i -r '" + path + "' 2>&1");
        EXPECT_TRUE(info.size() >= 6 && info.compare(info.size() - 6, 6, "44100\n") == 0) << f.name << info;
    }
}

TEST(WaveFileTools, PythonWaveReadsTheIntegerFiles)
{
    if (!haveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    ToolDir dir;
    // One interpreter start for every file: a header line and a hex line each.
    const char* script =
        "import sys, wave\n"
        "for path in sys.argv[1:]:\n"
        "    w = wave.open(path, 'rb')\n"
        "    print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n"
        "    print(w.readframes(w.getnframes()).hex())\n";
    {
        FILE* s = fopen((dir / "read.py").c_str(), "w");
        ASSERT_NE(s, nullptr);
        fputs(script, s);
        fclose(s);
    }
    // Python's wave module reads plain integer PCM only.
    std::vector<const WrittenFormat*> formats;
    std::string cmd = "python3 '" + (dir / "read.py") + "'";
    for (const WrittenFormat& f : kWritten) {
        if (f.isFloat || f.mask) continue;
        formats.push_back(&f);
        writeTestFile((dir / f.name), f, 5000);
        cmd += " '" + (dir / f.name) + "'";
    }
    const std::string out = capture(cmd + " 2>&1");
    size_t at = 0;
    auto nextLine = [&]() {
        const size_t nl = out.find('\n', at);
        std::string line = out.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? out.size() : nl + 1;
        return line;
    };
    for (const WrittenFormat* f : formats) {
        const int width = f->physical / 8;
        EXPECT_EQ(nextLine(), "2 " + std::to_string(width) + " 44100 5000") << f->name << out.substr(0, 300);
        const std::string hex = nextLine();
        ASSERT_EQ(hex.size(), size_t(5000 * 2 * width * 2)) << f->name;

        CWaveFile wf;
        ASSERT_EQ(message(wf.openFile(CString((dir / f->name).c_str()))), "");
        const Channels ours = readAll(wf);
        auto nibble = [](char c) { return uint32_t(c <= '9' ? c - '0' : c - 'a' + 10); };
        int mismatches = 0;
        for (size_t k = 0; k < 10000; ++k) {
            uint32_t u = 0;
            for (int b = 0; b < width; ++b) {
                const size_t p = (k * size_t(width) + size_t(b)) * 2;
                u |= (nibble(hex[p]) << 4 | nibble(hex[p + 1])) << (8 * b);
            }
            double v;
            if (width == 1) {
                v = (int32_t(u) - 128) / 128.0;
            } else {
                v = double(int32_t(u << (32 - 8 * width))) / 2147483648.0;
            }
            if (v != ours[k % 2][k / 2]) ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << f->name;
    }
}
