// The blend rules on one pixel, shared by the scalar set and by the odd
// pixels of the vector sets. Included inside each kernel set's own anonymous
// namespace (no includes here), so every set has its own copy compiled with
// its own flags.
//
// Differences and products are signed; >> on a negative value is an
// arithmetic shift, so ">> k" is floor division by 2^k.

inline uint8_t pixClamp(int32_t v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline uint32_t pixLoad(const uint8_t* p)
{
    uint32_t v;
    __builtin_memcpy(&v, p, 4);
    return v;
}

inline void pixStore(uint8_t* p, uint32_t v)
{
    __builtin_memcpy(p, &v, 4);
}

// Rounded blend, four bytes: d + ((c - d) f + 16384) >> 15, 0 <= f < 32768.
inline void pixRounded(uint8_t* d, const uint8_t* c, int32_t f)
{
    for (int i = 0; i < 4; ++i)
        d[i] = pixClamp(d[i] + (((c[i] - d[i]) * f + 16384) >> 15));
}

// Truncating blend, three bytes: d + floor((c - d) f / 32768).
inline void pixTrunc(uint8_t* d, const uint8_t* c, int32_t f)
{
    for (int i = 0; i < 3; ++i)
        d[i] = pixClamp(d[i] + (((c[i] - d[i]) * f) >> 15));
}

// Alpha blend with coverage a (0..255), three bytes: d + floor((c - d) a / 256).
inline void pixAlpha(uint8_t* d, const uint8_t* c, int32_t a)
{
    for (int i = 0; i < 3; ++i)
        d[i] = pixClamp(d[i] + (((c[i] - d[i]) * a) >> 8));
}

// Coverage a at opacity op, three bytes: d + floor((c - d) op a / 2^23).
// With op < 32640 and a <= 253 the product stays below 2^31.
inline void pixCoverage(uint8_t* d, const uint8_t* c, int32_t op, int32_t a)
{
    for (int i = 0; i < 3; ++i)
        d[i] = pixClamp(d[i] + (((c[i] - d[i]) * op * a) >> 23));
}

// Channel scaling, three bytes: min(255, (d f) >> 16), 0 <= f < 2^24 (the
// product stays below 2^32).
inline void pixMultiply(uint8_t* d, uint32_t f)
{
    for (int i = 0; i < 3; ++i) {
        const uint32_t v = (uint32_t(d[i]) * f) >> 16;
        d[i] = uint8_t(v > 255 ? 255 : v);
    }
}
