// Reading WAVE, RF64 and Wave64 files built in memory.
#include "Other/WaveFile.h"

#include "Core/Streams/MemoryReader.h"
#include "Other/WaveTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace dax;
using namespace wavetest;

namespace {

constexpr uint32_t fourcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// A 16-bit stereo 44100 Hz file of the given frames (left, right pairs).
Bytes stereo16(const std::vector<int16_t>& samples, const Bytes& extra = {})
{
    Bytes data;
    for (int16_t s : samples) data.le16(uint16_t(s));
    Bytes chunks;
    chunks.chunk("fmt ", fmtBody(1, 2, 44100, 4, 16)).chunk("data", data).bytes(extra);
    return riffWave(chunks);
}

// Reads every frame of an opened file, channel by channel.
std::vector<std::vector<double>> readAll(CWaveFile& wf, int32_t block = 1000)
{
    std::vector<std::vector<double>> out(size_t(wf.channelCount));
    std::vector<std::vector<double>> buf(size_t(wf.channelCount), std::vector<double>(size_t(block)));
    std::vector<double*> ptrs;
    for (auto& b : buf) ptrs.push_back(b.data());
    for (;;) {
        int32_t got = 0;
        ErrorChain* e = wf.readSamples(ptrs.data(), block, got);
        EXPECT_EQ(message(e), "");
        if (got <= 0) break;
        for (size_t c = 0; c < out.size(); ++c) out[c].insert(out[c].end(), buf[c].begin(), buf[c].begin() + got);
    }
    return out;
}

} // namespace

TEST(WaveFileRead, ClassicSixteenBitStereo)
{
    Bytes file = stereo16({0, 0, 16384, -16384, 32767, -32768});
    MemoryFile mem(file);
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&mem.reader)), "");
    EXPECT_EQ(wf.channelCount, 2);
    EXPECT_EQ(wf.sampleRate, 44100.0);
    EXPECT_EQ(wf.physicalBits, 16);
    EXPECT_EQ(wf.realBits, 16);
    EXPECT_FALSE(wf.isFloat);
    EXPECT_EQ(wf.channelMask, 0u);
    EXPECT_EQ(wf.blockAlign, 4);
    EXPECT_EQ(wf.frameCount, 3);
    EXPECT_EQ(wf.dataStart, 44);
    auto s = readAll(wf);
    EXPECT_EQ(s[0], (std::vector<double>{0.0, 0.5, 32767.0 / 32768}));
    EXPECT_EQ(s[1], (std::vector<double>{0.0, -0.5, -1.0}));
}

TEST(WaveFileRead, FormatChunkVariants)
{
    struct Case {
        const char* name;
        Bytes fmt;
        std::string error;
        bool isFloat;
        int32_t physical, real;
        uint64_t mask;
    };
    const Case cases[] = {
        {"extensible 24 in 32", extensibleFmtBody(2, 48000, 8, 32, 24, 3, kWaveSubFormatPCM), "", false, 32, 24, 3},
        {"extensible float", extensibleFmtBody(1, 48000, 4, 32, 32, 4, kWaveSubFormatFloat), "", true, 32, 32, 4},
        {"extension size 21", extensibleFmtBody(2, 48000, 8, 32, 24, 3, kWaveSubFormatPCM, 21),
         "Unsupported extensible WAVE format (block size '21').", false, 0, 0, 0},
        {"extensible zero bits", extensibleFmtBody(2, 48000, 8, 0, 24, 3, kWaveSubFormatPCM),
         "Unsupported extensible WAVE format.", false, 0, 0, 0},
        {"extensible unknown sub-format", extensibleFmtBody(2, 48000, 8, 32, 24, 3, kWave64GuidData),
         "Unsupported extensible WAVE format.", false, 0, 0, 0},
        {"float 32", fmtBody(3, 1, 48000, 4, 32), "", true, 32, 32, 0},
        {"float 64", fmtBody(3, 2, 48000, 16, 64), "", true, 64, 64, 0},
        {"float 24", fmtBody(3, 1, 48000, 3, 24), "Unsupported IEEE floating point bit depth '24'.", false, 0, 0, 0},
        {"257 channels", fmtBody(1, 257, 48000, 514, 16), "Unsupported channel count '257'.", false, 0, 0, 0},
        {"0 channels", fmtBody(1, 0, 48000, 2, 16), "Unsupported channel count '0'.", false, 0, 0, 0},
        {"tag 2", fmtBody(2, 1, 48000, 2, 16), "Unsupported format tag '2'.", false, 0, 0, 0},
        {"12-bit container", fmtBody(1, 2, 48000, 3, 12), "Unsupported physical bit depth '12'.", false, 0, 0, 0},
        {"20 valid of 16", fmtBody(1, 1, 48000, 2, 20), "Unsupported real bit depth '20' (physical '16').", false, 0, 0, 0},
        {"8-bit", fmtBody(1, 1, 8000, 1, 8), "", false, 8, 8, 0},
        {"20 valid of 24", fmtBody(1, 1, 8000, 3, 20), "", false, 24, 20, 0},
    };
    for (const Case& c : cases) {
        Bytes chunks;
        chunks.chunk("fmt ", c.fmt).chunk("data", Bytes().zeros(16));
        CWaveFile wf;
        EXPECT_EQ(openMessage(wf, riffWave(chunks)), c.error) << c.name;
        if (!c.error.empty()) continue;
        EXPECT_EQ(wf.isFloat, c.isFloat) << c.name;
        EXPECT_EQ(wf.physicalBits, c.physical) << c.name;
        EXPECT_EQ(wf.realBits, c.real) << c.name;
        EXPECT_EQ(wf.channelMask, c.mask) << c.name;
    }
}

TEST(WaveFileRead, TruncatedFormatChunkIsADataError)
{
    Bytes chunks;
    chunks.chunk("fmt ", Bytes().le16(1).le16(2).le32(44100)).chunk("data", Bytes().zeros(4));
    CWaveFile wf;
    EXPECT_EQ(openMessage(wf, riffWave(chunks)), "Data composition error (left 8, required 14).");
}

TEST(WaveFileRead, ContainerErrors)
{
    CWaveFile a;
    EXPECT_EQ(openMessage(a, Bytes().id("OggS").zeros(40)), "Unrecognized file type '1399285583'.");
    CWaveFile b;
    EXPECT_EQ(openMessage(b, Bytes().id("riff").zeros(60)), "File lacks recognized PCM sound data.");
    CWaveFile c;
    EXPECT_EQ(openMessage(c, riffWave(Bytes().chunk("fmt ", fmtBody(1, 2, 44100, 4, 16)))),
              "File lacks recognized PCM sound data.");
    CWaveFile d;
    EXPECT_EQ(openMessage(d, Bytes().id("RIFF").le32(4).id("WAVX")),
              "Invalid WAVE header ('" + std::to_string(fourcc("WAVX")) + "').");
    CWaveFile e;
    EXPECT_NE(openMessage(e, Bytes().text("RI")), "");
}

TEST(WaveFileRead, DataChunkBeyondTheFileIsReadUpToTheFilesEnd)
{
    // A truncated recording, or a header written before the data with
    // placeholder sizes: the frames the file holds are read, with a warning.
    struct Case {
        const char* what;
        uint32_t riffSize;   // 0: the file's own
        uint32_t dataSize;
        int64_t frames;
    } cases[] = {
        {"recording cut short", 4 + 24 + 8 + 100, 100, 2},
        {"streaming placeholders", 0x7FFFF024u, 0x7FFFF000u, 2},
        {"streaming placeholders, odd", 0xFFFFFFFFu, 0xFFFFFFFFu, 2},
        {"container size left short", 36, 0x7FFFF000u, 2},
    };
    for (const Case& c : cases) {
        Bytes chunks;
        chunks.chunk("fmt ", fmtBody(1, 2, 44100, 4, 16)).id("data").le32(c.dataSize);
        chunks.le16(0x4000).le16(0xC000).le16(0x2000).le16(0xE000).le16(0x1234);   // 2.5 frames
        Bytes file = riffWave(chunks);
        file.patchLe32(4, c.riffSize);
        MemoryFile mem(file);
        CWaveFile wf;
        ASSERT_EQ(message(wf.openFile(&mem.reader)), "") << c.what;
        EXPECT_TRUE(wf.isDataCut) << c.what;
        EXPECT_EQ(wf.dataSize, 10) << c.what;
        EXPECT_EQ(wf.frameCount, c.frames) << c.what;
        const auto all = readAll(wf);
        EXPECT_EQ(all[0], (std::vector<double>{0.5, 0.25})) << c.what;
        EXPECT_EQ(all[1], (std::vector<double>{-0.5, -0.25})) << c.what;
    }

    // A data size the file holds but the container does not is still an
    // error: the header contradicts itself.
    Bytes chunks;
    chunks.chunk("fmt ", fmtBody(1, 2, 44100, 4, 16)).id("data").le32(100).zeros(100);
    Bytes file = riffWave(chunks);
    file.patchLe32(4, 4 + 24 + 8 + 8);
    CWaveFile bad;
    EXPECT_EQ(openMessage(bad, file), "Data composition error (left 8, required 100).");
    // A whole file is no cut.
    CWaveFile whole;
    EXPECT_EQ(openMessage(whole, stereo16({1, 2})), "");
    EXPECT_FALSE(whole.isDataCut);
}

TEST(WaveFileRead, AnEmptyDataChunkMayEndTheFile)
{
    // A file with no frames whose empty "data" chunk comes last: its bare
    // 8-byte header was never read.
    Bytes chunks;
    chunks.chunk("fmt ", fmtBody(1, 2, 44100, 4, 16)).chunk("data", Bytes());
    CWaveFile wf;
    EXPECT_EQ(openMessage(wf, riffWave(chunks)), "");
    EXPECT_TRUE(wf.dataFound);
    EXPECT_EQ(wf.frameCount, 0);

    Bytes w64;
    w64.w64Chunk(kWave64GuidFmt, fmtBody(1, 2, 48000, 4, 16)).w64Chunk(kWave64GuidData, Bytes());
    CWaveFile empty64;
    EXPECT_EQ(openMessage(empty64, wave64File(w64)), "");
    EXPECT_EQ(empty64.frameCount, 0);
}

TEST(WaveFileRead, Wave64WithoutTheLastChunksPad)
{
    // sox and libsndfile end a Wave64 file right after its data: 24-bit
    // stereo frames make a size that is no multiple of 8 three times in four.
    for (int frames = 1; frames <= 4; ++frames) {
        Bytes data;
        for (int k = 0; k < frames * 2; ++k) data.u8(0).u8(0).u8(uint8_t(0x10 * (k + 1)));
        Bytes chunks;
        chunks.w64Chunk(kWave64GuidFmt, fmtBody(1, 2, 48000, 6, 24));
        chunks.guid(kWave64GuidData).le64(data.size() + 24).bytes(data);
        CWaveFile wf;
        ASSERT_EQ(openMessage(wf, wave64File(chunks)), "") << frames;
        EXPECT_EQ(wf.frameCount, frames);
        EXPECT_FALSE(wf.isDataCut);
    }
}

TEST(WaveFileRead, ShortFilesTakeShortBuffers)
{
    // 256 channels of 64-bit floats: one frame is 2048 bytes. A file of two
    // frames gets a buffer of two frames, not of 16384.
    Bytes chunks;
    chunks.chunk("fmt ", fmtBody(3, 256, 48000, 2048, 64)).chunk("data", Bytes().zeros(4096));
    MemoryFile mem(riffWave(chunks));
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&mem.reader)), "");
    EXPECT_EQ(wf.frameCount, 2);
    EXPECT_EQ(wf.frameBuffer.size, 4096u);
}

TEST(WaveFileRead, ChunkOrderAndAMissingFinalPadByte)
{
    // Data before the format; the odd data chunk ends the file without its
    // pad byte, which the RIFF size does not count either.
    Bytes chunks;
    chunks.chunk("junk", Bytes().zeros(3)).id("data").le32(3).u8(0x00).u8(0x80).u8(0xFF);
    Bytes format;
    format.chunk("fmt ", fmtBody(1, 1, 8000, 1, 8));
    Bytes body;
    body.bytes(format).bytes(chunks);
    MemoryFile mem(riffWave(body));
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&mem.reader)), "");
    EXPECT_EQ(wf.frameCount, 3);
    Bytes reversed;
    reversed.chunk("data", Bytes().u8(0x80).u8(0x80)).chunk("fmt ", fmtBody(1, 1, 8000, 1, 8));
    CWaveFile wf2;
    EXPECT_EQ(openMessage(wf2, riffWave(reversed)), "");
    EXPECT_EQ(wf2.frameCount, 2);
}

TEST(WaveFileRead, FrameCountIgnoresPartialFrame)
{
    Bytes chunks;
    chunks.chunk("fmt ", fmtBody(1, 2, 44100, 4, 16)).chunk("data", Bytes().zeros(10));
    MemoryFile mem(riffWave(chunks));
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&mem.reader)), "");
    EXPECT_EQ(wf.dataSize, 10);
    EXPECT_EQ(wf.frameCount, 2);
}

TEST(WaveFileRead, PositioningAndEndOfData)
{
    MemoryFile mem(stereo16({1, 2, 3, 4, 5, 6, 7, 8}));
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&mem.reader)), "");
    double l[8], r[8];
    double* out[] = {l, r};
    int32_t got = 0;

    EXPECT_EQ(message(wf.setSamplePos(-1)),
              "Changing read position (-1) beyond available sample data (4) is not allowed.");
    EXPECT_EQ(message(wf.setSamplePos(5)),
              "Changing read position (5) beyond available sample data (4) is not allowed.");
    ASSERT_EQ(message(wf.setSamplePos(4)), "");
    EXPECT_EQ(message(wf.readSamples(out, 8, got)), "");
    EXPECT_EQ(got, -1);

    ASSERT_EQ(message(wf.setSamplePos(2)), "");
    EXPECT_EQ(message(wf.readSamples(out, 8, got)), "");
    EXPECT_EQ(got, 2);
    EXPECT_EQ(l[0] * 32768, 5);
    EXPECT_EQ(r[1] * 32768, 8);

    // Skipping: 1 of the 4, then 5 wanted with 3 left, then the end.
    int32_t skipped = 0;
    ASSERT_EQ(message(wf.setSamplePos(0)), "");
    EXPECT_EQ(message(wf.skipSamples(1, skipped)), "");
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(message(wf.skipSamples(5, skipped)), "");
    EXPECT_EQ(skipped, 3);
    EXPECT_EQ(message(wf.skipSamples(5, skipped)), "");
    EXPECT_EQ(skipped, -1);
}

TEST(WaveFileRead, NegativeCountsDeliverNothingAndKeepThePosition)
{
    MemoryFile mem(stereo16({1, 2, 3, 4, 5, 6, 7, 8}));
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&mem.reader)), "");
    double l[4], r[4];
    double* out[] = {l, r};
    int32_t got = 99;
    ASSERT_EQ(message(wf.readSamples(out, 1, got)), "");
    EXPECT_EQ(message(wf.readSamples(out, -5, got)), "");
    EXPECT_EQ(got, 0);
    EXPECT_EQ(message(wf.skipSamples(-3, got)), "");
    EXPECT_EQ(got, 0);
    ASSERT_EQ(message(wf.readSamples(out, 4, got)), "");
    EXPECT_EQ(got, 3);
    EXPECT_EQ(l[0] * 32768, 3);   // the frame after the first one
}

TEST(WaveFileRead, ReadingBeforeOpeningIsAnError)
{
    CWaveFile wf;
    double l[4];
    double* out[] = {l};
    int32_t got = 0;
    EXPECT_EQ(message(wf.readSamples(out, 4, got)), "No audio file is open for reading.");
    EXPECT_EQ(message(wf.skipSamples(4, got)), "No audio file is open for reading.");
}

TEST(WaveFileRead, BufferFillsOfALongRead)
{
    std::vector<int16_t> samples(200000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i);
    MemoryFile mem(stereo16(samples));
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&mem.reader)), "");
    ASSERT_EQ(wf.frameCount, 100000);
    std::vector<double> l(40000), r(40000);
    double* out[] = {l.data(), r.data()};
    int32_t got = 0;
    ASSERT_EQ(message(wf.readSamples(out, 40000, got)), "");
    EXPECT_EQ(got, 40000);
    EXPECT_EQ(wf.nextFrame, 3 * 16384);
    EXPECT_EQ(wf.usedFrames, 40000 - 2 * 16384);
    EXPECT_EQ(l[39999], int16_t(79998) / 32768.0);
    EXPECT_EQ(r[16384], int16_t(32769) / 32768.0);
}

TEST(WaveFileRead, EightAndTwentyFourBitSamples)
{
    Bytes eight;
    eight.chunk("fmt ", fmtBody(1, 1, 8000, 1, 8)).chunk("data", Bytes().u8(0x00).u8(0x80).u8(0xFF));
    MemoryFile m8(riffWave(eight));
    CWaveFile a;
    ASSERT_EQ(message(a.openFile(&m8.reader)), "");
    EXPECT_EQ(readAll(a)[0], (std::vector<double>{-1.0, 0.0, 0.9921875}));

    Bytes t;
    t.chunk("fmt ", fmtBody(1, 1, 8000, 3, 24)).chunk("data", Bytes().u8(0xFF).u8(0xFF).u8(0x7F).u8(0).u8(0).u8(0x80));
    MemoryFile m24(riffWave(t));
    CWaveFile b;
    ASSERT_EQ(message(b.openFile(&m24.reader)), "");
    EXPECT_EQ(readAll(b)[0], (std::vector<double>{8388607.0 / 8388608.0, -1.0}));
}

TEST(WaveFileRead, MetadataChunksAfterTheData)
{
    Bytes cue;
    cue.le32(3);
    cue.le32(1).le32(100).id("data").le32(0).le32(400).le32(8);   // start 400 bytes = frame 100
    cue.le32(2).le32(200).id("slnt").le32(0).le32(0).le32(0);     // not in "data": dropped
    cue.le32(3).le32(300).id("data").le32(0).le32(1200).le32(0);
    Bytes adtl;
    adtl.id("adtl")
        .chunk("labl", Bytes().le32(1).text("ab").u8(0))             // 3 bytes of text: two letters
        .chunk("labl", Bytes().le32(7).text("nobody").u8(0))         // no such cue: ignored
        .chunk("ltxt", Bytes().le32(3).le32(4800).id("rgn ").zeros(8))
        .chunk("ltxt", Bytes().le32(1).le32(999).id("note").zeros(8))
        .chunk("labl", Bytes().le32(3).text("Region").u8(0));
    Bytes info;
    info.id("INFO")
        .chunk("INAM", Bytes().text("Name").u8(0))    // 5 bytes: one pad byte follows
        .chunk("IENG", Bytes().text("Eng").u8(0))
        .chunk("ICOP", Bytes().text("(c) me").u8(0))
        .chunk("ICMT", Bytes().text("A comment").u8(0))
        .chunk("ISFT", Bytes().text("tool").u8(0))
        .chunk("IGNR", Bytes().text("Genre").u8(0))
        .chunk("ICRD", Bytes().text("2024").u8(0));
    Bytes extra;
    extra.chunk("cue ", cue).chunk("LIST", adtl).chunk("LIST", info).chunk("LIST", Bytes().id("othr").zeros(12));
    MemoryFile mem(stereo16(std::vector<int16_t>(4000), extra));
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&mem.reader)), "");
    ASSERT_EQ(wf.markers.count, 2);
    const WaveMarker& m1 = *wf.markers[0];
    EXPECT_EQ(m1.id, 1u);
    EXPECT_EQ(m1.position, 100u);
    EXPECT_EQ(m1.chunkId, 0x61746164u);
    EXPECT_EQ(m1.start, 100);
    EXPECT_EQ(m1.offset, 2);
    EXPECT_EQ(m1.length, 0);
    EXPECT_EQ(str(m1.name), "ab");
    const WaveMarker& m3 = *wf.markers[1];
    EXPECT_EQ(m3.id, 3u);
    EXPECT_EQ(m3.start, 300);
    EXPECT_EQ(m3.length, 4800);
    EXPECT_EQ(str(m3.name), "Region");
    EXPECT_EQ(str(wf.title), "Name");
    EXPECT_EQ(str(wf.author), "Eng");
    EXPECT_EQ(str(wf.copyright), "(c) me");
    EXPECT_EQ(str(wf.comment), "A comment");
    EXPECT_EQ(str(wf.software), "tool");
    ASSERT_EQ(wf.infoTexts.count(), 2);
    EXPECT_EQ(str(wf.infoTexts.find(CString("IGNR"))->value), "Genre");
    EXPECT_EQ(str(wf.infoTexts.find(CString("ICRD"))->value), "2024");
}

TEST(WaveFileRead, LabelsBeforeTheirCuePointsNameNothing)
{
    Bytes extra;
    extra.chunk("LIST", Bytes().id("adtl").chunk("labl", Bytes().le32(1).text("early").u8(0)).chunk(
                            "ltxt", Bytes().le32(1).le32(48).id("rgn ").zeros(8)))
        .chunk("cue ", Bytes().le32(1).le32(1).le32(0).id("data").le32(0).le32(0).le32(0));
    MemoryFile mem(stereo16({0, 0}, extra));
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&mem.reader)), "");
    ASSERT_EQ(wf.markers.count, 1);
    EXPECT_TRUE(wf.markers[0]->name.isEmpty());
    EXPECT_EQ(wf.markers[0]->length, 0);
}

TEST(WaveFileRead, ManyLabelsFindTheirFirstMarker)
{
    // 30000 cue points, id 7 twice; one label each. Labels reach the first
    // marker of their id.
    const uint32_t n = 30000;
    Bytes cue;
    cue.le32(n);
    for (uint32_t i = 0; i < n; ++i) cue.le32(i == 1 ? 7 : i).le32(i).id("data").le32(0).le32(0).le32(0);
    Bytes adtl;
    adtl.id("adtl");
    for (uint32_t i = n; i-- > 0;) adtl.chunk("labl", Bytes().le32(i).text("L" + std::to_string(i)).u8(0));
    Bytes extra;
    extra.chunk("cue ", cue).chunk("LIST", adtl);
    MemoryFile mem(stereo16({0, 0}, extra));
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&mem.reader)), "");
    ASSERT_EQ(wf.markers.count, int32_t(n));
    EXPECT_EQ(str(wf.markers[0]->name), "L0");
    EXPECT_EQ(str(wf.markers[1]->name), "L7");
    EXPECT_TRUE(wf.markers[7]->name.isEmpty());
    EXPECT_EQ(str(wf.markers[29999]->name), "L29999");
}

TEST(WaveFileRead, AListWhoseLastPadByteLiesOutsideIt)
{
    // An odd-sized LIST that counts its odd last entry without the entry's
    // pad byte (the list's own pad follows): the file was unreadable.
    Bytes info;
    info.id("INFO").id("INAM").le32(5).text("Name").u8(0).u8(0);
    info.id("ICMT").le32(3).text("ab").u8(0);
    // The pad counted by the list, then left outside it.
    Bytes counted;
    counted.id("LIST").le32(uint32_t(info.size() + 1)).bytes(info).u8(0);
    Bytes odd;
    odd.id("LIST").le32(uint32_t(info.size())).bytes(info).u8(0);
    for (const Bytes* list : {&counted, &odd}) {
        CWaveFile wf;
        ASSERT_EQ(openMessage(wf, stereo16({0, 0}, *list)), "");
        EXPECT_EQ(str(wf.title), "Name");
        EXPECT_EQ(str(wf.comment), "ab");
        EXPECT_EQ(wf.frameCount, 1);
    }
}

TEST(WaveFileRead, CueTableLargerThanItsChunkIsRefusedBeforeAnyMarker)
{
    Bytes extra;
    extra.chunk("cue ", Bytes().le32(0x10000000).le32(1).le32(0).id("data").zeros(12));
    CWaveFile wf;
    EXPECT_EQ(openMessage(wf, stereo16({0, 0}, extra)), "Data composition error (left 24, required 6442450944).");
    EXPECT_EQ(wf.markers.count, 0);
}

TEST(WaveFileRead, TextLimits)
{
    Bytes big;
    big.id("INFO").chunk("ICMT", Bytes().zeros(0x20001));
    CWaveFile a;
    EXPECT_EQ(openMessage(a, stereo16({0, 0}, Bytes().chunk("LIST", big))),
              "Invalid or unsupported textual string detected (l=131073).");
    Bytes ok;
    ok.id("INFO").chunk("ICMT", Bytes().text(std::string(0x20000, 'x')));
    CWaveFile b;
    EXPECT_EQ(openMessage(b, stereo16({0, 0}, Bytes().chunk("LIST", ok))), "");
    EXPECT_EQ(b.comment.length(), 0x20000);
}

TEST(WaveFileRead, SamplerChunk)
{
    auto smpl = [](uint32_t loops, uint32_t dataBytes, size_t actualLoops) {
        Bytes s;
        s.le32(1).le32(2).le32(22675).le32(60).le32(0x80000000u).le32(0).le32(0).le32(loops).le32(dataBytes);
        for (size_t i = 0; i < actualLoops; ++i) s.le32(uint32_t(i)).le32(0).le32(10).le32(20).le32(0).le32(3);
        for (uint32_t i = 0; i < dataBytes; ++i) s.u8(uint8_t(i));
        return Bytes().chunk("smpl", s);
    };
    CWaveFile a;
    EXPECT_EQ(openMessage(a, stereo16({0, 0}, smpl(8193, 0, 0))),
              "Invalid or unsupported number of sample loops detected (c=8193).");
    CWaveFile b;
    EXPECT_EQ(openMessage(b, stereo16({0, 0}, smpl(8192, 0, 8192))), "");
    ASSERT_NE(b.samplerInfo, nullptr);
    EXPECT_EQ(b.samplerInfo->loops.size(), 8192);
    EXPECT_EQ(b.samplerInfo->loops[8191].cuePointId, 8191u);
    EXPECT_EQ(b.samplerInfo->loops[5].end, 20u);
    EXPECT_EQ(b.samplerInfo->midiPitchFraction, 0x80000000u);
    CWaveFile c;
    EXPECT_EQ(openMessage(c, stereo16({0, 0}, smpl(0, 0x100001, 0))),
              "Invalid or unsupported sampler data detected (l=1048577).");
    CWaveFile d;
    EXPECT_EQ(openMessage(d, stereo16({0, 0}, smpl(1, 3, 1))), "");
    ASSERT_EQ(d.samplerInfo->samplerData.size(), 3);
    EXPECT_EQ(d.samplerInfo->samplerData[2], 2);
    // A loop table longer than its chunk.
    CWaveFile e;
    EXPECT_EQ(openMessage(e, stereo16({0, 0}, smpl(3, 0, 1))), "Data composition error (left 24, required 72).");
}

TEST(WaveFileRead, BroadcastExtension)
{
    auto field = [](const std::string& s, size_t width) {
        Bytes b;
        b.text(s.substr(0, width)).zeros(width > s.size() ? width - s.size() : 0);
        return b;
    };
    Bytes bext;
    bext.bytes(field("Description", 256)).bytes(field("Originator", 32)).bytes(field("Ref", 32));
    bext.bytes(field("2024-01-02", 10)).bytes(field("10:20:30", 8)).le32(0x89ABCDEF).le32(0x1);
    bext.le16(2).zeros(64).zeros(190);
    ASSERT_EQ(bext.size(), 602u);
    CWaveFile a;
    EXPECT_EQ(openMessage(a, stereo16({0, 0}, Bytes().chunk("bext", bext))), "");
    ASSERT_NE(a.broadcastInfo, nullptr);
    EXPECT_EQ(str(a.broadcastInfo->description), "Description");
    EXPECT_EQ(str(a.broadcastInfo->originationTime), "10:20:30");
    EXPECT_EQ(a.broadcastInfo->timeReference, 0x189ABCDEFull);
    EXPECT_EQ(a.broadcastInfo->version, 2);
    EXPECT_TRUE(a.broadcastInfo->codingHistory.isEmpty());

    bext.text("A=PCM,F=48000\r\n");
    CWaveFile b;
    EXPECT_EQ(openMessage(b, stereo16({0, 0}, Bytes().chunk("bext", bext))), "");
    EXPECT_EQ(str(b.broadcastInfo->codingHistory), "A=PCM,F=48000\r\n");

    CWaveFile c;
    EXPECT_EQ(openMessage(c, stereo16({0, 0}, Bytes().chunk("bext", Bytes().zeros(300)))),
              "Data composition error (left 12, required 32).");
}

// --- RF64 ---

namespace {

Bytes rf64Head(uint64_t riff64, uint64_t data64, uint32_t dataField = 0xFFFFFFFFu, bool withDs64 = true,
               uint32_t riffField = 0xFFFFFFFFu)
{
    Bytes f;
    f.id("RF64").le32(riffField).id("WAVE");
    if (withDs64) f.chunk("ds64", Bytes().le64(riff64).le64(data64).le64(data64 / 4).le32(0));
    f.chunk("fmt ", fmtBody(1, 2, 48000, 4, 16));
    f.id("data").le32(dataField);
    return f;
}

} // namespace

TEST(WaveFileRead, RF64SizesBeyondFourGigabytes)
{
    const uint64_t data64 = 6000000000ull;   // 1.5e9 frames of 4 bytes
    Bytes head = rf64Head(data64 + 80, data64);
    const int64_t dataStart = int64_t(head.size());
    SparseStream s(head.b, dataStart + int64_t(data64));
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&s)), "");
    EXPECT_TRUE(wf.isRF64);
    EXPECT_TRUE(wf.rf64SizesDeferred);
    EXPECT_EQ(wf.dataStart, dataStart);
    EXPECT_EQ(wf.dataSize, int64_t(data64));
    EXPECT_EQ(wf.frameCount, 1500000000);

    // The last two frames come from the far end of the stream.
    ASSERT_EQ(message(wf.setSamplePos(wf.frameCount - 2)), "");
    double l[4], r[4];
    double* out[] = {l, r};
    int32_t got = 0;
    ASSERT_EQ(message(wf.readSamples(out, 4, got)), "");
    ASSERT_EQ(got, 2);
    const int64_t at = dataStart + (wf.frameCount - 1) * 4 + 2;   // right channel of the last frame
    const int16_t expect = int16_t(SparseStream::patternAt(at) | SparseStream::patternAt(at + 1) << 8);
    EXPECT_EQ(r[1], expect / 32768.0);
}

TEST(WaveFileRead, RF64Errors)
{
    // No ds64 before the data chunk.
    Bytes noDs = rf64Head(0, 0, 0xFFFFFFFFu, false);
    SparseStream a(noDs.b, int64_t(noDs.size()) + 400);
    CWaveFile wa;
    EXPECT_EQ(message(wa.openFile(&a)), "The required 'ds64' chunk not found when loading sample data.");

    // A ds64 size beyond the signed range is no size.
    Bytes huge = rf64Head(100, 0x8000000000000000ull);
    SparseStream b(huge.b, int64_t(huge.size()) + 400);
    CWaveFile wb;
    EXPECT_EQ(message(wb.openFile(&b)), "Invalid 64-bit size '9223372036854775808'.");

    // Data beyond the file: what the file holds is read.
    Bytes longer = rf64Head(6000000080ull, 6000000000ull);
    SparseStream c(longer.b, int64_t(longer.size()) + 4000);
    CWaveFile wc;
    EXPECT_EQ(message(wc.openFile(&c)), "");
    EXPECT_TRUE(wc.isDataCut);
    EXPECT_EQ(wc.frameCount, 1000);

    // Deferred sizes, no ds64 and no data chunk.
    Bytes none;
    none.id("RF64").le32(0xFFFFFFFFu).id("WAVE").chunk("fmt ", fmtBody(1, 2, 48000, 4, 16));
    CWaveFile wd;
    EXPECT_EQ(openMessage(wd, none), "File lacks recognized PCM sound data.");
}

TEST(WaveFileRead, DS64SizeServesOnlyTheDataChunkOfADeferredFile)
{
    // An RF64 file with 32-bit sizes in place: the "ds64" values (here
    // wildly wrong) are not used; the data chunk's own size is.
    Bytes chunks;
    chunks.chunk("ds64", Bytes().le64(1ull << 40).le64(1ull << 40).le64(0).le32(0));
    chunks.chunk("fmt ", fmtBody(1, 2, 48000, 4, 16)).chunk("data", Bytes().zeros(16));
    CWaveFile a;
    EXPECT_EQ(openMessage(a, riffWave(chunks, "RF64")), "");
    EXPECT_EQ(a.frameCount, 4);
    EXPECT_TRUE(a.ds64Found);
    EXPECT_FALSE(a.rf64SizesDeferred);

    // A later ds64 in a plain RIFF file leaves the data size alone.
    Bytes late;
    late.chunk("fmt ", fmtBody(1, 2, 48000, 4, 16)).chunk("data", Bytes().zeros(16));
    late.chunk("ds64", Bytes().le64(5).le64(1ull << 40).le64(0).le32(0));
    CWaveFile b;
    EXPECT_EQ(openMessage(b, riffWave(late)), "");
    EXPECT_EQ(b.dataSize, 16);
}

// --- Wave64 ---

namespace {

Bytes w64Fmt() { return fmtBody(1, 2, 48000, 4, 16); }

Bytes utf16(const std::vector<uint16_t>& units)
{
    Bytes b;
    for (uint16_t u : units) b.le16(u);
    return b;
}

} // namespace

TEST(WaveFileRead, Wave64FileWithMarkersAndTexts)
{
    Bytes markers;
    markers.le32(2);
    Bytes name = utf16({'M', 'a', 'r', 'k', '1'});
    markers.le32(7).le32(0).le64(1234).le64(uint64_t(-5)).le32(uint32_t(name.size())).le32(0).bytes(name);
    markers.le32(8).le32(0).le64(99).le64(480).le32(0).le32(0);
    Bytes summary;
    summary.le32(2);
    Bytes t1 = utf16({'T', 'i', 't', 'l', 'e', 0});
    summary.id("INAM").le32(uint32_t(t1.size())).bytes(t1);
    Bytes t2 = utf16({0x41, 0xE9, 0x4E2D});
    summary.id("IKEY").le32(uint32_t(t2.size())).bytes(t2);

    Bytes data;
    for (int i = 0; i < 13; ++i) data.u8(uint8_t(i));   // 3 frames and a partial one: 3 pad bytes
    Bytes chunks;
    chunks.w64Chunk(kWave64GuidFmt, w64Fmt()).w64Chunk(kWave64GuidData, data);
    chunks.w64Chunk(kWave64GuidMarker, markers).w64Chunk(kWave64GuidSummaryList, summary);
    chunks.w64Chunk(kWaveSubFormatPCM, Bytes().zeros(5));   // unknown: skipped
    Bytes file = wave64File(chunks);
    MemoryFile mem(file);
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&mem.reader)), "");
    EXPECT_TRUE(wf.isWave64);
    EXPECT_EQ(wf.dataSize, 13);
    EXPECT_EQ(wf.frameCount, 3);
    ASSERT_EQ(wf.markers.count, 2);
    EXPECT_EQ(wf.markers[0]->id, 7u);
    EXPECT_EQ(wf.markers[0]->position, 1234u);
    EXPECT_EQ(wf.markers[0]->length, 0);   // negative length
    EXPECT_EQ(str(wf.markers[0]->name), "Mark1");
    EXPECT_EQ(wf.markers[1]->length, 480);
    EXPECT_EQ(str(wf.title), "Title");
    const CString& key = wf.infoTexts.find(CString("IKEY"))->value;
    ASSERT_TRUE(key.isWide());
    ASSERT_EQ(key.length(), 3);
    EXPECT_EQ(key.charAt(1), char32_t(0xE9));
    EXPECT_EQ(key.charAt(2), char32_t(0x4E2D));
    auto s = readAll(wf);
    EXPECT_EQ(s[0][1], int16_t(0x0504) / 32768.0);
}

TEST(WaveFileRead, Wave64Utf16Texts)
{
    struct Case {
        std::vector<uint16_t> units;
        bool wide;
        std::vector<char32_t> chars;
    };
    const Case cases[] = {
        {{0x41, 0xE9, 0x4E2D}, true, {0x41, 0xE9, 0x4E2D}},
        {{0x41, 0x42}, false, {0x41, 0x42}},
        {{0xD800, 0xDC00}, true, {0xD800, 0xDC00}},
        {{0x41, 0, 0x42}, false, {0x41}},
    };
    for (const Case& c : cases) {
        Bytes summary;
        Bytes t = utf16(c.units);
        summary.le32(1).id("ICMT").le32(uint32_t(t.size() + 1)).bytes(t).u8(0x77);   // odd trailing byte
        Bytes chunks;
        chunks.w64Chunk(kWave64GuidFmt, w64Fmt()).w64Chunk(kWave64GuidData, Bytes().zeros(8));
        chunks.w64Chunk(kWave64GuidSummaryList, summary);
        CWaveFile wf;
        ASSERT_EQ(openMessage(wf, wave64File(chunks)), "");
        EXPECT_EQ(wf.comment.isWide(), c.wide);
        ASSERT_EQ(wf.comment.length(), int32_t(c.chars.size()));
        for (size_t i = 0; i < c.chars.size(); ++i) EXPECT_EQ(wf.comment.charAt(int32_t(i)), c.chars[i]);
    }
}

TEST(WaveFileRead, Wave64Errors)
{
    Bytes badForm;
    badForm.guid(kWave64GuidRiff).le64(100).guid(kWave64GuidData).zeros(60);
    CWaveFile a;
    EXPECT_EQ(openMessage(a, badForm), "Invalid WAVE64 header.");

    // A chunk size below its own header would walk backwards.
    Bytes small;
    small.w64Chunk(kWave64GuidFmt, w64Fmt()).guid(kWave64GuidData).le64(16).zeros(40);
    CWaveFile b;
    EXPECT_EQ(openMessage(b, wave64File(small)), "Invalid chunk size '16'.");

    Bytes negative;
    negative.w64Chunk(kWave64GuidFmt, w64Fmt()).guid(kWave64GuidData).le64(0xFFFFFFFFFFFFFFF0ull).zeros(40);
    CWaveFile c;
    EXPECT_EQ(openMessage(c, wave64File(negative)), "Invalid chunk size '18446744073709551600'.");

    Bytes hugeFile;
    hugeFile.guid(kWave64GuidRiff).le64(0x8000000000000010ull).guid(kWave64GuidWave);
    CWaveFile d;
    EXPECT_EQ(openMessage(d, hugeFile), "Invalid 64-bit size '9223372036854775824'.");

    // A text longer than the limit.
    Bytes summary;
    summary.le32(1).id("ICMT").le32(0x20001);
    Bytes chunks;
    chunks.w64Chunk(kWave64GuidFmt, w64Fmt()).w64Chunk(kWave64GuidData, Bytes().zeros(8));
    chunks.w64Chunk(kWave64GuidSummaryList, summary);
    CWaveFile e;
    EXPECT_EQ(openMessage(e, wave64File(chunks)), "Invalid or unsupported textual string detected (l=131073).");
}

TEST(WaveFileRead, Wave64SizesBeyondFourGigabytes)
{
    const uint64_t dataBytes = 10000000000ull;
    Bytes head;
    head.guid(kWave64GuidRiff).le64(0).guid(kWave64GuidWave).w64Chunk(kWave64GuidFmt, w64Fmt());
    head.guid(kWave64GuidData).le64(dataBytes + 24);
    const int64_t length = int64_t(head.size() + dataBytes);
    head.patchLe32(16, uint32_t(uint64_t(length)));
    head.patchLe32(20, uint32_t(uint64_t(length) >> 32));
    SparseStream s(head.b, length);
    CWaveFile wf;
    ASSERT_EQ(message(wf.openFile(&s)), "");
    EXPECT_EQ(wf.dataSize, int64_t(dataBytes));
    EXPECT_EQ(wf.frameCount, 2500000000);
    ASSERT_EQ(message(wf.setSamplePos(2499999999)), "");
    double l[2], r[2];
    double* out[] = {l, r};
    int32_t got = 0;
    ASSERT_EQ(message(wf.readSamples(out, 2, got)), "");
    EXPECT_EQ(got, 1);
}

TEST(WaveFileRead, OpenByPathReportsMissingFile)
{
    CWaveFile wf;
    EXPECT_NE(message(wf.openFile(CString("/nonexistent/dir/x.wav"))), "");
}
