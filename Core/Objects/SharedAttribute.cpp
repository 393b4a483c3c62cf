/*
 * Mirrors one text item of an application-data store into one attribute of the object. init picks
 * the store, reads the names, starts listening and does the first load. From then on a save takes
 * a round trip: the listener posts "update" through the event bridge, and the handler registered
 * for that event, onUpdate, reloads the text. storeValue therefore only writes to the store and
 * leaves the attribute alone until that event arrives.
 */
#include "Core/Objects/SharedAttribute.h"

#include "Core/App/AppData.h"
#include "Core/App/Startup.h"

namespace dax {

CSharedAttributeListener::~CSharedAttributeListener()
{
    // Detached here, before this object is half gone, so that no save on
    // another thread reaches it any more.
    setNotifier(nullptr, nullptr);
}

void CSharedAttributeListener::onUpdate(const UpdateRecord*)
{
    // Any thread may have saved the item: the reload runs on the bridge's.
    if (!owner)
        return;
    CAttrMap args;
    owner->postToEventBridge(owner->getFullName(), "update", args);
}

CSharedAttribute::CSharedAttribute() : listener(this) {}

CSharedAttribute::~CSharedAttribute() = default;

void CSharedAttribute::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetEvent(info, "update", DAX_EVENT_THUNK(CSharedAttribute, onUpdate));
}

ErrorChain* CSharedAttribute::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const CString& storageType = getAttrString("storage-type");
    if (strEqualsCStr(storageType, "local"))
        store = &appDataLocal();
    else if (strEqualsCStr(storageType, "group"))
        store = &appDataGroup();
    else if (strEqualsCStr(storageType, "global"))
        store = &appDataGlobal();
    else
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CSharedAttribute_init_InvalidStorageType Invalid storage type \"%1\" specified.",
                           storageType);
    attributeName = getAttrString("attribute");
    if (attributeName.isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CSharedAttribute_init_NoAttribute No attached attribute name specified.");
    dataName = getAttrString("data-name");
    if (dataName.isEmpty())
        dataName = getShortName();
    defaultValue = getAttrString("def-value");
    // Listening starts before the first load, so a save landing between the two still posts an
    // update. The names and the default must be set by now, as onUpdate reads them.
    listener.setNotifier(store, &dataName);
    if (ErrorChain* e = onUpdate())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSharedAttribute::onUpdate()
{
    // Null until init has accepted a storage type, so an earlier "update" event does nothing.
    if (!store)
        return nullptr;
    CString text;
    loadAppDataString(text, *store, dataName, defaultValue);
    if (ErrorChain* e = setAttribute(attributeName, text, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSharedAttribute::storeValue(const CString& text)
{
    if (store)
        saveAppDataString(*store, dataName, text, this);
    return nullptr;
}

void CSharedAttribute::uninit()
{
    // Detached before the base class tears the object down, so that later saves no longer post to
    // it.
    listener.setNotifier(nullptr, nullptr);
    CObject::uninit();
}

} // namespace dax
