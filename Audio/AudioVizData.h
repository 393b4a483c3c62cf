#pragma once
// Visualisation records: one measurement on its way from a producer to a
// display (a meter frame, a spectrum, a vector-scope picture, a line of
// information). Meter modules make them on the audio thread and hand them to
// the visualisation collector, which writes them into the "viz-data" message;
// the editor rebuilds them with createFromStream.
//
// Storage: records come from the pooled allocator; the arrays keep their
// first values inside the record (bins 8, cells 16, grid sizes 16, grid
// starts 8) and grow by the framework's list rule beyond that, from pooled
// blocks, so a producer on the audio thread never reaches the system heap
// once the pool is warm.
//
// Ownership: a record is reference counted. It is handed on with a count of
// 1; whoever shares it between readers raises the count for each reader and
// changes it only under the lock that guards the shared record; release
// destroys the record when the count is below 2.
//
// Stream form: the payload (save, load) starts with a 24-byte header
// {u32 channel, u32 group, u32 index, f64 time, i32 exportSlot}, followed by
// the kind's own fields; inside a larger message a record travels framed as
// {u32 kind, u32 payload byte count, payload}.
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

class CInputStream;
class COutputStream;
class CWriteSeqBuffer;

class CAudioVizData : public CDaxMemAllocator {
public:
    enum Kind : int32_t {
        kMeter = 0,
        kInfo = 1,
        kHeaderOnly = 2,
        kSpectrum = 3,
        kVectorScope = 4,
    };
    static constexpr int32_t kHeaderBytes = 24;

    explicit CAudioVizData(int32_t kind = kHeaderOnly) : kind(kind) { }
    virtual ~CAudioVizData() = default;
    CAudioVizData(const CAudioVizData&) = delete;
    CAudioVizData& operator=(const CAudioVizData&) = delete;

    // Writes or reads the payload of the record's kind.
    virtual ErrorChain* save(COutputStream& stream) const;
    virtual ErrorChain* load(CInputStream& stream);

    // A new record of the same class with every field copied (refCount 1,
    // batchNext cleared); kinds without a class give a header-only record of
    // kind 2.
    CAudioVizData* clone() const;
    // Destroys the record when refCount is below 2, else lowers it.
    void release();

    // Writes the framed form: kind, payload byte count, payload. scratch
    // receives the payload first and is cleared afterwards.
    ErrorChain* saveFramed(COutputStream& stream, CWriteSeqBuffer& scratch) const;

    // Reads one framed record into record, replacing (and destroying) what
    // it held. A kind without a class, and a record whose counts do not fit
    // its payload, is skipped whole: record becomes null and the stream
    // stands at the next frame. A stream error leaves record as it was.
    static ErrorChain* createFromStream(CInputStream& stream, CAudioVizData*& record);

    int32_t kind;
    uint32_t channel = 0;
    uint32_t group = 0;
    uint32_t index = 0;
    double time = 0.0;
    int32_t exportSlot = -1;
    int32_t refCount = 1;
    CAudioVizData* batchNext = nullptr;

protected:
    void copyHeaderFrom(const CAudioVizData& other);
};

class CAudioVizDataMeter : public CAudioVizData {
public:
    CAudioVizDataMeter() : CAudioVizData(kMeter) { }
    ErrorChain* save(COutputStream& stream) const override;
    ErrorChain* load(CInputStream& stream) override;

    double level = 0.0;
    double peak = 0.0;
};

class CAudioVizDataInfo : public CAudioVizData {
public:
    CAudioVizDataInfo() : CAudioVizData(kInfo) { }
    ErrorChain* save(COutputStream& stream) const override;
    ErrorChain* load(CInputStream& stream) override;

    CString text;
    int32_t value = 0;
};

class CAudioVizDataSpectrum : public CAudioVizData {
public:
    CAudioVizDataSpectrum() : CAudioVizData(kSpectrum) { }
    ErrorChain* save(COutputStream& stream) const override;
    ErrorChain* load(CInputStream& stream) override;

    // Storage for n bins (the old values are not kept); binCount becomes n.
    void setBinCount(int32_t n);

    int32_t binCount = 0;
    CInlineArray<double> bins;
    double frequencyScale = 0.0;
    int32_t blockLength = 0;
    int32_t mode = 0;
    double timeScale = 0.0;
    int32_t windowType = 0;
};

class CAudioVizDataVScope : public CAudioVizData {
public:
    CAudioVizDataVScope() : CAudioVizData(kVectorScope) { }
    ErrorChain* save(COutputStream& stream) const override;
    ErrorChain* load(CInputStream& stream) override;

    // Recomputes gridStarts from gridSizes: grid i starts after the squares
    // of the sizes before it. With reallocate the cells are made afresh,
    // zeroed, cellCount the sum of the squares.
    void layoutGrids(bool reallocate);

    int32_t cellCount = 0;
    CInlineArray<uint32_t> cells;
    CInlineArray<int32_t> gridSizes;
    CInlineArray<uint32_t*> gridStarts;
    CInlineArray<int32_t> laidOutSizes;
};

} // namespace dax
