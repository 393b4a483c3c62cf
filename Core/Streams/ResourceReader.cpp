#include "Core/Streams/ResourceReader.h"

#include "Core/Streams/Bundle.h"
#include "Core/Streams/File.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Text/StringList.h"

#include <cstring>
#include <new>

namespace dax {

namespace {

struct ResourceData {
    const uint8_t* data = nullptr; // the first content byte
    int32_t length = 0;
};

using ResourceMap = CStringKeyMap<ResourceData>;

// The map is built in place and never destroyed by the C++ run time: its
// nodes are pooled blocks, and the exit sequence frees them
// (releaseResources) before the pool goes away.
alignas(ResourceMap) unsigned char resourceMapStorage[sizeof(ResourceMap)];

ResourceMap& resourceMap()
{
    static ResourceMap* map = new (resourceMapStorage) ResourceMap();
    return *map;
}

// A developer's resource folder (empty: the bundle's).
CString developerResourceFolder;

bool hasParentPart(const CString& name)
{
    const int32_t n = name.length();
    for (int32_t i = 0; i + 1 < n; ++i) {
        const bool starts = i == 0 || name.charAt(i - 1) == U'/';
        const bool ends = i + 2 == n || name.charAt(i + 2) == U'/';
        if (starts && ends && name.charAt(i) == U'.' && name.charAt(i + 1) == U'.')
            return true;
    }
    return false;
}

// Passes a failure of the inner stream up with this reader's location.
inline ErrorChain* pass(ErrorChain* e)
{
    return e ? DAX_PASS_ERROR(e) : nullptr;
}

} // namespace

void registerResources(const ResourceTableEntry* table)
{
    ResourceMap& map = resourceMap();
    for (const ResourceTableEntry* entry = table; entry && entry->data; ++entry) {
        uint32_t length;
        std::memcpy(&length, entry->data, 4);
        ResourceData& value = map.findOrInsert(CString(entry->name))->value;
        value.data = entry->data + 4;
        value.length = int32_t(length);
    }
}

void releaseResources()
{
    resourceMap().clear();
}

bool findResource(const CString& name, const uint8_t*& data, int32_t& length)
{
    const auto* node = resourceMap().find(name);
    if (!node)
        return false;
    data = node->value.data;
    length = node->value.length;
    return true;
}

void setResourceFolder(const CString& folder)
{
    developerResourceFolder = folder;
    if (!folder.isEmpty() && folder.charAt(folder.length() - 1) != U'/')
        developerResourceFolder += "/";
}

CString resourceFolder()
{
    if (!developerResourceFolder.isEmpty())
        return developerResourceFolder;
    if (!bundlePath.isEmpty())
        return bundlePath + "/Contents/Resources/";
    return CString();
}

CResourceReader::~CResourceReader()
{
    destroyInner();
}

void CResourceReader::destroyInner()
{
    delete m_inner;
    m_inner = nullptr;
}

ErrorChain* CResourceReader::open(const CString& name)
{
    destroyInner();
    const uint8_t* data = nullptr;
    int32_t length = 0;
    if (findResource(name, data, length)) {
        m_inner = new CMemoryReaderStatic(data, length);
        return nullptr;
    }
    // A plain name is a file of the resource folder only: looked up in the
    // working folder it would read whatever the host's folder holds.
    CString path = name;
    CFileReader* file = new CFileReader();
    // A failed file reader stays as the inner stream until the next open.
    m_inner = file;
    if (name.isEmpty() || name.charAt(0) != U'/') {
        const CString folder = resourceFolder();
        if (folder.isEmpty() || hasParentPart(name))
            return DAX_NEW_ERROR("@daxstr_CResourceReader_open_NotFound Resource '%1' is neither embedded nor in "
                                 "the resource folder.",
                                 name);
        path = folder + name;
    }
    if (ErrorChain* e = file->open(path))
        return DAX_PASS_ERROR(e);
    return nullptr;
}

const uint8_t* CResourceReader::getMemoryPointer()
{
    return m_inner->getMemoryPointer();
}

ErrorChain* CResourceReader::skip(int32_t count)
{
    return pass(m_inner->skip(count));
}

ErrorChain* CResourceReader::read(void* dest, int32_t count)
{
    return pass(m_inner->read(dest, count));
}

ErrorChain* CResourceReader::readUpTo(void* dest, int32_t& count)
{
    return pass(m_inner->readUpTo(dest, count));
}

ErrorChain* CResourceReader::getPosition(int64_t& pos)
{
    return pass(m_inner->getPosition(pos));
}

ErrorChain* CResourceReader::setPosition(int64_t pos)
{
    return pass(m_inner->setPosition(pos));
}

ErrorChain* CResourceReader::getSize(int64_t& size)
{
    return pass(m_inner->getSize(size));
}

ErrorChain* readResourceRecord(const CString& name, uint32_t id, ByteBuffer& block)
{
    CResourceReader reader;
    DAX_TRY(reader.open(name));
    DAX_TRY(reader.readCompressedData(block, id));
    return nullptr;
}

} // namespace dax
