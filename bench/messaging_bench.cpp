// What the trace costs: the sender's side (copy and queue) against the SDK's
// own send on one connection, from 1, 2, 4 and 8 threads; the two parts that
// bound the sender's side from below (the copy alone, the hand-over to the
// worker alone); and the trace worker's steady-state throughput.
//
// Run: scripts/bench.sh, or build/bench/bench/messaging_bench
//      --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// The send pair uses one SDK connection to the back-office simulator, which
// records and answers nothing. Each thread sends in batches; after each,
// outside that thread's timing, the simulator and the trace worker are let
// catch up to a bounded distance, so neither a full send queue nor a growing
// backlog of traces shows in the figures.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "messaging/EsbMessaging.h"
#include "support/HostCalls.h"
#include "support/MessageTrace.h"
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

// Lines per second the trace worker takes from the process-wide pool, in
// steady state: the pool is set up once, outside the timing, and every
// timed batch is posted while the worker still has earlier ones to drain.
// A worker that empties its queue looks again only a millisecond later, so
// a batch posted to an idle worker would time that pause too; "dry_batches"
// counts the batches that found the worker idle (0 when the figure is the
// worker's rate alone).
void BM_TraceWorkerThroughput(benchmark::State& state) {
    const std::string packed = PackedTraceMessage();
    const long kBatch = 1000;
    CTracePool pool;
    long nPosted = 0;
    auto PostBatch = [&] {
        for (long i = 0; i < kBatch; ++i) {
            PostTraceLog(packed.data(), static_cast<int>(packed.size()), (nPosted++ & 1) == 0);
        }
    };
    // A few batches queued ahead of the worker leave room for a poster
    // that the scheduler holds up for a few milliseconds.
    const long kAhead = 4;
    for (long i = 0; i < kAhead; ++i) {
        PostBatch();
    }
    if (!orvo_bench::WaitForCount(g_nTraceLines, 1)) {
        state.SkipWithError("the trace worker did not start");
        return;
    }
    long nDry = 0;
    for (auto _ : state) {
        if (g_nTraceLines.load(std::memory_order_relaxed) >= nPosted) {
            ++nDry;
        }
        PostBatch();
        // One batch more drained since the last.
        if (!CTracePool::CatchUp(nPosted - kAhead * kBatch)) {
            state.SkipWithError("the trace fell behind");
            break;
        }
    }
    CTracePool::CatchUp(nPosted);
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["dry_batches"] = static_cast<double>(nDry);
    state.SetLabel("anchor:BM_TraceLogTask");
}
BENCHMARK(BM_TraceWorkerThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// The worker's own cost of one line, without the queue: the task body on a
// record built by the poster, then the record's release, which frees it.
// The records of a batch are built outside the timing, as the poster builds
// them on its own thread.
void BM_TraceLogTask(benchmark::State& state) {
    const std::string packed = PackedTraceMessage();
    g_pfnTrace.store(&CountingTrace);
    std::vector<std::shared_ptr<tagLogData>> records(1000);
    size_t iNext = records.size();
    for (auto _ : state) {
        if (iNext == records.size()) {
            state.PauseTiming();
            for (std::shared_ptr<tagLogData>& pRecord : records) {
                pRecord = MakeLogData(packed.data(), static_cast<int>(packed.size()), true);
            }
            iNext = 0;
            state.ResumeTiming();
        }
        // The worker's task holds its own reference and calls with a copy.
        TraceLogTask(records[iNext]);
        records[iNext++].reset();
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
    g_pRig->sim.SetRecordRequests(false);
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
// After a batch, the caller goes on once no more than this many of its sends
// or traces are left outstanding: the simulator and the trace worker keep
// busy behind the callers, as in steady use, without a backlog that grows.
// Waiting for none would also time the worker's pause on an emptied queue
// into the run (not into the figure) and make it many times longer.
const long kOutstanding = 4096;

// nDone less what may stay outstanding, not below 0.
long Settled(long nDone) { return nDone > kOutstanding ? nDone - kOutstanding : 0; }

// Requests the simulator has taken from the benchmark's connection so far.
std::size_t SimRequests() {
    std::size_t n = 0;
    for (const orvo_sim::tagSimClient& client : g_pRig->sim.Clients()) {
        n += client.strLogin == "bench" ? client.nRequests : 0;
    }
    return n;
}

bool WaitForSim(std::size_t nTarget) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (SimRequests() < nTarget) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

// One run of a send benchmark, shared by its threads: the requests the
// simulator had before it, the sends of the batches done, and the trace
// pool of a run through the plug-in.
struct tagSendRun {
    std::size_t nSimBase = 0;
    std::atomic<long> nSent{0};
    std::unique_ptr<CTracePool> pPool;
};
tagSendRun g_sendRun;

void SetUpSends(bool bViaPlugin) {
    g_sendRun.nSimBase = g_pRig != nullptr ? SimRequests() : 0;
    g_sendRun.nSent.store(0);
    if (bViaPlugin) {
        g_sendRun.pPool = std::make_unique<CTracePool>();
    }
}
void SetUpBareSends(const benchmark::State&) { SetUpSends(false); }
void SetUpPluginSends(const benchmark::State&) { SetUpSends(true); }

// Every send reached the simulator and every trace the host before the next
// run begins.
void TearDownSends(const benchmark::State&) {
    if (g_pRig != nullptr) {
        WaitForSim(g_sendRun.nSimBase + static_cast<std::size_t>(g_sendRun.nSent.load()));
    }
    if (g_sendRun.pPool) {
        CTracePool::CatchUp(g_sendRun.nSent.load());
    }
    g_sendRun.pPool.reset();
}

// Sends from every thread of the run on the one connection, as a host's
// threads share it. After each batch of a thread, outside its timing, the
// simulator and the trace worker catch up to kOutstanding behind every batch
// done so far: the figure is the callers' own rate, not what the connection
// sustains.
template <bool bViaPlugin>
void RunSends(benchmark::State& state) {
    if (g_pRig == nullptr) {
        state.SkipWithError("no connection to the simulator");
        return;
    }
    const char* p = g_pRig->packed.data();
    const int n = static_cast<int>(g_pRig->packed.size());
    int nInBatch = 0;
    for (auto _ : state) {
        int handle = bViaPlugin ? SendESBMsg(g_pRig->pConn, p, n, r7sdk::kSendAwaitAnswer, 0)
                                : g_pRig->pConn->Send(p, n, r7sdk::kSendAwaitAnswer);
        if (handle <= 0) {
            state.SkipWithError("send failed");
            break;
        }
        if (++nInBatch == kSendBatch) {
            state.PauseTiming();
            const long nDone = g_sendRun.nSent.fetch_add(nInBatch) + nInBatch;
            const bool bCaughtUp = WaitForSim(g_sendRun.nSimBase + static_cast<std::size_t>(Settled(nDone))) &&
                                   (!bViaPlugin || CTracePool::CatchUp(Settled(nDone)));
            state.ResumeTiming();
            nInBatch = 0;
            if (!bCaughtUp) {
                state.SkipWithError("the simulator or the trace fell behind");
                break;
            }
        }
    }
    g_sendRun.nSent.fetch_add(nInBatch);
    state.SetItemsProcessed(state.iterations());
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
            const bool bCaughtUp = CTracePool::CatchUp(Settled(nPosted));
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
            const bool bCaughtUp = orvo_bench::WaitForCount(g_nTraceLines, Settled(nPosted));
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
BENCHMARK(BM_SdkSendBare)->Setup(&SetUpBareSends)->Teardown(&TearDownSends)->ThreadRange(1, 8)->UseRealTime();

// The same send through SendESBMsg: the trace's copy and queueing on top.
void BM_SendESBMsg(benchmark::State& state) {
    RunSends<true>(state);
    state.SetLabel("anchor:BM_SdkSendBare");
}
BENCHMARK(BM_SendESBMsg)->Setup(&SetUpPluginSends)->Teardown(&TearDownSends)->ThreadRange(1, 8)->UseRealTime();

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
