// Throughput of compressed records in both forms (zlib and LZQK) against
// plain zlib compress2/uncompress on the same data. Rates are in MB of
// uncompressed data per second.
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/OutputStream.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

using namespace dax;

namespace {

// Data with the mixture that records hold: names and numbers as text, runs
// of small binary values, and some noise.
std::vector<uint8_t> makeData(size_t n)
{
    static const char* words[] = {"Band 1 Gain", "Harmonic 2", "Drive", "Output", "Mid/Side", "0.000000",
                                  "-12.5 dB", "Oversampling", "Auto", "Bypass", "Curve", "1000 Hz"};
    // The fixed seed and the bare engine output give the same bytes on every run, so all the
    // codecs compress identical data at a given size, and a smaller size is a prefix of a larger
    // one.
    std::mt19937 rng(42);
    std::vector<uint8_t> d;
    d.reserve(n);
    while (d.size() < n) {
        switch (rng() % 3) {
        case 0: {
            // The modulus has to match the number of entries in words; the terminating zero is
            // pushed separately because strlen leaves it out.
            const char* w = words[rng() % 12];
            d.insert(d.end(), w, w + std::strlen(w));
            d.push_back(0);
            break;
        }
        case 1: {
            // Steps of 1/8 are exact in a float and stay below 126 here, so the lowest mantissa
            // byte is zero in each value. That gives the run of 32 bytes a pattern to compress.
            float v = float(rng() % 1000) / 8.0f;
            for (int i = 0; i < 8; ++i, v += 0.125f) {
                const auto* p = reinterpret_cast<const uint8_t*>(&v);
                d.insert(d.end(), p, p + 4);
            }
            break;
        }
        default:
            for (int i = 0; i < 6; ++i)
                d.push_back(uint8_t(rng()));
        }
    }
    // The last piece can overshoot: a run of floats begun at n - 1 bytes ends at n + 31. The cut
    // brings the data to exactly n.
    d.resize(n);
    return d;
}

// An output stream into memory reserved up front, so that the benchmark
// measures the codec and not the sink.
class MemorySink : public COutputStream {
public:
    explicit MemorySink(size_t capacity) { bytes.reserve(capacity); }
    // Appends, so a record written in several calls ends up contiguous. A null return means
    // success.
    ErrorChain* write(const void* src, int32_t count) override
    {
        const auto* p = static_cast<const uint8_t*>(src);
        bytes.insert(bytes.end(), p, p + count);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
};

// Call it after the timed loop, when the iteration count is final. n is the uncompressed size of
// one pass and packed the compressed size of one record.
void report(benchmark::State& state, size_t n, size_t packed)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
    // kIsRate divides the total by the elapsed time: 1000 passes over 4096 bytes are 4.096 MB,
    // which in 0.02 s gives 204.8 MB/s.
    state.counters["MB/s"] = benchmark::Counter(double(state.iterations()) * double(n) / 1e6,
                                                benchmark::Counter::kIsRate);
    // Above 1 means the data shrank: 65536 bytes packed into 16384 give 4.
    state.counters["ratio"] = double(n) / double(packed);
}

ByteBuffer blockOf(const std::vector<uint8_t>& d)
{
    ByteBuffer b;
    byteBufAssign(b, d.data(), uint32_t(d.size()));
    return b;
}

constexpr uint32_t kId = 0x73727061; // "aprs"

// Writes a record of the benchmark's size again and again into the sink.
template <typename Write>
void encodeRecords(benchmark::State& state, Write writeRecord)
{
    const auto data = makeData(size_t(state.range(0)));
    ByteBuffer block = blockOf(data);
    // Twice the data plus 64 bytes, 8256 for a 4096 byte block, leaves room for a record that
    // grows instead of shrinking.
    MemorySink sink(data.size() * 2 + 64);
    for (auto _ : state) {
        // Clearing keeps the capacity. Without it the records would pile up, the sink would
        // reallocate inside the timing, and the size reported below would cover all of them.
        sink.bytes.clear();
        ErrorChain* e = writeRecord(sink, block);
        if (e) {
            freeErrorChain(e);
            state.SkipWithError("write failed");
            // The benchmark library requires leaving the loop after SkipWithError.
            break;
        }
        benchmark::DoNotOptimize(sink.bytes.data());
    }
    report(state, data.size(), sink.bytes.size());
}

// Writes one record of the benchmark's size, then reads it again and again.
template <typename Write, typename Read>
void decodeRecords(benchmark::State& state, Write writeRecord, Read readRecord)
{
    const auto data = makeData(size_t(state.range(0)));
    ByteBuffer block = blockOf(data);
    MemorySink sink(data.size() * 2 + 64);
    // Written before the loop, so the encoding stays out of the decode time.
    freeErrorChain(writeRecord(sink, block));
    ByteBuffer out;
    for (auto _ : state) {
        ErrorChain* e = readRecord(sink.bytes, out);
        if (e) {
            freeErrorChain(e);
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(out.data);
    }
    report(state, data.size(), sink.bytes.size());
}

ErrorChain* writeLZQK(MemorySink& sink, const ByteBuffer& block)
{
    return sink.writeCompressedDataLZQK(block, kId);
}

ErrorChain* writeZlib(MemorySink& sink, const ByteBuffer& block)
{
    return sink.writeCompressedData(block, kId);
}

void BM_LZQKRecordEncode(benchmark::State& state)
{
    encodeRecords(state, writeLZQK);
}

void BM_LZQKRecordDecode(benchmark::State& state)
{
    decodeRecords(state, writeLZQK, [](const std::vector<uint8_t>& bytes, ByteBuffer& out) {
        // In place, as from an embedded resource.
        CMemoryReaderStatic reader(bytes.data(), int32_t(bytes.size()));
        return reader.readCompressedDataLZQK(out, kId);
    });
}

void BM_ZlibRecordEncode(benchmark::State& state)
{
    encodeRecords(state, writeZlib);
}

void BM_ZlibRecordDecode(benchmark::State& state)
{
    decodeRecords(state, writeZlib, [](const std::vector<uint8_t>& bytes, ByteBuffer& out) {
        // A new reader for each pass starts at the beginning of the record; its construction is
        // part of the measured time.
        CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
        return reader.readCompressedData(out, kId);
    });
}

void BM_PlainCompress2(benchmark::State& state)
{
    const auto data = makeData(size_t(state.range(0)));
    // compressBound gives zlib's worst case size, so even incompressible data fits.
    std::vector<uint8_t> packed(compressBound(uLong(data.size())));
    uLongf n = 0;
    for (auto _ : state) {
        // compress2 takes the room available in n and replaces it with the compressed length.
        // Without the reset, the next pass would be offered just the previous result's length.
        n = uLongf(packed.size());
        compress2(packed.data(), &n, data.data(), uLong(data.size()), 5);
        benchmark::DoNotOptimize(packed.data());
    }
    report(state, data.size(), n);
}

void BM_PlainUncompress(benchmark::State& state)
{
    const auto data = makeData(size_t(state.range(0)));
    std::vector<uint8_t> packed(compressBound(uLong(data.size())));
    uLongf n = uLongf(packed.size());
    compress2(packed.data(), &n, data.data(), uLong(data.size()), 5);
    std::vector<uint8_t> out(data.size());
    for (auto _ : state) {
        // uncompress also overwrites its length argument, so it is set to the full room each pass;
        // n stays the compressed length from the single compress2 above.
        uLongf len = uLongf(out.size());
        uncompress(out.data(), &len, packed.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, data.size(), n);
}

} // namespace

// Expands to calls chained onto BENCHMARK(...), so it must follow it directly. The sizes are 4096,
// 65536 and 1048576 bytes, which the benchmarks read as state.range(0).
#define DAX_RECORD_SIZES ->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_LZQKRecordEncode) DAX_RECORD_SIZES;
BENCHMARK(BM_LZQKRecordDecode) DAX_RECORD_SIZES;
BENCHMARK(BM_ZlibRecordEncode) DAX_RECORD_SIZES;
BENCHMARK(BM_ZlibRecordDecode) DAX_RECORD_SIZES;
BENCHMARK(BM_PlainCompress2) DAX_RECORD_SIZES;
BENCHMARK(BM_PlainUncompress) DAX_RECORD_SIZES;

BENCHMARK_MAIN();
