#pragma once
// Application-data stores: small named items (colour presets, the MIDI
// controller map, window placement, list selections) that outlive a host
// project, each one compressed record in a file of its own. Three stores
// share them at three levels: every product of the vendor (global), the
// vendor's products of one category (group), and this product (local).
//
// A store finds its folders on first use, caches every item it has read or
// written, falls back to a default embedded in the executable, and tells the
// listeners registered under an item when it was saved. Any thread may use a
// store; each operation holds the store's mutex.
#include "Core/Memory/ByteBuffer.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"
#include "Core/Memory/UpdateNotifier.h"

#include <cstdint>
#include <mutex>

namespace dax {

class CAppData : public CUpdateNotifier {
public:
    // relFolder: the store's folder below a settings root, with a trailing
    // "/"; extraRelFolder: a folder beside the bundle searched when reading
    // (empty for none); resourcePrefix: the prefix of the embedded defaults.
    CAppData(const CString& relFolder, const CString& extraRelFolder, const CString& resourcePrefix);
    ~CAppData() override;

    // out = the item's data read with recordId: from the cache unless reload
    // is set, else from the first source that opens (the primary folder, the
    // secondary folder, the folder beside the bundle, the embedded default).
    // A missing or unreadable item gives empty data (or, on reload, the cached
    // copy). Names that could leave the store's folder give empty data.
    void loadItem(const CString& name, ByteBuffer& out, uint32_t recordId, bool reload);

    // Caches a copy of data and writes it as the item's file in the primary
    // folder; after a successful write the listeners of the item are told,
    // with sender. The file is replaced only by a complete new one: a failed
    // write leaves the old file as it was.
    void saveItem(const CString& name, const ByteBuffer& data, void* sender, uint32_t recordId);

    // argument: the item name (const CString*). The item's id, handed out in
    // order of first mention from 1.
    int64_t getListenerKey(const void* argument) override;

    // The folders as resolved (empty before the first load or save).
    CString primaryFolder();
    CString secondaryFolder();
    CString extraFolder();

private:
    struct CachedItem {
        uint32_t recordId = 0;
        ByteBuffer data;
    };

    int64_t itemId(const CString& name);
    bool resolveFolders();
    void copyCachedOrEmpty(CachedItem* cached, bool useCached, ByteBuffer& out);
    bool writeItemFile(const CString& name, const ByteBuffer& data, uint32_t recordId);

    CString m_relFolder;
    CString m_extraRelFolder;
    CString m_resourcePrefix;
    CString m_primaryFolder;
    CString m_secondaryFolder;
    CString m_extraFolder;
    bool m_foldersResolved = false;
    bool m_writeDecided = false;
    bool m_writable = false;
    std::recursive_mutex m_mutex;
    int64_t m_lastItemId = 0;
    CStringKeyMap<int64_t> m_itemIds;
    CRBTree<int64_t, CachedItem> m_cache;
};

// Items shared by every product of the vendor ("Daxmoor/").
class CAppDataGlobal : public CAppData {
public:
    CAppDataGlobal(const char* vendor, const char* category);
};

// Items shared by the vendor's products of one category
// ("Daxmoor/Audio Plug-Ins/").
class CAppDataGroup : public CAppData {
public:
    CAppDataGroup(const char* vendor, const char* category);
};

// Items of this product ("Daxmoor/Audio Plug-Ins/Varnelle/"), also read from
// a "Varnelle/" folder beside the bundle.
class CAppDataLocal : public CAppData {
public:
    CAppDataLocal(const char* vendor, const char* category, const char* product);
};

// The process's three stores, made by start-up (Core/App/Startup.cpp) with the
// product's identity: every product of the vendor, the vendor's products of
// this category, this product.
CAppData& appDataGlobal();
CAppData& appDataGroup();
CAppData& appDataLocal();

// Record id of a single-string item, "dstr".
constexpr uint32_t kAppDataStringId = 0x72747364;

// Saves text as a "dstr" item (a u32 byte count and UTF-8 bytes).
void saveAppDataString(CAppData& store, const CString& name, const CString& text, void* sender);
// out = the "dstr" item's text; defaultText when the item is missing; empty
// when its bytes are not a string record.
void loadAppDataString(CString& out, CAppData& store, const CString& name, const CString& defaultText);

// The stored user-interface scale, shared by the editor and the plug-in's
// window size: the local item "ui-scale" read as a decimal number ("1.5" or
// "1,5"), 1.0 when it is missing or not a finite number, kept within 0.5 to
// 4 (what the layout and a host's window can take).
double loadStoredUiScale();

} // namespace dax
