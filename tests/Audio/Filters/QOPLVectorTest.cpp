// The QOPL vector primitives against their element formulas, in place and
// over lengths that leave remainders after any vector step.
#include "Audio/Filters/QOPLVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace dax;

namespace {

using Formula = std::function<double(double o, double a, double b, double c, double d, double s)>;

// Pairs a primitive with the value it should give for one element. The formula sees the output's
// old value o, the elements of the four inputs and the scalar, and ignores those its operation
// does not use, so one loop can drive every entry.
struct Op {
    const char* name;
    QOPLOpFunction f;
    Formula expected;
};

// Results are compared for exact equality, so each formula has to keep the primitive's order of
// arithmetic. The crossfades, for instance, are (a - b) * s + b; writing a * s + b * (1 - s) would
// round differently. A new entry is picked up by both the formula test and the empty-count test.
const Op kOps[] = {
    {"copy", qoplCopy, [](double, double a, double, double, double, double) { return a; }},
    {"fill", qoplFillScalar, [](double, double, double, double, double, double s) { return s; }},
    {"clear", qoplClear, [](double, double, double, double, double, double) { return 0.0; }},
    {"addScalar", qoplAddScalar, [](double, double a, double, double, double, double s) { return a + s; }},
    {"add", qoplAdd, [](double, double a, double b, double, double, double) { return a + b; }},
    {"addInPlace", qoplAddInPlace, [](double o, double a, double, double, double, double) { return o + a; }},
    {"add3", qoplAdd3, [](double, double a, double b, double c, double, double) { return a + b + c; }},
    {"add4", qoplAdd4, [](double, double a, double b, double c, double d, double) { return a + b + c + d; }},
    {"subtract", qoplSubtract, [](double, double a, double b, double, double, double) { return a - b; }},
    {"scale", qoplScale, [](double, double a, double, double, double, double s) { return a * s; }},
    {"scaleInPlace", qoplScaleInPlace, [](double o, double, double, double, double, double s) { return o * s; }},
    {"multiply", qoplMultiply, [](double, double a, double b, double, double, double) { return a * b; }},
    {"multiplyInPlace", qoplMultiplyInPlace, [](double o, double a, double, double, double, double) { return o * a; }},
    {"mulAddScalar", qoplMulAddScalar, [](double, double a, double b, double, double, double s) { return a * s + b; }},
    {"macScalar", qoplMacScalar, [](double o, double a, double, double, double, double s) { return o + a * s; }},
    {"mac", qoplMac, [](double o, double a, double b, double, double, double) { return o + a * b; }},
    {"divide", qoplDivide, [](double, double a, double b, double, double, double) { return a / b; }},
    {"sumScaled", qoplSumScaled, [](double, double a, double b, double, double, double s) { return (a + b) * s; }},
    {"sum3Scaled", qoplSum3Scaled,
        [](double, double a, double b, double c, double, double s) { return (a + b + c) * s; }},
    {"xfadeScalar", qoplXfadeScalar,
        [](double, double a, double b, double, double, double s) { return (a - b) * s + b; }},
    {"xfadeArray", qoplXfadeArray,
        [](double, double a, double b, double c, double, double) { return (a - b) * c + b; }},
    {"xfadeArrayScaled", qoplXfadeArrayScaled,
        [](double, double a, double b, double c, double, double s) { return ((a - b) * c + b) * s; }},
    {"max", qoplMax, [](double, double a, double b, double, double, double) { return std::max(a, b); }},
    {"maxInPlace", qoplMaxInPlace, [](double o, double a, double, double, double, double) { return std::max(o, a); }},
    {"max3", qoplMax3, [](double, double a, double b, double c, double, double) { return std::max({a, b, c}); }},
    {"max4", qoplMax4,
        [](double, double a, double b, double c, double d, double) { return std::max({a, b, c, d}); }},
    {"min", qoplMin, [](double, double a, double b, double, double, double) { return std::min(a, b); }},
    {"min3", qoplMin3, [](double, double a, double b, double c, double, double) { return std::min({a, b, c}); }},
    {"min4", qoplMin4,
        [](double, double a, double b, double c, double d, double) { return std::min({a, b, c, d}); }},
    {"weightedSum", qoplWeightedSum, // c[0] and c[1] are set to 0.25 and -1.5 below
        [](double, double a, double b, double, double, double) { return a * 0.25 + b * -1.5; }},
    {"abs", qoplAbs, [](double, double a, double, double, double, double) { return std::fabs(a); }},
    {"sqrt", qoplSqrt, [](double, double a, double, double, double, double) { return std::sqrt(std::fabs(a)); }},
    {"clip", qoplClip,
        [](double, double a, double, double, double, double s) { return a > s ? s : (a < -s ? -s : a); }},
};

// The two extra elements serve two purposes: index n is a guard behind the output, and an operand
// always has the two weights qoplWeightedSum reads, even when n is 1. The values swing between -3
// and 3, beyond the scalar 1.25 on both sides, so longer series reach both bounds of the clip.
std::vector<double> series(int32_t n, double k, double offset)
{
    std::vector<double> v(size_t(n) + 2);
    for (int32_t i = 0; i < n + 2; ++i)
        v[size_t(i)] = std::sin(k * i + offset) * 3.0;
    return v;
}

} // namespace

TEST(QOPLVector, EveryOperationMatchesItsFormula)
{
    for (int32_t n : {1, 2, 3, 4, 5, 7, 8, 13, 64}) {
        for (const Op& op : kOps) {
            // Every operation overwrites o, so the operands are built anew for each.
            std::vector<double> o = series(n, 0.7, 0.1), a = series(n, 1.3, 0.5), b = series(n, 0.9, 2.0),
                                c = series(n, 2.1, 1.0), d = series(n, 0.4, 3.0);
            // The root is tested on magnitudes only, since the sine gives negative values as well.
            if (op.f == qoplSqrt)
                for (double& x : a)
                    x = std::fabs(x);
            // This primitive takes its weights from the first two elements of c, whatever the
            // count, and its formula has the same two numbers written in.
            if (op.f == qoplWeightedSum)
                c[0] = 0.25, c[1] = -1.5;
            // Formulas such as o + a * s need the output as it was before the call.
            const std::vector<double> before = o;
            QOPLCallRecord call {};
            call.count = n;
            // The formulas are given the same 1.25 in the comparison below, so the two have to
            // change together.
            call.scalar = 1.25;
            double* args[] = {o.data(), a.data(), b.data(), c.data(), d.data()};
            // The order fixes the operands: args[0] is the output and args[1] to args[4] are a, b,
            // c and d.
            std::copy(args, args + 5, call.args);
            op.f(&call);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(o[size_t(i)], op.expected(before[size_t(i)], a[size_t(i)], b[size_t(i)], c[size_t(i)],
                                            d[size_t(i)], 1.25))
                    << op.name << " n=" << n << " i=" << i;
            EXPECT_EQ(o[size_t(n)], before[size_t(n)]) << op.name << ": nothing written past count";
        }
    }
}

TEST(QOPLVector, FirstElementAndWeightedForms)
{
    std::vector<double> o = {1, 2, 3, 4, 5}, a = {10, 20, 30, 40, 50}, b = {1, 1, 1, 1, 1}, c = {0.25, -1.5, 9, 9, 9};
    QOPLCallRecord call {};
    call.count = 5;
    call.args[0] = o.data();
    call.args[1] = a.data();
    call.args[2] = b.data();
    call.args[3] = c.data();
    // Adds a[0] = 10 to every element, not the matching element of a.
    qoplAddFirstInPlace(&call);
    EXPECT_EQ(o, (std::vector<double> {11, 12, 13, 14, 15}));
    // The old output is replaced, not added to: 10 * 0.25 + 1 * -1.5 = 1.0, then 20 * 0.25 - 1.5 =
    // 3.5 and so on.
    qoplWeightedSum(&call);
    EXPECT_EQ(o, (std::vector<double> {1.0, 3.5, 6.0, 8.5, 11.0}));
    qoplFillFirst(&call);
    EXPECT_EQ(o, (std::vector<double> {10, 10, 10, 10, 10}));
    // In place: the output is also the operand.
    call.args[1] = o.data();
    // Assigning five values to a vector of five keeps its storage, so the pointers in the call
    // stay valid.
    o = {7, 1, 2, 3, 4};
    qoplFillFirst(&call);
    EXPECT_EQ(o, (std::vector<double> {7, 7, 7, 7, 7}));
    o = {1, 2, 3, 4, 5};
    // With the output as its own operand each element is doubled, so it must be read before it is
    // written.
    qoplAddInPlace(&call);
    EXPECT_EQ(o, (std::vector<double> {2, 4, 6, 8, 10}));
}

// The clip formula in the table would pass a NaN through, since both of its comparisons are false.
// The primitive gives the upper bound instead, a case the sine series never produces and which is
// therefore checked here by value.
TEST(QOPLVector, ClipOfNaNGivesTheBoundAndEmptyCountsDoNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> o(5, 9.0), a = {nan, 3.0, -3.0, 0.5, -0.5};
    QOPLCallRecord call {};
    call.count = 5;
    call.scalar = 2.0;
    call.args[0] = o.data();
    call.args[1] = a.data();
    qoplClip(&call);
    EXPECT_EQ(o, (std::vector<double> {2.0, 2.0, -2.0, 0.5, -0.5}));
    // The operands b, c and d are null in this call, so a primitive has to look at the count
    // before it touches them. That matters most for qoplWeightedSum, whose weights are not tied to
    // the count. The value -3 checks that a negative count is not taken for a huge unsigned one.
    for (int32_t n : {0, -3}) {
        std::vector<double> before = o;
        call.count = n;
        for (const Op& op : kOps)
            op.f(&call);
        qoplFillFirst(&call);
        qoplAddFirstInPlace(&call);
        qoplWeightedSum(&call);
        EXPECT_EQ(o, before);
    }
}
