// The trace queue against spdlog's asynchronous logger, in the same run.
//
// - The caller's cost of one call (PostTraceLog; spdlog's log on an async
//   logger), from 1 and 4 threads: each call is timed on its own with two
//   steady_clock reads into a preallocated buffer, and the run reports the
//   p50, p99 and p99.9 of all threads' calls ("clock_ns" is what the two
//   reads alone cost; every sample holds it once). After every batch of a
//   thread, outside the samples, the worker is let catch up to a bounded
//   distance behind every batch done: it works while the callers post, and
//   no caller ever meets a full queue.
// - The worker's lines per second, with one producer keeping a few batches
//   queued ahead of the worker, so that it never waits for work;
//   "dry_batches" counts the batches that found it idle all the same (then
//   the figure is the producer's rate).
//
// spdlog runs with a null sink, and with a sink doing what the trace worker
// does per line: decode the bytes, mask, format, hand the line over. The
// sink works on the bytes in spdlog's own queue entry, which spdlog copied on
// the caller's thread and frees on its worker, as our record is: no copy of
// its own.
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/null_sink.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "r7sdk.h"
#include "support/HostCalls.h"
#include "support/MessageTrace.h"

namespace {

constexpr int kBatch = 1000;
// Batches kept queued ahead of the worker while its rate is measured: room
// for a producer that the scheduler holds up for a few milliseconds.
constexpr int kAhead = 4;
// While calls are timed, a thread goes on after its batch once no more than
// this many messages are left to the worker: it keeps busy behind the
// callers, as in steady use, and the queue never grows.
constexpr long kOutstanding = 2048;
constexpr int kSamplesPerThread = 100000;
constexpr int kMaxThreads = 4;
// Room in spdlog's bounded queue for what may be outstanding and every
// thread's batch, so that no call waits for room.
constexpr std::size_t kSpdlogQueue = 8192;
static_assert(kOutstanding + kMaxThreads * kBatch <= static_cast<long>(kSpdlogQueue), "spdlog's queue is too small");

using Clock = std::chrono::steady_clock;
using orvo_bench::CountingTrace;
using orvo_bench::WaitForCount;

// The trace worker's work per line, as a spdlog sink.
class CSameWorkSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    std::atomic<long> nSunk{0};

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        TraceLogBytes(msg.payload.data(), static_cast<int>(msg.payload.size()), true);
        nSunk.fetch_add(1, std::memory_order_relaxed);
    }
    void flush_() override {}
};

// A packed request as the plug-in sends it, with a body of about nBody bytes.
std::string PackedRequest(size_t nBody) {
    std::string body = R"({"op_branch_no":"8888","operator_no":"1001","op_password":"s3cr3t","items":")";
    body.append(nBody > body.size() + 2 ? nBody - body.size() - 2 : 0, 'x');
    body += "\"}";
    r7sdk::IR7Message* pMsg = NewMessage(0, "315013", 1);
    pMsg->AddRef();
    pMsg->SetService("qvbroker.dqs");
    pMsg->SetBody(body.data(), static_cast<int>(body.size()), 1, 0, 0);
    int iLen = 0;
    const void* pData = pMsg->GetBuffer(&iLen);
    std::string packed(static_cast<const char*>(pData), static_cast<size_t>(iLen));
    pMsg->Release();
    return packed;
}

enum class EQueue { kTrace, kSpdlogNullSink, kSpdlogSameWork };

// One run, shared by its threads; set up and torn down outside them.
struct tagQueueRun {
    EQueue queue = EQueue::kTrace;
    std::string packed;
    std::unique_ptr<orvo_bench::CTracePool> pTracePool;
    std::shared_ptr<spdlog::details::thread_pool> pSpdlogPool;
    std::shared_ptr<CSameWorkSink> pSameWork;
    std::shared_ptr<spdlog::async_logger> pLogger;
    std::atomic<long> nPosted{0};
    std::vector<std::int64_t> samples[kMaxThreads];
};
tagQueueRun g_run;

void SetUp(const benchmark::State& state, EQueue queue) {
    g_run.queue = queue;
    g_run.packed = PackedRequest(static_cast<size_t>(state.range(0)));
    g_run.nPosted.store(0);
    g_pfnTrace.store(&CountingTrace);
    if (queue == EQueue::kTrace) {
        g_run.pTracePool = std::make_unique<orvo_bench::CTracePool>();
        return;
    }
    g_run.pSpdlogPool = std::make_shared<spdlog::details::thread_pool>(kSpdlogQueue, 1);
    spdlog::sink_ptr pSink;
    if (queue == EQueue::kSpdlogSameWork) {
        g_run.pSameWork = std::make_shared<CSameWorkSink>();
        pSink = g_run.pSameWork;
    } else {
        pSink = std::make_shared<spdlog::sinks::null_sink_st>();
    }
    g_run.pLogger =
        std::make_shared<spdlog::async_logger>("bench", pSink, g_run.pSpdlogPool, spdlog::async_overflow_policy::block);
}
void SetUpTrace(const benchmark::State& state) { SetUp(state, EQueue::kTrace); }
void SetUpNullSink(const benchmark::State& state) { SetUp(state, EQueue::kSpdlogNullSink); }
void SetUpSameWork(const benchmark::State& state) { SetUp(state, EQueue::kSpdlogSameWork); }

// Each stops behind every message queued.
void TearDown(const benchmark::State&) {
    g_run.pTracePool.reset();
    g_run.pLogger.reset();
    g_run.pSpdlogPool.reset();
    g_run.pSameWork.reset();
    g_pfnTrace.store(nullptr);
}

inline void Post() {
    if (g_run.queue == EQueue::kTrace) {
        PostTraceLog(g_run.packed.data(), static_cast<int>(g_run.packed.size()), true);
    } else {
        g_run.pLogger->log(spdlog::level::info, spdlog::string_view_t(g_run.packed.data(), g_run.packed.size()));
    }
}

// The messages of nPosted posted that the worker has not finished; for the
// null sink, which counts nothing, those still in its queue.
long Backlog(long nPosted) {
    switch (g_run.queue) {
        case EQueue::kTrace:
            return nPosted - orvo_bench::g_nTraceLines.load(std::memory_order_relaxed);
        case EQueue::kSpdlogSameWork:
            return nPosted - g_run.pSameWork->nSunk.load(std::memory_order_relaxed);
        case EQueue::kSpdlogNullSink:
            break;
    }
    return static_cast<long>(g_run.pSpdlogPool->queue_size());
}

// False when the worker has not come down to nLeft messages within the
// limit. The null sink's queue size is read under its lock: it is asked
// less often so as not to hold up the worker.
bool WaitForBacklog(long nPosted, long nLeft) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    const bool bLocked = g_run.queue == EQueue::kSpdlogNullSink;
    while (Backlog(nPosted) > nLeft) {
        if (Clock::now() > until) {
            return false;
        }
        if (bLocked) {
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        } else {
            std::this_thread::yield();
        }
    }
    return true;
}

// What two back-to-back clock reads cost: the median of many.
double ClockPairNs() {
    std::vector<std::int64_t> v(1001);
    for (std::int64_t& d : v) {
        const Clock::time_point t0 = Clock::now();
        const Clock::time_point t1 = Clock::now();
        d = std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
    }
    std::nth_element(v.begin(), v.begin() + 500, v.end());
    return static_cast<double>(v[500]);
}

void Latency(benchmark::State& state) {
    std::vector<std::int64_t>& samples = g_run.samples[state.thread_index()];
    // Every thread runs the same fixed count; a slot left at -1 was never
    // measured.
    samples.assign(static_cast<size_t>(state.max_iterations), -1);
    size_t i = 0;
    int nInBatch = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        Post();
        const Clock::time_point t1 = Clock::now();
        samples[i++] = std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
        if (++nInBatch == kBatch) {
            nInBatch = 0;
            const long nDone = g_run.nPosted.fetch_add(kBatch) + kBatch;
            if (!WaitForBacklog(nDone, kOutstanding)) {
                state.SkipWithError("the queued messages were not taken");
                break;
            }
        }
    }
    g_run.nPosted.fetch_add(nInBatch);
    // Every thread has left the loop: their samples are all written.
    if (state.thread_index() != 0) {
        return;
    }
    std::vector<std::int64_t> all;
    for (int t = 0; t < state.threads(); ++t) {
        std::copy_if(g_run.samples[t].begin(), g_run.samples[t].end(), std::back_inserter(all),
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

void BM_PostTraceLogLatency(benchmark::State& state) {
    Latency(state);
    state.SetLabel("anchor:BM_SpdlogNullSinkLatency,BM_SpdlogSameWorkLatency");
}
void BM_SpdlogNullSinkLatency(benchmark::State& state) { Latency(state); }
void BM_SpdlogSameWorkLatency(benchmark::State& state) { Latency(state); }

void WorkerLines(benchmark::State& state) {
    long nPosted = 0;
    auto PostBatch = [&] {
        for (int i = 0; i < kBatch; ++i) {
            Post();
        }
        nPosted += kBatch;
    };
    for (int i = 0; i < kAhead; ++i) {
        PostBatch();
    }
    // The worker is busy before the timing begins.
    if (!WaitForBacklog(nPosted, kAhead * kBatch - 1)) {
        state.SkipWithError("the queued messages were not taken");
        return;
    }
    long nDry = 0;
    for (auto _ : state) {
        if (Backlog(nPosted) == 0) {
            ++nDry;
        }
        PostBatch();
        // One batch more taken since the last.
        if (!WaitForBacklog(nPosted, kAhead * kBatch)) {
            state.SkipWithError("the queued messages were not taken");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["dry_batches"] = static_cast<double>(nDry);
}

void BM_TraceWorkerLines(benchmark::State& state) {
    WorkerLines(state);
    state.SetLabel("anchor:BM_SpdlogNullSinkWorkerLines,BM_SpdlogSameWorkWorkerLines");
}
void BM_SpdlogNullSinkWorkerLines(benchmark::State& state) { WorkerLines(state); }
void BM_SpdlogSameWorkWorkerLines(benchmark::State& state) { WorkerLines(state); }

void LatencyArgs(benchmark::internal::Benchmark* b) {
    b->Arg(256)->Arg(4096)->Threads(1)->Threads(kMaxThreads)->Iterations(kSamplesPerThread)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_PostTraceLogLatency)->Apply(LatencyArgs)->Setup(SetUpTrace)->Teardown(TearDown);
BENCHMARK(BM_SpdlogNullSinkLatency)->Apply(LatencyArgs)->Setup(SetUpNullSink)->Teardown(TearDown);
BENCHMARK(BM_SpdlogSameWorkLatency)->Apply(LatencyArgs)->Setup(SetUpSameWork)->Teardown(TearDown);
BENCHMARK(BM_TraceWorkerLines)->Arg(256)->Arg(4096)->Setup(SetUpTrace)->Teardown(TearDown)->UseRealTime();
BENCHMARK(BM_SpdlogNullSinkWorkerLines)->Arg(256)->Arg(4096)->Setup(SetUpNullSink)->Teardown(TearDown)->UseRealTime();
BENCHMARK(BM_SpdlogSameWorkWorkerLines)->Arg(256)->Arg(4096)->Setup(SetUpSameWork)->Teardown(TearDown)->UseRealTime();

BENCHMARK_MAIN();
