// Palette data as the palette parameter brings it (from another instance, a
// colour preset, a preset file): applied to a palette, which must end the
// apply whatever the bytes, then written and applied again.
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
    dax::freeErrorChain(f.palette->applyPaletteBytes(in));
    if (f.palette->isApplyingPaletteData)
        abort(); // a stuck apply would lose every later edit
    for (const char* name : {"Panel", "Panel_Hover", "Ramp", "Steps", "FrameEdge", "Label", "FlatPanels"})
        if (!f.palette->findColor(name, double(size % 17) / 16.0))
            abort();
    // What the palette writes, it reads back whole.
    dax::ByteBuffer written;
    if (dax::ErrorChain* e = f.palette->writePaletteData(written)) {
        dax::freeErrorChain(e);
        abort();
    }
    dax::freeErrorChain(f.palette->applyPaletteBytes(written));
    dax::ByteBuffer again;
    dax::freeErrorChain(f.palette->writePaletteData(again));
    if (again.size != written.size || std::memcmp(again.data, written.data, written.size) != 0)
        abort();
    return 0;
}
