/*
 * Loads and saves named items through a memory cache keyed by a number per name, with files and
 * embedded defaults behind it. The first use resolves the folders, and that result is kept for the
 * life of the store. A load tries the cache, then the folders in order, then the resource, and a
 * successful read refreshes the cache. A save updates the cache, writes the file and then tells
 * the listeners. The string helpers and the interface scale are built on these two calls.
 */
#include "Core/App/AppData.h"

#include "Core/Streams/Bundle.h"
#include "Core/Streams/File.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Text/NumberText.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Text/StringUtils.h"
#include "Core/System/System.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <unistd.h>

#include <cmath>

namespace dax {

namespace {

// Item names become file names inside the store's folder: anything that
// could name another folder or file is refused.
bool isSafeItemName(const CString& name)
{
    if (name.isEmpty())
        return false;
    for (int32_t i = 0; i < name.length(); ++i) {
        const char32_t c = name.charAt(i);
        if (c == 0 || c == U'/' || c == U'\\')
            return false;
        // Two dots in a row are refused anywhere in the name, so "a..b" fails while "a.b" passes.
        if (c == U'.' && i + 1 < name.length() && name.charAt(i + 1) == U'.')
            return false;
    }
    return true;
}

void dropError(ErrorChain* e)
{
    freeErrorChain(e);
}

} // namespace

CAppData::CAppData(const CString& relFolder, const CString& extraRelFolder, const CString& resourcePrefix)
    : m_relFolder(relFolder), m_extraRelFolder(extraRelFolder), m_resourcePrefix(resourcePrefix)
{
}

CAppData::~CAppData() = default;

int64_t CAppData::itemId(const CString& name)
{
    // Callers hold m_mutex. Merely asking about a name gives it an id, so a listener can register
    // before the item is first loaded or saved.
    bool inserted = false;
    auto* node = m_itemIds.findOrInsert(name, &inserted);
    if (inserted)
        node->value = ++m_lastItemId;
    return node->value;
}

int64_t CAppData::getListenerKey(const void* argument)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // This is the same id that saveItem puts in record.key, which is what ties a listener to its
    // item.
    return itemId(argument ? *static_cast<const CString*>(argument) : emptyString);
}

CString CAppData::primaryFolder()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_primaryFolder;
}

CString CAppData::secondaryFolder()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_secondaryFolder;
}

CString CAppData::extraFolder()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_extraFolder;
}

bool CAppData::resolveFolders()
{
    if (!bundleFolder.isEmpty()) {
        if (!m_extraRelFolder.isEmpty()) {
            m_extraFolder = bundleFolder + m_extraRelFolder;
            if (!pathIsDirectory(m_extraFolder))
                m_extraFolder = emptyString;
        }
        // The vendor's settings folder beside the bundle takes the place of
        // the preferences folder when it exists.
        const int32_t slash = strFindChar(m_relFolder, U'/');
        // For "Vendor/Audio/Synth/" the slash is at 6, so the folder tested is "Vendor Settings"
        // beside the bundle. If it exists, the remainder "/Audio/Synth/", which brings its own
        // leading slash, is appended.
        if (slash >= 0) {
            m_primaryFolder = strConstructSubstring(m_relFolder, 0, slash) + " Settings";
            m_primaryFolder = bundleFolder + m_primaryFolder;
            if (pathIsDirectory(m_primaryFolder))
                m_primaryFolder += strConstructSubstring(m_relFolder, slash, m_relFolder.length() - slash);
            else
                m_primaryFolder = emptyString;
        }
    }
    CString preferences;
    getUserPreferencesFolder(preferences);
    // With a settings folder beside the bundle, the preferences folder becomes the second place to
    // read from. It may stay empty, since loadItem skips empty folders.
    if (!m_primaryFolder.isEmpty()) {
        m_secondaryFolder = preferences.isEmpty() ? preferences : preferences + m_relFolder;
        return true;
    }
    if (preferences.isEmpty())
        return false;
    m_primaryFolder = preferences + m_relFolder;
    return true;
}

void CAppData::copyCachedOrEmpty(CachedItem* cached, bool useCached, ByteBuffer& out)
{
    // The caller gets its own copy, or an emptied buffer, so earlier contents of out do not
    // survive.
    if (useCached && cached)
        byteBufAssign(out, cached->data.data, cached->data.size);
    else
        byteBufRelease(out);
}

void CAppData::loadItem(const CString& name, ByteBuffer& out, uint32_t recordId, bool reload)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_foldersResolved) {
        // Set before the attempt, so a failed resolve is not repeated. In that case the write
        // decision is settled too, with m_writable still false.
        m_foldersResolved = true;
        if (!resolveFolders())
            m_writeDecided = true;
    }
    const int64_t id = itemId(name);
    auto* node = m_cache.find(id);
    CachedItem* cached = node ? &node->value : nullptr;
    if (cached && !reload) {
        // An item cached under another record id gives empty data; the files are not searched
        // again for it.
        copyCachedOrEmpty(cached, cached->recordId == recordId, out);
        return;
    }
    if (!isSafeItemName(name)) {
        copyCachedOrEmpty(cached, reload, out);
        return;
    }

    // The first source that opens is the only one read: a damaged file is
    // not passed over in favour of a later source.
    CFileReader file;
    // Both readers are declared outside the loop because source points at one of them until the
    // record is read.
    CResourceReader resource;
    CInputStream* source = nullptr;
    const CString* folders[] = {&m_primaryFolder, &m_secondaryFolder, &m_extraFolder};
    for (const CString* folder : folders) {
        // A folder that did not resolve would make the name relative to the
        // host's working folder.
        if (folder->isEmpty())
            continue;
        if (ErrorChain* e = file.open(*folder + name)) {
            dropError(e);
            continue;
        }
        source = &file;
        break;
    }
    if (!source) {
        if (ErrorChain* e = resource.open(m_resourcePrefix + name))
            dropError(e);
        else
            source = &resource;
    }
    if (!source) {
        // Without reload, nothing is cached at this point and the result is empty. With reload,
        // the last cached copy is returned, whatever its record id.
        copyCachedOrEmpty(cached, reload, out);
        return;
    }
    if (ErrorChain* e = source->readCompressedData(out, recordId)) {
        dropError(e);
        copyCachedOrEmpty(cached, reload, out);
        return;
    }
    // Reached only after a complete read, so a failed reload leaves the cached entry unchanged.
    CachedItem& item = m_cache.findOrInsert(id)->value;
    item.recordId = recordId;
    byteBufAssign(item.data, out.data, out.size);
}

bool CAppData::writeItemFile(const CString& name, const ByteBuffer& data, uint32_t recordId)
{
    // A failure on the way (a full disk, a crash) leaves the user's old
    // settings as they were.
    if (ErrorChain* e = replaceFileWithRecord(m_primaryFolder + name, data, recordId)) {
        dropError(e);
        return false;
    }
    return true;
}

void CAppData::saveItem(const CString& name, const ByteBuffer& data, void* sender, uint32_t recordId)
{
    // Declared outside the locked block so that it outlives the lock and can be passed to
    // notifyUpdate.
    UpdateRecord record;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!isSafeItemName(name))
            return;
        if (!m_foldersResolved) {
            m_foldersResolved = true;
            m_writeDecided = true;
            // When a save is the first use, folders and writability are settled together. The
            // branch below serves a store whose folders an earlier load resolved, where only
            // creating the primary folder is left.
            m_writable = resolveFolders() && createFolderPath(m_primaryFolder);
        } else if (!m_writeDecided) {
            m_writeDecided = true;
            m_writable = createFolderPath(m_primaryFolder);
        }
        if (!m_writable)
            return;
        const int64_t id = itemId(name);
        // The cache keeps the new value even when the write fails.
        CachedItem& item = m_cache.findOrInsert(id)->value;
        item.recordId = recordId;
        byteBufAssign(item.data, data.data, data.size);
        // Returning here skips the notification, so listeners hear only of values that reached the
        // file.
        if (!writeItemFile(name, data, recordId))
            return;
        record.sender = sender;
        record.key = id;
    }
    // Outside the store's mutex: a listener may load the item again.
    notifyUpdate(&record);
}

namespace {

CString joined(const char* a, const char* b = nullptr, const char* c = nullptr)
{
    // Every part given is followed by a slash and null parts are left out: "A" and "B" make
    // "A/B/".
    CString s(a);
    s += "/";
    if (b) {
        s += b;
        s += "/";
    }
    if (c) {
        s += c;
        s += "/";
    }
    return s;
}

} // namespace

CAppDataGlobal::CAppDataGlobal(const char* vendor, const char*)
    : CAppData(joined(vendor), emptyString, "AppDataGlobal_")
{
}

CAppDataGroup::CAppDataGroup(const char* vendor, const char* category)
    : CAppData(joined(vendor, category), emptyString, "AppDataGroup_")
{
}

CAppDataLocal::CAppDataLocal(const char* vendor, const char* category, const char* product)
    : CAppData(joined(vendor, category, product), joined(product), "AppDataLocal_")
{
}

void saveAppDataString(CAppData& store, const CString& name, const CString& text, void* sender)
{
    CWriteSeqBuffer buffer;
    if (ErrorChain* e = buffer.writeString(text)) {
        dropError(e);
        return;
    }
    ByteBuffer data;
    buffer.moveToBuffer(data);
    store.saveItem(name, data, sender, kAppDataStringId);
}

void loadAppDataString(CString& out, CAppData& store, const CString& name, const CString& defaultText)
{
    ByteBuffer data;
    store.loadItem(name, data, kAppDataStringId, false);
    // No bytes means the item is missing, unreadable or cached under another record id. A saved
    // empty text still carries its byte count, so it loads as empty text and not as defaultText.
    if (data.size == 0) {
        out = defaultText;
        return;
    }
    CMemoryReader reader(data.data, int32_t(data.size));
    CString text;
    if (ErrorChain* e = reader.readString(text)) {
        dropError(e);
        out = emptyString;
        return;
    }
    out = text;
}

double loadStoredUiScale()
{
    constexpr double kMinUiScale = 0.5;
    constexpr double kMaxUiScale = 4.0;
    CString text;
    loadAppDataString(text, appDataLocal(), CString("ui-scale"), CString("1.0"));
    bool ok = false;
    const double scale = strToDouble(text, &ok);
    // This must come before the clamp: fmax ignores a NaN operand, so NaN would otherwise turn
    // into 0.5.
    if (!ok || !std::isfinite(scale))
        return 1.0;
    // A stored 0.25 becomes 0.5, 1.5 stays as it is and 9 becomes 4.
    return std::fmin(std::fmax(scale, kMinUiScale), kMaxUiScale);
}

} // namespace dax
