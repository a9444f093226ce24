// What the trace costs: the sender's side (copy and queue) against the SDK's
// own send on one connection, and the trace worker's throughput.
//
// Run: build-bench/bench/messaging_bench --benchmark_repetitions=10
//      --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "messaging/MessageTrace.h"
#include "plugin/ProcessState.h"
#include "plugin/SdkFactory.h"
#include "support/ThreadPool.h"

namespace {

std::atomic<long> g_nLines{0};

int CountingTrace(const char*, int) {
    g_nLines.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// A packed request with a 300-byte body that holds two password members.
std::string PackedTraceMessage() {
    std::string body = R"({"op_branch_no":"8888","operator_no":"10001","op_password":"Secret#2027","op_station":"bench",)"
                       R"("password_new":"Newer#2028","trans_name":"bench channel","exchange_type":"1","note":")";
    body += std::string(300 - body.size() - 2, 'x');
    body += "\"}";
    r7sdk::IR7Message* pMsg = SdkNewMessage(0, nullptr, 1);
    pMsg->AddRef();
    pMsg->SetService("qvbroker.pbs");
    pMsg->SetFunction("220132");
    pMsg->SetBody(body.data(), static_cast<int>(body.size()), 1, 0, 0);
    int n = 0;
    const void* p = pMsg->GetBuffer(&n);
    std::string packed(static_cast<const char*>(p), static_cast<size_t>(n));
    pMsg->Release();
    return packed;
}

// Lines per second through the process-wide pool: post, then drain by a
// waiting stop, all inside the timing.
void BM_TraceWorkerThroughput(benchmark::State& state) {
    const std::string packed = PackedTraceMessage();
    g_pfnTrace.store(&CountingTrace);
    const int kBatch = 1000;
    for (auto _ : state) {
        auto pPool = std::make_shared<ThreadPool>(1);
        {
            std::lock_guard<std::mutex> lock(g_threadPoolMutex);
            g_pThreadPool = pPool;
        }
        for (int i = 0; i < kBatch; ++i) {
            PostTraceLog(packed.data(), static_cast<int>(packed.size()), (i & 1) == 0);
        }
        {
            std::lock_guard<std::mutex> lock(g_threadPoolMutex);
            g_pThreadPool.reset();
        }
        pPool->Stop(true);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    g_pfnTrace.store(nullptr);
}
BENCHMARK(BM_TraceWorkerThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// The worker's own cost of one line, without the queue.
void BM_TraceLogTask(benchmark::State& state) {
    const std::string packed = PackedTraceMessage();
    g_pfnTrace.store(&CountingTrace);
    for (auto _ : state) {
        TraceLogTask(std::make_shared<tagLogData>(packed.data(), static_cast<int>(packed.size()), true));
    }
    state.SetItemsProcessed(state.iterations());
    g_pfnTrace.store(nullptr);
}
BENCHMARK(BM_TraceLogTask);

}  // namespace

BENCHMARK_MAIN();
