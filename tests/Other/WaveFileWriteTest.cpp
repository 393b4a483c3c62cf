// The WAVE writer: exact header bytes, metadata chunks, RF64 promotion, the
// temporary file, and reading back what was written.
#include "Other/WaveFile.h"

#include "Other/WaveTestUtil.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace dax;
using namespace wavetest;
using TempDir = daxtest::TempFolder;

namespace {

// Reads the file byte for byte, in binary mode so that nothing is translated. A path that cannot
// be opened gives an empty vector rather than an error.
std::vector<uint8_t> load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes, lowest first, without a range check, so at + 4 must not pass the end. Each
// byte is widened to unsigned before its shift, which keeps a top byte of 0x80 or more from
// overflowing a signed int.
uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Chunk names are four raw characters with no terminator, so the range is cut by length. The
// caller makes sure that four bytes remain.
std::string id(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + long(at), b.begin() + long(at) + 4); }

// Has to run before createFile, which checks these fields against each other. The block align is
// derived here: 2 channels of 24 bits give 2 * 24 / 8 = 6 bytes a frame. A test that wants a
// mismatch changes the field afterwards.
void setFormat(CWaveFile& wf, int32_t channels, int32_t physical, int32_t real, bool isFloat, double rate,
               uint64_t mask = 0)
{
    wf.channelCount = channels;
    wf.physicalBits = physical;
    wf.realBits = real;
    wf.isFloat = isFloat;
    wf.sampleRate = rate;
    wf.blockAlign = channels * physical / 8;
    wf.channelMask = mask;
}

// The first channel sets the frame count for the whole call, so there must be at least one channel
// and the others must be no shorter. The pointers refer to the caller's vectors and are needed
// just for this call.
ErrorChain* writeFrames(CWaveFile& wf, const std::vector<std::vector<double>>& channels)
{
    std::vector<const double*> ptrs;
    for (const auto& c : channels) ptrs.push_back(c.data());
    return wf.writeSamples(ptrs.data(), int32_t(channels[0].size()));
}

// Finds a top-level chunk after the 12-byte RIFF header; npos when absent.
size_t findChunk(const std::vector<uint8_t>& b, const char* name)
{
    size_t at = 12;
    // Eight bytes must be left for a name and a size before either is read, so a short tail ends
    // the walk.
    while (at + 8 <= b.size()) {
        if (id(b, at) == name) return at;
        // Steps over the 8-byte chunk header, the payload and the pad byte that follows an odd
        // size, which the size field leaves out. A size of 3 moves on by 8 + 3 + 1 = 12.
        at += 8 + le32(b, at + 4) + (le32(b, at + 4) & 1);
    }
    return std::string::npos;
}

} // namespace

TEST(WaveFileWrite, SixteenBitStereoHeaderBytes)
{
    TempDir dir;
    CWaveFile wf;
    setFormat(wf, 2, 16, 16, false, 44100);
    // An empty message stands for success, and a failed assert prints the error text itself.
    ASSERT_EQ(message(wf.createFile(CString((dir / "a.wav").c_str()))), "");
    ASSERT_EQ(message(writeFrames(wf, {{0, 0.5, -0.5}, {0, 0.25, -0.25}})), "");
    ASSERT_EQ(message(wf.finishFile()), "");

    const std::vector<uint8_t> b = load(dir / "a.wav");
    Bytes expect;
    // The RIFF size leaves out its own 8-byte header, hence the file size less 8. The 28 bytes of
    // junk hold the place that the ds64 chunk takes in the RF64 test, so a file that outgrows
    // 32-bit sizes needs no data moved.
    expect.id("RIFF").le32(uint32_t(b.size() - 8)).id("WAVE").id("junk").le32(28).zeros(28);
    // Two 16-bit channels make a block align of 4, and 44100 * 4 = 176400 bytes a second.
    expect.id("fmt ").le32(16).le16(1).le16(2).le32(44100).le32(176400).le16(4).le16(16);
    expect.id("data").le32(12);
    // The header is 80 bytes: 12 for RIFF, 36 for junk, 24 for the format chunk and 8 for the data
    // header. Just the 12 sample bytes may follow, so an extra chunk fails here too.
    ASSERT_EQ(b.size(), expect.size() + 12);
    EXPECT_TRUE(std::equal(expect.b.begin(), expect.b.end(), b.begin()));
    EXPECT_EQ(findChunk(b, "LIST"), std::string::npos);
    EXPECT_EQ(findChunk(b, "cue "), std::string::npos);
    EXPECT_EQ(findChunk(b, "smpl"), std::string::npos);

    // Dithered values stay within one step of the exact ones.
    const int16_t* s = reinterpret_cast<const int16_t*>(b.data() + expect.size());
    // Frames are interleaved, left then right: 0.5 * 32768 = 16384 is followed by 0.25 * 32768 =
    // 8192.
    const int exact[] = {0, 0, 16384, 8192, -16384, -8192};
    for (int i = 0; i < 6; ++i) EXPECT_LE(std::abs(s[i] - exact[i]), 1) << i;
}

TEST(WaveFileWrite, EightBitOddDataGetsAPadByte)
{
    TempDir dir;
    CWaveFile wf;
    setFormat(wf, 1, 8, 8, false, 8000);
    ASSERT_EQ(message(wf.createFile(CString((dir / "a.wav").c_str()))), "");
    ASSERT_EQ(message(writeFrames(wf, {{0.0, 0.0, 0.0}})), "");
    // Set after the samples went in and still found in the file, so texts are gathered when the
    // file is finished. It also puts a chunk behind the data, whose position shows whether the pad
    // byte was written.
    wf.title = "T";
    ASSERT_EQ(message(wf.finishFile()), "");
    const std::vector<uint8_t> b = load(dir / "a.wav");
    const size_t data = findChunk(b, "data");
    ASSERT_NE(data, std::string::npos);
    // The size names the 3 real bytes and leaves out the pad.
    EXPECT_EQ(le32(b, data + 4), 3u);
    for (int i = 0; i < 3; ++i) {
        // Silence is 128 in unsigned 8-bit samples, and dither may move it one step either way.
        EXPECT_GE(b[data + 8 + i], 127);
        EXPECT_LE(b[data + 8 + i], 129);
    }
    EXPECT_EQ(b[data + 11], 0);
    // The next chunk starts on an even offset: 8 header bytes, 3 samples and 1 pad make 12.
    EXPECT_EQ(id(b, data + 12), "LIST");
    // Unlike the data size, the RIFF size does count the pad byte.
    EXPECT_EQ(le32(b, 4), b.size() - 8);
}

TEST(WaveFileWrite, ExtensibleFormatChunk)
{
    TempDir dir;
    CWaveFile wf;
    // A container wider than its valid bits, together with a channel mask, needs more than the
    // 16-byte format chunk can say.
    setFormat(wf, 2, 32, 24, false, 48000, 3);
    ASSERT_EQ(message(wf.createFile(CString((dir / "a.wav").c_str()))), "");
    ASSERT_EQ(message(writeFrames(wf, {{0.5}, {-0.5}})), "");
    ASSERT_EQ(message(wf.finishFile()), "");
    const std::vector<uint8_t> b = load(dir / "a.wav");
    Bytes fmt;
    // Bits per sample holds the 32-bit container, valid bits the 24.
    fmt.id("fmt ").le32(40).le16(0xFFFE).le16(2).le32(48000).le32(384000).le16(8).le16(32);
    // The extension is 22 bytes: 2 for the valid bits, 4 for the mask and 16 for the GUID. With
    // the 16 basic bytes and the 2-byte extension size this makes the 40 above.
    fmt.le16(22).le16(24).le32(3).guid(kWaveSubFormatPCM);
    // The format chunk starts at 48, behind the 12-byte RIFF header and the 36-byte junk chunk.
    EXPECT_TRUE(std::equal(fmt.b.begin(), fmt.b.end(), b.begin() + 48));

    CWaveFile back;
    ASSERT_EQ(message(back.openFile(CString((dir / "a.wav").c_str()))), "");
    EXPECT_EQ(back.physicalBits, 32);
    EXPECT_EQ(back.realBits, 24);
    EXPECT_EQ(back.channelMask, 3u);
    double l, r;
    double* out[] = {&l, &r};
    int32_t got = 0;
    ASSERT_EQ(message(back.readSamples(out, 1, got)), "");
    EXPECT_NEAR(l, 0.5, 2.0 / 8388608);
    EXPECT_NEAR(r, -0.5, 2.0 / 8388608);
    // 24 valid bits sit in the top of the 32-bit container.
    EXPECT_EQ(std::fmod(l * 2147483648.0, 256.0), 0.0);
}

TEST(WaveFileWrite, FullBuffersAndRoundTripOfEveryFormat)
{
    struct Case {
        int32_t physical, real;
        bool isFloat;
        double tolerance;
    };
    // Integer tolerances are 1.5 steps, one for dither and a half for rounding; 20 valid bits have
    // a step of 1 / 524288 although the container has 24. The 64-bit float case must come back bit
    // for bit in value, hence 0.
    const Case cases[] = {
        {8, 8, false, 1.5 / 128}, {16, 16, false, 1.5 / 32768}, {24, 24, false, 1.5 / 8388608},
        {32, 32, false, 1e-9},    {24, 20, false, 1.5 / 524288}, {32, 32, true, 1e-7},
        {64, 64, true, 0},
    };
    for (const Case& c : cases) {
        // A new folder for each format keeps one case from reading the file of the case before.
        TempDir dir;
        CWaveFile wf;
        setFormat(wf, 2, c.physical, c.real, c.isFloat, 48000);
        ASSERT_EQ(message(wf.createFile(CString((dir / "a.wav").c_str()))), "");
        std::vector<std::vector<double>> in(2, std::vector<double>(20000));
        for (int i = 0; i < 20000; ++i) {
            // Peaks stay below full scale so that clipping adds nothing to the error. The channels
            // carry different curves, so swapped channels would exceed the tolerance.
            in[0][size_t(i)] = 0.9 * std::sin(i * 0.01);
            in[1][size_t(i)] = -0.7 * std::cos(i * 0.003);
        }
        ASSERT_EQ(message(writeFrames(wf, in)), "");
        // One full buffer went out; the rest waits for finishFile.
        EXPECT_EQ(wf.nextFrame, 16384);
        // 3616 frames are still in memory here. The frame count read back below is 20000 only if
        // finishFile writes them out before it settles the sizes.
        EXPECT_EQ(wf.usedFrames, 20000 - 16384);
        ASSERT_EQ(message(wf.finishFile()), "");

        CWaveFile back;
        ASSERT_EQ(message(back.openFile(CString((dir / "a.wav").c_str()))), "");
        ASSERT_EQ(back.frameCount, 20000);
        std::vector<std::vector<double>> out(2, std::vector<double>(20000));
        double* ptrs[] = {out[0].data(), out[1].data()};
        int32_t got = 0;
        ASSERT_EQ(message(back.readSamples(ptrs, 20000, got)), "");
        ASSERT_EQ(got, 20000);
        double worst = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 20000; ++i) worst = std::max(worst, std::fabs(out[size_t(ch)][size_t(i)] - in[size_t(ch)][size_t(i)]));
        EXPECT_LE(worst, c.tolerance) << c.physical << "/" << c.real << (c.isFloat ? " float" : "");
    }
}

TEST(WaveFileWrite, MarkersLabelsAndRegions)
{
    TempDir dir;
    CWaveFile wf;
    setFormat(wf, 1, 16, 16, false, 48000);
    // Markers may be added before the file is created. They are held in memory and laid out when
    // the file is finished.
    WaveMarker* a = wf.addMarker();
    a->id = 1;
    a->position = 5;
    // The number is the text "data" as a little-endian word: its bytes in the file are 64 61 74 61
    // in hex.
    a->chunkId = 0x61746164;
    // Counted in frames here but in bytes in the file: 2 frames of 2 bytes become the 4 in the
    // expected cue entry.
    a->start = 2;
    a->name = "Hello";   // five characters: labl size 10, no pad
    WaveMarker* b = wf.addMarker();
    b->id = 2;
    b->position = 500;   // beyond the written frames
    b->chunkId = 0x61746164;
    b->length = 3;
    b->name = "Four";    // four characters: labl size 9 and a pad byte
    ASSERT_EQ(message(wf.createFile(CString((dir / "a.wav").c_str()))), "");
    ASSERT_EQ(message(writeFrames(wf, {std::vector<double>(10, 0.0)})), "");
    ASSERT_EQ(message(wf.finishFile()), "");

    const std::vector<uint8_t> f = load(dir / "a.wav");
    const size_t cue = findChunk(f, "cue ");
    ASSERT_NE(cue, std::string::npos);
    Bytes expectCue;
    // The size is 4 bytes for the count plus 24 for each of the two entries.
    expectCue.id("cue ").le32(52).le32(2);
    expectCue.le32(1).le32(5).id("data").le32(0).le32(4).le32(0);
    // Position 500 is held to the last of the 10 frames, index 9.
    expectCue.le32(2).le32(9).id("data").le32(0).le32(0).le32(0);
    EXPECT_TRUE(std::equal(expectCue.b.begin(), expectCue.b.end(), f.begin() + long(cue)));
    const size_t list = findChunk(f, "LIST");
    Bytes adtl;
    // The parts are the list type (4), the ltxt chunk (8 + 20) and two labl chunks of 18 each. The
    // second labl is 8 + 9 and a pad byte, which the list size counts although the labl size does
    // not.
    adtl.id("LIST").le32(4 + 28 + 18 + 18).id("adtl");
    // Of the two markers just the second has a length, so there is one ltxt, and it comes ahead of
    // the labels.
    adtl.id("ltxt").le32(20).le32(2).le32(3).id("rgn ").zeros(8);
    adtl.id("labl").le32(10).le32(1).text("Hello").u8(0);
    // The first zero ends the text and is part of the 9; the second is the pad.
    adtl.id("labl").le32(9).le32(2).text("Four").u8(0).u8(0);
    EXPECT_TRUE(std::equal(adtl.b.begin(), adtl.b.end(), f.begin() + long(list)));

    CWaveFile back;
    ASSERT_EQ(message(back.openFile(CString((dir / "a.wav").c_str()))), "");
    ASSERT_EQ(back.markers.count, 2);
    EXPECT_EQ(str(back.markers[0]->name), "Hello");
    // The reader undoes the conversion to bytes: 4 / 2 gives frame 2 again.
    EXPECT_EQ(back.markers[0]->start, 2);
    EXPECT_EQ(back.markers[1]->length, 3);
    // The held position is what comes back, since 500 was not stored.
    EXPECT_EQ(back.markers[1]->position, 9u);
}

TEST(WaveFileWrite, PlainMarkersWriteNoRegionText)
{
    TempDir dir;
    CWaveFile wf;
    setFormat(wf, 1, 16, 16, false, 48000);
    // No name, no length: the marker has an id and nothing else set.
    wf.addMarker()->id = 4;
    ASSERT_EQ(message(wf.createFile(CString((dir / "a.wav").c_str()))), "");
    ASSERT_EQ(message(writeFrames(wf, {std::vector<double>(4, 0.0)})), "");
    ASSERT_EQ(message(wf.finishFile()), "");
    const std::vector<uint8_t> f = load(dir / "a.wav");
    const size_t list = findChunk(f, "LIST");
    Bytes adtl;
    // An empty name still gets a label of 4 id bytes and the terminator, size 5, plus a pad. That
    // takes 14 bytes, and with no length there is no ltxt chunk before it.
    adtl.id("LIST").le32(4 + 14).id("adtl").id("labl").le32(5).le32(4).u8(0).u8(0);
    EXPECT_TRUE(std::equal(adtl.b.begin(), adtl.b.end(), f.begin() + long(list)));
}

TEST(WaveFileWrite, InfoTextsInOrderAndWideTextsAsUtf8)
{
    TempDir dir;
    CWaveFile wf;
    setFormat(wf, 1, 16, 16, false, 48000);
    wf.title = "Song";
    wf.author = "Me";
    CString wide = "caf";
    // The string is widened before a character beyond 8 bits goes in. The appended "e" merely
    // gives index 3 a character to replace.
    strWiden(wide, wide.length());
    wide += CString("e");
    wide.setCharAt(3, 0x20AC);   // "caf" and the euro sign, held in 32-bit characters
    wf.copyright = wide;
    wf.software = "tool";
    // Inserted with ICRD ahead of IART, while the file is expected to have IART first, so the
    // order of insertion does not carry over.
    wf.infoTexts.findOrInsert(CString("ICRD"))->value = "2024";
    wf.infoTexts.findOrInsert(CString("IART"))->value = "Artist";
    ASSERT_EQ(message(wf.createFile(CString((dir / "a.wav").c_str()))), "");
    // No samples were written at all; an empty file still finishes and keeps its texts.
    ASSERT_EQ(message(wf.finishFile()), "");

    const std::vector<uint8_t> f = load(dir / "a.wav");
    Bytes info;
    info.id("INFO");
    info.id("INAM").le32(5).text("Song").u8(0).u8(0);
    info.id("IENG").le32(3).text("Me").u8(0).u8(0);
    // The size counts UTF-8 bytes, not characters: 3 letters, 3 bytes for the euro sign and the
    // terminator make 7.
    info.id("ICOP").le32(7).text("caf\xE2\x82\xAC").u8(0).u8(0);
    info.id("ISFT").le32(5).text("tool").u8(0).u8(0);
    info.id("IART").le32(7).text("Artist").u8(0).u8(0);
    info.id("ICRD").le32(5).text("2024").u8(0).u8(0);
    const size_t list = findChunk(f, "LIST");
    ASSERT_NE(list, std::string::npos);
    // The list size covers the INFO type, the entries and their pad bytes, but not the 8 header
    // bytes skipped in the next check.
    EXPECT_EQ(le32(f, list + 4), info.size());
    EXPECT_TRUE(std::equal(info.b.begin(), info.b.end(), f.begin() + long(list) + 8));
}

TEST(WaveFileWrite, SamplerAndBroadcastChunks)
{
    TempDir dir;
    CWaveFile wf;
    setFormat(wf, 2, 24, 24, false, 48000);
    wf.software = "Varnelle";
    wf.samplerInfo = new WaveSamplerInfo;
    wf.samplerInfo->midiUnityNote = 60;
    wf.samplerInfo->loops.resize(1);
    wf.samplerInfo->loops[0].start = 2;
    wf.samplerInfo->loops[0].end = 1000;   // beyond the frames: held to the last one
    // Three bytes make the sampler chunk odd in size, which the check on the file length below
    // depends on.
    wf.samplerInfo->samplerData.resize(3);
    wf.broadcastInfo = new WaveBroadcastInfo;
    wf.broadcastInfo->description = "Desc";
    wf.broadcastInfo->originator = std::string(40, 'o').c_str();   // cut to 32
    // Has bits in both halves, so that swapped 32-bit words would show: low word 2, high word 1.
    wf.broadcastInfo->timeReference = 0x100000002ull;
    ASSERT_EQ(message(wf.createFile(CString((dir / "a.wav").c_str()))), "");
    ASSERT_EQ(message(writeFrames(wf, {std::vector<double>(8, 0.0), std::vector<double>(8, 0.0)})), "");
    ASSERT_EQ(message(wf.finishFile()), "");

    const std::vector<uint8_t> f = load(dir / "a.wav");
    // The test sets no coding history. The writer builds this line from the sample format and the
    // software text.
    const std::string history = "A=PCM,F=48000,W=24,M=stereo,T=Varnelle\r\n";
    const size_t bext = findChunk(f, "bext");
    // The broadcast chunk sits straight after the junk chunk, ahead of the format chunk, so its
    // payload starts at 48 + 8 = 56.
    ASSERT_EQ(bext, 48u);
    // 602 bytes of fixed fields come first, then the history at its own length, here 40 bytes.
    EXPECT_EQ(le32(f, bext + 4), 602 + history.size());
    EXPECT_EQ(std::string(f.begin() + 56, f.begin() + 60), "Desc");
    EXPECT_EQ(f[56 + 4], 0);
    // The description field takes 256 bytes whatever its text, so the originator starts there; its
    // 32 bytes may be filled with no terminator.
    EXPECT_EQ(std::string(f.begin() + 56 + 256, f.begin() + 56 + 288), std::string(32, 'o'));
    EXPECT_EQ(le32(f, 56 + 338), 2u);
    EXPECT_EQ(le32(f, 56 + 342), 1u);
    EXPECT_EQ(f[56 + 346], 1);   // version
    EXPECT_EQ(std::string(f.begin() + 56 + 602, f.begin() + 56 + 602 + long(history.size())), history);
    // 602 + 40 is even, so the format chunk follows without a pad byte.
    EXPECT_EQ(findChunk(f, "fmt "), 56 + 602 + history.size());

    const size_t smpl = findChunk(f, "smpl");
    ASSERT_NE(smpl, std::string::npos);
    // 36 fixed bytes, 24 for the one loop and 3 of sampler data, 63 in total.
    EXPECT_EQ(le32(f, smpl + 4), 36u + 24 + 3);
    EXPECT_EQ(le32(f, smpl + 8 + 12), 60u);
    EXPECT_EQ(le32(f, smpl + 8 + 28), 1u);
    EXPECT_EQ(le32(f, smpl + 8 + 32), 3u);
    EXPECT_EQ(le32(f, smpl + 8 + 36 + 8), 2u);
    // With 8 frames the last index is 7, which replaces the 1000.
    EXPECT_EQ(le32(f, smpl + 8 + 36 + 12), 7u);
    EXPECT_EQ(f.size(), smpl + 8 + 63 + 1);   // the odd sampler data is padded

    CWaveFile back;
    ASSERT_EQ(message(back.openFile(CString((dir / "a.wav").c_str()))), "");
    ASSERT_NE(back.broadcastInfo, nullptr);
    EXPECT_EQ(str(back.broadcastInfo->codingHistory), history);
    EXPECT_EQ(back.broadcastInfo->version, 1);
    ASSERT_NE(back.samplerInfo, nullptr);
    EXPECT_EQ(back.samplerInfo->loops[0].end, 7u);
}

namespace {

// Exposes the size fix-up so that the promotion to RF64 can be seen without
// writing 4 GB.
class PromotingWaveFile : public CWaveFile {
public:
    using CWaveFile::fileWriter;
    using CWaveFile::flushFrameBuffer;
    using CWaveFile::tempPath;
    using CWaveFile::writeFinalSizes;
};

} // namespace

TEST(WaveFileWrite, PromotionToRF64)
{
    TempDir dir;
    PromotingWaveFile wf;
    setFormat(wf, 2, 16, 16, false, 48000);
    ASSERT_EQ(message(wf.createFile(CString((dir / "a.wav").c_str()))), "");
    ASSERT_EQ(message(writeFrames(wf, {{0, 0}, {0, 0}})), "");
    // Sends the two buffered frames to the file first. finishFile is not used, as the test needs
    // to hand in sizes of its own.
    ASSERT_EQ(message(wf.flushFrameBuffer()), "");
    // Both sizes pass the 32-bit limit of 4294967295: the file at 5000000000 and the data at
    // 1200000000 * 4 = 4800000000 bytes.
    const int64_t fileSize = 5000000000ll, frames = 1200000000ll;
    ASSERT_EQ(message(wf.writeFinalSizes(fileSize, frames)), "");
    ASSERT_EQ(message(wf.fileWriter.close()), "");
    // Without finishFile nothing was renamed, so the result is still under the temporary name.
    const std::vector<uint8_t> f = load(wf.tempPath.c_str());
    Bytes expect;
    // ds64 has the same 28-byte size as the junk it replaces: three 64-bit numbers and an empty
    // 32-bit table count. The offsets behind it stay put.
    expect.id("RF64").le32(0xFFFFFFFFu).id("WAVE").id("ds64").le32(28);
    expect.le64(uint64_t(fileSize - 8)).le64(uint64_t(frames * 4)).le64(uint64_t(frames)).le32(0);
    EXPECT_TRUE(std::equal(expect.b.begin(), expect.b.end(), f.begin()));
    EXPECT_EQ(id(f, 72), "data");
    // All ones in the 32-bit field sends a reader to the ds64 chunk for the true size.
    EXPECT_EQ(le32(f, 76), 0xFFFFFFFFu);
}

TEST(WaveFileWrite, CopiedMarkersFollowTheSampleRate)
{
    CWaveFile src;
    src.sampleRate = 48000;
    WaveMarker* m = src.addMarker();
    m->position = 1001;
    m->start = 3;
    m->offset = 7;
    m->length = 4801;
    m->name = "m";
    src.samplerInfo = new WaveSamplerInfo;
    src.samplerInfo->loops.resize(1);
    src.samplerInfo->loops[0].start = 10;
    src.samplerInfo->loops[0].end = 21;
    src.broadcastInfo = new WaveBroadcastInfo;
    src.broadcastInfo->timeReference = 480000;

    CWaveFile doubled;
    // The target's rate must be set before the copy, because the ratio of the two rates scales the
    // positions. No file is opened for this.
    doubled.sampleRate = 96000;
    doubled.copyMarkers(src);
    ASSERT_EQ(doubled.markers.count, 1);
    EXPECT_EQ(doubled.markers[0]->position, 2002u);
    // Every frame count of the marker scales by 2, not just its position.
    EXPECT_EQ(doubled.markers[0]->start, 6);
    EXPECT_EQ(doubled.markers[0]->offset, 14);
    EXPECT_EQ(doubled.markers[0]->length, 9602);
    EXPECT_EQ(str(doubled.markers[0]->name), "m");
    EXPECT_EQ(doubled.samplerInfo->loops[0].end, 42u);
    // 480000 frames at 48000 are 10 seconds, and so are 960000 at 96000.
    EXPECT_EQ(doubled.broadcastInfo->timeReference, 960000u);

    // 48000 to 44100: x 0.91875, rounded half away from zero.
    src.markers[0]->position = 1000;   // 918.75 -> 919
    src.markers[0]->start = 2;         // 1.8375 -> 2
    CWaveFile lower;
    lower.sampleRate = 44100;
    lower.copyMarkers(src);
    EXPECT_EQ(lower.markers[0]->position, 919u);
    EXPECT_EQ(lower.markers[0]->start, 2);
    // The copy is deep.
    src.markers[0]->name = "changed";
    EXPECT_EQ(str(lower.markers[0]->name), "m");

    CWaveFile texts;
    src.title = "T";
    src.infoTexts.findOrInsert(CString("IART"))->value = "A";
    // Texts have a copy call of their own and need no sample rate.
    texts.copyTexts(src);
    EXPECT_EQ(str(texts.title), "T");
    EXPECT_EQ(str(texts.infoTexts.find(CString("IART"))->value), "A");
}

TEST(WaveFileWrite, TheTargetAppearsOnlyWhenComplete)
{
    TempDir dir;
    const std::string target = (dir / "out.wav");
    {
        // The inner scope closes the stream, so all 16 bytes are on disk before the writer starts.
        std::ofstream old(target);
        old << "previous content";
    }
    {
        CWaveFile wf;
        setFormat(wf, 1, 16, 16, false, 48000);
        ASSERT_EQ(message(wf.createFile(CString(target.c_str()))), "");
        ASSERT_EQ(message(writeFrames(wf, {std::vector<double>(100, 0.1)})), "");
        // Mid-way, the caller's file is untouched and the work lies beside it.
        EXPECT_EQ(load(target).size(), 16u);
        // The old target and the temporary file.
        EXPECT_EQ(dir.entries().size(), 2u);
        // Destroyed without finishing: the temporary file goes, the old one stays.
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.wav"});
    EXPECT_EQ(load(target).size(), 16u);

    CWaveFile wf;
    setFormat(wf, 1, 16, 16, false, 48000);
    ASSERT_EQ(message(wf.createFile(CString(target.c_str()))), "");
    ASSERT_EQ(message(writeFrames(wf, {std::vector<double>(100, 0.1)})), "");
    ASSERT_EQ(message(wf.finishFile()), "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.wav"});
    // 80 header bytes and 100 frames of 2 bytes: the new content has replaced the old 16 bytes.
    EXPECT_EQ(load(target).size(), 80u + 200u);
}

TEST(WaveFileWrite, AFailedFinishLeavesNoFile)
{
    TempDir dir;
    // The target is a folder that holds a file: renaming over it fails.
    const std::string target = (dir / "busy");
    mkdir(target.c_str(), 0755);
    {
        std::ofstream inner(target + "/keep");
        inner << "x";
    }
    CWaveFile wf;
    setFormat(wf, 1, 16, 16, false, 48000);
    // Creating succeeds although the target is a folder, since work starts in a temporary file.
    // The clash comes out at the rename.
    ASSERT_EQ(message(wf.createFile(CString(target.c_str()))), "");
    ASSERT_EQ(message(writeFrames(wf, {std::vector<double>(10, 0.0)})), "");
    const std::string error = message(wf.finishFile());
    // rfind from position 0 tests for a prefix; the rest of the message depends on the temporary
    // path.
    EXPECT_EQ(error.rfind("Unable to rename '", 0), 0u) << error;
    // The folder is the one entry left, so the failed finish removed its temporary file.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"busy"});
    EXPECT_EQ(load(target + "/keep").size(), 1u);
    // Nothing more to finish.
    EXPECT_EQ(message(wf.finishFile()), "No audio file is being written.");
}

TEST(WaveFileWrite, RefusesWhatItCannotLayOut)
{
    TempDir dir;
    CWaveFile a;
    setFormat(a, 2, 16, 16, false, 48000);
    // Two channels of 16 bits need 4 bytes a frame.
    a.blockAlign = 2;   // too small for two 16-bit channels
    EXPECT_EQ(message(a.createFile(CString((dir / "a.wav").c_str()))),
              "Unsupported output format (channels 2, bits 16 of 16, block align 2).");
    CWaveFile b;
    // A float sample has to use its whole container, so 24 of 32 bits is refused.
    setFormat(b, 1, 32, 24, true, 48000);
    EXPECT_NE(message(b.createFile(CString((dir / "b.wav").c_str()))), "");
    // Neither refusal left a temporary file behind.
    EXPECT_TRUE(dir.entries().empty());

    CWaveFile c;
    const double* none[] = {nullptr};
    // The missing file must be noticed before the null channel is read. With 0 frames there is
    // nothing to write, and the call succeeds even with no file.
    EXPECT_EQ(message(c.writeSamples(none, 5)), "No audio file is being written.");
    EXPECT_EQ(message(c.writeSamples(none, 0)), "");
    EXPECT_EQ(message(c.finishFile()), "No audio file is being written.");

    CWaveFile d;
    setFormat(d, 1, 16, 16, false, 48000);
    EXPECT_NE(message(d.createFile(CString("/nonexistent-dir/x.wav"))), "");
}

TEST(WaveFileWrite, CloseEmptiesTheMetadata)
{
    TempDir dir;
    CWaveFile wf;
    setFormat(wf, 1, 16, 16, false, 48000);
    wf.title = "T";
    wf.addMarker()->id = 3;
    wf.infoTexts.findOrInsert(CString("IART"))->value = "A";
    ASSERT_EQ(message(wf.createFile(CString((dir / "a.wav").c_str()))), "");
    ASSERT_EQ(message(wf.finishFile()), "");
    ASSERT_EQ(message(wf.openFile(CString((dir / "a.wav").c_str()))), "");
    // The same object wrote this marker and read it back. A count of 1 shows that opening does not
    // add to what was held before.
    EXPECT_EQ(wf.markers.count, 1);
    EXPECT_EQ(message(wf.close()), "");
    EXPECT_TRUE(wf.title.isEmpty());
    EXPECT_EQ(wf.markers.count, 0);
    EXPECT_EQ(wf.infoTexts.count(), 0);
    EXPECT_EQ(wf.samplerInfo, nullptr);
}
