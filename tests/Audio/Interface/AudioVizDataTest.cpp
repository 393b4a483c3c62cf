// Visualisation records: the framed and payload layouts, inline and outside
// storage, kinds without a class and records whose counts do not fit their
// payload (skipped whole), clones and reference counts.
#include "Audio/AudioVizData.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "support/ErrorText.h"
#include "support/InterfaceFixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dax;
using daxtest::messageOf;
using ifacetest::Bytes;

namespace {

// Returns the kind, the payload's byte count and the payload. The tests also use it to compare
// records: two records count as equal when their frames are the same bytes.
std::vector<uint8_t> framed(const CAudioVizData& r)
{
    CWriteSeqBuffer out, scratch;
    EXPECT_EQ(messageOf(r.saveFramed(out, scratch)), "");
    std::vector<uint8_t> v(size_t(out.getSize()));
    out.copyTo(v.data());
    return v;
}

// Reads one framed record; the reader's position afterwards in *end.
CAudioVizData* readFramed(const std::vector<uint8_t>& bytes, int32_t* end = nullptr, std::string* error = nullptr)
{
    // The caller receives the record's one reference and has to release it. An error fails the
    // test unless the caller passed a string to take it.
    CMemoryReader r(bytes.data(), int32_t(bytes.size()));
    CAudioVizData* record = nullptr;
    std::string e = messageOf(CAudioVizData::createFromStream(r, record));
    if (error)
        *error = e;
    else
        EXPECT_EQ(e, "");
    if (end)
        *end = r.position();
    return record;
}

// A header of 24 payload bytes.
Bytes header(uint32_t channel = 1, uint32_t group = 2)
{
    // Channel, group, index, time and export slot: 4 + 4 + 4 + 8 + 4 = 24 bytes. The last field is
    // -1 written as unsigned, meaning no export slot.
    return Bytes().u32(channel).u32(group).u32(3).f64(1.5).u32(0xFFFFFFFFu);
}

// Counts destructions in a number outside the record, so that it can still be read once the record
// is gone. That number has to outlive the record.
struct DestroyCounter : CAudioVizDataMeter {
    explicit DestroyCounter(int* n) : count(n) { }
    ~DestroyCounter() override { ++*count; }
    int* count;
};

} // namespace

TEST(AudioVizData, FramedMeterIsFortyEightBytes)
{
    CAudioVizDataMeter m;
    m.channel = 1;
    m.group = 2;
    m.index = 3;
    m.time = 1.5;
    m.level = -6.0;
    m.peak = -3.0;
    const std::vector<uint8_t> bytes = framed(m);
    // Kind 0, then a payload of 24 header bytes and two doubles, 24 + 16 = 40. The kind and the
    // count are not part of the payload, so the whole frame is 8 + 40 = 48 bytes.
    EXPECT_EQ(bytes, Bytes().u32(0).u32(40).raw(header().b).f64(-6.0).f64(-3.0).b);
    EXPECT_EQ(bytes.size(), 48u);

    CAudioVizData* back = readFramed(bytes);
    ASSERT_NE(back, nullptr);
    // The kind decides which class the record has, so it is checked before the cast below.
    ASSERT_EQ(back->kind, CAudioVizData::kMeter);
    EXPECT_EQ(back->group, 2u);
    EXPECT_EQ(back->exportSlot, -1);
    EXPECT_EQ(static_cast<CAudioVizDataMeter*>(back)->peak, -3.0);
    back->release();
}

TEST(AudioVizData, EveryKindRoundTrips)
{
    CAudioVizDataInfo info;
    info.text = "hello";
    info.value = -7;
    // These two sizes lie on either side of the inline storage: 8 bins still fit in the record,
    // while 9 need storage outside it.
    CAudioVizDataSpectrum eight, nine;
    eight.setBinCount(8);
    nine.setBinCount(9);
    for (int32_t i = 0; i < 9; ++i) {
        if (i < 8)
            eight.bins[i] = i;
        nine.bins[i] = -i;
    }
    nine.frequencyScale = 2.0;
    nine.blockLength = 4096;
    nine.mode = 2;
    nine.timeScale = 0.5;
    nine.windowType = 3;
    EXPECT_TRUE(eight.bins.usesInline());
    EXPECT_FALSE(nine.bins.usesInline());
    CAudioVizDataVScope scope;
    scope.gridSizes.append(3);
    scope.gridSizes.append(2);
    // The grids are square, so sizes 3 and 2 need 9 + 4 = 13 cells and the second grid starts at
    // cell 9. The layout has to come before the cells are filled, since it sets their number and
    // the grid starts.
    scope.layoutGrids(true);
    EXPECT_EQ(scope.cellCount, 13);
    EXPECT_EQ(scope.gridStarts[0], scope.cells.items);
    EXPECT_EQ(scope.gridStarts[1], scope.cells.items + 9);
    for (int32_t i = 0; i < 13; ++i)
        scope.cells[i] = uint32_t(100 + i);

    const CAudioVizData* records[] = {&info, &eight, &nine, &scope};
    for (const CAudioVizData* r : records) {
        const std::vector<uint8_t> bytes = framed(*r);
        CAudioVizData* back = readFramed(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->kind, r->kind);
        // Comparing frames covers each field that is written, whatever the kind, so the loop needs
        // no code per class.
        EXPECT_EQ(framed(*back), bytes);
        // Clones hold storage of their own.
        CAudioVizData* copy = r->clone();
        EXPECT_EQ(framed(*copy), bytes);
        EXPECT_EQ(copy->refCount, 1);
        copy->release();
        back->release();
    }
    // The bytes are gone after this statement, so the record must hold its own cells and its grid
    // starts must point into them; starts copied from the source would give a meaningless
    // difference here.
    auto* scopeBack = static_cast<CAudioVizDataVScope*>(readFramed(framed(scope)));
    EXPECT_EQ(scopeBack->gridStarts[1] - scopeBack->cells.items, 9);
    EXPECT_EQ(scopeBack->laidOutSizes[0], 3);
    scopeBack->release();
    auto* nineCopy = static_cast<CAudioVizDataSpectrum*>(nine.clone());
    // Checked on the record with outside storage, where a shared pointer would be freed by both
    // owners.
    EXPECT_NE(nineCopy->bins.items, nine.bins.items);
    nineCopy->release();
}

TEST(AudioVizData, FramesWithoutARecordAreSkippedWhole)
{
    CAudioVizDataMeter next;
    next.level = 42;
    // A good frame is put behind each bad one. Reading it correctly shows that the skip ended
    // exactly on the frame boundary.
    const std::vector<uint8_t> nextFrame = framed(next);
    struct Case {
        const char* what;
        Bytes frame;
    };
    // The stated payload sizes match the bytes present, so the end of each frame is known and only
    // the content is unusable. The first spectrum, for example, has 24 + 4 + 3 * 8 + 4 = 56 bytes
    // but claims 1000 bins, and the short meter has 30 bytes where 40 are needed.
    const Case cases[] = {
        {"header-only kind", Bytes().u32(2).u32(24).raw(header().b)},
        {"unknown kind", Bytes().u32(7).u32(24).raw(header().b)},
        {"spectrum counting more bins than it carries",
            Bytes().u32(3).u32(56).raw(header().b).u32(1000).f64(0).f64(0).f64(0).u32(0)},
        {"spectrum with a negative bin count",
            Bytes().u32(3).u32(56).raw(header().b).u32(0xFFFFFFFFu).f64(0).u32(0).u32(0).f64(0).u32(0)},
        {"info text longer than strings may be", Bytes().u32(1).u32(32).raw(header().b).u32(0x80000000u).u32(0)},
        {"vector scope whose grids miss its cells",
            Bytes().u32(4).u32(44).raw(header().b).u32(2).u32(1).u32(2).u32(1).u32(2)},
        {"vector scope with a negative grid", Bytes().u32(4).u32(36).raw(header().b).u32(0).u32(1).u32(0xFFFFFFFFu)},
        {"meter cut short", Bytes().u32(0).u32(30).raw(header().b).u32(0).raw({0, 0})},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.frame.b;
        const size_t frameSize = bytes.size();
        bytes.insert(bytes.end(), nextFrame.begin(), nextFrame.end());
        CMemoryReader r(bytes.data(), int32_t(bytes.size()));
        // A record is passed in so that the null afterwards shows a skip clears the caller's
        // pointer instead of leaving the old record there. Its reference is given up to the call;
        // nothing here releases it.
        CAudioVizDataMeter* previous = new CAudioVizDataMeter();
        CAudioVizData* record = previous;
        EXPECT_EQ(messageOf(CAudioVizData::createFromStream(r, record)), "") << c.what;
        EXPECT_EQ(record, nullptr) << c.what;
        // The whole frame is consumed even where the content could be rejected after a few bytes.
        EXPECT_EQ(size_t(r.position()), frameSize) << c.what;
        ASSERT_EQ(messageOf(CAudioVizData::createFromStream(r, record)), "") << c.what;
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(static_cast<CAudioVizDataMeter*>(record)->level, 42.0);
        record->release();
    }
}

TEST(AudioVizData, ACutFrameIsAnErrorAndKeepsTheRecord)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Here the frame itself is incomplete, so there is no boundary to skip to. The second case
    // states 40 bytes and has 24; the last count does not even fit a signed 32-bit number.
    const Case cases[] = {
        {"no payload count", Bytes().u32(0)},
        {"payload beyond the stream", Bytes().u32(0).u32(40).raw(header().b)},
        {"large payload beyond the stream", Bytes().u32(0).u32(100).raw(header().b)},
        {"huge payload count", Bytes().u32(3).u32(0xFFFFFFF0u)},
    };
    for (const Case& c : cases) {
        CAudioVizDataMeter keep;
        keep.refCount = 2; // held elsewhere too: survives a release
        CAudioVizData* record = &keep;
        CMemoryReader r(c.bytes.b.data(), int32_t(c.bytes.b.size()));
        const std::string e = messageOf(CAudioVizData::createFromStream(r, record));
        EXPECT_NE(e, "") << c.what;
        // Whatever its size, a payload the stream cannot hold is named as such.
        if (std::string(c.what).find("beyond") != std::string::npos) {
            EXPECT_NE(e.find("does not fit"), std::string::npos) << c.what << ": " << e;
        }
        // An error leaves the caller's pointer and its reference count alone, unlike a skipped
        // frame, which is no error and sets the pointer to null.
        EXPECT_EQ(record, &keep) << c.what;
        EXPECT_EQ(keep.refCount, 2);
    }
}

TEST(AudioVizData, ClonesAndReferenceCounts)
{
    CAudioVizData headerOnly(CAudioVizData::kHeaderOnly);
    headerOnly.channel = 4;
    // Kind 9 has no class of its own. Its clone keeps the header fields but becomes header-only
    // and does not carry the 9 along.
    CAudioVizData oddKind(9);
    for (CAudioVizData* r : {&headerOnly, &oddKind}) {
        CAudioVizData* c = r->clone();
        EXPECT_EQ(c->kind, CAudioVizData::kHeaderOnly);
        EXPECT_EQ(c->channel, r->channel);
        c->release();
    }
    int destroyed = 0;
    auto* counted = new DestroyCounter(&destroyed);
    counted->refCount = 3;
    // Any link that is not null would do; it makes a clone that copied the link show up below.
    counted->batchNext = counted;
    counted->release();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(counted->refCount, 2);
    // A clone starts with one reference and no link, whatever the original holds, so it can be
    // queued and released on its own.
    CAudioVizData* clone = counted->clone();
    EXPECT_EQ(clone->refCount, 1);
    EXPECT_EQ(clone->batchNext, nullptr);
    clone->release();
    // The count goes from 2 to 1 and then to 0, and only the last step destroys the record. The
    // clone's release added nothing to the counter, because cloning makes a plain meter and not
    // this subclass.
    counted->release();
    counted->release();
    EXPECT_EQ(destroyed, 1);
}
