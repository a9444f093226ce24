// The reconnect threads against the real SDK and the back-office simulator
// over loopback: connections that the back office drops come back by
// themselves, and the host's online call follows the push connection's
// reconnect when "wt" is set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/AccessOrvoImpl.h"
#include "support/RecordingHost.h"
#include "support/TransParamFile.h"
#include "tests/support/ImplProbe.h"
#include "tests/support/SimulatedChannel.h"
#include "tests/support/WorkObjectFixture.h"

namespace orvo_test {
namespace {

using Probe = CAccessOrvoImplProbe;
using orvo_sim::ESimTarget;

constexpr std::chrono::milliseconds kNetWait{10000};

class NetworkReconnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecordingHost::Instance().Clear();
        ASSERT_TRUE(PlaceTransParamFile(QuietTransParamXml()));
        ASSERT_TRUE(channel.StartSimulator());
        port = sim().Port();
        SetField(cmd.szServers, Loopback(port));
        impl = std::make_unique<CAccessOrvoImpl>();
    }
    void TearDown() override {
        impl.reset();
        channel.StopSimulator();
    }
    RecordingHost& host() { return RecordingHost::Instance(); }
    orvo_sim::CBackOfficeSimulator& sim() { return channel.Sim(); }
    std::string Line(const char* conn, const char* what) {
        return std::string(conn) + ":Orvo[127.0.0.1:" + std::to_string(port) + "]" + what;
    }
    // Init until both connections are registered, "wt" set, Start.
    void InitAndStart() {
        ASSERT_EQ(impl->Init("netchan", &cmd, host().Callbacks()), 0);
        ASSERT_TRUE(sim().WaitForClients(2, kNetWait, "netchan"));
        impl->GetConfig()->SetInt("netchan", "wt", 1);
        impl->Start(&fakeHost);
    }

    // The simulator only: the work object here is the plug-in's own, not a manager.
    CSimulatedChannel channel{"netchan", kNetWait};
    std::uint16_t port = 0;
    tagAccessCmd cmd = MakeCmd();
    FakeHost fakeHost;
    std::unique_ptr<CAccessOrvoImpl> impl;
};

// One connection dropped by the back office: it comes back, only the push
// connection's return calls the host online, the other connection is left
// alone and both reconnect threads end with Stop.
struct DropCase {
    const char* name;
    ESimTarget target;
    const char* dropped;  // the connection's name in the log
    const char* kept;
    int onlineCalls;
};

const DropCase kDropCases[] = {
    {"Push", ESimTarget::kPush, "主推", "轮询", 1},
    {"Poll", ESimTarget::kPoll, "轮询", "主推", 0},
};

class DroppedConnectionTest : public NetworkReconnectTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DroppedConnectionTest, ComesBackAndOnlyThePushCallsTheHostOnline) {
    const DropCase& c = GetParam();
    InitAndStart();

    ASSERT_EQ(sim().Drop("netchan", c.target), 1);
    ASSERT_TRUE(host().WaitForLog(Line(c.dropped, "重连成功!"), kNetWait));
    if (c.onlineCalls > 0) {
        ASSERT_TRUE(host().WaitUntil([&] { return fakeHost.onlineCalls.load() >= c.onlineCalls; }, kNetWait));
    }
    EXPECT_TRUE(sim().WaitForClients(2, kNetWait, "netchan"));

    impl->Stop();
    EXPECT_EQ(Probe::JoinableThreads(*impl), 0u);
    EXPECT_EQ(fakeHost.onlineCalls, c.onlineCalls);
    if (c.onlineCalls > 0) {
        EXPECT_EQ(fakeHost.lastOnlineArg, 1);
    }
    EXPECT_EQ(host().CountLogs(std::string(c.dropped) + "连接,COrvoCallback::OnClose", 2), 1u);
    EXPECT_EQ(host().CountLogs(std::string(c.dropped) + "连接,与ZT连接被关闭", 2), 1u);
    EXPECT_EQ(host().CountLogs(std::string(c.kept) + ":Orvo开始重连"), 0u);
    EXPECT_EQ(host().CountLogs("主推:Orvo重连线程退出!"), 1u);
    EXPECT_EQ(host().CountLogs("轮询:Orvo重连线程退出!"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Connections, DroppedConnectionTest, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(NetworkReconnectTest, BackOfficeGoneAndBackBothConnectionsReturn) {
    InitAndStart();

    sim().Stop();
    ASSERT_TRUE(host().WaitForLog("主推:Orvo开始重连...", kNetWait));
    ASSERT_TRUE(host().WaitForLog("轮询:Orvo开始重连...", kNetWait));
    std::string error;
    ASSERT_TRUE(sim().Start(port, &error)) << error;

    ASSERT_TRUE(host().WaitForLog(Line("主推", "重连成功!"), kNetWait));
    ASSERT_TRUE(host().WaitForLog(Line("轮询", "重连成功!"), kNetWait));
    ASSERT_TRUE(host().WaitUntil([&] { return fakeHost.onlineCalls.load() >= 1; }, kNetWait));
    EXPECT_TRUE(sim().WaitForClients(2, kNetWait, "netchan"));
    impl->Stop();
    EXPECT_EQ(fakeHost.onlineCalls, 1);
    EXPECT_EQ(impl->GetConnection(0)->GetStatus() & r7sdk::kStatusRegistered, r7sdk::kStatusRegistered);
}

}  // namespace
}  // namespace orvo_test
