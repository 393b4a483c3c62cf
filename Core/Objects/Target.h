#pragma once
// Object references: an object refers to another by name, never by a stored
// pointer. The name comes from one of the owner's attributes (so that the
// definitions choose the target) or from a default the owner's code gives.
// Every resolve reads the name again; the answer of the last look-up (after
// the class test) is kept while the name and the shape of every object tree
// (Core/Objects/TreeChangeCount.h) stay the same, so repeated resolves on a hot path
// skip walking the path. The reference remembers the object found to notice
// a change, runs the owner's change event when it changes, and carries the
// owner's subscriptions to the target's events under the target's full name
// (so they work before the target exists and move when the reference is
// bound to another name).
//
// The naming attribute is kept by address: an object's attributes are
// changed in place and never erased while the object lives (the pending
// changes link them by address too).
//
// Threads: the owner tree's thread; render threads drawing tiles may
// resolve too while that thread waits for them. Only the thread that bound
// the reference keeps answers; others use a kept one or look up afresh.
#include "Core/Objects/Object.h"
#include "Core/Text/StringList.h"

#include <pthread.h>
#include <type_traits>

namespace dax {

// The part of a reference that does not depend on the referenced class.
class CTargetBase : public CDaxMemAllocator {
public:
    CTargetBase() = default;
    CTargetBase(const CTargetBase&) = delete;
    CTargetBase& operator=(const CTargetBase&) = delete;
    // Removes every subscription of the owner (reset).
    virtual ~CTargetBase();

    // Binds the reference: owner must not be null; receiver null stands for
    // the owner. Moves the subscriptions to the current name and runs the
    // change event. Clears required.
    void init(CObject* owner, const CString& defaultName, const CString& changeEvent, CObject* receiver,
              const CString& attrName);
    // The target's current name: the naming attribute's text (empty when the
    // owner lacks it), or the default name when there is no naming attribute.
    CString getTargetName() const;
    // Records that the owner's handler listens to the target's event and,
    // when bound to a name, subscribes it at once.
    void listen(const CString& event, const CString& handler);
    // Unbinds the reference and removes the owner's subscriptions.
    void reset();
    // Runs the change event, and asks a newly found view for its area updates.
    void notifyChanged();

    // Fields, in record order.
    CString attrName;
    CString changeEvent;
    CObject* receiver = nullptr;
    bool required = false;
    CString targetPath;
    CObject* object = nullptr;  // the last object found, after the class test
    CStringMap listeners;       // target event -> owner's handler
    bool requestViewAreaUpdates = false;
    CString defaultName;
    CString boundName;
    CObject* owner = nullptr;

protected:
    using ClassTest = CObject* (*)(CObject*);
    CObject* resolveObject(ClassTest test);
    CObject* getCheckedObject(ClassTest test);

private:
    // The naming text as stored (no copy): the attribute's text, the
    // default name, or null for an owner that lacks the attribute; the
    // attribute's value (null when there is none) into valueOut.
    const CString* findTargetName(CAttrValue** valueOut = nullptr) const;
    // The kept answer, when it still holds.
    bool findKept(CObject*& found) const;
    void keep(CAttrValue* value, const CString* name, CObject* found);
    void dropKept();

    // The kept look-up: valid while keptTreeChange is the current count
    // (0: nothing kept) and, for a name from the owner's attribute, that
    // attribute's value still reads as keptName, or, when the owner lacked
    // the attribute, the owner still has keptAttrCount attributes (none are
    // erased, so the same count means none was made since).
    uint64_t keptTreeChange = 0;
    bool keptFromAttribute = false;
    CAttrValue* keptValue = nullptr;
    int32_t keptAttrCount = 0;
    CString keptName;
    CObject* keptObject = nullptr;
    pthread_t keptThread {};
};

// T is an object class, or an interface that objects mix in beside CObject
// (such as a list interface); the latter is reached by a cross cast.
template <class T>
class CTarget : public CTargetBase {
public:
    // The target, or null when nothing of class T has the name.
    T* resolve() { return asTarget(resolveObject(&classTest)); }
    // The same; a missing target also writes lines to the log.
    T* getChecked() { return asTarget(getCheckedObject(&classTest)); }

private:
    static T* asTarget(CObject* found)
    {
        if constexpr (std::is_base_of_v<CObject, T>)
            return static_cast<T*>(found);
        else
            return dynamic_cast<T*>(found);
    }
    static CObject* classTest(CObject* found)
    {
        if constexpr (std::is_same_v<T, CObject>)
            return found;
        else
            return dynamic_cast<T*>(found) ? found : nullptr;
    }
};

} // namespace dax
