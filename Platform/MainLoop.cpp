#include "Platform/MainLoop.h"

namespace dax::platform {

MainLoop::MainLoop() : m_loopThread(pthread_self()) {}

void MainLoop::post(MainLoopFn fn, void* context, uint64_t arg)
{
    MainLoopBackend* backend;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(Call{fn, context, arg});
        backend = m_backend;
    }
    if (backend)
        backend->wake();
}

int MainLoop::runPending()
{
    size_t n;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        n = m_queue.size();
    }
    int ran = 0;
    // One call at a time, taken under the lock and run outside it, so a call
    // may post again and other threads may post while it runs.
    for (size_t i = 0; i < n; ++i) {
        Call call;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_queue.empty())
                break;
            call = m_queue.front();
            m_queue.pop_front();
        }
        call.fn(call.context, call.arg);
        ++ran;
    }
    return ran;
}

int MainLoop::runUntilIdle(int maxPasses)
{
    int ran = 0;
    for (int pass = 0; pass < maxPasses && pendingCount() != 0; ++pass)
        ran += runPending();
    return ran;
}

size_t MainLoop::pendingCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queue.size();
}

bool MainLoop::isLoopThread() const
{
    return pthread_equal(loopThread(), pthread_self()) != 0;
}

pthread_t MainLoop::loopThread() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_loopThread;
}

void MainLoop::setLoopThread()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_loopThread = pthread_self();
}

void MainLoop::setBackend(MainLoopBackend* backend)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_backend = backend;
}

MainLoop& mainLoop()
{
    static MainLoop loop;
    return loop;
}

} // namespace dax::platform
