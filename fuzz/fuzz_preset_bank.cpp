// Presets and banks as files and host states carry them: a preset or a bank
// as its bare stored form, or inside the compressed record a file holds,
// and a bank list (application data). The selector picks which. A preset
// read, and each preset of a bank, has its values checked as the editor
// checks a file before it takes one.
#include "Audio/AudioPreset.h"
#include "Audio/AudioPresetBank.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/MemoryReader.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>

namespace {

// Reads the stored form of a preset or a bank from reader.
void readBody(int kind, dax::CInputStream& reader)
{
    if (kind == 0) {
        dax::CAudioPreset preset;
        if (dax::ErrorChain* e = preset.load(reader)) {
            dax::freeErrorChain(e);
            return;
        }
        // What the editor checks before it takes a preset file: every value
        // read in the format it names.
        dax::freeErrorChain(preset.checkValues());
        return;
    }
    if (kind == 1) {
        dax::CAudioPresetBank bank;
        if (dax::ErrorChain* e = bank.load(reader)) {
            dax::freeErrorChain(e);
            return;
        }
        for (int32_t i = 0; i < bank.count(); ++i)
            dax::freeErrorChain(bank.preset(i)->checkValues());
        return;
    }
    // A bank list: a count, then the banks, of which the readers take the
    // first.
    uint32_t count = 0;
    if (dax::ErrorChain* e = reader.read(&count, 4)) {
        dax::freeErrorChain(e);
        return;
    }
    if (count < 1)
        return;
    dax::CAudioPresetBank bank;
    dax::freeErrorChain(bank.load(reader));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const daxfuzz::Split in = daxfuzz::splitSelector(data, size);
    const int kind = in.selector % 3;
    dax::CMemoryReader reader(in.data, int32_t(in.size));
    if (!(in.selector & 0x80)) {
        readBody(kind, reader);
        return 0;
    }
    static const uint32_t ids[3] = {dax::kPresetRecordId, dax::kBankRecordId, dax::kBankListRecordId};
    dax::ByteBuffer block;
    if (dax::ErrorChain* e = reader.readCompressedData(block, ids[kind])) {
        dax::freeErrorChain(e);
        return 0;
    }
    dax::CMemoryReader body(block.data, int32_t(block.size));
    readBody(kind, body);
    return 0;
}
