#pragma once
// Decibels and linear gains: the one place that turns one into the other.
// 20 log10(g) is computed through the natural logarithm, ln(g) times
// kDbPerNeper, as every reader and writer of gains does.
//
// Threads: pure functions, any thread.
#include <cmath>

namespace dax {

// 20 / ln(10), and its inverse ln(10) / 20.
constexpr double kDbPerNeper = 8.685889638065037;
constexpr double kNeperPerDb = 0.11512925464970228;

inline double gainToDb(double gain)
{
    return std::log(gain) * kDbPerNeper;
}

inline double dbToGain(double db)
{
    return std::exp(db / kDbPerNeper);
}

} // namespace dax
