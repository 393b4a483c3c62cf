#pragma once
// Data sets: objects that read themselves from an input stream and write
// themselves to an output stream (image sets, spectrum data). The base adds
// loading from a named resource or file, from and to a ByteBuffer, and
// saving to a file.
#include "Core/Memory/CheckedObject.h"
#include "Core/System/ErrorChain.h"

#include <cstdint>

namespace dax {

class CInputStream;
class COutputStream;
class CString;
struct ByteBuffer;

class CDataSet : public CCheckedObject {
public:
    virtual ~CDataSet() = default;

    // The four-character code of the kind of data set, little-endian like
    // record ids ("imgs", "aspc").
    virtual uint32_t getTypeCode() = 0;
    virtual ErrorChain* read(CInputStream& stream) = 0;
    virtual ErrorChain* write(COutputStream& stream) = 0;

    // Reads the embedded resource of that exact name, else the file of that
    // name. Embedded bytes are read in place.
    ErrorChain* loadResource(const CString& name);
    // Reads from the block's bytes (not copied).
    ErrorChain* loadFromBuffer(const ByteBuffer& block);
    // Writes into block; on failure block is unchanged.
    ErrorChain* saveToBuffer(ByteBuffer& block);
    // Writes the file at path (created or truncated) through a buffered
    // stream; the first failure among the open, write and flush is returned.
    ErrorChain* saveToFile(const CString& path);
};

} // namespace dax
