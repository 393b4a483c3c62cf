/*
 * Reads compiled definition data: a string table followed by a tree of nodes that name their
 * strings by index. loadXMLData opens the resource, reads the table in place or as a copy, and
 * hands a cursor to readCompiledNode, which sets attributes, runs init and creates children
 * recursively. A content node's body is stored unread, and readTemplateBody later runs it through
 * the same node reader. The cursor is shared by the whole recursion, so a node must consume
 * exactly its own bytes, and lengths are checked before the cursor moves.
 */
#include "Core/Objects/CompiledStringTable.h"

#include "Core/Memory/ByteOrder.h"
#include "Core/Streams/InputStream.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Objects/Object.h"
#include "Core/Objects/ObjectContent.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/App/Startup.h"
#include "Core/Text/StringUtils.h"
#include "Platform/Clock.h"

#include <cstring>

namespace dax {

namespace {

ErrorChain* truncatedError(const CString& objectName)
{
    return createError(nullptr, __FILE__, __LINE__, objectName,
                       "@daxstr_CObject_readCompiledNode_Truncated Compiled definition data ends inside a node.");
}

// The cursor has n more bytes to read.
inline bool has(const CompiledCursor& c, int64_t n)
{
    // Comparing the remaining length avoids forming a pointer past the end, and the 64-bit n keeps
    // a large claimed size from wrapping.
    return c.end - c.pos >= n;
}

// Reads a u16 string index at the cursor and looks it up.
ErrorChain* readString(CompiledCursor& c, const CCompiledStringTable* table, const CString*& out,
                       const CString& objectName)
{
    if (!has(c, 2))
        return truncatedError(objectName);
    uint16_t index = loadU16LE(c.pos);
    c.pos += 2;
    // The string returned is a pointer into the table, so it stays usable while the table is alive
    // and not read again.
    if (ErrorChain* e = table->lookup(index, out))
        return DAX_PASS_ERROR_OBJ(e, objectName);
    return nullptr;
}

bool isSkippedValue(const CString& value)
{
    return value.isEmpty() || strEqualsCStr(value, "false");
}

} // namespace

// ---------------------------------------------------------------- string table

CCompiledStringTable::~CCompiledStringTable()
{
    freeOwnedCopy();
}

void CCompiledStringTable::freeOwnedCopy()
{
    // In-place data belongs to the resource and must not be freed. The test uses the flag of the
    // data held now, so callers change isInPlace after this call.
    if (!isInPlace && data)
        freePoolBlock(const_cast<uint8_t*>(data));
    data = nullptr;
}

void CCompiledStringTable::release()
{
    // The caller gives up its reference and must not touch the table afterwards, as this may have
    // deleted it.
    if (--refCount <= 0)
        delete this;
}

ErrorChain* CCompiledStringTable::lookup(uint32_t index, const CString*& out) const
{
    if (index >= uint32_t(strings.count()))
        return DAX_NEW_ERROR("@daxstr_CCompiledStringTable_lookup_BadIndex String index %1 is out of range (%2 strings).",
                             strConstructFromInt(int32_t(index)), strConstructFromInt(strings.count()));
    out = &strings[int32_t(index)];
    return nullptr;
}

ErrorChain* CCompiledStringTable::read(CInputStream& stream)
{
    uint8_t head[8];
    // The header is two little-endian 32-bit numbers: the string count, then the size in bytes of
    // the block that follows.
    DAX_TRY(stream.read(head, 4));
    DAX_TRY(stream.read(head + 4, 4));
    uint32_t n = loadU32LE(head);
    uint32_t s = loadU32LE(head + 4);
    // The size comes from outside: refuse it before taking a block for it.
    DAX_TRY(stream.checkIncomingSize(s));
    // The old block goes after the size check, so a refused size leaves the table as it was.
    freeOwnedCopy();
    isInPlace = false;
    // An empty table still gets a block of one byte.
    uint8_t* block = static_cast<uint8_t*>(poolAlloc(s ? s : 1));
    // Stored before the read, so that the destructor frees the block if the stream fails.
    data = block;
    count = 0;
    size = s;
    DAX_TRY(stream.read(block, int32_t(s)));
    count = int32_t(n > 0x7FFFFFFF ? 0x7FFFFFFF : n);
    // A count above 0x7FFFFFFF was clamped above and no longer equals n, which marks the table as
    // damaged.
    if (n != uint32_t(count))
        return DAX_NEW_ERROR("@daxstr_CCompiledStringTable_read_BadTable Damaged string table (%1 strings in %2 bytes).",
                             strConstructFromInt(int32_t(n & 0x7FFFFFFF)), strConstructFromInt(int32_t(s)));
    DAX_TRY(decodeStrings());
    return nullptr;
}

ErrorChain* CCompiledStringTable::readInPlace(const uint8_t* bytes, int64_t available)
{
    if (available < 8)
        return DAX_NEW_ERROR("@daxstr_CCompiledStringTable_read_Truncated Compiled definition data too short for its "
                             "string table.");
    uint32_t n = loadU32LE(bytes);
    uint32_t s = loadU32LE(bytes + 4);
    // The 8 header bytes are taken off first: with 108 bytes available, the block may hold up to
    // 100.
    if (int64_t(s) > available - 8)
        return DAX_NEW_ERROR("@daxstr_CCompiledStringTable_read_Truncated Compiled definition data too short for its "
                             "string table.");
    // Must come before isInPlace is set, or a block copied by an earlier read would be taken for
    // foreign memory and leak.
    freeOwnedCopy();
    isInPlace = true;
    // Points into the caller's memory, which therefore has to outlive this table.
    data = bytes + 8;
    size = s;
    if (n > 0x7FFFFFFF)
        return DAX_NEW_ERROR("@daxstr_CCompiledStringTable_read_BadTable Damaged string table (%1 strings in %2 bytes).",
                             strConstructFromInt(int32_t(n & 0x7FFFFFFF)), strConstructFromInt(int32_t(s)));
    count = int32_t(n);
    DAX_TRY(decodeStrings());
    return nullptr;
}

ErrorChain* CCompiledStringTable::decodeStrings()
{
    // The offsets alone need 4 bytes a string.
    if (uint64_t(count) * 4 > size)
        return DAX_NEW_ERROR("@daxstr_CCompiledStringTable_read_BadTable Damaged string table (%1 strings in %2 bytes).",
                             strConstructFromInt(count), strConstructFromInt(int32_t(size)));
    strListResize(strings, count);
    for (int32_t i = 0; i < count; ++i) {
        // Offsets count from the start of the block, where the offset array itself lies. Two
        // strings "ab" and "c" packed behind it have offsets 8 and 11 in a block of 13 bytes.
        uint32_t offset = loadU32LE(data + 4 * size_t(i));
        // The search for the terminator stops at the end of the block, so an unterminated last
        // string is reported instead of read past. In the example above, offset 8 finds its zero
        // at 10, which gives length 2.
        const void* nul = offset < size ? std::memchr(data + offset, 0, size - offset) : nullptr;
        if (!nul) {
            // Drops the strings decoded so far, so that lookup refuses all indexes after a
            // failure.
            strListResize(strings, 0);
            return DAX_NEW_ERROR("@daxstr_CCompiledStringTable_read_BadString String %1 of the string table is damaged.",
                                 strConstructFromInt(i));
        }
        const uint8_t* text = data + offset;
        strAssignUtf8Len(strings[i], text, int32_t(static_cast<const uint8_t*>(nul) - text));
    }
    return nullptr;
}

void strAssignUtf8(CString& s, const char* utf8)
{
    strAssignUtf8Len(s, utf8, utf8 ? int32_t(std::strlen(utf8)) : 0);
}

// ---------------------------------------------------------------- loading

ErrorChain* CObject::loadXMLData(const CString& name, bool runInit)
{
    const uint64_t start = platform::monotonicTicks();
    CResourceReader reader;
    if (ErrorChain* e = reader.open(name))
        return DAX_PASS_ERROR_OBJ(e, getFullName());

    // The table is counted because content records created below may keep it after this function
    // returns.
    CCompiledStringTable* table = new CCompiledStringTable();
    ByteBuffer nodes;
    CompiledCursor cursor;
    bool isInPlace = false;
    // Errors are collected here rather than returned at once, so that the table's release below is
    // reached on each path.
    ErrorChain* error = nullptr;
    if (const uint8_t* memory = reader.getMemoryPointer()) {
        // An embedded resource: strings and template bodies are used where
        // they lie, for as long as the process runs.
        int64_t position = 0, size = 0;
        error = reader.getPosition(position);
        if (!error)
            error = reader.getSize(size);
        if (!error)
            error = table->readInPlace(memory, size - position);
        if (!error) {
            isInPlace = true;
            // Nodes start behind the 8 header bytes and the string block: a block of 100 bytes
            // puts the first node at memory + 108.
            cursor = CompiledCursor{memory + 8 + table->size, memory + (size - position), 0};
        }
    } else {
        int64_t position = 0, size = 0;
        error = table->read(reader);
        if (!error)
            error = reader.getPosition(position);
        if (!error)
            error = reader.getSize(size);
        // The rest of the stream is read with a 32-bit length, and position > size would turn the
        // difference negative.
        if (!error && (position >= 0x80000000ll || size >= 0x80000000ll || position > size))
            error = DAX_NEW_ERROR("@daxstr_CObject_loadXMLData_TooLarge Definition data '%1' is too large.", name);
        if (!error) {
            byteBufAllocate(nodes, uint32_t(size - position));
            error = reader.read(nodes.data, int32_t(size - position));
            cursor = CompiledCursor{nodes.data, nodes.data + nodes.size, 0};
        }
    }
    // The root carries a tag and a name of its own that no parent has read, hence skipHeader; this
    // object already exists and ignores them.
    if (!error)
        error = readCompiledNode(cursor, table, isInPlace, runInit, true, false, false);
    // Gives up this function's reference; content records hold their own, so the table lives on if
    // the tree has templates.
    table->release();
    if (error)
        return DAX_PASS_ERROR_OBJ(error, getFullName());

    const uint64_t now = platform::monotonicTicks();
    CString narrowName = strConstructNarrowed(name);
    // The first time covers opening, reading and building the tree; the second is the time since
    // the application started. The factor 1e-9 turns nanosecond ticks into seconds.
    writeObjectLogLine(getFullName(), "loadXMLData \"%s\" init time: %.4f s @ %.4f s", narrowName.c_str(),
                       double(now - start) * 1e-9, double(now - appStartTime) * 1e-9);
    return nullptr;
}

ErrorChain* CObject::readCompiledNode(CompiledCursor& c, CCompiledStringTable* table, bool isInPlace, bool runInit,
                                      bool skipHeader, bool skipAttrs, bool skipChildren)
{
    const CString& self = getFullName();
    // The header is two 16-bit indexes, tag and name. For a child the parent's loop has already
    // consumed them, so they are skipped just for a root.
    if (skipHeader) {
        if (!has(c, 4))
            return truncatedError(self);
        c.pos += 4;
    }
    if (!has(c, 1))
        return truncatedError(self);
    const uint8_t kind = *c.pos++;

    if (kind != 0) {
        // A content node: this object becomes a run-time template holder.
        CObjectContent* record = new CObjectContent();
        delete content;
        content = record;
        // The record keeps the table pointer beyond this load, since the body's indexes are
        // resolved later, and so takes its own reference.
        table->addRef();
        record->table = table;
        const CString* contentName = nullptr;
        if (ErrorChain* e = readString(c, table, contentName, self))
            return e;
        record->name = *contentName;
        if (!has(c, 4))
            return truncatedError(self);
        const int32_t length = int32_t(loadU32LE(c.pos));
        c.pos += 4;
        // A length of 0x80000000 or more turns negative in the cast and is refused here, before it
        // can move the cursor backwards.
        if (length < 0 || !has(c, length))
            return createError(nullptr, __FILE__, __LINE__, self,
                               "@daxstr_CObject_readCompiledNode_BadContent Content '%1' claims %2 bytes that the "
                               "data does not hold.",
                               record->name, strConstructFromInt(length));
        record->isInPlace = isInPlace;
        record->length = length;
        if (isInPlace) {
            record->bytes = c.pos;
        } else {
            // The cursor's bytes may sit in a buffer that is freed when loadXMLData returns, so a
            // body that is not in place needs its own copy.
            byteBufAssign(record->copy, c.pos, uint32_t(length));
            record->bytes = record->copy.data;
        }
        // Steps over the body unread, which leaves the cursor at the next sibling.
        c.pos += length;
        // A content holder never runs init, so it runs only the framework's
        // own later steps: a class's overrides may rely on what its init
        // sets up (a damaged tree can give a holder any registered tag).
        if (ErrorChain* e = CObject::createTemplateChildren())
            return DAX_PASS_ERROR_OBJ(e, self);
        if (ErrorChain* e = CObject::initChilds())
            return DAX_PASS_ERROR_OBJ(e, self);
        state = ObjectState::kLoaded;
        return nullptr;
    }

    if (!has(c, 2))
        return truncatedError(self);
    const uint16_t attrCount = loadU16LE(c.pos);
    c.pos += 2;
    if (skipAttrs) {
        // An attribute takes two 16-bit indexes, name and value, so three attributes are 12 bytes.
        if (!has(c, int64_t(attrCount) * 4))
            return truncatedError(self);
        c.pos += size_t(attrCount) * 4;
    } else {
        for (uint16_t i = 0; i < attrCount; ++i) {
            const CString* attrName = nullptr;
            const CString* value = nullptr;
            if (ErrorChain* e = readString(c, table, attrName, self))
                return e;
            if (ErrorChain* e = readString(c, table, value, self))
                return e;
            // Absent attributes read as empty and false anyway.
            if (isSkippedValue(*value))
                continue;
            // Attributes are set before init below, so that init can read them; the order in the
            // data is the order of assignment.
            if (ErrorChain* e = setAttribute(*attrName, *value, false))
                return DAX_PASS_ERROR_OBJ(e, self);
        }
    }

    if (runInit) {
        // init runs before the children in the data exist; work that needs them belongs to
        // initChilds, which runs after the loop.
        if (ErrorChain* e = init())
            return DAX_PASS_ERROR_OBJ(e, self);
        if (ErrorChain* e = createTemplateChildren())
            return DAX_PASS_ERROR_OBJ(e, self);
    }

    // When children are skipped, the cursor stops before their count and is not at the node's end;
    // the caller must not read on from it.
    if (!skipChildren) {
        if (!has(c, 2))
            return truncatedError(self);
        const uint16_t childCount = loadU16LE(c.pos);
        c.pos += 2;
        for (uint16_t i = 0; i < childCount; ++i) {
            const CString* childTag = nullptr;
            const CString* childName = nullptr;
            if (ErrorChain* e = readString(c, table, childTag, self))
                return e;
            if (ErrorChain* e = readString(c, table, childName, self))
                return e;
            // The limit bounds the recursion, and testing it before addChild means there is no
            // child to remove on this error.
            if (c.depth >= kMaxCompiledTreeDepth)
                return createError(nullptr, __FILE__, __LINE__, self,
                                   "@daxstr_CObject_readCompiledNode_TooDeep Definition tree nests deeper than %1 "
                                   "levels.",
                                   strConstructFromInt(kMaxCompiledTreeDepth));
            CObject* child = nullptr;
            if (ErrorChain* e = addChild(child, *childTag, *childName, false))
                return DAX_PASS_ERROR_OBJ(e, self);
            ++c.depth;
            // Children are always initialised, even when runInit is false for this object.
            ErrorChain* e = child->readCompiledNode(c, table, isInPlace, true, false, false, false);
            // Restored before the error test, so the depth is right again on either outcome.
            --c.depth;
            if (e) {
                e = DAX_PASS_ERROR_OBJ(e, self);
                // The half-read child is removed; siblings read before it stay, and the error ends
                // the loading of this node.
                child->destroy();
                return e;
            }
            // A child that turned into a content holder is entered under its short name; a later
            // one with the same name replaces it.
            if (child->content)
                templates.findOrInsert(child->getShortName())->value = child;
        }
    }

    if (runInit) {
        if (ErrorChain* e = initChilds())
            return DAX_PASS_ERROR_OBJ(e, self);
        state = ObjectState::kLoaded;
    }
    return nullptr;
}

// ---------------------------------------------------------------- run-time templates

ErrorChain* CObject::readTemplateBody(bool children)
{
    // An object without a run-time template, or whose template has no stored body, has nothing to
    // read, which counts as success.
    const CObjectContent* body = runtimeTemplate ? runtimeTemplate->content : nullptr;
    if (!body || !body->table)
        return nullptr;
    // A fresh cursor is made on each call, so the attributes and the children can be read from the
    // same body in separate passes.
    CompiledCursor c = body->bodyCursor(0);
    // The body's root stands for this object and must be an element: a
    // content root would make the object a holder that reads the same body
    // again, without end.
    if (!has(c, 5) || c.pos[4] != 0)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CObject_readTemplateBody_BadBody Run-time template '%1' has no element body.",
                           runtimeTemplate->getShortName());
    // With children false this pass applies the root's attributes and stops before its children;
    // with true it steps over the attributes and creates the children. runInit is false in both,
    // so neither pass runs this object's init or sets its state to loaded.
    if (ErrorChain* e = readCompiledNode(c, body->table, body->isInPlace, false, true, children, !children))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
