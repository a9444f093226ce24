// What the benchmarks share: an SDK event sink that ignores every event; the
// process-wide trace pool set up as a host process has it, with a host trace
// function that only counts its lines; the times of single calls with their
// quantiles; the peak RSS of one run.
#ifndef ORVO_BENCH_BENCH_SUPPORT_H
#define ORVO_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "r7sdk.h"
#include "support/HostCalls.h"
#include "support/MessageTrace.h"
#include "support/ProcessMemory.h"
#include "support/ThreadPool.h"

namespace orvo_bench {

class CQuietSink : public r7sdk::IR7Callback {
public:
    int QueryInterface(std::uintptr_t, std::uintptr_t) override { return 0; }
    int AddRef() override { return 0; }
    int Release() override { return 0; }
    void OnConnect(std::uintptr_t) override {}
    void OnSafeConnect(std::uintptr_t) override {}
    void OnRegister(std::uintptr_t) override {}
    void OnClose(std::uintptr_t) override {}
    void OnOtherEvent(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) override {}
    void OnReceived(std::uintptr_t, std::uintptr_t, const void*, int) override {}
};

// False when the counter has not reached nTarget within the limit: a worker
// that stopped taking work must not hold a benchmark for ever.
inline bool WaitForCount(const std::atomic<long>& counter, long nTarget,
                         std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (counter.load(std::memory_order_relaxed) < nTarget) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

inline std::atomic<long> g_nTraceLines{0};

inline int CountingTrace(const char*, int) {
    g_nTraceLines.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// For its lifetime, the process-wide one-worker trace pool with the counting
// trace, the count starting at 0; at its end the handle is emptied and the
// pool stopped behind every trace queued.
class CTracePool {
public:
    CTracePool() : m_pPool(std::make_shared<ThreadPool>(1)) {
        g_nTraceLines.store(0);
        g_pfnTrace.store(&CountingTrace);
        std::lock_guard<std::mutex> lock(g_threadPoolMutex);
        g_pThreadPool = m_pPool;
    }
    ~CTracePool() {
        {
            std::lock_guard<std::mutex> lock(g_threadPoolMutex);
            g_pThreadPool.reset();
        }
        m_pPool->Stop(true);
        g_pfnTrace.store(nullptr);
    }
    CTracePool(const CTracePool&) = delete;
    CTracePool& operator=(const CTracePool&) = delete;

    // Every trace posted so far has reached the host: nLines in all.
    static bool CatchUp(long nLines) { return WaitForCount(g_nTraceLines, nLines); }

private:
    std::shared_ptr<ThreadPool> m_pPool;
};

// The time of every call a run times, in a buffer per thread that is sized
// at the run's set-up, so that no sample allocates and the buffers are not
// part of the run's memory. A slot left at -1 was never measured.
class CCallTimes {
public:
    using Clock = std::chrono::steady_clock;

    // Before the run's threads start.
    void SetUp(int nThreads, std::size_t nPerThread) {
        m_threads.assign(static_cast<std::size_t>(nThreads), std::vector<std::int64_t>(nPerThread, -1));
    }
    void TearDown() { std::vector<std::vector<std::int64_t>>().swap(m_threads); }

    std::vector<std::int64_t>& Of(const benchmark::State& state) {
        return m_threads[static_cast<std::size_t>(state.thread_index())];
    }

    static std::int64_t Ns(Clock::time_point t0, Clock::time_point t1) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
    }

    // On thread 0 once every thread has left its loop (the library holds
    // them all at its end): the p50, p99 and p99.9 of all threads' calls, and
    // "clock_ns", what the two clock reads around a call cost alone (every
    // sample holds it once).
    void Report(benchmark::State& state) const {
        std::vector<std::int64_t> all;
        for (const std::vector<std::int64_t>& samples : m_threads) {
            std::copy_if(samples.begin(), samples.end(), std::back_inserter(all),
                         [](std::int64_t d) { return d >= 0; });
        }
        if (all.empty()) {
            return;
        }
        for (const auto& [szName, dQuantile] :
             {std::pair<const char*, double>{"p50_ns", 0.5}, {"p99_ns", 0.99}, {"p99.9_ns", 0.999}}) {
            auto it = all.begin() + static_cast<std::ptrdiff_t>(dQuantile * static_cast<double>(all.size() - 1));
            std::nth_element(all.begin(), it, all.end());
            state.counters[szName] = static_cast<double>(*it);
        }
        state.counters["clock_ns"] = ClockPairNs();
    }

private:
    // The median of many back-to-back pairs of reads.
    static double ClockPairNs() {
        std::vector<std::int64_t> v(1001);
        for (std::int64_t& d : v) {
            const Clock::time_point t0 = Clock::now();
            const Clock::time_point t1 = Clock::now();
            d = Ns(t0, t1);
        }
        std::nth_element(v.begin(), v.begin() + 500, v.end());
        return static_cast<double>(v[500]);
    }

    std::vector<std::vector<std::int64_t>> m_threads;
};

// The peak RSS of one run: Mark at its set-up, before its threads start;
// Report on thread 0 after its loop. "peak_rss_mib" is the process's peak
// during the run, "rss_growth_mib" how far above the RSS at the mark it went
// (absent where the kernel keeps the peak from being started again; the
// peak is then the process's since its start).
class CPeakRss {
public:
    static void Mark() {
        s_dMarkMib = orvo_test::RssMib();
        s_bFromMark = orvo_test::ResetPeakRss();
    }
    static void Report(benchmark::State& state) {
        const double dPeakMib = orvo_test::PeakRssMib();
        state.counters["peak_rss_mib"] = dPeakMib;
        if (s_bFromMark) {
            state.counters["rss_growth_mib"] = dPeakMib - s_dMarkMib;
        }
    }

private:
    static inline double s_dMarkMib = 0;
    static inline bool s_bFromMark = false;
};

}  // namespace orvo_bench

#endif  // ORVO_BENCH_BENCH_SUPPORT_H
