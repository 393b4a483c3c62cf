#include "Core/Target.h"

#include "Core/Log.h"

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

// The target's current name by reference: valid until the naming attribute
// is stored again. Resolving runs on every use of a reference, so it does
// not copy the name.
const CString& targetNameOf(const CTargetBase& target)
{
    if (!target.owner || target.attrName.isEmpty())
        return target.defaultName;
    CAttrValue* value = attrMapFind(target.owner->attributes, target.attrName);
    return value ? value->getText() : emptyString;
}

} // namespace

CTargetBase::~CTargetBase()
{
    reset();
}

CString CTargetBase::getTargetName() const
{
    return targetNameOf(*this);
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
    CObject* found = owner->findObject(targetNameOf(*this));
    if (found)
        found = test(found);
    if (found != object) {
        object = found;
        notifyChanged();
    }
    if (required && !object) {
        // The change event may have renamed the target: the name is read again.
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
    required = false;
    requestViewAreaUpdates = false;
    listeners.clear();
}

} // namespace dax
