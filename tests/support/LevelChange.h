#pragma once
// How a change of level sounds in a rendered signal: the largest
// sample-to-sample step around it against the steady signal's own, and how
// long after it the level holds at its new value. Shared by the tests that
// play a periodic signal through the product and change its level (host
// automation, programs, A/B) or its settings (oversampling, routing).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace daxtest {

// The largest |x[i] - x[i - 1]| for i in [from + 1, to).
inline double largestStep(const std::vector<float>& x, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = from + 1; i < to && i < x.size(); ++i)
        m = std::max(m, std::fabs(double(x[i]) - double(x[i - 1])));
    return m;
}

// The largest |x[i]| for i in [from, to).
inline double peakOf(const std::vector<float>& x, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        m = std::max(m, std::fabs(double(x[i])));
    return m;
}

struct LevelChange {
    // The largest step from the sample before the change to the end, over
    // the larger of the steady signal's largest steps: the old level's
    // before the change and the new level's in the last period.
    double stepRatio = 0.0;
    // The level change in dB, from the last period before the change to the
    // last period of x.
    double db = 0.0;
    // Samples from the change to the first period whose peak is more than
    // tolerance (relative) off the level before: where the change is heard
    // (processes before the output's delay hear it later).
    size_t heardAfter = 0;
    // Samples from there to the end of the last period whose peak is more
    // than tolerance off the last period's; 0 when none is.
    size_t settledAfter = 0;
};

// x is periodic with period samples, steady for the 10 periods before
// sample at, where the change is made, and at its new level at its end.
inline LevelChange measureLevelChange(const std::vector<float>& x, size_t at, size_t period, double tolerance)
{
    LevelChange c;
    const size_t end = x.size();
    const double before = peakOf(x, at - period, at);
    const double after = peakOf(x, end - period, end);
    const double steady = std::max(largestStep(x, at - 10 * period, at), largestStep(x, end - period, end));
    c.stepRatio = largestStep(x, at - 1, end) / steady;
    c.db = 20.0 * std::log10(after / before);
    size_t heard = at;
    while (heard + period <= end && std::fabs(peakOf(x, heard, heard + period) - before) <= tolerance * before)
        heard += period;
    c.heardAfter = heard - at;
    // Periods counted back from the end: the last one off the new level.
    for (size_t to = end; to >= heard + period; to -= period)
        if (std::fabs(peakOf(x, to - period, to) - after) > tolerance * after) {
            c.settledAfter = to - heard;
            break;
        }
    return c;
}

} // namespace daxtest
