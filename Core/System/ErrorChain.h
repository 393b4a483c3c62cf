#pragma once
// Error chains: every fallible operation returns an ErrorChain* (null on
// success). A chain holds lines of text: the message of the failure first,
// then one location line ("path( line )" or "path( line ) // object") for each
// place that handled it on its way up. Whoever finally deals with a chain
// consumes it: releaseError, reportErrorMessage, printAndFreeError,
// takeErrorText, or logAndFree.
//
// Typical use:
//   if (size < 0)
//       return DAX_NEW_ERROR("@daxstr_CFoo_read_BadSize Bad size %1.", strConstructFromInt(size, 0, 10));
//   DAX_TRY(readHeader(stream));           // passes a callee's error upward
//   logAndFree(open(path));                // logs and drops it
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

// The chain record (its line list and code) lives in a pooled block; only the
// functions below look inside it.
struct ErrorChain;

// Adds to prev (or, when prev is null, to a new chain) the message line, when
// message is not empty, and then the location line of path and line, followed
// by " // " and objectName when that is not empty. A leading message
// identifier ("@daxstr_..." up to the first blank) is removed; %1 to %5 are
// replaced by a1 to a5, "%%" by "%"; %6 to %9 have no argument and vanish.
// A new chain whose first call has no message starts with an empty line, so
// the first line of a chain is always its message line. Returns the chain.
ErrorChain* createError(ErrorChain* prev, const CString& path, int32_t line, const CString& objectName,
                        const CString& message, const CString& a1 = emptyString,
                        const CString& a2 = emptyString, const CString& a3 = emptyString,
                        const CString& a4 = emptyString, const CString& a5 = emptyString);

// Frees a chain: its lines and the record. Null is allowed.
void freeErrorChain(ErrorChain* chain);

// For a walk that goes on past a failure and reports every one: the lines of
// next (when not null) go after those of chain, and next is freed. Returns
// the chain holding both: chain, or next when chain is null.
ErrorChain* appendErrorChain(ErrorChain* chain, ErrorChain* next);

// Writes every line to the log, one log line each (cut to 1023 bytes, lines in
// 32-bit storage narrowed to their low bytes). The chain stays as it was.
void logErrorChain(const ErrorChain* chain);

// For a failure that ends where it is met (a step whose error nobody above
// can act on): logs every line of the chain and frees it. Null does nothing.
void logAndFree(ErrorChain* chain);

// Empties out; then, when chain is not null, appends its first line (or every
// line when allLines) each followed by "\n", frees the chain and returns true.
// A null chain returns false with out left empty.
bool releaseError(ErrorChain* chain, CString& out, bool allLines);

// Writes "\n" and then every line as UTF-8 followed by "\n" to the standard
// output. The chain stays as it was.
void printErrorChain(const ErrorChain* chain);

// Every line followed by "\n". The chain stays as it was.
CString errorChainText(const ErrorChain* chain);

// For errors that reach the top of a thread, of start-up or of a host call:
// logs the chain in *holder (when not null) and frees it. *holder is left as
// it was; the caller drops the holder.
void reportErrorMessage(ErrorChain* const* holder);

// Prints the chain in *holder (when its first line is not empty) and frees it.
// *holder is left as it was.
void printAndFreeError(ErrorChain* const* holder);

// out = errorChainText(chain) and the chain is freed; a null chain gives an
// empty out. Returns out.
CString& takeErrorText(CString& out, ErrorChain* chain);

} // namespace dax

// A new chain with the message and up to five argument texts, located here.
#define DAX_NEW_ERROR(message, ...) \
    ::dax::createError(nullptr, __FILE__, __LINE__, ::dax::emptyString, (message) __VA_OPT__(, ) __VA_ARGS__)

// Adds this location to a chain received from a callee and gives it back.
#define DAX_PASS_ERROR(chain) \
    ::dax::createError((chain), __FILE__, __LINE__, ::dax::emptyString, ::dax::emptyString)

// The same, naming the object (usually its full name) on the location line.
#define DAX_PASS_ERROR_OBJ(chain, objectName) \
    ::dax::createError((chain), __FILE__, __LINE__, (objectName), ::dax::emptyString)

// Adds a second message, and this location, to a chain already received.
#define DAX_ADD_ERROR(chain, message, ...) \
    ::dax::createError((chain), __FILE__, __LINE__, ::dax::emptyString, (message) __VA_OPT__(, ) __VA_ARGS__)

// Evaluates expr (an ErrorChain*); on failure returns the chain from the
// enclosing function with this location added.
#define DAX_TRY(expr)                                                \
    do {                                                             \
        if (::dax::ErrorChain* daxTryError_ = (expr))                \
            return DAX_PASS_ERROR(daxTryError_);                     \
    } while (0)
