// Stored parameter values and update records, as presets, states and the
// editor's command channel carry them. The selector gives the storage's
// format (float elements of 1 to 4 values, strings, raw bytes); a loaded
// update is then written into a storage of its own format. Stored float
// values are then held to a range, as a parameter's load holds them
// (CAudioParamStorage::clampToInfo), with the defaults of a definition or
// none, and NaN read as the default or as 0: every value must then be a
// number within the range.
#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamStorage.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/MemoryReader.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Holds the loaded float values to [-2, 3] and checks that they are there.
void checkHeldToRange(const dax::CAudioParamStorage& loaded, int32_t esize, uint8_t selector)
{
    dax::CAudioParamInfo info;
    info.elementSize = esize;
    info.dataType = dax::kParamDataFloat;
    for (int32_t j = 0; j < esize; ++j) {
        info.minValues.append(j % 2 ? 3.0 : -2.0);
        info.maxValues.append(j % 2 ? -2.0 : 3.0);
    }
    info.defaults.reset(info);
    if (selector & 0x40) {
        const double defaults[8] = {0.5, 1.5, -1.0, 2.5, 9.0, -9.0, 0.0, 1.0};
        info.defaults.setDefaults(defaults, esize * 2, nullptr);
        dax::CAudioParamUpdate u;
        u.group = 0;
        u.elementCount = 2;
        u.isReplacing = true;
        u.setFormat(info);
        u.values = defaults;
        info.defaults.applyUpdate(u);
    }
    dax::CAudioParamStorage s;
    s.reset(info);
    dax::CAudioParamUpdate all;
    all.setFormat(info);
    all.isReplacing = true;
    for (int32_t g = 0; g < loaded.groupCount; ++g) {
        all.group = g;
        all.elementCount = loaded.getElementCount(g);
        all.values = loaded.getGroup(g);
        s.applyUpdate(all);
    }
    s.clampToInfo(info, (selector & 0x20) != 0);
    for (int32_t g = 0; g < s.groupCount; ++g)
        for (int32_t k = 0; k < s.getElementCount(g) * esize; ++k) {
            const double v = s.getGroup(g)[k];
            if (!(v >= -2.0 && v <= 3.0)) {
                std::fprintf(stderr, "fuzz_param_storage: %g held to [-2, 3] in group %d\n", v, g);
                std::abort();
            }
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const daxfuzz::Split in = daxfuzz::splitSelector(data, size);
    const int32_t dtype = (in.selector >> 2) % 3;
    const int32_t esize = dtype == dax::kParamDataFloat ? 1 + (in.selector & 3) : 1;
    dax::CMemoryReader reader(in.data, int32_t(in.size));
    if (!(in.selector & 0x80)) {
        dax::CAudioParamStorage storage;
        storage.reset(esize, dtype, false, false);
        if (dax::ErrorChain* e = storage.load(reader))
            dax::freeErrorChain(e);
        else if (dtype == dax::kParamDataFloat)
            checkHeldToRange(storage, esize, in.selector);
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
