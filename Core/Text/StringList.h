#pragma once
// Containers of framework strings: CStringList, an ordered list of owned
// strings, and the string-keyed maps and sets on the red-black tree.
#include <cstdint>

#include "Core/Memory/InlineArray.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/String.h"

namespace dax {

// A list of pooled CString records that the list owns; 8 pointer slots inline.
class CStringList {
public:
    CStringList() = default;
    CStringList(const CStringList& src);              // strListAssign
    CStringList& operator=(const CStringList& src);   // strListAssign
    CStringList(CStringList&&) noexcept = default;
    CStringList& operator=(CStringList&& src) noexcept;
    ~CStringList();

    int32_t count() const noexcept { return items.count; }
    int32_t capacity() const noexcept { return items.capacity; }
    CString& operator[](int32_t i) noexcept { return *items[i]; }
    const CString& operator[](int32_t i) const noexcept { return *items[i]; }

    CInlineArray<CString*> items;
};

CString& strListAdd(CStringList& list, const CString& s);
CString& strListAddCStr(CStringList& list, const char* text);
CString& strListAddNew(CStringList& list);
// Sets the count to n: appends empty strings or frees those from the end.
void strListResize(CStringList& list, int32_t n);
// Sets the capacity of the pointer array.
void strListReserve(CStringList& list, int32_t capacity);
// Frees every string (last first); the pointer array stays.
void strListClear(CStringList& list);
void strListAssign(CStringList& dst, const CStringList& src);
// Frees every string and a separate pointer array; the list is then empty.
void strListDestroy(CStringList& list);
// Appends the pieces of src between separator characters (a code point).
void strSplit(const CString& src, CStringList& list, char32_t separator, bool skipEmpty, bool clearFirst);
// dst = the strings joined by separator (dst keeps its storage width).
void strListJoin(CString& dst, const CStringList& list, const char* separator);
// Same count and the same strings in the same order.
bool strListEquals(const CStringList& a, const CStringList& b);

// Key order of every string-keyed tree: strCompare; a C-string key is compared
// with each stored key by its width, the bytes taken as code points 0..255.
struct StringKeyOrder {
    int32_t operator()(const CString& stored, const CString& wanted) const { return strCompare(stored, wanted); }
    int32_t operator()(const CString& stored, const char* wanted) const;
};

using CStringMap = CRBTree<CString, CString, StringKeyOrder>;
using CStringSet = CRBTree<CString, RBNoValue, StringKeyOrder>;
// String key with a plain value the caller owns (up to 16 bytes, or a record
// that owns no memory).
template <typename V>
using CStringKeyMap = CRBTree<CString, V, StringKeyOrder>;
using CStringIntMap = CStringKeyMap<int32_t>;
using CIntStringMap = CRBTree<int32_t, CString>;
// 64-bit key (a thread identity), ordered as a signed value.
using CPtrStringMap = CRBTree<int64_t, CString>;

inline CStringMap::Node* strStrMapFindOrInsert(CStringMap& map, const CString& key) { return map.findOrInsert(key); }
inline CStringMap::Node* strMapFindOrInsertCStr(CStringMap& map, const char* text) { return map.findOrInsert(text); }
inline CStringSet::Node* strSetFindOrInsert(CStringSet& set, const CString& key) { return set.findOrInsert(key); }
template <typename V>
typename CStringKeyMap<V>::Node* strMapFindOrInsert(CStringKeyMap<V>& map, const CString& key) {
    return map.findOrInsert(key);
}
inline CStringIntMap::Node* strIntMapFindOrInsertCStr(CStringIntMap& map, const char* text) {
    return map.findOrInsert(text);
}
inline CIntStringMap::Node* intStrMapFindOrInsert(CIntStringMap& map, int32_t key) { return map.findOrInsert(key); }

// Deep copy of a subtree with the same shape and colours.
inline CStringMap::Node* stringMapCopyNodes(const CStringMap::Node* node, RBNodeBase* parent) {
    return CStringMap::copyNodes(node, parent);
}
inline void strStrMapDestroyNodes(CStringMap::Node* node) { CStringMap::destroyNodes(node); }
inline void intStrMapDestroyNodes(CIntStringMap::Node* node) { CIntStringMap::destroyNodes(node); }
inline void ptrStrMapDestroyNodes(CPtrStringMap::Node* node) { CPtrStringMap::destroyNodes(node); }
template <typename V>
void strKeyMapDestroyNodes(typename CStringKeyMap<V>::Node* node) { CStringKeyMap<V>::destroyNodes(node); }

// map = the pairs of text "key=value;key=value" (empty parts skipped, a later
// key overwrites, a part without "=" maps to the empty string).
void parseKeyValueList(CStringMap& map, const char* text);

} // namespace dax
