#pragma once
// The content record of an object read from a content node: a run-time
// template holder keeps here the tag of the template's root element (its
// content name) and the template's body, one complete compiled node, which
// is read again each time the template is instantiated.
#include "Core/Memory/ByteBuffer.h"
#include "Core/Objects/CompiledStringTable.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/String.h"

namespace dax {

class CObjectContent : public CDaxMemAllocator {
public:
    CObjectContent() = default;
    CObjectContent(const CObjectContent&) = delete;
    CObjectContent& operator=(const CObjectContent&) = delete;
    ~CObjectContent()
    {
        if (table)
            table->release();
    }

    // A cursor over the body, from its first byte.
    CompiledCursor bodyCursor(int32_t depth) const { return CompiledCursor{bytes, bytes + length, depth}; }

    // Fields, in record order.
    ByteBuffer copy;                        // the body when not used in place
    bool isInPlace = false;
    const uint8_t* bytes = nullptr;         // the body: in the resource or in copy
    CString name;
    CCompiledStringTable* table = nullptr;  // one reference held
    int32_t length = 0;                     // bytes of the body
};

} // namespace dax
