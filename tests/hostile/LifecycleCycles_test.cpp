// Whole channel lives, one after another against the back-office simulator:
// 500 rounds of Create, Init, Start, Stop, Uninit, Free, and rounds whose
// Init fails at each of its steps. Nothing may stay behind: no leak (the
// leak sanitizer's run), no thread, no descriptor, no growth of the heap.
//
// ORVO_CYCLE_ROUNDS (default 500) and ORVO_CYCLE_FAIL_ROUNDS (rounds per
// failing step, default 100) set longer or shorter runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AccessManagerInterface.h"
#include "config/AccessOrvoConfigImpl.h"
#include "core/OrvoCallback.h"
#include "support/FailingAllocation.h"
#include "support/RecordingHost.h"
#include "support/SdkFactory.h"
#include "tests/support/ProcessCounts.h"
#include "tests/support/SimulatedChannel.h"

namespace {

using namespace std::chrono_literals;
using orvo_test::RecordingHost;

constexpr char kChannel[] = "cyc01";
constexpr auto kWait = 10s;

// The SDK's own factories, with the n-th connection or message made on the
// arming thread refused. The trace worker's messages pass uncounted.
thread_local int t_iConnectionCountdown = 0;
thread_local int t_iMessageCountdown = 0;

r7sdk::IR7Connection* CountedNewConnection(r7sdk::IR7Config* pConfig) {
    if (t_iConnectionCountdown > 0 && --t_iConnectionCountdown == 0) return nullptr;
    return DefaultSdkFactory().pfnNewConnection(pConfig);
}

r7sdk::IR7Message* CountedNewMessage(int flags, const char* szFunction, int type) {
    if (t_iMessageCountdown > 0 && --t_iMessageCountdown == 0) return nullptr;
    return DefaultSdkFactory().pfnNewMessage(flags, szFunction, type);
}

size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 0;  // the sanitizers keep their own heap; the leak check covers it
#else
    return mallinfo2().uordblks;
#endif
}

class LifecycleCyclesTest : public ::testing::Test {
public:
    orvo_sim::CBackOfficeSimulator& Sim() { return m_channel.Sim(); }

protected:
    void SetUp() override {
        RecordingHost::Instance().Clear();
        m_before = orvo_test::BaselineCounts();
        ASSERT_TRUE(m_channel.StartSimulator());
        Sim().SetRecordRequests(false);
        m_withSim = orvo_test::CountsNow();
        m_cmd = m_channel.Cmd()
                    .OpBranchNo("8001")
                    .OperatorNo("op-cyc")
                    .OpPassword("cyc-pw")
                    .OpStation("st-cyc")
                    .ProductType(1);
        m_previous =
            SetSdkFactory(tagSdkFactory{DefaultSdkFactory().pfnNewConfig, &CountedNewConnection, &CountedNewMessage});
    }
    void TearDown() override {
        SetSdkFactory(m_previous);
        m_channel.StopSimulator();
        const orvo_test::ProcessCounts after = orvo_test::WaitForCounts(m_before, kWait);
        EXPECT_EQ(after.threads, m_before.threads);
        EXPECT_EQ(after.fds, m_before.fds) << orvo_test::DescribeFds();
    }

    // A joined thread can stay listed under /proc for a moment after the
    // join has returned, so the count is waited for, with a bound.
    bool ThreadsBackToTheSimulatorsOwn() {
        return orvo_test::PollUntil([&] { return orvo_test::ThreadCount() == m_withSim.threads; }, kWait);
    }
    // The simulator closes its ends of the sockets a moment later too.
    void ExpectOnlyTheSimulatorLeft(int round) {
        EXPECT_TRUE(ThreadsBackToTheSimulatorsOwn()) << "round " << round;
        const orvo_test::ProcessCounts now = orvo_test::WaitForCounts(m_withSim, kWait);
        EXPECT_EQ(now.fds, m_withSim.fds) << "round " << round << "\n" << orvo_test::DescribeFds();
    }

    orvo_test::ProcessCounts m_before{};
    orvo_test::ProcessCounts m_withSim{};
    orvo_test::CSimulatedChannel m_channel{kChannel, kWait};
    tagAccessCmd m_cmd;
    tagSdkFactory m_previous{};
};

TEST_F(LifecycleCyclesTest, WholeLivesGiveEverythingBack) {
    const int nRounds = orvo_test::EnvCount("ORVO_CYCLE_ROUNDS", 500);
    size_t heapAfterWarmUp = 0;
    for (int round = 0; round < nRounds; ++round) {
        RecordingHost::Instance().Clear();
        CAccessManagerInterface* pManager = CreateAccessManager();
        ASSERT_NE(pManager, nullptr);
        ASSERT_EQ(pManager->Init(kChannel, &m_cmd, RecordingHost::Instance().Callbacks()), 0) << "round " << round;
        ASSERT_EQ(pManager->Start(&m_channel.Host()), 0);
        pManager->Stop();
        pManager->Uninit();
        FreeAccessManager(&pManager);
        ASSERT_EQ(pManager, nullptr);
        EXPECT_TRUE(ThreadsBackToTheSimulatorsOwn()) << "round " << round;
        if (round % 100 == 99 || round == nRounds - 1) {
            ExpectOnlyTheSimulatorLeft(round);
        }
        if (round == 49) {
            heapAfterWarmUp = HeapInUse();
        }
    }
    RecordingHost::Instance().Clear();
    std::printf("cycles: %d rounds, heap in use after round 50: %zu bytes, after the last: %zu bytes\n", nRounds,
                heapAfterWarmUp, HeapInUse());
    if (nRounds > 50 && heapAfterWarmUp != 0) {
        // A leak of even a few bytes a round would show over hundreds.
        EXPECT_LT(HeapInUse(), heapAfterWarmUp + 64 * 1024) << "in use after round 50: " << heapAfterWarmUp;
    }
}

// One way for Init to fail, and what it must answer.
struct FailingStep {
    const char* name;
    int result;
    std::function<void(LifecycleCyclesTest&, tagAccessCmd&, const char*&, const tagHostCallbacks*&)> arm;
};

std::vector<FailingStep> FailingSteps() {
    const size_t nAdapter = sizeof(CAccessOrvoConfigImpl), nSink = sizeof(COrvoCallback);
    // Equal sizes would make the adapter the first of them.
    const int sinkBase = nAdapter == nSink ? 1 : 0;
    return {
        {"NoCallbackTable", -1, [](auto&, auto&, auto&, auto& pCallbacks) { pCallbacks = nullptr; }},
        {"NoConfigurationAdapter", -1, [=](auto&, auto&, auto&, auto&) { orvo_test::FailNothrowNew(nAdapter, 1); }},
        {"NoPushConnection", -2, [](auto&, auto&, auto&, auto&) { t_iConnectionCountdown = 1; }},
        {"NoPollConnection", -2, [](auto&, auto&, auto&, auto&) { t_iConnectionCountdown = 2; }},
        {"NoPushSink", -3, [=](auto&, auto&, auto&, auto&) { orvo_test::FailNothrowNew(nSink, sinkBase + 1); }},
        {"NoPollSink", -3, [=](auto&, auto&, auto&, auto&) { orvo_test::FailNothrowNew(nSink, sinkBase + 2); }},
        {"NoRecordNumberMessage", -1, [](auto&, auto&, auto&, auto&) { t_iMessageCountdown = 1; }},
        {"NoSignCommandMessage", -1, [](auto&, auto&, auto&, auto&) { t_iMessageCountdown = 2; }},
        {"NoTransactionName", -1, [](auto&, auto&, auto& szName, auto&) { szName = nullptr; }},
        {"NoServers", -1, [](auto&, auto& cmd, auto&, auto&) { std::memset(cmd.szServers, 0, sizeof(cmd.szServers)); }},
        {"EmptyOfferParameters", -1,
         [](LifecycleCyclesTest& t, auto&, auto&, auto&) {
             orvo_sim::tagSimAnswer a;
             a.strBody = "[]";
             t.Sim().SetAnswer("qvbroker.dqs", "315013", a);
         }},
        {"BranchTableRefused", -1,
         [](LifecycleCyclesTest& t, auto&, auto&, auto&) {
             orvo_sim::tagSimAnswer a;
             a.iReturnCode = -1;
             a.strBody = "[]";
             t.Sim().SetAnswer("qvbroker.pbs", "220132", a);
         }},
        {"SeatTablesRefused", -1,
         [](LifecycleCyclesTest& t, auto&, auto&, auto&) {
             orvo_sim::tagSimAnswer a;
             a.strBody = "{}";
             t.Sim().SetAnswer("qvbroker.sps", "220132", a);
         }},
    };
}

class InitFailureCyclesTest : public LifecycleCyclesTest, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(InitFailureCyclesTest, FailedInitsGiveEverythingBack) {
    const FailingStep& step = GetParam();
    const int nRounds = orvo_test::EnvCount("ORVO_CYCLE_FAIL_ROUNDS", 100);
    for (int round = 0; round < nRounds; ++round) {
        RecordingHost::Instance().Clear();
        tagAccessCmd cmd = m_cmd;
        const char* szName = kChannel;
        const tagHostCallbacks* pCallbacks = RecordingHost::Instance().Callbacks();
        CAccessManagerInterface* pManager = CreateAccessManager();
        ASSERT_NE(pManager, nullptr);
        step.arm(*this, cmd, szName, pCallbacks);
        const int result = pManager->Init(szName, &cmd, pCallbacks);
        orvo_test::DisarmNothrowFailures();
        t_iConnectionCountdown = t_iMessageCountdown = 0;
        Sim().ClearAnswers();
        ASSERT_EQ(result, step.result) << "round " << round;
        // The host stops and uninitialises a channel whose Init failed too.
        pManager->Stop();
        pManager->Uninit();
        FreeAccessManager(&pManager);
        EXPECT_TRUE(ThreadsBackToTheSimulatorsOwn()) << "round " << round;
    }
    ExpectOnlyTheSimulatorLeft(nRounds);
}

INSTANTIATE_TEST_SUITE_P(Steps, InitFailureCyclesTest, ::testing::ValuesIn(FailingSteps()),
                         [](const ::testing::TestParamInfo<FailingStep>& i) { return std::string(i.param.name); });

}  // namespace
