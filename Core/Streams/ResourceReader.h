#pragma once
// Named resources: the data files compiled into the executable (fonts, image
// sets, the factory bank, definition trees, default application data), found
// by their exact names. A name that is not an embedded resource is opened as
// a file in the resource folder (the bundle's "Contents/Resources/", or one a
// developer sets), so development builds can use loose files; never in the
// working folder, which belongs to the host.
#include "Core/System/ErrorChain.h"
#include "Core/Streams/InputStream.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Streams/ResourceTable.h"
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

// Enters every resource of a table (up to its null entry) into the
// process-wide resource map; a name already there takes the new bytes. Runs at
// start-up, before any thread opens resources: the map is read without a lock.
void registerResources(const ResourceTableEntry* table);

// Empties the resource map (at exit). The resource bytes are not owned.
void releaseResources();

// The embedded resource of that exact name, or false.
bool findResource(const CString& name, const uint8_t*& data, int32_t& length);

// Where names that are not embedded are looked for, with a trailing "/":
// the folder set by setResourceFolder, else the bundle's "Contents/Resources/"
// (Core/Streams/Bundle.h), else empty (no such name opens). Set at start-up or by a
// developer build, before threads open resources.
void setResourceFolder(const CString& folder);
CString resourceFolder();

// A stream over whichever stream a name opens: an in-place memory reader over
// an embedded resource, else a file reader. Every operation is passed to that
// inner stream; errors get this reader's location added.
class CResourceReader : public CDaxMemAllocator, public CPosInputStream {
public:
    CResourceReader() = default;
    CResourceReader(const CResourceReader&) = delete;
    CResourceReader& operator=(const CResourceReader&) = delete;
    ~CResourceReader() override;

    // Opens name, first as an embedded resource (exact, case-sensitive), else
    // as a file: an absolute path as it stands, any other name inside the
    // resource folder (a name with a ".." part is refused). A stream opened
    // before is destroyed first.
    ErrorChain* open(const CString& name);

    const uint8_t* getMemoryPointer() override;
    ErrorChain* skip(int32_t count) override;
    ErrorChain* read(void* dest, int32_t count) override;
    ErrorChain* readUpTo(void* dest, int32_t& count) override;
    ErrorChain* getPosition(int64_t& pos) override;
    ErrorChain* setPosition(int64_t pos) override;
    ErrorChain* getSize(int64_t& size) override;

    // The stream the last open made (null before the first open).
    CPosInputStream* inner() const { return m_inner; }

private:
    void destroyInner();

    CPosInputStream* m_inner = nullptr;
};

// Opens a resource (or file, as open does) of that name and reads one zlib
// record of that id from it into block.
ErrorChain* readResourceRecord(const CString& name, uint32_t id, ByteBuffer& block);

} // namespace dax
