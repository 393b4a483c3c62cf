#include "Core/System/ErrorChain.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/StringList.h"
#include "Core/Text/StringUtils.h"
#include "Core/Text/TextUtils.h"

#include <cstdio>
#include <new>

namespace dax {

// The chain record, in a pooled block.
struct ErrorChain {
    CStringList lines; // message line first, then one location line per level
    int32_t code = 1;
};

namespace {

// How many placeholders a message can fill: %6 to %9 have nothing to stand for.
constexpr int kErrorArgCount = 5;

ErrorChain* newErrorChain()
{
    return new (poolAlloc(sizeof(ErrorChain))) ErrorChain();
}

// Position of the first blank, searched up to the end of the text (and, in
// 8-bit storage, up to a terminating zero); -1 when there is none.
int32_t firstBlank(const CString& s)
{
    for (int32_t i = 0; i < s.length(); ++i) {
        const char32_t c = s.charAt(i);
        if (c == U' ')
            return i;
        if (c == 0 && !s.isWide())
            return -1;
    }
    return -1;
}

// The message without its leading identifier ("@daxstr_Class_method_Tag "):
// the identifiers only name the message, they are never looked up. A text
// that starts with "@" but has no blank is used whole.
CString messageText(const CString& message)
{
    if (message.charAt(0) == U'@') {
        const int32_t blank = firstBlank(message);
        if (blank >= 0)
            return strConstructSubstring(message, blank + 1, -1);
    }
    return message;
}

void appendLocationLine(ErrorChain* chain, const CString& path, int32_t line, const CString& objectName)
{
    CString& loc = strListAdd(chain->lines, path);
    strAppend(loc, CString("( "));
    strAppend(loc, strConstructFromInt(line, 0, 10));
    if (objectName.isEmpty()) {
        strAppend(loc, CString(" )"));
    } else {
        strAppend(loc, CString(" ) // "));
        strAppend(loc, objectName);
    }
}

const CString& lineAt(const ErrorChain* chain, int32_t i)
{
    return chain->lines[i];
}

} // namespace

ErrorChain* createError(ErrorChain* prev, const CString& path, int32_t line, const CString& objectName,
                        const CString& message, const CString& a1, const CString& a2, const CString& a3,
                        const CString& a4, const CString& a5)
{
    ErrorChain* chain = prev ? prev : newErrorChain();
    if (!message.isEmpty()) {
        // Exactly five arguments: the substitution finds nothing for %6 to %9
        // and leaves them out, never reading past the list.
        CStringList args;
        const CString* given[kErrorArgCount] = {&a1, &a2, &a3, &a4, &a5};
        for (const CString* a : given)
            strListAdd(args, *a);
        CString& text = strListAddNew(chain->lines);
        strSubstituteArgs(text, messageText(message), args);
        strListDestroy(args);
    } else if (chain->lines.count() == 0) {
        // The first line of every chain is its message line, even when empty.
        strListAddNew(chain->lines);
    }
    appendLocationLine(chain, path, line, objectName);
    return chain;
}

void freeErrorChain(ErrorChain* chain)
{
    if (chain == nullptr)
        return;
    chain->~ErrorChain();
    freePoolBlock(chain);
}

ErrorChain* appendErrorChain(ErrorChain* chain, ErrorChain* next)
{
    if (!chain || !next)
        return chain ? chain : next;
    for (int32_t i = 0; i < next->lines.count(); ++i)
        strListAdd(chain->lines, next->lines[i]);
    freeErrorChain(next);
    return chain;
}

void logErrorChain(const ErrorChain* chain)
{
    if (chain == nullptr)
        return;
    for (int32_t i = 0; i < chain->lines.count(); ++i) {
        const CString& line = lineAt(chain, i);
        const CString narrowed = line.isWide() ? strConstructNarrowed(line) : CString();
        const char* bytes = line.isWide() ? narrowed.c_str() : line.c_str();
        char buffer[kLogLineBytes];
        std::snprintf(buffer, sizeof buffer, "%s", bytes);
        writeLogLine(buffer, true);
    }
}

void logAndFree(ErrorChain* chain)
{
    logErrorChain(chain);
    freeErrorChain(chain);
}

bool releaseError(ErrorChain* chain, CString& out, bool allLines)
{
    strSetLength(out, 0, false);
    if (chain == nullptr)
        return false;
    const int32_t n = allLines ? chain->lines.count() : (chain->lines.count() > 0 ? 1 : 0);
    for (int32_t i = 0; i < n; ++i) {
        strAppend(out, lineAt(chain, i));
        strAppend(out, CString("\n"));
    }
    freeErrorChain(chain);
    return true;
}

void printErrorChain(const ErrorChain* chain)
{
    std::fputc('\n', stdout);
    if (chain != nullptr) {
        for (int32_t i = 0; i < chain->lines.count(); ++i) {
            ByteBuffer utf8;
            strToUTF8(utf8, lineAt(chain, i));
            std::fputs(reinterpret_cast<const char*>(utf8.data), stdout);
            std::fputc('\n', stdout);
        }
    }
    std::fflush(stdout);
}

CString errorChainText(const ErrorChain* chain)
{
    CString text;
    if (chain == nullptr)
        return text;
    for (int32_t i = 0; i < chain->lines.count(); ++i) {
        strAppend(text, lineAt(chain, i));
        strAppend(text, CString("\n"));
    }
    return text;
}

void reportErrorMessage(ErrorChain* const* holder)
{
    if (holder != nullptr)
        logAndFree(*holder);
}

void printAndFreeError(ErrorChain* const* holder)
{
    if (holder == nullptr || *holder == nullptr)
        return;
    ErrorChain* chain = *holder;
    if (chain->lines.count() > 0 && !lineAt(chain, 0).isEmpty())
        printErrorChain(chain);
    freeErrorChain(chain);
}

CString& takeErrorText(CString& out, ErrorChain* chain)
{
    if (chain == nullptr) {
        strAssign(out, emptyString);
        return out;
    }
    strAssign(out, errorChainText(chain));
    freeErrorChain(chain);
    return out;
}

} // namespace dax
