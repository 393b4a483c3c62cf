#pragma once
// What the process holds of the system, counted from /proc: open
// descriptors, threads and resident memory. Tests that make and destroy
// things in cycles check that the counts come back.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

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

// Threads of the process with this name (as pthread_setname_np gives it).
inline int threadsNamed(const char* name)
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string path = std::string("/proc/self/task/") + e->d_name + "/comm";
            char comm[32] = {};
            if (FILE* f = std::fopen(path.c_str(), "r")) {
                if (std::fgets(comm, sizeof comm, f))
                    comm[std::strcspn(comm, "\n")] = 0;
                std::fclose(f);
            }
            n += std::strcmp(comm, name) == 0;
        }
        closedir(d);
    }
    return n;
}

// What `count` reads once it has come down to `most`, or after two seconds.
// A thread that was just joined can still be listed for a moment: the
// kernel wakes the thread that joins it before taking it off the process's
// list. A test that checks that threads have ended reads them this way, and
// takes a count below the one it began with (a thread still ending then) as
// no thread left behind.
template <class Count>
int countDownTo(int most, Count count)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int n = count();
    while (n > most && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = count();
    }
    return n;
}

inline int threadCountDownTo(int most)
{
    return countDownTo(most, threadCount);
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
