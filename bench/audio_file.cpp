// Reading and writing a large audio file, beside sox doing the same work:
//   read:    24-bit stereo WAVE decoded to 64-bit floats (sox: to raw f64, discarded)
//   write:   64-bit floats to a 16-bit dithered WAVE
//   convert: 24-bit WAVE to 16-bit dithered WAVE (sox: -b 16, which dithers too)
// Every figure is bytes of the 24-bit source's sample data per second, so the
// MB/s of one row compare with the others.
#include "Other/WaveFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace dax;

namespace {

constexpr int32_t kRate = 48000;
constexpr int32_t kSeconds = 120;
constexpr int64_t kFrames = int64_t(kRate) * kSeconds;
constexpr int32_t kBlock = 4096;

struct Fixture {
    std::string dir;
    std::string source;      // 24-bit stereo
    int64_t sourceBytes = 0; // its sample data
    std::vector<double> left, right;

    Fixture()
    {
        char pattern[] = "/tmp/benchaudioXXXXXX";
        dir = mkdtemp(pattern);
        source = dir + "/source24.wav";
        left.resize(size_t(kBlock));
        right.resize(size_t(kBlock));
        CWaveFile wf;
        wf.channelCount = 2;
        wf.physicalBits = wf.realBits = 24;
        wf.blockAlign = 6;
        wf.sampleRate = kRate;
        if (ErrorChain* e = wf.createFile(CString(source.c_str()))) {
            logAndFree(e);
            std::abort();
        }
        for (int64_t done = 0; done < kFrames; done += kBlock) {
            fill(done);
            const double* in[] = {left.data(), right.data()};
            freeErrorChain(wf.writeSamples(in, int32_t(std::min<int64_t>(kBlock, kFrames - done))));
        }
        freeErrorChain(wf.finishFile());
        sourceBytes = kFrames * 6;
    }
    ~Fixture()
    {
        const std::string cmd = "rm -rf '" + dir + "'";
        (void)!std::system(cmd.c_str());
    }
    void fill(int64_t start)
    {
        for (int32_t i = 0; i < kBlock; ++i) {
            const double t = double(start + i) / kRate;
            left[size_t(i)] = 0.7 * std::sin(2 * M_PI * 440 * t);
            right[size_t(i)] = 0.5 * std::sin(2 * M_PI * 1000 * t + 0.3);
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

bool haveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

void BM_ReadOurs(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<double> l(kBlock), r(kBlock);
    double* out[] = {l.data(), r.data()};
    for (auto _ : state) {
        CWaveFile wf;
        if (ErrorChain* e = wf.openFile(CString(f.source.c_str()))) {
            freeErrorChain(e);
            state.SkipWithError("open failed");
            return;
        }
        int32_t got = 0;
        do {
            freeErrorChain(wf.readSamples(out, kBlock, got));
        } while (got > 0);
        benchmark::DoNotOptimize(l.data());
    }
    state.SetBytesProcessed(state.iterations() * f.sourceBytes);
}

void BM_WriteOurs(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::string target = f.dir + "/written16.wav";
    for (auto _ : state) {
        CWaveFile wf;
        wf.channelCount = 2;
        wf.physicalBits = wf.realBits = 16;
        wf.blockAlign = 4;
        wf.sampleRate = kRate;
        freeErrorChain(wf.createFile(CString(target.c_str())));
        const double* in[] = {f.left.data(), f.right.data()};
        for (int64_t done = 0; done < kFrames; done += kBlock)
            freeErrorChain(wf.writeSamples(in, int32_t(std::min<int64_t>(kBlock, kFrames - done))));
        freeErrorChain(wf.finishFile());
    }
    state.SetBytesProcessed(state.iterations() * f.sourceBytes);
}

void BM_ConvertOurs(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::string target = f.dir + "/ours16.wav";
    std::vector<double> l(kBlock), r(kBlock);
    double* out[] = {l.data(), r.data()};
    const double* in[] = {l.data(), r.data()};
    for (auto _ : state) {
        CWaveFile src, dst;
        freeErrorChain(src.openFile(CString(f.source.c_str())));
        dst.copyFormat(src);
        dst.physicalBits = dst.realBits = 16;
        dst.blockAlign = src.channelCount * 2;
        freeErrorChain(dst.createFile(CString(target.c_str())));
        int32_t got = 0;
        for (;;) {
            freeErrorChain(src.readSamples(out, kBlock, got));
            if (got <= 0) break;
            freeErrorChain(dst.writeSamples(in, got));
        }
        freeErrorChain(dst.finishFile());
    }
    state.SetBytesProcessed(state.iterations() * f.sourceBytes);
}

void runSox(benchmark::State& state, const std::string& args)
{
    if (!haveSox()) {
        state.SkipWithError("sox is not installed");
        return;
    }
    Fixture& f = fixture();
    const std::string cmd = "sox '" + f.source + "' " + args + " 2>/dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("sox failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.sourceBytes);
}

void BM_ReadSox(benchmark::State& state) { runSox(state, "-t f64 /dev/null"); }

void BM_ConvertSox(benchmark::State& state)
{
    runSox(state, "-b 16 '" + fixture().dir + "/sox16.wav'");
}

} // namespace

BENCHMARK(BM_ReadOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadSox)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertSox)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
