#include "support/ThreadPool.h"

#include <chrono>
#include <iterator>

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
        m_bStop.store(true, std::memory_order_release);
    }
    m_condition.notify_all();
    for (std::thread& thread : m_vecThreads) {
        thread.join();
    }
    m_vecThreads.clear();
}

void ThreadPool::StopTask() {
    // Runs on the only worker, which sees the flag before its next task.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop.store(true, std::memory_order_release);
}

bool ThreadPool::TaskWaitPredicate() const { return m_bStop.load(std::memory_order_relaxed) || !m_queTasks.empty(); }

void ThreadPool::TakeTasksLocked(std::vector<Task>& vecBatch) {
    std::size_t nTake = m_queTasks.size();
    if (m_nThreadCount > 1) {
        // A share each, so that the other workers are not left idle behind
        // one that took everything.
        nTake = (nTake + m_nThreadCount - 1) / m_nThreadCount;
    }
    if (nTake == m_queTasks.size()) {
        // The emptied buffer of the last batch becomes the queue.
        m_queTasks.swap(vecBatch);
        return;
    }
    auto itEnd = m_queTasks.begin() + static_cast<std::ptrdiff_t>(nTake);
    vecBatch.insert(vecBatch.end(), std::make_move_iterator(m_queTasks.begin()), std::make_move_iterator(itEnd));
    m_queTasks.erase(m_queTasks.begin(), itEnd);
}

void ThreadPool::GiveBackUnrun(std::vector<Task>& vecBatch) {
    // Nothing is queued any more; what the worker took and did not run waits
    // in the queue, ahead of what came after it, to be destroyed with the pool.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queTasks.insert(m_queTasks.begin(), std::make_move_iterator(vecBatch.begin()),
                      std::make_move_iterator(vecBatch.end()));
}

void ThreadPool::WorkerLoop() {
    std::vector<Task> vecBatch;
    try {
        for (;;) {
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
                if (m_bStop.load(std::memory_order_relaxed) || m_queTasks.empty()) {
                    return;
                }
                TakeTasksLocked(vecBatch);
            }
            std::size_t nRun = 0;
            for (; nRun < vecBatch.size(); ++nRun) {
                if (m_bStop.load(std::memory_order_acquire)) {
                    break;
                }
                // A failing task must not take the worker, and the process, with it.
                try {
                    vecBatch[nRun]();
                } catch (...) {
                }
            }
            // What the run tasks hold (the trace records the posters
            // allocated) is freed in one go: freed one by one between tasks,
            // each free would contend for the allocator's lock with a
            // poster's next allocation, and the poster would sleep on it.
            vecBatch.erase(vecBatch.begin(), vecBatch.begin() + static_cast<std::ptrdiff_t>(nRun));
            if (!vecBatch.empty()) {
                GiveBackUnrun(vecBatch);
                return;
            }
        }
    } catch (...) {
        // A worker that cannot lock any more just leaves; Stop still joins it.
        // Tasks of its batch that it could not give back die with it, unrun.
    }
}
