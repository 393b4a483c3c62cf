/*
 * Keeps each list as an array of pointers to separately allocated strings that the list owns, and
 * splits, joins and compares such lists. Adding allocates a record and appends its pointer;
 * shrinking, clearing and assigning go through one helper that frees from the end, while the array
 * stays for reuse. Key=value text is split twice, into parts and then into pieces, to fill a map.
 * The key order compares a stored key with a C string directly, without a temporary string.
 */
#include "Core/Text/StringList.h"

#include <cstring>

namespace dax {

namespace {

CString& addRecord(CStringList& list, CString* record) {
    list.items.append(record);
    return *record;
}

// Grows the capacity by the list rule until it holds n entries.
void growFor(CStringList& list, int32_t n) {
    int32_t capacity = list.items.capacity;
    while (capacity < n) capacity = inlineArrayGrownCapacity(capacity);
    if (capacity != list.items.capacity) list.items.resize(capacity);
}

void freeFrom(CStringList& list, int32_t n) {
    for (int32_t i = list.items.count - 1; i >= n; --i) delete list.items[i];
    list.items.count = n < 0 ? 0 : n;
}

} // namespace

// ---- CStringList -----------------------------------------------------------

CStringList::CStringList(const CStringList& src) { strListAssign(*this, src); }

CStringList& CStringList::operator=(const CStringList& src) {
    strListAssign(*this, src);
    return *this;
}

CStringList& CStringList::operator=(CStringList&& src) noexcept {
    // The old strings are freed before the pointers to them are overwritten. A move onto itself
    // must do nothing, or the list would lose its own strings.
    if (this != &src) {
        strListClear(*this);
        items = std::move(src.items);
    }
    return *this;
}

CStringList::~CStringList() { strListClear(*this); }

CString& strListAdd(CStringList& list, const CString& s) { return addRecord(list, new CString(s)); }

CString& strListAddCStr(CStringList& list, const char* text) { return addRecord(list, new CString(text)); }

CString& strListAddNew(CStringList& list) { return addRecord(list, new CString()); }

void strListResize(CStringList& list, int32_t n) {
    if (n > list.items.count) {
        growFor(list, n);
        while (list.items.count < n) list.items.append(new CString());
    } else {
        freeFrom(list, n);
    }
}

void strListReserve(CStringList& list, int32_t capacity) { list.items.resize(capacity); }

void strListClear(CStringList& list) { freeFrom(list, 0); }

void strListAssign(CStringList& dst, const CStringList& src) {
    // Assigning a list to itself would free the source strings before they are copied.
    if (&dst == &src) return;
    strListClear(dst);
    growFor(dst, src.count());
    for (int32_t i = 0; i < src.count(); ++i) strListAdd(dst, src[i]);
}

void strListDestroy(CStringList& list) {
    strListClear(list);
    list.items = CInlineArray<CString*>();
}

void strSplit(const CString& src, CStringList& list, char32_t separator, bool skipEmpty, bool clearFirst) {
    // With clearFirst set, src must not be a string of this list: it would be freed before it is
    // read.
    if (clearFirst) strListClear(list);
    const int32_t length = src.length();
    // 8-bit text cannot hold a code point above 255, so such a separator is not searched for and
    // the text stays one piece.
    const bool findable = src.isWide() || separator <= 0xFF;
    int32_t pos = 0;
    for (;;) {
        int32_t found = -1;
        if (findable) {
            for (int32_t i = pos; i < length; ++i)
                if (src.charAt(i) == separator) { found = i; break; }
        }
        if (found < 0) {
            // The rest after the last separator: "a;" gives "a" and, unless empties are skipped,
            // an empty string. An empty src adds nothing.
            if (pos < length) strListAdd(list, strConstructSubstring(src, pos, -1));
            else if (pos > 0 && !skipEmpty) strListAddNew(list);
            return;
        }
        if (found > pos) strListAdd(list, strConstructSubstring(src, pos, found - pos));
        else if (!skipEmpty) strListAddNew(list);
        pos = found + 1;
    }
}

void strListJoin(CString& dst, const CStringList& list, const char* separator) {
    // dst is emptied first, so it must not be one of the list's strings.
    strSetLength(dst, 0, false);
    const int32_t n = list.count();
    for (int32_t i = 0; i < n; ++i) {
        strAppend(dst, list[i]);
        if (i + 1 < n && separator) dst += separator;
    }
}

// ---- String-keyed trees ----------------------------------------------------

int32_t StringKeyOrder::operator()(const CString& stored, const char* wanted) const {
    if (!wanted) wanted = "";
    if (!stored.isWide()) {
        const int c = std::strcmp(stored.c_str(), wanted);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const char32_t* p = stored.chars32();
    const auto* q = reinterpret_cast<const uint8_t*>(wanted);
    // The stored 0 or the first difference ends the loop, so neither pointer runs past its
    // terminator.
    while (*p && *p == char32_t(*q)) { ++p; ++q; }
    if (*p == char32_t(*q)) return 0;
    return *p < char32_t(*q) ? -1 : 1;
}

void parseKeyValueList(CStringMap& map, const char* text) {
    map.clear();
    if (!text) return;
    CStringList parts;
    strSplit(CString(text), parts, ';', true, false);
    CStringList pieces;
    for (int32_t i = 0; i < parts.count(); ++i) {
        strSplit(parts[i], pieces, '=', false, true);
        if (pieces.count() == 0) continue;
        CString& value = map.findOrInsert(pieces[0])->value;
        // A part without "=" must reset the value, because the key may be a repeated one: "a=1;a"
        // leaves a empty.
        if (pieces.count() > 1) strAssign(value, pieces[1]);
        else strSetLength(value, 0, false);
    }
}

bool strListEquals(const CStringList& a, const CStringList& b) {
    if (a.count() != b.count())
        return false;
    for (int32_t i = 0; i < a.count(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

} // namespace dax
