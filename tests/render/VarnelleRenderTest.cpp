// varnelle-render as a user runs it: a 10 s render at 48 kHz that comes out
// the same run to run, a bypassed render that gives the input back delayed
// by the reported latency, and clear errors for a missing bundle, a bad
// input file, an unknown parameter and a value that is no number (also in
// text outside Latin-1), and input far above full scale that leaves the
// output finite and bounded.
#include "Core/ObjectTestSupport.h"
#include "Other/WaveFile.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct Result {
    int status = -1;
    std::string output; // stdout and stderr
};

// Runs the program with arguments that this test builds itself (temporary
// paths and fixed words), each quoted for the shell.
Result runRender(const std::vector<std::string>& args)
{
    // A run that hangs fails instead of stopping the tests.
    std::string command = "timeout 120 '" + std::string(VARNELLE_RENDER) + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " 2>&1";
    Result r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::vector<double>> readWave(const std::string& path, double& rate)
{
    dax::CWaveFile file;
    std::vector<std::vector<double>> out;
    if (dax::ErrorChain* e = file.openFile(path.c_str())) {
        ADD_FAILURE() << daxtest::takeText(e);
        return out;
    }
    rate = file.sampleRate;
    out.assign(size_t(file.channelCount), std::vector<double>(size_t(file.frameCount)));
    std::vector<double*> ptrs;
    for (auto& c : out)
        ptrs.push_back(c.data());
    int32_t got = 0;
    EXPECT_EQ(daxtest::takeText(file.readSamples(ptrs.data(), int32_t(file.frameCount), got)), "");
    return out;
}

void writeWave(const std::string& path, const std::vector<std::vector<double>>& channels, double rate)
{
    dax::CWaveFile file;
    file.sampleRate = rate;
    file.channelCount = int32_t(channels.size());
    file.isFloat = true;
    file.physicalBits = 32;
    file.realBits = 32;
    file.blockAlign = 4 * file.channelCount;
    std::vector<const double*> ptrs;
    for (auto& c : channels)
        ptrs.push_back(c.data());
    ASSERT_EQ(daxtest::takeText(file.createFile(path.c_str())), "");
    ASSERT_EQ(daxtest::takeText(file.writeSamples(ptrs.data(), int32_t(channels[0].size()))), "");
    ASSERT_EQ(daxtest::takeText(file.finishFile()), "");
}

} // namespace

TEST(VarnelleRender, TenSecondsAt48kHzAreTheSameRunToRun)
{
    daxtest::ensureRegistry();
    daxtest::TempFolder tmp;
    const std::string a = tmp.path() + "/a.wav", b = tmp.path() + "/b.wav";
    const Result first = runRender({"--sweep", "--seconds", "10", "--rate", "48000", "--set", "Gain=-6", "-o", a});
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("latency: "), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("rendering: 100%"), std::string::npos) << first.output;
    const Result second =
        runRender({"--sweep", "--seconds", "10", "--rate", "48000", "--set", "Gain=-6", "-q", "-o", b});
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(fileBytes(a), fileBytes(b));
    double rate = 0;
    const auto out = readWave(a, rate);
    EXPECT_EQ(rate, 48000.0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size(), 480000u);
    // -12 dB peak through -6 dB of gain, with the harmonics added: within a
    // few dB of -18, and finite throughout.
    double peak = 0;
    for (double v : out[0]) {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(20 * std::log10(peak), -18.5);
    EXPECT_LT(20 * std::log10(peak), -12.0);
}

TEST(VarnelleRender, BypassedOutputIsTheInputDelayedByTheLatency)
{
    daxtest::ensureRegistry();
    daxtest::TempFolder tmp;
    const std::string in = tmp.path() + "/in.wav", out = tmp.path() + "/out.wav";
    std::vector<std::vector<double>> source(2, std::vector<double>(44100));
    for (size_t i = 0; i < source[0].size(); ++i) {
        source[0][i] = 0.5 * std::sin(0.031 * double(i) + 0.2);
        source[1][i] = 0.25 * std::cos(0.007 * double(i) + 0.1);
    }
    writeWave(in, source, 44100.0);
    const Result r = runRender({"-i", in, "--set", "Gain=6", "--set", "Bypass=On", "--block", "333", "-o", out});
    ASSERT_EQ(r.status, 0) << r.output;
    unsigned latency = 99999;
    const size_t at = r.output.find("latency: ");
    ASSERT_NE(at, std::string::npos);
    std::sscanf(r.output.c_str() + at, "latency: %u", &latency);
    double rate = 0;
    const auto result = readWave(out, rate);
    const auto input = readWave(in, rate);
    ASSERT_EQ(result.size(), 2u);
    ASSERT_EQ(result[0].size(), input[0].size());
    // The plug-in adds its denormal noise (below 2^-42) to every input
    // sample; in 32-bit output it can only show where the input itself is
    // that small. Everywhere else the samples are the same bits.
    const double noise = std::ldexp(1.0, -42);
    for (size_t c = 0; c < 2; ++c) {
        for (size_t i = latency; i < input[c].size(); ++i) {
            const double x = input[c][i - latency];
            if (std::fabs(x) >= std::ldexp(1.0, -17))
                ASSERT_EQ(result[c][i], x) << c << " " << i;
            else
                ASSERT_LE(std::fabs(result[c][i] - x), noise) << c << " " << i;
        }
    }
}

TEST(VarnelleRender, ClearErrors)
{
    daxtest::ensureRegistry();
    daxtest::TempFolder tmp;
    const std::string out = tmp.path() + "/out.wav", bad = tmp.path() + "/bad.wav";
    std::ofstream(bad) << "this is not audio";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--sine", "440", "--plugin", tmp.path() + "/Missing.vst3", "-o", out}, "no plug-in bundle at"},
        {{"-i", bad, "-o", out}, "cannot read"},
        {{"-i", tmp.path() + "/absent.wav", "-o", out}, "cannot read"},
        {{"--sine", "440", "--set", "Drive=3", "-o", out}, "unknown parameter 'Drive' (parameters: Gain, Bypass, Oversmp, Program)"},
        // Text outside Latin-1 is taken as the user typed it, and refused.
        {{"--sine", "440", "--set", "Gain=\u22126", "-o", out}, "'\u22126' is not a value of Gain"},
        {{"--sine", "440", "--set", "Gain=\u20136 dB", "-o", out}, "'\u20136 dB' is not a value of Gain"},
        {{"--sine", "440", "--set", "Gain=\u30AA\u30D5", "-o", out}, "is not a value of Gain"},
        {{"--sine", "440", "--set", "Gain=\xFF\xFE", "-o", out}, "is not a value of Gain"},
        {{"--sine", "440"}, "no output file"},
        {{"--sine", "440", "--block", "0", "-o", out}, "block size 0"},
    };
    for (const Case& c : cases) {
        const Result r = runRender(c.args);
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

TEST(VarnelleRender, InputFarAboveFullScaleLeavesTheOutputFiniteAndBounded)
{
    // A 2 s 1 kHz sine at half scale through the Default program, with one
    // sample of 3e38 or a 10 ms burst at +60 dBFS at 0.1 s: the output stays
    // finite and below the burst's level, and half a second after the event
    // it is the output of the clean sine again (within -100 dBFS).
    daxtest::ensureRegistry();
    daxtest::TempFolder tmp;
    constexpr size_t kLength = 96000, kAt = 4800, kSettled = kAt + 480 + 24000;
    std::vector<std::vector<double>> clean(1, std::vector<double>(kLength));
    for (size_t i = 0; i < kLength; ++i)
        clean[0][i] = 0.5 * std::sin(2.0 * M_PI * 1000.0 * double(i) / 48000.0);
    auto spike = clean, burst = clean;
    spike[0][kAt] = 3e38;
    for (size_t i = kAt; i < kAt + 480; ++i)
        burst[0][i] *= 2000.0;
    auto render = [&](const std::vector<std::vector<double>>& signal, const std::string& name) {
        const std::string in = tmp.path() + "/" + name + ".wav", out = tmp.path() + "/" + name + "-out.wav";
        writeWave(in, signal, 48000.0);
        const Result r = runRender({"-i", in, "-q", "-o", out});
        EXPECT_EQ(r.status, 0) << r.output;
        double rate = 0;
        return readWave(out, rate);
    };
    const auto reference = render(clean, "clean");
    ASSERT_EQ(reference.size(), 1u);
    const std::pair<const char*, const std::vector<std::vector<double>>*> cases[] = {
        {"spike", &spike}, {"burst", &burst}};
    for (const auto& [name, signal] : cases) {
        const auto out = render(*signal, name);
        ASSERT_EQ(out.size(), 1u) << name;
        ASSERT_EQ(out[0].size(), kLength) << name;
        double peak = 0, late = 0;
        for (size_t i = 0; i < kLength; ++i) {
            ASSERT_TRUE(std::isfinite(out[0][i])) << name << " at " << i;
            peak = std::max(peak, std::fabs(out[0][i]));
            if (i >= kSettled)
                late = std::max(late, std::fabs(out[0][i] - reference[0][i]));
        }
        EXPECT_LT(peak, 1000.0) << name;
        EXPECT_LT(late, 1e-5) << name;
    }
}
