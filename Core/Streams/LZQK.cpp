/*
 * Decodes formats 2 and 3 of an LZ77-style byte stream and encodes format 3. A stream is a format
 * byte followed by literal blocks and back references; the low bits of an offset may sit in the
 * tokens before the reference, and Carry collects them when decoding while Encoder::emit spreads
 * them when encoding. One decoder template serves both decoding and measuring, depending on the
 * sink it is given. The encoder finds repeats through a hash table of recent positions and holds
 * one match back to compare it with the next. Both sides must agree on the bit layout and on the
 * margin at the end of the stream.
 */
#include "Core/Streams/LZQK.h"
#include "Core/Memory/ByteOrder.h"

#include <cstdlib>
#include <cstring>

namespace dax {

namespace lzqk_detail {
static void* defaultAllocTable(uint64_t bytes) { return std::malloc(bytes); }
static void defaultFreeTable(void* table) { std::free(table); }
// encodeLZQK takes its table through these two pointers. They must be replaced as a pair, because
// whatever allocTable returns is handed to freeTable.
void* (*allocTable)(uint64_t) = defaultAllocTable;
void (*freeTable)(void*) = defaultFreeTable;
} // namespace lzqk_detail

namespace {

// ---------------------------------------------------------------------------
// Decoding

// Carry register: low offset bits that arrive ahead of their reference. A
// hostile stream may chain literal blocks without end; past 40 bits any set
// bit makes every later offset invalid anyway, so the register saturates.
struct Carry {
    uint64_t value = 0;
    uint32_t count = 0;

    void addLiteralBits(uint32_t bits)
    {
        // Each literal header adds two bits above those already held.
        if (count < 40)
            value |= uint64_t(bits) << count, count += 2;
        else if (bits)
            value |= uint64_t(1) << 62;
    }
    uint64_t offsetWith(uint64_t field) const
    {
        // A field placed 40 or more bits up exceeds any output length an int32_t can state. The
        // huge result fails the decoder's offset check, and the shift is avoided.
        if (field && count >= 40)
            return uint64_t(1) << 62;
        // The carried bits are the low end of the offset: value 5 with count 3 and field 6 gives 5
        // + 48 = 53.
        return value | (field << count);
    }
};

// Reads a varint of at most 5 bytes; false when the stream ends inside it.
inline bool readVarint(const uint8_t*& ip, const uint8_t* end, uint32_t& out)
{
    uint32_t v = 0;
    for (int i = 0; i < 5; ++i) {
        if (ip >= end)
            return false;
        uint8_t b = *ip++;
        // The fifth byte ends the number whatever its top bit says, and only its low four bits
        // still fit into 32.
        if (i == 4) {
            v |= uint32_t(b & 0x7F) << 28;
            break;
        }
        // Seven bits per byte, lowest first: 0x85 0x02 gives 5 + 2 * 128 = 261.
        v |= uint32_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80))
            break;
    }
    out = v;
    return true;
}

// Appends len bytes equal to the bytes offset positions back; a length above
// the offset repeats the last offset bytes.
inline void copyReference(uint8_t* op, uint64_t offset, uint64_t len)
{
    const uint8_t* from = op - offset;
    if (offset >= len) {
        std::memcpy(op, from, len);
        return;
    }
    // The ranges overlap, but at a distance of 8 or more each 8-byte piece is complete before it
    // is read as a source. Shorter distances, which format 2 permits, need the byte loop: offset 1
    // after an "a" with len 5 yields "aaaaa".
    if (offset >= 8) {
        while (len >= 8) {
            std::memcpy(op, from, 8);
            op += 8, from += 8, len -= 8;
        }
    }
    while (len--)
        *op++ = *from++;
}

// Where decoded blocks go: Output writes them into the block, Walk only
// counts them. Every check depends on positions alone, never on the bytes
// produced, so walking a stream gives the result decoding would give.
struct Output {
    uint8_t* const dst;
    uint8_t* op;
    uint8_t* const oend;

    Output(uint8_t* dst, int32_t dstLen) : dst(dst), op(dst), oend(dst + (dstLen > 0 ? dstLen : 0)) { }
    uint64_t produced() const { return uint64_t(op - dst); }
    uint64_t room() const { return uint64_t(oend - op); }
    // Writes n literal bytes (n within room()).
    void literal(const uint8_t* ip, uint64_t n)
    {
        std::memcpy(op, ip, n);
        op += n;
    }
    // Appends n bytes from offset back (offset within produced(), n within room()).
    void reference(uint64_t offset, uint64_t n)
    {
        copyReference(op, offset, n);
        op += n;
    }
    bool full() const { return op == oend; }
};

struct Walk {
    uint64_t count = 0;
    const uint64_t expected;

    // Takes the same arguments as Output so that the template can construct either; the pointer is
    // ignored and may be null.
    Walk(uint8_t*, int32_t dstLen) : expected(uint64_t(dstLen > 0 ? dstLen : 0)) { }
    uint64_t produced() const { return count; }
    uint64_t room() const { return expected - count; }
    void literal(const uint8_t*, uint64_t n) { count += n; }
    void reference(uint64_t, uint64_t n) { count += n; }
    bool full() const { return count == expected; }
};

template <int Format, class Sink>
int32_t decodeLZQK(const uint8_t* src, uint8_t* dst, int32_t srcLen, int32_t dstLen)
{
    // The minimum is the format byte plus the tail margin.
    constexpr int32_t kMinStream = Format == 3 ? 10 : 7;
    constexpr int32_t kTail = Format == 3 ? 9 : 6;
    if (srcLen < kMinStream)
        return kLZQKStreamTooShort;
    const uint8_t* ip = src + 1;
    const uint8_t* const end = src + srcLen;
    const uint8_t* const stop = end - kTail;
    // The low four bits of the format byte set the base for reference lengths; the encoder's 0x35
    // gives 5.
    const uint64_t mref = src[0] & 0x0F;
    Sink out(dst, dstLen);
    Carry carry;
    bool afterLiteral = false;

    // A token may start only while more than kTail bytes remain. Padding that falls inside that
    // margin is left unread.
    while (ip < stop) {
        // Header layout: bits 0 to 3 hold the length, bits 4 and 5 the number of offset bytes (0
        // marks a literal block), and bits 6 and 7 two offset bits.
        const uint32_t h = *ip++;
        const uint32_t t = (h >> 4) & 3;
        if (t == 0) {
            // Two literal blocks in a row never occur in a valid stream.
            if (Format == 3 && afterLiteral)
                return kLZQKInvalidOffset;
            carry.addLiteralBits(h >> 6);
            uint64_t len = h & 0x0F;
            if (len == 0) {
                uint32_t v;
                if (!readVarint(ip, end, v))
                    return kLZQKStreamTooShort;
                if (Format == 2)
                    v &= 0x7FFFFFFF;
                // Lengths 1 to 15 fit in the header, so the extended form starts at 16: a varint
                // of 0 means 16 bytes.
                len = 16 + uint64_t(v);
            }
            if (len > uint64_t(end - ip))
                return kLZQKStreamTooShort;
            // The part that fits is still delivered before the overrun is reported.
            if (len > out.room()) {
                out.literal(ip, out.room());
                return kLZQKOutputOverrun;
            }
            out.literal(ip, len);
            ip += len;
            afterLiteral = true;
            continue;
        }
        afterLiteral = false;
        // A reference: t offset bytes, then (for the long form) its length.
        if (uint64_t(end - ip) < t)
            return kLZQKStreamTooShort;
        uint32_t v = 0;
        for (uint32_t i = 0; i < t; ++i)
            v |= uint32_t(ip[i]) << (8 * i);
        ip += t;
        uint64_t field = (uint64_t(v) << 2) | (h >> 6);
        uint64_t offset;
        if (Format == 3) {
            // t offset bytes and two header bits make 10, 18 or 26 bits. Format 3 uses 10, 15 or
            // 21 of them for this offset and passes the remaining 0, 3 or 5 top bits on to the
            // next reference.
            static constexpr uint32_t kBits[4] = {0, 10, 15, 21};
            static constexpr uint32_t kCarry[4] = {0, 0, 3, 5};
            field &= (uint64_t(1) << kBits[t]) - 1;
            // The old carry must be used before the next two lines replace it with the bits meant
            // for the following reference.
            offset = carry.offsetWith(field);
            carry.count = kCarry[t];
            carry.value = kCarry[t] ? v >> (8 * t - kCarry[t]) : 0;
        } else {
            // Format 2 carries only from three-byte offsets, where 26 bits split into 23 for this
            // offset and 3 for the next.
            field &= (uint64_t(1) << 23) - 1;
            offset = carry.offsetWith(field);
            carry.count = t == 3 ? 3 : 0;
            carry.value = t == 3 ? v >> 21 : 0;
        }
        uint64_t len = h & 0x0F;
        if (len != 0) {
            // With mref 5, header values 1 to 15 stand for lengths 5 to 19, and the extended form
            // continues at 20.
            len = mref - 1 + len;
        } else if (Format == 3) {
            uint32_t v2;
            if (!readVarint(ip, end, v2))
                return kLZQKStreamTooShort;
            len = mref + 15 + uint64_t(v2);
        } else {
            if (ip >= end)
                return kLZQKStreamTooShort;
            uint32_t b = *ip++;
            len = mref + 15 + b;
            // Format 2 extends with one byte, and a value of 255 adds exactly one more.
            if (b == 255) {
                if (ip >= end)
                    return kLZQKStreamTooShort;
                len += *ip++;
            }
        }
        // An offset must point into bytes already produced. This is tested before the sink is
        // called, because copyReference does no checking of its own.
        if (offset > out.produced() || offset == 0 || (Format == 3 && offset < 8))
            return kLZQKInvalidOffset;
        if (len > out.room()) {
            out.reference(offset, out.room());
            return kLZQKOutputOverrun;
        }
        out.reference(offset, len);
    }
    // Using up the input is not enough: the output must also have exactly the expected length.
    return out.full() ? dstLen : kLZQKOutputShort;
}

// ---------------------------------------------------------------------------
// Encoding (format 3)

constexpr uint8_t kFormatByte = 0x35;
constexpr int kBucketEntries = 7;

// One 64-byte bucket: seven {four input bytes, position} entries, newest at r.
struct Bucket {
    uint32_t value[kBucketEntries];
    uint32_t pos[kBucketEntries];
    uint32_t r;
    uint32_t unused;
};
// bucketAt reaches buckets by byte offsets in steps of 64, so the size must not change.
static_assert(sizeof(Bucket) == 64);

inline uint8_t* writeVarint(uint8_t* op, uint32_t v)
{
    // Low seven bits first, with the top bit set while more follow: 300 becomes 0xAC 0x02, which
    // readVarint turns back into 300.
    while (v >= 0x80) {
        *op++ = uint8_t(v | 0x80);
        v >>= 7;
    }
    *op++ = uint8_t(v);
    return op;
}

class Encoder {
public:
    // ipe is the furthest a match may reach, which leaves at least 9 bytes for the closing literal
    // block as the decoder's margin requires. Searches stop at ipLimit, early enough that the
    // multi-byte loads stay inside the input.
    Encoder(const uint8_t* src, int32_t n, uint8_t* dst, Bucket* table, uint32_t tableMask)
        : in(src), n(n), ipe(n - 9), ipLimit(n - 15), op(dst), table(table), tableMask(tableMask)
    {
    }

    uint8_t* run();

private:
    Bucket& bucketAt(int32_t p) const
    {
        // Hashes five bytes, the shortest length that run accepts as a match. The mask has its low
        // six bits clear, so h is the byte offset of a whole bucket.
        uint32_t h = (loadU32LE(in + p) ^ 0x243F6A88u) * (uint32_t(in[p + 4]) ^ 0x85A308D3u);
        h = (h >> 8) & tableMask;
        return *reinterpret_cast<Bucket*>(reinterpret_cast<uint8_t*>(table) + h);
    }
    static void insert(Bucket& b, uint32_t v, int32_t p)
    {
        // r steps backwards and overwrites the oldest entry, so walking up from r, with
        // wrap-around, goes from newest to oldest.
        b.r = (b.r + kBucketEntries - 1) % kBucketEntries;
        b.value[b.r] = v;
        b.pos[b.r] = uint32_t(p);
    }
    // Length of the common prefix of in[a..] and in[b..], at most limit;
    // the first four bytes are known to be equal.
    int32_t prefixLength(int32_t a, int32_t b, int32_t limit) const
    {
        if (limit < 4)
            return limit;
        int32_t len = 4;
        while (limit - len >= 8) {
            uint64_t x = loadU64LE(in + a + len) ^ loadU64LE(in + b + len);
            // In a little-endian load the lowest differing bit lies in the first differing byte: a
            // difference first seen in the third byte gives 2.
            if (x)
                return len + (__builtin_ctzll(x) >> 3);
            len += 8;
        }
        while (len < limit && in[a + len] == in[b + len])
            ++len;
        return len;
    }
    static int32_t cost(int64_t lit, int64_t d, int32_t cbits)
    {
        // Estimates the output bytes of a literal run plus its reference, less the offset bits
        // that travel in other tokens. For lit 20, d 5000 and cbits 0, dd is 1250 and the cost is
        // 20 + 2 + 1 + 1 + 1 = 25.
        int64_t dd = (d >> cbits) >> (lit > 0 ? 2 : 0);
        return int32_t(lit + 2 + (lit > 0) + (lit >= 16) + (dd >= 1024) + (dd >= 32768));
    }
    // Largest distance (exclusive) that a reference can code now.
    int64_t distanceLimit(bool withLiteral) const
    {
        // A reference holds 21 offset bits itself; the previous reference contributes cbits more
        // and a literal header two.
        return (int64_t(1) << 21) << cbits << (withLiteral ? 2 : 0);
    }
    void emit(int32_t mIp, int64_t d, int32_t len);

    const uint8_t* const in;
    const int32_t n;
    const int32_t ipe;
    const int32_t ipLimit;
    uint8_t* op;
    Bucket* const table;
    const uint32_t tableMask;
    // Start of the input not yet written out; bytes from here to the next match become literals.
    int32_t ipa = 0;
    int32_t cbits = 0;
    // Last offset byte of the previous reference, whose top cbits bits are still zero and are
    // filled by the next emit. It is null until the first reference, while cbits is 0.
    uint8_t* carryByte = nullptr;
};

void Encoder::emit(int32_t mIp, int64_t d, int32_t len)
{
    // Spreads d from its low end, in the order in which Carry collects it. For d = 1003, cbits 3
    // and a short literal run, 3 goes into the earlier byte, 1 of the remaining 125 into the
    // literal header, and 31 into the reference; decoding gives 3 + 8 + 31 * 32 = 1003.
    if (cbits > 0) {
        *carryByte |= uint8_t((d << (8 - cbits)) & 0xFF);
        d >>= cbits;
    }
    const int32_t lit = mIp - ipa;
    if (lit > 0) {
        if (lit <= 15) {
            *op++ = uint8_t(((d & 3) << 6) | lit);
        } else {
            *op++ = uint8_t((d & 3) << 6);
            op = writeVarint(op, uint32_t(lit - 16));
        }
        std::memcpy(op, in + ipa, lit);
        op += lit;
        d >>= 2;
    }
    // The limits 1024 and 32768 match the 10 and 15 bits that the decoder takes from one and two
    // bytes. They also leave the top 3 or 5 bits of the last byte free for the next emit.
    const int32_t u = 1 + (d >= 1024) + (d >= 32768);
    const int32_t extra = len - 4;
    *op++ = uint8_t((u << 4) | ((d & 3) << 6) | (extra <= 15 ? extra : 0));
    const uint32_t v = uint32_t(d >> 2);
    for (int32_t i = 0; i < u; ++i)
        *op++ = uint8_t(v >> (8 * i));
    carryByte = op - 1;
    if (extra > 15)
        op = writeVarint(op, uint32_t(len - 20));
    cbits = u == 1 ? 0 : u == 2 ? 3 : 5;
}

uint8_t* Encoder::run()
{
    *op++ = kFormatByte;
    const uint32_t first = loadU32LE(in);
    // Each entry starts as a true record of position 0, so no mark for empty entries is needed. At
    // position 0 itself the distance is 0, which gives length 0 and is not taken.
    for (uint32_t i = 0; i <= tableMask / sizeof(Bucket); ++i) {
        Bucket& b = table[i];
        for (int k = 0; k < kBucketEntries; ++k)
            b.value[k] = first, b.pos[k] = 0;
        b.r = 0;
        b.unused = 0;
    }

    bool deferred = false;
    int32_t pIp = 0, pLen = 0;
    int64_t pDist = 0;
    int32_t ip = 0;
    while (ip < ipLimit) {
        const int32_t searched = ip;
        const uint32_t v = loadU32LE(in + ip);
        Bucket& b = bucketAt(ip);
        int32_t bestLen = 1;
        int64_t bestDist = 0;
        // Most positions match no entry: test all seven at once, branch-free,
        // and walk newest first only through those that match.
        uint32_t matches = 0;
        for (int k = 0; k < kBucketEntries; ++k)
            matches |= uint32_t(b.value[k] == v) << k;
        for (int32_t k = 0, e = int32_t(b.r); matches && k < kBucketEntries; ++k, e = e == 6 ? 0 : e + 1) {
            if (!(matches & (1u << e)))
                continue;
            matches &= ~(1u << e);
            const int32_t cand = int32_t(b.pos[e]);
            const int32_t dist = ip - cand;
            // Capping the length at the distance keeps the two compared ranges apart, and the
            // second bound keeps the match from passing ipe.
            const int32_t limit = dist < ipe - ip ? dist : ipe - ip;
            const int32_t len = prefixLength(ip, cand, limit);
            if (len > bestLen)
                bestLen = len, bestDist = dist;
        }
        // Equality means the match ran into the distance cap, as it does in repeating data.
        // Leaving the bucket alone lets later positions find the older entry at a larger distance,
        // and so under a higher cap.
        if (bestDist != bestLen)
            insert(b, v, ip);
        // Far references cost more bytes, so they need 6 matching bytes beyond 262144 and 7 beyond
        // 4194304. Distances below 8 are dropped because the format 3 decoder refuses them.
        const int32_t minLen = 5 + (bestDist > 0x40000) + (bestDist > 0x400000);
        if (bestDist < 8 || bestLen < minLen) {
            ++ip;
            continue;
        }

        // Kept before the backward extension below can lower ip, so that the search moves on from
        // the position just examined.
        const int32_t next = ip + 1;
        int32_t lit = ip - ipa;
        if (lit > 0) {
            const int32_t cand = ip - int32_t(bestDist);
            // The match may grow back neither past the start of the input nor into bytes already
            // written out.
            const int32_t most = cand < lit ? cand : lit;
            int32_t back = 0;
            while (back < most && in[ip - 1 - back] == in[cand - 1 - back])
                ++back;
            ip -= back, bestLen += back, lit -= back;
        }

        if (bestDist >= distanceLimit(lit > 0)) {
            if (bestDist == bestLen)
                insert(b, v, searched);
            ip = next;
            continue;
        }
        // The first match found is held back while the search goes on; it is written only after a
        // comparison with the next match or at the end of the input.
        if (!deferred) {
            deferred = true;
            pIp = ip, pDist = bestDist, pLen = bestLen;
            ip = next;
            continue;
        }

        const int64_t costCur = cost(ip - ipa, bestDist, cbits);
        const int64_t costDef = cost(pIp - ipa, pDist, cbits);
        // Compares the cost per covered byte without dividing. A current match costing 6 for 12
        // bytes beats a deferred one costing 5 for 8, as 6 * 8 = 48 is not above 5 * 12 = 60. A
        // tie goes to the current match.
        if (costCur * pLen <= costDef * bestLen) {
            emit(ip, bestDist, bestLen);
            // The search jumps over the matched bytes, so one position inside them is recorded to
            // be found later.
            insert(bucketAt(ip + 4), loadU32LE(in + ip + 4), ip + 4);
            ipa = ip + bestLen;
            deferred = false;
            ip = ipa;
            continue;
        }
        emit(pIp, pDist, pLen);
        const int32_t end = pIp + pLen;
        ipa = end;
        // The current match starts inside the bytes just written and cannot be kept; the search
        // resumes after both.
        if (end > ip) {
            deferred = false;
            ip = next > end ? next : end;
            continue;
        }
        // emit has changed cbits and ipa has moved, so whether the distance can be coded must be
        // tested again before the match is held back.
        if (bestDist < distanceLimit(ip != end)) {
            pIp = ip, pDist = bestDist, pLen = bestLen;
        } else {
            deferred = false;
        }
        ip = next;
    }

    if (deferred) {
        emit(pIp, pDist, pLen);
        ipa = pIp + pLen;
    }
    // At least 9 because of ipe. No reference follows, so the header's offset bits stay 0. A rest
    // of 20 is written as the bytes 0 and 4 and then the data.
    const int32_t rest = n - ipa;
    if (rest < 16) {
        *op++ = uint8_t(rest);
    } else {
        *op++ = 0;
        op = writeVarint(op, uint32_t(rest - 16));
    }
    std::memcpy(op, in + ipa, rest);
    return op + rest;
}

} // namespace

int32_t decodeLZQKFormat3(const uint8_t* src, uint8_t* dst, int32_t srcLen, int32_t dstLen)
{
    return decodeLZQK<3, Output>(src, dst, srcLen, dstLen);
}

int32_t decodeLZQKFormat2(const uint8_t* src, uint8_t* dst, int32_t srcLen, int32_t dstLen)
{
    return decodeLZQK<2, Output>(src, dst, srcLen, dstLen);
}

int32_t measureLZQKFormat3(const uint8_t* src, int32_t srcLen, int32_t dstLen)
{
    // Gives the same code as decoding but needs no output buffer, so a caller can check an
    // announced size before allocating for it.
    return decodeLZQK<3, Walk>(src, nullptr, srcLen, dstLen);
}

int32_t measureLZQKFormat2(const uint8_t* src, int32_t srcLen, int32_t dstLen)
{
    return decodeLZQK<2, Walk>(src, nullptr, srcLen, dstLen);
}

int64_t lzqkBound(int64_t n)
{
    if (n <= 0)
        return 16;
    // For n = 1000, q is 47 and the bound is 1000 + 2 * 48 - 47 + 16 = 1065.
    const int64_t q = n / 21;
    return n + 2 * ((n - 5 * q + 15) / 16) - q + 16;
}

int32_t encodeLZQK(const uint8_t* src, int32_t n, uint8_t* dst, int64_t dstCap)
{
    // The only capacity check: the code below writes without testing for room and relies on the
    // bound.
    if (n <= 0 || dstCap < lzqkBound(n))
        return 0;
    if (n <= 15) {
        // One literal block; short inputs are padded to 11 bytes so that the
        // decoder's end-of-stream margin never cuts into the block.
        uint8_t* op = dst;
        *op++ = kFormatByte;
        *op++ = uint8_t(n);
        std::memcpy(op, src, n);
        op += n;
        for (int32_t i = n; i < 9; ++i)
            *op++ = 0;
        return int32_t(op - dst);
    }
    // The table is a power of two between 8192 and 8388608 bytes, and at least 4 * n below that
    // ceiling: 10000 input bytes give 65536. The mask passed to Encoder relies on the power of
    // two.
    uint64_t tableBytes = 8192;
    while (tableBytes < 4 * uint64_t(n) && tableBytes < 8388608)
        tableBytes <<= 1;
    auto* table = static_cast<Bucket*>(lzqk_detail::allocTable(tableBytes));
    if (!table)
        return kLZQKEncodeNoMemory;
    Encoder enc(src, n, dst, table, uint32_t(tableBytes - 1) & ~uint32_t(63));
    uint8_t* end = enc.run();
    lzqk_detail::freeTable(table);
    return int32_t(end - dst);
}

} // namespace dax
