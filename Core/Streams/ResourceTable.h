#pragma once
// The embedded resource table: the form in which data files are compiled
// into the executable (made by the resource packer, tools/respack).
#include <cstdint>

namespace dax {

// One resource: `data` points at a 32-bit little-endian length n followed by
// the n content bytes; `name` is the resource's UTF-8 name. A table ends at
// the first entry whose data pointer is null.
struct ResourceTableEntry {
    const uint8_t* data;
    const char* name;
};
static_assert(sizeof(ResourceTableEntry) == 16);

// The product's resources.
extern const ResourceTableEntry embeddedResourceTable[];

} // namespace dax
