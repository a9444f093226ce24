// A fixed set of worker threads running queued tasks in the order queued.
//
// - Enqueue binds the callable with copies of its arguments and queues it;
//   once the pool has begun to stop, an offered task is dropped silently.
// - Stop(true) on a one-worker pool queues a stop task behind the queue, so
//   every task queued before the call runs first. Any other Stop sets the
//   flag at once: running tasks finish, queued ones never run.
// - A second Stop returns at once. The destructor calls Stop(true); tasks
//   still queued then are destroyed unrun.
// - Stop and the destructor are not to be called from a worker.
#ifndef ORVO_SUPPORT_THREAD_POOL_H
#define ORVO_SUPPORT_THREAD_POOL_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

class ThreadPool {
public:
    // Throws when a worker cannot be started; the workers already started
    // are stopped and joined first.
    explicit ThreadPool(unsigned nThreadCount);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    template <typename F, typename... Args>
    void Enqueue(F&& fn, Args&&... args);

    void Stop(bool bWait);

private:
    using Task = std::function<void()>;

    void WorkerLoop();
    void StopTask();
    bool TaskWaitPredicate() const;
    void StopAndJoin();

    std::vector<std::thread> m_vecThreads;
    std::deque<Task> m_queTasks;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_bStop;
    unsigned m_nThreadCount;
};

template <typename F, typename... Args>
void ThreadPool::Enqueue(F&& fn, Args&&... args) {
    // Bound before the lock; a dropped task dies after the lock is given back.
    Task task = [fn = std::decay_t<F>(std::forward<F>(fn)),
                 tupArgs = std::make_tuple(std::decay_t<Args>(std::forward<Args>(args))...)]() mutable {
        std::apply(fn, tupArgs);
    };
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bStop) {
        return;
    }
    m_queTasks.push_back(std::move(task));
    m_condition.notify_one();
}

#endif  // ORVO_SUPPORT_THREAD_POOL_H
