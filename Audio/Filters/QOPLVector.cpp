/*
 * Each function runs one arithmetic expression over call->count elements, with its operands
 * unpacked from the call record. QOPL_ARGS gives the record's fields short names, and QOPL_OP
 * wraps an expression in the loop that stores it. Three ops are written out by hand because they
 * take single values from the head of an array, which must be fetched before the first store. The
 * ops keep no state between calls and release nothing, so the blocks must stay held by whoever
 * issues the call.
 */
#include "Audio/Filters/QOPLVector.h"

#include <cmath>

// The loops are plain loops without __restrict: the compiler vectorises them
// with a run-time overlap check and takes the element loop when the output
// lies closer to an input than one vector step.

namespace dax {

namespace {

// The order of the operands matters for a NaN: every comparison with it fails, so y is returned.
// mx(NaN, 1) gives 1, while mx(1, NaN) gives NaN.
inline double mx(double x, double y)
{
    return x > y ? x : y;
}
// Follows the same rule as mx: a failed comparison returns y, so a NaN in x is dropped and one in
// y is passed on.
inline double mn(double x, double y)
{
    return x < y ? x : y;
}

} // namespace

// All five array pointers are loaded whatever the op uses, but an unused one is never
// dereferenced, so its slot need not hold an array. The void casts keep unused names from raising
// warnings.
#define QOPL_ARGS                                                                                                      \
    const int32_t n = call->count;                                                                                     \
    double* o = call->args[0];                                                                                         \
    const double* a = call->args[1];                                                                                   \
    const double* b = call->args[2];                                                                                   \
    const double* c = call->args[3];                                                                                   \
    const double* d = call->args[4];                                                                                   \
    const double s = call->scalar;                                                                                     \
    (void)a;                                                                                                           \
    (void)b;                                                                                                           \
    (void)c;                                                                                                           \
    (void)d;                                                                                                           \
    (void)s;

// The expression may use o, a to d, s and i. It is evaluated in full before the store at the same
// index, which is what lets the output be one of the inputs.
#define QOPL_OP(name, expr)                                                                                            \
    void name(QOPLCallRecord* call)                                                                                    \
    {                                                                                                                  \
        QOPL_ARGS                                                                                                      \
        for (int32_t i = 0; i < n; ++i)                                                                                \
            o[i] = (expr);                                                                                             \
    }

// In the crossfades a weight of 0 gives b and 1 gives a: with a = 4, b = 2 and s = 0.25 the result
// is 2.5.
QOPL_OP(qoplCopy, a[i])
QOPL_OP(qoplFillScalar, s)
QOPL_OP(qoplClear, 0.0)
QOPL_OP(qoplAddScalar, a[i] + s)
QOPL_OP(qoplAdd, a[i] + b[i])
QOPL_OP(qoplAddInPlace, o[i] + a[i])
QOPL_OP(qoplAdd3, a[i] + b[i] + c[i])
QOPL_OP(qoplAdd4, a[i] + b[i] + c[i] + d[i])
QOPL_OP(qoplSubtract, a[i] - b[i])
QOPL_OP(qoplScale, a[i] * s)
QOPL_OP(qoplScaleInPlace, o[i] * s)
QOPL_OP(qoplMultiply, a[i] * b[i])
QOPL_OP(qoplMultiplyInPlace, o[i] * a[i])
QOPL_OP(qoplMulAddScalar, a[i] * s + b[i])
QOPL_OP(qoplMacScalar, o[i] + a[i] * s)
QOPL_OP(qoplMac, o[i] + a[i] * b[i])
QOPL_OP(qoplDivide, a[i] / b[i])
QOPL_OP(qoplSumScaled, (a[i] + b[i]) * s)
QOPL_OP(qoplSum3Scaled, (a[i] + b[i] + c[i]) * s)
QOPL_OP(qoplXfadeScalar, (a[i] - b[i]) * s + b[i])
QOPL_OP(qoplXfadeArray, (a[i] - b[i]) * c[i] + b[i])
QOPL_OP(qoplXfadeArrayScaled, ((a[i] - b[i]) * c[i] + b[i]) * s)
QOPL_OP(qoplMax, mx(a[i], b[i]))
QOPL_OP(qoplMaxInPlace, mx(o[i], a[i]))
QOPL_OP(qoplMax3, mx(mx(a[i], b[i]), c[i]))
QOPL_OP(qoplMax4, mx(mx(a[i], b[i]), mx(c[i], d[i])))
QOPL_OP(qoplMin, mn(a[i], b[i]))
QOPL_OP(qoplMin3, mn(mn(a[i], b[i]), c[i]))
QOPL_OP(qoplMin4, mn(mn(a[i], b[i]), mn(c[i], d[i])))
QOPL_OP(qoplAbs, std::fabs(a[i]))
QOPL_OP(qoplSqrt, std::sqrt(a[i]))
QOPL_OP(qoplClip, !(a[i] <= s) ? s : (a[i] < -s ? -s : a[i]))

// The operands read once, before the loop: the output may be their array.
void qoplFillFirst(QOPLCallRecord* call)
{
    QOPL_ARGS
    if (n <= 0)
        return;
    const double v = a[0];
    for (int32_t i = 0; i < n; ++i)
        o[i] = v;
}

void qoplAddFirstInPlace(QOPLCallRecord* call)
{
    QOPL_ARGS
    if (n <= 0)
        return;
    // With the output as its own operand, {3, 5} becomes {6, 8}; reading a[0] inside the loop
    // would add 6 to the second element.
    const double v = a[0];
    for (int32_t i = 0; i < n; ++i)
        o[i] += v;
}

void qoplWeightedSum(QOPLCallRecord* call)
{
    QOPL_ARGS
    if (n <= 0)
        return;
    // c needs two elements even when the count is 1. Weights 0.5 and 0.25 turn a = 8 and b = 4
    // into 5.
    const double w0 = c[0], w1 = c[1];
    for (int32_t i = 0; i < n; ++i)
        o[i] = a[i] * w0 + b[i] * w1;
}

#undef QOPL_OP
#undef QOPL_ARGS

} // namespace dax
