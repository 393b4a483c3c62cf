#pragma once
// ObjectHandle: an object kept across calls that may destroy it, such as
// the event handlers of views. It holds the object's full name and instance
// number, never a pointer: resolve() finds the object again while it lives,
// and finds nothing once it is gone, also when another object has taken
// its name since (a new object under a reused name has another number).
//
// Ownership: holds nothing. Threads: those of the tree it names.
#include "Core/Objects/Object.h"

namespace dax {

class ObjectHandle {
public:
    ObjectHandle() = default;
    explicit ObjectHandle(const CObject* object);

    // The object, when it still lives and is a T; found from anchor (any
    // object of the same tree).
    template <class T = CObject> T* resolve(CObject* anchor) const { return dynamic_cast<T*>(resolveObject(anchor)); }
    bool isEmpty() const { return fullName.isEmpty(); }
    // The full name the handle was made with (empty for none).
    const CString& name() const { return fullName; }
    // Whether the handle names object (a name and number compare, no lookup).
    bool names(const CObject* object) const;
    void clear();

private:
    CObject* resolveObject(CObject* anchor) const;

    CString fullName;
    int32_t instance = -1;
};

} // namespace dax
