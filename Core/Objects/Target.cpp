/*
 * Finds an object by name, remembers the answer and tells the receiver when the answer changes.
 * init binds the reference and moves the recorded subscriptions; resolveObject then uses the kept
 * answer if findKept accepts it, or looks the name up, applies the class test and keeps the
 * result. A result that differs from object is stored there and announced through notifyChanged.
 * Subscriptions follow the name instead of the object found, so listen works before a target
 * exists. reset undoes the binding and empties the listener list.
 */
#include "Core/Objects/Target.h"

#include "Core/System/Log.h"
#include "Core/Objects/TreeChangeCount.h"

namespace dax {

namespace {

// Names in 32-bit storage keep their low bytes in log lines.
CString narrow(const CString& s)
{
    return strConstructNarrowed(s);
}

void runAndLog(CObject* object, const char* event)
{
    logAndFree(object->runEvent(event));
}

} // namespace

CTargetBase::~CTargetBase()
{
    reset();
}

CString CTargetBase::getTargetName() const
{
    const CString* name = findTargetName();
    return name ? *name : CString();
}

// Null comes back only when a naming attribute is set but the owner lacks it; without an owner or
// an attribute name the default is returned, even if empty.
const CString* CTargetBase::findTargetName(CAttrValue** valueOut) const
{
    if (valueOut)
        *valueOut = nullptr;
    if (!owner || attrName.isEmpty())
        return &defaultName;
    CAttrValue* value = attrMapFind(owner->attributes, attrName);
    if (valueOut)
        *valueOut = value;
    return value ? &value->getText() : nullptr;
}

bool CTargetBase::findKept(CObject*& found) const
{
    // The count comes first because keptObject is a raw pointer: once any tree has changed shape,
    // the object may be gone.
    if (keptTreeChange != treeChangeCount())
        return false;
    if (keptFromAttribute) {
        // An owner's attribute stays at its address once made and is
        // changed in place: its text is compared, not looked up again. A
        // missing one is looked for again once the owner has more
        // attributes.
        if (keptValue ? !(keptValue->getText() == keptName) : owner->attributes.count() != keptAttrCount)
            return false;
    }
    found = keptObject;
    return true;
}

void CTargetBase::keep(CAttrValue* value, const CString* name, CObject* found)
{
    // Two render threads missing at once would both write here.
    if (!pthread_equal(pthread_self(), keptThread))
        return;
    keptTreeChange = treeChangeCount();
    keptFromAttribute = owner && !attrName.isEmpty();
    keptValue = value;
    // Used only when value is null: an owner kept with 5 attributes and no naming one is searched
    // again once it has 6.
    keptAttrCount = owner ? owner->attributes.count() : 0;
    keptName = name ? *name : CString();
    keptObject = found;
}

void CTargetBase::dropKept()
{
    keptTreeChange = 0;
    keptFromAttribute = false;
    keptValue = nullptr;
    keptName = CString();
    keptObject = nullptr;
}

void CTargetBase::init(CObject* newOwner, const CString& newDefaultName, const CString& newChangeEvent,
                       CObject* newReceiver, const CString& newAttrName)
{
    attrName = newAttrName;
    changeEvent = newChangeEvent;
    defaultName = newDefaultName;
    receiver = newReceiver ? newReceiver : newOwner;
    required = false;
    object = nullptr;
    owner = newOwner;
    dropKept();
    keptThread = pthread_self();

    const CString name = getTargetName();
    targetPath = owner->resolveObjectPath(name);
    // The old path comes from boundName, as attrName and defaultName already hold the new binding.
    // With an empty new name the listeners are only unsubscribed, and stay recorded for a later
    // init.
    const CString oldPath = boundName.isEmpty() ? CString() : owner->resolveObjectPath(boundName);
    for (CStringMap::Node* n = listeners.first(); n; n = CStringMap::next(n)) {
        if (!boundName.isEmpty())
            owner->unlistenObject(oldPath, n->key);
        if (!name.isEmpty())
            owner->listenObject(targetPath, n->key, n->value);
    }
    boundName = name;
    notifyChanged();
}

CObject* CTargetBase::resolveObject(ClassTest test)
{
    if (!owner) {
        if (required)
            writeLogLineF("Target object not found: %s (attr: %s)", narrow(defaultName).c_str(),
                          narrow(attrName).c_str());
        return nullptr;
    }
    CObject* found = nullptr;
    if (!findKept(found)) {
        CAttrValue* value = nullptr;
        const CString* name = findTargetName(&value);
        found = name ? owner->findObject(*name) : nullptr;
        if (found)
            found = test(found);
        // A miss is kept as well, as null, so resolving an absent target does not walk the path
        // each time.
        keep(value, name, found);
    }
    if (found != object) {
        // Stored before the event runs, so a handler that resolves again sees no difference and
        // does not set off the event a second time.
        object = found;
        notifyChanged();
    }
    if (required && !object) {
        // The change event may have renamed the target: read the name anew.
        writeLogLineF("Target object not found: %s (attr: %s)", narrow(getTargetName()).c_str(),
                      narrow(attrName).c_str());
        writeLogLineF("Owner: %s", narrow(owner->getFullName()).c_str());
    }
    return object;
}

CObject* CTargetBase::getCheckedObject(ClassTest test)
{
    if (CObject* found = resolveObject(test))
        return found;
    writeLogLine("NULL pointer usage detected!", true);
    if (owner)
        writeLogLineF("Owner: %s", narrow(owner->getFullName()).c_str());
    writeLogLineF("ObjectName: %s", narrow(getTargetName()).c_str());
    return nullptr;
}

void CTargetBase::notifyChanged()
{
    if (!changeEvent.isEmpty() && receiver) {
        logAndFree(receiver->runEvent(changeEvent));
    }
    if (requestViewAreaUpdates && object)
        runAndLog(object, "request-view-area-updates");
}

void CTargetBase::listen(const CString& event, const CString& handler)
{
    // One handler per event: a second call for the same event replaces the first.
    listeners.findOrInsert(event)->value = handler;
    const CString name = getTargetName();
    if (!name.isEmpty() && owner) {
        targetPath = owner->resolveObjectPath(name);
        owner->listenObject(targetPath, event, handler);
    }
    if (strEqualsCStr(event, "view-area-update"))
        requestViewAreaUpdates = true;
}

void CTargetBase::reset()
{
    // Unsubscribing needs the owner, the path and the listener list, so it comes before they are
    // cleared.
    if (!targetPath.isEmpty()) {
        if (owner)
            for (CStringMap::Node* n = listeners.first(); n; n = CStringMap::next(n))
                owner->unlistenObject(targetPath, n->key);
        targetPath = CString();
    }
    attrName = CString();
    changeEvent = CString();
    defaultName = CString();
    receiver = nullptr;
    object = nullptr;
    owner = nullptr;
    dropKept();
    required = false;
    requestViewAreaUpdates = false;
    listeners.clear();
}

} // namespace dax
