#pragma once
// What the process holds of the system, counted from /proc: open
// descriptors and threads. Tests that make and destroy things in cycles
// check that the counts come back.
#include <dirent.h>

namespace daxtest {

inline int entriesOf(const char* folder)
{
    int n = 0;
    if (DIR* d = opendir(folder)) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// Open descriptors of the process.
inline int openDescriptors()
{
    return entriesOf("/proc/self/fd");
}

// Threads of the process.
inline int threadCount()
{
    return entriesOf("/proc/self/task");
}

} // namespace daxtest
