// The cost on the calling thread of queueing one trace (PostTraceLog) next to
// spdlog's asynchronous logger queueing one message of the same size, in the
// same run. Both queues are drained between batches, outside the timing, so
// neither producer ever waits for a full queue: the figure is the copy and the
// hand-over alone, with the worker running alongside as it does in use, and
// both workers doing the same work per message.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include "bench/BenchSupport.h"
#include "messaging/MessageTrace.h"
#include "r7sdk.h"
#include "support/HostCalls.h"
#include "support/ThreadPool.h"

namespace {

constexpr int kBatch = 1000;

using orvo_bench::CountingTrace;
using orvo_bench::WaitForCount;

// spdlog's worker does, per message, what the trace worker does: decode the
// bytes, mask, format and hand the line over; so both producers race a
// consumer of the same weight. With bDecode false it only counts.
class CCountingSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    explicit CCountingSink(bool bDecode) : m_bDecode(bDecode) {}
    std::atomic<long> nSunk{0};

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (m_bDecode) {
            TraceLogTask(std::make_shared<tagLogData>(msg.payload.data(), static_cast<int>(msg.payload.size()), true));
        }
        nSunk.fetch_add(1, std::memory_order_relaxed);
    }
    void flush_() override {}

private:
    bool m_bDecode;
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

void BM_PostTraceLog(benchmark::State& state) {
    orvo_bench::CTracePool pool;
    const std::string packed = PackedRequest(static_cast<size_t>(state.range(0)));
    long nPosted = 0;
    int nInBatch = 0;
    for (auto _ : state) {
        PostTraceLog(packed.data(), static_cast<int>(packed.size()), true);
        ++nPosted;
        if (++nInBatch == kBatch) {
            state.PauseTiming();
            if (!WaitForCount(orvo_bench::g_nTraceLines, nPosted, std::chrono::seconds(5))) {
                state.SkipWithError("the queued messages were not taken");
                break;
            }
            nInBatch = 0;
            state.ResumeTiming();
        }
    }
    WaitForCount(orvo_bench::g_nTraceLines, nPosted, std::chrono::seconds(5));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packed.size()));
    state.SetLabel("anchor:BM_SpdlogAsyncQueue");
}

void SpdlogAsyncQueue(benchmark::State& state, bool bDecode) {
    g_pfnTrace.store(&CountingTrace);
    const std::string packed = PackedRequest(static_cast<size_t>(state.range(0)));
    auto pPool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
    auto pSink = std::make_shared<CCountingSink>(bDecode);
    auto pLogger =
        std::make_shared<spdlog::async_logger>("bench", pSink, pPool, spdlog::async_overflow_policy::block);
    long nPosted = 0;
    int nInBatch = 0;
    for (auto _ : state) {
        pLogger->log(spdlog::level::info, spdlog::string_view_t(packed.data(), packed.size()));
        ++nPosted;
        if (++nInBatch == kBatch) {
            state.PauseTiming();
            if (!WaitForCount(pSink->nSunk, nPosted, std::chrono::seconds(5))) {
                state.SkipWithError("the queued messages were not taken");
                break;
            }
            nInBatch = 0;
            state.ResumeTiming();
        }
    }
    WaitForCount(pSink->nSunk, nPosted, std::chrono::seconds(5));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packed.size()));
}

void BM_SpdlogAsyncQueue(benchmark::State& state) { SpdlogAsyncQueue(state, true); }

// The same with a worker that only counts: how much the consumer's weight
// moves spdlog's own figure.
void BM_SpdlogAsyncQueueIdleWorker(benchmark::State& state) {
    SpdlogAsyncQueue(state, false);
    state.SetLabel("anchor:BM_SpdlogAsyncQueue");
}

}  // namespace

BENCHMARK(BM_SpdlogAsyncQueue)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->UseRealTime();
BENCHMARK(BM_PostTraceLog)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->UseRealTime();
BENCHMARK(BM_SpdlogAsyncQueueIdleWorker)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->UseRealTime();

BENCHMARK_MAIN();
