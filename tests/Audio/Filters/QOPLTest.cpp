// The QOPL biquad ops: transition lengths, the raised-cosine move between
// coefficient sets against a model computed with the cosine itself, updates
// queued during a transition, blocks of any size, the specialised kernels,
// the workspace and the call records.
#include "Audio/Filters/QOPL.h"
#include "Audio/Processes/BlockArith.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace dax;

namespace {

using Coefs = std::vector<double>; // b0, b1, b2, a1, a2

// Owns one pool, its row 0 and one biquad state block, so each Rig is a filter channel that shares
// nothing with other rigs. init comes first, since it fills the state that the other calls work
// on; update then asks for a move to other coefficients, and run filters samples and carries that
// move forward. The implicit copy would share the blocks and release the state twice, so a Rig has
// to stay where it was built.
struct Rig {
    Rig()
    {
        bufferPoolInit(pool);
        row = bufferPoolGetRow(pool, 0);
        // The state lives in a sample block so that it can be passed as an operand like
        // coefficients and samples. Blocks are counted in doubles, hence the size in bytes divided
        // by 8.
        state = allocSampleBlock(row, kQOPLBiquadStateSize / 8);
    }
    ~Rig()
    {
        // The block comes from the pool's row, so it has to be released before the pool is
        // destroyed.
        releaseRefBlock(state);
        bufferPoolDestroy(pool);
    }
    // The block is returned with one reference, which the caller has to release.
    double* block(const std::vector<double>& v)
    {
        double* b = allocSampleBlock(row, int32_t(v.size()));
        std::copy(v.begin(), v.end(), b);
        return b;
    }
    // The rate travels as the call's scalar, and the transition length is derived from it. The
    // coefficient block can be released at once because the state keeps its sets in arrays of its
    // own.
    void init(const Coefs& c, double rate)
    {
        double* b = block(c);
        qoplInvoke(pool, &kQOPLRBJOps[0], 5, rate, state, b);
        releaseRefBlock(b);
    }
    // No rate is passed: the length fixed by init applies to every later transition.
    void update(const Coefs& c)
    {
        double* b = block(c);
        qoplInvoke(pool, &kQOPLRBJOps[1], 5, 0.0, state, b);
        releaseRefBlock(b);
    }
    // kernel is an index into the op table: 2 is the common kernel, 3 to 6 assume a numerator
    // shape. The operands are output, state, input in that order. The output gets a block of its
    // own, so a test of in-place filtering has to call qoplInvoke itself.
    std::vector<double> run(const std::vector<double>& in, int32_t kernel = 2)
    {
        double* i = block(in);
        double* o = allocSampleBlock(row, int32_t(in.size()));
        qoplInvoke(pool, &kQOPLRBJOps[kernel], int32_t(in.size()), 0.0, o, state, i);
        std::vector<double> out(o, o + in.size());
        releaseRefBlock(i);
        releaseRefBlock(o);
        return out;
    }
    QOPLBiquadState& s() { return *reinterpret_cast<QOPLBiquadState*>(state); }

    AudioBufferPool pool;
    AudioPoolRow* row;
    double* state;
};

// The transition as described, with cos() per sample: the output moves from
// the old filter to the morphing one while the morphing filter's
// coefficients move from the old set to the new one.
struct Model {
    // lround takes halves away from zero, so 44100 * 0.025 = 1102.5 becomes 1103.
    Model(const Coefs& c, double rate) : length(int32_t(std::lround(rate * 0.025)))
    {
        active = c;
        target = c;
    }
    // A set that arrives during a transition overwrites one already waiting, so there is room for
    // one pending change and the latest wins.
    void update(const Coefs& c)
    {
        if (remaining > 0) {
            queued = c;
            hasQueued = true;
            return;
        }
        start();
        target = c;
    }
    // The old filter has to go on from where the running filter stands, so its memory v starts as
    // a copy of w. The main memory w keeps running with the morphing coefficients and simply
    // becomes the new filter's memory at the end, with nothing copied back.
    void start()
    {
        k = 0;
        remaining = length;
        v1 = w1;
        v2 = w2;
    }
    // m1 and m2 hold the last two values of w0, so m2 must take m1 before m1 is overwritten. The
    // feedback coefficients are subtracted here, as they are not negated in Coefs. With kPeak and
    // cleared memory, the input 1, 0 gives w0 = 1, y = 1.2 and then w0 = 1.8, y = 1.2 * 1.8 - 1.8
    // * 1 = 0.36.
    static double df2(const Coefs& c, double x, double& m1, double& m2)
    {
        const double w0 = x - c[3] * m1 - c[4] * m2;
        const double y = c[0] * w0 + c[1] * m1 + c[2] * m2;
        m2 = m1;
        m1 = w0;
        return y;
    }
    double step(double x)
    {
        if (remaining == 0)
            return df2(active, x, w1, w2);
        // p is the weight of the old set and q = 1 - p that of the new one. With length 1200, k =
        // 0 gives p = 1, so the first sample is still entirely the old filter; k = 600 gives p = q
        // = 0.5; the last step, k = 1199, leaves p at about 0.0000017.
        const double h = 0.5 * std::cos(k * M_PI / length);
        const double p = 0.5 + h, q = 0.5 - h;
        Coefs c(5);
        for (int i = 0; i < 5; ++i)
            c[size_t(i)] = p * active[size_t(i)] + q * target[size_t(i)];
        // Both filters take the same input, each on its own memory. The morphing filter has to run
        // even while its weight is 0, or its memory would not have followed the signal by the time
        // it takes over.
        const double yA = df2(c, x, w1, w2);
        const double yB = df2(active, x, v1, v2);
        ++k;
        // The set just reached becomes active before a queued one is taken, because the next
        // transition has to leave from it. start() then copies memory that already includes this
        // sample, and the second transition begins at the very next one, with no steady sample
        // between.
        if (--remaining == 0) {
            active = target;
            if (hasQueued) {
                hasQueued = false;
                target = queued;
                start();
            }
        }
        return q * yA + p * yB;
    }
    int32_t length;
    Coefs active, target, queued;
    bool hasQueued = false;
    int32_t remaining = 0, k = 0;
    double w1 = 0, w2 = 0, v1 = 0, v2 = 0;
};

// The same length and seed give the same samples, so separate filters can be fed identical input.
std::vector<double> noise(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = d(gen);
    return v;
}

// The numerator and 1 + a1 + a2 both sum to about 0.0803, so the gain at 0 Hz is 1.
const Coefs kLowPass = {0.0200833656, 0.0401667311, 0.0200833656, -1.5610180758, 0.6413515381};
// b1 = 0 and b2 = -b0 place the zeros at 0 Hz and at half the sample rate.
const Coefs kBandPass = {0.1, 0.0, -0.1, -1.7, 0.8};
// b2 is neither b0 nor -b0, so this numerator fits none of the shapes kernels 3 to 6 assume. The
// gain at 0 Hz is 0.1 / 0.05 = 2.
const Coefs kPeak = {1.2, -1.8, 0.7, -1.8, 0.85};

} // namespace

TEST(QOPLBiquad, TransitionLengthIs25MillisecondsRounded)
{
    for (auto [rate, n] : {std::pair {48000.0, 1200}, {44100.0, 1103}, {96000.0, 2400}}) {
        Rig r;
        r.init(kLowPass, rate);
        EXPECT_EQ(r.s().length, n) << rate;
        // init sets the length but starts no move, since there is no earlier set to leave from.
        EXPECT_EQ(r.s().remaining, 0);
        EXPECT_EQ(r.s().active[3], 1.5610180758) << "the denominator is stored negated";
        r.update(kPeak);
        EXPECT_EQ(r.s().remaining, n);
        // This is the multiplier in cos((k + 1)t) = 2 cos(t) cos(kt) - cos((k - 1)t) with t = pi /
        // n, which yields each cosine from the two before it.
        EXPECT_DOUBLE_EQ(r.s().factor, 2.0 * std::cos(M_PI / n));
    }
}

TEST(QOPLBiquad, TransitionOfAtLeastOneSample)
{
    // A rate of 0 would make the step pi / 0.
    Rig r;
    r.init(kLowPass, 0.0);
    EXPECT_EQ(r.s().length, 1);
    r.update(kPeak);
    // The first sample uses up the whole transition, so the other two already run on the new set.
    const std::vector<double> out = r.run({1.0, 0.0, 0.0});
    for (double v : out)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(r.s().remaining, 0);
    EXPECT_EQ(r.s().active[0], kPeak[0]);
}

TEST(QOPLBiquad, TransitionFollowsTheRaisedCosineAndEndsInThePlainFilter)
{
    Rig r;
    Model m(kLowPass, 48000.0);
    r.init(kLowPass, 48000.0);
    const std::vector<double> x = noise(4000, 1);
    std::vector<double> got = r.run({x.begin(), x.begin() + 500});
    r.update(kPeak);
    m.remaining = 0;
    std::vector<double> expected;
    for (size_t i = 0; i < 500; ++i)
        expected.push_back(m.step(x[i]));
    // The model gets its update after the same 500 samples as the filter, so both transitions
    // start from equal memories.
    m.update(kPeak);
    // The rest in blocks that end inside the transition.
    for (size_t at = 500; at < x.size();) {
        // The transition covers samples 500 to 1699. Block ends at 833, 1166 and 1499 fall inside
        // it, and the fourth block goes from moving to steady on its way.
        const size_t n = std::min<size_t>(x.size() - at, at % 3 ? 333 : 1);
        const std::vector<double> part = r.run({x.begin() + long(at), x.begin() + long(at + n)});
        got.insert(got.end(), part.begin(), part.end());
        at += n;
    }
    for (size_t i = 500; i < x.size(); ++i)
        expected.push_back(m.step(x[i]));
    ASSERT_EQ(got.size(), expected.size());
    // A tolerance is needed because rounding adds up differently when the cosine is not computed
    // afresh for each sample.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], expected[i], 1e-9) << i;
    EXPECT_EQ(r.s().remaining, 0);
    // Afterwards: the plain direct form II with the new set on the main memory.
    double w1 = r.s().w[0], w2 = r.s().w[1];
    // w1 and w2 were copied before this run, which advances the state's own memory; df2 then
    // advances the copies through the same samples.
    const std::vector<double> tail = noise(64, 2);
    const std::vector<double> out = r.run(tail);
    for (size_t i = 0; i < tail.size(); ++i)
        EXPECT_DOUBLE_EQ(out[i], Model::df2(kPeak, tail[i], w1, w2));
}

// The first transition covers samples 100 to 1299 and the updates arrive at 400, inside it. The
// queued one covers 1300 to 2499, which leaves 500 steady samples before the end at 3000.
TEST(QOPLBiquad, OnlyTheLastUpdateDuringATransitionIsQueued)
{
    const std::vector<double> x = noise(3000, 3);
    auto runWith = [&](bool middle) {
        Rig r;
        r.init(kLowPass, 48000.0);
        std::vector<double> out = r.run({x.begin(), x.begin() + 100});
        r.update(kPeak);
        out = r.run({x.begin() + 100, x.begin() + 400});
        if (middle)
            r.update(kLowPass);
        r.update(kBandPass);
        EXPECT_TRUE(r.s().queued);
        const std::vector<double> rest = r.run({x.begin() + 400, x.end()});
        EXPECT_EQ(r.s().remaining, 0) << "both transitions are over (100 + 1200 + 1200 samples)";
        EXPECT_EQ(r.s().active[0], kBandPass[0]) << "the queued set started the second transition";
        return rest;
    };
    // The outputs are compared exactly: had the middle set any influence, even for one sample, the
    // two runs would differ.
    EXPECT_EQ(runWith(true), runWith(false)) << "the middle update is lost";
}

TEST(QOPLBiquad, SpecialisedKernelsUseTheirNumeratorShape)
{
    struct Case {
        int32_t kernel;
        Coefs given, shaped;
    };
    // The given sets carry numerator values that break the kernel's shape, to show that they are
    // ignored. Kernels 3, 4 and 5 derive everything from b0 (b0 times 1, 2, 1 or 1, -2, 1 or 1, 0,
    // -1); kernel 6 also reads b1 and takes b2 = b0.
    const Case cases[] = {
        {3, {1.0, 1.0, 1.0, -1.2, 0.5}, {1.0, 2.0, 1.0, -1.2, 0.5}},
        {4, {0.5, 7.0, 7.0, -1.2, 0.5}, {0.5, -1.0, 0.5, -1.2, 0.5}},
        {5, {0.2, 3.0, 3.0, -1.2, 0.5}, {0.2, 0.0, -0.2, -1.2, 0.5}},
        {6, {0.9, -1.4, 3.0, -1.2, 0.5}, {0.9, -1.4, 0.9, -1.2, 0.5}},
    };
    const std::vector<double> x = noise(2000, 4);
    for (const Case& c : cases) {
        Rig special, common;
        special.init(c.given, 48000.0);
        common.init(c.shaped, 48000.0);
        std::vector<double> a = special.run({x.begin(), x.begin() + 300}, c.kernel);
        std::vector<double> b = common.run({x.begin(), x.begin() + 300});
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(a[i], b[i], 1e-12) << c.kernel;
        // Through a transition to another set of the same shape.
        Coefs next = c.shaped;
        // One factor for the whole numerator keeps its shape: 1, 2, 1 becomes 0.5, 1, 0.5.
        next[0] *= 0.5;
        next[1] *= 0.5;
        next[2] *= 0.5;
        // The special rig moves away from the unshaped set it was given, so the old side of the
        // transition has to apply the shape as well. The 1700 samples that follow cover the 1200
        // of the move and a steady stretch.
        special.update(next);
        common.update(next);
        a = special.run({x.begin() + 300, x.end()}, c.kernel);
        b = common.run({x.begin() + 300, x.end()});
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(a[i], b[i], 1e-12) << c.kernel << " " << i;
    }
}

// The update puts the filter in a transition, so both calls are tested on the path that uses the
// most state: two memories, the cosine values and the countdown. The reference runs the same
// samples with separate input and output blocks.
TEST(QOPLBiquad, InPlaceAndEmptyCalls)
{
    Rig r;
    r.init(kBandPass, 48000.0);
    r.update(kPeak);
    const std::vector<double> x = noise(50, 5);
    Rig ref;
    ref.init(kBandPass, 48000.0);
    ref.update(kPeak);
    const std::vector<double> expected = ref.run(x);
    double* io = r.block(x);
    QOPLBiquadState before;
    std::memcpy(&before, r.state, sizeof before);
    qoplInvoke(r.pool, &kQOPLRBJOps[2], 0, 0.0, io, r.state, io);
    EXPECT_EQ(std::memcmp(&before, r.state, sizeof before), 0) << "a count of 0 changes nothing";
    qoplInvoke(r.pool, &kQOPLRBJOps[2], 50, 0.0, io, r.state, io);
    EXPECT_EQ(std::vector<double>(io, io + 50), expected);
    releaseRefBlock(io);
}

namespace {

// Counts its own destruction, so the counter has to outlive the pool that holds the workspace.
struct CountedWorkspace : CQOPLContextWorkspace {
    explicit CountedWorkspace(int* counter_) : counter(counter_) { }
    ~CountedWorkspace() override { ++*counter; }
    int* counter;
};

} // namespace

TEST(QOPLWorkspace, FilterWorkspaceIsMadeOnceAndOpsAreFoundByKey)
{
    AudioBufferPool pool;
    bufferPoolInit(pool);
    int destroyed = 0;
    // The pool takes ownership of what is stored: the test deletes neither workspace itself.
    qoplStoreWorkspace(pool, 7, new CountedWorkspace(&destroyed));
    qoplStoreWorkspace(pool, 7, new CountedWorkspace(&destroyed));
    EXPECT_EQ(destroyed, 1) << "storing under a used id destroys the old workspace";
    CQOPLFilterWorkspace* ws = qoplFilterWorkspace(pool);
    EXPECT_EQ(ws, qoplFilterWorkspace(pool));
    EXPECT_EQ(ws->owner, &pool);
    QOPLOpRecord* op = ws->findOrAddOp(kQOPLKeyBandPass);
    EXPECT_EQ(op->init, nullptr) << "a new record is empty";
    // The record is marked before it is looked up again; the lookup has to return this very
    // record, not a fresh one for the same key.
    op->stateSize = kQOPLBiquadStateSize;
    EXPECT_EQ(ws->findOrAddOp(kQOPLKeyBandPass), op);
    EXPECT_NE(ws->findOrAddOp(kQOPLKeyNotch), op);
    EXPECT_EQ(std::string(kQOPLMagnusOps[2].name), "QOPL_fltbiqcommon");
    EXPECT_EQ(kQOPLRBJOps[6].function, &QOPL_fltbiqnotch);
    // Both tables share the init op, so a state set up through one can be used with the other's
    // kernels.
    EXPECT_EQ(kQOPLMagnusOps[0].function, kQOPLRBJOps[0].function);
    bufferPoolDestroy(pool);
    // Destroying the pool destroys the second counted workspace, which brings the count from 1 to
    // 2.
    EXPECT_EQ(destroyed, 2);
}

// A call holds its operand blocks while it runs. The counts have to return to 1 afterwards, or the
// owner's release would not free the blocks.
TEST(QOPLWorkspace, CallRecordsAreReusedAndTheirBlocksReleased)
{
    Rig r;
    double* c = r.block(kLowPass);
    qoplInvoke(r.pool, &kQOPLRBJOps[0], 5, 48000.0, r.state, c);
    ASSERT_NE(r.pool.callRecords, nullptr);
    AudioPoolCallRecord* first = r.pool.callRecords;
    EXPECT_EQ(audioBlockHeader(c)->refCount, 1) << "the call's hold is released";
    EXPECT_EQ(audioBlockHeader(r.state)->refCount, 1);
    qoplInvoke(r.pool, &kQOPLRBJOps[1], 5, 0.0, r.state, c);
    EXPECT_EQ(r.pool.callRecords, first) << "the same record served again";
    // A single record in the list means that the second call took the finished one instead of
    // adding another.
    EXPECT_EQ(r.pool.callRecords->next, nullptr);
    releaseRefBlock(c);
}

namespace {

// Stricter than ==: 0.0 and -0.0 differ here, while a NaN equals a NaN with the same bits.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Channels of one kernel with coefficient sets of their own, started on
// noise so that their memories differ.
struct Channels {
    // Everything depends on the channel index alone, so two Channels built with the same arguments
    // start out identical. The vector is sized once and must not grow, as that would copy rigs.
    Channels(size_t count, int32_t kernel) : rigs(count), kernel(kernel)
    {
        for (size_t c = 0; c < count; ++c) {
            Coefs k = c % 3 == 0 ? kLowPass : c % 3 == 1 ? kBandPass : kPeak;
            // Channel 4, for example, gets b0 = 0.1 * 1.4 = 0.14 and a1 = -1.7 * 0.96 = -1.632.
            // Shrinking a1 keeps its magnitude below 1 + a2, so the filters stay stable at every
            // index used.
            k[0] *= 1.0 + 0.1 * double(c);
            k[3] *= 1.0 - 0.01 * double(c);
            rigs[c].init(k, 48000.0);
            rigs[c].run(noise(64, unsigned(c + 10)), kernel);
        }
    }
    std::vector<Rig> rigs;
    int32_t kernel;
};

} // namespace

namespace {

// Runs x through each channel of alone on its own and through all channels
// of together in one side-by-side call (odd channels in place): outputs,
// memories and transition states are the same bits.
void expectSideBySideEqualsAlone(
    Channels& alone, Channels& together, const std::vector<double>& x, const std::string& what)
{
    const size_t count = alone.rigs.size();
    std::vector<std::vector<double>> expected;
    for (size_t c = 0; c < count; ++c)
        expected.push_back(alone.rigs[c].run(x, alone.kernel));
    std::vector<double*> states, ins, outs;
    for (size_t c = 0; c < count; ++c) {
        states.push_back(together.rigs[c].state);
        ins.push_back(together.rigs[c].block(x));
        // An odd channel passes its input block as output too, so vector code must not read a
        // sample after it has been overwritten.
        outs.push_back(c % 2 ? ins.back() : allocSampleBlock(together.rigs[c].row, int32_t(x.size())));
    }
    ASSERT_TRUE(qoplBiquadSideBySide(
        &kQOPLRBJOps[together.kernel], states.data(), outs.data(), ins.data(), int32_t(count), int32_t(x.size())))
        << what;
    for (size_t c = 0; c < count; ++c) {
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_TRUE(sameBits(outs[c][i], expected[c][i])) << what << ", channel " << c << " at " << i;
        // Equal outputs are not enough: a difference left in the memories or the countdown would
        // only show in the next block.
        const QOPLBiquadState &a = together.rigs[c].s(), &b = alone.rigs[c].s();
        EXPECT_TRUE(sameBits(a.w[0], b.w[0]) && sameBits(a.w[1], b.w[1]) && sameBits(a.oldW[0], b.oldW[0]) &&
            sameBits(a.oldW[1], b.oldW[1]) && sameBits(a.h, b.h) && sameBits(a.prevH, b.prevH) &&
            a.remaining == b.remaining && a.queued == b.queued &&
            std::memcmp(a.active, b.active, sizeof a.active) == 0 &&
            std::memcmp(a.target, b.target, sizeof a.target) == 0)
            << what << ", channel " << c;
        // Odd channels have one block under both names, and it must be released just once.
        if (c % 2 == 0)
            releaseRefBlock(outs[c]);
        releaseRefBlock(ins[c]);
    }
}

std::string caseName(BlockArithId set, int32_t kernel, size_t count)
{
    return "set " + std::to_string(int(set)) + ", kernel " + std::to_string(kernel) + ", " + std::to_string(count) +
        " channels";
}

} // namespace

TEST(QOPLBiquad, ChannelsSideBySideEqualEachRunAlone)
{
    // Through every instruction set the processor has: one to forty
    // channels (whole vectors, partly filled ones whose repeated lanes copy
    // a channel that runs in place, more than one call takes), every kernel,
    // a block length that is odd.
    const std::vector<double> x = noise(301, 7);
    const BlockArithId previous = blockArithActive();
    for (BlockArithId set : {BlockArithId::sse2, BlockArithId::avx2, BlockArithId::avx512}) {
        // Forcing fails for a set that is not available, and that set is skipped.
        if (!blockArithForce(set))
            continue;
        for (int32_t kernel = 2; kernel <= 6; ++kernel) {
            for (size_t count : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 16u, 17u, 31u, 32u, 40u}) {
                // Filtering changes the states, so each case needs a fresh pair.
                Channels alone(count, kernel), together(count, kernel);
                expectSideBySideEqualsAlone(alone, together, x, caseName(set, kernel, count));
            }
        }
    }
    // The choice applies beyond this test, so the earlier one is put back. A failed ASSERT in the
    // helper leaves just the helper, so this line is still reached.
    blockArithForce(previous);
}

TEST(QOPLBiquad, MovingChannelsSideBySideEqualEachRunAlone)
{
    // Every channel moving between coefficient sets: transitions that end
    // together (the block goes on side by side, steady) and transitions that
    // end apart, some with a change queued behind (the channels finish one
    // by one), through every instruction set.
    const std::vector<double> x = noise(1501, 9);
    const BlockArithId previous = blockArithActive();
    for (BlockArithId set : {BlockArithId::sse2, BlockArithId::avx2, BlockArithId::avx512}) {
        if (!blockArithForce(set))
            continue;
        for (int32_t kernel = 2; kernel <= 6; ++kernel) {
            for (size_t count : {2u, 9u, 32u, 40u}) {
                for (bool apart : {false, true}) {
                    Channels alone(count, kernel), together(count, kernel);
                    // Both groups get the same updates and head starts, so their states are still
                    // equal when the comparison begins.
                    for (Channels* ch : {&alone, &together}) {
                        for (size_t c = 0; c < count; ++c) {
                            Coefs k = c % 2 ? kPeak : kBandPass;
                            k[0] *= 1.0 - 0.02 * double(c);
                            ch->rigs[c].update(k);
                            // The move just started is still running, so this set is queued.
                            if (apart && c % 4 == 1)
                                ch->rigs[c].update(kLowPass);
                            // Runs of 1, 8 or 15 samples leave 1199, 1192 or 1185 to go. Channel 1
                            // ends its first move after 1192 of the 1501 samples, starts the
                            // queued one and finishes the block with 1200 - 309 = 891 remaining,
                            // which the state comparison covers too.
                            if (apart)
                                ch->rigs[c].run(noise(1 + 7 * (c % 3), unsigned(c)), kernel);
                        }
                    }
                    expectSideBySideEqualsAlone(
                        alone, together, x, caseName(set, kernel, count) + (apart ? ", apart" : ", together"));
                }
            }
        }
    }
    blockArithForce(previous);
}

TEST(QOPLBiquad, SideBySideLeavesMixedStagesAndOtherOpsToTheCaller)
{
    // Some stages moving between coefficient sets and others not, or an op
    // that is no biquad kernel: nothing runs (memories and output
    // untouched), false returned.
    Channels ch(3, 5);
    ch.rigs[1].update(kPeak);
    const std::vector<double> x = noise(40, 3);
    std::vector<double*> states, ins, outs;
    std::vector<double> memories;
    for (Rig& r : ch.rigs) {
        states.push_back(r.state);
        ins.push_back(r.block(x));
        outs.push_back(r.block(std::vector<double>(x.size(), 5.0)));
        memories.push_back(r.s().w[0]);
    }
    EXPECT_FALSE(qoplBiquadSideBySide(&kQOPLRBJOps[5], states.data(), outs.data(), ins.data(), 3, 40));
    // With a count of 1 only the steady first channel is passed, so the op alone is the reason for
    // refusal here and in the next call.
    EXPECT_FALSE(qoplBiquadSideBySide(&kQOPLRBJOps[1], states.data(), outs.data(), ins.data(), 1, 40));
    EXPECT_FALSE(qoplBiquadSideBySide(nullptr, states.data(), outs.data(), ins.data(), 1, 40));
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(ch.rigs[c].s().w[0], memories[c]);
        EXPECT_EQ(outs[c][0], 5.0);
        releaseRefBlock(ins[c]);
        releaseRefBlock(outs[c]);
    }
}
