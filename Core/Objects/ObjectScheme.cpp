// Schemes: an attribute (or a whole object) takes its value from another
// object's attribute and stays bound to it; later changes of the source
// reach the target through CObject::propagateAttrChange.
#include "Core/Objects/Object.h"

#include "Core/Text/StringList.h"

namespace dax {

namespace {

// The words of a text, split at blanks, empty parts dropped.
void splitWords(const CString& text, CStringList& words)
{
    strSplit(text, words, U' ', true, true);
}

// The source a scheme word names: "/path" is an object path ("/ui.style"
// from the tree root, "/^" the parent); any other word is a child name,
// searched here and in each ancestor, nearest first, the child with the
// smallest number taken.
CObject* findSchemeSource(CObject* self, const CString& word)
{
    if (word.length() > 0 && word.charAt(0) == U'/')
        return self->findObject(strConstructSubstring(word, 1, word.length() - 1));
    for (CObject* o = self; o; o = o->parent) {
        ChildNameMap::Node* byName = o->childrenByName.find(word);
        if (byName && !byName->value.isEmpty())
            return byName->value.first()->value;
    }
    return nullptr;
}

// Splits "a=b" into a and b; a plain "a" maps to itself.
void splitPair(const CString& word, CString& from, CString& to)
{
    CStringList parts;
    strSplit(word, parts, U'=', false, true);
    from = parts.count() > 0 ? parts[0] : CString();
    to = parts.count() > 1 ? parts[1] : from;
}

} // namespace

CString CObject::resolveSchemeRef(const CString& attrName, const CString& reference)
{
    CStringList words;
    splitWords(reference, words);
    if (words.count() < 2)
        return CString();
    CObject* source = findSchemeSource(this, words[0]);
    if (!source || source->readOnly || source == this)
        return CString();
    source->schemeTargets.findOrInsert(this)->value.findOrInsert(words[1])->value = attrName;
    schemeSources.findOrInsert(source);
    if (strEqualsCStr(words[1], "scheme"))
        return CString();
    CAttrValue* value = attrMapFind(source->attributes, words[1]);
    return value ? value->getText() : CString();
}

ErrorChain* CObject::processSchemeAttribute(const CString& value, bool immediate)
{
    CStringList words;
    splitWords(value, words);
    if (words.count() == 0)
        return nullptr;
    CObject* scheme = findSchemeSource(this, words[0]);
    if (!scheme)
        return nullptr;
    if (scheme->readOnly)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CObject_processSchemeAttribute_ReadOnlyScheme Attaching to read-only scheme '%1' "
                           "is an error.",
                           words[0]);
    if (scheme == this)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CObject_processSchemeAttribute_CircularSchemeRef Circular scheme '%1' reference.",
                           words[0]);
    SchemeNameMap& map = scheme->schemeTargets.findOrInsert(this)->value;
    // Linked from both sides at once: a failure below leaves the link in
    // place, and uninit can only remove a link that both sides know.
    schemeSources.findOrInsert(scheme);
    if (words.count() == 1) {
        // Every attribute under its own name; the empty map passes every
        // later change on too. Walk a snapshot of the names: assigning may
        // run handlers that touch the scheme object.
        CStringList names;
        for (CAttrMapNode* n = scheme->attributes.first(); n; n = CAttrMap::next(n))
            strListAdd(names, n->key);
        for (int32_t i = 0; i < names.count(); ++i) {
            // The name of an object is its own: taking the scheme's would
            // give this object another object's path.
            if (strEqualsCStr(names[i], "full-name"))
                continue;
            if (CAttrValue* v = attrMapFind(scheme->attributes, names[i]))
                if (ErrorChain* e = setAttributeValue(names[i], *v, immediate))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
    } else {
        for (int32_t i = 1; i < words.count(); ++i) {
            CString from, to;
            splitPair(words[i], from, to);
            map.findOrInsert(from)->value = to;
            if (strEqualsCStr(from, "scheme"))
                continue;
            if (CAttrValue* v = attrMapFind(scheme->attributes, from))
                if (ErrorChain* e = setAttributeValue(to, *v, immediate))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
    }
    return nullptr;
}

} // namespace dax
