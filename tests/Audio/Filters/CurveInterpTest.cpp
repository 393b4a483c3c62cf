// Curve resampling: the worked examples, unreached cells, averaging down,
// and a cubic table through a straight line giving the line itself.
#include "Audio/Filters/CurveInterp.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dax;

namespace {

std::vector<double> apply(int32_t n, bool linear, double density, const std::vector<double>& xs,
    const std::vector<double>& ys, int32_t cells, double fill, int32_t average)
{
    CurveInterpTable t;
    curveInterpTableInit(t, n, linear, density);
    std::vector<double> dst(size_t(cells), -123.0);
    curveInterpApply(t, xs.data(), ys.data(), int32_t(xs.size()), dst.data(), cells, fill, average);
    curveInterpTableFree(t);
    const int32_t count = average >= 2 ? (cells - 1) / average + 1 : cells;
    dst.resize(size_t(count));
    return dst;
}

void expectNear(const std::vector<double>& got, const std::vector<double>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-12) << i;
}

} // namespace

TEST(CurveInterp, WorkedExamples)
{
    expectNear(apply(4, true, 1.0, {0, 1}, {0, 2}, 5, 0.0, 1), {0, 0.5, 1, 1.5, 2});
    expectNear(apply(5, false, 0.5, {0, 1}, {0, 1}, 5, 0.0, 1), {0, 0.25, 0.5, 0.75, 1});
    expectNear(apply(8, true, 1.0, {0.25, 0.5}, {1, 1}, 9, -7.0, 1), {-7, -7, 1, 1, 1, -7, -7, -7, -7});
    EXPECT_EQ(apply(4, true, 1.0, {0.3}, {0.8}, 100, 0.0, 1), std::vector<double>(100, 0.8));
    EXPECT_EQ(apply(4, true, 1.0, {}, {}, 100, 5.0, 1), std::vector<double>(100, 0.0));
    EXPECT_EQ(apply(4, true, 1.0, {}, {}, 9, 5.0, 2).size(), 5u);
}

TEST(CurveInterp, WeightsOfBothForms)
{
    CurveInterpTable t;
    curveInterpTableInit(t, 4, false, 1.0);
    ASSERT_NE(t.weights, nullptr);
    for (int32_t i = 1; i <= 4; ++i) {
        const double u = i / 4.0;
        const double* w = t.weights + 4 * (i - 1);
        EXPECT_NEAR(w[0], -0.5 * u * u * u + u * u - 0.5 * u, 1e-15);
        EXPECT_NEAR(w[1], 1.5 * u * u * u - 2.5 * u * u + 1, 1e-15);
        EXPECT_NEAR(w[2], -1.5 * u * u * u + 2 * u * u + 0.5 * u, 1e-15);
        EXPECT_NEAR(w[3], 0.5 * u * u * u - 0.5 * u * u, 1e-15);
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-15);
    }
    curveInterpTableInit(t, 2, true, 1.0);
    EXPECT_EQ(t.weights[4 + 1], 0.0);
    EXPECT_EQ(t.weights[4 + 2], 1.0);
    curveInterpTableInit(t, 0, true, 1.0);
    EXPECT_EQ(t.weights, nullptr);
    curveInterpTableFree(t);
}

TEST(CurveInterp, AveragingRepeatsTheEndValues)
{
    // A line from 0 to 8 over 9 cells: 0, 1, ..., 8; by 2: the first window
    // is (0 + 0) / 2, then (1 + 2) / 2, (3 + 4) / 2, (5 + 6) / 2, and the last
    // (8 + 8) / 2.
    expectNear(apply(8, true, 4.0, {0, 1}, {0, 8}, 9, 0.0, 2), {0, 1.5, 3.5, 5.5, 8});
    // Cells within one step take the step's end value.
    expectNear(apply(2, true, 4.0, {0, 1}, {0, 8}, 5, 0.0, 1), {0, 2, 4, 6, 8});
    expectNear(apply(1, true, 4.0, {0, 1}, {0, 8}, 5, 0.0, 1), {0, 2, 4, 6, 8});
    // By 3: e = 2, f = 1 (one step per cell, so the cells hold the line).
    expectNear(apply(9, true, 4.0, {0, 1}, {0, 9}, 10, 0.0, 3), {1.0 / 3, 3, 6, 26.0 / 3});
}

TEST(CurveInterp, PointsOutsideTheGridAndCurvesDoublingBack)
{
    // The part of the segment inside 0..1 is drawn.
    expectNear(apply(9, true, 4.0, {-1, 2}, {0, 3}, 4, -1.0, 1), {1, 4.0 / 3, 5.0 / 3, 2});
    // Doubling back: the first value written to a cell stays.
    const std::vector<double> v = apply(4, true, 4.0, {0, 1, 0}, {0, 1, 5}, 5, -1.0, 1);
    // The turning cell 4 is not reached: a step fills the cells from its
    // start up to, not including, its end, and the last point lies at x = 0.
    expectNear(v, {0, 0.25, 0.5, 0.75, -1});
}
