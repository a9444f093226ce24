// What the benchmarks share: an SDK event sink that ignores every event, and
// the process-wide trace pool set up as a host process has it, with a host
// trace function that only counts its lines.
#ifndef ORVO_BENCH_BENCH_SUPPORT_H
#define ORVO_BENCH_BENCH_SUPPORT_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "r7sdk.h"
#include "support/HostCalls.h"
#include "support/MessageTrace.h"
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

}  // namespace orvo_bench

#endif  // ORVO_BENCH_BENCH_SUPPORT_H
