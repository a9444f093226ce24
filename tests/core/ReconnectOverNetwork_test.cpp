// The reconnect threads against the real SDK and the back-office simulator
// over loopback: connections that the back office drops come back by
// themselves, and the host's online call follows the push connection's
// reconnect when "wt" is set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/AccessOrvoImpl.h"
#include "tests/support/ImplProbe.h"
#include "core/WorkObjectFixture.h"
#include "support/FakeHost.h"
#include "support/RecordingHost.h"
#include "support/TransParamFile.h"
#include "tools/simulator/BackOfficeSimulator.h"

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
        std::string error;
        ASSERT_TRUE(sim.LoadDefaultData(&error)) << error;
        ASSERT_TRUE(sim.Start(0, &error)) << error;
        port = sim.Port();
        address = "127.0.0.1:" + std::to_string(port);
        CopyField(cmd.szServers, sizeof(cmd.szServers), address);
        impl = std::make_unique<CAccessOrvoImpl>();
    }
    void TearDown() override {
        impl.reset();
        sim.Stop();
    }
    RecordingHost& host() { return RecordingHost::Instance(); }
    std::string Line(const char* conn, const char* what) {
        return std::string(conn) + ":Orvo[127.0.0.1:" + std::to_string(port) + "]" + what;
    }

    orvo_sim::CBackOfficeSimulator sim;
    std::uint16_t port = 0;
    std::string address;
    tagAccessCmd cmd = MakeCmd();
    FakeHost fakeHost;
    std::unique_ptr<CAccessOrvoImpl> impl;
};

TEST_F(NetworkReconnectTest, DroppedPushConnectionComesBackAndGoesOnlineOnce) {
    ASSERT_EQ(impl->Init("netchan", &cmd, host().Callbacks()), 0);
    ASSERT_TRUE(sim.WaitForClients(2, kNetWait, "netchan"));
    impl->GetConfig()->SetInt("netchan", "wt", 1);
    impl->Start(&fakeHost);

    ASSERT_EQ(sim.Drop("netchan", ESimTarget::kPush), 1);
    ASSERT_TRUE(host().WaitForLog(Line("主推", "重连成功!"), kNetWait));
    ASSERT_TRUE(host().WaitUntil([&] { return fakeHost.onlineCalls.load() >= 1; }, kNetWait));
    EXPECT_TRUE(sim.WaitForClients(2, kNetWait, "netchan"));

    impl->Stop();
    EXPECT_EQ(Probe::JoinableThreads(*impl), 0u);
    EXPECT_EQ(fakeHost.onlineCalls, 1);
    EXPECT_EQ(fakeHost.lastOnlineArg, 1);
    EXPECT_EQ(host().CountLogs("主推连接,COrvoCallback::OnClose", 2), 1u);
    EXPECT_EQ(host().CountLogs("主推连接,与ZT连接被关闭", 2), 1u);
    EXPECT_EQ(host().CountLogs("轮询:Orvo开始重连"), 0u);
    EXPECT_EQ(host().CountLogs("主推:Orvo重连线程退出!"), 1u);
    EXPECT_EQ(host().CountLogs("轮询:Orvo重连线程退出!"), 1u);
}

TEST_F(NetworkReconnectTest, DroppedPollConnectionComesBackWithoutTheOnlineCall) {
    ASSERT_EQ(impl->Init("netchan", &cmd, host().Callbacks()), 0);
    ASSERT_TRUE(sim.WaitForClients(2, kNetWait, "netchan"));
    impl->GetConfig()->SetInt("netchan", "wt", 1);
    impl->Start(&fakeHost);

    ASSERT_EQ(sim.Drop("netchan", ESimTarget::kPoll), 1);
    ASSERT_TRUE(host().WaitForLog(Line("轮询", "重连成功!"), kNetWait));
    EXPECT_TRUE(sim.WaitForClients(2, kNetWait, "netchan"));
    impl->Stop();
    EXPECT_EQ(fakeHost.onlineCalls, 0);
    EXPECT_EQ(host().CountLogs("轮询连接,与ZT连接被关闭", 2), 1u);
    EXPECT_EQ(host().CountLogs("主推:Orvo开始重连"), 0u);
}

TEST_F(NetworkReconnectTest, BackOfficeGoneAndBackBothConnectionsReturn) {
    ASSERT_EQ(impl->Init("netchan", &cmd, host().Callbacks()), 0);
    ASSERT_TRUE(sim.WaitForClients(2, kNetWait, "netchan"));
    impl->GetConfig()->SetInt("netchan", "wt", 1);
    impl->Start(&fakeHost);

    sim.Stop();
    ASSERT_TRUE(host().WaitForLog("主推:Orvo开始重连...", kNetWait));
    ASSERT_TRUE(host().WaitForLog("轮询:Orvo开始重连...", kNetWait));
    std::string error;
    ASSERT_TRUE(sim.Start(port, &error)) << error;

    ASSERT_TRUE(host().WaitForLog(Line("主推", "重连成功!"), kNetWait));
    ASSERT_TRUE(host().WaitForLog(Line("轮询", "重连成功!"), kNetWait));
    ASSERT_TRUE(host().WaitUntil([&] { return fakeHost.onlineCalls.load() >= 1; }, kNetWait));
    EXPECT_TRUE(sim.WaitForClients(2, kNetWait, "netchan"));
    impl->Stop();
    EXPECT_EQ(fakeHost.onlineCalls, 1);
    EXPECT_EQ(impl->GetConnection(0)->GetStatus() & r7sdk::kStatusRegistered, r7sdk::kStatusRegistered);
}

}  // namespace
}  // namespace orvo_test
