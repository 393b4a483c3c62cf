/*
 * Convolves a sample stream with a long FIR kernel in the frequency domain, cutting the kernel
 * into partitions whose block size grows towards its tail. init searches for the cheapest layout,
 * then gives each stage its slice of the kernel as forward spectra. While running, a stage gathers
 * N inputs, transforms them together with the N before, multiplies the result into a queue of
 * accumulators and turns the front one back into the next N outputs. FFT plans come from a
 * process-wide pool, while nodes circulate between a stage's own queues.
 */
#include "Audio/Filters/FFTPartitionConvolver.h"

#include "Core/Memory/StartupSteps.h"
#include "Platform/SpinLock.h"

#include <algorithm>
#include <cstring>

namespace dax {

// ---------------------------------------------------------------------------
// Plan pool

namespace {

// Convolvers take and give back plans on the audio thread (a resampler's
// stages are made and destroyed there when the oversampling changes), so the
// lists are guarded by a spin lock held for one pointer swap, never by a
// lock that can put the audio thread to sleep.
struct FftPlanPool {
    platform::SpinLock lock;
    FftPlan* lists[kFftPlanMaxOrder + 1] = {};

    ~FftPlanPool()
    {
        // head refers to the slot itself, so each step unlinks a plan before deleting it. Plans
        // still held by a stage are on no list and are not freed here.
        for (FftPlan*& head : lists)
            while (FftPlan* p = head) {
                head = p->next;
                freePoolBlock(p->workBlock);
                freePoolBlock(p->specBlock);
                delete p;
            }
    }
};

// init_priority fixes this object's place among the static constructors, and destruction runs in
// reverse, so statics built after it can still release plans while they are torn down.
__attribute__((init_priority(kStepFftPlanPool))) FftPlanPool planPool;

// Rounds up to a multiple of 64: address 100 gives 128, and 128 stays 128. The result can lie 63
// bytes into the block, which is why fftPlanInit allocates 64 extra.
uint8_t* alignedInside(void* block)
{
    const auto a = reinterpret_cast<uintptr_t>(block);
    return reinterpret_cast<uint8_t*>((a + 63) & ~uintptr_t(63));
}

} // namespace

void fftPlanInit(FftPlan* plan, int32_t order)
{
    plan->order = order;
    plan->length = int32_t(1) << order;
    plan->scale = 1.0 / double(plan->length);
    int32_t specSize = 0, initSize = 0, workSize = 0;
    fftRealGetSizes(order, scaleNone, 1, &specSize, &initSize, &workSize);
    plan->specBlock = poolAlloc(size_t(std::max(specSize, 0)) + 64);
    plan->specMemory = static_cast<uint8_t*>(plan->specBlock);
    plan->workBlock = poolAlloc(size_t(std::max(workSize, 0)) + 64);
    plan->work = alignedInside(plan->workBlock);
    // Scratch memory needed only while the spec is built.
    void* init = poolAlloc(size_t(std::max(initSize, 0)) + 64);
    plan->spec = nullptr;
    fftRealInit(&plan->spec, order, scaleNone, 1, plan->specMemory, static_cast<uint8_t*>(init));
    freePoolBlock(init);
}

FftPlan* fftPlanAcquire(int32_t order)
{
    if (order < 0 || order > kFftPlanMaxOrder)
        return nullptr;
    {
        platform::SpinLockYieldGuard guard(planPool.lock);
        if (FftPlan* p = planPool.lists[order]) {
            planPool.lists[order] = p->next;
            p->next = nullptr;
            return p;
        }
    }
    // A new plan is set up outside the lock: nobody else sees it yet.
    auto* plan = new FftPlan();
    fftPlanInit(plan, order);
    return plan;
}

void fftPlanRelease(FftPlan* plan)
{
    if (!plan)
        return;
    platform::SpinLockYieldGuard guard(planPool.lock);
    // Filed under its own order, so plan->order must not change after fftPlanInit.
    plan->next = planPool.lists[plan->order];
    planPool.lists[plan->order] = plan;
}

// ---------------------------------------------------------------------------
// Planning

namespace {

constexpr int32_t kLevels = 11;
constexpr double kPartitionCost[kLevels] = {7.8898e-05, 6.8457e-05, 6.4779e-05, 6.684e-05, 6.5163e-05, 6.3092e-05,
    4.6687e-05, 5.0455e-05, 5.2838e-05, 5.5967e-05, 7.1091e-05};
constexpr double kStageCost[kLevels] = {0.00024855, 0.000220029, 0.000214842, 0.000269852, 0.000291851, 0.000307456,
    0.000388251, 0.000484103, 0.000509724, 0.000617706, 0.000698987};

// Depth-first search over the block sizes 16 << level. path holds pairs of level and partition
// count for the branch being tried, and each visit takes back what it pushed, so the caller's
// prefix stays intact. Levels only rise, which bounds a path to kLevels pairs.
struct Planner {
    double best = 1e10;
    int32_t bestPath[2 * kLevels] = {};
    int32_t bestLength = 0;
    int32_t path[2 * kLevels] = {};
    int32_t length = 0;

    void finish(double total)
    {
        // Strictly less, so the first of equally cheap layouts stays.
        if (total < best) {
            best = total;
            std::copy(path, path + length, bestPath);
            bestLength = length;
        }
    }

    // l is the level to open, r the taps not yet covered (above zero) and x the cost so far.
    void visit(int32_t l, int64_t r, double x)
    {
        path[length++] = l;
        x += kStageCost[l];
        const int64_t c = int64_t(16) << l;
        const int64_t n = (r + c - 1) / c;
        if (l == kLevels - 1) {
            path[length++] = int32_t(n);
            finish(x + double(n) * kPartitionCost[l]);
            length -= 2;
            return;
        }
        for (int32_t i = l + 1; i < kLevels; ++i) {
            // A block of N samples answers N samples late, so its stage has to begin at kernel tap
            // N - N0. Filling k = 2^(i - l) - 1 partitions here lands exactly there: from 16 to 64
            // that is 3 partitions or 48 taps, and 48 + 16 = 64. Another count would misalign the
            // stages' sums.
            const int64_t k = (int64_t(1) << (i - l)) - 1;
            if (k * c < r) {
                path[length++] = int32_t(k);
                visit(i, r - k * c, x + double(k) * kPartitionCost[l]);
                --length;
            } else {
                // The tail ends before level i could start, so the plan closes at this level with
                // the n partitions that cover r. For 100 taps from block 16, a step to 128 would
                // need 7 * 16 = 112 taps, so 7 partitions of 16 finish it.
                path[length++] = int32_t(n);
                finish(x + double(n) * kPartitionCost[l]);
                --length;
            }
        }
        --length;
    }
};

int32_t bitLength(uint32_t v)
{
    return v ? 32 - __builtin_clz(v) : 0;
}

// A first block size as the planner takes it: a power of two in 16..16384.
int32_t validFirstBlock(int32_t n)
{
    n = std::clamp(n, 16, 16384);
    // The largest power of two not above n, doubled unless n is one already: 100 gives 64, then
    // 128.
    const int32_t p = int32_t(1) << (bitLength(uint32_t(n)) - 1);
    return p == n ? n : p * 2;
}

} // namespace

int32_t planConvolverStages(int32_t firstBlock, int32_t length, ConvStageLayout* out)
{
    if (length <= 0)
        return 0;
    firstBlock = validFirstBlock(firstBlock);
    Planner planner;
    // Level 0 is a block of 16, whose log2 is 4, hence the - 4.
    planner.visit(bitLength(uint32_t(firstBlock)) - 1 - 4, length, 0.0);
    int32_t count = 0;
    for (int32_t i = 0; i + 1 < planner.bestLength; i += 2)
        out[count++] = ConvStageLayout {int32_t(16) << planner.bestPath[i], planner.bestPath[i + 1]};
    return count;
}

// ---------------------------------------------------------------------------
// Nodes and stages

void ConvNodeQueue::push(ConvSpectrumNode* node)
{
    // The single next link means that a node can be in one queue at a time.
    node->next = nullptr;
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
}

ConvSpectrumNode* ConvNodeQueue::pop()
{
    ConvSpectrumNode* node = head;
    if (node) {
        head = node->next;
        // An emptied queue must drop its tail too, or the next push would link behind a node that
        // has left.
        if (!head)
            tail = nullptr;
        node->next = nullptr;
    }
    return node;
}

namespace {

bool blockHolds(const double* block, int32_t samples)
{
    // The capacity is counted in bytes.
    return block && audioBlockHeader(block)->capacity >= samples * int32_t(sizeof(double));
}

// A block of at least samples, keeping the one held when large enough.
void ensureBlock(AudioPoolRow* pool, double*& block, int32_t samples)
{
    if (blockHolds(block, samples))
        return;
    if (block)
        releaseRefBlock(block);
    // Old contents are not carried over, so the block has to be filled before it is read.
    block = allocSampleBlock(pool, samples);
}

ConvSpectrumNode* takeNode(ConvolutionStage* s)
{
    ConvSpectrumNode* node = s->spares.pop();
    if (!node)
        node = new ConvSpectrumNode();
    ensureBlock(s->pool, node->buffer, 2 * s->blockSize);
    // Marks the samples as stale: accumulate then overwrites them instead of adding.
    node->hasContent = 0;
    return node;
}

void freeNode(ConvSpectrumNode* node)
{
    if (node->buffer)
        releaseRefBlock(node->buffer);
    delete node;
}

// from and to must be different queues, or the loop would never end.
void moveAll(ConvNodeQueue& from, ConvNodeQueue& to)
{
    while (ConvSpectrumNode* n = from.pop())
        to.push(n);
}

void destroyStage(ConvolutionStage* s)
{
    if (s->current)
        freeNode(s->current);
    for (ConvNodeQueue* q : {&s->accumulators, &s->kernel, &s->spares})
        while (ConvSpectrumNode* n = q->pop())
            freeNode(n);
    if (s->inputBlock)
        releaseRefBlock(s->inputBlock);
    if (s->transform)
        releaseRefBlock(s->transform);
    fftPlanRelease(s->plan);
    delete s;
}

// Sets a stage up for k partitions of the kernel from position taken on.
void setupStage(ConvolutionStage* s, AudioPoolRow* pool, int32_t blockSize, int32_t k, bool isFirst,
    const double* kernel, int32_t length, int32_t& taken)
{
    const int32_t order = bitLength(uint32_t(blockSize)) - 1;
    if (s->pool != pool) {
        // Blocks of another row are given back before anything is taken.
        if (s->current)
            s->spares.push(s->current);
        s->current = nullptr;
        moveAll(s->accumulators, s->spares);
        moveAll(s->kernel, s->spares);
        while (ConvSpectrumNode* n = s->spares.pop())
            freeNode(n);
        if (s->inputBlock)
            releaseRefBlock(s->inputBlock);
        if (s->transform)
            releaseRefBlock(s->transform);
        s->inputBlock = s->transform = nullptr;
    }
    s->pool = pool;
    // Transforms span 2N samples, one order above the block: N = 16 has order 4 and takes a plan
    // of order 5.
    if (!s->plan || s->plan->order != order + 1) {
        fftPlanRelease(s->plan);
        s->plan = fftPlanAcquire(order + 1);
    }
    s->order = order;
    s->blockSize = blockSize;
    s->partitionCount = k;
    s->isFirst = isFirst;
    const int32_t N = blockSize;
    ensureBlock(pool, s->inputBlock, N);
    ensureBlock(pool, s->transform, 2 * N);
    // Every node of the last set-up becomes a spare.
    if (s->current)
        s->spares.push(s->current);
    moveAll(s->accumulators, s->spares);
    moveAll(s->kernel, s->spares);
    s->current = takeNode(s);
    s->kernelDC = 0.0;
    // The transforms are unscaled, so a forward and inverse pair multiplies by 2N. Building 1 / 2N
    // into the taps settles that once.
    const double scale = s->plan->scale;
    for (int32_t p = 0; p < k; ++p) {
        ConvSpectrumNode* node = takeNode(s);
        double* b = node->buffer;
        const int32_t have = std::clamp(length - taken, 0, N);
        for (int32_t i = 0; i < have; ++i)
            b[i] = kernel[taken + i] * scale;
        // Pads a partition that runs past the kernel's end. The upper N samples are zero in each
        // partition, which keeps the first N results of the 2N-point circular convolution valid.
        std::fill(b + have, b + 2 * N, 0.0);
        taken += have;
        fftRealForward(b, b, s->plan->spec, s->plan->work);
        s->kernelDC += b[0];
        s->kernel.push(node);
        s->accumulators.push(takeNode(s));
    }
    s->needsPriming = true;
}

// Starts as if the input had been v for ever. 2N samples of v have 2N * v in the DC bin and zero
// elsewhere, and times kernelDC that gives the settled output. With v = 0.5, N = 16 and taps
// summing to 2, primeInput is 16, kernelDC 2 / 32 and primeOutput 1.
void prime(ConvolutionStage* s, double v)
{
    const int32_t N = s->blockSize;
    s->primeInput = v * 2.0 * double(N);
    s->primeOutput = s->primeInput * s->kernelDC;
    std::fill(s->inputBlock, s->inputBlock + N, v);
    std::fill(s->current->buffer, s->current->buffer + N, s->primeOutput);
    s->remaining = N;
    s->dcCorrectionPending = true;
    // Older spectra are dropped here; the constant input's share comes back through the DC
    // correction in accumulate.
    for (ConvSpectrumNode* a = s->accumulators.head; a; a = a->next)
        a->hasContent = 0;
    s->needsPriming = false;
}

// The spectrum of the block just completed into every accumulator.
void accumulate(ConvolutionStage* s)
{
    const int32_t N = s->blockSize;
    const double* X = s->transform;
    ConvSpectrumNode* a = s->accumulators.head;
    // Partition j delays its result by j further blocks, so its product belongs in accumulator j,
    // counted from the next output block.
    for (ConvSpectrumNode* h = s->kernel.head; h && a; h = h->next, a = a->next) {
        const double* H = h->buffer;
        double* A = a->buffer;
        if (a->hasContent) {
            // The packed spectrum keeps its two purely real bins, DC and Nyquist, in the first two
            // slots, so they multiply as reals and the other N - 1 bins as complex pairs.
            A[0] += X[0] * H[0];
            A[1] += X[1] * H[1];
            if (N > 1)
                fftComplexMulAdd(X + 2, H + 2, A + 2, N - 1);
        } else {
            fftPackedMultiply(X, H, A, 2 * N);
            a->hasContent = 1;
        }
    }
    if (s->dcCorrectionPending) {
        // The constant input assumed before the start reaches accumulator j
        // through the partitions after j.
        s->dcCorrectionPending = false;
        int32_t j = 0;
        for (ConvSpectrumNode* acc = s->accumulators.head; acc; acc = acc->next, ++j) {
            // With three partitions, accumulator 0 gets the DC of partitions 1 and 2, accumulator
            // 1 that of partition 2, and accumulator 2 nothing. The loop above has just written
            // each buffer, so adding to it is valid.
            double later = 0.0;
            int32_t p = 0;
            for (ConvSpectrumNode* h = s->kernel.head; h; h = h->next, ++p)
                if (p > j)
                    later += h->buffer[0];
            acc->buffer[0] += s->primeInput * later;
        }
    }
}

void finishBlock(ConvolutionStage* s)
{
    fftRealForward(s->transform, s->transform, s->plan->spec, s->plan->work);
    accumulate(s);
    // Follows accumulate, because the front accumulator lacked this block's share until then. The
    // emitted node becomes a spare before takeNode asks for one, and one accumulator leaves as one
    // joins, so their number stays equal to the partitions.
    s->spares.push(s->current);
    s->current = s->accumulators.pop();
    if (!s->current->hasContent)
        std::fill(s->current->buffer, s->current->buffer + 2 * s->blockSize, 0.0);
    else
        fftRealInverse(s->current->buffer, s->current->buffer, s->plan->spec, s->plan->work);
    s->accumulators.push(takeNode(s));
    s->remaining = s->blockSize;
}

} // namespace

void CFFTPartitionConvolver::init(AudioPoolRow* pool, int32_t firstBlock, const double* kernel, int32_t length)
{
    ConvStageLayout layout[kLevels];
    const int32_t count = kernel ? planConvolverStages(firstBlock, length, layout) : 0;
    while (stages.count > count)
        destroyStage(stages[--stages.count]);
    // The kernel position, advanced by each setupStage so that the slices join without a gap.
    int32_t taken = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (i == stages.count)
            stages.append(new ConvolutionStage());
        setupStage(stages[i], pool, layout[i].blockSize, layout[i].partitions, i == 0, kernel, length, taken);
    }
}

void CFFTPartitionConvolver::processStage(ConvolutionStage* s, const double* in, double* out, int32_t count)
{
    // Tested before priming, which reads in[0].
    if (count <= 0)
        return;
    if (s->needsPriming)
        prime(s, in[0]);
    const int32_t N = s->blockSize;
    double* __restrict ib = s->inputBlock;
    double* __restrict tb = s->transform;
    int32_t done = 0;
    while (done < count) {
        // Each pass stops at a block boundary: with N = 16, a fresh stage given 20 samples takes
        // 16, finishes the block, then takes 4 and leaves remaining at 12.
        const int32_t m = std::min(count - done, s->remaining);
        const int32_t p = N - s->remaining;
        for (int32_t i = 0; i < m; ++i) {
            // The old input must be copied before the new one replaces it. Through the transform's
            // wrap-around, the upper half stands for the N samples before this block.
            tb[N + p + i] = ib[p + i];
            ib[p + i] = in[done + i];
            tb[p + i] = in[done + i];
        }
        const double* __restrict src = s->current->buffer + p;
        double* __restrict dst = out + done;
        if (s->isFirst)
            std::memcpy(dst, src, size_t(m) * sizeof(double));
        else
            for (int32_t i = 0; i < m; ++i)
                dst[i] += src[i];
        done += m;
        s->remaining -= m;
        if (s->remaining == 0)
            finishBlock(s);
    }
}

void CFFTPartitionConvolver::process(const double* in, double* out, int32_t count)
{
    // The first stage overwrites out before later ones read in, so with more than one stage the
    // two must be different buffers.
    for (ConvolutionStage* s : stages)
        processStage(s, in, out, count);
}

void CFFTPartitionConvolver::requestPriming()
{
    // Priming restarts the block, so the part of it gathered so far is discarded.
    for (ConvolutionStage* s : stages)
        s->needsPriming = true;
}

void CFFTPartitionConvolver::clear()
{
    while (stages.count > 0)
        destroyStage(stages[--stages.count]);
    stages.resize(0);
}

} // namespace dax
