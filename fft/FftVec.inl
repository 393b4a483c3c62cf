// Vectors of G doubles (G = 2, or 4 in the wide set) and complex values
// built on them, shared by the small kernels, the mid transform and the split
// steps. Part of the kernel-set body: included inside the set's own namespace.
//
// Lane arithmetic is plain IEEE arithmetic, so a vector computation gives
// the same bits as the scalar one with the same operations.

#define FFT_MID_INLINE inline __attribute__((always_inline))

template <int G>
struct MidVec;
template <>
struct MidVec<2> {
    typedef double type __attribute__((vector_size(16)));
    typedef double unaligned __attribute__((vector_size(16), aligned(8)));
    typedef long long index __attribute__((vector_size(16)));
};
template <>
struct MidVec<4> {
    typedef double type __attribute__((vector_size(32)));
    typedef double unaligned __attribute__((vector_size(32), aligned(8)));
    typedef long long index __attribute__((vector_size(32)));
};

// Moves between G interleaved complex values in memory and a pair of
// vectors (real parts, imaginary parts), in either order of the values.
template <int G>
struct VecLanes {
    typedef typename MidVec<G>::type T;
    typedef typename MidVec<G>::unaligned U;
    typedef typename MidVec<G>::index I;

    // Front values: real and imaginary parts of k .. k+G-1.
    static FFT_MID_INLINE void loadFront(const double* p, T& re, T& im) {
        const T v0 = reinterpret_cast<const U*>(p)[0], v1 = reinterpret_cast<const U*>(p + G)[0];
        if constexpr (G == 2) {
            re = __builtin_shufflevector(v0, v1, 0, 2), im = __builtin_shufflevector(v0, v1, 1, 3);
        } else {
            re = __builtin_shufflevector(v0, v1, 0, 2, 4, 6), im = __builtin_shufflevector(v0, v1, 1, 3, 5, 7);
        }
    }
    // Back values, lane i holding M-k-i: memory runs the other way.
    static FFT_MID_INLINE void loadBack(const double* p, T& re, T& im) {
        const T v0 = reinterpret_cast<const U*>(p)[0], v1 = reinterpret_cast<const U*>(p + G)[0];
        if constexpr (G == 2) {
            re = __builtin_shufflevector(v0, v1, 2, 0), im = __builtin_shufflevector(v0, v1, 3, 1);
        } else {
            re = __builtin_shufflevector(v0, v1, 6, 4, 2, 0), im = __builtin_shufflevector(v0, v1, 7, 5, 3, 1);
        }
    }
    static FFT_MID_INLINE void storeFront(double* p, T re, T im) {
        U* at = reinterpret_cast<U*>(p);
        U* at2 = reinterpret_cast<U*>(p + G);
        if constexpr (G == 2) {
            *at = __builtin_shufflevector(re, im, 0, 2), *at2 = __builtin_shufflevector(re, im, 1, 3);
        } else {
            *at = __builtin_shufflevector(re, im, 0, 4, 1, 5), *at2 = __builtin_shufflevector(re, im, 2, 6, 3, 7);
        }
    }
    static FFT_MID_INLINE void storeBack(double* p, T re, T im) {
        U* at = reinterpret_cast<U*>(p);
        U* at2 = reinterpret_cast<U*>(p + G);
        if constexpr (G == 2) {
            *at = __builtin_shufflevector(re, im, 1, 3), *at2 = __builtin_shufflevector(re, im, 0, 2);
        } else {
            *at = __builtin_shufflevector(re, im, 3, 7, 2, 6), *at2 = __builtin_shufflevector(re, im, 1, 5, 0, 4);
        }
    }
    // Transposes G vectors of G lanes in place.
    static FFT_MID_INLINE void transpose(T* r) {
        if constexpr (G == 2) {
            const T a = __builtin_shufflevector(r[0], r[1], 0, 2), b = __builtin_shufflevector(r[0], r[1], 1, 3);
            r[0] = a, r[1] = b;
        } else {
            const T t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 2, 6), t1 = __builtin_shufflevector(r[0], r[1], 1, 5, 3, 7);
            const T t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 2, 6), t3 = __builtin_shufflevector(r[2], r[3], 1, 5, 3, 7);
            r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5), r[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
            r[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5), r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
        }
    }
    // The two parts of G consecutive bins from the table's records of two
    // bins each: the first part of each record, then the second.
    static FFT_MID_INLINE void loadTable(const double* rec, T& first, T& second) {
        const T v0 = reinterpret_cast<const T*>(rec)[0];
        if constexpr (G == 2) {
            first = v0, second = reinterpret_cast<const T*>(rec + 2)[0];
        } else {
            const T v1 = reinterpret_cast<const T*>(rec + 4)[0];
            first = __builtin_shufflevector(v0, v1, 0, 1, 4, 5), second = __builtin_shufflevector(v0, v1, 2, 3, 6, 7);
        }
    }
};

// A complex value or G of them side by side.
template <class T>
struct MidCx {
    T re, im;
};

template <class T>
FFT_MID_INLINE MidCx<T> mcAdd(MidCx<T> a, MidCx<T> b) {
    return {a.re + b.re, a.im + b.im};
}
template <class T>
FFT_MID_INLINE MidCx<T> mcSub(MidCx<T> a, MidCx<T> b) {
    return {a.re - b.re, a.im - b.im};
}
// p - i r (forward) or p + i r (inverse).
template <int Dir, class T>
FFT_MID_INLINE MidCx<T> mcAddRot(MidCx<T> p, MidCx<T> r) {
    if (Dir < 0) return {p.re + r.im, p.im - r.re};
    return {p.re - r.im, p.im + r.re};
}
// p + i r (forward) or p - i r (inverse).
template <int Dir, class T>
FFT_MID_INLINE MidCx<T> mcSubRot(MidCx<T> p, MidCx<T> r) {
    if (Dir < 0) return {p.re - r.im, p.im + r.re};
    return {p.re + r.im, p.im - r.re};
}

// x times the stored twiddle (wr, wi) = (cos, -sin), or times its conjugate.
template <int Dir, class T>
FFT_MID_INLINE MidCx<T> mcTwiddle(MidCx<T> x, T wr, T wi) {
    if (Dir < 0) return {x.re * wr - x.im * wi, wr * x.im + wi * x.re};
    return {x.re * wr + x.im * wi, wr * x.im - wi * x.re};
}


#undef FFT_MID_INLINE
