// Connect, the reconnect threads, Start, Stop and Uninit over SDK doubles:
// states that a real network reaches seldom or not on demand (a connect of 0
// without the registered bit, a run of failed reconnects, a stop in the
// middle of a connect).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/OrvoCallback.h"
#include "support/FakeHost.h"
#include "tests/support/Event.h"
#include "tests/support/ImplProbe.h"
#include "tests/support/WorkObjectFixture.h"

namespace orvo_test {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Invoke;
using ::testing::Pair;
using ::testing::Return;
using Probe = CAccessOrvoImplProbe;

// Lines whose text begins with the prefix, in order.
std::vector<std::string> LinesStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const LogLine& l : RecordingHost::Instance().Logs()) {
        if (l.text.compare(0, prefix.size(), prefix) == 0) out.push_back(l.text);
    }
    return out;
}

const char* const kPushStart = "主推:Orvo开始重连...";
const char* const kPushOk = "主推:Orvo[127.0.0.1:9000]重连成功!";
const char* const kPushExit = "主推:Orvo重连线程退出!";
const char* const kPollOk = "轮询:Orvo[127.0.0.1:9000]重连成功!";
const char* const kPollExit = "轮询:Orvo重连线程退出!";

class ConnectTest : public WorkObjectTest {
protected:
    void SetUp() override {
        WorkObjectTest::SetUp();
        ASSERT_EQ(InitDefault(), 0);
        host().Clear();
        sdk.config.ClearWrites();
    }
};

TEST_F(ConnectTest, PushFailureStopsBeforeThePollConnection) {
    EXPECT_CALL(push(), Connect(5000)).WillOnce(Return(-3));
    EXPECT_CALL(push(), GetErrorMsg(-3)).WillOnce(Return("refused"));
    EXPECT_CALL(poll(), SetCallback(_)).Times(0);
    EXPECT_CALL(poll(), Connect(_)).Times(0);
    EXPECT_FALSE(impl->Connect());
    EXPECT_THAT(LoggedLines(), ElementsAre(Pair(2, "主推:开始连接 127.0.0.1:9000."),
                                           Pair(2, "主推:Orvo[127.0.0.1:9000]连接失败, 错误号: -3, 错误信息:refused")));
    // The fixed settings are written on every Connect, also a failing one.
    EXPECT_THAT(sdk.config.Writes(), ElementsAre(ConfigWrite{"r7sdk", "init_recv_buf_size", "int:4096"},
                                                 ConfigWrite{"r7sdk", "init_send_buf_size", "int:4096"},
                                                 ConfigWrite{"r7sdk", "send_queue_size", "int:20000"},
                                                 ConfigWrite{"r7sdk", "heartbeat_time", "int:5"},
                                                 ConfigWrite{"safe", "safe_level", "none"}));
    EXPECT_EQ(push().refs, 1);
}

TEST_F(ConnectTest, StatusWithoutTheRegisteredBitFails) {
    EXPECT_CALL(push(), GetStatus()).WillOnce(Return(0x1f));
    EXPECT_CALL(push(), GetErrorMsg(0x1f)).WillOnce(Return("not registered"));
    EXPECT_FALSE(impl->Connect());
    EXPECT_THAT(LoggedLines(),
                ElementsAre(Pair(2, "主推:开始连接 127.0.0.1:9000."),
                            Pair(2, "主推:连接[127.0.0.1:9000]状态错误, 错误号: 31, 错误信息:not registered")));
}

TEST_F(ConnectTest, PollFailureIsReportedAfterThePushSuccess) {
    EXPECT_CALL(poll(), Connect(5000)).WillOnce(Return(-9));
    EXPECT_FALSE(impl->Connect());
    EXPECT_THAT(LoggedLines(),
                ElementsAre(Pair(2, "主推:开始连接 127.0.0.1:9000."), Pair(2, "主推:连接[127.0.0.1:9000]成功"),
                            Pair(2, "轮询:开始连接 127.0.0.1:9000."),
                            Pair(2, "轮询:Orvo[127.0.0.1:9000]连接失败, 错误号: -9, 错误信息:boom")));
}

TEST_F(ConnectTest, EveryConnectAttachesTheSinksAgain) {
    EXPECT_CALL(push(), SetCallback(Probe::Callback(*impl, 0))).Times(1);
    EXPECT_CALL(poll(), SetCallback(Probe::Callback(*impl, 1))).Times(1);
    EXPECT_TRUE(impl->Connect());
    EXPECT_EQ(push().refs, 1);
    EXPECT_EQ(sdk.connectionCalls, 2);
}

TEST_F(ConnectTest, MissingConnectionIsCreatedOrReported) {
    Probe::DropConnection(*impl, 1);
    // The stub has handed out both connections: the next call gives null.
    EXPECT_FALSE(impl->Connect());
    EXPECT_EQ(host().CountLogs("轮询:创建Orvo连接对象失败!", 8), 1u);
    EXPECT_EQ(host().CountLogs("轮询:开始连接"), 0u);
    EXPECT_EQ(impl->GetConnection(1), nullptr);

    sdk.connectionsMade = 1;
    EXPECT_TRUE(impl->Connect());
    EXPECT_EQ(impl->GetConnection(1), &poll());
    EXPECT_EQ(poll().refs, 1);
    EXPECT_EQ(sdk.lastConfigGiven, &sdk.config);
}

class ReconnectTest : public ConnectTest {
protected:
    void SetUp() override {
        ConnectTest::SetUp();
        ON_CALL(push(), Disconnect(_, _)).WillByDefault(Invoke([this](int, int) {
            disconnects.Signal();
            return 0;
        }));
    }
    void TearDown() override {
        impl->Stop();
        ConnectTest::TearDown();
    }
    // Both connections report themselves down, so a close leads to attempts.
    void StatusDown() {
        EXPECT_CALL(push(), GetStatus()).WillRepeatedly(Return(0));
        EXPECT_CALL(poll(), GetStatus()).WillRepeatedly(Return(0));
    }
    void Close(int i) { Probe::Callback(*impl, i)->OnClose(0); }
    bool WaitLog(const std::string& text, size_t count = 1) { return host().WaitForLog(text, kWait, count); }
    // Blocks the calling double until Stop has begun; bounded.
    void WaitUntilStopping() {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (!Probe::Stopping(*impl) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    FakeHost fakeHost;
    Event disconnects;
};

TEST_F(ReconnectTest, CloseBeforeStartIsServedAtOnce) {
    StatusDown();
    Close(0);
    EXPECT_TRUE(Probe::ReconnectRequested(*impl, 0));
    EXPECT_EQ(impl->Start(&fakeHost), 0);
    ASSERT_TRUE(WaitLog(kPushOk));
    impl->Stop();
    EXPECT_EQ(host().CountLogs(kPushStart), 1u);
    EXPECT_EQ(host().CountLogs("轮询:Orvo开始重连"), 0u);
    EXPECT_FALSE(Probe::ReconnectRequested(*impl, 0));
    EXPECT_EQ(fakeHost.tableRequests, 1);
}

TEST_F(ReconnectTest, StatusNotZeroGivesNoAttempt) {
    Event statusRead;
    EXPECT_CALL(push(), GetStatus()).WillOnce(Invoke([&] {
        statusRead.Signal();
        return r7sdk::kStatusRegistered;
    }));
    EXPECT_CALL(push(), Connect(_)).Times(0);
    impl->Start(&fakeHost);
    Close(0);
    ASSERT_TRUE(statusRead.WaitFor(1, kWait));
    impl->Stop();
    EXPECT_FALSE(Probe::ReconnectRequested(*impl, 0));
    EXPECT_EQ(host().CountLogs(kPushStart), 0u);
    EXPECT_EQ(host().CountLogs(kPushExit, 2), 1u);
}

TEST_F(ReconnectTest, FailedAttemptsRepeatUntilOneSucceeds) {
    StatusDown();
    EXPECT_CALL(push(), Connect(5000))
        .WillOnce(Return(-5))
        .WillOnce(Return(-5))
        .WillOnce(Return(-5))
        .WillOnce(Return(0));
    impl->Start(&fakeHost);
    Close(0);
    ASSERT_TRUE(WaitLog(kPushOk));
    impl->Stop();
    const std::string fail = "主推:Orvo[127.0.0.1:9000]重连失败, 错误号: -5, 错误信息:boom。";
    EXPECT_THAT(LinesStartingWith("主推:Orvo"),
                ElementsAre(kPushStart, fail, kPushStart, fail, kPushStart, fail, kPushStart, kPushOk, kPushExit));
    for (const LogLine& l : host().Logs()) {
        EXPECT_EQ(l.level, 2) << l.text;
    }
    EXPECT_EQ(fakeHost.onlineCalls, 0);
}

enum class Wt { kAbsent, kIntZero, kIntOne, kTextOne };

struct WtCase {
    const char* name;
    int index;
    Wt wt;
    int onlineCalls;
};

std::ostream& operator<<(std::ostream& os, const WtCase& c) { return os << c.name; }

class WtTest : public ReconnectTest, public ::testing::WithParamInterface<WtCase> {};

TEST_P(WtTest, OnlyThePushConnectionWithWtSetsTheSubsystemOnline) {
    const WtCase& c = GetParam();
    CConfigInterface* config = impl->GetConfig();
    switch (c.wt) {
        case Wt::kAbsent:
            break;
        case Wt::kIntZero:
            config->SetInt("chan1", "wt", 0);
            break;
        case Wt::kIntOne:
            config->SetInt("chan1", "wt", 1);
            break;
        case Wt::kTextOne:
            config->SetString("chan1", "wt", "1");
            break;
    }
    StatusDown();
    impl->Start(&fakeHost);
    Close(c.index);
    ASSERT_TRUE(WaitLog(c.index == 0 ? kPushOk : kPollOk));
    impl->Stop();
    EXPECT_EQ(fakeHost.onlineCalls, c.onlineCalls);
    if (c.onlineCalls > 0) {
        EXPECT_EQ(fakeHost.lastOnlineArg, 1);
    }
    EXPECT_EQ(disconnects.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, WtTest,
                         ::testing::Values(WtCase{"PushAbsent", 0, Wt::kAbsent, 0},
                                           WtCase{"PushZero", 0, Wt::kIntZero, 0}, WtCase{"PushOne", 0, Wt::kIntOne, 1},
                                           WtCase{"PushOneAsText", 0, Wt::kTextOne, 1},
                                           WtCase{"PollAbsent", 1, Wt::kAbsent, 0},
                                           WtCase{"PollZero", 1, Wt::kIntZero, 0},
                                           WtCase{"PollOne", 1, Wt::kIntOne, 0}),
                         [](const ::testing::TestParamInfo<WtCase>& info) { return std::string(info.param.name); });

TEST_F(ReconnectTest, FailedOnlineCallDisconnectsAndTheNextCloseReconnects) {
    impl->GetConfig()->SetInt("chan1", "wt", 1);
    fakeHost.onlineResult = 2;
    StatusDown();
    EXPECT_CALL(push(), Disconnect(0, 5000)).Times(::testing::AtLeast(1));
    impl->Start(&fakeHost);
    Close(0);
    ASSERT_TRUE(disconnects.WaitFor(1, kWait));
    EXPECT_EQ(host().CountLogs("主推:Orvo[127.0.0.1:9000]重连线程中设置子系统在线失败，返回：2，断开重新连接!", 2), 1u);

    // The close that the SDK reports for that disconnect starts the next round.
    fakeHost.onlineResult = 0;
    Close(0);
    ASSERT_TRUE(host().WaitUntil([&] { return fakeHost.onlineCalls.load() >= 2; }, kWait));
    impl->Stop();
    EXPECT_EQ(disconnects.Count(), 1);
    EXPECT_EQ(host().CountLogs(kPushOk), 2u);
}

TEST_F(ReconnectTest, LostAdapterAtSuccessIsReportedWithoutOnlineCall) {
    impl->GetConfig()->SetInt("chan1", "wt", 1);
    StatusDown();
    CConfigInterface* config = Probe::SwapConfig(*impl, nullptr);
    impl->Start(&fakeHost);
    Close(0);
    ASSERT_TRUE(WaitLog("主推:Orvo重连线程，配置对象为空！"));
    impl->Stop();
    Probe::SwapConfig(*impl, config);
    EXPECT_EQ(host().CountLogs("主推:Orvo重连线程，配置对象为空！", 8), 1u);
    EXPECT_EQ(fakeHost.onlineCalls, 0);
}

TEST_F(ReconnectTest, StopDuringAConnectWaitsForItAndMakesNoFurtherAttempt) {
    StatusDown();
    Event inConnect;
    EXPECT_CALL(push(), Connect(5000)).WillOnce(Invoke([&](int) {
        inConnect.Signal();
        WaitUntilStopping();
        return -5;
    }));
    impl->Start(&fakeHost);
    Close(0);
    ASSERT_TRUE(inConnect.WaitFor(1, kWait));
    impl->Stop();
    EXPECT_EQ(Probe::JoinableThreads(*impl), 0u);
    EXPECT_THAT(LinesStartingWith("主推:Orvo"),
                ElementsAre(kPushStart, "主推:Orvo[127.0.0.1:9000]重连失败, 错误号: -5, 错误信息:boom。", kPushExit));
}

TEST_F(ReconnectTest, StopTwiceAndStopWithoutStart) {
    impl->Stop();  // without Start: nothing to join
    EXPECT_TRUE(Probe::Stopping(*impl));
    EXPECT_EQ(Probe::ThreadCount(*impl), 0u);
    impl->Stop();
    EXPECT_TRUE(host().Logs().empty());
}

TEST_F(ReconnectTest, SecondStopJoinsNothing) {
    impl->Start(&fakeHost);
    impl->Stop();
    EXPECT_EQ(host().CountLogs(kPushExit), 1u);
    EXPECT_EQ(host().CountLogs(kPollExit), 1u);
    const size_t lines = host().Logs().size();
    impl->Stop();
    EXPECT_EQ(host().Logs().size(), lines);
    EXPECT_EQ(Probe::ThreadCount(*impl), 2u);
    EXPECT_EQ(Probe::JoinableThreads(*impl), 0u);
}

TEST_F(ReconnectTest, StartAfterStopEndsItsThreadsAtOnce) {
    StatusDown();
    EXPECT_CALL(push(), Connect(_)).Times(0);
    impl->Stop();
    Close(0);  // a pending request makes no difference once stopped
    impl->Start(&fakeHost);
    ASSERT_TRUE(WaitLog(kPushExit));
    ASSERT_TRUE(WaitLog(kPollExit));
    EXPECT_EQ(host().CountLogs(kPushStart), 0u);
    impl->Stop();
    EXPECT_EQ(Probe::JoinableThreads(*impl), 0u);
}

TEST_F(ReconnectTest, UninitThenStartThenStop) {
    impl->Uninit();
    impl->Start(&fakeHost);
    impl->Stop();
    // A thread that was already waiting when Stop came finds the connection
    // gone; one that Stop overtook leaves at once. Either way it ends.
    for (const std::string name : {"主推:", "轮询:"}) {
        const std::vector<std::string> lines = LinesStartingWith(name);
        ASSERT_FALSE(lines.empty()) << name;
        EXPECT_EQ(lines.back(), name + "Orvo重连线程退出!");
        if (lines.size() == 2) {
            EXPECT_EQ(lines.front(), name + "Orvo连接对象为空，重连线程退出!");
        }
        EXPECT_LE(lines.size(), 2u);
    }
    EXPECT_EQ(Probe::JoinableThreads(*impl), 0u);
}

TEST_F(ReconnectTest, ThreadEndsWhenWokenWithoutItsConnection) {
    // Closes reported before Uninit leave their requests set.
    Close(0);
    Close(1);
    impl->Uninit();
    host().Clear();
    impl->Start(&fakeHost);
    ASSERT_TRUE(WaitLog(kPushExit));
    ASSERT_TRUE(WaitLog(kPollExit));
    EXPECT_FALSE(Probe::Stopping(*impl));
    impl->Stop();
    EXPECT_THAT(LinesStartingWith("主推:"), ElementsAre("主推:Orvo连接对象为空，重连线程退出!", kPushExit));
    EXPECT_THAT(LinesStartingWith("轮询:"), ElementsAre("轮询:Orvo连接对象为空，重连线程退出!", kPollExit));
}

TEST_F(ReconnectTest, ClosesFromManySdkThreadsAreServedAndStopStillEndsEverything) {
    StatusDown();
    impl->GetConfig()->SetInt("chan1", "wt", 1);
    impl->Start(&fakeHost);
    std::vector<std::thread> sdkThreads;
    for (int t = 0; t < 4; ++t) {
        sdkThreads.emplace_back([this, t] {
            for (int n = 0; n < 100; ++n) Close((t + n) % 2);
        });
    }
    for (std::thread& t : sdkThreads) t.join();
    ASSERT_TRUE(WaitLog(kPushOk));
    ASSERT_TRUE(WaitLog(kPollOk));
    impl->Stop();
    const size_t pushOk = host().CountLogs(kPushOk);
    EXPECT_GE(pushOk, 1u);
    EXPECT_LE(pushOk, 200u);
    EXPECT_EQ(static_cast<size_t>(fakeHost.onlineCalls.load()), pushOk);
    EXPECT_EQ(host().CountLogs(kPushExit), 1u);
    EXPECT_EQ(host().CountLogs(kPollExit), 1u);
}

// Decisions where the host's order is left open.

// A host that gives no function table.
class NoTableHost : public FakeHost {
public:
    tagHostFunctions* GetFunctionTable() override { return nullptr; }
};

// Without a host, or with a host without a function table, the push
// connection's reconnect reports that it cannot set the subsystem online.
struct NoTableCase {
    const char* name;
    bool bHost;  // false: Start is given no host at all
};

const NoTableCase kNoTableCases[] = {{"NoHost", false}, {"HostWithoutTable", true}};

class NoTableTest : public ReconnectTest, public ::testing::WithParamInterface<NoTableCase> {};

TEST_P(NoTableTest, ReconnectReportsInsteadOfTheOnlineCall) {
    NoTableHost noTable;
    impl->GetConfig()->SetInt("chan1", "wt", 1);
    StatusDown();
    EXPECT_EQ(impl->Start(GetParam().bHost ? &noTable : nullptr), 0);
    EXPECT_EQ(Probe::HostFuncs(*impl), nullptr);
    Close(0);
    ASSERT_TRUE(WaitLog(kPushOk));
    impl->Stop();
    EXPECT_EQ(host().CountLogs("主推:Orvo[127.0.0.1:9000]重连线程中无主机函数表，无法设置子系统在线!", 8), 1u);
    EXPECT_EQ(noTable.onlineCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Hosts, NoTableTest, ::testing::ValuesIn(kNoTableCases),
                         [](const ::testing::TestParamInfo<NoTableCase>& info) {
                             return std::string(info.param.name);
                         });

// Before an Init that made the mutex pairs, Start starts no thread.
TEST_F(WorkObjectTest, StartBeforeInitStartsNoThread) {
    NoTableHost noTable;
    EXPECT_EQ(impl->Start(&noTable), 0);
    EXPECT_EQ(Probe::ThreadCount(*impl), 0u);
    impl->Stop();
}

TEST_F(ReconnectTest, SecondStartBeforeStopStartsNoFurtherThread) {
    FakeHost second;
    impl->Start(&fakeHost);
    tagHostFunctions* first = Probe::HostFuncs(*impl);
    impl->Start(&second);
    EXPECT_EQ(Probe::ThreadCount(*impl), 2u);
    EXPECT_EQ(Probe::HostFuncs(*impl), first);
    EXPECT_EQ(second.tableRequests, 0);
    impl->Stop();
    EXPECT_EQ(host().CountLogs(kPushExit), 1u);
    EXPECT_EQ(host().CountLogs(kPollExit), 1u);
}

TEST_F(ReconnectTest, UninitBeforeStopEndsTheThreadsBeforeReleasing) {
    StatusDown();
    Event inConnect;
    bool exitedBeforeDisconnect = false;
    EXPECT_CALL(push(), Connect(5000)).WillOnce(Invoke([&](int) {
        inConnect.Signal();
        WaitUntilStopping();
        return -5;
    }));
    EXPECT_CALL(push(), Disconnect(0, 5000)).WillOnce(Invoke([&](int, int) {
        exitedBeforeDisconnect = host().CountLogs(kPushExit) == 1 && host().CountLogs(kPollExit) == 1;
        return 0;
    }));
    impl->Start(&fakeHost);
    Close(0);
    ASSERT_TRUE(inConnect.WaitFor(1, kWait));
    impl->Uninit();
    EXPECT_TRUE(exitedBeforeDisconnect);
    EXPECT_EQ(Probe::JoinableThreads(*impl), 0u);
    EXPECT_EQ(push().refs, 0);
    EXPECT_EQ(sdk.config.refs, 0);
}

TEST_F(ReconnectTest, DestructorEndsThreadsThatStillRun) {
    impl->Start(&fakeHost);
    EXPECT_EQ(Probe::JoinableThreads(*impl), 2u);
    impl.reset();
    EXPECT_EQ(host().CountLogs(kPushExit), 1u);
    EXPECT_EQ(host().CountLogs(kPollExit), 1u);
    EXPECT_EQ(push().refs, 0);
    impl = std::make_unique<CAccessOrvoImpl>();  // for TearDown
}

}  // namespace
}  // namespace orvo_test
