/*
 * Builds, copies, counts and serialises the visualisation records. Each save and load handles the
 * common header through the base class first and then its own fields, and the two must keep the
 * same field order. saveFramed writes a payload to memory first because its size goes ahead of it;
 * createFromStream takes the payload whole and parses it from memory, so a malformed one costs
 * only that record. Vector scopes also hold raw pointers into their own cells, which layoutGrids
 * must set again whenever the cells may have moved.
 */
#include "Audio/AudioVizData.h"

#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/InputStream.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Text/NumberText.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <cstring>

namespace dax {

namespace {

// A count read from a stream: refused when negative or when the bytes left
// cannot hold that many items of itemBytes, before anything is allocated.
ErrorChain* checkCount(CInputStream& s, int32_t count, uint32_t itemBytes, const char* what)
{
    // The sign is tested before the cast below, where a negative count would turn into a huge
    // unsigned one.
    if (count < 0)
        return DAX_NEW_ERROR("@daxstr_CAudioVizData_load_BadCount Negative %1 count %2 in a visualisation record.",
            CString(what), strConstructFromInt(count));
    // The product is formed in 64 bits: 600,000,000 doubles need 4,800,000,000 bytes, which 32
    // bits would wrap to 505,032,704.
    const uint64_t bytes = uint64_t(count) * itemBytes;
    // A product above the largest buffer is asked for as one byte more than that limit, so
    // narrowing cannot turn it into a small request.
    DAX_TRY(s.checkIncomingSize(bytes > ByteBuffer::kMaxSize ? ByteBuffer::kMaxSize + 1u : uint32_t(bytes)));
    return nullptr;
}

// Sets an inline array to exactly n elements (old contents not kept).
template <typename T> void sizeArray(CInlineArray<T>& a, int32_t n)
{
    // Storage only grows, so a smaller n reuses what is there. The elements hold leftovers until
    // the caller writes them.
    if (n > a.capacity)
        a.resize(n);
    a.count = n;
}

// The header-only kind has no case and gives null like an unknown one, so such a record can be
// framed but reads back as null. A new kind needs a case here and in clone.
CAudioVizData* newRecordOfKind(int32_t kind)
{
    switch (kind) {
    case CAudioVizData::kMeter:
        return new CAudioVizDataMeter();
    case CAudioVizData::kInfo:
        return new CAudioVizDataInfo();
    case CAudioVizData::kSpectrum:
        return new CAudioVizDataSpectrum();
    case CAudioVizData::kVectorScope:
        return new CAudioVizDataVScope();
    default:
        return nullptr;
    }
}

} // namespace

// ---------------------------------------------------------------- header

ErrorChain* CAudioVizData::save(COutputStream& s) const
{
    // Fields go out one at a time, so padding in the class stays out of the stream: 4 + 4 + 4 + 8
    // + 4 makes the 24 header bytes.
    DAX_TRY(s.writeValue(channel));
    DAX_TRY(s.writeValue(group));
    DAX_TRY(s.writeValue(index));
    DAX_TRY(s.writeValue(time));
    DAX_TRY(s.writeValue(exportSlot));
    return nullptr;
}

// Fills the fields in place, so a failure part way leaves the record half read; createFromStream
// deletes it then.
ErrorChain* CAudioVizData::load(CInputStream& s)
{
    DAX_TRY(s.readValue(channel));
    DAX_TRY(s.readValue(group));
    DAX_TRY(s.readValue(index));
    DAX_TRY(s.readValue(time));
    DAX_TRY(s.readValue(exportSlot));
    return nullptr;
}

// The kind is set by the constructor, and refCount and batchNext belong to one object's owners and
// chain, so none of them is copied.
void CAudioVizData::copyHeaderFrom(const CAudioVizData& other)
{
    channel = other.channel;
    group = other.group;
    index = other.index;
    time = other.time;
    exportSlot = other.exportSlot;
}

void CAudioVizData::release()
{
    // With a count of 2 the first call lowers it to 1 and the second deletes. The count is a plain
    // integer, so holders on several threads need a common lock around this.
    if (refCount < 2)
        delete this;
    else
        --refCount;
}

// The casts trust kind to match the real class, so kind must not be changed after construction.
CAudioVizData* CAudioVizData::clone() const
{
    switch (kind) {
    case kMeter: {
        auto* c = new CAudioVizDataMeter();
        const auto& m = static_cast<const CAudioVizDataMeter&>(*this);
        c->copyHeaderFrom(m);
        c->level = m.level;
        c->peak = m.peak;
        return c;
    }
    case kInfo: {
        auto* c = new CAudioVizDataInfo();
        const auto& m = static_cast<const CAudioVizDataInfo&>(*this);
        c->copyHeaderFrom(m);
        c->text = m.text;
        c->value = m.value;
        return c;
    }
    case kSpectrum: {
        auto* c = new CAudioVizDataSpectrum();
        const auto& m = static_cast<const CAudioVizDataSpectrum&>(*this);
        c->copyHeaderFrom(m);
        // Sizing comes before the copy, because growing may give bins.items a new address.
        c->setBinCount(m.binCount);
        if (m.binCount)
            std::memcpy(c->bins.items, m.bins.items, size_t(m.binCount) * sizeof(double));
        c->frequencyScale = m.frequencyScale;
        c->blockLength = m.blockLength;
        c->mode = m.mode;
        c->timeScale = m.timeScale;
        c->windowType = m.windowType;
        return c;
    }
    case kVectorScope: {
        auto* c = new CAudioVizDataVScope();
        const auto& m = static_cast<const CAudioVizDataVScope&>(*this);
        c->copyHeaderFrom(m);
        sizeArray(c->cells, m.cellCount);
        c->cellCount = m.cellCount;
        if (m.cellCount)
            std::memcpy(c->cells.items, m.cells.items, size_t(m.cellCount) * sizeof(uint32_t));
        sizeArray(c->gridSizes, m.gridSizes.count);
        if (m.gridSizes.count)
            std::memcpy(c->gridSizes.items, m.gridSizes.items, size_t(m.gridSizes.count) * sizeof(int32_t));
        // The source's grid starts point into its own cells, so they are worked out again for the
        // copy; false keeps the cells just copied.
        c->layoutGrids(false);
        return c;
    }
    default: {
        auto* c = new CAudioVizData(kHeaderOnly);
        c->copyHeaderFrom(*this);
        return c;
    }
    }
}

ErrorChain* CAudioVizData::saveFramed(COutputStream& stream, CWriteSeqBuffer& scratch) const
{
    // If save fails, nothing has reached the stream yet; a later write error can leave part of a
    // frame there. The scratch buffer is emptied on both paths.
    scratch.clear();
    ErrorChain* e = save(scratch);
    if (!e) {
        const uint32_t k = uint32_t(kind), n = uint32_t(scratch.getSize());
        e = stream.writeValue(k);
        if (!e)
            e = stream.writeValue(n);
        if (!e)
            e = scratch.writeToStream(stream);
    }
    scratch.clear();
    return e ? DAX_PASS_ERROR(e) : nullptr;
}

ErrorChain* CAudioVizData::createFromStream(CInputStream& stream, CAudioVizData*& record)
{
    uint32_t k = 0, n = 0;
    DAX_TRY(stream.readValue(k));
    DAX_TRY(stream.readValue(n));
    // A size is checked against what is left before storage is taken for
    // it; a payload that fits the buffer's own bytes needs no storage, and
    // its read finds the end (the check then tells why).
    const bool isSmall = n <= ByteBuffer::kInlineBytes;
    if (!isSmall)
        DAX_TRY(stream.checkIncomingSize(n));
    // The payload is taken whole first, so whatever it holds the stream ends
    // up at the next frame.
    ByteBuffer payload(n);
    // When a small payload fails to read, the size check's error replaces the read error, whose
    // chain is freed so that only one is handed back.
    if (ErrorChain* e = stream.read(payload.data, int32_t(n))) {
        if (ErrorChain* sizeError = isSmall ? stream.checkIncomingSize(n) : nullptr) {
            freeErrorChain(e);
            return sizeError;
        }
        return e;
    }
    CAudioVizData* fresh = newRecordOfKind(int32_t(k));
    if (fresh) {
        // The reader ends at the payload, so load cannot run into the next frame, and bytes left
        // after the known fields are ignored.
        CMemoryReader reader(payload.data, int32_t(n));
        if (ErrorChain* e = fresh->load(reader)) {
            // Counts that do not fit the payload: the record is skipped.
            freeErrorChain(e);
            delete fresh;
            fresh = nullptr;
        }
    }
    // The old record is let go only after the stream reads have succeeded; the early returns above
    // have not touched it.
    if (record)
        record->release();
    record = fresh;
    return nullptr;
}

// ---------------------------------------------------------------- meter

ErrorChain* CAudioVizDataMeter::save(COutputStream& s) const
{
    // The whole payload is 24 header bytes plus two doubles, 40 bytes.
    DAX_TRY(CAudioVizData::save(s));
    DAX_TRY(s.writeValue(level));
    DAX_TRY(s.writeValue(peak));
    return nullptr;
}

ErrorChain* CAudioVizDataMeter::load(CInputStream& s)
{
    DAX_TRY(CAudioVizData::load(s));
    DAX_TRY(s.readValue(level));
    DAX_TRY(s.readValue(peak));
    return nullptr;
}

// ---------------------------------------------------------------- info

ErrorChain* CAudioVizDataInfo::save(COutputStream& s) const
{
    DAX_TRY(CAudioVizData::save(s));
    DAX_TRY(s.writeString(text));
    DAX_TRY(s.writeValue(value));
    return nullptr;
}

ErrorChain* CAudioVizDataInfo::load(CInputStream& s)
{
    DAX_TRY(CAudioVizData::load(s));
    // The text goes to a local first and replaces the member only once the value has been read
    // too.
    CString read;
    DAX_TRY(s.readStringStrict(read));
    DAX_TRY(s.readValue(value));
    text = read;
    return nullptr;
}

// ---------------------------------------------------------------- spectrum

void CAudioVizDataSpectrum::setBinCount(int32_t n)
{
    // Resize the bins through here, since save and clone take the length from binCount and not
    // from the array.
    sizeArray(bins, n);
    binCount = n;
}

ErrorChain* CAudioVizDataSpectrum::save(COutputStream& s) const
{
    // With n bins the payload is 24 + 4 + 8n + 28 bytes, so 8 bins give 120.
    DAX_TRY(CAudioVizData::save(s));
    DAX_TRY(s.writeValue(binCount));
    if (binCount)
        DAX_TRY(s.write(bins.items, int32_t(size_t(binCount) * sizeof(double))));
    DAX_TRY(s.writeValue(frequencyScale));
    DAX_TRY(s.writeValue(blockLength));
    DAX_TRY(s.writeValue(mode));
    DAX_TRY(s.writeValue(timeScale));
    DAX_TRY(s.writeValue(windowType));
    return nullptr;
}

ErrorChain* CAudioVizDataSpectrum::load(CInputStream& s)
{
    DAX_TRY(CAudioVizData::load(s));
    // The count stays in a local until it is checked, so a bad one neither allocates nor changes
    // binCount.
    int32_t n = 0;
    DAX_TRY(s.readValue(n));
    DAX_TRY(checkCount(s, n, sizeof(double), "bin"));
    setBinCount(n);
    if (n)
        DAX_TRY(s.read(bins.items, int32_t(size_t(n) * sizeof(double))));
    DAX_TRY(s.readValue(frequencyScale));
    DAX_TRY(s.readValue(blockLength));
    DAX_TRY(s.readValue(mode));
    DAX_TRY(s.readValue(timeScale));
    DAX_TRY(s.readValue(windowType));
    return nullptr;
}

// ---------------------------------------------------------------- vector scope

void CAudioVizDataVScope::layoutGrids(bool reallocate)
{
    // Sizes 4, 3 and 2 give starts 0, 16 and 25 and a total of 29 cells.
    int64_t total = 0;
    // Starts are kept as offsets at first, because making the cells afresh below may move them.
    CInlineArray<int32_t> starts;
    sizeArray(starts, gridSizes.count);
    for (int32_t i = 0; i < gridSizes.count; ++i) {
        starts[i] = int32_t(total);
        total += int64_t(gridSizes[i]) * gridSizes[i];
    }
    sizeArray(laidOutSizes, gridSizes.count);
    for (int32_t i = 0; i < gridSizes.count; ++i)
        laidOutSizes[i] = gridSizes[i];
    sizeArray(gridStarts, gridSizes.count);
    // Without reallocate the cells must already cover the total; load checks this before it calls.
    if (reallocate) {
        sizeArray(cells, int32_t(total));
        cellCount = int32_t(total);
        if (total)
            std::memset(cells.items, 0, size_t(total) * sizeof(uint32_t));
    }
    // Pointers are formed last, when the address of the cells is final.
    for (int32_t i = 0; i < gridSizes.count; ++i)
        gridStarts[i] = cells.items + starts[i];
}

ErrorChain* CAudioVizDataVScope::save(COutputStream& s) const
{
    DAX_TRY(CAudioVizData::save(s));
    // The grid starts are addresses and are not written; load rebuilds them from the sizes.
    DAX_TRY(s.writeValue(cellCount));
    if (cellCount)
        DAX_TRY(s.write(cells.items, int32_t(size_t(cellCount) * sizeof(uint32_t))));
    const uint32_t m = uint32_t(gridSizes.count);
    DAX_TRY(s.writeValue(m));
    if (m)
        DAX_TRY(s.write(gridSizes.items, int32_t(size_t(m) * sizeof(int32_t))));
    return nullptr;
}

ErrorChain* CAudioVizDataVScope::load(CInputStream& s)
{
    DAX_TRY(CAudioVizData::load(s));
    int32_t n = 0, m = 0;
    DAX_TRY(s.readValue(n));
    DAX_TRY(checkCount(s, n, sizeof(uint32_t), "cell"));
    // The cells may move: the old grid starts point nowhere until laid out.
    gridStarts.count = 0;
    laidOutSizes.count = 0;
    sizeArray(cells, n);
    cellCount = n;
    if (n)
        DAX_TRY(s.read(cells.items, int32_t(size_t(n) * sizeof(uint32_t))));
    DAX_TRY(s.readValue(m));
    DAX_TRY(checkCount(s, m, sizeof(int32_t), "grid"));
    sizeArray(gridSizes, m);
    if (m)
        DAX_TRY(s.read(gridSizes.items, int32_t(size_t(m) * sizeof(int32_t))));
    // The grids must cover the cells exactly: a start beyond them would
    // point outside the record.
    int64_t total = 0;
    // Stopping once the total passes n also keeps the 64-bit sum from overflowing, as each step
    // adds a square below 2^62 to at most n.
    for (int32_t i = 0; i < m && total <= n; ++i) {
        if (gridSizes[i] < 0)
            return DAX_NEW_ERROR("@daxstr_CAudioVizDataVScope_load_BadGrid Negative grid size %1 in a vector scope.",
                strConstructFromInt(gridSizes[i]));
        total += int64_t(gridSizes[i]) * gridSizes[i];
    }
    // For 25 cells the sizes 4 and 3 pass (16 + 9), while 4 and 2 give 20 and are refused. No
    // cells with no grids passes as well.
    if (total != n)
        return DAX_NEW_ERROR("@daxstr_CAudioVizDataVScope_load_BadGrid Vector scope grids of %1 cells do not match "
                             "its %2 cells.",
            strConstructFromInt64(total), strConstructFromInt(n));
    layoutGrids(false);
    return nullptr;
}

} // namespace dax
