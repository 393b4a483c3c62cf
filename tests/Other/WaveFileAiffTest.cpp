// Reading AIFF and AIFC files built in memory.
#include "Other/WaveFile.h"

#include "Other/WaveTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace dax;
using namespace wavetest;

namespace {

Bytes ssnd(const Bytes& samples, uint32_t offset = 0)
{
    Bytes b;
    b.be32(offset).be32(0).zeros(offset).bytes(samples);
    return b;
}

std::vector<double> readChannel(CWaveFile& wf, int32_t channel, int32_t n)
{
    std::vector<std::vector<double>> buf(size_t(wf.channelCount), std::vector<double>(size_t(n)));
    std::vector<double*> ptrs;
    for (auto& b : buf) ptrs.push_back(b.data());
    int32_t got = 0;
    EXPECT_EQ(message(wf.readSamples(ptrs.data(), n, got)), "");
    buf[size_t(channel)].resize(size_t(got > 0 ? got : 0));
    return buf[size_t(channel)];
}

} // namespace

TEST(WaveFileAiff, SixteenBitStereoIsBigEndian)
{
    Bytes chunks;
    chunks.aiffChunk("COMM", commBody(2, 2, 16, kRate44100));
    chunks.aiffChunk("SSND", ssnd(Bytes().be16(0x4000).be16(0xC000).be16(0x7FFF).be16(0x8000)));
    MemoryFile mem(aiffFile(chunks));
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&mem.reader)), "");
    EXPECT_EQ(wf.sampleRate, 44100.0);
    EXPECT_EQ(wf.blockAlign, 4);
    EXPECT_EQ(wf.channelCount, 2);
    EXPECT_FALSE(wf.isLittleEndian);
    EXPECT_FALSE(wf.isFloat);
    EXPECT_EQ(wf.frameCount, 2);
    EXPECT_EQ(readChannel(wf, 1, 4), (std::vector<double>{-0.5, -1.0}));
}

TEST(WaveFileAiff, SampleRatesOfTheCommonChunk)
{
    const uint8_t zero[10] = {};
    const uint8_t inf[10] = {0x7F, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const uint8_t* rate;
        double value;
    };
    for (const Case& c : {Case{kRate96000, 96000.0}, Case{zero, 0.0}, Case{inf, HUGE_VAL}}) {
        Bytes chunks;
        chunks.aiffChunk("COMM", commBody(1, 1, 16, c.rate)).aiffChunk("SSND", ssnd(Bytes().zeros(2)));
        CWaveFile wf;
        ASSERT_EQ(openMessage(wf, aiffFile(chunks)), "");
        EXPECT_EQ(wf.sampleRate, c.value);
    }
}

TEST(WaveFileAiff, AifcCompressionTypes)
{
    float f = 0.25f;
    uint32_t fb;
    std::memcpy(&fb, &f, 4);
    double d = -0.125;
    uint64_t db;
    std::memcpy(&db, &d, 8);
    struct Case {
        const char* type;
        uint16_t bits;
        Bytes sample;
        std::string error;
        double value;
    };
    const Case cases[] = {
        {"NONE", 16, Bytes().be16(0x4000), "", 0.5},
        {"sowt", 16, Bytes().le16(0x4000), "", 0.5},
        {"sowt", 24, Bytes().u8(0).u8(0).u8(0xC0), "", -0.5},
        {"fl32", 32, Bytes().be32(fb), "", 0.25},
        {"FL32", 32, Bytes().be32(fb), "", 0.25},
        {"fl64", 64, Bytes().be32(uint32_t(db >> 32)).be32(uint32_t(db)), "", -0.125},
        // The sample size alone decides the float width.
        {"fl32", 64, Bytes().be32(uint32_t(db >> 32)).be32(uint32_t(db)), "", -0.125},
        {"fl64", 16, Bytes().zeros(2), "Unsupported IEEE floating point bit depth '16'.", 0},
        {"ulaw", 16, Bytes().zeros(2), "Unsupported AIFF file format.", 0},
        {"NONE", 64, Bytes().zeros(8), "Unsupported physical bit depth '64'.", 0},
    };
    for (const Case& c : cases) {
        Bytes chunks;
        chunks.aiffChunk("COMM", commBody(1, 1, c.bits, kRate44100, c.type)).aiffChunk("SSND", ssnd(c.sample));
        MemoryFile mem(aiffFile(chunks, "AIFC"));
        CWaveFile wf;
        ASSERT_EQ(message(wf.openFile(&mem.reader)), c.error) << c.type << c.bits;
        if (!c.error.empty()) continue;
        EXPECT_EQ(readChannel(wf, 0, 1), std::vector<double>{c.value}) << c.type << c.bits;
    }
}

TEST(WaveFileAiff, SowtSetsLittleEndianOutright)
{
    // Two format chunks of the same byte-swapped kind: the samples stay
    // little-endian instead of flipping back.
    Bytes chunks;
    chunks.aiffChunk("COMM", commBody(1, 1, 16, kRate44100, "sowt"));
    chunks.aiffChunk("COMM", commBody(1, 1, 16, kRate44100, "sowt"));
    chunks.aiffChunk("SSND", ssnd(Bytes().le16(0x4000)));
    MemoryFile mem(aiffFile(chunks, "AIFC"));
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&mem.reader)), "");
    EXPECT_TRUE(wf.isLittleEndian);
    EXPECT_EQ(readChannel(wf, 0, 1), std::vector<double>{0.5});
}

TEST(WaveFileAiff, FormatErrors)
{
    struct Case {
        Bytes comm;
        const char* form;
        std::string error;
    };
    const Case cases[] = {
        {commBody(2, 1, 12, kRate44100), "AIFF", "Unsupported AIFF file format, bits 12."},
        {commBody(0, 1, 16, kRate44100), "AIFF", "Unsupported channel count '0'."},
        {commBody(257, 1, 16, kRate44100), "AIFF", "Unsupported channel count '257'."},
        {commBody(1, 1, 64, kRate44100), "AIFF", "Unsupported physical bit depth '64'."},
        {Bytes().be16(1).be32(1).be16(16), "AIFF", "Data composition error (left 8, required 18)."},
        {commBody(1, 1, 16, kRate44100), "AIFC", "Data composition error (left 0, required 4)."},
    };
    for (const Case& c : cases) {
        Bytes chunks;
        chunks.aiffChunk("COMM", c.comm).aiffChunk("SSND", ssnd(Bytes().zeros(8)));
        CWaveFile wf;
        EXPECT_EQ(openMessage(wf, aiffFile(chunks, c.form)), c.error);
    }
    CWaveFile wf;
    EXPECT_EQ(openMessage(wf, aiffFile(Bytes(), "AIFX")),
              "Invalid AIFF header ('" + std::to_string(0x58464941u) + "').");
}

TEST(WaveFileAiff, SoundDataOffsets)
{
    Bytes samples;
    samples.zeros(4000);
    Bytes chunks;
    chunks.aiffChunk("COMM", commBody(2, 1000, 16, kRate44100)).aiffChunk("SSND", ssnd(samples));
    CWaveFile a;
    ASSERT_EQ(openMessage(a, aiffFile(chunks)), "");
    EXPECT_EQ(a.dataStart, 12 + 26 + 8 + 8);
    EXPECT_EQ(a.dataSize, 4000);
    EXPECT_EQ(a.frameCount, 1000);

    Bytes withOffset;
    withOffset.aiffChunk("COMM", commBody(1, 2, 16, kRate44100)).aiffChunk("SSND", ssnd(Bytes().be16(0x2000).be16(0x1000), 6));
    MemoryFile mem(aiffFile(withOffset));
    CWaveFile b;
    ASSERT_EQ(message(b.openFile(&mem.reader)), "");
    EXPECT_EQ(b.dataSize, 4);
    EXPECT_EQ(readChannel(b, 0, 2), (std::vector<double>{0.25, 0.125}));

    // An offset beyond the chunk's content is refused, not turned into a
    // negative size.
    Bytes beyond;
    beyond.aiffChunk("COMM", commBody(1, 1, 16, kRate44100)).aiffChunk("SSND", Bytes().be32(100).be32(0).zeros(4));
    CWaveFile c;
    EXPECT_EQ(openMessage(c, aiffFile(beyond)), "Data composition error (left 4, required 100).");
}

TEST(WaveFileAiff, DamagedTailEndsTheWalkQuietly)
{
    Bytes chunks;
    chunks.aiffChunk("COMM", commBody(1, 2, 16, kRate44100)).aiffChunk("SSND", ssnd(Bytes().zeros(4)));
    Bytes damaged = chunks;
    damaged.id("ANNO").be32(5000).text("cut short");   // beyond the form and the file
    CWaveFile a;
    EXPECT_EQ(openMessage(a, aiffFile(damaged)), "");
    EXPECT_EQ(a.frameCount, 2);
    EXPECT_TRUE(a.comment.isEmpty());

    // Form size larger than the file: the walk ends at the missing header.
    Bytes file = aiffFile(chunks);
    file.b[4] = 0x10;
    CWaveFile b;
    EXPECT_EQ(openMessage(b, file), "");

    // Without SSND before the damage there is no sound.
    Bytes early;
    early.aiffChunk("COMM", commBody(1, 2, 16, kRate44100)).id("ANNO").be32(1000).zeros(10);
    CWaveFile c;
    EXPECT_EQ(openMessage(c, aiffFile(early)), "File lacks recognized PCM sound data.");
}

TEST(WaveFileAiff, SoundDataBeyondTheFileIsReadUpToTheFilesEnd)
{
    // A truncated recording, or sizes written before the data: the frames
    // the file holds are read, with a warning.
    struct Case {
        const char* what;
        uint32_t formSize;   // 0: the file's own
        uint32_t ssndSize;
    } cases[] = {
        {"recording cut short", 0, 1000},
        {"streaming placeholders", 0x7F000050u, 0x7F000008u},
        {"form size left short", 4 + 26 + 8, 0x7F000008u},
    };
    for (const Case& c : cases) {
        Bytes chunks;
        chunks.aiffChunk("COMM", commBody(1, 0x7F000000u, 16, kRate44100));
        chunks.id("SSND").be32(c.ssndSize).be32(0).be32(0).be16(0x4000).be16(0x2000).u8(0x10);
        Bytes file = aiffFile(chunks);
        if (c.formSize) {
            file.b[4] = uint8_t(c.formSize >> 24);
            file.b[5] = uint8_t(c.formSize >> 16);
            file.b[6] = uint8_t(c.formSize >> 8);
            file.b[7] = uint8_t(c.formSize);
        }
        MemoryFile mem(file);
        CWaveFile wf;
        ASSERT_EQ(message(wf.openFile(&mem.reader)), "") << c.what;
        EXPECT_TRUE(wf.isDataCut) << c.what;
        EXPECT_EQ(wf.frameCount, 2) << c.what;
        EXPECT_EQ(readChannel(wf, 0, 4), (std::vector<double>{0.5, 0.25})) << c.what;
    }
}

TEST(WaveFileAiff, TextChunks)
{
    Bytes chunks;
    chunks.aiffChunk("NAME", Bytes().text("Song"));
    chunks.aiffChunk("AUTH", Bytes().text("Me"));
    chunks.aiffChunk("(c) ", Bytes().text("2024 Me").u8(0));
    chunks.aiffChunk("ANNO", Bytes().text("first"));
    chunks.aiffChunk("ANNO", Bytes().text("second"));
    chunks.aiffChunk("COMM", commBody(1, 1, 8, kRate44100)).aiffChunk("SSND", ssnd(Bytes().u8(0x80).u8(0x7F)));
    MemoryFile mem(aiffFile(chunks));
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&mem.reader)), "");
    EXPECT_EQ(str(wf.title), "Song");
    EXPECT_EQ(str(wf.author), "Me");
    EXPECT_EQ(str(wf.copyright), "2024 Me");
    EXPECT_EQ(str(wf.comment), "second");
    // 8-bit AIFF samples are signed.
    EXPECT_EQ(readChannel(wf, 0, 2), (std::vector<double>{-1.0, 127.0 / 128}));
}
