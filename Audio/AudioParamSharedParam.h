#pragma once
// A parameter shared between all instances through an application-data
// item: each instance loads the item into its parameter when it starts,
// writes the item whenever its parameter changes, and reloads it when any
// other instance writes it. Only element 0 of group 0 is shared.
//
// Echoes stop after one step: a load writes with the shared parameter as
// the change's source, which its own change handler skips; a save names it
// as the store's sender, which its own data listener skips.
#include "Core/Text/String.h"
#include "Core/Memory/UpdateNotifier.h"

#include <cstdint>

namespace dax {

class CAppData;
class CAudioParam;
class CAudioParamCollector;

class CAudioParamSharedParam : public CUpdateListener {
public:
    // Record ids of the item: "dstr" (float and string parameters, the value
    // as text) and "adat" (raw parameters, the bytes as they are).
    static constexpr uint32_t kRawRecordId = 0x74616461;

    // Listens to the store for the item and reloads the owner when another
    // writer saved it.
    class CDataListener : public CAppDataListener<CAudioParamSharedParam> {
    public:
        ~CDataListener() override;
        void onUpdate(const UpdateRecord* record) override;
    };

    CAudioParamSharedParam() = default;
    ~CAudioParamSharedParam() override;

    // Binds the parameter of that full name, loads the item into it and
    // starts following both.
    void start(CAudioParamCollector* collector, const CString& name, CAppData* store, const CString& dataName);
    // Reads the item into the parameter (nothing without an info).
    void load();
    // A change of the parameter: saves the item, unless the change came
    // from this shared parameter's own load.
    void onUpdate(const UpdateRecord* record) override;

    CDataListener dataListener;
    CAudioParam* param = nullptr;
    CAppData* store = nullptr;
    CString dataName;
    // What the store's string read gives when the item is missing: the
    // parameter's first default value as text (empty for raw parameters).
    CString fallbackText;
};

} // namespace dax
