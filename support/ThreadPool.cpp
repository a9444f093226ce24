#include "support/ThreadPool.h"

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kLinger(1);

}  // namespace

ThreadPool::ThreadPool(unsigned nThreadCount) : m_bStop(false), m_nThreadCount(nThreadCount), m_nWaiting(0) {
    try {
        for (unsigned i = 0; i < nThreadCount; ++i) {
            m_vecThreads.emplace_back(&ThreadPool::WorkerLoop, this);
        }
    } catch (...) {
        // Joinable threads must not outlive a half-built pool.
        Stop(false);
        throw;
    }
}

ThreadPool::~ThreadPool() {
    try {
        Stop(true);
    } catch (...) {
    }
}

void ThreadPool::Stop(bool bWait) {
    if (m_nThreadCount == 1 && bWait) {
        Enqueue(&ThreadPool::StopTask, this);
    } else {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_condition.notify_all();
    for (std::thread& thread : m_vecThreads) {
        thread.join();
    }
    m_vecThreads.clear();
}

void ThreadPool::StopTask() {
    // Runs on the only worker, which sees the flag when it next takes the lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
}

bool ThreadPool::TaskWaitPredicate() const { return m_bStop || !m_queTasks.empty(); }

void ThreadPool::WorkerLoop() {
    try {
        for (;;) {
            Task task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!TaskWaitPredicate()) {
                    // An emptied queue is looked at once more a moment later
                    // before the worker sleeps for good: a burst of tasks then
                    // costs its posters no wake-up each. Stop wakes it at once.
                    m_condition.wait_for(lock, kLinger, [this] { return TaskWaitPredicate(); });
                }
                while (!TaskWaitPredicate()) {
                    // Counted so that Enqueue wakes only a worker that sleeps.
                    ++m_nWaiting;
                    m_condition.wait(lock);
                    --m_nWaiting;
                }
                if (m_bStop || m_queTasks.empty()) {
                    return;
                }
                task = std::move(m_queTasks.front());
                m_queTasks.pop_front();
            }
            // A failing task must not take the worker, and the process, with it.
            try {
                task();
            } catch (...) {
            }
        }
    } catch (...) {
        // A worker that cannot lock any more just leaves; Stop still joins it.
    }
}
