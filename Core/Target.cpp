/*
 * Looks up the object that a name refers to, as seen from an owner, and reports when the result
 * changes. init binds the owner, the default name and the attribute that can supply the name
 * instead, and registers the listeners on the resolved path. Each resolveObject reads the current
 * name, tries the remembered lookup and searches only when that is stale; a result that differs
 * from the stored object triggers notifyChanged. reset withdraws the listeners and drops the
 * owner, and the destructor relies on it.
 */
#include "Core/Target.h"

#include "Core/Log.h"
#include "Core/TreeChangeCount.h"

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

// Has three outcomes: the default name when there is no owner or no attribute is set, the
// attribute's text when the owner has it, and null when the attribute is set but absent. Null does
// not fall back to the default name.
const CString* CTargetBase::findTargetName() const
{
    if (!owner || attrName.isEmpty())
        return &defaultName;
    CAttrValue* value = attrMapFind(owner->attributes, attrName);
    return value ? &value->getText() : nullptr;
}

// A remembered miss counts as well, so found may be null although the result is true. The entry
// holds only for the same tree change count and the same name, and an absent name is told apart
// from an empty one.
bool CTargetBase::findKept(const CString* name, CObject*& found) const
{
    if (keptTreeChange != treeChangeCount() || keptNameMissing != (name == nullptr))
        return false;
    if (name && !(*name == keptName))
        return false;
    found = keptObject;
    return true;
}

void CTargetBase::keep(const CString* name, CObject* found)
{
    // Two render threads missing at once would both write here.
    if (!pthread_equal(pthread_self(), keptThread))
        return;
    keptTreeChange = treeChangeCount();
    keptNameMissing = name == nullptr;
    keptName = name ? *name : CString();
    keptObject = found;
}

void CTargetBase::dropKept()
{
    keptTreeChange = 0;
    keptName = CString();
    keptNameMissing = false;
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
    // The thread that calls init becomes the only one whose lookups are remembered; keep ignores
    // the others.
    keptThread = pthread_self();

    // The name is derived from attrName, defaultName and owner, so these must be set first. The
    // owner must not be null here.
    const CString name = getTargetName();
    targetPath = owner->resolveObjectPath(name);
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
    const CString* name = findTargetName();
    CObject* found = nullptr;
    if (!findKept(name, found)) {
        found = name ? owner->findObject(*name) : nullptr;
        // What is remembered is the result after the test, so a rejected object is kept as a miss.
        if (found)
            found = test(found);
        keep(name, found);
    }
    if (found != object) {
        // The object is stored before the event runs, so a handler that resolves again meets the
        // same object and does not raise the event a second time.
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
