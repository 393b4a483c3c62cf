/*
 * Runs biquad filters as small ops: qoplInvoke takes a call record from the pool, holds references
 * on the argument blocks, calls the op and returns the record. One op initialises a filter's state
 * and must come first, one changes its coefficients, and the others filter a block in different
 * shapes. A coefficient change is cross-faded over a fixed number of samples, with one further
 * change kept waiting. qoplBiquadSideBySide is a second route that filters several channels
 * together over the same states.
 */
#include "Audio/Filters/QOPL.h"

#include "Audio/Processes/BlockArith.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace dax {

CQOPLContextWorkspace::~CQOPLContextWorkspace() = default;

QOPLOpRecord* CQOPLFilterWorkspace::findOrAddOp(int32_t key)
{
    return &ops.findOrInsert(key)->value;
}

void qoplStoreWorkspace(AudioBufferPool& owner, int32_t id, CAudioPoolWorkspace* workspace)
{
    auto* node = owner.workspaces.findOrInsert(id);
    // The table owns its workspaces and deletes one that is replaced. Storing the same pointer
    // again must not delete it.
    if (node->value && node->value != workspace)
        delete node->value;
    node->value = workspace;
}

CQOPLFilterWorkspace* qoplFilterWorkspace(AudioBufferPool& owner)
{
    // A workspace of another type under this id fails the cast and is then replaced, and so
    // deleted, by the store below.
    if (auto* node = owner.workspaces.find(kQOPLFilterWorkspaceId))
        if (auto* ws = dynamic_cast<CQOPLFilterWorkspace*>(node->value))
            return ws;
    auto* ws = new CQOPLFilterWorkspace(&owner);
    qoplStoreWorkspace(owner, kQOPLFilterWorkspaceId, ws);
    return ws;
}

// ---------------------------------------------------------------------------
// Call records

QOPLCallRecord* qoplTakeCall(AudioBufferPool& pool)
{
    void* memory;
    // The free list points at each record's link member, so the cast below needs link to sit at
    // the very start of QOPLCallRecord.
    if (AudioPoolCallRecord* r = pool.callRecords) {
        pool.callRecords = r->next;
        memory = r;
    } else {
        memory = poolAlloc(sizeof(QOPLCallRecord));
    }
    auto* call = static_cast<QOPLCallRecord*>(memory);
    // A recycled record still carries old pointers. Zeroing makes unset args, argRefs and
    // completionFlags null, which the code below tests for.
    std::memset(static_cast<void*>(call), 0, sizeof(QOPLCallRecord));
    return call;
}

void qoplReturnCall(AudioBufferPool& pool, QOPLCallRecord* call)
{
    // The number of references comes from op, so op must still be set here; without it none is
    // released.
    const int32_t n = call->op ? call->op->argCount : 0;
    for (int32_t i = 0; i < n && i < kQOPLMaxArgs; ++i)
        if (call->argRefs[i]) {
            releaseRefBlock(call->argRefs[i]);
            call->argRefs[i] = nullptr;
        }
    call->link.next = pool.callRecords;
    pool.callRecords = &call->link;
}

void qoplInvoke(AudioBufferPool& pool, const QOPLOpDesc* op, int32_t count, double scalar, double* a0, double* a1,
    double* a2, double* a3, double* a4)
{
    QOPLCallRecord* call = qoplTakeCall(pool);
    call->op = op;
    call->count = count;
    call->scalar = scalar;
    double* const given[kQOPLMaxArgs] = {a0, a1, a2, a3, a4};
    // Pointers beyond argCount are ignored. The extra reference keeps each block alive until the
    // op has returned.
    for (int32_t i = 0; i < op->argCount && i < kQOPLMaxArgs; ++i) {
        call->argRefs[i] = given[i];
        call->args[i] = given[i];
        if (given[i])
            retainRefBlock(given[i]);
    }
    op->function(call);
    // Null unless the op itself set it, as the record started zeroed.
    if (call->completionFlags)
        call->completionFlags[0] = call->completionFlags[1] = 1;
    qoplReturnCall(pool, call);
}

// ---------------------------------------------------------------------------
// Biquad ops

namespace {

// A filter's state lives in a sample block, so its pointer arrives as a double*.
QOPLBiquadState* stateOf(QOPLCallRecord* call, int32_t i)
{
    return reinterpret_cast<QOPLBiquadState*>(call->args[i]);
}

// Coefficients b0, b1, b2, a1, a2 into b0, b1, b2, -a1, -a2.
void storeNegated(double* to, const double* from)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    // Negating once here lets the recursion use additions alone: w = x + c[3] * w1 + c[4] * w2.
    to[3] = -from[3];
    to[4] = -from[4];
}

void startTransition(QOPLBiquadState* s);

// Counts a transition's sample: after its last one the stage takes the
// target, and a change queued meanwhile starts the next transition.
void countTransitionSample(QOPLBiquadState* s)
{
    if (--s->remaining == 0) {
        // The reached target has to become active before the queued set overwrites it, or the next
        // fade would start from the wrong coefficients.
        std::memcpy(s->active, s->target, sizeof(s->active));
        if (s->queued) {
            std::memcpy(s->target, s->queuedCoefs, sizeof(s->target));
            s->queued = 0;
            startTransition(s);
        }
    }
}

void startTransition(QOPLBiquadState* s)
{
    // h follows 0.5 * cos(n * step) without a cosine per sample, as each next value is factor * h
    // - prevH. prevH starts at the value for n = -1, which equals 0.5 * cos(step). With length 4,
    // h runs 0.5, 0.354, 0, -0.354, so the old filter's share 0.5 + h runs 1, 0.854, 0.5, 0.146.
    const double step = std::numbers::pi / double(s->length);
    s->h = 0.5;
    s->prevH = 0.5 * std::sin(std::numbers::pi / 2.0 - step);
    s->half = 0.5;
    s->factor = 2.0 * std::cos(step);
    s->step = step;
    s->halfPi = std::numbers::pi / 2.0;
    s->zero = 0.0;
    s->remaining = s->length;
    // Both filters go on from the same memory, and the first output is wholly the old filter's, so
    // the fade begins without a jump.
    s->oldW[0] = s->w[0];
    s->oldW[1] = s->w[1];
}

#include "Audio/Filters/QOPLBiquadShapes.inl"

template <class Shape> void steady(QOPLBiquadState* s, double* out, const double* in, int32_t n)
{
    const double* c = s->active;
    const double na1 = c[3], na2 = c[4];
    double w1 = s->w[0], w2 = s->w[1];
    int32_t i = 0;
    // Two samples at a time: a and b are the new memory values for i and i + 1, so w1 and w2 need
    // no shift in between. An odd last sample is left to the loop below.
    for (; i + 1 < n; i += 2) {
        const double x0 = in[i], x1 = in[i + 1];
        const double a = x0 + na1 * w1 + na2 * w2;
        out[i] = Shape::out(c, a, w1, w2);
        const double b = x1 + na1 * a + na2 * w1;
        out[i + 1] = Shape::out(c, b, a, w1);
        w2 = a;
        w1 = b;
    }
    for (; i < n; ++i) {
        const double a = in[i] + na1 * w1 + na2 * w2;
        out[i] = Shape::out(c, a, w1, w2);
        w2 = w1;
        w1 = a;
    }
    s->w[0] = w1;
    s->w[1] = w2;
}

// One sample of a transition; returns the output.
template <class Shape> double transitionSample(QOPLBiquadState* s, double x)
{
    // Two filters run on the same input: one on w with coefficients sliding from active to target,
    // one on oldW with active unchanged. Their outputs are blended by q and p, which add up to 1.
    const double p = 0.5 + s->h;
    const double q = 0.5 - s->h;
    double c[5];
    for (int32_t k = 0; k < 5; ++k)
        c[k] = p * s->active[k] + q * s->target[k];
    const double a = x + c[3] * s->w[0] + c[4] * s->w[1];
    const double yA = Shape::out(c, a, s->w[0], s->w[1]);
    s->w[1] = s->w[0];
    s->w[0] = a;
    const double* o = s->active;
    const double b = x + o[3] * s->oldW[0] + o[4] * s->oldW[1];
    const double yB = Shape::out(o, b, s->oldW[0], s->oldW[1]);
    s->oldW[1] = s->oldW[0];
    s->oldW[0] = b;
    const double next = s->factor * s->h - s->prevH;
    s->prevH = s->h;
    s->h = next;
    // Comes last because the final sample may start a queued transition, which resets h and prevH
    // and copies w. Storing those afterwards would spoil the new fade.
    countTransitionSample(s);
    return q * yA + p * yB;
}

// One channel's block: the rest of a transition sample by sample, then the
// steady filter.
template <class Shape> void runChannel(QOPLBiquadState* s, double* out, const double* in, int32_t n)
{
    int32_t i = 0;
    // A queued change refills remaining, so this loop can run straight from one transition into
    // the next.
    while (i < n && s->remaining > 0) {
        const double x = in[i];
        out[i] = transitionSample<Shape>(s, x);
        ++i;
    }
    if (i < n)
        steady<Shape>(s, out + i, in + i, n - i);
}

template <class Shape> void runKernel(QOPLCallRecord* call)
{
    // The filter ops take their arguments in the order out, state, in.
    runChannel<Shape>(stateOf(call, 1), call->args[0], call->args[2], call->count);
}

void runChannel(QOPLShape shape, QOPLBiquadState* s, double* out, const double* in, int32_t n)
{
    switch (shape) {
    case QOPLShape::common:
        runChannel<Common>(s, out, in, n);
        break;
    case QOPLShape::lowPass:
        runChannel<LowPass>(s, out, in, n);
        break;
    case QOPLShape::highPass:
        runChannel<HighPass>(s, out, in, n);
        break;
    case QOPLShape::bandPass:
        runChannel<BandPass>(s, out, in, n);
        break;
    case QOPLShape::notch:
        runChannel<Notch>(s, out, in, n);
        break;
    }
}

// Up to kQOPLSideBySideMax channels' blocks through the body, in spans: all
// steady, or all moving up to the sample where the first transition ends.
// Channels whose transitions end apart finish the block one by one.
void runSideBySide(QOPLShape shape, QOPLBiquadState* const* states, double* const* out, const double* const* in,
    int32_t count, int32_t n)
{
    const auto body = blockArith().biquads;
    QOPLSideBySideRun run;
    run.shape = shape;
    run.channels = count;
    int32_t done = 0;
    while (done < n) {
        int32_t span = n - done, moving = 0;
        for (int32_t c = 0; c < count; ++c) {
            if (states[c]->remaining > 0) {
                ++moving;
                // For n = 64 and two channels with 20 samples left each, this gives a moving span
                // of 20, then a steady one of 44. With 20 and 30 left, the first span is 20 and
                // the mixed case below does the other 44.
                span = std::min(span, states[c]->remaining);
            }
        }
        if (moving != 0 && moving != count) {
            for (int32_t c = 0; c < count; ++c)
                runChannel(shape, states[c], out[c] + done, in[c] + done, n - done);
            return;
        }
        run.moving = moving > 0;
        run.samples = span;
        for (int32_t c = 0; c < count; ++c) {
            const QOPLBiquadState* s = states[c];
            run.in[c] = in[c] + done;
            run.out[c] = out[c] + done;
            // Loaded anew for each span, since a transition that ended in the one before has
            // changed active.
            std::memcpy(run.coefs[c], s->active, sizeof(run.coefs[c]));
            run.w1[c] = s->w[0];
            run.w2[c] = s->w[1];
            if (run.moving) {
                std::memcpy(run.target[c], s->target, sizeof(run.target[c]));
                run.oldW1[c] = s->oldW[0];
                run.oldW2[c] = s->oldW[1];
                run.h[c] = s->h;
                run.prevH[c] = s->prevH;
                run.factor[c] = s->factor;
            }
        }
        body(run);
        for (int32_t c = 0; c < count; ++c) {
            QOPLBiquadState* s = states[c];
            s->w[0] = run.w1[c];
            s->w[1] = run.w2[c];
            if (run.moving) {
                s->oldW[0] = run.oldW1[c];
                s->oldW[1] = run.oldW2[c];
                s->h = run.h[c];
                s->prevH = run.prevH[c];
                // span <= remaining: only the span's last sample can end it.
                s->remaining -= span - 1;
                // Needs w, h and prevH stored back first, since it may start a queued transition
                // from them. With remaining and span both 10, the subtraction leaves 1 and this
                // call brings it to 0.
                countTransitionSample(s);
            }
        }
        done += span;
    }
}

} // namespace

bool qoplBiquadMemoryIsFinite(const double* state)
{
    const auto* s = reinterpret_cast<const QOPLBiquadState*>(state);
    // Tests the four memory values and not the coefficients. A NaN or infinity here would feed
    // back through the recursion into later samples.
    return std::isfinite(s->w[0]) && std::isfinite(s->w[1]) && std::isfinite(s->oldW[0]) &&
        std::isfinite(s->oldW[1]);
}

void QOPL_fltbiqi(QOPLCallRecord* call)
{
    QOPLBiquadState* s = stateOf(call, 0);
    // Also clears the filter memory, so earlier input has no effect on what follows.
    std::memset(static_cast<void*>(s), 0, sizeof(QOPLBiquadState));
    storeNegated(s->active, call->args[1]);
    std::memcpy(s->target, s->active, sizeof(s->target));
    const double n = call->scalar * 0.025;
    // Rounds to the nearest integer, halves away from zero: a scalar of 48000 gives 1200 samples.
    // Results below 1 are raised to 1, because startTransition divides by length.
    s->length = int32_t(n < 0.0 ? -std::floor(0.5 - n) : std::floor(n + 0.5));
    if (s->length < 1)
        s->length = 1;
    s->remaining = 0;
    s->queued = 0;
}

void QOPL_fltbiqu(QOPLCallRecord* call)
{
    QOPLBiquadState* s = stateOf(call, 0);
    // A transition under way is not disturbed. A later change overwrites one still waiting, so
    // only the latest is used when the transition ends.
    if (s->remaining != 0) {
        storeNegated(s->queuedCoefs, call->args[1]);
        s->queued = 1;
        return;
    }
    startTransition(s);
    storeNegated(s->queued ? s->queuedCoefs : s->target, call->args[1]);
}

void QOPL_fltbiqcommon(QOPLCallRecord* call)
{
    runKernel<Common>(call);
}

void QOPL_fltbiqlp(QOPLCallRecord* call)
{
    runKernel<LowPass>(call);
}

void QOPL_fltbiqhp(QOPLCallRecord* call)
{
    runKernel<HighPass>(call);
}

void QOPL_fltbiqbp(QOPLCallRecord* call)
{
    runKernel<BandPass>(call);
}

void QOPL_fltbiqnotch(QOPLCallRecord* call)
{
    runKernel<Notch>(call);
}

bool qoplBiquadSideBySide(
    const QOPLOpDesc* op, double* const* states, double* const* out, const double* const* in, int32_t count, int32_t n)
{
    if (!op || count < 1)
        return false;
    const QOPLOpFunction f = op->function;
    QOPLShape shape;
    // The op's function tells the shape; the init and update ops match none and give false.
    if (f == &QOPL_fltbiqbp)
        shape = QOPLShape::bandPass;
    else if (f == &QOPL_fltbiqlp)
        shape = QOPLShape::lowPass;
    else if (f == &QOPL_fltbiqhp)
        shape = QOPLShape::highPass;
    else if (f == &QOPL_fltbiqnotch)
        shape = QOPLShape::notch;
    else if (f == &QOPL_fltbiqcommon)
        shape = QOPLShape::common;
    else
        return false;
    // Each channel is checked before any is run, so a false return leaves the states untouched and
    // the caller can still filter them one by one.
    const bool moving = reinterpret_cast<const QOPLBiquadState*>(states[0])->remaining > 0;
    for (int32_t k = 1; k < count; ++k)
        if ((reinterpret_cast<const QOPLBiquadState*>(states[k])->remaining > 0) != moving)
            return false;
    for (int32_t first = 0; first < count; first += kQOPLSideBySideMax) {
        const int32_t m = std::min(kQOPLSideBySideMax, count - first);
        QOPLBiquadState* s[kQOPLSideBySideMax];
        for (int32_t c = 0; c < m; ++c)
            s[c] = reinterpret_cast<QOPLBiquadState*>(states[first + c]);
        runSideBySide(shape, s, out + first, in + first, m, n);
    }
    return true;
}

const QOPLOpDesc kQOPLMagnusOps[3] = {
    {&QOPL_fltbiqi, 2, 1, "QOPL_fltbiqi"},
    {&QOPL_fltbiqu, 2, 1, "QOPL_fltbiqu"},
    {&QOPL_fltbiqcommon, 3, 3, "QOPL_fltbiqcommon"},
};

// Opens with the same three ops as kQOPLMagnusOps, so indices 0 to 2 mean the same in both tables.
const QOPLOpDesc kQOPLRBJOps[7] = {
    {&QOPL_fltbiqi, 2, 1, "QOPL_fltbiqi"},
    {&QOPL_fltbiqu, 2, 1, "QOPL_fltbiqu"},
    {&QOPL_fltbiqcommon, 3, 3, "QOPL_fltbiqcommon"},
    {&QOPL_fltbiqlp, 3, 3, "QOPL_fltbiqlp"},
    {&QOPL_fltbiqhp, 3, 3, "QOPL_fltbiqhp"},
    {&QOPL_fltbiqbp, 3, 3, "QOPL_fltbiqbp"},
    {&QOPL_fltbiqnotch, 3, 3, "QOPL_fltbiqnotch"},
};

} // namespace dax
