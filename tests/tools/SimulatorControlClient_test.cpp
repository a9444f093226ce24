// The host's own network use: the server list, the probe and the control
// line client, against a loopback listener of the test's own.
#include "tools/host/SimulatorControlClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/LoopbackServer.h"

namespace {

using namespace orvo_host;

// Accepts one connection and hands it to the script, on its own thread.
class OneShotServer : public orvo_test::CLoopbackServer {
public:
    explicit OneShotServer(std::function<void(int)> script) : CLoopbackServer(std::move(script), 1) {}
    tagEndpoint Endpoint() const { return {"127.0.0.1", Port()}; }
};

std::string ReadLine(int fd) {
    std::string s;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') s.push_back(c);
    return s;
}

TEST(HostEndpoints, ReadsServerListsAsTheSdkDoesAndNamesBadItems) {
    const struct {
        const char* text;
        std::vector<std::pair<std::string, int>> endpoints;
    } good[] = {
        {" 127.0.0.1:9100 ; localhost:9101,", {{"127.0.0.1", 9100}, {"localhost", 9101}}},
        {"[::1]:9100", {{"::1", 9100}}},
        {"\t127.0.0.1:1\t", {{"127.0.0.1", 1}}},
        {"h:65535", {{"h", 65535}}},
    };
    for (const auto& g : good) {
        std::vector<tagEndpoint> e;
        std::string error;
        ASSERT_TRUE(ParseEndpoints(g.text, &e, &error)) << g.text << ": " << error;
        std::vector<std::pair<std::string, int>> got;
        for (const auto& one : e) got.emplace_back(one.szHost, one.iPort);
        EXPECT_EQ(got, g.endpoints) << g.text;
    }

    const struct {
        const char* text;
        const char* error;
    } bad[] = {{"", "no server given"},
               {" ; ", "no server given"},
               {"127.0.0.1", "server '127.0.0.1' is not host:port with a port of 1 to 65535"},
               {":9100", "server ':9100' is not host:port with a port of 1 to 65535"},
               {"[]:9100", "server '[]:9100' is not host:port with a port of 1 to 65535"},
               {"h:0", "server 'h:0' is not host:port with a port of 1 to 65535"},
               {"h:65536", "server 'h:65536' is not host:port with a port of 1 to 65535"},
               {"h:12x", "server 'h:12x' is not host:port with a port of 1 to 65535"},
               {"h:", "server 'h:' is not host:port with a port of 1 to 65535"},
               {"127.0.0.1:9100;h:-1", "server 'h:-1' is not host:port with a port of 1 to 65535"}};
    for (const auto& b : bad) {
        std::vector<tagEndpoint> e;
        std::string error;
        EXPECT_FALSE(ParseEndpoints(b.text, &e, &error)) << b.text;
        EXPECT_EQ(error, b.error);
    }
}

TEST(HostProbe, TellsAListenerFromNothing) {
    std::string error;
    {
        OneShotServer server([](int) {});
        EXPECT_TRUE(ProbeEndpoint(server.Endpoint(), 2000, &error)) << error;
    }
    EXPECT_FALSE(ProbeEndpoint({"127.0.0.1", 1}, 2000, &error));
    EXPECT_EQ(error, "nothing answers at 127.0.0.1:1 (Connection refused)");
    // An IPv6 address is named as a server list writes it.
    EXPECT_FALSE(ProbeEndpoint({"::1", 1}, 2000, &error));
    EXPECT_EQ(error.find("nothing answers at [::1]:1 ("), 0u) << error;
    EXPECT_FALSE(ProbeEndpoint({"no-such-host.invalid", 80}, 2000, &error));
    EXPECT_EQ(error.find("cannot resolve no-such-host.invalid"), 0u) << error;
}

TEST(HostControl, SendsOneLineAndReadsOneReply) {
    std::string got;
    std::string reply;
    std::string error;
    {
        OneShotServer server([&](int c) {
            got = ReadLine(c);
            // The reply may come in pieces and end with CRLF.
            write(c, "OK ", 3);
            write(c, "1\r\nextra\n", 9);
        });
        ASSERT_TRUE(SendControlCommand(server.Endpoint(), "push-online-check", 3000, &reply, &error)) << error;
    }
    EXPECT_EQ(got, "push-online-check");
    EXPECT_EQ(reply, "OK 1");
}

TEST(HostControl, SilenceAndHangUpAreReportedNotWaitedOutForever) {
    std::string reply;
    std::string error;
    {
        std::atomic<bool> bDone{false};
        OneShotServer server([&](int c) {
            ReadLine(c);
            while (!bDone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        EXPECT_FALSE(SendControlCommand(server.Endpoint(), "drop push", 200, &reply, &error));
        bDone = true;
        EXPECT_EQ(error, "no reply from the control port " + std::string("127.0.0.1:") +
                             std::to_string(server.Endpoint().iPort) + " to 'drop push'");
    }
    {
        OneShotServer server([&](int c) { ReadLine(c); });
        EXPECT_FALSE(SendControlCommand(server.Endpoint(), "drop push", 3000, &reply, &error));
        EXPECT_NE(error.find("closed without a reply to 'drop push'"), std::string::npos) << error;
    }
    EXPECT_FALSE(SendControlCommand({"127.0.0.1", 1}, "ping", 3000, &reply, &error));
    EXPECT_EQ(error, "nothing answers at 127.0.0.1:1 (Connection refused)");
}

}  // namespace
