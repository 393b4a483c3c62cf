/*
 * Resamples a drawn curve at a list of band frequencies. The points are first converted to
 * normalised units, envSample interpolates between them there, and the averaged result is
 * converted back to the plain units of the curve's value. When a source or converter is unusable,
 * nothing is written and the destination is left alone.
 */
#include "Audio/ParamFilters/AudioParamFilterEnv.h"

#include "Audio/AudioParamConverter.h"
#include "Audio/ParamFilters/AudioParamFilterMath.h"

#include <cmath>

namespace dax {

CAudioParamFilter* CAudioParamFilterEnvDef::createFilter()
{
    return new CAudioParamFilterEnv();
}

void CAudioParamFilterEnv::apply(CAudioParamFilterEntry* src, int32_t, CAudioParamFilterEntry* dst, int32_t,
                                 const CAudioParamUpdate& u, const CAudioParamChangeContext& ctx)
{
    const int32_t g = u.group == kParamGroupRedefine ? 0 : u.group;
    const CAudioParamStorage& env = *src[0].storage;
    const CAudioParamStorage& freqs = *src[1].storage;
    // Two points are needed to form a segment, and two components per point because the value is
    // read right after the frequency.
    if (!env.isDefined || g >= env.groupCount || env.getElementCount(g) < 2 || env.esize < 2)
        return;
    // The band step is taken from the first two frequencies, so one band is not enough.
    if (!freqs.isDefined || freqs.groupCount < 1 || freqs.getElementCount(0) < 2)
        return;
    const CAudioParamInfo* info = src[0].info;
    if (!info || info->converters.count < 2 || !info->converters[0] || !info->converters[1])
        return;
    const CAudioParamConverter& xConv = *info->converters[0];
    const CAudioParamConverter& yConv = *info->converters[1];

    const int32_t P = env.getElementCount(g);
    const int32_t M = freqs.getElementCount(0);
    const double* points = env.getGroup(g);
    const double* F = freqs.getGroup(0);
    const size_t es = size_t(env.esize), fs = size_t(freqs.esize);
    CInlineArray<double> X, Y, out;
    X.resize(P);
    Y.resize(P);
    out.resize(M);
    for (int32_t i = 0; i < P; ++i) {
        X[i] = xConv.plainToNorm(*info, 0, points[i * es]);
        Y[i] = yConv.plainToNorm(*info, 1, points[i * es + 1]);
    }
    // The frequency goes through the same converter as the points, so both lie on one axis.
    auto sample = [&](double f) { return envSample(X.items, Y.items, P, xConv.plainToNorm(*info, 0, f)); };
    // A third of the step between the first two bands, as a ratio.
    const double r = std::pow(F[fs] / F[0], 0.3333333333333333);
    for (int32_t j = 0; j < M; ++j) {
        const double f = F[j * fs];
        double s = sample(f), v = 1;
        // v counts the samples in the average. The first band has no lower neighbour and the last
        // no upper one, so they average two samples and the others three. With bands at 100, 800
        // and 6400, r is 2 and the middle band averages 400, 800 and 1600.
        if (j > 0) {
            s += sample(f / r);
            v = 2;
        }
        if (j < M - 1) {
            s += sample(f * r);
            v += 1;
        }
        out[j] = yConv.normToPlain(*info, 1, s / v);
    }
    writeValues(dst[0], u, u.group, M, out.items, true, ctx);
}

} // namespace dax
