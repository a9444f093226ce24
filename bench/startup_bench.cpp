// The start-up tables at scale: by default 20,000 branches and 50,000 seats,
// and for the figures with an argument that many times as much. The heap is
// the default one a host has, unless a name says "TunedHeap".
//
// - BM_RapidJsonParseAnchor: RapidJSON alone parses the two answer bodies
//   with its default flags: the anchor of the figures below.
// - BM_SafeParse: the same bodies with the plug-in's depth-capped parse.
// - BM_BuildTables: the plug-in's branch and seat steps on an in-process push
//   connection that hands back pre-packed answers, so no network is timed:
//   request bodies, the SDK message, the trace copies, the answer checks,
//   the parse, the rows and their log calls (to a host log that does
//   nothing), publication.
// - BM_InitAgainstSimulator (when the simulator is built): a whole Init over
//   loopback, connections and the three requests included, at 1x, 4x and
//   the largest multiple whose seat answer fits in one frame; its counters
//   hold, from the same run, the network alone (the same connections and
//   requests on the bare SDK), RapidJSON's parse of the two bodies, and the
//   plug-in's own time beyond both ("beyond_per_parse" below 1 is the goal).
// - BM_InitAgainstSimulatorTunedHeap: the same at 1x with heap options no
//   host sets (freed memory kept in the heap); it runs last, as the options
//   stay for the rest of the process.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "PublishedRecords.h"
#include "bench/BenchSupport.h"
#include "config/AccessOrvoConfigImpl.h"
#include "core/AccessOrvoImpl.h"
#include "messaging/SafeJson.h"
#include "platform/r7sdk/wire/WireFrame.h"
#include "r7sdk.h"
#include "rapidjson/document.h"
#include "support/HostCalls.h"
#include "support/ThreadPool.h"
#include "tests/support/AccessCmdBuilder.h"
#include "tests/support/EmptyR7Connection.h"
#include "tests/support/ImplProbe.h"
#include "tests/support/PackedMessage.h"

#if __has_include("tools/simulator/BackOfficeSimulator.h")
#include <cstring>

#include "tools/simulator/BackOfficeSimulator.h"
#define ORVO_BENCH_HAS_SIMULATOR 1
#endif

namespace {

// The default table sizes; an argument of a benchmark multiplies them.
constexpr int kBranches = 20000;
constexpr int kSeats = 50000;
// Multiples of the default tables run by the Init benchmark, the largest
// one that fits in a frame added at start-up.
constexpr int kScales[] = {1, 4};
constexpr int kMaxScale = 16;

// Set once the heap options are changed: a default-heap figure measured
// after that would not be one.
bool g_bHeapTuned = false;

using orvo_bench::CTracePool;

int QuietLog(int, const char*, ...) { return 0; }
int QuietDeliver(const void*, int) { return 0; }
// The trace lines are only counted.
const tagHostCallbacks kQuietHost = {&QuietLog, &orvo_bench::CountingTrace, &QuietDeliver};

std::string BranchBody(int iScale) {
    const int nBranches = kBranches * iScale;
    std::string s = "[";
    for (int i = 0; i < nBranches; ++i) {
        char row[128];
        std::snprintf(row, sizeof(row),
                      "%s{\"branch_no\":%d,\"contract_prefix\":\"P%05d\",\"rpt_branch_id\":\"R%06d\"}", i ? "," : "",
                      10000 + i, i % 100000, i);
        s += row;
    }
    return s + "]";
}

std::string SeatBody(int iScale) {
    const int nBranches = kBranches * iScale;
    const int nSeats = kSeats * iScale;
    std::string s = "[";
    for (int i = 0; i < nSeats; ++i) {
        char row[160];
        std::snprintf(row, sizeof(row),
                      "%s{\"seat_no\":\"%06d\",\"seat_prop\":\"%c\",\"branch_no\":%d,\"trustee_seat_no\":\"T%05d\"}",
                      i ? "," : "", i, 'A' + i % 3, 10000 + i % nBranches, i % 100000);
        s += row;
    }
    return s + "]";
}

// The seat list that keeps every seat: each number once, as the filter wants it.
std::string SeatList() {
    std::string s;
    for (int i = 0; i < kSeats; i += 1) {
        char item[16];
        std::snprintf(item, sizeof(item), "%s%06d", i ? "," : "", i);
        s += item;
        if (s.size() > 2000) break;  // the list is cut to 2047 bytes anyway
    }
    return s;
}

// Answers every request with the next of its pre-packed answers, in turn.
class PackedConnection : public orvo_test::CEmptyR7Connection {
public:
    explicit PackedConnection(std::vector<std::string> answers) : m_answers(std::move(answers)) {}
    int Receive(int, void** ppData, int* pLen, int, int) override {
        std::string& a = m_answers[m_next++ % m_answers.size()];
        *ppData = &a[0];
        *pLen = static_cast<int>(a.size());
        return 0;
    }

private:
    std::vector<std::string> m_answers;
    size_t m_next = 0;
};

// The bodies of each scale, built once (only on the main thread).
const std::string& Branches(int iScale = 1) {
    static std::unordered_map<int, std::string> bodies;
    auto it = bodies.find(iScale);
    return it != bodies.end() ? it->second : bodies.emplace(iScale, BranchBody(iScale)).first->second;
}
const std::string& Seats(int iScale = 1) {
    static std::unordered_map<int, std::string> bodies;
    auto it = bodies.find(iScale);
    return it != bodies.end() ? it->second : bodies.emplace(iScale, SeatBody(iScale)).first->second;
}

// Room left in a frame for what the answer carries besides its body.
constexpr std::size_t kAnswerHeadroom = 64 * 1024;

bool SeatAnswerFits(int iScale) { return Seats(iScale).size() + kAnswerHeadroom <= r7wire::kMaxDataPayload; }

// The largest multiple up to kMaxScale whose seat answer fits in a frame;
// the seat body grows about in step with the multiple.
int LargestScaleThatFits() {
    int iScale = std::min<int>(kMaxScale, static_cast<int>(r7wire::kMaxDataPayload / Seats(1).size()) + 1);
    while (iScale > 1 && !SeatAnswerFits(iScale)) {
        --iScale;
    }
    return iScale;
}

// A default-heap figure is not measured once the heap options changed.
bool DefaultHeap(benchmark::State& state) {
    if (g_bHeapTuned) {
        state.SkipWithError("the heap options were changed earlier in this process");
        return false;
    }
    return true;
}

void BM_RapidJsonParseAnchor(benchmark::State& state) {
    if (!DefaultHeap(state)) return;
    const int iScale = static_cast<int>(state.range(0));
    const std::string& strBranches = Branches(iScale);
    const std::string& strSeats = Seats(iScale);
    for (auto _ : state) {
        rapidjson::Document branches;
        branches.Parse(strBranches.data(), strBranches.size());
        rapidjson::Document seats;
        seats.Parse(strSeats.data(), strSeats.size());
        benchmark::DoNotOptimize(branches.Size() + seats.Size());
    }
    state.counters["body_bytes"] = static_cast<double>(strBranches.size() + strSeats.size());
}

// The parse the plug-in makes: iterative, with the depth cap.
void BM_SafeParse(benchmark::State& state) {
    if (!DefaultHeap(state)) return;
    for (auto _ : state) {
        rapidjson::Document branches;
        ParseJsonSafe(branches, Branches().data(), Branches().size());
        rapidjson::Document seats;
        ParseJsonSafe(seats, Seats().data(), Seats().size());
        benchmark::DoNotOptimize(branches.Size() + seats.Size());
    }
    state.SetLabel("anchor:BM_RapidJsonParseAnchor/1");
}
BENCHMARK(BM_SafeParse)->Unit(benchmark::kMillisecond);

void BM_BuildTables(benchmark::State& state) {
    if (!DefaultHeap(state)) return;
    g_pfnLog.store(&QuietLog);
    CAccessOrvoConfigImpl config;
    config.AddRef();
    config.SetString("bench", "en_seat_no", SeatList().c_str());
    PackedConnection conn({orvo_test::PackAnswer(Branches()), orvo_test::PackAnswer(Seats())});
    CAccessOrvoImpl impl;
    CAccessOrvoImplProbe::SetTransName(impl, "bench");
    CAccessOrvoImplProbe::SetConfig(impl, &config);
    CAccessOrvoImplProbe::SetPushConnection(impl, &conn);
    CTracePool pool;
    long nLines = 0;
    for (auto _ : state) {
        if (CAccessOrvoImplProbe::GetBranchPrefix(impl) != 0 || CAccessOrvoImplProbe::GetSeatProp(impl) != 0) {
            state.SkipWithError("a table step failed");
            break;
        }
        state.PauseTiming();
        // One line per request sent and per answer received.
        const bool bCaughtUp = pool.CatchUp(nLines += 4);
        state.ResumeTiming();
        if (!bCaughtUp) {
            state.SkipWithError("the trace fell behind");
            break;
        }
    }
    state.counters["table_bytes"] =
        static_cast<double>(kBranches * sizeof(tagBranchInfo) + kSeats * (sizeof(tagSeatPoint) + sizeof(tagSeatNoInt)));
    CAccessOrvoImplProbe::Detach(impl);
    state.SetLabel("anchor:BM_RapidJsonParseAnchor/1");
}
BENCHMARK(BM_BuildTables)->Unit(benchmark::kMillisecond);

#ifdef ORVO_BENCH_HAS_SIMULATOR
tagAccessCmd BenchCmd(std::uint16_t port) {
    return orvo_test::CAccessCmdBuilder()
        .Servers(orvo_test::Loopback(port))
        .OpBranchNo("8888")
        .OperatorNo("op1")
        .OpPassword("pw")
        .OpStation("st01")
        .InitDate(20270101)
        .ProductType(1)
        .LoadModel(0);
}

// The network alone: the two connections Init opens, set up as Init sets
// them, and the three start-up requests with their answers on the first.
// Gives the seconds from the first Connect to the last answer, or a
// negative figure when an answer is missing.
double NetworkRoundTrips(std::uint16_t port) {
    r7sdk::IR7Config* pConfig = NewConfig();
    pConfig->AddRef();
    const std::string servers = "127.0.0.1:" + std::to_string(port);
    pConfig->SetString("r7sdk", "servers", servers.c_str());
    pConfig->SetString("r7sdk", "login_name", "bench");
    pConfig->SetInt("r7sdk", "init_recv_buf_size", 4096);
    pConfig->SetInt("r7sdk", "init_send_buf_size", 4096);
    pConfig->SetInt("r7sdk", "send_queue_size", 20000);
    pConfig->SetInt("r7sdk", "heartbeat_time", 5);
    pConfig->SetString("safe", "safe_level", "none");
    r7sdk::IR7Connection* pConn[2] = {NewConnection(pConfig), NewConnection(pConfig)};
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = true;
    for (r7sdk::IR7Connection* c : pConn) {
        c->AddRef();
        ok = ok && c->Connect(5000) == 0;
    }
    const char* kRequests[][2] = {{"qvbroker.dqs", "315013"}, {"qvbroker.pbs", "220132"}, {"qvbroker.sps", "220132"}};
    const std::string body =
        R"({"op_branch_no":"8888","operator_no":"op1","op_password":"pw","op_station":"st01","op_entrust_way":"4"})";
    for (const auto& request : kRequests) {
        if (!ok) break;
        r7sdk::IR7Message* pMsg = NewMessage(0, nullptr, 1);
        pMsg->AddRef();
        pMsg->SetService(request[0]);
        pMsg->SetFunction(request[1]);
        pMsg->SetBody(body.data(), static_cast<int>(body.size()), 1, 0, 0);
        int n = 0;
        const void* p = pMsg->GetBuffer(&n);
        const int handle = pConn[0]->Send(p, n, r7sdk::kSendAwaitAnswer);
        void* pAnswer = nullptr;
        int nAnswer = 0;
        ok = handle > 0 && pConn[0]->Receive(handle, &pAnswer, &nAnswer, 5000, 0) == 0 && nAnswer > 0;
        pMsg->Release();
    }
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (r7sdk::IR7Connection* c : pConn) {
        c->Disconnect(0, 1000);
        c->Release();
    }
    pConfig->Release();
    return ok ? dSeconds : -1;
}

// Timed: Init alone. In the same run, outside its timing, the network alone
// and RapidJSON's own parse of the two bodies are timed as well; the
// counters give their means and the plug-in's own time beyond both,
// against that parse.
void InitAgainstSimulator(benchmark::State& state, int iScale) {
    const bool bLarge = iScale > 0;
    orvo_sim::CBackOfficeSimulator sim;
    if (!sim.LoadDefaultData() || !sim.Start()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    sim.SetRecordRequests(false);
    const std::string offer =
        "[{\"en_exchange_type\":\"2\",\"en_seat_no\":\"" + SeatList() +
        "\",\"transplat_type\":\"0\",\"trans_config\":\"trade_dll=bench.so\",\"other_config\":\"\","
        "\"other_config1\":\"\"}]";
    const std::string branches = bLarge ? Branches(iScale) : "[{\"branch_no\":1,\"rpt_branch_id\":\"r\"}]";
    const std::string seats =
        bLarge ? Seats(iScale)
               : "[{\"seat_no\":\"000001\",\"seat_prop\":\"A\",\"branch_no\":1,\"trustee_seat_no\":\"T\"}]";
    orvo_sim::tagSimAnswer a;
    a.strBody = offer;
    sim.SetAnswer("qvbroker.dqs", "315013", a);
    a.strBody = branches;
    sim.SetAnswer("qvbroker.pbs", "220132", a);
    a.strBody = seats;
    sim.SetAnswer("qvbroker.sps", "220132", a);
    const tagAccessCmd cmd = BenchCmd(sim.Port());
    CTracePool pool;
    using Clock = std::chrono::steady_clock;
    auto Seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    double dInit = 0, dNetwork = 0, dParse = 0;
    long nLines = 0;
    for (auto _ : state) {
        CAccessOrvoImpl impl;
        const Clock::time_point t0 = Clock::now();
        const int rc = impl.Init("bench", &cmd, &kQuietHost);
        const double dThis = Seconds(Clock::now() - t0);
        state.SetIterationTime(dThis);
        dInit += dThis;
        if (rc != 0) {
            state.SkipWithError("Init failed");
            break;
        }
        impl.Stop();
        impl.Uninit();
        // Three requests and their answers.
        if (!pool.CatchUp(nLines += 6)) {
            state.SkipWithError("the trace fell behind");
            break;
        }

        const double dNet = NetworkRoundTrips(sim.Port());
        if (dNet < 0) {
            state.SkipWithError("a request without its answer");
            break;
        }
        dNetwork += dNet;
        const Clock::time_point t2 = Clock::now();
        rapidjson::Document docBranches;
        docBranches.Parse(branches.data(), branches.size());
        rapidjson::Document docSeats;
        docSeats.Parse(seats.data(), seats.size());
        benchmark::DoNotOptimize(docBranches.Size() + docSeats.Size());
        dParse += Seconds(Clock::now() - t2);
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && bLarge) {
        state.counters["network_ms"] = dNetwork / n * 1e3;
        state.counters["parse_ms"] = dParse / n * 1e3;
        state.counters["beyond_ms"] = (dInit - dNetwork - dParse) / n * 1e3;
        state.counters["beyond_per_parse"] = (dInit - dNetwork - dParse) / dParse;
    }
    sim.Stop();
}

void BM_InitAgainstSimulator(benchmark::State& state) {
    if (!DefaultHeap(state)) return;
    InitAgainstSimulator(state, static_cast<int>(state.range(0)));
    state.SetLabel("anchor:BM_RapidJsonParseAnchor/" + std::to_string(state.range(0)));
}
void BM_InitAgainstSimulatorSmallTables(benchmark::State& state) {
    if (!DefaultHeap(state)) return;
    InitAgainstSimulator(state, 0);
}

// Freed memory stays in the heap instead of going back to the system after
// every Init, so the next one finds its memory without page faults. No host
// sets this; the figure only shows what the default heap costs.
void TuneHeap(const benchmark::State&) {
    if (!g_bHeapTuned) {
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        g_bHeapTuned = true;
    }
}
void BM_InitAgainstSimulatorTunedHeap(benchmark::State& state) {
    InitAgainstSimulator(state, static_cast<int>(state.range(0)));
    state.SetLabel("anchor:BM_InitAgainstSimulator");
}
#endif

// The Init figures at each scale, the tuned heap last.
void RegisterScaled(int iLargest) {
    std::vector<int> scales(std::begin(kScales), std::end(kScales));
    if (std::find(scales.begin(), scales.end(), iLargest) == scales.end()) {
        scales.push_back(iLargest);
    }
    for (int iScale : scales) {
        benchmark::RegisterBenchmark("BM_RapidJsonParseAnchor", &BM_RapidJsonParseAnchor)
            ->Arg(iScale)
            ->Unit(benchmark::kMillisecond);
    }
#ifdef ORVO_BENCH_HAS_SIMULATOR
    for (int iScale : scales) {
        // The first Init of a run takes its memory from the system; a host
        // has long since warmed up.
        benchmark::RegisterBenchmark("BM_InitAgainstSimulator", &BM_InitAgainstSimulator)
            ->Arg(iScale)
            ->Unit(benchmark::kMillisecond)
            ->MinWarmUpTime(0.5)
            ->UseManualTime();
    }
    benchmark::RegisterBenchmark("BM_InitAgainstSimulatorSmallTables", &BM_InitAgainstSimulatorSmallTables)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("BM_InitAgainstSimulatorTunedHeap", &BM_InitAgainstSimulatorTunedHeap)
        ->Arg(1)
        ->Setup(&TuneHeap)
        ->Unit(benchmark::kMillisecond)
        ->MinWarmUpTime(0.5)
        ->UseManualTime();
#endif
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int iLargest = LargestScaleThatFits();
    if (iLargest < kMaxScale) {
        std::printf(
            "%dx the default tables: a seat answer of about %.0f MB, above the %u MiB frame limit; "
            "the largest multiple that fits is %dx\n",
            kMaxScale, static_cast<double>(Seats(1).size()) * kMaxScale / 1e6,
            static_cast<unsigned>(r7wire::kMaxDataPayload >> 20), iLargest);
    }
    RegisterScaled(iLargest);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
