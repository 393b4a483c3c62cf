/*
 * Keeps the process-wide registry that leads from a tag to its creator and its class information.
 * registerClassTable makes a CClassInfo per table row, lets the row's step fill it, and enters it
 * with the creator through CObject::registerCreator; findCreator reads the result. The base class
 * information lives apart from the tags. Nothing here takes a lock, so registration must be
 * finished before other threads look anything up.
 */
#include "Core/Objects/ClassInfo.h"

#include "Core/Objects/Object.h"

namespace dax {

namespace {

struct ClassRegistry {
    CreatorMap creators;
    CInlineArray<CClassInfo*> infos;
    CClassInfo base;

    ~ClassRegistry()
    {
        // The infos array owns the class records; the creator entries merely point at them.
        for (CClassInfo* info : infos)
            delete info;
    }
};

ClassRegistry& registry()
{
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static ClassRegistry r;
    return r;
}

} // namespace

AttrHandler& attrHandlerMapFindOrInsert(AttrHandlerMap& map, const CString& name)
{
    return map.findOrInsert(name)->value;
}

EventHandlerEntry& eventMapFindOrInsert(EventHandlerMap& map, const CString& name)
{
    return map.findOrInsert(name)->value;
}

CreatorEntry& creatorMapFindOrInsert(CreatorMap& map, const CString& tag)
{
    return map.findOrInsert(tag)->value;
}

void classInfoSetAttr(CClassInfo& info, const char* name, AttrHandler handler)
{
    attrHandlerMapFindOrInsert(info.attrMap, CString(name)) = handler;
}

void classInfoSetEvent(CClassInfo& info, const char* name, ErrorChain* (*handler)(CObject*))
{
    EventHandlerEntry& e = eventMapFindOrInsert(info.eventMap, CString(name));
    // All three fields are written, so replacing a base class's handler of the other form leaves
    // nothing of it behind.
    e.handler = handler;
    e.handlerWithArgs = nullptr;
    e.takesArgs = false;
}

void classInfoSetEventWithArgs(CClassInfo& info, const char* name, ErrorChain* (*handler)(CObject*, CAttrMap&))
{
    EventHandlerEntry& e = eventMapFindOrInsert(info.eventMap, CString(name));
    e.handler = nullptr;
    e.handlerWithArgs = handler;
    e.takesArgs = true;
}

ErrorChain* CObject::registerCreator(const CString& tag, ObjectCreator creator, CClassInfo* info)
{
    bool inserted = false;
    CreatorMap::Node* n = registry().creators.findOrInsert(tag, &inserted);
    // On a duplicate, findOrInsert returned the existing entry, which is left as it was.
    if (!inserted)
        return DAX_NEW_ERROR("@daxstr_CObject_registerCreator Creator for '%1' has already been registered.", tag);
    n->value.creator = creator;
    n->value.classInfo = info;
    return nullptr;
}

ErrorChain* registerClassTable(const ClassTable* table)
{
    ClassRegistry& r = registry();
    for (const ClassTable* row = table; row->creator; ++row) {
        CClassInfo* info = new CClassInfo();
        // The registry takes ownership before the row can fail, so the record is freed at exit
        // even if its tag is refused.
        r.infos.append(info);
        if (row->classInfoInit)
            row->classInfoInit(*info);
        if (ErrorChain* e = CObject::registerCreator(CString(row->tag), row->creator, info))
            return DAX_PASS_ERROR(e);
    }
    return nullptr;
}

const CreatorEntry* findCreator(const CString& tag)
{
    CreatorMap::Node* n = registry().creators.find(tag);
    return n ? &n->value : nullptr;
}

int32_t registeredTagCount()
{
    return registry().creators.count();
}

CClassInfo& baseClassInfo()
{
    return registry().base;
}

void registerBaseClassInfo()
{
    CObject::initClassInfo(registry().base);
}


} // namespace dax
