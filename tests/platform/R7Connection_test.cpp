/*
 * Drives r7sdk connections over real loopback sockets, from Connect through Send and Receive to
 * the close, and checks result codes, callbacks and counters. One fixture talks to the simulator
 * in echo mode; the other talks to a scripted peer that answers only what a test writes, for cases
 * that need exact control over which answers come and when. Both build a configuration, a
 * connection and a recording sink. The sink is filled from the SDK's thread, so tests wait on it
 * before they look at what it holds. Settings are shared with the connection and take effect at a
 * Connect, so a test changes them before connecting or reconnects afterwards.
 */
#include "platform/r7sdk/R7Connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/r7sdk/R7ErrorCodes.h"
#include "platform/r7sdk/R7Result.h"
#include "r7sdk.h"
#include "r7sdk/wire/FrameReader.h"
#include "r7sdk/wire/WireFrame.h"
#include "r7sdk/wire/WireSocket.h"
#include "support/ProcessMemory.h"
#include "support/SdkRef.h"
#include "tests/support/ProcessCounts.h"
#include "tests/support/RecordingSink.h"
#include "tools/simulator/BackOfficeSimulator.h"

namespace {

using namespace std::chrono_literals;
using orvo_sim::CBackOfficeSimulator;
using orvo_sim::ESimTarget;
using orvo_test::RecordingSink;
using orvo_test::ThreadCount;

// A ceiling for events that come from other threads, not a pause: a wait ends as soon as its
// condition holds, so a longer value costs a passing test nothing.
constexpr auto kWait = 5s;
// Mixes Chinese characters with ASCII, so comparing it with the login the simulator recorded also
// shows that multi-byte names arrive unchanged.
const char* const kLogin = "深A报盘01";

// One of the counts a connection reads out through QueryInterface.
std::uint64_t QueryCount(r7sdk::IR7Connection& conn, std::uintptr_t iid) {
    // Stays 0 when the query fails, so the caller goes on with a defined value after the failed
    // expectation.
    std::uint64_t n = 0;
    // The output address travels as an integer and the compiler can't check it, so n must have the
    // width the query writes.
    EXPECT_EQ(conn.QueryInterface(iid, reinterpret_cast<std::uintptr_t>(&n)), 0);
    return n;
}

// A loopback port with nothing listening on it.
int DeadPort() {
    // Port 0 lets the system pick a free port and the call stores its number here. Once the
    // listener is closed, a connect to that number is refused.
    std::uint16_t port = 0;
    int fd = r7wire::ListenLoopback(0, port, nullptr);
    r7wire::CloseFd(fd);
    return port;
}

// Each test gets its own simulator, configuration and connection. The connection is built but not
// yet connected, so a test can still change settings or the simulator's behaviour first.
class R7ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulator has to run before the servers setting is written, because its port is
        // known only then.
        ASSERT_TRUE(m_sim.Start());
        // With echo on, the answer to a send is its own payload, which lets tests tell whose
        // answer they got.
        m_sim.SetEchoMode(true);
        m_config = AdoptSdkRef(NewConfig());
        ASSERT_NE(m_config, nullptr);
        SetServers("127.0.0.1:" + std::to_string(m_sim.Port()));
        m_config->SetString("r7sdk", "login_name", kLogin);
        m_config->SetInt("r7sdk", "heartbeat_time", 5);
        // Large enough for tests that queue many sends without pausing, such as the 200 before a
        // Disconnect. SendsBeyondTheQueueBoundFailAtOnce lowers it to 4 to reach the bound.
        m_config->SetInt("r7sdk", "send_queue_size", 20000);
        m_config->SetString("safe", "safe_level", "none");
        m_conn = AdoptSdkRef(NewConnection(m_config.get()));
        ASSERT_NE(m_conn, nullptr);
        m_conn->SetCallback(&m_sink);
    }

    // Can be called after the connection exists: the next Connect reads the new list. It needs
    // m_config, so it can't be used once a test has reset that reference.
    void SetServers(const std::string& servers) { m_config->SetString("r7sdk", "servers", servers.c_str()); }

    // Waits for the registration callback as well as for Connect's result, since the two come on
    // different threads. The sink's counts run on over reconnects, so on a second call the first
    // registration already meets the wait. A failed ASSERT leaves only this helper, not the
    // calling test.
    void ConnectOrFail() {
        ASSERT_EQ(m_conn->Connect(5000), 0);
        ASSERT_TRUE(m_sink.WaitFor(RecordingSink::kRegister, 1, kWait));
    }

    // The echo of payload through the simulator, by handle.
    std::string RoundTrip(const std::string& payload) {
        const int handle = m_conn->Send(payload.data(), static_cast<int>(payload.size()), r7sdk::kSendAwaitAnswer);
        EXPECT_GT(handle, 0);
        void* data = nullptr;
        int len = 0;
        const int rc = m_conn->Receive(handle, &data, &len, 5000, 0);
        EXPECT_EQ(rc, 0) << m_conn->GetErrorMsg(rc);
        // The bytes belong to the connection and last until this thread's next Receive, so they
        // are copied before returning.
        return rc == 0 ? std::string(static_cast<const char*>(data), len) : std::string();
    }

    // Turns the reason code given to the close callback into its text, so a failed comparison
    // prints something readable. The index picks one close among those of several connection
    // lives; when it is out of range, the placeholder text makes the comparison fail.
    std::string CloseReasonText(std::size_t index = 0) {
        const auto closes = m_sink.Of(RecordingSink::kClose);
        return closes.size() > index ? m_conn->GetErrorMsg(static_cast<int>(closes[index].arg)) : "(no close)";
    }

    // The order of these members matters: they are destroyed last to first, so the connection goes
    // before the sink it calls and before the simulator it talks to.
    CBackOfficeSimulator m_sim;
    RecordingSink m_sink;
    CSdkRef<r7sdk::IR7Config> m_config;
    CSdkRef<r7sdk::IR7Connection> m_conn;
};

TEST_F(R7ConnectionTest, ConnectRegistersAndReportsTheEventsInOrderOnAnSdkThread) {
    EXPECT_EQ(m_conn->GetStatus(), 0);
    ConnectOrFail();
    // The status is a set of bits, so the registered bit is masked out instead of comparing the
    // whole value.
    EXPECT_NE(m_conn->GetStatus() & r7sdk::kStatusRegistered, 0);
    const auto events = m_sink.Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, RecordingSink::kConnect);
    EXPECT_EQ(events[1].kind, RecordingSink::kSafeConnect);
    EXPECT_EQ(events[2].kind, RecordingSink::kRegister);
    // Callbacks run on a thread other than the one that called Connect; whatever a sink shares
    // with the test therefore needs its own locking.
    EXPECT_NE(events[0].thread, std::this_thread::get_id());
    int port = 0;
    EXPECT_STREQ(m_conn->GetServerAddress(&port), "127.0.0.1");
    EXPECT_EQ(port, m_sim.Port());
    // The simulator records its client on its own side and in its own time, so its list is read
    // only after this wait.
    ASSERT_TRUE(m_sim.WaitForClients(1, kWait));
    EXPECT_EQ(m_sim.Clients()[0].strLogin, kLogin);
    // Connecting a connection that is up changes nothing.
    EXPECT_EQ(m_conn->Connect(5000), 0);
    EXPECT_EQ(m_sink.Count(RecordingSink::kRegister), 1u);
}

TEST_F(R7ConnectionTest, ServersAreTriedInOrderWithEitherSeparator) {
    const std::string dead = "127.0.0.1:" + std::to_string(DeadPort());
    // Spelled localhost while the dead entry uses the numeric address, so that GetServerAddress
    // shows which entry was connected.
    const std::string live = "localhost:" + std::to_string(m_sim.Port());
    // The third list adds an entry without a port and one without a host. Both are skipped without
    // ending the search for a usable server.
    for (const std::string& list :
         {dead + ";" + live, " " + dead + " , " + live + " ", "bogus;" + dead + ",:1;" + live}) {
        SCOPED_TRACE(list);
        SetServers(list);
        ASSERT_EQ(m_conn->Connect(3000), 0);
        int port = 0;
        EXPECT_STREQ(m_conn->GetServerAddress(&port), "localhost");
        EXPECT_EQ(port, m_sim.Port());
        // Without this the next round would test nothing, because Connect on a connection that is
        // up returns 0 and keeps the old server.
        EXPECT_EQ(m_conn->Disconnect(0, 1000), 0);
    }
}

TEST_F(R7ConnectionTest, AServerThatNeverAnswersTheRegistrationLeavesTimeForTheNext) {
    // Listening, so the TCP connect succeeds, but never reading.
    std::uint16_t hungPort = 0;
    // The kernel completes the TCP handshake for a listening socket even if nobody accepts, so the
    // client gets connected and then waits for a registration answer that doesn't come.
    int hung = r7wire::ListenLoopback(0, hungPort, nullptr);
    ASSERT_GE(hung, 0);
    SetServers("127.0.0.1:" + std::to_string(hungPort) + ";localhost:" + std::to_string(m_sim.Port()));
    // The 2000 ms cover the whole list. If the first server could use them all up, the second
    // would not be tried and this would fail.
    const int rc = m_conn->Connect(2000);
    EXPECT_EQ(rc, 0) << m_conn->GetErrorMsg(rc);
    EXPECT_STREQ(m_conn->GetServerAddress(nullptr), "localhost");
    r7wire::CloseFd(hung);
}

TEST_F(R7ConnectionTest, PriorServerIndexPicksTheFirstServerTried) {
    SetServers("127.0.0.1:" + std::to_string(DeadPort()) + ";127.0.0.1:" + std::to_string(m_sim.Port()));
    m_config->SetInt("r7sdk", "prior_server_index", 1);
    m_sim.SetRegisterResult(0);
    ASSERT_EQ(m_conn->Connect(3000), 0);
    EXPECT_EQ(m_sim.RefusedConnections(), 0u);
}

// Runs the failures through one connection object, which also shows that a failed Connect leaves
// it usable for the next attempt.
TEST_F(R7ConnectionTest, ConnectFailuresGiveACodeAndItsText) {
    struct Case {
        const char* name;
        std::string servers;
        const char* safeLevel;
        // The entries under "nothing usable" lack a port, have port 0 or exceed 65535, so no
        // address is left to try. The unknown host is well formed and fails later, at name lookup;
        // names under .invalid are reserved and don't resolve.
        int expected;
    } cases[] = {
        {"nobody listens", "127.0.0.1:" + std::to_string(DeadPort()), "none", r7sdk::kR7ErrConnectRefused},
        {"no server", "", "none", r7sdk::kR7ErrNoServers},
        {"nothing usable", "nohost;127.0.0.1:0;127.0.0.1:70000", "none", r7sdk::kR7ErrNoServers},
        {"secure transport", "127.0.0.1:" + std::to_string(m_sim.Port()), "ssl", r7sdk::kR7ErrSafeLevel},
        {"unknown host", "no-such-host.invalid:4000", "none", r7sdk::kR7ErrResolve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are written in each round, because the value left by the round before
        // would otherwise decide the result.
        SetServers(c.servers);
        m_config->SetString("safe", "safe_level", c.safeLevel);
        const int rc = m_conn->Connect(300);
        EXPECT_EQ(rc, c.expected) << m_conn->GetErrorMsg(rc);
        EXPECT_EQ(m_conn->GetStatus(), 0);
        // 12345 is not one of the expected codes, so its text stands for the generic one. A real
        // failure has to say something more specific.
        EXPECT_STRNE(m_conn->GetErrorMsg(rc), m_conn->GetErrorMsg(12345));
    }
    // The sink hears of neither a connect nor a close when no attempt got through: OnClose belongs
    // to connections that were up.
    EXPECT_EQ(m_sink.Count(RecordingSink::kConnect), 0u);
    EXPECT_EQ(m_sink.Count(RecordingSink::kClose), 0u);
    EXPECT_NE(std::string(m_conn->GetErrorMsg(r7sdk::kR7ErrSafeLevel)).find("safe_level"), std::string::npos);
}

TEST_F(R7ConnectionTest, RetryingAgainstADownServerPausesBetweenRounds) {
    // Accepted and closed at once: every attempt fails fast, so only the
    // pause keeps the rounds apart.
    m_sim.RefuseConnections(60s);
    const int rc = m_conn->Connect(600);
    // The simulator accepts the TCP connection and then closes it, so the code is the one for a
    // registration that was lost, not the one for a refused connect.
    EXPECT_EQ(rc, r7sdk::kR7ErrRegisterLost) << m_conn->GetErrorMsg(rc);
    // Two or more attempts show that Connect retries within its 600 ms. At most ten show the pause
    // between rounds, since attempts that fail at once would otherwise add up to far more.
    EXPECT_GE(m_sim.RefusedConnections(), 2u);
    EXPECT_LE(m_sim.RefusedConnections(), 10u);
}

TEST_F(R7ConnectionTest, RefusedRegistrationFailsTheConnect) {
    // Any result but 0 refuses the login. The connection can be used again afterwards: the same
    // object connects once the simulator goes back to 0.
    m_sim.SetRegisterResult(7);
    const int rc = m_conn->Connect(300);
    EXPECT_EQ(rc, r7sdk::kR7ErrRegisterRefused);
    EXPECT_EQ(m_conn->GetStatus(), 0);
    m_sim.SetRegisterResult(0);
    EXPECT_EQ(m_conn->Connect(3000), 0);
}

TEST_F(R7ConnectionTest, AnswersAreMatchedToTheirHandles) {
    ConnectOrFail();
    std::vector<int> handles;
    for (int i = 0; i < 20; ++i) {
        const std::string payload = "request-" + std::to_string(i);
        handles.push_back(m_conn->Send(payload.data(), static_cast<int>(payload.size()), 0));
        ASSERT_GT(handles.back(), 0);
        if (i > 0) {
            // Later sends get higher handles within this short run. At the counter's wrap that no
            // longer holds, as the test of the handle cap shows.
            EXPECT_GT(handles[i], handles[i - 1]);
        }
    }
    // Takes the answers in the reverse of their order of arrival, so this passes only if each is
    // stored under its handle and not handed out first come, first served.
    for (int i = 19; i >= 0; --i) {
        void* data = nullptr;
        int len = 0;
        ASSERT_EQ(m_conn->Receive(handles[i], &data, &len, 5000, 0), 0);
        EXPECT_EQ(std::string(static_cast<char*>(data), len), "request-" + std::to_string(i));
    }
    // Each answer goes to one Receive only.
    void* data = nullptr;
    int len = 0;
    EXPECT_EQ(m_conn->Receive(handles[0], &data, &len, 50, 0), r7sdk::kR7ErrTimeout);
    // An answer that someone may still ask for stays with the connection and is not passed to the
    // sink.
    EXPECT_EQ(m_sink.Count(RecordingSink::kReceived), 0u);
}

TEST_F(R7ConnectionTest, UnclaimedAnswersAreBoundedOldestFirst) {
    ConnectOrFail();
    // Fifty sends over the bound, and the round trip below adds one more answer: kMaxUnclaimed +
    // 51 arrive in all, so 51 have to go.
    constexpr int kSends = static_cast<int>(r7sdk::CR7Connection::kMaxUnclaimed) + 50;
    std::vector<int> handles;
    for (int i = 0; i < kSends; ++i) handles.push_back(m_conn->Send("u", 1, 0));
    // Answers arrive in order: once this one is in, all the others are too.
    EXPECT_EQ(RoundTrip("last"), "last");
    // With the last one, exactly the bound was kept: the 51 oldest went.
    EXPECT_EQ(QueryCount(*m_conn, r7sdk::kR7QueryDroppedAnswers), 51u);
    void* data = nullptr;
    int len = 0;
    EXPECT_EQ(m_conn->Receive(handles.front(), &data, &len, 0, 0), r7sdk::kR7ErrTimeout);
    EXPECT_EQ(m_conn->Receive(handles[49], &data, &len, 0, 0), r7sdk::kR7ErrTimeout);
    // The 51 dropped answers have the indexes 0 to 50, so 50 is the last one lost and 51 the first
    // one kept. A timeout of 0 only looks at what is already there.
    EXPECT_EQ(m_conn->Receive(handles[50], &data, &len, 0, 0), r7sdk::kR7ErrTimeout);
    EXPECT_EQ(m_conn->Receive(handles[51], &data, &len, 0, 0), 0);
    EXPECT_EQ(m_conn->Receive(handles.back(), &data, &len, 0, 0), 0);
}

TEST_F(R7ConnectionTest, AnswerBytesStayValidUntilTheThreadsNextReceive) {
    ConnectOrFail();
    // Long enough that overwritten or freed bytes would show up in the comparison at the end.
    const std::string first(5000, 'a');
    const int h1 = m_conn->Send(first.data(), static_cast<int>(first.size()), 0);
    const int h2 = m_conn->Send("b", 1, 0);
    void* data1 = nullptr;
    int len1 = 0;
    ASSERT_EQ(m_conn->Receive(h1, &data1, &len1, 5000, 0), 0);
    // Another thread's Receive leaves this thread's bytes alone.
    std::thread other([&] {
        void* data2 = nullptr;
        int len2 = 0;
        EXPECT_EQ(m_conn->Receive(h2, &data2, &len2, 5000, 0), 0);
    });
    other.join();
    // Read only after the other thread has finished its Receive. It holds because the bytes stay
    // valid per thread, and this thread has not called Receive again.
    EXPECT_EQ(std::string(static_cast<char*>(data1), len1), first);
}

TEST_F(R7ConnectionTest, ReceiveTimesOutWhenNoAnswerComes) {
    ConnectOrFail();
    m_sim.SetSilent(true);
    const int handle = m_conn->Send("x", 1, 0);
    ASSERT_GT(handle, 0);
    // Both outputs start with junk, so the checks below prove that a timeout clears them and
    // doesn't just leave them alone.
    void* data = reinterpret_cast<void*>(1);
    int len = 9;
    const int rc = m_conn->Receive(handle, &data, &len, 100, 0);
    EXPECT_EQ(rc, r7sdk::kR7ErrTimeout);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_NE(std::string(m_conn->GetErrorMsg(rc)).find("timed out"), std::string::npos);
    // A Receive that runs out of time ends only that call; the connection stays registered.
    EXPECT_NE(m_conn->GetStatus() & r7sdk::kStatusRegistered, 0);
}

TEST_F(R7ConnectionTest, BadArgumentsAndClosedConnectionsAreRefused) {
    void* data = nullptr;
    int len = 0;
    // These arguments are valid, so the missing connection is the only cause for refusal. After
    // ConnectOrFail it is the other way round: the connection is up and only the arguments are at
    // fault.
    EXPECT_EQ(m_conn->Send("x", 1, 0), r7sdk::kR7ErrNotConnected);
    EXPECT_EQ(m_conn->Receive(1, &data, &len, 10, 0), r7sdk::kR7ErrNotConnected);
    EXPECT_EQ(m_conn->Disconnect(0, 10), r7sdk::kR7ErrNotConnected);
    ConnectOrFail();
    EXPECT_EQ(m_conn->Send(nullptr, 1, 0), r7sdk::kR7ErrBadArgument);
    EXPECT_EQ(m_conn->Send("x", 0, 0), r7sdk::kR7ErrBadArgument);
    EXPECT_EQ(m_conn->Send("x", -5, 0), r7sdk::kR7ErrBadArgument);
    // Send returns positive handles on success, so 0 can't name an answer.
    EXPECT_EQ(m_conn->Receive(0, &data, &len, 10, 0), r7sdk::kR7ErrBadArgument);
    EXPECT_EQ(m_conn->Receive(1, nullptr, &len, 10, 0), r7sdk::kR7ErrBadArgument);
    EXPECT_EQ(m_conn->Receive(1, &data, nullptr, 10, 0), r7sdk::kR7ErrBadArgument);
}

TEST_F(R7ConnectionTest, NoAnswerSendsAndPushesGoToOnReceived) {
    ConnectOrFail();
    // Even a send that wants no answer returns a positive handle. The echo comes all the same and
    // goes to the sink.
    const int handle = m_conn->Send("to the sink", 11, r7sdk::kSendNoAnswer);
    ASSERT_GT(handle, 0);
    // Waiting for the echo before pushing fixes the order of the two entries, which the index
    // checks below depend on.
    ASSERT_TRUE(m_sink.WaitFor(RecordingSink::kReceived, 1, kWait));
    ASSERT_EQ(m_sim.PushRaw(kLogin, ESimTarget::kAll, "pushed 推送"), 1);
    ASSERT_TRUE(m_sink.WaitFor(RecordingSink::kReceived, 2, kWait));
    const auto received = m_sink.Of(RecordingSink::kReceived);
    EXPECT_EQ(received[0].bytes, "to the sink");
    EXPECT_EQ(received[1].bytes, "pushed 推送");
    EXPECT_NE(received[1].thread, std::this_thread::get_id());
    // The no-answer send's echo is nobody's answer.
    void* data = nullptr;
    int len = 0;
    EXPECT_EQ(m_conn->Receive(handle, &data, &len, 50, 0), r7sdk::kR7ErrTimeout);
}

TEST_F(R7ConnectionTest, PeerCloseEndsTheConnectionWithOneOnClose) {
    ConnectOrFail();
    // Without an echo the Receive below has nothing to return, so only the drop can end it.
    m_sim.SetSilent(true);
    const int handle = m_conn->Send("x", 1, 0);
    // Starts at a value that is neither of the accepted codes, so a waiter that stored nothing
    // would be noticed.
    std::atomic<int> receiveResult{1};
    std::thread waiter([&] {
        void* data = nullptr;
        int len = 0;
        // The 10 s are longer than kWait, so within the test's own limits a prompt return has to
        // come from the close.
        receiveResult = m_conn->Receive(handle, &data, &len, 10000, 0);
    });
    // The drop must come after the request has arrived, otherwise the Send itself might be what
    // the drop interrupts.
    ASSERT_TRUE(m_sim.WaitForRequests(1, kWait));
    ASSERT_EQ(m_sim.Drop(), 1);
    ASSERT_TRUE(m_sink.WaitFor(RecordingSink::kClose, 1, kWait));
    waiter.join();
    // Woken by the close (or, when it came later, refused): never a timeout.
    EXPECT_TRUE(receiveResult == r7sdk::kR7ErrClosed || receiveResult == r7sdk::kR7ErrNotConnected) << receiveResult;
    EXPECT_EQ(m_conn->GetStatus(), 0);
    EXPECT_EQ(CloseReasonText(), m_conn->GetErrorMsg(r7sdk::kR7ErrPeerClosed));
    EXPECT_EQ(m_conn->Send("x", 1, 0), r7sdk::kR7ErrNotConnected);
    EXPECT_EQ(m_conn->Disconnect(0, 100), r7sdk::kR7ErrNotConnected);
    // Calls made on the dead connection, Disconnect included, add no second OnClose.
    EXPECT_EQ(m_sink.Count(RecordingSink::kClose), 1u);
}

TEST_F(R7ConnectionTest, DisconnectReportsOnCloseBeforeItReturnsAndOnlyOnce) {
    ConnectOrFail();
    EXPECT_EQ(m_conn->Disconnect(0, 5000), 0);
    // Checked without waiting: the callback must have run by the time Disconnect returned.
    EXPECT_EQ(m_sink.Count(RecordingSink::kClose), 1u);
    EXPECT_EQ(m_conn->GetStatus(), 0);
    EXPECT_EQ(CloseReasonText(), m_conn->GetErrorMsg(r7sdk::kR7ErrLocalClose));
    EXPECT_EQ(m_conn->Disconnect(0, 5000), r7sdk::kR7ErrNotConnected);
    EXPECT_EQ(m_sink.Count(RecordingSink::kClose), 1u);
    // Connect again on the closed connection: a new life, a new OnClose.
    ConnectOrFail();
    EXPECT_EQ(RoundTrip("again"), "again");
    EXPECT_EQ(m_conn->Disconnect(0, 5000), 0);
    // The sink's counts carry on over both lives of the connection, so the second close makes two.
    EXPECT_EQ(m_sink.Count(RecordingSink::kClose), 2u);
}

TEST_F(R7ConnectionTest, DisconnectLetsQueuedSendsGoFirst) {
    ConnectOrFail();
    for (int i = 0; i < 200; ++i) ASSERT_GT(m_conn->Send("q", 1, r7sdk::kSendNoAnswer), 0);
    // Called while sends may still be queued. Disconnect gives them up to 5000 ms to leave, and
    // the simulator must then have seen all 200.
    EXPECT_EQ(m_conn->Disconnect(0, 5000), 0);
    EXPECT_TRUE(m_sim.WaitForRequests(200, kWait));
}

TEST_F(R7ConnectionTest, HeartbeatsKeepAnIdleConnectionUp) {
    // Replaces the 5 from SetUp before connecting, so that four heartbeats fit into the wait
    // below.
    m_config->SetInt("r7sdk", "heartbeat_time", 1);
    ConnectOrFail();
    ASSERT_TRUE(m_sim.WaitForHeartbeats(4, 10s));
    EXPECT_EQ(m_sink.Count(RecordingSink::kClose), 0u);
    EXPECT_NE(m_conn->GetStatus() & r7sdk::kStatusRegistered, 0);
}

TEST_F(R7ConnectionTest, MissedHeartbeatsEndTheConnection) {
    m_config->SetInt("r7sdk", "heartbeat_time", 1);
    // The simulator stays connected and reading but stops acknowledging. The connection has to
    // notice the silence itself, since no socket error will tell it.
    m_sim.SetAnswerHeartbeats(false);
    ConnectOrFail();
    ASSERT_TRUE(m_sink.WaitFor(RecordingSink::kClose, 1, 10s));
    EXPECT_EQ(CloseReasonText(), m_conn->GetErrorMsg(r7sdk::kR7ErrHeartbeat));
    EXPECT_EQ(m_conn->GetStatus(), 0);
    EXPECT_EQ(m_sink.Count(RecordingSink::kClose), 1u);
}

TEST_F(R7ConnectionTest, ConnectAgainAfterTheServerRestartsOnTheSamePort) {
    ConnectOrFail();
    // Remembered because the servers setting names this port; the restarted simulator has to
    // listen on the same one to be found.
    const std::uint16_t port = m_sim.Port();
    m_sim.Stop();
    ASSERT_TRUE(m_sink.WaitFor(RecordingSink::kClose, 1, kWait));
    EXPECT_EQ(m_conn->GetStatus(), 0);
    // With the server down Connect runs out of its 200 ms. The failure must not keep the later
    // Connect from working.
    EXPECT_NE(m_conn->Connect(200), 0);
    ASSERT_TRUE(m_sim.Start(port));
    ASSERT_EQ(m_conn->Connect(5000), 0);
    EXPECT_EQ(RoundTrip("after restart"), "after restart");
}

TEST_F(R7ConnectionTest, ConnectWaitsForAServerThatComesBack) {
    const std::uint16_t port = m_sim.Port();
    m_sim.Stop();
    std::atomic<int> rc{1};
    std::thread connector([&] { rc = m_conn->Connect(8000); });
    // Connect keeps trying; the server comes back while it does.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(m_sim.Start(port));
    connector.join();
    EXPECT_EQ(rc, 0);
}

TEST_F(R7ConnectionTest, DisconnectAbandonsAConnectInProgress) {
    m_sim.RefuseConnections(60s);
    std::atomic<int> rc{1};
    std::thread connector([&] { rc = m_conn->Connect(20000); });
    // Wait until the connect is under way, then abandon it.
    while (m_sim.RefusedConnections() == 0) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(m_conn->Disconnect(0, 100), 0);
    connector.join();
    // Connect had 20 s, so this code shows that it was cut short by Disconnect and did not run out
    // of time.
    EXPECT_EQ(rc, r7sdk::kR7ErrAborted);
    EXPECT_EQ(m_conn->GetStatus(), 0);
}

TEST_F(R7ConnectionTest, AReconnectStartedFromOnCloseFollowsEveryDrop) {
    // As the plug-in does: OnClose wakes a thread of its own, which connects
    // again while the SDK thread of the closed connection is still ending.
    std::mutex mutex;
    std::condition_variable cv;
    bool reconnect = false;
    bool stop = false;
    std::atomic<int> reconnects{0};
    // Records the close first and runs the hook after that, so the close is already counted by the
    // time the reconnecting thread wakes.
    struct CloseHook : RecordingSink {
        std::function<void()> onClose;
        void OnClose(std::uintptr_t a) override {
            RecordingSink::OnClose(a);
            onClose();
        }
    } sink;
    // Only sets a flag and wakes the other thread. This runs on the connection's own thread, which
    // has to get back to finishing the old session.
    sink.onClose = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        reconnect = true;
        cv.notify_one();
    };
    m_conn->SetCallback(&sink);
    std::thread reconnector([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            cv.wait(lock, [&] { return reconnect || stop; });
            if (stop) return;
            reconnect = false;
            // The mutex is let go during Connect because the close hook takes it; a drop in the
            // meantime would otherwise block the SDK thread until Connect returned.
            lock.unlock();
            // Repeats only while the status is 0, so a connection that is already up is left
            // alone.
            while (m_conn->GetStatus() == 0 && m_conn->Connect(5000) != 0) {
            }
            ++reconnects;
            lock.lock();
        }
    });
    ASSERT_EQ(m_conn->Connect(5000), 0);
    constexpr int kDrops = 30;
    for (int i = 1; i <= kDrops; ++i) {
        ASSERT_TRUE(m_sim.WaitForClients(1, kWait));
        ASSERT_EQ(m_sim.Drop(), 1);
        // The first Connect registers once and each reconnect once more: after drop i there must
        // be i + 1 registrations, 31 after the last.
        ASSERT_TRUE(sink.WaitFor(RecordingSink::kRegister, static_cast<std::size_t>(i) + 1, kWait)) << i;
    }
    EXPECT_EQ(RoundTrip("still there"), "still there");
    {
        // The flag is set under the mutex, so the reconnector can't test it and then fall asleep
        // just as the notification passes.
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        cv.notify_one();
    }
    reconnector.join();
    EXPECT_EQ(sink.Count(RecordingSink::kClose), static_cast<std::size_t>(kDrops));
    EXPECT_EQ(reconnects, kDrops);
    // The callback points at the sink declared in this test, which is destroyed before the
    // fixture's members. The connection has to go first.
    m_conn.reset();
}

TEST_F(R7ConnectionTest, EightThreadsSendAndReceiveAtOnce) {
    ConnectOrFail();
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Thread number, round and a tail of 0 to 49 letters make each payload unique with
                // changing lengths, so an answer given to the wrong thread can't look right.
                const std::string payload = std::to_string(t) + ":" + std::to_string(i) + std::string(i % 50, 'p');
                const int handle = m_conn->Send(payload.data(), static_cast<int>(payload.size()), 0);
                void* data = nullptr;
                int len = 0;
                if (handle <= 0 || m_conn->Receive(handle, &data, &len, 5000, 0) != 0 ||
                    std::string(static_cast<char*>(data), len) != payload) {
                    ++failures;
                }
                // Mixes in sends whose echoes go to the sink. Each thread does this in rounds 0,
                // 20 and so on up to 180, ten times, which makes 80 in all.
                if (i % 20 == 0) m_conn->Send("side", 4, r7sdk::kSendNoAnswer);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(m_sink.WaitFor(RecordingSink::kReceived, kThreads * kRounds / 20, kWait));
}

TEST_F(R7ConnectionTest, DropsDuringTrafficNeverMixUpAnswers) {
    ConnectOrFail();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                const std::string payload = std::to_string(t) + "/" + std::to_string(i);
                const int handle = m_conn->Send(payload.data(), static_cast<int>(payload.size()), 0);
                if (handle <= 0) {
                    // Send fails between a drop and the next Connect. The sender gives way and
                    // tries again, because that gap is part of the test.
                    std::this_thread::yield();
                    continue;
                }
                void* data = nullptr;
                int len = 0;
                // A Receive that a drop cut short is not counted as wrong. What matters is that an
                // answer that does come belongs to its own handle, even across sessions.
                if (m_conn->Receive(handle, &data, &len, 2000, 0) == 0) {
                    ++answered;
                    if (std::string(static_cast<char*>(data), len) != payload) ++wrong;
                }
            }
        });
    }
    for (int drop = 0; drop < 20; ++drop) {
        const int before = answered;
        // Some traffic on each life of the connection, then a drop.
        for (int i = 0; i < 400 && answered < before + 20; ++i) std::this_thread::sleep_for(1ms);
        m_sim.Drop();
        // The close is awaited before reconnecting. Connect on a connection that still counts as
        // up would return 0 without starting a new session.
        ASSERT_TRUE(m_sink.WaitFor(RecordingSink::kClose, static_cast<std::size_t>(drop) + 1, kWait));
        ASSERT_EQ(m_conn->Connect(5000), 0);
    }
    stop = true;
    for (auto& th : senders) th.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(answered, 20 * 20);
    EXPECT_EQ(m_sink.Count(RecordingSink::kClose), 20u);
}

// Sends broken bytes to a registered client and checks that each kind closes the connection with a
// reason of its own. Frame errors are reported as kR7ErrFrameBase minus the frame reader's code.
TEST_F(R7ConnectionTest, MalformedFramesFromTheServerCloseWithTheirReason) {
    struct Case {
        const char* name;
        std::string bytes;
        int reason;
    } cases[] = {
        {"garbage", std::string(32, 'G'), r7sdk::kR7ErrFrameBase - r7wire::kWireBadMagic},
        {"oversized",
         [] {
             std::string f;
             r7wire::AppendFrame(f, r7wire::kFrameData, 0, 1, nullptr, 0);
             // Bytes 12 to 15 of the header hold the payload length. With all four at 0xff the
             // frame claims 4294967295 bytes, and the header alone must be enough to reject it.
             for (int i = 0; i < 4; ++i) f[12 + i] = static_cast<char>(0xff);
             return f;
         }(),
         r7sdk::kR7ErrFrameBase - r7wire::kWireOversized},
        {"second register ack",
         [] {
             std::string f;
             // A well-formed frame that comes at the wrong time: the connection is already
             // registered, so a further acknowledgement is unexpected.
             r7wire::AppendRegisterAck(f, 0);
             return f;
         }(),
         r7sdk::kR7ErrUnexpectedFrame},
    };
    std::size_t closes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(m_conn->Connect(5000), 0);
        ASSERT_TRUE(m_sim.WaitForClients(1, kWait));
        ASSERT_EQ(m_sim.SendRawBytes("", ESimTarget::kAll, c.bytes), 1);
        ASSERT_TRUE(m_sink.WaitFor(RecordingSink::kClose, ++closes, kWait));
        EXPECT_EQ(CloseReasonText(closes - 1), m_conn->GetErrorMsg(c.reason));
        EXPECT_EQ(m_conn->GetStatus(), 0);
        // The server side notices the close too before the next round.
        for (int i = 0; i < 200 && !m_sim.Clients().empty(); ++i) std::this_thread::sleep_for(5ms);
    }
}

TEST_F(R7ConnectionTest, MalformedFramesFromAClientAreRefusedByTheServer) {
    // A valid registration frame. Sent twice in a row, it makes the last case: the first is
    // accepted and the second breaks the protocol.
    const std::string login = [] {
        std::string f;
        r7wire::AppendFrame(f, r7wire::kFrameRegister, 0, 0, "x", 1);
        return f;
    }();
    // The lengths are passed explicitly because these headers contain zero bytes, at which a plain
    // C string would end. The second case has 0xff in both the handle and the length.
    const std::string cases[] = {
        std::string(40, 'Z'), std::string("R7WF\x01\x05\x00\x00", 8) + std::string(8, '\xff'),
        std::string("R7WF\x01\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00", 16) /* data first */, login + login};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Uses a bare socket, because the SDK's own connection has no way to send broken frames.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(m_sim.Port());
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::send(fd, cases[i].data(), cases[i].size(), MSG_NOSIGNAL), static_cast<ssize_t>(cases[i].size()));
        // The simulator's error count runs on over the cases, so case i waits for i + 1.
        ASSERT_TRUE(m_sim.WaitForProtocolErrors(i + 1, kWait));
        // The server closes: reading ends (an ack may come first).
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buffer[64];
        ssize_t n;
        // Reads past an acknowledgement that may come first. The loop must end with 0, an orderly
        // close; -1 would mean an error or that the 5 s receive timeout ran out.
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        }
        EXPECT_EQ(n, 0);
        ::close(fd);
    }
    // The server still serves well-behaved clients.
    ConnectOrFail();
    EXPECT_EQ(RoundTrip("fine"), "fine");
}

TEST_F(R7ConnectionTest, SendsBeyondTheQueueBoundFailAtOnce) {
    m_config->SetInt("r7sdk", "send_queue_size", 4);
    ConnectOrFail();
    // Paused only after the registration, which needs the simulator to read.
    m_sim.SetReadPaused(true);
    const std::string big(1024 * 1024, 'b');
    int full = 0;
    int sent = 0;
    // The kernel's socket buffers take some megabytes first.
    for (int i = 0; i < 400 && full == 0; ++i) {
        const int rc = m_conn->Send(big.data(), static_cast<int>(big.size()), r7sdk::kSendNoAnswer);
        if (rc == r7sdk::kR7ErrSendQueueFull) {
            full = rc;
        } else {
            ASSERT_GT(rc, 0) << m_conn->GetErrorMsg(rc);
            ++sent;
        }
    }
    EXPECT_EQ(full, r7sdk::kR7ErrSendQueueFull);
    EXPECT_NE(std::string(m_conn->GetErrorMsg(full)).find("send_queue_size"), std::string::npos);
    m_sim.SetReadPaused(false);
    // Each send that returned a handle counts as accepted, so all of them must arrive once the
    // simulator reads again. Only the refused one is missing.
    EXPECT_TRUE(m_sim.WaitForRequests(static_cast<std::size_t>(sent), 20s));
}

TEST_F(R7ConnectionTest, LargeMessagesTravelWhole) {
    // A seat table of some tens of thousands of rows is a few megabytes.
    m_config->SetInt("r7sdk", "init_recv_buf_size", 4096);
    ConnectOrFail();
    std::string big(6 * 1024 * 1024 + 3, '\0');
    // Gives the values 7, 138, 13 and so on, so neighbouring bytes differ and a lost or repeated
    // stretch shows up in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + 7);
    EXPECT_EQ(RoundTrip(big), big);
    // A small message afterwards shows that the enlarged buffer is still read from the right
    // place.
    EXPECT_EQ(RoundTrip("small after large"), "small after large");
}

TEST_F(R7ConnectionTest, TooLargeASendIsRefused) {
    ConnectOrFail();
    // One byte over the largest data payload, so Send itself has to refuse it and return a code
    // instead of a handle.
    std::string huge(r7wire::kMaxDataPayload + 1, 'h');
    EXPECT_EQ(m_conn->Send(huge.data(), static_cast<int>(huge.size()), 0), r7sdk::kR7ErrMessageTooLarge);
}

TEST_F(R7ConnectionTest, ReleaseEndsTheThreadWithoutCallingTheSinkAgain) {
    // Taken with the simulator already running, so its threads are in both counts and the
    // difference is the connection's own.
    const std::size_t before = ThreadCount();
    ConnectOrFail();
    EXPECT_EQ(ThreadCount(), before + 1);
    m_conn.reset();
    // Checked straight after the release, so the connection's thread must have ended by the time
    // the last reference is gone.
    EXPECT_EQ(ThreadCount(), before);
    EXPECT_EQ(m_sink.Count(RecordingSink::kClose), 0u);
}

TEST_F(R7ConnectionTest, TheLastReleaseMayComeFromInsideTheSink) {
    ConnectOrFail();
    // Takes the pointer out of its holder without giving up the reference; the hook then drops it
    // with Release. Leaving it in m_conn would release it a second time.
    r7sdk::IR7Connection* raw = m_conn.release();
    std::atomic<bool> released{false};
    m_sink.SetReceivedHook([&](const void*, int) {
        // The exchange lets only the first received message release the connection, even if the
        // hook runs again.
        if (!released.exchange(true)) raw->Release();
    });
    ASSERT_EQ(m_sim.PushRaw("", ESimTarget::kAll, "bye"), 1);
    ASSERT_TRUE(m_sink.WaitFor(RecordingSink::kReceived, 1, kWait));
    // The SDK thread ends by itself and the server sees the close.
    for (int i = 0; i < 400 && !m_sim.Clients().empty(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(m_sim.Clients().empty());
    EXPECT_EQ(m_sink.Count(RecordingSink::kClose), 0u);
    // The hook refers to local variables of this test while the sink lives on in the fixture, so
    // it is removed before they go.
    m_sink.SetReceivedHook(nullptr);
}

TEST_F(R7ConnectionTest, TheConnectionKeepsItsOwnConfigurationReference) {
    // The plug-in drops its configuration before the connection.
    m_config.reset();
    ConnectOrFail();
    EXPECT_EQ(RoundTrip("still configured"), "still configured");
}

// Joins a thread however the test leaves the scope, once let has been called.
class JoinOnExit {
public:
    // Keeps a reference, so the thread must be declared before the guard. Locals are destroyed in
    // reverse order, which makes the guard join before the thread object goes.
    explicit JoinOnExit(std::thread& thread, std::function<void()> let = nullptr)
        : m_thread(thread), m_let(std::move(let)) {}
    ~JoinOnExit() {
        // Comes before the join because the thread may be blocked until it is let go; the other
        // way round the join would wait forever.
        if (m_let) m_let();
        // The test may already have joined the thread itself, and joining it twice would throw.
        if (m_thread.joinable()) m_thread.join();
    }
    JoinOnExit(const JoinOnExit&) = delete;
    JoinOnExit& operator=(const JoinOnExit&) = delete;

private:
    std::thread& m_thread;
    std::function<void()> m_let;
};

// The answer to a handle, as a peer writes it.
void AppendAnswer(std::string& out, int handle, const std::string& payload) {
    r7wire::AppendFrame(out, r7wire::kFrameData, 0, static_cast<std::uint32_t>(handle), payload.data(),
                        static_cast<std::uint32_t>(payload.size()));
}

// A server that registers a client and then sends only what the test
// scripts. What the client sends is read and left unanswered; heartbeats are
// acknowledged. Once the client is gone the next one is taken.
class ScriptedPeer {
public:
    ScriptedPeer() { m_listenFd = r7wire::ListenLoopback(0, m_port, nullptr); }
    ~ScriptedPeer() {
        // The loops in Serve and ServeClient wait in steps of 20 ms and test this flag in between,
        // so the join that follows returns soon. The descriptors are closed only after it, when no
        // thread uses them any more.
        m_bStop = true;
        if (m_thread.joinable()) m_thread.join();
        int fd = m_fd.exchange(-1);
        r7wire::CloseFd(fd);
        r7wire::CloseFd(m_listenFd);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    bool Listening() const { return m_listenFd >= 0; }
    int Port() const { return m_port; }
    // Kept apart from the constructor so a test can check Listening first. A client that connects
    // earlier waits in the listen queue.
    void Start() {
        m_thread = std::thread([this] { Serve(); });
    }

    // Writes whole frames, from the test's thread, between the peer's own.
    bool Write(const std::string& bytes) {
        // The peer's thread also writes, to acknowledge registrations and heartbeats. Without the
        // lock its bytes could land in the middle of a large frame and break the stream.
        std::lock_guard<std::mutex> lock(m_writeMutex);
        return WriteAll_locked(bytes);
    }
    bool Answer(int handle, const std::string& payload) {
        std::string frame;
        AppendAnswer(frame, handle, payload);
        return Write(frame);
    }

private:
    // The caller must hold m_writeMutex. Returns true only when all bytes are out; false means
    // that the client is gone or the peer is stopping.
    bool WriteAll_locked(const std::string& bytes) {
        std::size_t offset = 0;
        while (offset < bytes.size() && !m_bStop) {
            const ssize_t n = ::send(m_fd, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
            if (n > 0) {
                offset += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                pollfd out{m_fd, POLLOUT, 0};
                ::poll(&out, 1, 50);
            } else {
                return false;
            }
        }
        return offset == bytes.size();
    }

    void Serve() {
        while (!m_bStop) {
            // Repeats until a client is accepted. A failed accept leaves a negative descriptor and
            // simply leads to another round.
            while (!m_bStop && m_fd < 0) {
                pollfd in{m_listenFd, POLLIN, 0};
                if (::poll(&in, 1, 20) > 0) m_fd = r7wire::AcceptNonBlocking(m_listenFd);
            }
            ServeClient();
            // A Write on another thread may be using the descriptor. Closing it under the lock
            // keeps that write from continuing on a number the system has already given to another
            // socket.
            std::lock_guard<std::mutex> lock(m_writeMutex);
            int fd = m_fd.exchange(-1);
            r7wire::CloseFd(fd);
        }
    }

    void ServeClient() {
        // Created anew for each client, so a partial frame from the last one can't run into the
        // next one's first bytes.
        r7wire::CFrameReader reader;
        while (!m_bStop) {
            pollfd in{m_fd, POLLIN, 0};
            if (::poll(&in, 1, 20) <= 0) continue;
            std::size_t available = 0;
            char* space = reader.WriteSpace(available);
            const ssize_t n = ::recv(m_fd, space, available, 0);
            if (n <= 0) {
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                // A result of 0 means that the client closed. Returning lets Serve close the
                // descriptor and accept the next client.
                return;
            }
            reader.Commit(static_cast<std::size_t>(n));
            r7wire::tagWireFrame frame;
            // One read may bring several frames or only part of one, so frames are taken until the
            // reader has no complete one left; the rest stays in it for the next read.
            while (reader.Next(frame) == r7wire::CFrameReader::kFrame) {
                std::string reply;
                if (frame.type == r7wire::kFrameRegister) r7wire::AppendRegisterAck(reply, 0);
                if (frame.type == r7wire::kFrameHeartbeat) {
                    r7wire::AppendFrame(reply, r7wire::kFrameHeartbeatAck, 0, 0, nullptr, 0);
                }
                if (!reply.empty()) Write(reply);
            }
        }
    }

    std::uint16_t m_port = 0;
    int m_listenFd = -1;
    std::atomic<int> m_fd{-1};  // the client's, set and closed by the peer's thread
    std::atomic<bool> m_bStop{false};
    // Guards writing to the client's socket and closing it. Other uses of m_fd rely on it being
    // atomic.
    std::mutex m_writeMutex;
    std::thread m_thread;
};

// Unlike the simulator's fixture this one is connected and registered when a test starts. A test
// that changes a setting must therefore disconnect and connect again for it to count.
class R7ConnectionPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_peer.Listening());
        m_config = AdoptSdkRef(NewConfig());
        ASSERT_NE(m_config, nullptr);
        m_config->SetString("r7sdk", "servers", ("127.0.0.1:" + std::to_string(m_peer.Port())).c_str());
        m_config->SetString("r7sdk", "login_name", kLogin);
        m_config->SetInt("r7sdk", "heartbeat_time", 5);
        m_conn = AdoptSdkRef(NewConnection(m_config.get()));
        ASSERT_NE(m_conn, nullptr);
        m_conn->SetCallback(&m_sink);
        m_peer.Start();
        ASSERT_EQ(m_conn->Connect(5000), 0);
        ASSERT_TRUE(m_sink.WaitFor(RecordingSink::kRegister, 1, kWait));
    }

    std::uint64_t Dropped() { return QueryCount(*m_conn, r7sdk::kR7QueryDroppedAnswers); }
    std::uint64_t Awaited() { return QueryCount(*m_conn, r7sdk::kR7QueryAwaitedHandles); }

    // Whether a Receive is waiting on the connection, or comes to wait
    // within kWait.
    bool AReceiveWaits() {
        // Lets a test order its steps: an answer sent after this returned true meets a Receive
        // that is already waiting, not one still on its way.
        return orvo_test::PollUntil([&] { return QueryCount(*m_conn, r7sdk::kR7QueryWaitingReceives) > 0; }, kWait);
    }

    // A send awaiting its answer; a full queue is tried again.
    int SendAwaited() {
        const auto until = std::chrono::steady_clock::now() + kWait;
        int rc;
        // Only a full queue is tried again, for at most kWait; other results, errors included, go
        // straight back to the caller.
        while ((rc = m_conn->Send("q", 1, r7sdk::kSendAwaitAnswer)) == r7sdk::kR7ErrSendQueueFull &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        return rc;
    }

    // The answer of handle, taken within timeoutMs; its result code and bytes.
    std::pair<int, std::string> Take(int handle, int timeoutMs) {
        void* data = nullptr;
        int len = 0;
        const int rc = m_conn->Receive(handle, &data, &len, timeoutMs, 0);
        return {rc, rc == 0 ? std::string(static_cast<char*>(data), len) : std::string()};
    }

    // An awaited answer the peer sends now; it comes behind all sent before.
    static constexpr const char* kLastAnswer = "awaited";
    // Also serves as a barrier. Answers are handled in the order the peer sent them, so once this
    // one is taken all earlier ones have been kept or dropped. It counts towards the bounds itself
    // when it arrives, which the expected numbers have to include.
    void ExpectAnAwaitedAnswerStillArrives() {
        const int handle = m_conn->Send("after", 5, r7sdk::kSendAwaitAnswer);
        ASSERT_GT(handle, 0);
        ASSERT_TRUE(m_peer.Answer(handle, kLastAnswer));
        const auto taken = Take(handle, 5000);
        ASSERT_EQ(taken.first, 0) << m_conn->GetErrorMsg(taken.first);
        EXPECT_EQ(taken.second, kLastAnswer);
    }

    ScriptedPeer m_peer;
    RecordingSink m_sink;
    CSdkRef<r7sdk::IR7Config> m_config;
    CSdkRef<r7sdk::IR7Connection> m_conn;
};

// How the connection stands towards a handle when the peer answers it. This decides whether the
// answer is dropped, kept, or kept only until a bound pushes it out.
enum class EAnswered { kNeverSent, kSentWithNoAnswer, kAfterReceiveTimedOut, kTwice, kUnclaimed };

// One row: nAnswers of nBytes each are sent, then the awaited one. nDropped is the resulting rise
// of the counter; with a second answer per handle it can stand beside an nKept equal to nAnswers.
struct UnwantedAnswerCase {
    const char* name;
    EAnswered answered;
    int nAnswers;
    std::size_t nBytes;
    std::uint64_t nDropped;
    int nKept;  // the last answers that a Receive can still take
};

TEST_F(R7ConnectionPeerTest, AnswersNobodyCanTakeAreDroppedAndTheConnectionGoesOn) {
    constexpr std::size_t kMiB = 1024 * 1024;
    constexpr std::size_t kMaxBytes = r7sdk::CR7Connection::kMaxKeptAnswerBytes;
    // How many answers of 1 MiB fit into the byte bound. The burst of kFit + 16 leaves kFit - 1 of
    // them beside the 7 bytes of the awaited answer, so 17 go.
    const int kFit = static_cast<int>(kMaxBytes / kMiB);
    const int kMaxCount = static_cast<int>(r7sdk::CR7Connection::kMaxUnclaimed);
    // Three answers of this size and the awaited one behind them fill the
    // byte bound exactly.
    const std::size_t kThird = (kMaxBytes - std::strlen(kLastAnswer)) / 3;
    // Makes sure the division by three left no remainder, without which the case that fills the
    // bound exactly would miss it.
    ASSERT_EQ(3 * kThird + std::strlen(kLastAnswer), kMaxBytes);
    // With answers of kThird + 1 bytes the three alone still fit, 4 bytes under the bound. The 7
    // awaited bytes then take the total 3 over it, and the oldest goes. The count cases work the
    // same way: kMaxCount - 1 answers leave room for the awaited one, kMaxCount don't.
    const UnwantedAnswerCase cases[] = {
        {"handles never sent", EAnswered::kNeverSent, 30, 100, 30, 0},
        {"handles sent wanting no answer", EAnswered::kSentWithNoAnswer, 10, 100, 10, 0},
        // Kept for a Receive that tries again.
        {"after their Receive timed out", EAnswered::kAfterReceiveTimedOut, 10, 100, 0, 10},
        {"a second answer to one handle", EAnswered::kTwice, 3, 100, 3, 3},
        // The awaited answer behind the burst pushes one more out.
        {"a burst past the byte bound", EAnswered::kUnclaimed, kFit + 16, kMiB, 17, kFit - 1},
        {"the byte bound filled exactly", EAnswered::kUnclaimed, 3, kThird, 0, 3},
        {"one byte past the byte bound", EAnswered::kUnclaimed, 3, kThird + 1, 1, 2},
        {"as many as the count bound keeps", EAnswered::kUnclaimed, kMaxCount - 1, 1, 0, kMaxCount - 1},
        {"one past the count bound", EAnswered::kUnclaimed, kMaxCount, 1, 1, kMaxCount - 1},
    };
    for (const UnwantedAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t droppedBefore = Dropped();
        std::vector<int> handles;
        for (int i = 0; i < c.nAnswers; ++i) {
            if (c.answered == EAnswered::kNeverSent) {
                // Made-up numbers that no Send returned, so the connection has no record of them.
                handles.push_back(1000000 + i);
                continue;
            }
            const int flags = c.answered == EAnswered::kSentWithNoAnswer ? r7sdk::kSendNoAnswer : 0;
            handles.push_back(m_conn->Send("q", 1, flags));
            ASSERT_GT(handles.back(), 0);
            if (c.answered == EAnswered::kAfterReceiveTimedOut) {
                void* data = nullptr;
                int len = 0;
                // Lets a Receive give up before the answer is sent. The handle must stay open, so
                // the late answer is kept and not dropped.
                ASSERT_EQ(m_conn->Receive(handles.back(), &data, &len, 0, 0), r7sdk::kR7ErrTimeout);
            }
        }
        std::string payload(c.nBytes, 'a');
        for (int i = 0; i < c.nAnswers; ++i) {
            // Marks the answers A to Z in turn, so the check at the end can tell them apart.
            payload[0] = static_cast<char>('A' + i % 26);
            ASSERT_TRUE(m_peer.Answer(handles[i], payload));
            if (c.answered == EAnswered::kTwice) {
                // Differs from the first answer in length and content. Had it replaced the first
                // one, the checks below would see it.
                ASSERT_TRUE(m_peer.Answer(handles[i], "second"));
            }
        }
        ExpectAnAwaitedAnswerStillArrives();
        // The counter runs over the connection's life, so each case looks only at its own
        // increase.
        EXPECT_EQ(Dropped() - droppedBefore, c.nDropped);
        // The oldest went first; what is kept is each handle's first answer.
        for (int i = 0; i < c.nAnswers; ++i) {
            void* data = nullptr;
            int len = 0;
            // Only the last nKept indexes survive. In the 1 MiB burst that is index 17 onwards,
            // since kFit + 16 - (kFit - 1) = 17.
            const bool kept = i >= c.nAnswers - c.nKept;
            ASSERT_EQ(m_conn->Receive(handles[i], &data, &len, 0, 0), kept ? 0 : r7sdk::kR7ErrTimeout) << i;
            if (kept) {
                EXPECT_EQ(static_cast<std::size_t>(len), c.nBytes);
                EXPECT_EQ(static_cast<char*>(data)[0], static_cast<char>('A' + i % 26));
            }
        }
        EXPECT_EQ(m_sink.Count(RecordingSink::kClose), 0u);
        EXPECT_NE(m_conn->GetStatus() & r7sdk::kStatusRegistered, 0);
    }
}

// Nothing arrives after the answer: only the SDK thread's own tick can
// expire it.
TEST_F(R7ConnectionPeerTest, AnUnclaimedAnswerExpiresWithoutFurtherTraffic) {
    m_config->SetInt("r7sdk", "unclaimed_answer_seconds", 1);
    // The connection from SetUp began with the old limit; a new session is needed for the changed
    // one to apply.
    m_conn->Disconnect(0, 1000);
    ASSERT_EQ(m_conn->Connect(5000), 0);
    const int handle = m_conn->Send("q", 1, r7sdk::kSendAwaitAnswer);
    ASSERT_GT(handle, 0);
    ASSERT_TRUE(m_peer.Answer(handle, "unclaimed"));
    // The answer is in once an awaited one behind it is.
    ExpectAnAwaitedAnswerStillArrives();
    const std::uint64_t dropped = Dropped();
    // The answer has been received and is still kept. The increase seen later must therefore come
    // from its age and not from its arrival.
    EXPECT_EQ(dropped, 0u);
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (Dropped() == dropped && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(Dropped(), dropped + 1);
    void* data = nullptr;
    int len = 0;
    EXPECT_EQ(m_conn->Receive(handle, &data, &len, 0, 0), r7sdk::kR7ErrTimeout);
}

TEST_F(R7ConnectionPeerTest, AReceiveThatTimedOutMayBeTriedAgainWithTheSameHandle) {
    // Runs both orders: first the answer is already stored when the retry comes, then the retry is
    // blocked when the answer arrives.
    for (const bool bRetryWaits : {false, true}) {
        SCOPED_TRACE(bRetryWaits ? "the retry waits for the answer" : "the answer is in before the retry");
        const int handle = m_conn->Send("q", 1, r7sdk::kSendAwaitAnswer);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(Take(handle, 50).first, r7sdk::kR7ErrTimeout);
        // The timeout must not give up the handle; it still counts as awaited.
        EXPECT_EQ(Awaited(), 1u);
        std::thread peer([&] {
            if (bRetryWaits) {
                EXPECT_TRUE(AReceiveWaits());
            }
            EXPECT_TRUE(m_peer.Answer(handle, "late"));
        });
        JoinOnExit joinPeer(peer);
        if (!bRetryWaits) {
            // Once the thread is joined the answer is written, and the awaited answer behind it
            // proves that it has been received. The retry can then use a timeout of 0.
            peer.join();
            ExpectAnAwaitedAnswerStillArrives();
        }
        const auto retried = Take(handle, bRetryWaits ? 20000 : 0);
        EXPECT_EQ(retried.first, 0) << m_conn->GetErrorMsg(retried.first);
        EXPECT_EQ(retried.second, "late");
    }
    EXPECT_EQ(Dropped(), 0u);
    EXPECT_EQ(Awaited(), 0u);
}

// A timed-out Receive leaves its handle to the age limit; a waiting one keeps
// its handle past it.
TEST_F(R7ConnectionPeerTest, TheAgeLimitGivesUpAHandleUnlessAReceiveWaitsForIt) {
    m_config->SetInt("r7sdk", "unclaimed_answer_seconds", 1);
    m_conn->Disconnect(0, 1000);
    ASSERT_EQ(m_conn->Connect(5000), 0);
    const int timedOut = m_conn->Send("q", 1, r7sdk::kSendAwaitAnswer);
    const int waited = m_conn->Send("q", 1, r7sdk::kSendAwaitAnswer);
    ASSERT_GT(timedOut, 0);
    ASSERT_GT(waited, 0);
    EXPECT_EQ(Take(timedOut, 0).first, r7sdk::kR7ErrTimeout);
    // Written by the waiting thread and read only after its join, so it needs no lock.
    std::pair<int, std::string> taken;
    std::thread waiter([&] { taken = Take(waited, 20000); });
    JoinOnExit joinWaiter(waiter);
    // The waiter must be inside Receive before the age limit passes, since only the wait protects
    // its handle.
    ASSERT_TRUE(AReceiveWaits());
    EXPECT_EQ(Awaited(), 2u);
    // Polls until the handle without a waiter has been given up. The check after it then expects
    // the waited one to be left.
    orvo_test::PollUntil([&] { return Awaited() <= 1; }, kWait);
    EXPECT_EQ(Awaited(), 1u);
    // Both answers go out in one write, the late one first, so it has been dealt with by the time
    // the waiter gets its own.
    std::string both;
    AppendAnswer(both, timedOut, "too late");
    AppendAnswer(both, waited, "waited for");
    ASSERT_TRUE(m_peer.Write(both));
    waiter.join();
    EXPECT_EQ(taken.first, 0) << m_conn->GetErrorMsg(taken.first);
    EXPECT_EQ(taken.second, "waited for");
    // Giving up the handle and then receiving its late answer add one to the counter together.
    EXPECT_EQ(Dropped(), 1u);
    EXPECT_EQ(Take(timedOut, 0).first, r7sdk::kR7ErrTimeout);
}

// Holds one thread's Receive, woken from its wait, before it looks again,
// until Let: what the SDK thread does in the meantime comes first, whatever
// the scheduler does.
class WokenReceiveHold {
public:
    explicit WokenReceiveHold(r7sdk::IR7Connection& conn) : m_conn(conn) {
        // Passes this object as the hook's argument, so it must stay in place and alive while the
        // hook is set; copying is ruled out for that reason.
        r7sdk::tagR7WokenReceiveHook hook{&WokenReceiveHold::Hook, this};
        m_bSet = conn.QueryInterface(r7sdk::kR7QueryWokenReceiveHook, reinterpret_cast<std::uintptr_t>(&hook)) == 0;
    }
    // Only once the held thread is joined.
    ~WokenReceiveHold() {
        r7sdk::tagR7WokenReceiveHook none{nullptr, nullptr};
        m_conn.QueryInterface(r7sdk::kR7QueryWokenReceiveHook, reinterpret_cast<std::uintptr_t>(&none));
    }
    WokenReceiveHold(const WokenReceiveHold&) = delete;
    WokenReceiveHold& operator=(const WokenReceiveHold&) = delete;

    bool Set() const { return m_bSet; }
    // To be called by the thread that is to be held, before its Receive. Until then no thread
    // matches and the hook lets everyone pass.
    void HoldThisThread() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = std::this_thread::get_id();
    }
    bool WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, kWait, [this] { return m_bHolding; });
    }
    void Let() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stays true, so a Let that comes before the hook makes the hook pass straight through. It
        // is not reset, so a new hold needs a new object.
        m_bLet = true;
        m_cv.notify_all();
    }

private:
    static void Hook(void* pArg) {
        auto* self = static_cast<WokenReceiveHold*>(pArg);
        std::unique_lock<std::mutex> lock(self->m_mutex);
        // The hook runs for any Receive that wakes on this connection. The test's own thread must
        // not be stopped here, because it is the one that calls Let.
        if (std::this_thread::get_id() != self->m_held) return;
        self->m_bHolding = true;
        self->m_cv.notify_all();
        // The wait gives up the mutex, without which WaitUntilHeld and Let could not get in.
        self->m_cv.wait(lock, [self] { return self->m_bLet; });
    }

    r7sdk::IR7Connection& m_conn;
    bool m_bSet = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::thread::id m_held;
    bool m_bHolding = false;
    bool m_bLet = false;
};

// The waited-for answer comes first in one write with enough others to pass
// a bound; its Receive, woken, looks again only after all are in.
TEST_F(R7ConnectionPeerTest, NoBoundDropsAnAnswerThatAReceiveWaitsFor) {
    constexpr std::size_t kMiB = 1024 * 1024;
    struct Case {
        const char* name;
        std::size_t nOthers;
        std::size_t nBytes;
        // For the count bound, kMaxUnclaimed others plus the waited-for and the last answer are
        // two too many. For the byte bound, the others fill it and the 10 and 7 bytes of the two
        // short answers go over it, which costs one other answer.
        std::size_t nDropped;  // the oldest of the others
    } cases[] = {
        // The waited-for and the last answer count too.
        {"the count bound", r7sdk::CR7Connection::kMaxUnclaimed, 1, 2},
        {"the byte bound", r7sdk::CR7Connection::kMaxKeptAnswerBytes / kMiB, kMiB, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t droppedBefore = Dropped();
        const int waited = m_conn->Send("q", 1, r7sdk::kSendAwaitAnswer);
        ASSERT_GT(waited, 0);
        std::vector<int> others;
        for (std::size_t i = 0; i < c.nOthers; ++i) {
            others.push_back(SendAwaited());
            ASSERT_GT(others.back(), 0);
        }
        const int last = SendAwaited();
        ASSERT_GT(last, 0);
        // Declared before the waiter and its guard, so it is destroyed after them: the hook is
        // removed only when the held thread has ended.
        WokenReceiveHold hold(*m_conn);
        ASSERT_TRUE(hold.Set());
        std::pair<int, std::string> taken;
        std::thread waiter([&] {
            hold.HoldThisThread();
            taken = Take(waited, 20000);
        });
        // If an ASSERT leaves the test early the waiter may still be held, so the guard calls Let
        // before it joins.
        JoinOnExit joinWaiter(waiter, [&hold] { hold.Let(); });
        ASSERT_TRUE(AReceiveWaits());
        // Put together in one string so that the waited-for answer leads and the others follow at
        // once, while the woken Receive is still held.
        std::string burst;
        AppendAnswer(burst, waited, "waited for");
        for (int handle : others) AppendAnswer(burst, handle, std::string(c.nBytes, 'o'));
        AppendAnswer(burst, last, kLastAnswer);
        ASSERT_TRUE(m_peer.Write(burst));
        EXPECT_TRUE(hold.WaitUntilHeld());
        // Once the last answer is taken, every answer before it is in.
        EXPECT_EQ(Take(last, 5000).first, 0);
        hold.Let();
        waiter.join();
        EXPECT_EQ(taken.first, 0) << m_conn->GetErrorMsg(taken.first);
        EXPECT_EQ(taken.second, "waited for");
        EXPECT_EQ(Dropped() - droppedBefore, c.nDropped);
        for (std::size_t i = 0; i < others.size(); ++i) {
            // The waited-for answer was the oldest of all and was passed over, so the losses begin
            // with the first of the others.
            ASSERT_EQ(Take(others[i], 0).first, i < c.nDropped ? r7sdk::kR7ErrTimeout : 0) << i;
        }
    }
}

// A peer that reads every send and answers none: past the cap the oldest
// handles are given up, but not one that a Receive waits for.
TEST_F(R7ConnectionPeerTest, AwaitedHandlesAreCappedOldestFirstButNotOneAReceiveWaitsFor) {
    constexpr std::size_t kCap = r7sdk::CR7Connection::kMaxAwaited;
    constexpr std::size_t kPast = 10;
    const struct Case {
        const char* name;
        int iFirstHandle;  // 0: as the counter stands
    } cases[] = {
        {"handles as they come", 0},
        // The oldest are the highest handles until the wrap.
        {"handles across the counter's wrap", 0x7fffffff - static_cast<int>(kPast) / 2},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session: the handles of the last one went with it.
        if (!first) {
            // Handles left awaited by the case before would count towards the cap, and the counter
            // can't be set while there are any.
            ASSERT_EQ(m_conn->Disconnect(0, 1000), 0);
            ASSERT_EQ(m_conn->Connect(5000), 0);
        }
        first = false;
        ASSERT_EQ(Awaited(), 0u);
        if (c.iFirstHandle > 0) {
            // With waited at 2147483642, handles[0] to handles[4] run up to 2147483647, and
            // handles[5] is the first one after the wrap.
            int next = c.iFirstHandle;
            ASSERT_EQ(m_conn->QueryInterface(r7sdk::kR7QueryNextHandle, reinterpret_cast<std::uintptr_t>(&next)), 0);
        }
        const std::uint64_t droppedBefore = Dropped();
        const int waited = m_conn->Send("q", 1, r7sdk::kSendAwaitAnswer);
        ASSERT_GT(waited, 0);
        std::pair<int, std::string> taken;
        std::thread waiter([&] { taken = Take(waited, 30000); });
        JoinOnExit joinWaiter(waiter);
        ASSERT_TRUE(AReceiveWaits());
        std::vector<int> handles;
        // Counts from 1 because waited is already the first: kCap + kPast handles are awaited
        // altogether, so kPast of them must go.
        for (std::size_t i = 1; i < kCap + kPast; ++i) {
            handles.push_back(SendAwaited());
            ASSERT_GT(handles.back(), 0) << i;
        }
        if (c.iFirstHandle > 0) {
            // Proves that the wrap took place: handles[9] was sent later than waited but has a
            // lower number. Choosing the oldest by number would give up the wrong ones.
            ASSERT_LT(handles[kPast - 1], waited);
        }
        EXPECT_EQ(Awaited(), kCap);
        // The oldest handle of all has a Receive waiting and is passed over, so the ten given up
        // are handles[0] to handles[9].
        EXPECT_EQ(Dropped() - droppedBefore, kPast);
        // handles[kPast - 1] was the last given up; each answer here comes
        // after the one before.
        std::string answers;
        AppendAnswer(answers, handles[kPast - 1], "given up");
        AppendAnswer(answers, handles[kPast], "still awaited");
        AppendAnswer(answers, waited, "waited for");
        AppendAnswer(answers, handles.back(), kLastAnswer);
        ASSERT_TRUE(m_peer.Write(answers));
        waiter.join();
        EXPECT_EQ(taken.first, 0) << m_conn->GetErrorMsg(taken.first);
        EXPECT_EQ(taken.second, "waited for");
        // The last answer is taken first, with time to arrive. After that the two before it are
        // settled and can be checked with a timeout of 0.
        EXPECT_EQ(Take(handles.back(), 5000).second, kLastAnswer);
        EXPECT_EQ(Take(handles[kPast], 0).second, "still awaited");
        EXPECT_EQ(Take(handles[kPast - 1], 0).first, r7sdk::kR7ErrTimeout);
        // The answer that came for a handle already given up is dropped as well and adds one to
        // the ten.
        EXPECT_EQ(Dropped() - droppedBefore, kPast + 1);
    }
    // The counter is set only while no handle is awaited.
    int next = 1;
    EXPECT_EQ(m_conn->QueryInterface(r7sdk::kR7QueryNextHandle, reinterpret_cast<std::uintptr_t>(&next)),
              r7sdk::kR7ErrBadArgument);
}

// A peer answering handles the connection never sent, 1.1 GB of them.
// Prints what the process grew by.
TEST_F(R7ConnectionPeerTest, ManyLargeAnswersToHandlesNeverSentLeaveTheProcessSize) {
    constexpr int kAnswers = 1100;
    constexpr std::uint32_t kBytes = 1024 * 1024;
    const double rssBefore = orvo_test::RssMib();
    std::string frame;
    const std::string payload(kBytes, 'p');
    // Built once with handle 0 and then patched in each round, which saves putting together a 1
    // MiB frame 1100 times.
    r7wire::AppendFrame(frame, r7wire::kFrameData, 0, 0, payload.data(), kBytes);
    for (int i = 0; i < kAnswers; ++i) {
        const std::uint32_t handle = 5000000u + static_cast<std::uint32_t>(i);
        // Writes the handle into header bytes 8 to 11, lowest byte first: 5000000 is 0x4C4B40 and
        // becomes 40 4B 4C 00.
        for (int b = 0; b < 4; ++b) frame[8 + b] = static_cast<char>((handle >> (8 * b)) & 0xff);
        ASSERT_TRUE(m_peer.Write(frame));
    }
    // Shows that the connection has worked through the whole flood and still delivers, before
    // memory and counter are read.
    ExpectAnAwaitedAnswerStillArrives();
    std::printf("[ figure   ] %d answers of %u bytes to handles never sent: RSS %.1f -> %.1f MiB, peak %.1f MiB\n",
                kAnswers, kBytes, rssBefore, orvo_test::RssMib(), orvo_test::PeakRssMib());
    EXPECT_EQ(Dropped(), static_cast<std::uint64_t>(kAnswers));
    // The limit is checked only where kPlainHeap is set; elsewhere the figure is just printed. 300
    // MiB is far below the 1100 MiB sent, so keeping the answers would break it.
    if (orvo_test::kPlainHeap) {
        EXPECT_LT(orvo_test::PeakRssMib(), 300.0);
    }
}

TEST_F(R7ConnectionPeerTest, AFrameAboveTheLimitEndsTheWaitingReceiveWithItsReason) {
    std::string oversized;
    r7wire::AppendFrame(oversized, r7wire::kFrameData, 0, 1, nullptr, 0);
    // One byte over the limit. Only the header is sent, so the connection has to judge by the
    // announced length and not wait for the payload.
    const std::uint32_t length = r7wire::kMaxDataPayload + 1;
    for (int b = 0; b < 4; ++b) oversized[12 + b] = static_cast<char>((length >> (8 * b)) & 0xff);
    struct Case {
        const char* name;
        std::string bytes;
        int iReceive;  // what the waiting Receive returns
        int iReason;   // what OnClose is given
    } cases[] = {
        {"a frame above the limit", oversized, r7sdk::kR7ErrFrameOversized, r7sdk::kR7ErrFrameOversized},
        {"a malformed frame", std::string(32, 'G'), r7sdk::kR7ErrClosed,
         r7sdk::kR7ErrFrameBase - r7wire::kWireBadMagic},
    };
    std::size_t closes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp has already connected for the first case; later ones follow a close and need a new
        // session.
        if (closes > 0) {
            ASSERT_EQ(m_conn->Connect(5000), 0);
        }
        const int handle = m_conn->Send("seats", 5, r7sdk::kSendAwaitAnswer);
        ASSERT_GT(handle, 0);
        std::string bytes = c.bytes;
        if (bytes.size() >= r7wire::kHeaderSize && bytes.compare(0, 4, "R7WF") == 0) {
            // Puts the awaited handle into the oversized frame, which makes it the answer the
            // Receive is waiting for. The garbage case has no header and is sent as it is.
            for (int b = 0; b < 4; ++b) bytes[8 + b] = static_cast<char>((handle >> (8 * b)) & 0xff);
        }
        // The frame comes only once the Receive is waiting for it.
        bool bWaiterSeen = false;
        std::thread peer([&] {
            bWaiterSeen = AReceiveWaits();
            m_peer.Write(bytes);
        });
        void* data = nullptr;
        int len = 0;
        const int rc = m_conn->Receive(handle, &data, &len, 5000, 0);
        peer.join();
        EXPECT_TRUE(bWaiterSeen) << "the Receive never waited";
        // Only the oversized frame gives the waiting Receive its own code. After garbage it learns
        // just that the connection closed, and the exact reason goes to OnClose.
        EXPECT_EQ(rc, c.iReceive) << m_conn->GetErrorMsg(rc);
        ASSERT_TRUE(m_sink.WaitFor(RecordingSink::kClose, ++closes, kWait));
        EXPECT_EQ(static_cast<int>(m_sink.Of(RecordingSink::kClose)[closes - 1].arg), c.iReason);
    }
    const std::string text = m_conn->GetErrorMsg(r7sdk::kR7ErrFrameOversized);
    EXPECT_NE(text.find("exceeded the frame limit of 32 MiB"), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(r7wire::kMaxDataPayload)), std::string::npos) << text;
}

TEST(R7ConnectionFactory, NullConfigurationGivesNoConnection) { EXPECT_EQ(NewConnection(nullptr), nullptr); }

TEST(R7ErrorTexts, EveryCodeHasItsOwnStaticText) {
    auto config = AdoptSdkRef(NewConfig());
    auto conn = AdoptSdkRef(NewConnection(config.get()));
    ASSERT_NE(conn, nullptr);
    // Codes without a text of their own share this one, and its address serves below to recognise
    // the gaps in the range.
    const char* unknown = conn->GetErrorMsg(-9999);
    std::vector<std::string> seen;
    for (int code = -60; code <= 0; ++code) {
        const char* text = conn->GetErrorMsg(code);
        ASSERT_NE(text, nullptr);
        // Compares the pointers and not the characters, so a text built anew for each call would
        // fail.
        EXPECT_EQ(text, conn->GetErrorMsg(code));  // the same static text each time
        if (text == unknown) continue;
        // The list holds strings, so this compares contents: two codes with the same wording are
        // caught even if their texts lie at different addresses.
        EXPECT_EQ(std::find(seen.begin(), seen.end(), text), seen.end()) << text;
        seen.push_back(text);
    }
    // Guards against a loop that checks nothing: if most codes fell back to the unknown text, all
    // the checks above would still pass.
    EXPECT_GE(seen.size(), 25u);
    // Positive values work too: a combination of status bits has a text of its own.
    EXPECT_STRNE(conn->GetErrorMsg(r7sdk::kStatusConnected | r7sdk::kStatusRegistered), unknown);
}

}  // namespace
