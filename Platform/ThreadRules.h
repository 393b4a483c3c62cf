#pragma once
// Checks of the thread rules the headers state: an entry point that may run
// only on the main thread, only on an audio thread, or never on an audio
// thread says so with DAX_ASSERT_MAIN_THREAD(), DAX_ASSERT_AUDIO_THREAD() or
// DAX_ASSERT_NOT_AUDIO_THREAD(). A broken rule writes the rule and the
// function to stderr and aborts: it is a fault of the caller, found where it
// happens instead of as a rare race later.
//
// The checks are compiled where DAX_THREAD_CHECKS is defined (the sanitizer
// and debug builds, and every test program built with them); elsewhere the
// macros are empty and cost nothing.
//
// The main thread is the one that started the framework (markMainThread);
// before any thread is marked, every thread passes as the main thread. A
// thread is an audio thread while an audio entry point of the host runs on
// it (DAX_AUDIO_THREAD_SCOPE() in that entry point; scopes nest).
//
// Threads: any thread; the records are per thread, apart from the main
// thread's id, which is written once at start-up.

namespace dax::threadrules {

// The calling thread becomes the main thread.
void markMainThread();
bool isMainThread();
bool isAudioThread();

// Marks the calling thread as an audio thread for its lifetime.
class AudioThreadScope {
public:
    AudioThreadScope();
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;
};

// Writes "thread rule broken: <rule> in <function> (<file>:<line>)" to
// stderr and aborts.
[[noreturn]] void broken(const char* rule, const char* function, const char* file, int line);

} // namespace dax::threadrules

#if defined(DAX_THREAD_CHECKS)
#define DAX_THREAD_RULE(ok, rule) \
    ((ok) ? (void)0 : ::dax::threadrules::broken(rule, __func__, __FILE__, __LINE__))
#define DAX_ASSERT_MAIN_THREAD() DAX_THREAD_RULE(::dax::threadrules::isMainThread(), "main thread only")
#define DAX_ASSERT_AUDIO_THREAD() DAX_THREAD_RULE(::dax::threadrules::isAudioThread(), "audio thread only")
#define DAX_ASSERT_NOT_AUDIO_THREAD() DAX_THREAD_RULE(!::dax::threadrules::isAudioThread(), "never the audio thread")
#define DAX_AUDIO_THREAD_SCOPE() ::dax::threadrules::AudioThreadScope daxAudioThreadScope_
#else
#define DAX_ASSERT_MAIN_THREAD() ((void)0)
#define DAX_ASSERT_AUDIO_THREAD() ((void)0)
#define DAX_ASSERT_NOT_AUDIO_THREAD() ((void)0)
#define DAX_AUDIO_THREAD_SCOPE() ((void)0)
#endif
