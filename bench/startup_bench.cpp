// The start-up tables at scale: 20,000 branches and 50,000 seats.
//
// - BM_RapidJsonParseAnchor: RapidJSON alone parses the two answer bodies
//   with its default flags; every other figure is compared with it.
// - BM_SafeParse: the same bodies with the plug-in's depth-capped parse.
// - BM_BuildTables: the plug-in's branch and seat steps on an in-process push
//   connection that hands back pre-packed answers, so no network is timed:
//   request bodies, the SDK message, the answer checks, the parse, the rows
//   and their log calls (to a host log that does nothing), publication.
// - BM_InitAgainstSimulator (when the simulator is built): a whole Init over
//   loopback, connections and the three requests included.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "config/AccessOrvoConfigImpl.h"
#include "core/AccessOrvoImpl.h"
#include "messaging/SafeJson.h"
#include "plugin/ProcessState.h"
#include "rapidjson/document.h"
#include "r7sdk.h"
#include "startup/StartupRecords.h"

#if __has_include("tools/simulator/BackOfficeSimulator.h")
#include <cstring>

#include "tools/simulator/BackOfficeSimulator.h"
#define ORVO_BENCH_HAS_SIMULATOR 1
#endif

struct CAccessOrvoImplProbe {
    static void Wire(CAccessOrvoImpl& o, const char* szName, CConfigInterface* pConfig, r7sdk::IR7Connection* pConn) {
        std::snprintf(o.m_szTransName, sizeof(o.m_szTransName), "%s", szName);
        o.m_pConfig = pConfig;
        o.m_pConnection[CONN_PUSH] = pConn;
    }
    static void Unwire(CAccessOrvoImpl& o) {
        o.m_pConfig = nullptr;
        o.m_pConnection[CONN_PUSH] = nullptr;
    }
    static int Branches(CAccessOrvoImpl& o) { return o._GetBranchPrefix(); }
    static int Seats(CAccessOrvoImpl& o) { return o._GetSeatProp(); }
};

namespace {

constexpr int kBranches = 20000;
constexpr int kSeats = 50000;

int QuietLog(int, const char*, ...) { return 0; }
int QuietTrace(const char*, int) { return 0; }
int QuietDeliver(const void*, int) { return 0; }
const tagHostCallbacks kQuietHost = {&QuietLog, &QuietTrace, &QuietDeliver};

std::string BranchBody() {
    std::string s = "[";
    for (int i = 0; i < kBranches; ++i) {
        char row[128];
        std::snprintf(row, sizeof(row), "%s{\"branch_no\":%d,\"contract_prefix\":\"P%05d\",\"rpt_branch_id\":\"R%06d\"}",
                      i ? "," : "", 10000 + i, i % 100000, i);
        s += row;
    }
    return s + "]";
}

std::string SeatBody() {
    std::string s = "[";
    for (int i = 0; i < kSeats; ++i) {
        char row[160];
        std::snprintf(row, sizeof(row),
                      "%s{\"seat_no\":\"%06d\",\"seat_prop\":\"%c\",\"branch_no\":%d,\"trustee_seat_no\":\"T%05d\"}",
                      i ? "," : "", i, 'A' + i % 3, 10000 + i % kBranches, i % 100000);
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

std::string Packed(const std::string& body) {
    r7sdk::IR7Message* msg = NewMessage(0, nullptr, 1);
    msg->AddRef();
    msg->SetBody(body.data(), static_cast<int>(body.size()), 1, 0, 0);
    int n = 0;
    const void* p = msg->GetBuffer(&n);
    std::string packed(static_cast<const char*>(p), n);
    msg->Release();
    return packed;
}

// Answers every request with the next of its pre-packed answers, in turn.
class PackedConnection : public r7sdk::IR7Connection {
public:
    explicit PackedConnection(std::vector<std::string> answers) : m_answers(std::move(answers)) {}
    int QueryInterface(std::uintptr_t, std::uintptr_t) override { return -1; }
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int SetCallback(r7sdk::IR7Callback*) override { return 0; }
    int Connect(int) override { return 0; }
    int Disconnect(int, int) override { return 0; }
    int Send(const void*, int, int) override { return 1; }
    int Receive(int, void** ppData, int* pLen, int, int) override {
        std::string& a = m_answers[m_next++ % m_answers.size()];
        *ppData = &a[0];
        *pLen = static_cast<int>(a.size());
        return 0;
    }
    const char* GetServerAddress(int* pPort) override {
        *pPort = 0;
        return "";
    }
    int GetStatus() override { return r7sdk::kStatusRegistered; }
    const char* GetErrorMsg(int) override { return ""; }

private:
    std::vector<std::string> m_answers;
    size_t m_next = 0;
};

const std::string& Branches() {
    static const std::string s = BranchBody();
    return s;
}
const std::string& Seats() {
    static const std::string s = SeatBody();
    return s;
}

void BM_RapidJsonParseAnchor(benchmark::State& state) {
    for (auto _ : state) {
        rapidjson::Document branches;
        branches.Parse(Branches().data(), Branches().size());
        rapidjson::Document seats;
        seats.Parse(Seats().data(), Seats().size());
        benchmark::DoNotOptimize(branches.Size() + seats.Size());
    }
    state.counters["body_bytes"] = static_cast<double>(Branches().size() + Seats().size());
}
BENCHMARK(BM_RapidJsonParseAnchor)->Unit(benchmark::kMillisecond);

// The parse the plug-in makes: iterative, with the depth cap.
void BM_SafeParse(benchmark::State& state) {
    for (auto _ : state) {
        rapidjson::Document branches;
        ParseJsonSafe(branches, Branches().data(), Branches().size());
        rapidjson::Document seats;
        ParseJsonSafe(seats, Seats().data(), Seats().size());
        benchmark::DoNotOptimize(branches.Size() + seats.Size());
    }
}
BENCHMARK(BM_SafeParse)->Unit(benchmark::kMillisecond);

void BM_BuildTables(benchmark::State& state) {
    g_pfnLog.store(&QuietLog);
    CAccessOrvoConfigImpl config;
    config.AddRef();
    config.SetString("bench", "en_seat_no", SeatList().c_str());
    PackedConnection conn({Packed(Branches()), Packed(Seats())});
    CAccessOrvoImpl impl;
    CAccessOrvoImplProbe::Wire(impl, "bench", &config, &conn);
    for (auto _ : state) {
        if (CAccessOrvoImplProbe::Branches(impl) != 0 || CAccessOrvoImplProbe::Seats(impl) != 0) {
            state.SkipWithError("a table step failed");
            break;
        }
    }
    state.counters["table_bytes"] = static_cast<double>(kBranches * sizeof(tagBranchInfo) +
                                                        kSeats * (sizeof(tagSeatPoint) + sizeof(tagSeatNoInt)));
    CAccessOrvoImplProbe::Unwire(impl);
}
BENCHMARK(BM_BuildTables)->Unit(benchmark::kMillisecond);

#ifdef ORVO_BENCH_HAS_SIMULATOR
tagAccessCmd BenchCmd(std::uint16_t port) {
    tagAccessCmd cmd;
    std::memset(&cmd, 0, sizeof(cmd));
    std::snprintf(cmd.szServers, sizeof(cmd.szServers), "127.0.0.1:%u", static_cast<unsigned>(port));
    std::snprintf(cmd.szOpBranchNo, sizeof(cmd.szOpBranchNo), "8888");
    std::snprintf(cmd.szOperatorNo, sizeof(cmd.szOperatorNo), "op1");
    std::snprintf(cmd.szOpPassword, sizeof(cmd.szOpPassword), "pw");
    std::snprintf(cmd.szOpStation, sizeof(cmd.szOpStation), "st01");
    cmd.iInitDate = 20270101;
    cmd.iProductType = 1;
    cmd.iLoadModel = 0;
    return cmd;
}

void InitAgainstSimulator(benchmark::State& state, bool bLarge) {
    orvo_sim::CBackOfficeSimulator sim;
    if (!sim.LoadDefaultData() || !sim.Start()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    const std::string offer =
        "[{\"en_exchange_type\":\"2\",\"en_seat_no\":\"" + SeatList() +
        "\",\"transplat_type\":\"0\",\"trans_config\":\"trade_dll=bench.so\",\"other_config\":\"\","
        "\"other_config1\":\"\"}]";
    orvo_sim::tagSimAnswer a;
    a.strBody = offer;
    sim.SetAnswer("qvbroker.dqs", "315013", a);
    a.strBody = bLarge ? Branches() : "[{\"branch_no\":1,\"rpt_branch_id\":\"r\"}]";
    sim.SetAnswer("qvbroker.pbs", "220132", a);
    a.strBody = bLarge ? Seats() : "[{\"seat_no\":\"000001\",\"seat_prop\":\"A\",\"branch_no\":1,\"trustee_seat_no\":\"T\"}]";
    sim.SetAnswer("qvbroker.sps", "220132", a);
    const tagAccessCmd cmd = BenchCmd(sim.Port());
    for (auto _ : state) {
        CAccessOrvoImpl impl;
        if (impl.Init("bench", &cmd, &kQuietHost) != 0) {
            state.SkipWithError("Init failed");
            break;
        }
        impl.Stop();
        impl.Uninit();
    }
    sim.Stop();
}

void BM_InitAgainstSimulator(benchmark::State& state) { InitAgainstSimulator(state, true); }
void BM_InitAgainstSimulatorSmallTables(benchmark::State& state) { InitAgainstSimulator(state, false); }
BENCHMARK(BM_InitAgainstSimulator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitAgainstSimulatorSmallTables)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
