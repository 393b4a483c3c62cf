#pragma once
// CObject: the node of every definition tree. An object is created by tag
// through the class registry, configured by named attributes, placed under a
// parent with a unique name, found by path, wired to other objects by events,
// and owns its children. Trees have no locks: a tree belongs to the thread
// that created it, and other threads reach it only through an event bridge.
#include "Core/Objects/AttrMap.h"
#include "Core/Memory/CheckedObject.h"
#include "Core/Objects/ClassInfo.h"
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/String.h"

#include <pthread.h>

namespace dax {

class CCompiledStringTable;
class CNotifyServer;
class CObject;
class CObjectContent;
class CObjectEventBridge;

// Children of one base name by instance number.
using ChildNumberMap = CIntKeyMap<CObject*>;
using ChildNameMap = CRBTree<CString, ChildNumberMap, StringKeyOrder>;
// Subscriptions of one listener: sender full name -> event name -> handler.
using ListenedEventMap = CRBTree<CString, EventHandlerEntry, StringKeyOrder>;
using ListenedMap = CRBTree<CString, ListenedEventMap, StringKeyOrder>;
// Run-time template holders among the children, by short name.
using TemplateMap = CRBTree<CString, CObject*, StringKeyOrder>;
// Attribute-name mapping of one scheme link: source name -> target name.
using SchemeNameMap = CStringMap;
using SchemeTargetMap = CRBTree<CObject*, SchemeNameMap>;
using SchemeSourceSet = CRBTree<CObject*, RBNoValue>;

// Where an object stands in its life cycle; each step only moves it on.
enum class ObjectState : int32_t {
    kCreated = 0, // constructed, attributes stored
    kInitialised = 1, // init ran
    kTemplateChildrenCreated = 2, // queued attribute handlers and template children done
    kChildrenInitialised = 3, // initChilds ran
    kLoaded = 4, // the loader finished the object and its children
};

// The bridge that serves an object, found from the object upwards.
struct CompiledCursor;

struct EventBridgeOwner {
    CObject* owner = nullptr;
    CObjectEventBridge* bridge = nullptr;
    pthread_t thread{};
};

class CObject : public CDaxMemAllocator {
public:
    CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
    virtual ~CObject();

    // Lifecycle, run in this order by whoever creates the object.
    virtual ErrorChain* init();
    virtual ErrorChain* createTemplateChildren();
    virtual ErrorChain* initChilds();
    // Called on the parent after a child was attached and named.
    virtual ErrorChain* onChildAdded(CObject* child);
    virtual void removeChild(CObject* child);
    // Drops the object's subscriptions and scheme links; overrides do their
    // own tear-down first and then call this one.
    virtual void uninit();
    virtual void detachFromParent();
    // An attribute arriving from a scheme source.
    virtual ErrorChain* assignAttribute(CObject* source, const CString& name, const CAttrValue& value);
    // Handler of "release-child-bridged": destroys the descendant named by
    // the argument "sender".
    virtual ErrorChain* onReleaseChildBridged(CAttrMap& args);

    // Class information of CObject: the event "release-child-bridged".
    static void initClassInfo(CClassInfo& info);
    // Enters a tag into the registry; a tag registered before is an error.
    static ErrorChain* registerCreator(const CString& tag, ObjectCreator creator, CClassInfo* info);

    // ---- the tree ----
    // Makes this object the root of a new tree that owns server (may be null).
    void setupAsTreeRoot(CNotifyServer* server);
    void setNotifyServer(CNotifyServer* server);
    int32_t getNotifyServerId() const;
    // Creates an object by tag (or from the run-time template named by tag
    // when useTemplates) and attaches it under this object with a unique name.
    // The child is not initialised.
    ErrorChain* addChild(CObject*& out, const CString& tag, const CString& name, bool useTemplates);
    // Uninitialises and frees the object and its whole subtree.
    void destroy();
    // Asks the parent to destroy this object later, on the bridge's thread.
    void releaseViaBridge();

    // ---- names and paths ----
    CString getShortName() const;
    // The short name without the instance number a repeated name gets
    // ("ui-param-x#1" gives "ui-param-x").
    CString getShortBaseName() const;
    const CString& getFullName() const;
    CObject* findObject(const CString& path);
    CString resolveObjectPath(const CString& path);
    CObject* findChildByName(const CString& name) const;
    CString getPathFullName(const CString& path);
    bool isInside(const CString& path) const;
    bool isAtOrInside(const CString& path) const;

    // ---- attribute assignment ----
    ErrorChain* setAttribute(const CString& name, const CString& text, bool immediate);
    ErrorChain* setAttributeValue(const CString& name, const CAttrValue& value, bool immediate);
    // Stores text as it stands, brace references and all: for texts from
    // outside the definitions (labels, names a user typed), which must show
    // as typed rather than be read as references.
    ErrorChain* setAttributeVerbatim(const CString& name, const CString& text, bool immediate);
    ErrorChain* setAttributes(const CAttrMap& map, bool runPending);
    ErrorChain* processPendingAttrChanges();
    ErrorChain* dispatchAttrChange(const CString& name, CAttrValue& value, bool immediate);
    ErrorChain* propagateAttrChange(const CString& name, const CAttrValue& value);
    CString resolveAttrRef(const CString& key, const CString& attrName, const CString& fallback, bool ownOnly);
    // Replaces the brace references in text, innermost and last first, at
    // most kMaxAttrRefExpansions of them (a text that expands to itself
    // stops there, logged once). replaced (when not null) tells whether any
    // reference was replaced.
    static constexpr int32_t kMaxAttrRefExpansions = 64;
    CString expandAttrRefs(const CString& attrName, const CString& text, bool* replaced = nullptr);

    // ---- typed attribute access ----
    bool getAttrBool(const char* name) const;
    int32_t getAttrInt(const char* name) const;
    double getAttrDouble(const char* name) const;
    const CString& getAttrString(const char* name) const;
    ErrorChain* storeAttrInt(const CString& name, int32_t value, bool immediate);
    ErrorChain* storeAttrDouble(const CString& name, double value, bool immediate);
    ErrorChain* storeAttrPointer(const CString& name, void* value, bool immediate);
    ErrorChain* setAttrInt(const CString& name, int32_t value, bool immediate);
    ErrorChain* setAttrDouble(const CString& name, double value, bool immediate);
    ErrorChain* setAttrPointer(const CString& name, void* value, bool immediate);

    // ---- events ----
    ErrorChain* runEvent(const CString& name);
    ErrorChain* runEventWithArgs(const CString& name, CAttrMap& args);
    void listenObject(const CString& sender, const CString& event, const CString& handlerName);
    void unlistenObject(const CString& sender, const CString& event);
    ErrorChain* notifyListeners(const CString& event, bool force);
    ErrorChain* notifyListenersWithArgs(const CString& event, CAttrMap& args, bool force);
    EventBridgeOwner findEventBridgeOwner();
    void postToEventBridge(const CString& sender, const CString& event, CAttrMap& args);

    // ---- compiled definition trees ----
    // Loads the compiled tree of that name (an embedded resource, else a
    // file) into this object. runInit false: the root's own lifecycle
    // operations are not run (a root configured by its owner).
    ErrorChain* loadXMLData(const CString& name, bool runInit);
    // Reads one node at the cursor into this object and advances past it.
    ErrorChain* readCompiledNode(CompiledCursor& cursor, CCompiledStringTable* table, bool isInPlace, bool runInit,
                                 bool skipHeader, bool skipAttrs, bool skipChildren);

    // ---- run-time templates and schemes ----
    // The template holder of that name here, in an ancestor, or in the shared root.
    CObject* findTemplate(const CString& name);
    bool templateExists(const CString& name) { return findTemplate(name) != nullptr; }
    // The "*" form of a brace reference ("source attribute"): links this
    // object's attribute attrName to the source's attribute and returns its
    // current text; empty text and no link when no usable source is found.
    CString resolveSchemeRef(const CString& attrName, const CString& reference);
    // Links this object to a scheme object and takes over all or the named
    // attributes of it ("scheme", or "scheme a b=c").
    ErrorChain* processSchemeAttribute(const CString& value, bool immediate);

    // ---- typed lookup and child creation ----
    template <class T>
    ErrorChain* findObjectByAttr(T*& out, const CString& attrName, bool isRequired);
    template <class T>
    ErrorChain* findObjectChecked(T*& out, const CString& path);
    // Creates a child by tag (from the run-time template of that name when
    // there is one, required with isTemplateRequired), checks that it is a
    // T, applies attrs, then initAttrs through its init, and initialises it
    // fully. On an error nothing is left: out is null and a child made on
    // the way is destroyed again.
    template <class T>
    ErrorChain* createChild(T*& out, const CString& tag, const CString& name, bool isTemplateRequired,
                            CAttrMap* initAttrs, const CAttrMap* attrs);

    // Fields, in record order.
    AttrHandlerMap* attrHandlers = nullptr;
    CAttrMap attributes;
    CAttrValue* pendingAttrChanges = nullptr;
    CInlineArray<CObject*> children;
    CObjectEventBridge* eventBridge = nullptr;
    EventHandlerMap* eventHandlers = nullptr;
    ObjectState state = ObjectState::kCreated;
    bool readOnly = false;
    CObjectContent* content = nullptr;
    CAttrMap* initAttrs = nullptr;
    CObject* runtimeTemplate = nullptr;
    ChildNameMap childrenByName;
    ListenedMap listened;
    CNotifyServer* notifyServer = nullptr;
    CObject* parent = nullptr;
    CObject* root = nullptr;
    int32_t instanceNumber = -1;
    CString tag;
    TemplateMap templates;
    pthread_t bridgeThread{};
    bool usesAncestorBridge = true;
    SchemeTargetMap schemeTargets;
    SchemeSourceSet schemeSources;

private:
    // Reads the body of runtimeTemplate: the root's attributes (children
    // false) or the root's children (children true).
    ErrorChain* readTemplateBody(bool children);
    // The location and message texts of typed lookups and child creation,
    // kept out of the templates.
    ErrorChain* lookupError(const char* file, int32_t line, const char* message, const CString& a1, const CString& a2,
                            const CString& a3, const CString& a4);
    const CString& attrTextForLookup(const CString& attrName);
    ErrorChain* initCreatedChild(CObject* child, CAttrMap* initAttrs, const CAttrMap* attrs);
};

// Root of the shared tree ("shared::"), null until the application makes it.
CObject* sharedTreeRoot();
void setSharedTreeRoot(CObject* root);

// ---- member templates ----

template <class T>
ErrorChain* CObject::findObjectByAttr(T*& out, const CString& attrName, bool isRequired)
{
    const CString& text = attrTextForLookup(attrName);
    if (text.isEmpty()) {
        out = nullptr;
        if (!isRequired)
            return nullptr;
        return lookupError(__FILE__, __LINE__,
                           "@daxstr_CObject_findObjectByAttr_AttrEmpty Object name attribute '%1' cannot be empty at %2.",
                           attrName, getFullName(), emptyString, emptyString);
    }
    CObject* found = findObject(text);
    if (!found)
        return lookupError(__FILE__, __LINE__,
                           "@daxstr_CObject_findObjectByAttr_FindError Name attribute '%1' refers to a non-existent "
                           "object '%2' ('%3') at %4.",
                           attrName, text, resolveObjectPath(text), getFullName());
    out = dynamic_cast<T*>(found);
    if (out)
        return nullptr;
    return lookupError(__FILE__, __LINE__,
                       "@daxstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object '%2' ('%3') "
                       "of incompatible type at %4.",
                       attrName, text, resolveObjectPath(text), getFullName());
}

template <class T>
ErrorChain* CObject::findObjectChecked(T*& out, const CString& path)
{
    CObject* found = findObject(path);
    if (!found)
        return lookupError(__FILE__, __LINE__, "@daxstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2') at %3.",
                           path, resolveObjectPath(path), getFullName(), emptyString);
    out = dynamic_cast<T*>(found);
    if (out)
        return nullptr;
    return lookupError(__FILE__, __LINE__, "@daxstr_CObject_findObjectChecked_CastError Incompatible type of object '%1' ('%2') at %3.",
                       path, resolveObjectPath(path), getFullName(), emptyString);
}

template <class T>
ErrorChain* CObject::createChild(T*& out, const CString& tag, const CString& name, bool isTemplateRequired,
                                 CAttrMap* childInitAttrs, const CAttrMap* attrs)
{
    out = nullptr;
    if (isTemplateRequired && !templateExists(tag))
        return lookupError(__FILE__, __LINE__, "@daxstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.",
                           tag, emptyString, emptyString, emptyString);
    CObject* child = nullptr;
    if (ErrorChain* e = addChild(child, tag, name, true)) {
        // A child this object refused once attached goes again.
        if (child)
            child->destroy();
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    out = dynamic_cast<T*>(child);
    if (!out) {
        if (child)
            child->destroy();
        return lookupError(__FILE__, __LINE__,
                           "@daxstr_CObject_createChild_InvalidObjectClass Object of invalid class created (child tag "
                           "'%1', child name '%2').",
                           tag, name, emptyString, emptyString);
    }
    if (ErrorChain* e = initCreatedChild(child, childInitAttrs, attrs)) {
        // A child that failed half-way would stay in the tree, never used,
        // and a caller that dropped the error would work on it as if made.
        out = nullptr;
        child->destroy();
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

} // namespace dax
