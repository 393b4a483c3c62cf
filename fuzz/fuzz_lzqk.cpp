// LZQK streams: the packed bytes of an LZQK record, decoded by the format
// the selector names into a block of the size the next three bytes give.
// The walk that checks a record's size before its block is allocated must
// give the decoder's result on every stream.
#include "Core/Streams/LZQK.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const daxfuzz::Split in = daxfuzz::splitSelector(data, size);
    if (in.size < 3)
        return 0;
    // Records give the size; a megabyte covers every stored form.
    const int32_t expected = int32_t(in.data[0] | in.data[1] << 8 | (in.data[2] & 0x0F) << 16);
    const uint8_t* packed = in.data + 3;
    const int32_t packedSize = int32_t(in.size - 3);
    // The record reader never calls with empty sides.
    if (expected == 0 || packedSize == 0)
        return 0;
    // An exact block of its own, so that the sanitizer sees any write past it
    // (the input already ends where libFuzzer's block ends).
    std::vector<uint8_t> out(static_cast<size_t>(expected));
    const bool format2 = (in.selector & 1) != 0;
    const int32_t decoded = format2 ? dax::decodeLZQKFormat2(packed, out.data(), packedSize, expected)
                                    : dax::decodeLZQKFormat3(packed, out.data(), packedSize, expected);
    const int32_t walked = format2 ? dax::measureLZQKFormat2(packed, packedSize, expected)
                                   : dax::measureLZQKFormat3(packed, packedSize, expected);
    if (walked != decoded)
        std::abort();
    return 0;
}
