#include "Audio/AudioCCTable.h"

#include "Audio/AudioParamCollector.h"
#include "Core/App/AppData.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/Log.h"
#include "Core/Streams/MemoryReader.h"

namespace dax {

namespace {

const char* const kItemName = "ccmap";

// The live parameters are not tree objects: they live in the directory of
// the instance's parameter collector (the table's sibling "param-collector")
// under their full names. A path resolved from the table names a parameter
// when the directory holds that full name; it is never created here.
CAudioParam* paramAtPath(CObject* table, const CString& path)
{
    CAudioParamCollector* collector = dynamic_cast<CAudioParamCollector*>(table->findObject("^param-collector"));
    if (!collector || path.isEmpty())
        return nullptr;
    const CString fullName = table->resolveObjectPath(path);
    std::lock_guard<std::recursive_mutex> lock(collector->directoryMutex);
    CAudioParamCollector::Directory::Node* node = collector->directory.find(fullName);
    return node ? &node->value : nullptr;
}

} // namespace

CAudioCCTable::CAudioCCTable() : store(&appDataLocal()) {}

CAudioCCTable::~CAudioCCTable()
{
    setNotifier(nullptr, nullptr);
}

ErrorChain* CAudioCCTable::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    owner = this;
    const CString name(kItemName);
    setNotifier(store, &name);
    logAndFree(load());
    return nullptr;
}

void CAudioCCTable::uninit()
{
    setNotifier(nullptr, nullptr);
    CObject::uninit();
}

void CAudioCCTable::onUpdate(const UpdateRecord*) {}

CAudioParam* CAudioCCTable::getParam(int32_t controller)
{
    if (controller < 0 || controller >= kControllerCount)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_tableMutex);
    return m_entries[controller];
}

ErrorChain* CAudioCCTable::load()
{
    std::lock_guard<std::recursive_mutex> lock(m_tableMutex);
    for (CAudioParam*& entry : m_entries)
        entry = nullptr;
    if (!store)
        return nullptr;
    ByteBuffer item;
    store->loadItem(CString(kItemName), item, kRecordId, false);
    if (item.size == 0)
        return nullptr;
    CMemoryReader reader(item.data, int32_t(item.size));
    uint32_t count = 0;
    if (ErrorChain* e = reader.read(&count, 4))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    for (uint32_t i = 0; i < count; ++i) {
        int32_t controller = 0;
        if (ErrorChain* e = reader.read(&controller, 4))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        CString path;
        if (ErrorChain* e = reader.readString(path))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // The table has 128 entries; a stored number outside them maps
        // nothing.
        if (controller < 0 || controller >= kControllerCount) {
            writeObjectLogLine(getFullName(), "MIDI controller %d of mapping %u is outside 0..127; skipped.",
                               int(controller), unsigned(i));
            continue;
        }
        m_entries[controller] = paramAtPath(this, path);
    }
    return nullptr;
}

} // namespace dax
