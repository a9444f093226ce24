// What the trace costs: the sender's side (copy and queue) against the SDK's
// own send on one connection, the two parts that bound it from below (the
// copy alone, the hand-over to the worker alone), and the trace worker's
// throughput.
//
// Run: build-bench/bench/messaging_bench --benchmark_repetitions=10
//      --benchmark_report_aggregates_only=true
//
// The send pair uses one SDK connection to the back-office simulator, which
// records and answers nothing. Sends go in batches; between batches, outside
// the timing, the simulator is waited for and its records dropped, and the
// trace worker is let catch up, so neither a full send queue nor a backlog
// of traces shows in the figures.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bench/BenchSupport.h"
#include "messaging/EsbMessaging.h"
#include "messaging/MessageTrace.h"
#include "support/HostCalls.h"
#include "support/SdkFactory.h"
#include "support/ThreadPool.h"
#include "tools/simulator/BackOfficeSimulator.h"

namespace {

using orvo_bench::CountingTrace;
using orvo_bench::CTracePool;
using orvo_bench::g_nTraceLines;

// A packed request with a 300-byte body that holds two password members.
std::string PackedTraceMessage() {
    std::string body =
        R"({"op_branch_no":"8888","operator_no":"10001","op_password":"Secret#2027","op_station":"bench",)"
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
    const int kBatch = 1000;
    for (auto _ : state) {
        CTracePool pool;
        for (int i = 0; i < kBatch; ++i) {
            PostTraceLog(packed.data(), static_cast<int>(packed.size()), (i & 1) == 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("anchor:BM_TraceLogTask");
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

struct tagSendRig {
    orvo_sim::CBackOfficeSimulator sim;
    orvo_bench::CQuietSink sink;
    r7sdk::IR7Config* pConfig = nullptr;
    r7sdk::IR7Connection* pConn = nullptr;
    std::string packed;  // 512 bytes
};
tagSendRig* g_pRig = nullptr;

// A packed request of exactly nBytes bytes.
std::string PackedOfSize(size_t nBytes) {
    r7sdk::IR7Message* pMsg = SdkNewMessage(0, nullptr, 1);
    pMsg->AddRef();
    pMsg->SetService("qvbroker.pbs");
    pMsg->SetFunction("220132");
    std::string body = R"({"op_password":"Secret#2027","note":")";
    int n = 0;
    for (size_t pad = 0;; ++pad) {
        std::string full = body + std::string(pad, 'x') + "\"}";
        pMsg->SetBody(full.data(), static_cast<int>(full.size()), 1, 0, 0);
        pMsg->GetBuffer(&n);
        if (static_cast<size_t>(n) >= nBytes) break;
    }
    const void* p = pMsg->GetBuffer(&n);
    std::string packed(static_cast<const char*>(p), static_cast<size_t>(n));
    pMsg->Release();
    return packed;
}

bool SetUpSendRig() {
    g_pRig = new tagSendRig;
    if (!g_pRig->sim.Start()) return false;
    g_pRig->sim.SetSilent(true);
    g_pRig->pConfig = NewConfig();
    g_pRig->pConfig->AddRef();
    const std::string servers = "127.0.0.1:" + std::to_string(g_pRig->sim.Port());
    g_pRig->pConfig->SetString("r7sdk", "servers", servers.c_str());
    g_pRig->pConfig->SetString("r7sdk", "login_name", "bench");
    g_pRig->pConfig->SetInt("r7sdk", "heartbeat_time", 5);
    g_pRig->pConfig->SetInt("r7sdk", "send_queue_size", 20000);
    g_pRig->pConfig->SetString("safe", "safe_level", "none");
    g_pRig->pConn = NewConnection(g_pRig->pConfig);
    if (g_pRig->pConn == nullptr) return false;
    g_pRig->pConn->AddRef();
    g_pRig->pConn->SetCallback(&g_pRig->sink);
    if (g_pRig->pConn->Connect(5000) != 0) return false;
    g_pRig->packed = PackedOfSize(512);
    return g_pRig->packed.size() == 512;
}

void TearDownSendRig() {
    if (g_pRig == nullptr) return;
    if (g_pRig->pConn != nullptr) {
        g_pRig->pConn->Disconnect(0, 1000);
        g_pRig->pConn->Release();
    }
    if (g_pRig->pConfig != nullptr) g_pRig->pConfig->Release();
    g_pRig->sim.Stop();
    delete g_pRig;
    g_pRig = nullptr;
}

const int kSendBatch = 256;

// Outside the timing: every send of the batch reached the simulator, and
// every trace posted reached the host.
bool WaitForAll(size_t nSent, long nTraces) {
    bool ok = g_pRig->sim.WaitForRequests(nSent, std::chrono::seconds(10));
    g_pRig->sim.ClearRequests();
    return CTracePool::CatchUp(nTraces) && ok;
}

bool CatchUp(benchmark::State& state, size_t nSent, long nTraces) {
    state.PauseTiming();
    bool ok = WaitForAll(nSent, nTraces);
    state.ResumeTiming();
    return ok;
}

template <bool bViaPlugin>
void RunSends(benchmark::State& state) {
    if (g_pRig == nullptr) {
        state.SkipWithError("no connection to the simulator");
        return;
    }
    std::unique_ptr<CTracePool> pPool;
    if (bViaPlugin) {
        pPool = std::make_unique<CTracePool>();
    }
    g_pRig->sim.ClearRequests();
    const char* p = g_pRig->packed.data();
    const int n = static_cast<int>(g_pRig->packed.size());
    size_t nInBatch = 0;
    long nPosted = 0;
    for (auto _ : state) {
        int handle = bViaPlugin ? SendESBMsg(g_pRig->pConn, p, n, r7sdk::kSendAwaitAnswer, 0)
                                : g_pRig->pConn->Send(p, n, r7sdk::kSendAwaitAnswer);
        if (handle <= 0) {
            state.SkipWithError("send failed");
            break;
        }
        nPosted += bViaPlugin ? 1 : 0;
        if (++nInBatch == kSendBatch) {
            if (!CatchUp(state, nInBatch, nPosted)) {
                state.SkipWithError("the simulator or the trace fell behind");
                break;
            }
            nInBatch = 0;
        }
    }
    WaitForAll(nInBatch, nPosted);
    state.SetBytesProcessed(state.iterations() * n);
}

// The caller's side of one trace alone (copy and queue of the 512 bytes),
// the worker draining behind it as it does during SendESBMsg.
void BM_PostTraceLog(benchmark::State& state) {
    CTracePool pool;
    const std::string packed = PackedOfSize(512);
    long nPosted = 0;
    for (auto _ : state) {
        PostTraceLog(packed.data(), static_cast<int>(packed.size()), true);
        if (++nPosted % kSendBatch == 0) {
            state.PauseTiming();
            const bool bCaughtUp = CTracePool::CatchUp(nPosted);
            state.ResumeTiming();
            if (!bCaughtUp) {
                state.SkipWithError("the trace fell behind");
                break;
            }
        }
    }
}
BENCHMARK(BM_PostTraceLog);

// What bounds SendESBMsg from below, next to the SDK's send: the two parts of
// every trace on the sender's thread.
//
// The copy: the 512 bytes into memory of their own, freed again on the same
// thread; no lock, no queue. Any trace that copies costs at least this.
void BM_TraceCopyFloor(benchmark::State& state) {
    const std::string packed = PackedOfSize(512);
    for (auto _ : state) {
        char* p = new char[packed.size()];
        std::memcpy(p, packed.data(), packed.size());
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        delete[] p;
    }
}
BENCHMARK(BM_TraceCopyFloor);

void CountRecord(std::shared_ptr<tagLogData>) { g_nTraceLines.fetch_add(1, std::memory_order_relaxed); }

// The hand-over: the shared record of the 512 bytes queued on a one-worker
// pool, whose worker only counts it; PostTraceLog without its copy of the
// pool handle and without the line the worker builds.
void BM_PoolHandOffFloor(benchmark::State& state) {
    ThreadPool pool(1);
    g_nTraceLines.store(0);
    const std::string packed = PackedOfSize(512);
    long nPosted = 0;
    for (auto _ : state) {
        pool.Enqueue(&CountRecord, MakeLogData(packed.data(), static_cast<int>(packed.size()), true));
        if (++nPosted % kSendBatch == 0) {
            state.PauseTiming();
            const bool bCaughtUp = orvo_bench::WaitForCount(g_nTraceLines, nPosted);
            state.ResumeTiming();
            if (!bCaughtUp) {
                state.SkipWithError("the worker fell behind");
                break;
            }
        }
    }
    pool.Stop(true);
}
BENCHMARK(BM_PoolHandOffFloor);

// The SDK's own send of the 512-byte message: the anchor.
void BM_SdkSendBare(benchmark::State& state) { RunSends<false>(state); }
BENCHMARK(BM_SdkSendBare);

// The same send through SendESBMsg: the trace's copy and queueing on top.
void BM_SendESBMsg(benchmark::State& state) { RunSends<true>(state); }
BENCHMARK(BM_SendESBMsg);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!SetUpSendRig()) {
        std::fprintf(stderr, "no connection to the simulator: the send benchmarks are skipped\n");
        TearDownSendRig();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TearDownSendRig();
    return 0;
}
