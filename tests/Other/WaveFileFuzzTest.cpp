// Thousands of truncated and mutated files fed to the readers: every one must
// either open and read inside its bytes or fail with an error chain. Run under
// the sanitizer build, any read outside a buffer or overflow shows up.
#include "Other/WaveFile.h"

#include "Other/WaveTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace dax;
using namespace wavetest;

namespace {

Bytes pcm(size_t bytes)
{
    Bytes b;
    for (size_t i = 0; i < bytes; ++i) b.u8(uint8_t(i * 37 + 11));
    return b;
}

Bytes utf16(const std::string& s)
{
    Bytes b;
    for (char c : s) b.le16(uint8_t(c));
    b.le16(0x4E2D);
    return b;
}

std::vector<Bytes> seeds()
{
    std::vector<Bytes> out;

    // WAVE with every chunk the reader knows, some after the data.
    Bytes cue;
    cue.le32(2).le32(1).le32(3).id("data").le32(0).le32(8).le32(4);
    cue.le32(2).le32(5).id("data").le32(0).le32(16).le32(0);
    Bytes adtl;
    adtl.id("adtl").chunk("labl", Bytes().le32(1).text("one").u8(0)).chunk("ltxt", Bytes().le32(2).le32(9).id("rgn ").zeros(8));
    Bytes info;
    info.id("INFO").chunk("INAM", Bytes().text("Name").u8(0)).chunk("IART", Bytes().text("Art").u8(0));
    Bytes smpl;
    smpl.le32(0).le32(0).le32(20833).le32(60).le32(0).le32(0).le32(0).le32(1).le32(3);
    smpl.le32(0).le32(0).le32(1).le32(5).le32(0).le32(0).u8(1).u8(2).u8(3);
    Bytes bext;
    bext.text("desc").zeros(598).text("A=PCM\r\n");
    Bytes wave;
    wave.chunk("bext", bext).chunk("fmt ", extensibleFmtBody(2, 48000, 6, 24, 24, 3, kWaveSubFormatPCM));
    wave.chunk("data", pcm(6 * 9)).chunk("cue ", cue).chunk("LIST", adtl).chunk("LIST", info).chunk("smpl", smpl);
    out.push_back(riffWave(wave));

    // Plain 8-bit and 64-bit float WAVE.
    out.push_back(riffWave(Bytes().chunk("fmt ", fmtBody(1, 1, 8000, 1, 8)).chunk("data", pcm(33))));
    out.push_back(riffWave(Bytes().chunk("fmt ", fmtBody(3, 2, 8000, 16, 64)).chunk("data", Bytes().zeros(64))));

    // RF64 with deferred sizes.
    Bytes rf;
    rf.chunk("ds64", Bytes().le64(4 + 36 + 24 + 8 + 40).le64(40).le64(10).le32(0));
    rf.chunk("fmt ", fmtBody(1, 2, 44100, 4, 16)).id("data").le32(0xFFFFFFFFu).bytes(pcm(40));
    Bytes rf64 = riffWave(rf, "RF64");
    rf64.patchLe32(4, 0xFFFFFFFFu);
    out.push_back(rf64);

    // Wave64 with markers, texts and an unaligned chunk.
    Bytes markers;
    Bytes name = utf16("mark");
    markers.le32(1).le32(1).le32(0).le64(4).le64(2).le32(uint32_t(name.size())).le32(0).bytes(name);
    Bytes summary;
    Bytes text = utf16("title");
    summary.le32(1).id("INAM").le32(uint32_t(text.size())).bytes(text);
    Bytes w64;
    w64.w64Chunk(kWave64GuidFmt, fmtBody(1, 2, 48000, 4, 16)).w64Chunk(kWave64GuidData, pcm(43));
    w64.w64Chunk(kWave64GuidMarker, markers).w64Chunk(kWave64GuidSummaryList, summary);
    w64.w64Chunk(kWave64GuidBext, bext);
    out.push_back(wave64File(w64));

    // AIFF and AIFC.
    Bytes aiff;
    aiff.aiffChunk("NAME", Bytes().text("Song")).aiffChunk("COMM", commBody(2, 5, 16, kRate44100));
    aiff.aiffChunk("SSND", Bytes().be32(2).be32(0).zeros(2).bytes(pcm(20))).aiffChunk("ANNO", Bytes().text("note!"));
    out.push_back(aiffFile(aiff));
    Bytes aifc;
    aifc.aiffChunk("COMM", commBody(1, 4, 32, kRate96000, "fl32")).aiffChunk("SSND", Bytes().be32(0).be32(0).bytes(pcm(16)));
    out.push_back(aiffFile(aifc, "AIFC"));
    Bytes sowt;
    sowt.aiffChunk("COMM", commBody(3, 4, 24, kRate44100, "sowt")).aiffChunk("SSND", Bytes().be32(0).be32(0).bytes(pcm(36)));
    out.push_back(aiffFile(sowt, "AIFC"));
    return out;
}

// Opens the bytes and, when that works, reads and positions through them.
// Returns true when the file opened.
bool exercise(const std::vector<uint8_t>& bytes)
{
    CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    CWaveFile wf;
    if (ErrorChain* e = wf.openFile(&reader)) {
        freeErrorChain(e);
        return false;
    }
    // What opened lies inside the bytes.
    EXPECT_GE(wf.frameCount, 0);
    EXPECT_GE(wf.dataStart, 0);
    EXPECT_LE(wf.dataStart + wf.frameCount * wf.blockAlign, int64_t(bytes.size()));
    EXPECT_GE(wf.channelCount, 1);
    EXPECT_LE(wf.channelCount, 256);

    std::vector<std::vector<double>> buf(size_t(wf.channelCount), std::vector<double>(7));
    std::vector<double*> out;
    for (auto& b : buf) out.push_back(b.data());
    int64_t total = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        int32_t got = 0;
        ErrorChain* e = wf.readSamples(out.data(), 7, got);
        EXPECT_EQ(e, nullptr);
        freeErrorChain(e);
        if (got <= 0) break;
        total += got;
    }
    EXPECT_EQ(total, wf.frameCount);
    int32_t n = 0;
    freeErrorChain(wf.setSamplePos(wf.frameCount / 2));
    freeErrorChain(wf.skipSamples(3, n));
    freeErrorChain(wf.readSamples(out.data(), 7, n));
    freeErrorChain(wf.readSamples(out.data(), -4, n));
    freeErrorChain(wf.skipSamples(-4, n));
    return true;
}

void mutate(std::vector<uint8_t>& b, std::mt19937& rng)
{
    static const uint32_t extremes[] = {0, 1, 2, 7, 8, 23, 24, 25, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu,
                                        0xFFFFFFF0u, 0x20001, 0x100001, 8193};
    const int count = 1 + int(rng() % 4);
    for (int i = 0; i < count && !b.empty(); ++i) {
        const size_t at = rng() % b.size();
        switch (rng() % 5) {
        case 0: b[at] = uint8_t(rng()); break;
        case 1:
            if (at + 4 <= b.size()) {
                const uint32_t v = extremes[rng() % (sizeof extremes / sizeof extremes[0])];
                for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
            }
            break;
        case 2:
            if (at + 8 <= b.size())
                for (int k = 0; k < 8; ++k) b[at + size_t(k)] = (rng() & 1) ? 0xFF : uint8_t(rng());
            break;
        case 3: b.resize(at); break;
        default: {
            // Repeat a slice: chunks appear twice or overlap.
            const size_t len = std::min<size_t>(rng() % 64, b.size() - at);
            std::vector<uint8_t> slice(b.begin() + long(at), b.begin() + long(at + len));
            b.insert(b.begin() + long(rng() % (b.size() + 1)), slice.begin(), slice.end());
            break;
        }
        }
    }
}

} // namespace

TEST(WaveFileFuzz, SeedsOpen)
{
    for (const Bytes& s : seeds()) EXPECT_TRUE(exercise(s.b)) << s.size();
}

TEST(WaveFileFuzz, EveryTruncationFailsCleanly)
{
    int opened = 0, tried = 0;
    for (const Bytes& s : seeds()) {
        for (size_t len = 0; len < s.size(); ++len) {
            std::vector<uint8_t> cut(s.b.begin(), s.b.begin() + long(len));
            opened += exercise(cut) ? 1 : 0;
            ++tried;
        }
    }
    EXPECT_GT(tried, 2000);
    EXPECT_LT(opened, tried);
}

TEST(WaveFileFuzz, MutatedFilesFailCleanly)
{
    std::mt19937 rng(20240611);
    int opened = 0, tried = 0;
    for (const Bytes& s : seeds()) {
        for (int i = 0; i < 1500; ++i) {
            std::vector<uint8_t> m = s.b;
            mutate(m, rng);
            opened += exercise(m) ? 1 : 0;
            ++tried;
        }
    }
    EXPECT_EQ(tried, 12000);
    // Both outcomes occur: the mutations reach past the first checks.
    EXPECT_GT(opened, 100);
    EXPECT_LT(opened, tried);
}
