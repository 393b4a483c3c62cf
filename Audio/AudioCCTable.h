#pragma once
// The MIDI controller table of an instance: which parameter each continuous
// controller (0 to 127) drives. The mapping is kept in the product's
// application data as the item "ccmap", so one mapping serves every
// instance; an instance reads it once while its tree is set up.
#include "Core/Objects/Object.h"
#include "Core/Memory/UpdateNotifier.h"

#include <cstdint>
#include <mutex>

namespace dax {

class CAppData;
class CAudioParam;

class CAudioCCTable : public CObject, public CAppDataListener<CObject> {
public:
    static constexpr int32_t kControllerCount = 128;
    // Record id of the item, "adat".
    static constexpr uint32_t kRecordId = 0x74616461;

    using CObject::operator new;
    using CObject::operator delete;

    CAudioCCTable();
    ~CAudioCCTable() override;

    // Initialises the children, starts listening to the store and loads the
    // table; a load error is logged and set-up goes on.
    ErrorChain* initChilds() override;
    void uninit() override;
    // Rebuilds the entries from the item. On an error the entries read
    // before it stay.
    ErrorChain* load();
    // A change of the item by another instance is not reloaded.
    void onUpdate(const UpdateRecord* record) override;

    // The parameter a controller drives; null for none or outside 0..127.
    CAudioParam* getParam(int32_t controller);

    // Where the item lives: the product's store (tests point it elsewhere
    // before the tree is set up).
    CAppData* store = nullptr;

private:
    std::recursive_mutex m_tableMutex;
    CAudioParam* m_entries[kControllerCount] = {};
};

} // namespace dax
