/*
 * Keeps one parameter and one application-data item in step. Starting binds the parameter,
 * prepares a fallback text, loads the item and then follows both sides. A change in the store goes
 * through load() into the parameter; a change in the parameter is copied into a deferred save that
 * writes the item. Floats and strings travel as text, raw values as bytes.
 */
#include "Audio/AudioParamSharedParam.h"

#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamConverter.h"
#include "Core/App/AppData.h"

namespace dax {

namespace {

// Only the first converter is used, for both directions, so a float's stored text is read back by
// the converter that wrote it. Null means the float cannot be shared.
const CAudioParamConverter* converterOf(const CAudioParamInfo& info)
{
    return info.converters.count >= 1 ? info.converters[0] : nullptr;
}

} // namespace

CAudioParamSharedParam::CDataListener::~CDataListener()
{
    setNotifier(nullptr, nullptr);
}

void CAudioParamSharedParam::CDataListener::onUpdate(const UpdateRecord* record)
{
    // An update without a record names no sender, so it also causes a reload.
    if (owner && (!record || record->sender != owner))
        owner->load();
}

CAudioParamSharedParam::~CAudioParamSharedParam()
{
    dataListener.setNotifier(nullptr, nullptr);
    setNotifier(nullptr, nullptr);
}

void CAudioParamSharedParam::start(CAudioParamCollector* collector, const CString& name, CAppData* dataStore,
                                   const CString& itemName)
{
    store = dataStore;
    dataName = itemName;
    param = collector->getParam(name);
    CAudioParamLock lock(param, nullptr);
    // Without an info the fallback text stays empty and the load below does nothing, but both
    // listeners are still attached, so later store updates try again.
    if (const CAudioParamInfo* info = param->info) {
        const CAudioParamStorage& s = param->storage;
        const double first = s.defaultCount() > 0 ? s.defaultValues[0] : 0.0;
        if (info->dataType == kParamDataFloat) {
            if (const CAudioParamConverter* conv = converterOf(*info))
                fallbackText = conv->valueToText(*info, 0, &s.data, kParamTextNormal, first);
        } else if (info->dataType == kParamDataString) {
            // A string parameter's numeric value is an id into the parameter's own data, not the
            // text itself.
            fallbackText = s.data.getString(paramValueToId(first));
        }
    }
    setNotifier(collector, param);
    // The fallback text must be ready by now, since this load hands it to the store's string read.
    load();
    // The owner is set before the listener is attached, because an update that finds no owner is
    // dropped.
    dataListener.owner = this;
    dataListener.setNotifier(store, &dataName);
}

void CAudioParamSharedParam::load()
{
    if (!param || !store)
        return;
    CAudioParamLock lock(param, nullptr);
    const CAudioParamInfo* info = param->info;
    if (!info)
        return;
    const CAudioParamChangeContext ctx;
    switch (info->dataType) {
    case kParamDataRaw: {
        ByteBuffer bytes;
        store->loadItem(dataName, bytes, kRawRecordId, false);
        // Raw data has no fallback: an empty result leaves the parameter's current value in place.
        if (bytes.size > 0)
            param->setRawValue(0, 0, bytes, this, &lock, ctx);
        break;
    }
    case kParamDataString: {
        CString text;
        loadAppDataString(text, *store, dataName, fallbackText);
        param->setStringValue(0, 0, text, this, &lock, ctx);
        break;
    }
    case kParamDataFloat: {
        const CAudioParamConverter* conv = converterOf(*info);
        if (!conv)
            break;
        CString text;
        loadAppDataString(text, *store, dataName, fallbackText);
        bool ok = false;
        const double value = conv->textToValue(*info, 0, text, &ok);
        // Text the converter cannot read leaves the parameter as it is.
        if (ok)
            param->setValue(0, this, &lock, value);
        break;
    }
    default:
        break;
    }
}

namespace {

// Writes the item once the writer's parameter locks are released: the save
// tells the other instances, which then lock their own parameters.
class CSaveSharedItem : public CAudioParamDeferredCall {
public:
    // Works only on the copies taken when the change was reported, so a later change of the
    // parameter cannot alter what this call writes.
    void run() override
    {
        if (isRaw)
            store->saveItem(name, bytes, sender, CAudioParamSharedParam::kRawRecordId);
        else
            saveAppDataString(*store, name, text, sender);
    }

    CAppData* store = nullptr;
    CString name;
    void* sender = nullptr;
    bool isRaw = false;
    ByteBuffer bytes;
    CString text;
};

} // namespace

void CAudioParamSharedParam::onUpdate(const UpdateRecord* record)
{
    if (!record || record->sender == this || !store)
        return;
    const CAudioParamChangeNotice& notice = *static_cast<const CAudioParamChangeNotice*>(record);
    const CAudioParam* p = notice.param;
    // Element 0 of group 0 is read below, so storage without it is skipped first.
    if (!p || !p->info || p->storage.groupCount < 1 || p->storage.getElementCount(0) < 1)
        return;
    const CAudioParamInfo& info = *p->info;
    const CAudioParamStorage& s = p->storage;
    const double value = s.getGroup(0)[0];
    auto* save = new CSaveSharedItem();
    save->store = store;
    save->name = dataName;
    save->sender = this;
    switch (info.dataType) {
    case kParamDataRaw: {
        const ByteBuffer& raw = s.data.getRaw(paramValueToId(value));
        save->isRaw = true;
        // The bytes are copied because the save runs after the locks are released, when the
        // parameter's data may have changed.
        byteBufAssign(save->bytes, raw.data, raw.size);
        break;
    }
    case kParamDataString:
        save->text = s.data.getString(paramValueToId(value));
        break;
    case kParamDataFloat:
        if (const CAudioParamConverter* conv = converterOf(info)) {
            save->text = conv->valueToText(info, 0, &s.data, kParamTextNormal, value);
            break;
        }
        // Nothing can be written without a converter, and the call has not been queued yet, so it
        // is deleted here.
        delete save;
        return;
    default:
        delete save;
        return;
    }
    runAfterParamLocks(save);
}

} // namespace dax
