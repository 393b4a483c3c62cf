// The palette cache as the application-data store hands it over (a file
// anyone could have damaged): read into a palette whose colours then hand
// out their ramps, written again and read back.
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PaletteFixture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    daxfuzz::PaletteFixture f;
    if (!f.palette)
        abort();
    const dax::ByteBuffer in = daxfuzz::bufferOf(data, size);
    dax::freeErrorChain(f.palette->readCacheData(in));
    // Records of any shape may now sit under the colours' names.
    for (const char* name : {"Panel", "Panel_Hover", "Ramp", "Steps", "FrameEdge", "Label", "FlatPanels"})
        for (double position : {0.0, 0.5, 1.0})
            if (!f.palette->findColor(name, position))
                abort();
    dax::ByteBuffer written;
    f.palette->writeCacheData(written);
    dax::CDynamicPalette reread;
    if (dax::ErrorChain* e = reread.readCacheData(written)) {
        dax::freeErrorChain(e);
        abort(); // the cache the palette writes is always whole
    }
    return 0;
}
