/*
 * Keeps an object as full name plus instance number and accepts a later look-up by name only when
 * the number still matches.
 */
#include "Core/Objects/ObjectHandle.h"

namespace dax {

ObjectHandle::ObjectHandle(const CObject* object)
{
    if (object) {
        fullName = object->getFullName();
        instance = object->instanceNumber;
    }
}

bool ObjectHandle::names(const CObject* object) const
{
    // A null object matches only an empty handle; the number is compared before getFullName is
    // called.
    return object ? !fullName.isEmpty() && object->instanceNumber == instance && object->getFullName() == fullName
                  : fullName.isEmpty();
}

void ObjectHandle::clear()
{
    fullName = CString();
    instance = -1;
}

CObject* ObjectHandle::resolveObject(CObject* anchor) const
{
    if (fullName.isEmpty() || !anchor)
        return nullptr;
    CObject* found = anchor->findObject(fullName);
    return found && found->instanceNumber == instance ? found : nullptr;
}

} // namespace dax
