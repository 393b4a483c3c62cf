// The records behind the thread-rule checks: which thread marked itself the
// main thread last, and a per-thread count of open audio scopes. Neither allocates: the audio scope
// runs on the audio thread.
#include "Platform/ThreadRules.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace dax::threadrules {

namespace {

// Which marking of the main thread is current (0: none yet), and the one the
// calling thread made. Plain integers, so that they hold their values before
// any dynamic initialiser runs: the bootstrap marks the main thread from a
// static initialiser that runs early.
std::atomic<uint64_t> mainMarking {0};
// Initial-exec: nothing from malloc at a thread's first use (see
// PoolAllocator.h).
[[gnu::tls_model("initial-exec")]] thread_local uint64_t ownMainMarking = 0;
[[gnu::tls_model("initial-exec")]] thread_local int audioScopes = 0;

} // namespace

void markMainThread()
{
    ownMainMarking = mainMarking.fetch_add(1, std::memory_order_acq_rel) + 1;
}

bool isMainThread()
{
    const uint64_t marking = mainMarking.load(std::memory_order_acquire);
    return marking == 0 || ownMainMarking == marking;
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
