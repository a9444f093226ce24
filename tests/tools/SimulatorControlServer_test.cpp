#include "tools/simulator/SimulatorControlServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "r7sdk.h"
#include "support/SdkRef.h"
#include "tests/support/RecordingSink.h"
#include "tools/simulator/BackOfficeSimulator.h"

namespace {

using namespace std::chrono_literals;
using orvo_test::RecordingSink;

TEST(SimulatorControlServer, AnswersEachCommandOnOneLine) {
    orvo_sim::CBackOfficeSimulator sim;
    ASSERT_TRUE(sim.LoadDefaultData());
    ASSERT_TRUE(sim.Start());
    orvo_sim::CSimulatorControlServer control(sim);

    auto config = AdoptSdkRef(NewConfig());
    config->SetString("r7sdk", "servers", ("127.0.0.1:" + std::to_string(sim.Port())).c_str());
    config->SetString("r7sdk", "login_name", "通道 一");
    RecordingSink pushSink;
    RecordingSink pollSink;
    auto push = AdoptSdkRef(NewConnection(config.get()));
    auto poll = AdoptSdkRef(NewConnection(config.get()));
    push->SetCallback(&pushSink);
    poll->SetCallback(&pollSink);
    ASSERT_EQ(push->Connect(5000), 0);
    ASSERT_TRUE(sim.WaitForClients(1, 5s));
    ASSERT_EQ(poll->Connect(5000), 0);
    ASSERT_TRUE(sim.WaitForClients(2, 5s));

    struct Case {
        const char* line;
        const char* answer;
        bool quit;
    } cases[] = {
        {"ping", "OK", false},
        {"  ping  \t", "OK", false},
        {"clients", "OK 2", false},
        {"requests", "OK 0", false},
        {"push-online-check", "OK 1", false},
        {"push-online-check 通道 一", "OK 1", false},
        {"push-online-check nobody", "OK 0", false},
        {"drop sideways", "ERR drop wants push, poll or all", false},
        {"drop poll nobody", "OK 0", false},
        {"drop push 通道 一", "OK 1", false},
        {"refuse", "ERR refuse wants a whole number of seconds", false},
        {"refuse -1", "ERR refuse wants a whole number of seconds", false},
        {"refuse 1 2", "ERR refuse wants a whole number of seconds", false},
        {"refuse 0", "OK", false},
        {"heartbeats maybe", "ERR heartbeats wants on or off", false},
        {"heartbeats off", "OK", false},
        {"heartbeats on", "OK", false},
        {"", "ERR empty command", false},
        {"launch", "ERR unknown command launch", false},
        {"quit", "OK", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        bool quit = !c.quit;
        EXPECT_EQ(control.Execute(c.line, quit), c.answer);
        EXPECT_EQ(quit, c.quit);
    }
    EXPECT_TRUE(pushSink.WaitFor(RecordingSink::kReceived, 2, 5s));
    EXPECT_TRUE(pushSink.WaitFor(RecordingSink::kClose, 1, 5s));
    EXPECT_EQ(pollSink.Count(RecordingSink::kClose), 0u);
}

TEST(SimulatorControlServer, RefuseClosesNewConnectionsForAWhile) {
    orvo_sim::CBackOfficeSimulator sim;
    ASSERT_TRUE(sim.Start());
    orvo_sim::CSimulatorControlServer control(sim);
    bool quit = false;
    ASSERT_EQ(control.Execute("refuse 30", quit), "OK");
    auto config = AdoptSdkRef(NewConfig());
    config->SetString("r7sdk", "servers", ("127.0.0.1:" + std::to_string(sim.Port())).c_str());
    auto conn = AdoptSdkRef(NewConnection(config.get()));
    EXPECT_NE(conn->Connect(300), 0);
    EXPECT_GE(sim.RefusedConnections(), 1u);
    ASSERT_EQ(control.Execute("refuse 0", quit), "OK");
    EXPECT_EQ(conn->Connect(5000), 0);
}

}  // namespace
