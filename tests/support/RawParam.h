#pragma once
// Raw-data parameter values for tests (the palette data of the colour
// scheme): element 0 of group 0 as bytes, read and written as another
// instance or a preset would.
#include "Audio/AudioParam.h"
#include "Audio/AudioParamStorage.h"
#include "Core/Memory/ByteBuffer.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace daxtest {

inline std::vector<uint8_t> rawParamBytes(dax::CAudioParam* param)
{
    dax::CAudioParamLock lock(param, nullptr);
    const double* v = param->storage.getGroup(0);
    if (!v || param->storage.getElementCount(0) < 1)
        return {};
    const dax::ByteBuffer& raw = param->storage.data.getRaw(dax::paramValueToId(v[0]));
    return std::vector<uint8_t>(raw.data, raw.data + raw.size);
}

inline void setRawParamBytes(dax::CAudioParam* param, const std::vector<uint8_t>& bytes)
{
    dax::ByteBuffer b(uint32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(b.data, bytes.data(), bytes.size());
    param->setRawValue(0, 0, b, nullptr, nullptr, dax::CAudioParamChangeContext {});
}

} // namespace daxtest
