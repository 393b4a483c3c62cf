#pragma once
// Filter generators: definition objects of the shared tree that turn named
// parameter values (frequency, gain, bandwidth, length, window shape) and a
// sample rate into filter stages, biquad coefficient sets bound to a QOPL
// op record or FIR kernels. Generators keep no per-instance state; the
// modules that filter audio own the stage lists they fill.
//
// This header holds the base (CAudioFilterGen), the parameter set, the
// stage and stage-list records, the array that modules pick a generator
// from by index (CAudioFilterGenArray and its items), the serial cascade
// (CAudioFilterSerialGen and its items) and the generator that makes
// nothing. The concrete designs are in AudioFilterBiquadGen.h and
// AudioFilterFIRGen.h.
//
// Threads: generators, arrays and items are built on the main thread while
// the shared tree loads and read-only afterwards; generate keeps its working
// data in locals and may run on several threads at once (the audio thread
// with a workspace owner, the editor's response workers without one). A
// stage list belongs to one thread.
#include "Audio/Filters/QOPL.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Text/StringList.h"

#include <cstdint>

namespace dax {

// The values a module hands a generator, read by name.
struct FilterGenParams {
    const CStringIntMap* index = nullptr; // name -> position in values
    int32_t valueCount = 0;
    const double* values = nullptr;
    const void* pointData = nullptr; // passed on, never read by generators
    // When set, FIR generators write their taps into a block of this row
    // (the stage's cached copy, numerator left empty) rather than into the
    // numerator: a long kernel then takes its memory from the audio block
    // pool, which keeps freed blocks, and not from the system heap.
    AudioPoolRow* kernelRow = nullptr;

    // The value of that name; false when the name is unknown or its position
    // lies outside the values.
    bool read(const char* name, double& out) const;
};

// One biquad section or one FIR kernel.
struct AudioFilterStage : CDaxMemAllocator {
    // Null for FIR kernels and for stages designed without a workspace owner.
    QOPLOpRecord* op = nullptr;
    // Biquad: b0, b1, b2 over a0. FIR: the taps.
    CInlineArray<double, 8> numerator;
    // Biquad: a1, a2 over a0. FIR: empty.
    CInlineArray<double, 8> denominator;
    // A pool block with a copy of the coefficients (or, for an FIR kernel
    // designed into a pool row, the taps themselves); filled by the modules
    // or the FIR generators, released by the list.
    double* cachedCoefs = nullptr;
    int32_t cachedCount = 0;
};

// Sets an array's contents, growing its storage only when too small.
void setFilterCoefs(CInlineArray<double, 8>& array, const double* values, int32_t count);

// The stages of one design, in the order appended.
struct AudioFilterStageList {
    AudioFilterStageList() = default;
    AudioFilterStageList(const AudioFilterStageList&) = delete;
    AudioFilterStageList& operator=(const AudioFilterStageList&) = delete;
    ~AudioFilterStageList();

    // A stage with empty arrays and no op record or cached block, appended.
    // Stages of an earlier design are reused with their array storage, so a
    // design of the same shape as the last one allocates nothing.
    AudioFilterStage* appendStage();
    // Empties the list: cached blocks are released, the stages kept for
    // reuse, the latency set to 0.
    void clear();

    int32_t latency = 0; // samples the FIR kernels delay the signal
    CInlineArray<AudioFilterStage*, 8> stages;
    CInlineArray<AudioFilterStage*, 8> spares;
};

class CAudioFilterGen : public CObject {
public:
    // Appends zero or more stages to list (FIR generators add their delay
    // to its latency). With an owner, biquad stages are bound to op records
    // of its filter workspace. Never fails: a missing value appends nothing.
    virtual void generate(
        AudioFilterStageList& list, const FilterGenParams& params, AudioBufferPool* owner, double sampleRate) const;
};

// "audio:fltgen-bypass": no stage.
class CAudioFilterBypassGen : public CAudioFilterGen {
public:
    void generate(AudioFilterStageList& list, const FilterGenParams& params, AudioBufferPool* owner,
        double sampleRate) const override;
};

class CAudioFilterGenArrayItem;

// "audio:fltgen-array": generators by index.
class CAudioFilterGenArray : public CObject {
public:
    ErrorChain* initChilds() override;
    // The generator at index, or null (negative, beyond the items, a gap).
    CAudioFilterGen* getItemGen(int32_t index) const;

    CInlineArray<CAudioFilterGenArrayItem*, 8> items;
};

// "audio:fltgen-array-item": attributes fltgen (path) and index.
class CAudioFilterGenArrayItem : public CObject {
public:
    ErrorChain* init() override;

    CAudioFilterGen* gen = nullptr;
    int32_t index = 0;
};

class CAudioFilterSerialGenItem;

// "audio:fltgen-serial": its items' generators in series, each with its
// values rescaled: value i becomes pow(v, adjust-pow[i]) * adjust[i].
class CAudioFilterSerialGen : public CAudioFilterGen {
public:
    ErrorChain* initChilds() override;
    void generate(AudioFilterStageList& list, const FilterGenParams& params, AudioBufferPool* owner,
        double sampleRate) const override;

    CInlineArray<CAudioFilterSerialGenItem*, 8> items;
};

// "audio:fltgen-serial-item": attributes fltgen, adjust and adjust-pow (lists
// of numbers separated by commas; a part that is not a number counts as 1).
class CAudioFilterSerialGenItem : public CObject {
public:
    ErrorChain* init() override;

    CAudioFilterGen* gen = nullptr;
    CInlineArray<double, 8> adjust;
    CInlineArray<double, 8> adjustPow;
};

// The adjustment list of an attribute text (appended to out).
void parseFilterAdjustList(const CString& text, CInlineArray<double, 8>& out);

} // namespace dax
