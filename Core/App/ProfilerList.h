#pragma once
// CProfilerList gives every profiler name a numeric id that all runs share.
// The pairs live in a text file, one "id;name" line each, and a process holds
// the file's lock from reading the list to writing it back with its new
// names. Where the file lies is the caller's setting (path); with no path the
// list lives in memory only: nothing is read and nothing is written.
#include "Core/System/ErrorChain.h"
#include "Core/Streams/File.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"

#include <cstdint>

namespace dax {

class CProfilerList {
public:
    CProfilerList() = default;
    CProfilerList(const CProfilerList&) = delete;
    CProfilerList& operator=(const CProfilerList&) = delete;
    ~CProfilerList();

    // Reads the list. timeoutMs bounds the wait for the file's lock (0: one
    // attempt; negative: no limit, and the file is read and closed at once
    // for reading only). Otherwise the file stays open and locked until save.
    ErrorChain* open(int32_t timeoutMs);
    // The id of name; a new name gets the largest id plus one.
    int32_t getId(const CString& name);
    // Rewrites the list in ascending id order and releases the lock.
    ErrorChain* save();

    // The list file; empty by default (no file).
    CString path;
    int32_t maxId = -1;
    CFileReader* file = nullptr;
    // id -> the name's key in idsByName.
    CIntKeyMap<const CString*> namesById;
    CStringIntMap idsByName;

private:
    ErrorChain* readEntries();
    void closeFileObject();
};

} // namespace dax
