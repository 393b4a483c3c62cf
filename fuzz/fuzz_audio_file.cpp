// Audio files (WAVE, RF64, Wave64, AIFF, AIFC) as a user drops them on the
// spectrum view: opened from a stream in memory, then every frame read, and
// a jump back to the start.
#include "Core/System/ErrorChain.h"
#include "Core/Streams/MemoryReader.h"
#include "Other/WaveFile.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dax::CMemoryReader reader(data, int32_t(size));
    dax::CWaveFile wf;
    if (dax::ErrorChain* e = wf.openFile(&reader)) {
        dax::freeErrorChain(e);
        return 0;
    }
    const int32_t block = 512;
    std::vector<std::vector<double>> channels(size_t(wf.channelCount), std::vector<double>(block));
    std::vector<double*> outputs;
    for (auto& c : channels)
        outputs.push_back(c.data());
    // Bounded: a file claims far more frames than its bytes hold only when
    // the reader is wrong, and then the reads must fail, not go on.
    for (int k = 0; k < 4096; ++k) {
        int32_t got = 0;
        if (dax::ErrorChain* e = wf.readSamples(outputs.data(), block, got)) {
            dax::freeErrorChain(e);
            break;
        }
        if (got <= 0)
            break;
    }
    dax::freeErrorChain(wf.setSamplePos(0));
    int32_t skipped = 0;
    dax::freeErrorChain(wf.skipSamples(block, skipped));
    return 0;
}
