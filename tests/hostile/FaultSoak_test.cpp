// The fault soak: while four host threads send with SendESBMsg and receive
// with RecvESBMsg and the trace runs, the back office drops the push and poll
// connections again and again at random moments. Every drop must be followed
// by a reconnect, every message given to SendESBMsg traced exactly once and
// in order per thread, Stop must come back within one connect, and the
// process must get back every thread and descriptor.
//
// ORVO_SOAK_DROPS sets the number of drops (default 1000).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AccessManagerInterface.h"
#include "support/MessageTrace.h"
#include "support/RecordingHost.h"
#include "tests/support/ProcessCounts.h"
#include "tests/support/SimulatedChannel.h"

namespace {

using namespace std::chrono_literals;
using orvo_sim::ESimTarget;
using orvo_test::RecordingHost;

constexpr char kChannel[] = "soak01";
constexpr int kSenders = 4;
constexpr auto kWait = 10s;

// The sequence numbers traced for each sender, in trace order.
std::map<int, std::vector<int>> TracedSequences() {
    std::map<int, std::vector<int>> seqs;
    for (const auto& t : RecordingHost::Instance().Traces()) {
        const size_t at = t.bytes.find("SendMsg:{{\"soak_thread\":");
        int thread = -1, seq = -1;
        if (at != std::string::npos &&
            std::sscanf(t.bytes.c_str() + at, "SendMsg:{{\"soak_thread\":%d,\"seq\":%d", &thread, &seq) == 2) {
            seqs[thread].push_back(seq);
        }
    }
    return seqs;
}

// Waits until a marker posted now has been traced: every trace queued
// before it has run.
bool TraceCaughtUp() {
    static const char kMarker[] = "--soak-marker--";
    PostTraceLog(kMarker, sizeof(kMarker) - 1, true);
    return orvo_test::PollUntil(
        [] {
            for (const auto& t : RecordingHost::Instance().Traces()) {
                if (t.bytes == kMarker) return true;
            }
            return false;
        },
        kWait);
}

TEST(FaultSoak, DropsDuringTrafficAreSurvived) {
    const int nDrops = orvo_test::EnvCount("ORVO_SOAK_DROPS", 1000);
    RecordingHost& host = RecordingHost::Instance();
    host.Clear();
    const orvo_test::ProcessCounts before = orvo_test::BaselineCounts();
    const std::string fdsBefore = orvo_test::DescribeFds();

    orvo_test::CSimulatedChannel channel(kChannel, kWait);
    ASSERT_TRUE(channel.StartSimulator());
    orvo_sim::CBackOfficeSimulator& sim = channel.Sim();
    sim.SetRecordRequests(false);
    ASSERT_TRUE(channel.Init(
        channel.Cmd().OpBranchNo("8001").OperatorNo("op-soak").OpPassword("soak-pw").OpStation("st-soak").ProductType(
            1)));
    CAccessManagerInterface* pManager = channel.Manager();
    pManager->GetConfig()->SetInt(kChannel, "wt", 1);
    ASSERT_TRUE(channel.Start());
    orvo_test::FakeHost& fakeHost = channel.Host();

    auto pfnSend = reinterpret_cast<PFN_SEND_ESB_MSG>(pManager->GetFunction(0));
    auto pfnRecv = reinterpret_cast<PFN_RECV_ESB_MSG>(pManager->GetFunction(1));
    r7sdk::IR7Connection* pPush = pManager->GetConnection(0);
    ASSERT_TRUE(pfnSend != nullptr && pfnRecv != nullptr && pPush != nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::vector<int> sent(kSenders, 0);
    std::vector<std::thread> senders;
    for (int t = 0; t < kSenders; ++t) {
        senders.emplace_back([&, t] {
            r7sdk::IR7Message* pMsg = AccessNewMessage(0, nullptr, 1);
            pMsg->AddRef();
            pMsg->SetService("qvbroker.dqs");
            pMsg->SetFunction("315014");
            while (!stop.load()) {
                const std::string body =
                    "{\"soak_thread\":" + std::to_string(t) + ",\"seq\":" + std::to_string(sent[t]) + "}";
                pMsg->SetBody(body.data(), static_cast<int>(body.size()), 1, 0, 0);
                int iLen = 0;
                const void* pData = pMsg->GetBuffer(&iLen);
                const int handle = pfnSend(pPush, pData, iLen, 0, 0);
                ++sent[t];
                if (handle > 0) {
                    void* pAnswer = nullptr;
                    int iAnswer = 0;
                    if (pfnRecv(pPush, handle, &pAnswer, &iAnswer, 2000, 0) == 0) ++answered;
                } else {
                    std::this_thread::sleep_for(1ms);  // down: do not spin
                }
            }
            pMsg->Release();
        });
    }

    // The drops, at random moments of the traffic, each waited out until
    // both connections are registered again.
    std::mt19937 random(20270101);
    int dropped = 0, missed = 0;
    const ESimTarget targets[] = {ESimTarget::kPush, ESimTarget::kPoll, ESimTarget::kAll};
    for (int i = 0; i < nDrops; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
        const int n = sim.Drop(kChannel, targets[random() % 3]);
        dropped += n;
        missed += n == 0 ? 1 : 0;
        ASSERT_TRUE(sim.WaitForClients(2, kWait, kChannel)) << "no reconnect after drop " << i;
    }
    stop = true;
    for (std::thread& s : senders) s.join();

    // Every dropped connection came back once, and the push connection's
    // returns each set the subsystem online.
    EXPECT_EQ(missed, 0);
    EXPECT_TRUE(orvo_test::PollUntil([&] { return static_cast<int>(host.CountLogs("重连成功!")) >= dropped; }, kWait));
    const int pushReturns =
        static_cast<int>(host.CountLogs("主推:Orvo[127.0.0.1:" + std::to_string(sim.Port()) + "]重连成功!"));
    EXPECT_EQ(static_cast<int>(host.CountLogs("重连成功!")), dropped);
    EXPECT_TRUE(orvo_test::PollUntil([&] { return fakeHost.onlineCalls.load() >= pushReturns; }, kWait));
    EXPECT_EQ(fakeHost.onlineCalls.load(), pushReturns);
    EXPECT_GT(answered.load(), 0);

    // Every message given to SendESBMsg traced once, in each thread's order.
    ASSERT_TRUE(TraceCaughtUp());
    std::map<int, std::vector<int>> traced = TracedSequences();
    for (int t = 0; t < kSenders; ++t) {
        SCOPED_TRACE("sender " + std::to_string(t));
        std::vector<int> expected(sent[t]);
        for (int k = 0; k < sent[t]; ++k) expected[k] = k;
        EXPECT_EQ(traced[t], expected);
    }

    // A last drop while the back office refuses every connection: both
    // reconnect threads sit in a connect when Stop comes, and Stop waits for
    // that one connect of 5000 ms at most.
    const size_t attempts = host.CountLogs("Orvo开始重连...");
    sim.RefuseConnections(60s);
    EXPECT_EQ(sim.Drop(kChannel, ESimTarget::kAll), 2);
    EXPECT_TRUE(orvo_test::PollUntil([&] { return host.CountLogs("Orvo开始重连...") >= attempts + 2; }, kWait));
    const auto t0 = std::chrono::steady_clock::now();
    pManager->Stop();
    const auto stopTook = std::chrono::steady_clock::now() - t0;
    // Slack beyond the one connect for a loaded machine.
    EXPECT_LT(stopTook, 5000ms + 2000ms);
    channel.Free();
    channel.StopSimulator();  // its wake-up descriptor goes with it

    const orvo_test::ProcessCounts after = orvo_test::WaitForCounts(before, kWait);
    EXPECT_EQ(after.threads, before.threads);
    EXPECT_EQ(after.fds, before.fds) << orvo_test::DescribeFds() << "before:\n" << fdsBefore;
    std::printf(
        "soak: %d drops reaching %d connections, %d push returns, %d/%d/%d/%d messages sent, %d answered, "
        "Stop %lld ms\n",
        nDrops, dropped, pushReturns, sent[0], sent[1], sent[2], sent[3], answered.load(),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stopTook).count()));
}

}  // namespace
