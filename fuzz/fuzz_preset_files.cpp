// Preset and bank files as the preset manager and the quick preset selector
// open them: the input is written to a file and read as a preset file
// ("aprs" record) or a bank file ("abnk" record), the selector's low bit
// picking which. Whatever reads whole must be accepted or refused by its
// registry id, written again and read back as the same names.
#include "Audio/AudioPreset.h"
#include "Audio/AudioPresetBank.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/MemoryReader.h"
#include "UI/Presets/PresetStore.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& inputPath()
{
    static const std::string path = [] {
        char folder[] = "/tmp/fuzz-preset-files-XXXXXX";
        const char* made = mkdtemp(folder);
        return std::string(made ? made : "/tmp") + "/input";
    }();
    return path;
}

bool writeInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(inputPath().c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The stored form written again must read back with the same name.
void roundTrip(const dax::CAudioPreset& preset)
{
    dax::ByteBuffer bytes;
    dax::presetToBuffer(preset, bytes);
    dax::CAudioPreset again;
    dax::CMemoryReader reader(bytes.data, int32_t(bytes.size));
    if (dax::ErrorChain* e = again.load(reader)) {
        dax::freeErrorChain(e);
        std::abort();
    }
    if (!(again.name == preset.name) || again.values.count() != preset.values.count())
        std::abort();
}

void checkIds(const dax::CAudioPreset& preset)
{
    // The two parts of a stored name give it back whole when it has a ':'.
    const dax::CString id = dax::presetIdPart(preset.name);
    const dax::CString shown = dax::presetDisplayName(preset.name);
    if (!id.isEmpty() && !(id + ":" + shown == preset.name))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const daxfuzz::Split in = daxfuzz::splitSelector(data, size);
    if (!writeInput(in.data, in.size))
        return 0;
    const dax::CString path(inputPath().c_str());
    if ((in.selector & 1) == 0) {
        dax::CAudioPreset preset;
        if (dax::ErrorChain* e = preset.loadFromResource(path)) {
            dax::freeErrorChain(e);
            return 0;
        }
        checkIds(preset);
        roundTrip(preset);
        return 0;
    }
    dax::CAudioPresetBank bank;
    if (dax::ErrorChain* e = bank.loadFromResource(path)) {
        dax::freeErrorChain(e);
        return 0;
    }
    dax::CAudioPresetBank copy;
    dax::bankAssign(copy, bank);
    if (copy.count() != bank.count())
        std::abort();
    for (const dax::CAudioPreset* preset : copy.presets) {
        checkIds(*preset);
        roundTrip(*preset);
    }
    return 0;
}
