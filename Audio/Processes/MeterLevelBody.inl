// The body of the level meters side by side (MeterLevelRun.h): vectors of
// kLanes meters, up to four vectors with their recursions interleaved, since
// one recursion's latency leaves the arithmetic units idle. Whole tiles of
// kLanes samples are loaded meter by meter and transposed in registers, so
// each vector holds one sample of its meters; what remains of the run is
// gathered sample by sample. Every lane computes its meter's recursion with
// the single meter's operations in its order (CModMeterModule::measure), so
// the readings are the same bits. Included after QOPLSideBySideBody.inl
// (Vec, kLanes, load, transpose); meterLevels is its entry.

struct MeterLanes {
    Vec ai, ar, m1, level, largest;

    void read(const MeterLevelRun& run, int32_t meter, int e)
    {
        ai[e] = run.ai[meter];
        ar[e] = run.ar[meter];
        m1[e] = run.m1[meter];
        level[e] = run.level[meter];
        largest[e] = run.largest[meter];
    }
    void write(MeterLevelRun& run, int32_t meter, int e) const
    {
        run.m1[meter] = m1[e];
        run.level[meter] = level[e];
        run.largest[meter] = largest[e];
    }
    // std::max(a, b) is a < b ? b : a.
    void step(Vec x)
    {
        const Vec q = x * x;
        largest = largest < q ? q : largest;
        m1 += ai * (q - m1);
        level = m1 > level ? m1 : level + ar * (m1 - level);
        largest = largest < level ? level : largest;
    }
};

// P vectors of meters from first on. Lanes beyond the run's count repeat
// its last meter; only the run's own meters are written back.
template <int P> void meterLevelVectors(MeterLevelRun& run, int32_t first)
{
    constexpr int W = kLanes;
    const double* in[P * W];
    MeterLanes v[P];
    for (int q = 0; q < P; ++q) {
        for (int e = 0; e < W; ++e) {
            const int32_t meter = std::min(first + q * W + e, run.meters - 1);
            in[q * W + e] = run.in[meter];
            v[q].read(run, meter, e);
        }
    }
    const int32_t n = run.samples;
    int32_t i = 0;
    for (; i + W <= n; i += W) {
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
                v[q].step(tile[q][j]);
        }
    }
    for (; i < n; ++i) {
        // Gathered as doubles and loaded whole (see biquadVectors).
        double x[P * W];
        for (int q = 0; q < P; ++q)
            for (int e = 0; e < W; ++e)
                x[q * W + e] = in[q * W + e][i];
        for (int q = 0; q < P; ++q)
            v[q].step(load(x + q * W));
    }
    for (int32_t meter = first; meter < std::min(first + P * W, run.meters); ++meter)
        v[(meter - first) / W].write(run, meter, (meter - first) % W);
}

void meterLevels(MeterLevelRun& run)
{
    constexpr int32_t kRun = 4 * kLanes;
    for (int32_t first = 0; first < run.meters; first += kRun) {
        switch ((std::min(kRun, run.meters - first) + kLanes - 1) / kLanes) {
        case 1:
            meterLevelVectors<1>(run, first);
            break;
        case 2:
            meterLevelVectors<2>(run, first);
            break;
        case 3:
            meterLevelVectors<3>(run, first);
            break;
        default:
            meterLevelVectors<4>(run, first);
            break;
        }
    }
}
