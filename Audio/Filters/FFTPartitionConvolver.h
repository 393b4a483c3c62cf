#pragma once
// The FFT partitioned convolver: convolves one channel with a long FIR
// kernel at a latency of one short block. The kernel is split into stages of
// growing block size (non-uniform partitioning, chosen by a cost model);
// every stage convolves its slice by uniformly partitioned overlap-save in
// the frequency domain, and the stages' outputs are summed. The result is
// the convolution delayed by the first block size N0.
//
// FFT set-ups (FftPlan) are shared by the whole process through a pool of
// free lists by order, under one spin lock. Plans are taken when a convolver is
// set up and kept by its stages across rebuilds of the same layout; running
// a stage never touches the pool's lock.
//
// Ownership: a convolver belongs to one module and one channel; its stages
// take their blocks from that module's audio pool row and give them back in
// clear(). Threads: init and clear where the module is built or updated,
// processStage on the audio thread of the owning module. The plan pool may
// be used from any thread.
#include "Audio/Processes/AudioBufferPool.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "fft/Fft.h"

#include <cstdint>

namespace dax {

// The set-up of one real FFT order, unscaled.
struct FftPlan : CDaxMemAllocator {
    int32_t order = 0;
    int32_t length = 0; // 2^order
    double scale = 0.0; // 1 / length
    FftPlan* next = nullptr; // free-list link
    FftSpec* spec = nullptr;
    void* specBlock = nullptr;
    uint8_t* specMemory = nullptr;
    void* workBlock = nullptr;
    uint8_t* work = nullptr; // the work buffer every transform is handed
};

constexpr int32_t kFftPlanMaxOrder = 30;

// A plan of that order (0..30) from the pool, made when none is free. Null
// for an order outside the range.
FftPlan* fftPlanAcquire(int32_t order);
// Gives a plan back to its order's free list (null is ignored).
void fftPlanRelease(FftPlan* plan);
// Sets up a plan record for order.
void fftPlanInit(FftPlan* plan, int32_t order);

// One block of a spectrum or its time-domain result (2N samples).
struct ConvSpectrumNode : CDaxMemAllocator {
    ConvSpectrumNode* next = nullptr;
    int32_t hasContent = 0;
    double* buffer = nullptr;
};

// A singly linked queue of nodes.
struct ConvNodeQueue {
    ConvSpectrumNode* head = nullptr;
    ConvSpectrumNode* tail = nullptr;
    void push(ConvSpectrumNode* node);
    ConvSpectrumNode* pop();
};

// One partition size of a convolver.
struct ConvolutionStage : CDaxMemAllocator {
    bool needsPriming = true;
    AudioPoolRow* pool = nullptr;
    int32_t order = 0; // log2 N
    int32_t blockSize = 0; // N
    FftPlan* plan = nullptr; // order + 1: transforms of 2N
    double primeInput = 0.0;
    double primeOutput = 0.0;
    double kernelDC = 0.0; // sum of the DC bins of the kernel partitions
    double* inputBlock = nullptr; // N samples
    double* transform = nullptr; // 2N samples: this block's inputs, then the last block's
    ConvSpectrumNode* current = nullptr; // its buffer's first N values are being emitted
    int32_t remaining = 0;
    bool dcCorrectionPending = false;
    int32_t partitionCount = 0;
    ConvNodeQueue accumulators; // one per partition, the next output block first
    ConvNodeQueue kernel; // the spectra of the kernel slices, first slice first
    ConvNodeQueue spares;
    bool isFirst = true; // the first stage writes the output, the others add
};

// One (block size, partition count) entry of a layout.
struct ConvStageLayout {
    int32_t blockSize;
    int32_t partitions;
};

// The cheapest layout for a kernel of length taps with a first block of
// firstBlock (a power of two, 16..16384); returns the number of stages
// written to out (at most 11).
int32_t planConvolverStages(int32_t firstBlock, int32_t length, ConvStageLayout* out);

class CFFTPartitionConvolver : public CDaxMemAllocator {
public:
    CFFTPartitionConvolver() = default;
    CFFTPartitionConvolver(const CFFTPartitionConvolver&) = delete;
    CFFTPartitionConvolver& operator=(const CFFTPartitionConvolver&) = delete;
    ~CFFTPartitionConvolver() { clear(); }

    // Plans the stages for the kernel and sets each one up; a length of 0
    // makes none. firstBlock is brought to a power of two in 16..16384.
    // Stages of an earlier set-up are reused where their size matches, with
    // their plans and blocks.
    void init(AudioPoolRow* pool, int32_t firstBlock, const double* kernel, int32_t length);
    // Runs one stage over count samples: the first stage writes out, the
    // others add to it. Any count; blocks are completed internally.
    static void processStage(ConvolutionStage* stage, const double* in, double* out, int32_t count);
    // Every stage in order.
    void process(const double* in, double* out, int32_t count);
    // Each stage primes itself again from the first sample of its next call.
    void requestPriming();
    // Destroys the stages, last first, giving back their blocks and plans.
    void clear();

    CInlineArray<ConvolutionStage*, 8> stages;
};

} // namespace dax
