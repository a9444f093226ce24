// The stand-in SDK over loopback, against the in-process simulator: the round
// trip of a small request (echoed as it came, and answered from the data set
// after unpacking it), sends per second from one and four threads, and what
// millions of sends awaiting answers that never come cost in memory and in
// the slowest Send.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchSupport.h"
#include "r7sdk.h"
#include "tests/support/ProcessMemory.h"
#include "tools/simulator/BackOfficeSimulator.h"

namespace {

enum class EMode { kEcho, kAnswer, kSilent };

// One simulator and one connection per mode, kept for the whole run.
struct Environment {
    orvo_sim::CBackOfficeSimulator sim;
    orvo_bench::CQuietSink sink;
    r7sdk::IR7Config* config = nullptr;
    r7sdk::IR7Connection* conn = nullptr;
    std::string request;  // a small packed record-number report
    bool ok = false;

    explicit Environment(EMode mode) {
        if (!sim.LoadDefaultData() || !sim.Start()) return;
        sim.SetEchoMode(mode == EMode::kEcho);
        sim.SetSilent(mode == EMode::kSilent);
        sim.SetRecordRequests(false);
        config = NewConfig();
        config->AddRef();
        config->SetString("r7sdk", "servers", ("127.0.0.1:" + std::to_string(sim.Port())).c_str());
        config->SetString("r7sdk", "login_name", "bench");
        conn = NewConnection(config);
        conn->AddRef();
        conn->SetCallback(&sink);
        r7sdk::IR7Message* msg = NewMessage(0, "315014", r7sdk::kMessageTypeBusiness);
        msg->AddRef();
        msg->SetService("qvbroker.dqs");
        msg->SetFunction("315014");
        const std::string body =
            "{\"operator_no\":\"8888\",\"trans_name\":\"bench\",\"action_in\":6,\"business_num\":100,"
            "\"confirm_num\":200,\"pubdata_num\":3,\"en_business_num\":\" \",\"en_confirm_num\":\" \"}";
        msg->SetBody(body.data(), static_cast<int>(body.size()), 1, 0, 0);
        int len = 0;
        const void* packed = msg->GetBuffer(&len);
        request.assign(static_cast<const char*>(packed), len);
        msg->Release();
        ok = conn->Connect(5000) == 0;
    }
    ~Environment() {
        if (conn) conn->Release();
        if (config) config->Release();
    }
};

Environment& Env(EMode mode) {
    static Environment echo(EMode::kEcho);
    static Environment answer(EMode::kAnswer);
    static Environment silent(EMode::kSilent);
    return mode == EMode::kEcho ? echo : mode == EMode::kAnswer ? answer : silent;
}

void RoundTrip(benchmark::State& state, EMode mode) {
    Environment& env = Env(mode);
    if (!env.ok) {
        state.SkipWithError("no connection to the simulator");
        return;
    }
    for (auto _ : state) {
        const int handle = env.conn->Send(env.request.data(), static_cast<int>(env.request.size()), 0);
        void* data = nullptr;
        int len = 0;
        if (handle <= 0 || env.conn->Receive(handle, &data, &len, 5000, 0) != 0) {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(data);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["request_bytes"] = static_cast<double>(env.request.size());
}

void BM_RoundTripEcho(benchmark::State& state) { RoundTrip(state, EMode::kEcho); }
void BM_RoundTripAnswered(benchmark::State& state) { RoundTrip(state, EMode::kAnswer); }

// Sends without waiting for answers; a full queue is retried and counted.
void BM_Sends(benchmark::State& state) {
    Environment& env = Env(EMode::kSilent);
    if (!env.ok) {
        state.SkipWithError("no connection to the simulator");
        return;
    }
    std::int64_t full = 0;
    for (auto _ : state) {
        int handle;
        while ((handle = env.conn->Send(env.request.data(), static_cast<int>(env.request.size()),
                                        r7sdk::kSendNoAnswer)) <= 0) {
            ++full;
            std::this_thread::yield();
        }
        benchmark::DoNotOptimize(handle);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["queue_full_retries"] =
        benchmark::Counter(static_cast<double>(full), benchmark::Counter::kAvgThreads);
}

// Sends awaiting an answer to a peer that reads and never answers, with no
// Receive, on a connection of their own: the process's peak size while they
// go, the slowest single Send (a full queue is retried, each try timed), and
// the size once the connection is released.
void BM_AwaitedSendsToASilentPeer(benchmark::State& state) {
    Environment& env = Env(EMode::kSilent);
    if (!env.ok) {
        state.SkipWithError("no connection to the simulator");
        return;
    }
    const std::int64_t nSends = state.range(0);
    for (auto _ : state) {
        r7sdk::IR7Config* config = NewConfig();
        config->AddRef();
        config->SetString("r7sdk", "servers", ("127.0.0.1:" + std::to_string(env.sim.Port())).c_str());
        config->SetString("r7sdk", "login_name", "bench-awaited");
        r7sdk::IR7Connection* conn = NewConnection(config);
        conn->AddRef();
        conn->SetCallback(&env.sink);
        if (conn->Connect(5000) != 0) {
            state.SkipWithError("no connection to the simulator");
            conn->Release();
            config->Release();
            break;
        }
        // The peak from here on, not that of earlier runs.
        orvo_bench::CPeakRss::Mark();
        std::chrono::steady_clock::duration slowest{0};
        std::int64_t full = 0;
        for (std::int64_t i = 0; i < nSends;) {
            const auto start = std::chrono::steady_clock::now();
            const int handle = conn->Send(env.request.data(), static_cast<int>(env.request.size()), 0);
            slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
            if (handle > 0) {
                ++i;
            } else {
                ++full;
                std::this_thread::yield();
            }
        }
        orvo_bench::CPeakRss::Report(state);
        conn->Release();
        config->Release();
        state.counters["rss_after_release_mib"] = orvo_test::RssMib();
        state.counters["slowest_send_ms"] = std::chrono::duration<double, std::milli>(slowest).count();
        state.counters["queue_full_retries"] = static_cast<double>(full);
    }
    state.SetItemsProcessed(state.iterations() * nSends);
}

BENCHMARK(BM_RoundTripEcho)->UseRealTime();
BENCHMARK(BM_RoundTripAnswered)->UseRealTime();
BENCHMARK(BM_Sends)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_AwaitedSendsToASilentPeer)->Arg(3000000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
