#pragma once
// The class registry: every tag of a definition names a creator (which makes
// an object of the tag's class) and a CClassInfo (the attribute and event
// handlers that the class understands). The generated class tables fill the
// registry once at start-up; afterwards it is only read, from any thread.
#include "Core/Objects/AttrMap.h"
#include "Core/System/ErrorChain.h"
#include "Core/Memory/PoolAllocator.h"

namespace dax {

class CObject;

// Runs the class's handling of one attribute.
using AttrHandler = ErrorChain* (*)(CObject* object, CAttrValue& value);

// One event of a class: handlerWithArgs (with takesArgs) for events that take
// an argument map, handler for those that take none.
struct EventHandlerEntry {
    ErrorChain* (*handler)(CObject* object) = nullptr;
    ErrorChain* (*handlerWithArgs)(CObject* object, CAttrMap& args) = nullptr;
    bool takesArgs = false;
};

using AttrHandlerMap = CRBTree<CString, AttrHandler, StringKeyOrder>;
using EventHandlerMap = CRBTree<CString, EventHandlerEntry, StringKeyOrder>;

class CClassInfo : public CDaxMemAllocator {
public:
    AttrHandlerMap attrMap;
    EventHandlerMap eventMap;
};

// Fills a CClassInfo: runs the base class's step first, then registers the
// class's own entries. Cannot fail.
using ClassInfoInit = void (*)(CClassInfo& info);
// Makes a new object of one class; null when no memory could be had.
using ObjectCreator = CObject* (*)();

// One row of a generated class table. A table ends with a row whose creator
// is null.
struct ClassTable {
    const char* tag;
    ObjectCreator creator;
    ClassInfoInit classInfoInit;
};

// The entry of a name, inserted empty when absent. Registering a name again
// overwrites it, so a derived class's step replaces its base's handler.
AttrHandler& attrHandlerMapFindOrInsert(AttrHandlerMap& map, const CString& name);
EventHandlerEntry& eventMapFindOrInsert(EventHandlerMap& map, const CString& name);

// Registration helpers for ClassInfoInit steps.
void classInfoSetAttr(CClassInfo& info, const char* name, AttrHandler handler);
void classInfoSetEvent(CClassInfo& info, const char* name, ErrorChain* (*handler)(CObject*));
void classInfoSetEventWithArgs(CClassInfo& info, const char* name, ErrorChain* (*handler)(CObject*, CAttrMap&));

// What the creator map holds for one tag.
struct CreatorEntry {
    ObjectCreator creator = nullptr;
    CClassInfo* classInfo = nullptr;
};
using CreatorMap = CRBTree<CString, CreatorEntry, StringKeyOrder>;
CreatorEntry& creatorMapFindOrInsert(CreatorMap& map, const CString& tag);

// Registers every row of a table up to the first row without a creator. A
// tag already registered stops the table with an error; the rows before it
// stay registered, the first registration of the tag stays in force.
ErrorChain* registerClassTable(const ClassTable* table);

// The registered entry of a tag, or null.
const CreatorEntry* findCreator(const CString& tag);
// Number of registered tags.
int32_t registeredTagCount();

// The class information of objects made without a creator and of tree roots.
// Holds only what the application puts into it (the event
// "release-child-bridged", see registerBaseClassInfo).
CClassInfo& baseClassInfo();
// Enters the base class's one event into baseClassInfo(); the application
// does this before it registers the tables.
void registerBaseClassInfo();

// The creator of a class: a pooled block with a T constructed in it.
template <class T>
CObject* createObjectOfClass()
{
    return new T();
}

namespace detail {
template <class T, auto Method>
ErrorChain* callAttrMethod(T* object, CAttrValue& value)
{
    if constexpr (requires { (object->*Method)(value); })
        return (object->*Method)(value);
    else
        return (object->*Method)();
}
} // namespace detail

} // namespace dax

// Handler thunks: each calls one (usually virtual) operation of the object
// and adds the location of the class header that registers it to an error.
// They are written in the header of the class, inside its initClassInfo.
#define DAX_ATTR_THUNK(Class, method)                                                                  \
    (+[](::dax::CObject* o_, ::dax::CAttrValue& v_) -> ::dax::ErrorChain* {                            \
        if (::dax::ErrorChain* e_ = ::dax::detail::callAttrMethod<Class, &Class::method>(static_cast<Class*>(o_), v_)) \
            return DAX_PASS_ERROR(e_);                                                                 \
        return nullptr;                                                                                \
    })

#define DAX_EVENT_THUNK(Class, method)                                                                 \
    (+[](::dax::CObject* o_) -> ::dax::ErrorChain* {                                                   \
        if (::dax::ErrorChain* e_ = static_cast<Class*>(o_)->method())                                 \
            return DAX_PASS_ERROR(e_);                                                                 \
        return nullptr;                                                                                \
    })

#define DAX_EVENT_ARGS_THUNK(Class, method)                                                            \
    (+[](::dax::CObject* o_, ::dax::CAttrMap& a_) -> ::dax::ErrorChain* {                              \
        if (::dax::ErrorChain* e_ = static_cast<Class*>(o_)->method(a_))                               \
            return DAX_PASS_ERROR(e_);                                                                 \
        return nullptr;                                                                                \
    })
