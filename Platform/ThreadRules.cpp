// The records behind the thread-rule checks: the main thread's id and a
// per-thread count of open audio scopes. Neither allocates: the audio scope
// runs on the audio thread.
#include "Platform/ThreadRules.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace dax::threadrules {

namespace {

std::atomic<bool> hasMainThread {false};
std::atomic<std::thread::id> mainThread {};
thread_local int audioScopes = 0;

} // namespace

void markMainThread()
{
    mainThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    hasMainThread.store(true, std::memory_order_release);
}

bool isMainThread()
{
    return !hasMainThread.load(std::memory_order_acquire)
        || mainThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

bool isAudioThread()
{
    return audioScopes > 0;
}

AudioThreadScope::AudioThreadScope()
{
    ++audioScopes;
}

AudioThreadScope::~AudioThreadScope()
{
    --audioScopes;
}

void broken(const char* rule, const char* function, const char* file, int line)
{
    std::fprintf(stderr, "thread rule broken: %s in %s (%s:%d)\n", rule, function, file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace dax::threadrules
