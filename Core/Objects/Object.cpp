/*
 * Implements the nodes of an object tree: their creation and teardown, lookup by path, attributes
 * and events. addChild attaches a new object, and initCreatedChild then takes it through init,
 * createTemplateChildren and initChilds, in that order. An assigned attribute is stored, handed to
 * the class's handler at once or through the pending list, and then passed on to the objects in
 * schemeTargets. Subscriptions and announcements go through the notify server that the tree shares
 * and its root owns. destroy unhooks an object from servers and schemes, destroys its children and
 * then deletes it.
 */
#include "Core/Objects/Object.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Objects/NotifyServer.h"
#include "Core/Objects/ObjectContent.h"
#include "Core/Objects/ObjectEventBridge.h"
#include "Core/Text/StringUtils.h"
#include "Core/Objects/TreeChangeCount.h"

namespace dax {

namespace {

// Paths starting with "shared::" and findTemplate's last resort lead here. While it is null,
// initChilds makes the objects it finishes read-only.
CObject* gSharedTreeRoot = nullptr;

// Marks an attribute whose class has no handler for it.
const char kNoHandlerMarker = 0;

// Up to this many children, destroy copies the child list to the stack; with 9 or more it takes a
// pool block.
constexpr int32_t kInlineChildCopies = 8;

// The range is half-open: from 2 to 3 of "a.b" gives "b". An empty or reversed range gives an
// empty string, so callers need not test for a missing segment.
CString substring(const CString& s, int32_t from, int32_t to)
{
    if (from >= to)
        return CString();
    return strConstructSubstring(s, from, to - from);
}

// The number of a name suffix, read with the number parser.
bool parseNameNumber(const CString& text, int32_t& out)
{
    bool ok = false;
    out = strToInt(text, 0, &ok);
    return ok;
}

// Splits "base#number" at its first "#". hasSuffix tells whether a "#" was there.
void splitName(const CString& name, CString& base, CString& suffix, bool& hasSuffix)
{
    // The first "#" counts: "ok#2#3" splits into "ok" and "2#3". "ok#" gives an empty suffix with
    // hasSuffix set, which findChildByName tells apart from plain "ok".
    int32_t hash = strFindChar(name, '#');
    hasSuffix = hash >= 0;
    if (!hasSuffix) {
        base = name;
        suffix = CString();
        return;
    }
    base = substring(name, 0, hash);
    suffix = substring(name, hash + 1, name.length());
}

CString joinFullName(const CString& parentFullName, const CString& rest)
{
    // Without a parent name no dot is put in front, so the children of an unnamed root have full
    // names such as "main", not ".main".
    if (parentFullName.isEmpty())
        return rest;
    return parentFullName + "." + rest;
}

// The rightmost node holds the highest number; an empty map gives null.
ChildNumberMap::Node* lastNode(const ChildNumberMap& map)
{
    ChildNumberMap::Node* n = map.root();
    while (n && n->right)
        n = static_cast<ChildNumberMap::Node*>(n->right);
    return n;
}

// Valid only once dispatchAttrChange has cached a real handler in the value; the address of
// kNoHandlerMarker must not be called.
AttrHandler handlerOf(const CAttrValue& v)
{
    return reinterpret_cast<AttrHandler>(const_cast<void*>(v.cachedHandler));
}

} // namespace

CObject* sharedTreeRoot()
{
    return gSharedTreeRoot;
}

void setSharedTreeRoot(CObject* root)
{
    gSharedTreeRoot = root;
    noteTreeChange();
}

// ---------------------------------------------------------------- lifecycle

CObject::CObject() = default;

CObject::~CObject()
{
    // An answer kept for a path must not outlive the object it names, even
    // where an override of removeChild left the name map alone.
    noteTreeChange();
    // Only an object without a parent deletes the server; the others borrow the pointer.
    // removeChild leaves the child's parent pointer set, and that is what keeps a detached child
    // from deleting the server here.
    if (!parent && notifyServer)
        delete notifyServer;
    notifyServer = nullptr;
    delete content;
    content = nullptr;
    // The maps, the children's block and the attributes free themselves.
}

// First of the three start-up steps. Handlers of attributes set from initAttrs do not run yet;
// they stay on the pending list until createTemplateChildren.
ErrorChain* CObject::init()
{
    if (runtimeTemplate)
        if (ErrorChain* e = readTemplateBody(false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Applied after the first pass over the template, so where both set an attribute the value
    // given by the creator stands.
    if (initAttrs) {
        if (ErrorChain* e = setAttributes(*initAttrs, false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    state = ObjectState::kInitialised;
    return nullptr;
}

ErrorChain* CObject::createTemplateChildren()
{
    // Handlers deferred during init run before the second template pass, so the object has reacted
    // to its attributes by the time that pass reads the template again.
    if (ErrorChain* e = processPendingAttrChanges())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    state = ObjectState::kTemplateChildrenCreated;
    if (runtimeTemplate)
        if (ErrorChain* e = readTemplateBody(true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CObject::initChilds()
{
    // Objects initialised before the shared tree exists are the shared tree's
    // own start-up objects; later ones stay writable.
    if (!gSharedTreeRoot)
        readOnly = true;
    state = ObjectState::kChildrenInitialised;
    return nullptr;
}

ErrorChain* CObject::onChildAdded(CObject*)
{
    return nullptr;
}

void CObject::removeChild(CObject* child)
{
    noteTreeChange();
    // Children go last-first on destruction, so search from the end.
    for (int32_t i = children.count - 1; i >= 0; --i) {
        // The later children move down one place, which keeps the creation order that destroy
        // relies on.
        if (children[i] != child)
            continue;
        for (int32_t j = i + 1; j < children.count; ++j)
            children[j - 1] = children[j];
        --children.count;
        break;
    }
    // The map keys are worked out again from the name by the rules addChild used: "ok#2" is found
    // under base "ok" and number 2, and "ok" under number 0.
    CString shortName = child->getShortName(), base, suffix;
    bool hasSuffix;
    splitName(shortName, base, suffix, hasSuffix);
    int32_t number = 0;
    if (hasSuffix && !parseNameNumber(suffix, number))
        number = 0;
    if (ChildNameMap::Node* byName = childrenByName.find(base)) {
        ChildNumberMap::Node* n = byName->value.find(number);
        // The slot is emptied only if it really holds this child, so a name that leads to another
        // object leaves that one registered.
        if (n && n->value == child) {
            byName->value.remove(n);
            // Bases without children are dropped, so that the name map does not collect empty
            // entries.
            if (byName->value.isEmpty())
                childrenByName.remove(byName);
        }
    }
    // findTemplate searches this map by name and must not return a holder that is being destroyed.
    if (child->content)
        templates.erase(shortName);
}

// Cuts the links that others hold to this object before it goes away. The maps are empty
// afterwards, so a second call does nothing.
void CObject::uninit()
{
    for (ListenedMap::Node* s = listened.first(); s; s = ListenedMap::next(s)) {
        if (notifyServer)
            for (ListenedEventMap::Node* e = s->value.first(); e; e = ListenedEventMap::next(e))
                notifyServer->removeListener(this, s->key, e->key);
        s->value.clear();
    }
    listened.clear();
    // Scheme links are kept on both sides as bare pointers, so this object is erased from the
    // other side's map before its own is cleared. Leaving out one direction would leave a dangling
    // key for propagateAttrChange or a later uninit.
    for (SchemeSourceSet::Node* s = schemeSources.first(); s; s = SchemeSourceSet::next(s))
        s->key->schemeTargets.erase(this);
    schemeSources.clear();
    for (SchemeTargetMap::Node* t = schemeTargets.first(); t; t = SchemeTargetMap::next(t))
        t->key->schemeSources.erase(this);
    schemeTargets.clear();
}

void CObject::detachFromParent()
{
    if (parent)
        parent->removeChild(this);
}

// The receiving end of propagateAttrChange. The value is set with immediate handling, and since
// setAttributeValue propagates in turn, it goes on to this object's own scheme targets.
ErrorChain* CObject::assignAttribute(CObject*, const CString& name, const CAttrValue& value)
{
    return setAttributeValue(name, value, true);
}

ErrorChain* CObject::onReleaseChildBridged(CAttrMap& args)
{
    // releaseViaBridge puts the full name of the object to release here. Without it the path is
    // empty, findObject gives null and nothing is destroyed.
    CAttrValue* sender = attrMapFind(args, "sender");
    CString path = sender ? sender->getText() : CString();
    CObject* target = findObject(path);
    // Only a strict descendant may be released this way: the request names
    // its object by text, and a name that resolves to this object or one of
    // its ancestors would destroy the tree under the running handler.
    bool isDescendant = false;
    // Starting at the target's parent leaves out the target itself, so this object does not count
    // as its own descendant. A null target skips the loop and leaves isDescendant false.
    for (CObject* o = target ? target->parent : nullptr; o; o = o->parent)
        if (o == this) {
            isDescendant = true;
            break;
        }
    if (isDescendant)
        target->destroy();
    return nullptr;
}

void CObject::initClassInfo(CClassInfo& info)
{
    // The name must stay the same as the one releaseViaBridge posts, or the request would find no
    // handler.
    classInfoSetEventWithArgs(info, "release-child-bridged", DAX_EVENT_ARGS_THUNK(CObject, onReleaseChildBridged));
}

// ---------------------------------------------------------------- the tree

void CObject::setupAsTreeRoot(CNotifyServer* server)
{
    noteTreeChange();
    parent = nullptr;
    root = this;
    initAttrs = nullptr;
    runtimeTemplate = nullptr;
    attrHandlers = &baseClassInfo().attrMap;
    eventHandlers = &baseClassInfo().eventMap;
    pendingAttrChanges = nullptr;
    setNotifyServer(server);
}

void CObject::setNotifyServer(CNotifyServer* server)
{
    notifyServer = server;
    // Numbers are drawn in order from the server, so the first object to draw from a new server,
    // normally the root, gets 0. -1 marks an object without a server.
    instanceNumber = server ? server->drawInstanceNumber() : -1;
}

int32_t CObject::getNotifyServerId() const
{
    return notifyServer ? notifyServer->id : 0;
}

// Creates a child, wires it to the tree and gives it a unique name, but does not initialise it;
// initCreatedChild does that. out is set before onChildAdded runs, so if that step fails the
// caller gets an error together with a child that is already attached.
ErrorChain* CObject::addChild(CObject*& out, const CString& childTag, const CString& name, bool useTemplates)
{
    if (readOnly)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CObject_addChild_ReadOnly Error adding child to read-only object.");

    CObject* holder = useTemplates ? findTemplate(childTag) : nullptr;
    // With a template the class comes from its content: if tag "my-button" finds a holder whose
    // content is named "button", the creator of "button" is used and the child's tag becomes
    // "button". A holder without content gives an empty class tag.
    CString classTag = holder ? (holder->content ? holder->content->name : CString()) : childTag;
    const CreatorEntry* entry = findCreator(classTag);
    CObject* child = nullptr;
    CClassInfo* info = &baseClassInfo();
    CString finalTag = childTag;
    if (entry) {
        child = entry->creator();
        info = entry->classInfo;
        finalTag = classTag;
    } else {
        child = new CObject();
        // Tags without a creator become plain CObjects and are logged, since that may be a
        // misspelt tag; for these two a plain object is the normal case.
        if (!strEqualsCStr(classTag, "template") && !strEqualsCStr(classTag, "content"))
            writeObjectLogLine(getFullName(), "Creating CObject '%s' (tag '%s')", strConstructNarrowed(name).c_str(),
                               strConstructNarrowed(classTag).c_str());
    }
    // A creator that could not get memory: report it rather than attach a
    // null object to the tree.
    if (!child)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CObject_addChild_NoObject Unable to create object '%1' (tag '%2').", name,
                           classTag);

    noteTreeChange();
    child->attrHandlers = &info->attrMap;
    child->eventHandlers = &info->eventMap;
    child->parent = this;
    child->notifyServer = notifyServer;
    child->instanceNumber = notifyServer ? notifyServer->drawInstanceNumber() : -1;
    child->root = root;
    child->tag = finalTag;
    // The template is just remembered here; init and createTemplateChildren read its body later.
    child->runtimeTemplate = holder;
    child->initAttrs = nullptr;
    child->pendingAttrChanges = nullptr;
    out = child;

    CString base, suffix;
    bool hasSuffix;
    splitName(name, base, suffix, hasSuffix);
    int32_t number = 0;
    if (hasSuffix && !parseNameNumber(suffix, number))
        number = 0;
    ChildNumberMap& numbers = childrenByName.findOrInsert(base)->value;
    // A taken number is replaced by the highest one plus 1. With "ok" (0) and "ok#5" present,
    // another "ok" becomes "ok#6"; gaps are not filled, so the newest such child is also the one
    // that "ok#" finds.
    if (numbers.find(number))
        number = lastNode(numbers)->key + 1;
    numbers.findOrInsert(number)->value = child;

    // Number 0 is written without a suffix, so a free "ok#0" is stored under the name "ok". An
    // unreadable suffix counts as 0 as well.
    CString shortName = number == 0 ? base : base + "#" + strConstructFromInt(number);
    CAttrValue& fullName = attrMapFindOrInsertCStr(child->attributes, "full-name");
    fullName.setFromText(joinFullName(getFullName(), shortName));
    // A name that reads as a number is stored as one; make its text form now,
    // so that later reads (also from announcing threads) only read.
    fullName.getText();

    children.append(child);
    if (ErrorChain* e = onChildAdded(child))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CObject::destroy()
{
    noteTreeChange();
    // Listeners and scheme links go first, so that the destruction of the children does not reach
    // this object through them.
    uninit();
    // Children detach themselves from this object while they are destroyed,
    // so work on a copy of the list.
    CObject* inlineCopies[kInlineChildCopies];
    int32_t n = children.count;
    CObject** copies = n <= kInlineChildCopies ? inlineCopies : static_cast<CObject**>(poolAlloc(sizeof(CObject*) * n));
    for (int32_t i = 0; i < n; ++i)
        copies[i] = children[i];
    // Last to first: younger children go before the older ones they may depend on, and
    // removeChild, which searches from the end, finds each at once.
    for (int32_t i = n - 1; i >= 0; --i)
        copies[i]->destroy();
    if (copies != inlineCopies)
        freePoolBlock(copies);
    detachFromParent();
    // The object is gone after this line; neither this method nor a caller may use it any more.
    delete this;
}

void CObject::releaseViaBridge()
{
    // A root has no parent to carry out the request, so nothing is posted for it.
    if (!parent)
        return;
    CAttrMap args;
    // The parent is the listener, so its bridge delivers the event and onReleaseChildBridged does
    // the destroying. If no bridge serves the parent, postToEventBridge drops the request.
    parent->postToEventBridge(getFullName(), "release-child-bridged", args);
}

// ---------------------------------------------------------------- names and paths

const CString& CObject::getFullName() const
{
    return getAttrString("full-name");
}

CString CObject::getShortName() const
{
    const CString& full = getFullName();
    int32_t dot = strFindLastChar(full, '.');
    // "main.ok#2" gives "ok#2"; a name without a dot is returned whole.
    return dot < 0 ? full : substring(full, dot + 1, full.length());
}

CString CObject::getShortBaseName() const
{
    CString base, suffix;
    bool hasSuffix = false;
    splitName(getShortName(), base, suffix, hasSuffix);
    return base;
}

CObject* CObject::findChildByName(const CString& name) const
{
    // Most names carry no number: they are looked up as they stand.
    if (strFindChar(name, '#') < 0) {
        ChildNameMap::Node* byName = childrenByName.find(name);
        // A name without a number leads to the child with the lowest one, so with "ok#1" and
        // "ok#4" present, "ok" finds "ok#1".
        return byName && !byName->value.isEmpty() ? byName->value.first()->value : nullptr;
    }
    CString base, suffix;
    bool hasSuffix;
    splitName(name, base, suffix, hasSuffix);
    ChildNameMap::Node* byName = childrenByName.find(base);
    if (!byName || byName->value.isEmpty())
        return nullptr;
    if (!hasSuffix)
        return byName->value.first()->value;
    // A bare "#" asks for the highest number: "ok#" finds "ok#4" where "ok#1" and "ok#4" exist.
    if (suffix.isEmpty())
        return lastNode(byName->value)->value;
    int32_t number;
    // An unreadable number finds nothing here, whereas addChild takes it as 0.
    if (!parseNameNumber(suffix, number))
        return nullptr;
    ChildNumberMap::Node* n = byName->value.find(number);
    return n ? n->value : nullptr;
}

// Walks a path of child names parted by "." with "^" for a step to the parent. A leading "." or
// "^" starts at this object, "shared::" at the shared root, anything else at the tree's root.
// Asked of "a.b", "^.ok" steps up to "a" and then finds "a.ok". An empty path or a missing name
// gives null.
CObject* CObject::findObject(const CString& path)
{
    const int32_t n = path.length();
    if (n == 0)
        return nullptr;
    CObject* cur;
    int32_t i = 0;
    char32_t first = path.charAt(0);
    if (first == '.' || first == '^') {
        cur = this;
    } else if (strStartsWith(path, "shared::")) {
        cur = gSharedTreeRoot;
        if (!cur)
            return nullptr;
        // The length of "shared::"; the first name starts right after it.
        i = 8;
    } else {
        cur = root ? root : this;
        if (first == '/')
            i = 1;
    }
    int32_t segStart = i;
    for (; i < n; ++i) {
        char32_t c = path.charAt(i);
        if (c != '.' && c != '^')
            continue;
        // Two separators in a row, as in "^.", enclose no name, so no child is looked up between
        // them.
        if (i > segStart) {
            cur = cur->findChildByName(substring(path, segStart, i));
            if (!cur)
                return nullptr;
        }
        segStart = i + 1;
        if (c == '^') {
            cur = cur->parent;
            // Stepping above the root gives null. A "^" at the end means the parent itself is the
            // answer.
            if (!cur || i == n - 1)
                return cur;
        }
    }
    if (n > segStart)
        cur = cur->findChildByName(substring(path, segStart, n));
    return cur;
}

// Like findObject, but gives a name even for an object that does not exist yet: the rest of the
// path is added to the last object found. If "a" exists and has no child "b", "a.b.c" still gives
// "a.b.c". Asked of "a.b", "^ok" gives "a.ok" whether or not that child exists.
CString CObject::resolveObjectPath(const CString& path)
{
    const int32_t n = path.length();
    if (n == 0)
        return CString();
    CObject* cur;
    int32_t i = 0;
    char32_t first = path.charAt(0);
    if (first == '.' || first == '^') {
        cur = this;
    } else if (strStartsWith(path, "shared::")) {
        cur = gSharedTreeRoot;
        if (!cur)
            return CString();
        i = 8;
    } else {
        cur = root ? root : this;
    }
    int32_t segStart = i;
    for (; i < n; ++i) {
        char32_t c = path.charAt(i);
        if (c == '.') {
            if (i == segStart) {
                if (i == n - 1)
                    return cur->getFullName();
                segStart = i + 1;
                continue;
            }
            CObject* child = cur->findChildByName(substring(path, segStart, i));
            if (!child)
                return joinFullName(cur->getFullName(), substring(path, segStart, n));
            cur = child;
            segStart = i + 1;
        } else if (c == '/') {
            // Unlike in findObject, a "/" restarts at the root wherever it stands in the path.
            cur = root ? root : this;
            segStart = i + 1;
        } else if (c == '^') {
            // A name right before "^" leads to its parent, which is where we stand.
            if (i > segStart)
                if (CObject* child = cur->findChildByName(substring(path, segStart, i)))
                    cur = child;
            cur = cur->parent;
            if (!cur)
                return CString();
            if (i == n - 1)
                return cur->getFullName();
            segStart = i + 1;
        }
    }
    if (segStart >= n)
        return CString();
    CString last = substring(path, segStart, n);
    if (CObject* child = cur->findChildByName(last))
        return child->getFullName();
    return joinFullName(cur->getFullName(), last);
}

CString CObject::getPathFullName(const CString& path)
{
    CObject* o = findObject(path);
    // An unresolved path gives an empty name, where resolveObjectPath would build one.
    return o ? o->getFullName() : CString();
}

// Compares names as text, without looking up any object. Each object counts as inside the empty
// path.
bool CObject::isInside(const CString& path) const
{
    if (path.isEmpty())
        return true;
    const CString& full = getFullName();
    const int32_t n = path.length();
    // The full name must be longer than the path by at least the dot, so an object is not inside
    // itself.
    if (full.length() < n + 1)
        return false;
    for (int32_t i = 0; i < n; ++i)
        if (full.charAt(i) != path.charAt(i))
            return false;
    // The dot rules out mere prefixes: "a.b" is inside "a", but "ab" is not.
    return full.charAt(n) == '.';
}

bool CObject::isAtOrInside(const CString& path) const
{
    return path.isEmpty() || getFullName() == path || isInside(path);
}

CObject* CObject::findTemplate(const CString& name)
{
    // The search starts at this object and goes upwards, so a nearer template hides one of the
    // same name further up, and the tree's own templates hide the shared ones.
    for (CObject* o = this; o; o = o->parent)
        if (TemplateMap::Node* t = o->templates.find(name))
            return t->value;
    if (gSharedTreeRoot)
        if (TemplateMap::Node* t = gSharedTreeRoot->templates.find(name))
            return t->value;
    return nullptr;
}

// ---------------------------------------------------------------- attribute assignment

ErrorChain* CObject::setAttribute(const CString& name, const CString& text, bool immediate)
{
    // A read-only object ignores the assignment and reports success, as does an empty name; the
    // caller gets no sign of it.
    if (readOnly || name.isEmpty())
        return nullptr;
    // Expansion comes before the insertion, so that a reference to the attribute's own name can
    // still reach an ancestor's value.
    CString expanded = expandAttrRefs(name, text);
    CAttrValue& value = attrMapFindOrInsertStr(attributes, name);
    value.setFromText(expanded);
    if (ErrorChain* e = dispatchAttrChange(name, value, immediate))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Scheme targets come after the object's own handler, so an error from an immediate handler
    // keeps the value from reaching them.
    if (ErrorChain* e = propagateAttrChange(name, value))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CObject::setAttributeValue(const CString& name, const CAttrValue& source, bool immediate)
{
    if (readOnly || name.isEmpty())
        return nullptr;
    // The source may be this very attribute (or live in a map that the
    // expansion changes), so take what is needed of it first.
    CAttrValue incoming;
    incoming.assignValue(source);
    // References are expanded before the attribute exists here: one that
    // names the attribute being assigned ("{original-opener}", "{?false}")
    // reads an ancestor's value when this object has none of its own yet,
    // not an empty one made for the assignment.
    bool replaced = false;
    CString expanded;
    // Other kinds, such as numbers and pointers, cannot hold references and are copied as they
    // are.
    if (incoming.kind == kAttrText)
        expanded = expandAttrRefs(name, incoming.getText(), &replaced);
    CAttrValue& value = attrMapFindOrInsertStr(attributes, name);
    // Text without references is copied with its kind; only an expanded one goes through
    // setFromText, which may store it as a number.
    if (replaced)
        value.setFromText(expanded);
    else
        value.assignValue(incoming);
    if (ErrorChain* e = dispatchAttrChange(name, value, immediate))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = propagateAttrChange(name, value))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Assigns without expanding references, so braces in the text stay as they are.
ErrorChain* CObject::setAttributeVerbatim(const CString& name, const CString& text, bool immediate)
{
    if (readOnly || name.isEmpty())
        return nullptr;
    CAttrValue& value = attrMapFindOrInsertStr(attributes, name);
    value.setText(text);
    if (ErrorChain* e = dispatchAttrChange(name, value, immediate))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = propagateAttrChange(name, value))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CObject::setAttributes(const CAttrMap& map, bool runPending)
{
    if (readOnly)
        return nullptr;
    // Handlers are deferred so that those of this map see its attributes all stored, whatever
    // order the map gives them in. On an error the attributes before the failing one stay set.
    for (CAttrMapNode* n = map.first(); n; n = CAttrMap::next(n))
        if (ErrorChain* e = setAttributeValue(n->key, n->value, false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (runPending)
        if (ErrorChain* e = processPendingAttrChanges())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CObject::processPendingAttrChanges()
{
    if (readOnly)
        return nullptr;
    // The list is taken off the object first, so attributes deferred by a running handler start a
    // new list and wait for the next call. New entries go to the front, so the attribute deferred
    // last is handled first.
    CAttrValue* v = pendingAttrChanges;
    pendingAttrChanges = nullptr;
    while (v) {
        // The link is read and the flag cleared before the handler runs, because the handler may
        // defer this same attribute again and so overwrite pendingNext.
        CAttrValue* next = v->pendingNext;
        v->flags &= uint8_t(~kAttrIsPending);
        if (ErrorChain* e = handlerOf(*v)(this, *v))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        v = next;
    }
    return nullptr;
}

ErrorChain* CObject::dispatchAttrChange(const CString& name, CAttrValue& value, bool immediate)
{
    // The handler is looked up once per attribute and kept in the value. The marker records that
    // the class has none, which a null pointer could not tell from a lookup not yet made.
    if (!(value.flags & kAttrIsHandlerKnown)) {
        AttrHandlerMap::Node* h = attrHandlers ? attrHandlers->find(name) : nullptr;
        value.cachedHandler = (h && h->value) ? reinterpret_cast<const void*>(h->value) : &kNoHandlerMarker;
        value.flags |= kAttrIsHandlerKnown;
    }
    if (value.cachedHandler == &kNoHandlerMarker)
        return nullptr;
    if (immediate) {
        if (ErrorChain* e = handlerOf(value)(this, value))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    // An attribute is listed once however often it changes: set to 1, 2 and 3 while deferred, its
    // handler runs once and sees 3.
    if (value.flags & kAttrIsPending)
        return nullptr;
    // The list links the values stored in the attribute map itself, so an attribute must not be
    // removed while it is pending.
    value.pendingNext = pendingAttrChanges;
    pendingAttrChanges = &value;
    value.flags |= kAttrIsPending;
    return nullptr;
}

ErrorChain* CObject::propagateAttrChange(const CString& name, const CAttrValue& value)
{
    for (SchemeTargetMap::Node* t = schemeTargets.first(); t; t = SchemeTargetMap::next(t)) {
        ErrorChain* e = nullptr;
        // An empty name map passes on each attribute under its own name. Otherwise only listed
        // names go through, under the target's name for them: with "fg" mapped to "color", "fg"
        // arrives as "color" and "width" is held back.
        if (t->value.isEmpty())
            e = t->key->assignAttribute(this, name, value);
        else if (SchemeNameMap::Node* m = t->value.find(name))
            e = t->key->assignAttribute(this, m->value, value);
        if (e)
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

CString CObject::resolveAttrRef(const CString& key, const CString& attrName, const CString& fallback, bool ownOnly)
{
    CObject* start = this;
    CString name = key;
    // A key starting with "/" names another object, then an attribute after a blank: "/main.bar
    // width" reads width starting at main.bar, and "/main.bar" alone reads the attribute being
    // assigned. The slash is cut off before the lookup, so "/^ width" starts at this object's
    // parent.
    if (key.length() > 0 && key.charAt(0) == '/') {
        int32_t blank = strFindChar(key, ' ');
        CString path = substring(key, 1, blank >= 0 ? blank : key.length());
        name = blank >= 0 ? substring(key, blank + 1, key.length()) : attrName;
        start = findObject(path);
        if (!start)
            return fallback;
    }
    // The nearest object that has the attribute decides, even when its text is empty; the fallback
    // serves only when none has it. With ownOnly the loop ends after the first object.
    for (CObject* o = start; o; o = ownOnly ? nullptr : o->parent)
        if (CAttrValue* v = attrMapFind(o->attributes, name))
            return v->getText();
    return fallback;
}

// Replaces references from the inside out, and scans each result again. With b holding "x",
// "{a{b}}" first becomes "{ax}" and then the value of ax.
CString CObject::expandAttrRefs(const CString& attrName, const CString& text, bool* replaced)
{
    CString s = text;
    if (replaced)
        *replaced = false;
    // A text that expands to itself (an attribute holding "{full-name}"
    // while full-name names a child "{full-name}") would go on for ever: the
    // expansions of one call are counted and stop at a bound no real
    // definition comes near.
    for (int32_t expansions = 0;; ++expansions) {
        if (expansions == kMaxAttrRefExpansions) {
            writeObjectLogLine(getFullName(), "Attribute '%s': references still unresolved after %d expansions; "
                               "the text is kept as it stands.",
                               strConstructNarrowed(attrName).c_str(), int(kMaxAttrRefExpansions));
            break;
        }
        // The last "{" cannot have another one inside it, so the reference it opens is ready to be
        // resolved.
        int32_t open = strFindLastChar(s, '{');
        if (open < 0 || open == s.length() - 1)
            break;
        int32_t close = strFindChar(s, '}', open + 1);
        if (close < 0)
            break;
        int32_t question = strFindChar(s, '?', open + 1);
        // A "?" splits off the fallback only inside the braces: "{w?10}" has "?" at 2 and "}" at
        // 5, giving the name "w" and the fallback "10". One after the "}" belongs to the text that
        // follows.
        int32_t split = (question >= 0 && question < close) ? question : close;
        CString ref = substring(s, open + 1, split);
        CString fallback = split == question ? substring(s, question + 1, close) : CString();
        CString result;
        // An empty name, as in "{}" or "{?false}", means the attribute being assigned. "@" looks
        // at the start object alone, "*" goes through the scheme, and a plain name also searches
        // the ancestors.
        if (ref.isEmpty())
            result = resolveAttrRef(attrName, attrName, fallback, false);
        else if (ref.charAt(0) == '@')
            result = resolveAttrRef(substring(ref, 1, ref.length()), attrName, fallback, true);
        else if (ref.charAt(0) == '*')
            result = resolveSchemeRef(attrName, substring(ref, 1, ref.length()));
        else
            result = resolveAttrRef(ref, attrName, fallback, false);
        strReplaceRange(s, open, close - open + 1, result);
        if (replaced)
            *replaced = true;
    }
    return s;
}

// ---------------------------------------------------------------- typed attribute access

bool CObject::getAttrBool(const char* name) const
{
    CAttrValue* v = attrMapFind(attributes, name);
    return v ? v->getBool() : false;
}

int32_t CObject::getAttrInt(const char* name) const
{
    CAttrValue* v = attrMapFind(attributes, name);
    return v ? v->getInt() : 0;
}

double CObject::getAttrDouble(const char* name) const
{
    CAttrValue* v = attrMapFind(attributes, name);
    return v ? v->getDouble() : 0.0;
}

// The reference points into the stored attribute, so a caller that may change the attribute or
// destroy the object must copy the text first. A missing attribute reads as empty text.
const CString& CObject::getAttrString(const char* name) const
{
    CAttrValue* v = attrMapFind(attributes, name);
    return v ? v->getText() : emptyString;
}

namespace {

// Stores one typed value under the name and announces the change; a
// read-only object or an empty name stores nothing.
template <typename SetValue>
ErrorChain* storeTypedAttr(CObject& obj, const CString& name, bool immediate, SetValue setValue)
{
    // As with setAttribute, a refused store counts as success. Typed values hold no references, so
    // no expansion is needed.
    if (obj.readOnly || name.isEmpty())
        return nullptr;
    CAttrValue& v = attrMapFindOrInsertStr(obj.attributes, name);
    setValue(v);
    if (ErrorChain* e = obj.dispatchAttrChange(name, v, immediate))
        return DAX_PASS_ERROR_OBJ(e, obj.getFullName());
    if (ErrorChain* e = obj.propagateAttrChange(name, v))
        return DAX_PASS_ERROR_OBJ(e, obj.getFullName());
    return nullptr;
}

} // namespace

ErrorChain* CObject::storeAttrInt(const CString& name, int32_t value, bool immediate)
{
    return storeTypedAttr(*this, name, immediate, [value](CAttrValue& v) { v.setInt(value); });
}

ErrorChain* CObject::storeAttrDouble(const CString& name, double value, bool immediate)
{
    return storeTypedAttr(*this, name, immediate, [value](CAttrValue& v) { v.setDouble(value); });
}

ErrorChain* CObject::storeAttrPointer(const CString& name, void* value, bool immediate)
{
    return storeTypedAttr(*this, name, immediate, [value](CAttrValue& v) { v.setPointer(value); });
}

ErrorChain* CObject::setAttrInt(const CString& name, int32_t value, bool immediate)
{
    if (ErrorChain* e = storeAttrInt(name, value, immediate))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CObject::setAttrDouble(const CString& name, double value, bool immediate)
{
    if (ErrorChain* e = storeAttrDouble(name, value, immediate))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CObject::setAttrPointer(const CString& name, void* value, bool immediate)
{
    if (ErrorChain* e = storeAttrPointer(name, value, immediate))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- events

ErrorChain* CObject::runEvent(const CString& name)
{
    // The handler may write into the map, but the caller gets nothing of it back.
    CAttrMap args;
    return runEventWithArgs(name, args);
}

ErrorChain* CObject::runEventWithArgs(const CString& name, CAttrMap& args)
{
    EventHandlerMap::Node* n = eventHandlers ? eventHandlers->find(name) : nullptr;
    const EventHandlerEntry* h = n ? &n->value : nullptr;
    // An entry whose function pointer for its own calling form is null counts as unknown too, so
    // the call below does not go through a null pointer.
    if (!h || (h->takesArgs ? !h->handlerWithArgs : !h->handler))
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CObject_runEvent_UnknownEvent Unknown event '%1'.", name);
    ErrorChain* e = h->takesArgs ? h->handlerWithArgs(this, args) : h->handler(this);
    if (e)
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CObject::listenObject(const CString& sender, const CString& event, const CString& handlerName)
{
    EventHandlerMap::Node* h = eventHandlers ? eventHandlers->find(handlerName) : nullptr;
    // The handler must belong to this object's class. A wrong name is only logged, because the
    // method returns no error.
    if (!h) {
        writeObjectLogLine(getFullName(), "Event handler '%s' not found in listenObject().",
                           strConstructNarrowed(handlerName).c_str());
        return;
    }
    bool inserted = false;
    ListenedEventMap::Node* e = listened.findOrInsert(sender)->value.findOrInsert(event, &inserted);
    // The first handler for a sender and event stays: a second call with another handler changes
    // nothing until unlistenObject has removed the first.
    if (!inserted)
        return;
    e->value = h->value;
    // The list in listened mirrors the server's entries, so that uninit can take back each
    // subscription.
    if (notifyServer)
        notifyServer->addListener(this, handlerName, sender, event, h->value);
}

void CObject::unlistenObject(const CString& sender, const CString& event)
{
    ListenedMap::Node* s = listened.find(sender);
    // Without such a subscription there is nothing to take back, and the server is not asked.
    if (!s || !s->value.erase(event))
        return;
    if (s->value.isEmpty())
        listened.remove(s);
    if (notifyServer)
        notifyServer->removeListener(this, sender, event);
}

ErrorChain* CObject::notifyListeners(const CString& event, bool force)
{
    CAttrMap args;
    return notifyListenersWithArgs(event, args, force);
}

ErrorChain* CObject::notifyListenersWithArgs(const CString& event, CAttrMap& args, bool force)
{
    if (!notifyServer)
        return nullptr;
    // A listener may destroy this object: the server gets a copy of the name,
    // and nothing of the object is read once the listeners have run.
    const CString sender = getFullName();
    if (ErrorChain* e = notifyServer->notify(sender, event, args, force))
        return DAX_PASS_ERROR_OBJ(e, sender);
    return nullptr;
}

EventBridgeOwner CObject::findEventBridgeOwner()
{
    // The nearest object that does not rely on an ancestor's bridge decides. Its bridge may still
    // be null, so callers test both owner and bridge.
    for (CObject* o = this; o; o = o->parent)
        if (!o->usesAncestorBridge)
            return EventBridgeOwner{o, o->eventBridge, o->bridgeThread};
    return EventBridgeOwner{};
}

void CObject::postToEventBridge(const CString& sender, const CString& event, CAttrMap& args)
{
    EventBridgeOwner owner = findEventBridgeOwner();
    if (!owner.owner || !owner.bridge)
        return;
    // Addresses the event to this object by name and number, in the same fields
    // CNotifyServer::notify fills; "listener-proc" names the handler to run.
    attrMapFindOrInsertCStr(args, "sender").setFromText(sender);
    attrMapFindOrInsertCStr(args, "listener").setFromText(getFullName());
    attrMapFindOrInsertCStr(args, "listener-id").setInt(instanceNumber);
    attrMapFindOrInsertCStr(args, "listener-proc").setFromText(event);
    // The method returns no error to its caller, so a failed post is logged and its chain freed
    // here.
    logAndFree(owner.bridge->postEvent(args));
}

// ---------------------------------------------------------------- typed lookup helpers

ErrorChain* CObject::lookupError(const char* file, int32_t line, const char* message, const CString& a1,
                                 const CString& a2, const CString& a3, const CString& a4)
{
    return createError(nullptr, file, line, getFullName(), message, a1, a2, a3, a4);
}

const CString& CObject::attrTextForLookup(const CString& attrName)
{
    CAttrValue* v = attrMapFind(attributes, attrName);
    return v ? v->getText() : emptyString;
}

// Takes a child fresh from addChild through its start-up steps and stops at the first error,
// leaving the child attached. attrs are stored before init and childInitAttrs during it, so where
// both name an attribute, the value from childInitAttrs stands.
ErrorChain* CObject::initCreatedChild(CObject* child, CAttrMap* childInitAttrs, const CAttrMap* attrs)
{
    child->initAttrs = childInitAttrs;
    if (attrs)
        if (ErrorChain* e = child->setAttributes(*attrs, false)) {
            child->initAttrs = nullptr;
            return DAX_PASS_ERROR(e);
        }
    // The caller's map may live on its stack: the child must not keep it
    // once init has applied it.
    ErrorChain* e = child->init();
    // Cleared before the error is looked at, so that the pointer is gone on the failing path as
    // well.
    child->initAttrs = nullptr;
    if (e)
        return DAX_PASS_ERROR(e);
    // The order matters: this step runs the handlers deferred during init and builds the
    // template's children, and initChilds may then make the object read-only, after which
    // attributes and children can no longer be added.
    DAX_TRY(child->createTemplateChildren());
    DAX_TRY(child->initChilds());
    return nullptr;
}

} // namespace dax
