// Spectra from outside: the audio analysis (windows, modes, names, bad
// settings, stopping), CSV imports and spectrum files.
#include "UI/Controls/Spectrum/SpectrumFiles.h"

#include "Audio/AudioVizData.h"
#include "Core/Memory/ByteBuffer.h"
#include "Other/WaveFile.h"
#include "Other/WaveTestUtil.h"
#include "UI/Visual/SpectrumData.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using namespace dax;
using daxtest::TempFolder;

namespace {

// A 32-bit float file of channels, each frames long, channel c holding
// amplitude x sin(2 pi f t) scaled by 1 / (c + 1).
std::string writeSine(const TempFolder& dir, const char* name, int32_t channels, int32_t frames, double rate,
    double frequency, double amplitude)
{
    const std::string path = dir / name;
    CWaveFile wf;
    wf.channelCount = channels;
    wf.physicalBits = 32;
    wf.realBits = 32;
    wf.isFloat = true;
    wf.sampleRate = rate;
    // Each sample is a 4-byte float, so a stereo file has 8 bytes per frame; this has to agree
    // with the 32 bits and the channel count set above.
    wf.blockAlign = channels * 4;
    // The checks in this helper are EXPECT, not ASSERT: gtest's fatal assertions can only be used
    // in functions that return void, and this one returns the path.
    EXPECT_EQ(daxtest::takeText(wf.createFile(CString(path.c_str()))), "");
    std::vector<std::vector<double>> data(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames)));
    std::vector<const double*> ptrs;
    for (int32_t c = 0; c < channels; ++c) {
        for (int32_t i = 0; i < frames; ++i)
            data[size_t(c)][size_t(i)] = amplitude / (c + 1) * std::sin(2.0 * M_PI * frequency * i / rate);
        // The pointer stays valid until writeSamples because the outer vector got its full size up
        // front and no inner vector is resized after this.
        ptrs.push_back(data[size_t(c)].data());
    }
    EXPECT_EQ(daxtest::takeText(wf.writeSamples(ptrs.data(), frames)), "");
    EXPECT_EQ(daxtest::takeText(wf.finishFile()), "");
    return path;
}

// The outcome of one run. The error text and the completed flag are kept apart because a cancelled
// run gives neither: the error is empty and completed is false.
struct Analysed {
    std::string error;
    bool completed = false;
    CAudioVizDataSpectrum record;
    std::string group, names;
};

// Opens the file and analyses it into out. It returns void so that ASSERT can be used, but a
// failed open leaves only this function: the caller goes on with out as it was passed in. That is
// why the tests check completed or the error before they read the record.
void analyse(const std::string& path, const SpectrumAnalysis& a, Analysed& out, CSpectrumProgress* progress = nullptr,
    const volatile uint8_t* stop = nullptr)
{
    CWaveFile wf;
    ASSERT_EQ(daxtest::takeText(wf.openFile(CString(path.c_str()))), "");
    CString group, names;
    out.error = daxtest::takeText(analyseAudioSpectrum(wf, a, progress, stop, out.record, group, names, out.completed));
    out.group = daxtest::str(group);
    out.names = daxtest::str(names);
}

// Records each reported fraction and can ask for a cancel. With cancelAfter at -1 it never
// cancels; with 2 it does so once three fractions have been recorded, since the size must exceed
// the limit.
struct RecordingProgress : CSpectrumProgress {
    bool isCancelled() override { return cancelAfter >= 0 && int32_t(seen.size()) > cancelAfter; }
    ErrorChain* setCurrentProgress(double fraction) override
    {
        seen.push_back(fraction);
        // A null chain means no error, so recording a fraction does not itself end the analysis.
        return nullptr;
    }
    std::vector<double> seen;
    int32_t cancelAfter = -1;
};

// A mono 16-bit AIFF file of silent frames with the rate written as the
// common chunk's 80-bit real.
std::string writeAiff(const TempFolder& dir, const char* name, uint32_t frames, const uint8_t rate[10])
{
    wavetest::Bytes chunks;
    // One channel of 16 bits. The sound chunk starts with two 32-bit zeros, its offset and block
    // size, followed by two bytes per frame: 100 frames make 208 bytes in all.
    chunks.aiffChunk("COMM", wavetest::commBody(1, frames, 16, rate))
        .aiffChunk("SSND", wavetest::Bytes().be32(0).be32(0).zeros(2 * size_t(frames)));
    const wavetest::Bytes file = wavetest::aiffFile(chunks);
    // The string is built from a pair of iterators so that the many zero bytes are kept; building
    // it from a C string would stop at the first one.
    return dir.write(name, std::string(file.b.begin(), file.b.end()));
}

// Puts extra first, then the given number of level rows of -20 dB, each a linear level of 0.1.
// Settings or odd rows passed as extra therefore come before the plain levels.
std::string csvOf(int rows, const std::string& extra = "")
{
    std::string s = extra;
    for (int i = 0; i < rows; ++i)
        s += "-20\n";
    return s;
}

} // namespace

// The sine sits exactly on a bin, 64 x 48000 / 2048 = 1500 Hz, so its peak is not split between
// two bins and one expected level can serve all four windows.
TEST(SpectrumFromAudio, AFullScaleSineReadsMinus3dBWithEveryWindow)
{
    TempFolder dir;
    // Bin 64 of a 2048-point frame at 48 kHz.
    const double f = 64.0 * 48000.0 / 2048.0;
    const std::string path = writeSine(dir, "sine.wav", 1, 24000, 48000.0, f, 1.0);
    for (int32_t window = 0; window <= 3; ++window) {
        SCOPED_TRACE(window);
        Analysed a;
        // The settings are given in the order mode, frame length, window type, overlap.
        analyse(path, {1, 2048, window, 0.5}, a);
        ASSERT_EQ(a.error, "");
        ASSERT_TRUE(a.completed);
        // A real transform of 2048 points has 2048 / 2 + 1 = 1025 bins, from zero up to half the
        // sample rate.
        ASSERT_EQ(a.record.binCount, 1025);
        // The bin holds the RMS level of the sine: 1 / sqrt(2) is -3.0103 dB.
        EXPECT_NEAR(20.0 * std::log10(a.record.bins[64]), -3.0103, 0.05);
        EXPECT_EQ(a.record.mode, 1);
        EXPECT_EQ(a.record.windowType, window);
        EXPECT_EQ(a.record.blockLength, 2048);
        EXPECT_EQ(a.record.frequencyScale, 48000.0);
        EXPECT_DOUBLE_EQ(a.record.timeScale, 0.5);
        EXPECT_EQ(a.group, "Mono");
        EXPECT_EQ(a.names, "L");
    }
}

TEST(SpectrumFromAudio, ModesAndNamesByChannelCount)
{
    TempFolder dir;
    const double f = 32.0 * 48000.0 / 1024.0;
    struct Case {
        int32_t channels;
        int32_t mode;
        int32_t accumulation;
        const char* group;
        const char* names;
    };
    // The mode asked for is not always the mode recorded: 0 is recorded as 2 and 3 as 1, while 7
    // stays 7. Channels after the second are named by number, and three or more form a "Multi"
    // group.
    const Case cases[] = {
        {2, 0, 2, "Stereo", "L+R"},
        {2, 3, 1, "Stereo", "L+R"},
        {4, 0, 2, "Multi", "L+R+3+4"},
        {3, 7, 7, "Multi", "L+R+3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        const std::string path = writeSine(dir, "multi.wav", c.channels, 4096, 48000.0, f, 0.5);
        Analysed a;
        analyse(path, {c.mode, 1024, 0, 0.5}, a);
        ASSERT_EQ(a.error, "");
        EXPECT_EQ(a.record.mode, c.accumulation);
        EXPECT_EQ(a.group, c.group);
        EXPECT_EQ(a.names, c.names);
        // Peak: the loudest channel's full frames; average: over every
        // channel and step, half-silent first and last frames included.
        const double level = 20.0 * std::log10(a.record.bins[32]);
        // The first channel is the loudest at amplitude 0.5, which is -6.0206 dB, so its sine
        // reads -9.0309 dB. Only mode 3 must reach that; for the others the quieter channels and
        // the partly silent frames pull the result down, so just an upper bound is checked.
        if (c.mode == 3) {
            EXPECT_NEAR(level, -3.0103 - 6.0206, 0.05);
        } else {
            EXPECT_LT(level, -3.0103 - 6.0206);
        }
    }
}

TEST(SpectrumFromAudio, ShortFilesBadSettingsAndStopping)
{
    TempFolder dir;
    // Shorter than a hop: one step, made at the end of the data.
    const std::string tiny = writeSine(dir, "tiny.wav", 1, 100, 48000.0, 1000.0, 1.0);
    Analysed a;
    analyse(tiny, {0, 2048, 0, 0.5}, a);
    ASSERT_EQ(a.error, "");
    EXPECT_TRUE(a.completed);
    // Bins are 48000 / 2048 = 23.4375 Hz apart, so 1000 Hz falls at 42.67 and bin 43 is the
    // nearest.
    EXPECT_GT(a.record.bins[43], 0.0);

    // Files that open but hold nothing to measure: no frames, or a rate
    // that is not a positive number.
    const uint8_t rate0[10] = {};
    // In this format the first two bytes hold the sign and exponent and the other eight the
    // mantissa. The messages in the table below show the value each rate is read as.
    const uint8_t rateMinusHalf[10] = {0xBF, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t rateInf[10] = {0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t rateMinus[10] = {0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    const std::string empty = writeAiff(dir, "empty.aiff", 0, wavetest::kRate44100);
    const std::string still = writeAiff(dir, "rate0.aiff", 100, rate0);
    const std::string minusHalf = writeAiff(dir, "rate-minus-half.aiff", 100, rateMinusHalf);
    const std::string endless = writeAiff(dir, "rate-inf.aiff", 100, rateInf);
    const std::string backwards = writeAiff(dir, "rate-minus.aiff", 100, rateMinus);

    // The file is held by reference, so the path strings above must outlive the table.
    struct Bad {
        const std::string& file;
        SpectrumAnalysis settings;
        const char* message;
    };
    // Length 100 is not a power of two; 32 and 131072 are, but are refused for their size. The NaN
    // row needs its own case because NaN compares false with everything, so a plain test for 1 or
    // more would let it through. Its message leaves out the number, as the text printed for NaN
    // differs between platforms.
    const Bad bad[] = {
        {tiny, {0, 100, 0, 0.5}, "Invalid analysis frame length 100."},
        {tiny, {0, 32, 0, 0.5}, "Invalid analysis frame length 32."},
        {tiny, {0, 131072, 0, 0.5}, "Invalid analysis frame length 131072."},
        {tiny, {0, 2048, 4, 0.5}, "Invalid analysis window type 4."},
        {tiny, {0, 2048, -1, 0.5}, "Invalid analysis window type -1."},
        {tiny, {0, 2048, 0, 1.0}, "Invalid analysis overlap 1.000."},
        {tiny, {0, 2048, 0, std::numeric_limits<double>::quiet_NaN()}, "Invalid analysis overlap"},
        {empty, {0, 2048, 0, 0.5}, "Invalid audio frame count 0."},
        {still, {0, 2048, 0, 0.5}, "Invalid sample rate 0."},
        {minusHalf, {0, 2048, 0, 0.5}, "Invalid sample rate -0.5."},
        {endless, {0, 2048, 0, 0.5}, "Invalid sample rate inf."},
        {backwards, {0, 2048, 0, 0.5}, "Invalid sample rate -44100."},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        // A fresh result for each row, so that nothing from an earlier run can satisfy the checks.
        Analysed r;
        analyse(b.file, b.settings, r);
        EXPECT_NE(r.error.find(b.message), std::string::npos) << r.error;
        EXPECT_FALSE(r.completed);
    }
    // An overlap just below 1 still moves on by a sample.
    Analysed close;
    // The step would be 64 x 0.0001 = 0.0064 samples, which is zero as a whole number. Without a
    // minimum of one sample the analysis would never reach the end of the file.
    analyse(tiny, {0, 64, 0, 0.9999}, close);
    EXPECT_EQ(close.error, "");
    EXPECT_TRUE(close.completed);

    // Progress in steps, never past the whole; a cancel or the stop byte
    // ends it with nothing.
    const std::string longer = writeSine(dir, "longer.wav", 1, 200000, 48000.0, 1000.0, 1.0);
    RecordingProgress progress;
    Analysed p;
    analyse(longer, {0, 2048, 0, 0.5}, p, &progress);
    EXPECT_TRUE(p.completed);
    // The loop below would pass without checking anything if no progress had been reported.
    ASSERT_FALSE(progress.seen.empty());
    for (double v : progress.seen) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
    RecordingProgress cancelling;
    cancelling.cancelAfter = 2;
    Analysed c;
    analyse(longer, {0, 2048, 0, 0.5}, c, &cancelling);
    // Cancelling is not an error: the text stays empty, and only completed and the empty record
    // show that there is no result.
    EXPECT_EQ(c.error, "");
    EXPECT_FALSE(c.completed);
    EXPECT_EQ(c.record.binCount, 0);
    // The stop byte is already set when the analysis starts, so the test needs no second thread.
    // The progress object is null here, which shows that the byte works without one.
    const volatile uint8_t stop = 1;
    Analysed s;
    analyse(longer, {0, 2048, 0, 0.5}, s, nullptr, &stop);
    EXPECT_FALSE(s.completed);
}

TEST(SpectrumFromCSV, LevelsFrequenciesAndSettings)
{
    TempFolder dir;
    // Rewrites the same file for each text and returns the error text. The record r is shared by
    // the calls below, so every successful read has to replace the values the one before it left.
    auto read = [&](const std::string& text, CAudioVizDataSpectrum& r, std::string& names) {
        const std::string path = dir.write("s.csv", text);
        CString n;
        const std::string e = daxtest::takeText(readSpectrumCSV(CString(path.c_str()), r, n));
        names = daxtest::str(n);
        return e;
    };
    CAudioVizDataSpectrum r;
    std::string names;
    // Fifteen levels are one too few; the next read shows that sixteen are enough.
    EXPECT_NE(read(csvOf(15), r, names).find("The CSV file is too short."), std::string::npos);
    ASSERT_EQ(read(csvOf(16), r, names), "");
    EXPECT_EQ(r.binCount, 16);
    // Without a settings row the rate is 48000 and the frame length 2048; neither follows from the
    // 16 bins.
    EXPECT_EQ(r.frequencyScale, 48000.0);
    EXPECT_EQ(r.blockLength, 2048);
    EXPECT_NEAR(r.bins[0], 0.1, 1e-12);

    // A frequency before the level; the highest is half the rate.
    ASSERT_EQ(read(csvOf(15, "100,-20\n12000,-40\nx,-20\n100,x\n"), r, names), "");
    // Two complete rows and the 15 plain ones make 17, so exactly one of the two rows with an x is
    // counted.
    EXPECT_EQ(r.binCount, 18);
    EXPECT_NEAR(r.bins[0], 0.1, 1e-12);
    EXPECT_NEAR(r.bins[1], 0.01, 1e-12);
    // The highest frequency given is 12000 Hz, so the rate is twice that.
    EXPECT_EQ(r.frequencyScale, 24000.0);

    // Settings rows: six cells from cell 0, eight from cell 2; the last wins.
    ASSERT_EQ(read(csvOf(16, "44100,4096,1,2.5,3,L+R\n"), r, names), "");
    // The six cells are, in order, the rate, frame length, mode, time scale, window type and
    // channel names.
    EXPECT_EQ(r.frequencyScale, 44100.0);
    EXPECT_EQ(r.blockLength, 4096);
    EXPECT_EQ(r.mode, 1);
    EXPECT_EQ(r.timeScale, 2.5);
    EXPECT_EQ(r.windowType, 3);
    EXPECT_EQ(names, "L+R");
    // With eight cells the first two are skipped and the settings start at 96000. The three-cell
    // row after it is neither settings nor a level and must not disturb the read.
    ASSERT_EQ(read(csvOf(16, "a,b,96000,1024,2,1.5,1,M\nx,y,z\n"), r, names), "");
    EXPECT_EQ(r.frequencyScale, 96000.0);
    EXPECT_EQ(r.blockLength, 1024);
    EXPECT_EQ(names, "M");
}

TEST(SpectrumFiles, WrittenReadAndRefused)
{
    TempFolder dir;
    CAudioVizDataSpectrum r;
    // A new record has no bins, so the count must be set before the loop fills them.
    r.setBinCount(1025);
    for (int32_t i = 0; i < 1025; ++i)
        r.bins[i] = 1.0 / (1 + i);
    r.frequencyScale = 48000.0;
    r.blockLength = 2048;
    const std::string path = dir / "a.aspc";
    ASSERT_EQ(daxtest::takeText(writeSpectrumFile(CString(path.c_str()), r, CString("Stereo"), CString("L+R"))), "");
    ByteBuffer bytes;
    ASSERT_EQ(daxtest::takeText(readSpectrumFile(CString(path.c_str()), bytes)), "");
    CSpectrumData data;
    ASSERT_EQ(data.loadFromBuffer(bytes), nullptr);
    EXPECT_EQ(data.pointCount, 1025);
    // Bin 0 is 1.0, or 0 dB. With 4095 steps over 320 dB, code 3839 lies 300 dB above the bottom:
    // 300 x 4095 / 320 = 3839.06.
    EXPECT_EQ(data.levelCode(0), 3839);
    // The folder must hold the finished file alone, with no temporary file left beside it.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.aspc"});

    // Not a spectrum file; a record whose stream is not a spectrum.
    const std::string junk = dir.write("junk.aspc", "not a record at all");
    ByteBuffer none;
    EXPECT_NE(daxtest::takeText(readSpectrumFile(CString(junk.c_str()), none)), "");
    // A refused file must leave the caller's buffer empty, not partly filled.
    EXPECT_EQ(none.size, 0u);
}
