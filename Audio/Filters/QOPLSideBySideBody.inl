// The body of biquad stages side by side (QOPLSideBySide.h), steady or
// moving between coefficient sets: vectors of kLanes channels, up to four vectors with their recursions interleaved,
// since one recursion's latency leaves the arithmetic units idle. Whole
// tiles of kLanes samples are loaded channel by channel and transposed in
// registers, so each vector holds one sample of its channels; what remains
// of the block is gathered sample by sample. Every lane computes its
// channel's recursion with the single channel's operations, in its order.
// Included after QOPLBiquadShapes.inl and BlockArithBody.inl (Vec, kLanes,
// load, store); biquadsSideBySide is its entry.

#include "Audio/Processes/VecTranspose.inl"

// A vector of steady stages: coefficients and memories, one lane each.
struct Steady {
    Vec c[5], w1, w2;

    void read(const QOPLSideBySideRun& run, int32_t lane, int e)
    {
        for (int j = 0; j < 5; ++j)
            c[j][e] = run.coefs[lane][j];
        w1[e] = run.w1[lane];
        w2[e] = run.w2[lane];
    }
    void write(QOPLSideBySideRun& run, int32_t lane, int e) const
    {
        run.w1[lane] = w1[e];
        run.w2[lane] = w2[e];
    }
    template <class Shape> Vec step(Vec x)
    {
        const Vec a = x + c[3] * w1 + c[4] * w2;
        const Vec y = Shape::out(c, a, w1, w2);
        w2 = w1;
        w1 = a;
        return y;
    }
};

// A vector of stages moving between coefficient sets: the morphing filter
// on coefficients blended by the raised cosine h, the filter that keeps the
// old ones, and the mix of the two, one lane each.
struct Moving {
    Vec active[5], target[5], w1, w2, oldW1, oldW2, h, prevH, factor;

    void read(const QOPLSideBySideRun& run, int32_t lane, int e)
    {
        for (int j = 0; j < 5; ++j) {
            active[j][e] = run.coefs[lane][j];
            target[j][e] = run.target[lane][j];
        }
        w1[e] = run.w1[lane];
        w2[e] = run.w2[lane];
        oldW1[e] = run.oldW1[lane];
        oldW2[e] = run.oldW2[lane];
        h[e] = run.h[lane];
        prevH[e] = run.prevH[lane];
        factor[e] = run.factor[lane];
    }
    void write(QOPLSideBySideRun& run, int32_t lane, int e) const
    {
        run.w1[lane] = w1[e];
        run.w2[lane] = w2[e];
        run.oldW1[lane] = oldW1[e];
        run.oldW2[lane] = oldW2[e];
        run.h[lane] = h[e];
        run.prevH[lane] = prevH[e];
    }
    template <class Shape> Vec step(Vec x)
    {
        const Vec p = 0.5 + h;
        const Vec q = 0.5 - h;
        Vec c[5];
        for (int k = 0; k < 5; ++k)
            c[k] = p * active[k] + q * target[k];
        const Vec a = x + c[3] * w1 + c[4] * w2;
        const Vec yA = Shape::out(c, a, w1, w2);
        w2 = w1;
        w1 = a;
        const Vec b = x + active[3] * oldW1 + active[4] * oldW2;
        const Vec yB = Shape::out(active, b, oldW1, oldW2);
        oldW2 = oldW1;
        oldW1 = b;
        const Vec next = factor * h - prevH;
        prevH = h;
        h = next;
        return q * yA + p * yB;
    }
};

// P vectors of channels from lane first on. Lanes beyond the run's count
// repeat its last channel: they compute its values again and write them to
// its output.
template <class Shape, class Lanes, int P> void biquadVectors(QOPLSideBySideRun& run, int32_t first)
{
    constexpr int W = kLanes;
    const double* in[P * W];
    double* out[P * W];
    Lanes v[P];
    for (int q = 0; q < P; ++q) {
        for (int e = 0; e < W; ++e) {
            const int32_t lane = std::min(first + q * W + e, run.channels - 1);
            in[q * W + e] = run.in[lane];
            out[q * W + e] = run.out[lane];
            v[q].read(run, lane, e);
        }
    }
    const int32_t n = run.samples;
    int32_t i = 0;
    for (; i + W <= n; i += W) {
        // Every vector's tile is read before any is written (in place, see
        // below).
        Vec tile[P][W];
#pragma GCC unroll 4
        for (int q = 0; q < P; ++q) {
#pragma GCC unroll 8
            for (int e = 0; e < W; ++e)
                tile[q][e] = load(in[q * W + e] + i);
            transpose(tile[q]);
        }
#pragma GCC unroll 8
        for (int j = 0; j < W; ++j) {
#pragma GCC unroll 4
            for (int q = 0; q < P; ++q)
                tile[q][j] = v[q].template step<Shape>(tile[q][j]);
        }
#pragma GCC unroll 4
        for (int q = 0; q < P; ++q) {
            transpose(tile[q]);
#pragma GCC unroll 8
            for (int e = 0; e < W; ++e)
                store(out[q * W + e] + i, tile[q][e]);
        }
    }
    for (; i < n; ++i) {
        // All lanes read before any writes: a repeated lane may read the
        // array its channel writes in place. The lanes are gathered as
        // doubles and loaded whole: g++ takes a store into one lane of a
        // vector for a read of the whole vector, and warned of vectors
        // read unset.
        double x[P * W];
        for (int q = 0; q < P; ++q)
            for (int e = 0; e < W; ++e)
                x[q * W + e] = in[q * W + e][i];
        for (int q = 0; q < P; ++q) {
            const Vec y = v[q].template step<Shape>(load(x + q * W));
            for (int e = 0; e < W; ++e)
                out[q * W + e][i] = y[e];
        }
    }
    for (int32_t lane = first; lane < std::min(first + P * W, run.channels); ++lane)
        v[(lane - first) / W].write(run, lane, (lane - first) % W);
}

template <class Shape, class Lanes> void biquadShape(QOPLSideBySideRun& run)
{
    constexpr int32_t kRun = 4 * kLanes;
    for (int32_t first = 0; first < run.channels; first += kRun) {
        switch ((std::min(kRun, run.channels - first) + kLanes - 1) / kLanes) {
        case 1:
            biquadVectors<Shape, Lanes, 1>(run, first);
            break;
        case 2:
            biquadVectors<Shape, Lanes, 2>(run, first);
            break;
        case 3:
            biquadVectors<Shape, Lanes, 3>(run, first);
            break;
        default:
            biquadVectors<Shape, Lanes, 4>(run, first);
            break;
        }
    }
}

template <class Shape> void biquadShape(QOPLSideBySideRun& run)
{
    if (run.moving)
        biquadShape<Shape, Moving>(run);
    else
        biquadShape<Shape, Steady>(run);
}

void biquadsSideBySide(QOPLSideBySideRun& run)
{
    switch (run.shape) {
    case QOPLShape::common:
        biquadShape<Common>(run);
        break;
    case QOPLShape::lowPass:
        biquadShape<LowPass>(run);
        break;
    case QOPLShape::highPass:
        biquadShape<HighPass>(run);
        break;
    case QOPLShape::bandPass:
        biquadShape<BandPass>(run);
        break;
    case QOPLShape::notch:
        biquadShape<Notch>(run);
        break;
    }
}
