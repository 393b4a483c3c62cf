// Spectrum data streams as spectrum files and stored spectra carry them:
// read, written and read again, then drawn as a curve. A stream is either
// refused with an error or gives a spectrum whose curve is finite.
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "UI/Visual/SpectrumData.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const daxfuzz::Split in = daxfuzz::splitSelector(data, size);
    const dax::ByteBuffer block = daxfuzz::bufferOf(in.data, in.size);
    dax::CSpectrumData spectrum;
    if (dax::ErrorChain* e = spectrum.loadFromBuffer(block)) {
        dax::freeErrorChain(e);
        return 0;
    }
    // What was read writes and reads back to the same codes.
    dax::ByteBuffer written;
    if (spectrum.saveToBuffer(written))
        std::abort();
    dax::CSpectrumData again;
    if (again.loadFromBuffer(written) || again.pointCount != spectrum.pointCount ||
        std::memcmp(again.levelCodes.data, spectrum.levelCodes.data, spectrum.levelCodes.size) != 0)
        std::abort();

    dax::SpectrumTrace trace;
    trace.setSlotCount(1);
    dax::CString group;
    dax::CString channels;
    spectrum.getSpectrum(*trace.channelRecords[0], group, channels);
    trace.channelHasData[0] = 1;
    trace.freqMin = 20.0;
    trace.freqMax = 20000.0;
    trace.pixelCount = 64;
    trace.levelMin = -120.0;
    trace.levelMax = 6.0;
    trace.bottomY = 63.0;
    trace.smoothing = in.selector % 17;
    trace.offsetMode = (in.selector >> 5) % 3;
    trace.slope = 3.0;
    trace.computePoints();
    for (const dax::SpectrumPoint& p : trace.points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            std::abort();
    return 0;
}
