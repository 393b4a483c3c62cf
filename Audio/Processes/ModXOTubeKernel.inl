// The saturator's kernel body: up to kXOTubeVectors vectors of kVecLanes
// channels each, one block in one run. Included inside an anonymous
// namespace after ModXOTubeCurve.inl and VecTranspose.inl by each
// instruction set's body (ModXOTubeSse2.cpp, ModXOTubeAvx2.cpp,
// ModXOTubeAvx512.cpp); runBody is its entry. The including unit provides
// <cstddef> and <utility>.
//
// Each sample's work is a long chain of dependent steps (the crossover
// filter feeds on the previous output), so independent channels side by
// side take hardly longer than one: the vectors' chains are interleaved.

// The run's settings, one lane per channel.
struct Coefs {
    Vec g, dg, b, db, t, dt, r, dr, c, dc;
    Vec dcCoef, passCoef, lp, xb0, xb1, xb2, xa1, xa2, crossGain, crossBias;
    Vec feed, drain;
};

inline void setLane(Coefs& k, int e, const XOTubeLaneCoefs& c)
{
    k.g[e] = c.g;
    k.dg[e] = c.dg;
    k.b[e] = c.b;
    k.db[e] = c.db;
    k.t[e] = c.t;
    k.dt[e] = c.dt;
    k.r[e] = c.r;
    k.dr[e] = c.dr;
    k.c[e] = c.c;
    k.dc[e] = c.dc;
    k.dcCoef[e] = c.dcCoef;
    k.passCoef[e] = c.passCoef;
    k.lp[e] = c.lp;
    k.xb0[e] = c.xb0;
    k.xb1[e] = c.xb1;
    k.xb2[e] = c.xb2;
    k.xa1[e] = c.xa1;
    k.xa2[e] = c.xa2;
    k.crossGain[e] = c.crossGain;
    k.crossBias[e] = c.crossBias;
    k.feed[e] = c.feed;
    k.drain[e] = c.drain;
}

// Sample i of each lane's input (a missing input's mask is 0) and the
// lanes' outputs, written out lane by lane so that no lane loop remains.
template <std::size_t... E>
[[gnu::always_inline]] inline Vec loadLanes(
    const double* const* in, const int32_t* mask, int32_t i, std::index_sequence<E...>)
{
    return Vec {in[E][i & mask[E]]...};
}

[[gnu::always_inline]] inline Vec loadLanes(const double* const* in, const int32_t* mask, int32_t i)
{
    return loadLanes(in, mask, i, std::make_index_sequence<kVecLanes>());
}

template <std::size_t... E>
[[gnu::always_inline]] inline void storeLanes(double* const* out, int32_t i, Vec o, std::index_sequence<E...>)
{
    ((out[E][i] = o[E]), ...);
}

[[gnu::always_inline]] inline void storeLanes(double* const* out, int32_t i, Vec o)
{
    storeLanes(out, i, o, std::make_index_sequence<kVecLanes>());
}

// P vectors of channels. Lanes beyond the run's count repeat its last lane:
// they compute its values again and write them to its output. Without
// Gains the lanes' feed and drain factors are all 1 and go unused.
template <XOTubeKernel K, bool Feedback, int P, bool Gains> void runKernel(XOTubeRun& run)
{
    constexpr int W = kVecLanes;
    const double* in[P * W];
    int32_t mask[P * W];
    double* out[P * W];
    Coefs k[P];
    Vec d1[P], d2[P], s[P], p[P], w1[P], w2[P];
    for (int q = 0; q < P; ++q) {
        for (int e = 0; e < W; ++e) {
            const int lane = q * W + e < run.lanes ? q * W + e : run.lanes - 1;
            in[q * W + e] = run.in[lane];
            mask[q * W + e] = run.inMask[lane];
            out[q * W + e] = run.out[lane];
            setLane(k[q], e, run.coefs[lane]);
            const XOTubeState& st = run.state[lane];
            d1[q][e] = st.d1;
            d2[q][e] = st.d2;
            s[q][e] = st.s;
            p[q][e] = st.p;
            w1[q][e] = st.w1;
            w2[q][e] = st.w2;
        }
    }
    // One sample of every vector's channels: each vector's chain is
    // independent of the others, so unrolled they overlap.
    auto step = [&](int q, Vec x) __attribute__((always_inline)) {
        const Coefs& kq = k[q];
        const Vec fromState = kq.xa1 * w1[q] + kq.xa2 * w2[q];
        const Vec w = p[q] + fromState;
        const Vec filtered = kq.xb0 * w + (kq.xb1 * w1[q] + kq.xb2 * w2[q]);
        w2[q] = w1[q];
        w1[q] = w;
        const Vec weight = crossWeight(filtered * kq.crossGain + kq.crossBias);
        // The feeding gain's product, formed as the gain would form it.
        s[q] += kq.lp * ((Gains ? x * kq.feed : x) - s[q]);
        const Vec drive = Feedback ? s[q] - d1[q] : s[q];
        const Vec v = (kq.g * drive + kq.b) + weight * (kq.dg * drive + kq.db);
        const Vec y = kneeFast(v, kq.t + weight * kq.dt, kq.r + weight * kq.dr);
        const Vec c = kq.c + weight * kq.dc;
        Vec result;
        if (Feedback) {
            d1[q] += kq.dcCoef * y;
            result = c * y;
        } else {
            const Vec e1 = y - d1[q];
            d1[q] += kq.dcCoef * e1;
            const Vec e2 = c * e1 - d2[q];
            d2[q] += kq.dcCoef * e2;
            result = kq.passCoef * e2;
        }
        p[q] = result;
        // The receiving gain's product, formed as the gain would form it.
        const Vec o = K == XOTubeKernel::monitor ? weight : result;
        return Gains ? o * kq.drain : o;
    };
    const int32_t count = run.samples;
    int32_t i = 0;
    // Whole tiles of W samples: read channel by channel as vectors and
    // transposed, so that each vector holds one sample of its channels, and
    // written back the same way, instead of moving every sample through the
    // lanes one at a time. A missing input reads W zeros at every tile.
    // Two lanes gain nothing from it: the SSE2 body goes sample by sample.
    for (; W >= 4 && i + W <= count; i += W) {
        Vec tile[P][W];
#pragma GCC unroll 4
        for (int q = 0; q < P; ++q) {
#pragma GCC unroll 8
            for (int e = 0; e < W; ++e)
                __builtin_memcpy(&tile[q][e], in[q * W + e] + (i & mask[q * W + e]), sizeof(Vec));
            transpose(tile[q]);
        }
#pragma GCC unroll 8
        for (int j = 0; j < W; ++j) {
#pragma GCC unroll 4
            for (int q = 0; q < P; ++q)
                tile[q][j] = step(q, tile[q][j]);
        }
#pragma GCC unroll 4
        for (int q = 0; q < P; ++q) {
            transpose(tile[q]);
#pragma GCC unroll 8
            for (int e = 0; e < W; ++e)
                __builtin_memcpy(out[q * W + e] + i, &tile[q][e], sizeof(Vec));
        }
    }
    // The rest of the block, sample by sample.
    for (; i < count; ++i) {
#pragma GCC unroll 4
        for (int q = 0; q < P; ++q)
            storeLanes(out + q * W, i, step(q, loadLanes(in + q * W, mask + q * W, i)));
    }
    for (int lane = 0; lane < run.lanes; ++lane) {
        XOTubeState& st = run.state[lane];
        const int q = lane / W, e = lane % W;
        st.d1 = d1[q][e];
        st.d2 = d2[q][e];
        st.s = s[q][e];
        st.p = p[q][e];
        st.w1 = w1[q][e];
        st.w2 = w2[q][e];
    }
}

template <int P> void runVectors(XOTubeRun& run)
{
    switch (run.kernel) {
    case XOTubeKernel::standard:
        if (run.gains)
            runKernel<XOTubeKernel::standard, false, P, true>(run);
        else
            runKernel<XOTubeKernel::standard, false, P, false>(run);
        break;
    case XOTubeKernel::feedback:
        if (run.gains)
            runKernel<XOTubeKernel::feedback, true, P, true>(run);
        else
            runKernel<XOTubeKernel::feedback, true, P, false>(run);
        break;
    case XOTubeKernel::monitor:
        if (run.feedback)
            runKernel<XOTubeKernel::monitor, true, P, true>(run);
        else
            runKernel<XOTubeKernel::monitor, false, P, true>(run);
        break;
    }
}

// 1..kXOTubeVectors * kVecLanes modules that can share a run.
inline void runBody(XOTubeRun& run)
{
    static_assert(kXOTubeVectors == 4 && kXOTubeVectors * kVecLanes <= kXOTubeLanes);
    switch ((run.lanes + kVecLanes - 1) / kVecLanes) {
    case 1:
        runVectors<1>(run);
        break;
    case 2:
        runVectors<2>(run);
        break;
    case 3:
        runVectors<3>(run);
        break;
    case 4:
        runVectors<4>(run);
        break;
    default:
        break;
    }
}
