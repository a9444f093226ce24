#include "support/ThreadPool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProcessCounts.h"

// How many tasks wait in the pool's queue, not yet taken by a worker.
struct ThreadPoolProbe {
    static std::size_t Queued(ThreadPool& pool) {
        std::lock_guard<std::mutex> lock(pool.m_mutex);
        return pool.m_queTasks.size();
    }
};

namespace {

using namespace std::chrono_literals;

// A closed gate holds a worker inside a task until the test opens it.
class Gate {
public:
    Gate() : m_future(m_promise.get_future().share()) {}
    void Open() { m_promise.set_value(); }
    void Wait() const { m_future.wait(); }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_future;
};

// Records what the tasks did, in order, from any thread.
class Journal {
public:
    void Add(int i) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(i);
        m_cond.notify_all();
    }
    std::vector<int> Entries() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    bool WaitForCount(size_t n) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, 5s, [&] { return m_entries.size() >= n; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    std::vector<int> m_entries;
};

// True once pred holds, false when it has not within the bound.
template <typename Pred>
bool WaitUntil(Pred pred) {
    return orvo_test::PollUntil(pred, 5s);
}

// The pool drops a task offered after its stop flag is set, destroying it
// (and the reference it holds) before Enqueue returns: that shows the flag.
bool WaitUntilPoolRefuses(ThreadPool& pool) {
    return WaitUntil([&pool] {
        auto probe = std::make_shared<int>(0);
        pool.Enqueue([](std::shared_ptr<int>) {}, probe);
        return probe.use_count() == 1;
    });
}

bool WaitUntilQueued(ThreadPool& pool, std::size_t n) {
    return WaitUntil([&] { return ThreadPoolProbe::Queued(pool) >= n; });
}

// Queues a task that notes 0 and then waits at the gate; true once a worker
// is inside it.
bool HoldAWorker(ThreadPool& pool, Gate& gate, Journal& journal) {
    size_t nBefore = journal.Entries().size();
    pool.Enqueue([&gate, &journal] {
        journal.Add(0);
        gate.Wait();
    });
    return journal.WaitForCount(nBefore + 1);
}

// Opens the gate a little later from another thread, so that the caller can
// block in Stop or the destructor with the queue still full.
std::thread OpenLater(Gate& gate) {
    return std::thread([&gate] {
        std::this_thread::sleep_for(50ms);
        gate.Open();
    });
}

TEST(ThreadPoolTest, StopWithWaitRunsEveryQueuedTaskInOrderFirst) {
    ThreadPool pool(1);
    Gate gate;
    Journal journal;
    pool.Enqueue([&] { gate.Wait(); });
    for (int i = 1; i <= 3; ++i) {
        pool.Enqueue([&journal](int n) { journal.Add(n); }, i);
    }
    std::thread opener = OpenLater(gate);
    pool.Stop(true);
    opener.join();
    EXPECT_EQ(journal.Entries(), (std::vector<int>{1, 2, 3}));
}

// The tasks left behind the running one either still wait in the queue, or
// were taken with it in the worker's batch and must not run from there.
TEST(ThreadPoolTest, StopWithoutWaitFinishesTheRunningTaskAndLeavesTheQueue) {
    struct tagCase {
        const char* szName;
        bool bInBatch;
    };
    for (const tagCase& c : {tagCase{"left in the queue", false}, tagCase{"taken in the worker's batch", true}}) {
        SCOPED_TRACE(c.szName);
        auto pool = std::make_unique<ThreadPool>(1);
        Gate holder;
        Gate gate;
        Journal started;
        Journal journal;
        std::atomic<bool> gateTaskDone{false};
        auto record = std::make_shared<std::string>("trace record");
        std::weak_ptr<std::string> watch = record;
        auto QueueRest = [&] {
            for (int i = 1; i <= 3; ++i) {
                pool->Enqueue([&journal](int n, std::shared_ptr<std::string>) { journal.Add(n); }, i, record);
            }
        };
        if (c.bInBatch) {
            // The worker waits here while the rest is queued, then takes it all.
            ASSERT_TRUE(HoldAWorker(*pool, holder, started));
        }
        pool->Enqueue([&] {
            journal.Add(0);
            gate.Wait();
            gateTaskDone = true;
        });
        if (c.bInBatch) {
            QueueRest();
            holder.Open();
        }
        ASSERT_TRUE(journal.WaitForCount(1));
        if (!c.bInBatch) {
            QueueRest();
        }
        record.reset();
        EXPECT_EQ(ThreadPoolProbe::Queued(*pool), c.bInBatch ? 0u : 3u);

        std::thread stopper([&] { pool->Stop(false); });
        ASSERT_TRUE(WaitUntilPoolRefuses(*pool));
        gate.Open();
        stopper.join();

        EXPECT_TRUE(gateTaskDone);
        EXPECT_EQ(journal.Entries(), (std::vector<int>{0}));
        // The unrun tasks keep their record until the pool goes.
        EXPECT_FALSE(watch.expired());
        pool.reset();
        EXPECT_TRUE(watch.expired());
    }
}

// A, the stop task and B are all queued while the worker is held, so its
// next take holds all three: the stop task set the flag, and B stays unrun.
TEST(ThreadPoolTest, TaskQueuedBehindStopTaskInTheSameBatchNeverRuns) {
    auto pool = std::make_unique<ThreadPool>(1);
    Gate gate;
    Journal journal;
    ASSERT_TRUE(HoldAWorker(*pool, gate, journal));
    pool->Enqueue([&journal] { journal.Add(1); });
    std::thread stopper([&] { pool->Stop(true); });
    bool bStopQueued = WaitUntilQueued(*pool, 2);
    auto record = std::make_shared<int>(2);
    std::weak_ptr<int> watch = record;
    if (bStopQueued) {
        pool->Enqueue([&journal](std::shared_ptr<int> p) { journal.Add(*p); }, record);
    }
    record.reset();
    // Not dropped: the flag is not set before the stop task runs.
    EXPECT_EQ(ThreadPoolProbe::Queued(*pool), 3u);
    gate.Open();
    stopper.join();
    ASSERT_TRUE(bStopQueued);

    EXPECT_EQ(journal.Entries(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(watch.expired());
    pool.reset();
    EXPECT_TRUE(watch.expired());
}

// The worker frees what its run tasks held once their batch is done, and
// does not keep it while it waits for more.
TEST(ThreadPoolTest, WhatRunTasksHoldIsFreedOnceTheirBatchIsDone) {
    ThreadPool pool(1);
    Gate holder;
    Journal started;
    Journal journal;
    ASSERT_TRUE(HoldAWorker(pool, holder, started));
    auto bound = std::make_shared<int>(1);
    auto captured = std::make_shared<int>(2);
    std::weak_ptr<int> watchBound = bound;
    std::weak_ptr<int> watchCaptured = captured;
    pool.Enqueue([](std::shared_ptr<int>) {}, std::move(bound));
    pool.Enqueue([captured = std::move(captured)] { (void)captured; });
    pool.Enqueue([&journal] { journal.Add(1); });
    EXPECT_EQ(ThreadPoolProbe::Queued(pool), 3u);
    holder.Open();
    ASSERT_TRUE(journal.WaitForCount(1));
    EXPECT_TRUE(WaitUntil([&] { return watchBound.expired() && watchCaptured.expired(); }));
    pool.Stop(true);
}

TEST(ThreadPoolTest, StopWithWaitOnTwoWorkersDoesNotDrain) {
    ThreadPool pool(2);
    Gate gate;
    Journal journal;
    for (int i = 0; i < 2; ++i) {
        pool.Enqueue([&] {
            journal.Add(0);
            gate.Wait();
        });
    }
    ASSERT_TRUE(journal.WaitForCount(2));
    for (int i = 1; i <= 3; ++i) {
        pool.Enqueue([&journal](int n) { journal.Add(n); }, i);
    }
    std::thread stopper([&] { pool.Stop(true); });
    ASSERT_TRUE(WaitUntilPoolRefuses(pool));
    gate.Open();
    stopper.join();
    EXPECT_EQ(journal.Entries(), (std::vector<int>{0, 0}));
}

TEST(ThreadPoolTest, TaskOfferedAfterStopIsDroppedAndFreedAtOnce) {
    for (bool bWait : {true, false}) {
        SCOPED_TRACE(bWait ? "Stop(true)" : "Stop(false)");
        ThreadPool pool(1);
        pool.Stop(bWait);
        std::atomic<bool> ran{false};
        auto record = std::make_shared<int>(7);
        pool.Enqueue([&ran](std::shared_ptr<int>) { ran = true; }, record);
        EXPECT_EQ(record.use_count(), 1);
        pool.Stop(true);
        EXPECT_FALSE(ran);
    }
}

TEST(ThreadPoolTest, SecondStopReturnsWithoutRunningWhatTheFirstLeft) {
    ThreadPool pool(1);
    Gate gate;
    Journal journal;
    ASSERT_TRUE(HoldAWorker(pool, gate, journal));
    pool.Enqueue([&journal] { journal.Add(1); });
    std::thread stopper([&] { pool.Stop(false); });
    ASSERT_TRUE(WaitUntilPoolRefuses(pool));
    gate.Open();
    stopper.join();

    pool.Stop(true);
    pool.Stop(false);
    EXPECT_EQ(journal.Entries(), (std::vector<int>{0}));
}

TEST(ThreadPoolTest, DestructorWithoutStopRunsTheQueueFirst) {
    auto pool = std::make_unique<ThreadPool>(1);
    Gate gate;
    Journal journal;
    pool->Enqueue([&] { gate.Wait(); });
    for (int i = 1; i <= 3; ++i) {
        pool->Enqueue([&journal](int n) { journal.Add(n); }, i);
    }
    std::thread opener = OpenLater(gate);
    pool.reset();
    opener.join();
    EXPECT_EQ(journal.Entries(), (std::vector<int>{1, 2, 3}));
}

TEST(ThreadPoolTest, ArgumentsAreCopiedWhenQueued) {
    ThreadPool pool(1);
    Gate gate;
    std::string seen;
    pool.Enqueue([&] { gate.Wait(); });
    std::string text = "before";
    pool.Enqueue([&seen](const std::string& s) { seen = s; }, text);
    text = "after";
    gate.Open();
    pool.Stop(true);
    EXPECT_EQ(seen, "before");
}

// Callables too large for the task's own room, or that may throw while
// moved, go to the heap: they run the same, and a dropped one is freed.
TEST(ThreadPoolTest, LargeAndThrowingMoveCallablesRunAndAreFreed) {
    struct tagMayThrowOnMove {
        std::shared_ptr<int> pProbe;
        Journal* pJournal;
        tagMayThrowOnMove(std::shared_ptr<int> p, Journal* j) : pProbe(std::move(p)), pJournal(j) {}
        tagMayThrowOnMove(const tagMayThrowOnMove&) = default;
        tagMayThrowOnMove(tagMayThrowOnMove&& other) noexcept(false) = default;
        void operator()() const { pJournal->Add(*pProbe); }
    };
    ThreadPool pool(1);
    Journal journal;
    auto probe = std::make_shared<int>(2);
    std::array<char, 200> big{};
    big[199] = 1;
    pool.Enqueue([&journal, big, probe] { journal.Add(big[199] + *probe - 2); });
    pool.Enqueue(tagMayThrowOnMove(probe, &journal));
    pool.Enqueue([&journal](std::array<char, 200> a, int n) { journal.Add(a[199] + n); }, big, 2);
    pool.Stop(true);
    EXPECT_EQ(journal.Entries(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(probe.use_count(), 1);

    pool.Enqueue([big, probe] { (void)big; });
    pool.Enqueue(tagMayThrowOnMove(probe, &journal));
    EXPECT_EQ(probe.use_count(), 1);
}

// Idle workers sleep; a task posted then still wakes one, and a second
// worker is woken for a second task while the first one blocks.
TEST(ThreadPoolTest, TasksPostedToSleepingWorkersAreRun) {
    for (unsigned nWorkers : {1u, 2u}) {
        SCOPED_TRACE(nWorkers);
        ThreadPool pool(nWorkers);
        Journal journal;
        for (int round = 0; round < 3; ++round) {
            std::this_thread::sleep_for(20ms);
            pool.Enqueue([&journal, round] { journal.Add(round); });
            ASSERT_TRUE(journal.WaitForCount(static_cast<size_t>(round) + 1));
        }
        if (nWorkers == 2) {
            std::this_thread::sleep_for(20ms);
            Gate gate;
            pool.Enqueue([&] {
                gate.Wait();
                journal.Add(10);
            });
            pool.Enqueue([&] {
                journal.Add(11);
                gate.Open();
            });
            ASSERT_TRUE(journal.WaitForCount(5));
        }
        pool.Stop(false);
    }
}

TEST(ThreadPoolTest, ThrowingTaskLeavesTheWorkerRunning) {
    ThreadPool pool(1);
    Journal journal;
    pool.Enqueue([] { throw std::runtime_error("task failed"); });
    pool.Enqueue([] { throw 42; });
    pool.Enqueue([&journal] { journal.Add(1); });
    pool.Stop(true);
    EXPECT_EQ(journal.Entries(), (std::vector<int>{1}));
}

TEST(ThreadPoolTest, OneWorkerKeepsEachPostersOrderUnderConcurrentEnqueue) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    ThreadPool pool(1);
    Journal journal;
    std::vector<std::thread> posters;
    std::vector<std::thread::id> runners;
    std::mutex runnersMutex;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                pool.Enqueue(
                    [&](int n) {
                        {
                            std::lock_guard<std::mutex> lock(runnersMutex);
                            runners.push_back(std::this_thread::get_id());
                        }
                        journal.Add(n);
                    },
                    t * kPerThread + i);
            }
        });
    }
    for (std::thread& poster : posters) {
        poster.join();
    }
    pool.Stop(true);

    std::vector<int> entries = journal.Entries();
    ASSERT_EQ(entries.size(), static_cast<size_t>(kThreads * kPerThread));
    std::vector<int> last(kThreads, -1);
    for (int n : entries) {
        int t = n / kPerThread;
        EXPECT_LT(last[t], n);
        last[t] = n;
    }
    for (const std::thread::id& id : runners) {
        EXPECT_EQ(id, runners.front());
    }
}

}  // namespace
