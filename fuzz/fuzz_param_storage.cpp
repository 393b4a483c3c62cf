// Stored parameter values and update records, as presets, states and the
// editor's command channel carry them. The selector gives the storage's
// format (float elements of 1 to 4 values, strings, raw bytes); a loaded
// update is then written into a storage of its own format.
#include "Audio/AudioParamStorage.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/MemoryReader.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const daxfuzz::Split in = daxfuzz::splitSelector(data, size);
    const int32_t dtype = (in.selector >> 2) % 3;
    const int32_t esize = dtype == dax::kParamDataFloat ? 1 + (in.selector & 3) : 1;
    dax::CMemoryReader reader(in.data, int32_t(in.size));
    if (!(in.selector & 0x80)) {
        dax::CAudioParamStorage storage;
        storage.reset(esize, dtype, false, false);
        dax::freeErrorChain(storage.load(reader));
        return 0;
    }
    dax::CAudioParamUpdateBuffer buffer;
    dax::CAudioParamUpdate update;
    if (dax::ErrorChain* e = dax::CAudioParamUpdate::load(buffer, reader, update, nullptr)) {
        dax::freeErrorChain(e);
        return 0;
    }
    dax::CAudioParamStorage storage;
    storage.reset(update);
    storage.applyUpdate(update);
    // Once more on top of what the first write left, as a second change would.
    storage.applyUpdate(update);
    return 0;
}
