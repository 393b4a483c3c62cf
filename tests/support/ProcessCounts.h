#pragma once
// What the process holds of the system, counted from /proc: open
// descriptors, threads and resident memory. Tests that make and destroy
// things in cycles check that the counts come back.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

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

// Resident memory of the process in bytes (0 when /proc cannot say).
inline int64_t residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return int64_t(resident) * int64_t(sysconf(_SC_PAGESIZE));
}

} // namespace daxtest
