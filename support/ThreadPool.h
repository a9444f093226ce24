// A fixed set of worker threads running queued tasks in the order queued.
//
// - Enqueue binds the callable with copies of its arguments and queues it;
//   once the pool has begun to stop, an offered task is dropped silently.
// - A worker takes what is queued in one lock (the whole queue when it is the
//   only worker, its share of it otherwise) and runs it in order outside the
//   lock. It looks at the stop flag before each task, so a stop seen
//   mid-batch leaves the rest unrun. The tasks it has run are destroyed
//   together when the batch is done or stopped, still outside the lock.
// - Stop(true) on a one-worker pool queues a stop task behind the queue, so
//   every task queued before the call runs first and none queued behind the
//   stop task does. Any other Stop sets the flag at once: running tasks
//   finish, queued ones never run.
// - A second Stop returns at once. The destructor calls Stop(true); tasks
//   left unrun, whether still queued or handed back from a worker's batch,
//   are destroyed with the pool.
// - Stop and the destructor are not to be called from a worker.
// - Enqueue wakes a worker only when one is asleep, and after giving the lock
//   back. A worker that has just emptied the queue looks at it once more a
//   millisecond later before it sleeps, and is not woken meanwhile: a task
//   posted then may wait that long, and a busy stream of tasks costs its
//   posters no wake-up each.
// - The queue and a worker's batch trade their buffers at each take, so a
//   steady stream of tasks is queued without allocating; each keeps the room
//   of the largest batch it has held.
#ifndef ORVO_SUPPORT_THREAD_POOL_H
#define ORVO_SUPPORT_THREAD_POOL_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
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
    class Task;

    friend struct ThreadPoolProbe;  // tests see how much is queued

    void WorkerLoop();
    void StopTask();
    bool TaskWaitPredicate() const;
    void TakeTasksLocked(std::vector<Task>& vecBatch);
    void GiveBackUnrun(std::vector<Task>& vecBatch);

    std::vector<std::thread> m_vecThreads;
    std::vector<Task> m_queTasks;  // first in, first out; taken from the front
    std::mutex m_mutex;
    std::condition_variable m_condition;
    // Written under m_mutex only; a worker also reads it between the tasks of
    // a batch, without the lock, which it would otherwise take once a task.
    std::atomic<bool> m_bStop;
    unsigned m_nThreadCount;
    unsigned m_nWaiting;  // workers asleep on m_condition, under m_mutex
};

// A move-only callable of no arguments. A small callable that moves without
// throwing (the trace's function and its shared record) lives inside the
// task, so queueing it allocates nothing; any other lives on the heap.
// It pays: messaging_bench BM_TraceRecordHandOff times it; with a
// std::function in its place the hand-off cost about twice as much.
class ThreadPool::Task {
public:
    Task() noexcept : m_pOps(nullptr) {}

    template <typename F, typename D = std::decay_t<F>, typename = std::enable_if_t<!std::is_same<D, Task>::value>>
    explicit Task(F&& fn) : m_pOps(nullptr) {
        Emplace<D>(std::forward<F>(fn));
    }

    Task(Task&& other) noexcept : m_pOps(nullptr) { TakeFrom(other); }

    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            TakeFrom(other);
        }
        return *this;
    }

    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    ~Task() { Reset(); }

    void operator()() { m_pOps->pfnInvoke(Storage()); }

private:
    static constexpr std::size_t kInlineSize = 48;

    struct Ops {
        void (*pfnInvoke)(void*);
        void (*pfnMoveDestroy)(void* pFrom, void* pTo) noexcept;  // move into pTo, destroy pFrom
        void (*pfnDestroy)(void*) noexcept;
    };

    template <typename D>
    struct InlineOps {
        static void Invoke(void* p) { (*static_cast<D*>(p))(); }
        static void MoveDestroy(void* pFrom, void* pTo) noexcept {
            D* pSrc = static_cast<D*>(pFrom);
            ::new (pTo) D(std::move(*pSrc));
            pSrc->~D();
        }
        static void Destroy(void* p) noexcept { static_cast<D*>(p)->~D(); }
        static constexpr Ops kOps = {&Invoke, &MoveDestroy, &Destroy};
    };

    template <typename D>
    static constexpr bool FitsInline() {
        return sizeof(D) <= kInlineSize && alignof(D) <= alignof(std::max_align_t) &&
               std::is_nothrow_move_constructible<D>::value;
    }

    template <typename D, typename F>
    std::enable_if_t<FitsInline<D>()> Emplace(F&& fn) {
        ::new (Storage()) D(std::forward<F>(fn));
        m_pOps = &InlineOps<D>::kOps;
    }

    template <typename D, typename F>
    std::enable_if_t<!FitsInline<D>()> Emplace(F&& fn) {
        Emplace<HeapHolder<D>>(HeapHolder<D>{std::make_unique<D>(std::forward<F>(fn))});
    }

    template <typename D>
    struct HeapHolder {
        std::unique_ptr<D> pFn;
        void operator()() { (*pFn)(); }
    };

    void* Storage() noexcept { return &m_storage; }

    void TakeFrom(Task& other) noexcept {
        if (other.m_pOps != nullptr) {
            other.m_pOps->pfnMoveDestroy(other.Storage(), Storage());
            m_pOps = other.m_pOps;
            other.m_pOps = nullptr;
        }
    }

    void Reset() noexcept {
        if (m_pOps != nullptr) {
            m_pOps->pfnDestroy(Storage());
            m_pOps = nullptr;
        }
    }

    std::aligned_storage_t<kInlineSize, alignof(std::max_align_t)> m_storage;
    const Ops* m_pOps;
};

template <typename D>
constexpr ThreadPool::Task::Ops ThreadPool::Task::InlineOps<D>::kOps;

template <typename F, typename... Args>
void ThreadPool::Enqueue(F&& fn, Args&&... args) {
    // Bound before the lock; a dropped task dies after the lock is given back.
    Task task([fn = std::decay_t<F>(std::forward<F>(fn)),
               tupArgs = std::make_tuple(std::decay_t<Args>(std::forward<Args>(args))...)]() mutable {
        std::apply(fn, tupArgs);
    });
    bool bWake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bStop.load(std::memory_order_relaxed)) {
            return;
        }
        m_queTasks.push_back(std::move(task));
        bWake = m_nWaiting > 0;
    }
    if (bWake) {
        m_condition.notify_one();
    }
}

#endif  // ORVO_SUPPORT_THREAD_POOL_H
