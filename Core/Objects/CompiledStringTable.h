#pragma once
// Compiled definition trees: the string table of one loaded tree, shared by
// reference count between the loader and every run-time template made from
// the tree, and the cursor with which the loader walks the node records.
//
// The tree format: u32 string count n, u32 table size S, n u32 offsets from
// the byte after S, NUL-terminated UTF-8 strings; the root node at 8 + S.
// A node is u16 tag, u16 name, u8 kind; kind 0 (element) goes on with a u16
// attribute count, (u16 name, u16 value) pairs, a u16 child count and the
// children; any other kind (content) with a u16 content name, an i32 length
// L and L bytes holding one complete node. All numbers little-endian.
//
// Nothing in the data is trusted: every index, count, offset and length is
// checked against the bytes that hold it.
#include "Core/System/ErrorChain.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/StringList.h"

#include <cstdint>

namespace dax {

class CInputStream;

// Where the loader stands in a tree: the next byte and the end of the bytes
// that may be read. depth counts the nested nodes being read, so that a
// damaged tree cannot nest deeper than the stack allows.
struct CompiledCursor {
    const uint8_t* pos = nullptr;
    const uint8_t* end = nullptr;
    int32_t depth = 0;
};

// Deepest nesting of nodes (content bodies count as a level) that the loader
// reads; the product's definitions stay far below it.
constexpr int32_t kMaxCompiledTreeDepth = 200;

class CCompiledStringTable : public CDaxMemAllocator {
public:
    CCompiledStringTable() = default;
    CCompiledStringTable(const CCompiledStringTable&) = delete;
    CCompiledStringTable& operator=(const CCompiledStringTable&) = delete;
    ~CCompiledStringTable();

    // Reads n, S and S bytes of table from the stream into an owned copy and
    // decodes the strings.
    ErrorChain* read(CInputStream& stream);
    // Decodes the table at the start of bytes (n, S, the table) in place;
    // available is the number of bytes that may be read from bytes.
    ErrorChain* readInPlace(const uint8_t* bytes, int64_t available);

    // The string of an index read from the tree, or an error when the index
    // is not below the count.
    ErrorChain* lookup(uint32_t index, const CString*& out) const;

    void addRef() { ++refCount; }
    // Drops one reference; the last one frees the table.
    void release();

    // Fields, in record order.
    int32_t refCount = 1;
    const uint8_t* data = nullptr;   // offset array and pool (S bytes)
    bool isInPlace = false;
    int32_t count = 0;
    CStringList strings;
    uint32_t size = 0;               // S

private:
    ErrorChain* decodeStrings();
    void freeOwnedCopy();
};

// s = the UTF-8 text of a NUL-terminated byte string.
void strAssignUtf8(CString& s, const char* utf8);

} // namespace dax
