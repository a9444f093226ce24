#include "support/ThreadPool.h"

ThreadPool::ThreadPool(unsigned nThreadCount) : m_bStop(false), m_nThreadCount(nThreadCount) {
    try {
        for (unsigned i = 0; i < nThreadCount; ++i) {
            m_vecThreads.emplace_back(&ThreadPool::WorkerLoop, this);
        }
    } catch (...) {
        // Joinable threads must not outlive a half-built pool.
        StopAndJoin();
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

void ThreadPool::StopAndJoin() {
    {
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

bool ThreadPool::TaskWaitPredicate() const {
    return m_bStop || !m_queTasks.empty();
}

void ThreadPool::WorkerLoop() {
    try {
        for (;;) {
            Task task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_condition.wait(lock, [this] { return TaskWaitPredicate(); });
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
