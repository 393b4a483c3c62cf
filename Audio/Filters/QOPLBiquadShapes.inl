// The numerator shapes of the biquad kernels: the output of a direct form II
// from its memory w0 (new), w1, w2 and the numerator b. Generic over the
// value type, so that one formula serves a single channel (double) and a
// vector of channels (one per lane, the same operations in the same order).
// Included inside an anonymous namespace by each unit that runs biquads
// (QOPL.cpp and the block arithmetic's instruction-set units), so no code
// built for one instruction set reaches another's callers.

struct Common {
    template <class T, class B> static T out(const B* b, T w0, T w1, T w2) { return b[0] * w0 + b[1] * w1 + b[2] * w2; }
};
struct LowPass {
    template <class T, class B> static T out(const B* b, T w0, T w1, T w2) { return b[0] * (w0 + 2.0 * w1 + w2); }
};
struct HighPass {
    template <class T, class B> static T out(const B* b, T w0, T w1, T w2) { return b[0] * (w0 - 2.0 * w1 + w2); }
};
struct BandPass {
    template <class T, class B> static T out(const B* b, T w0, T, T w2) { return b[0] * (w0 - w2); }
};
struct Notch {
    template <class T, class B> static T out(const B* b, T w0, T w1, T w2) { return b[0] * (w0 + w2) + b[1] * w1; }
};
