// The example host run as a person runs it: bad input gives one clear line
// naming what is wrong and a non-zero exit, never a crash.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackServer.h"

extern char** environ;

namespace {

struct Outcome {
    int iExit = -1;      // -1: did not exit in time or was killed
    std::string output;  // stdout and stderr together
};

// Runs the host with the arguments and the extra environment, bounded.
Outcome RunHost(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                std::chrono::seconds limit = std::chrono::seconds(60)) {
    Outcome out;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return out;
    std::vector<std::string> argv{ORVO_HOST_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    std::vector<std::string> envs;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("ORVO_OP_PASSWORD=", 0) != 0) envs.push_back(*e);
    }
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> cenv;
    for (auto& e : envs) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return out;
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.output.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    out.iExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

class HostMain : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/orvo_host_main_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        for (const auto& f : m_files) std::remove(f.c_str());
        rmdir(m_dir.c_str());
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = m_dir + "/" + name;
        std::ofstream(path) << text;
        m_files.push_back(path);
        return path;
    }
    std::string GoodChannel(const std::string& servers = "127.0.0.1:1") {
        return "[channel]\ntrans_name = T\nservers = " + servers +
               "\nop_branch_no = 1\noperator_no = op\nop_station = st\n"
               "product_type = 1\nload_model = 0\ninit_date = 20270101\n";
    }

    std::string m_dir;
    std::vector<std::string> m_files;
};

TEST_F(HostMain, AMissingChannelFileIsNamed) {
    Outcome o = RunHost({"--channel", m_dir + "/absent.ini", "--plugin", ORVO_PLUGIN_PATH});
    EXPECT_EQ(o.iExit, 2) << o.output;
    EXPECT_NE(o.output.find("orvo-host: cannot open channel file '" + m_dir + "/absent.ini': No such file"),
              std::string::npos)
        << o.output;
}

TEST_F(HostMain, AChannelFileWithoutARequiredKeyIsNamed) {
    std::string path = Write("c.ini", "[channel]\ntrans_name = T\n");
    Outcome o = RunHost({"--channel", path, "--plugin", ORVO_PLUGIN_PATH}, {"ORVO_OP_PASSWORD=pw-1234"});
    EXPECT_EQ(o.iExit, 2) << o.output;
    EXPECT_NE(o.output.find(path + ": missing required key 'servers' in [channel]"), std::string::npos) << o.output;
}

TEST_F(HostMain, APasswordMissingFromFileAndEnvironmentIsNamed) {
    std::string path = Write("c.ini", GoodChannel());
    Outcome o = RunHost({"--channel", path, "--plugin", ORVO_PLUGIN_PATH});
    EXPECT_EQ(o.iExit, 2) << o.output;
    EXPECT_NE(o.output.find("missing required key 'op_password'"), std::string::npos) << o.output;
}

TEST_F(HostMain, APluginThatDoesNotLoadIsNamed) {
    std::string path = Write("c.ini", GoodChannel());
    Outcome o = RunHost({"--channel", path, "--plugin", m_dir + "/libNone.so"}, {"ORVO_OP_PASSWORD=pw-1234"});
    EXPECT_EQ(o.iExit, 2) << o.output;
    EXPECT_NE(o.output.find("orvo-host: cannot load the plug-in '" + m_dir + "/libNone.so'"), std::string::npos)
        << o.output;
}

TEST_F(HostMain, AMissingExportIsNamed) {
    std::string path = Write("c.ini", GoodChannel());
    Outcome o = RunHost({"--channel", path, "--plugin", ORVO_R7SDK_PATH}, {"ORVO_OP_PASSWORD=pw-1234"});
    EXPECT_EQ(o.iExit, 2) << o.output;
    EXPECT_NE(o.output.find("has no export 'CreateAccessManager'"), std::string::npos) << o.output;
}

// Values the plug-in would cut or misread are refused before it is loaded,
// naming the key; an IPv6 server is read as the SDK reads it.
TEST_F(HostMain, ChannelValuesThePluginWouldCutAreRefused) {
    const struct {
        const char* name;
        std::string key;
        std::string value;
        int iExit;
        std::string expected;
    } cases[] = {
        {"trans_name over 60 bytes", "trans_name", std::string(61, 'T'), 2,
         "trans_name is 61 bytes in the local code page; the plug-in keeps at most 60"},
        {"trans_name of 60 bytes", "trans_name", std::string(60, 'T'), 1, "FAILED  reach the back office"},
        {"a number with bytes after a NUL", "wt", std::string("1\0junk", 6), 2, "wt holds a NUL byte"},
        {"a text with bytes after a NUL", "trans_name", std::string("T\0junk", 6), 2, "trans_name holds a NUL byte"},
        {"an IPv6 server", "servers", "[::1]:1", 1, "nothing answers at [::1]:1 ("},
    };
    for (const auto& c : cases) {
        std::string text = GoodChannel();
        if (c.key == "wt") {
            text += "wt = " + c.value + "\n";
        } else {
            size_t at = text.find(c.key + " = ");
            ASSERT_NE(at, std::string::npos) << c.name;
            size_t end = text.find('\n', at);
            text.replace(at, end - at, c.key + " = " + c.value);
        }
        std::string path = Write("c.ini", text);
        Outcome o = RunHost({"--channel", path, "--plugin", ORVO_PLUGIN_PATH}, {"ORVO_OP_PASSWORD=pw-1234"});
        EXPECT_EQ(o.iExit, c.iExit) << c.name << "\n" << o.output;
        EXPECT_NE(o.output.find(c.expected), std::string::npos) << c.name << "\n" << o.output;
        EXPECT_EQ(o.output.find("cannot resolve"), std::string::npos) << c.name << "\n" << o.output;
        if (c.iExit == 2) {
            EXPECT_NE(o.output.find("orvo-host: " + path + ":"), std::string::npos) << c.name << "\n" << o.output;
        }
    }
}

TEST_F(HostMain, BadArgumentsShowTheUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"--channel"}, {"--load-model", "x"}, {"--load-model", "-1"}, {"--control", "nohost"}};
    for (const auto& args : cases) {
        std::string path = Write("c.ini", GoodChannel());
        std::vector<std::string> full = args;
        if (args[0] == "--control") full = {"--channel", path, "--control", "nohost"};
        Outcome o = RunHost(full, {"ORVO_OP_PASSWORD=pw-1234"});
        EXPECT_EQ(o.iExit, 2) << args[0] << ": " << o.output;
        EXPECT_NE(o.output.find("orvo-host: "), std::string::npos) << o.output;
    }
    Outcome help = RunHost({"--help"});
    EXPECT_EQ(help.iExit, 0);
    EXPECT_NE(help.output.find("usage: orvo-host"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(HostMain, NoBackOfficeIsReportedAsSuchAndTheRunFails) {
    // Port 1 on loopback: nothing listens there.
    std::string path = Write("c.ini", GoodChannel("127.0.0.1:1"));
    Outcome o = RunHost({"--channel", path, "--plugin", ORVO_PLUGIN_PATH}, {"ORVO_OP_PASSWORD=Zq7-never-shown"});
    EXPECT_EQ(o.iExit, 1) << o.output;
    EXPECT_NE(o.output.find("FAILED  reach the back office   nothing answers at 127.0.0.1:1"), std::string::npos)
        << o.output;
    EXPECT_NE(o.output.find("is the simulator running?"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("steps done: FAILED"), std::string::npos) << o.output;
    EXPECT_EQ(o.output.find("Zq7-never-shown"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("op_password ****** (from environment variable ORVO_OP_PASSWORD)"), std::string::npos)
        << o.output;
}

}  // namespace

namespace {

// The SDK waits out its connect timeout (5 s) before Init fails.
TEST_F(HostMain, AFailedInitIsReportedAndTheManagerIsStillTornDown) {
    // Something listens at the servers, but it is no back office: it takes
    // each connection and closes it at once.
    orvo_test::CLoopbackServer listener(nullptr);
    std::string path = Write("c.ini", GoodChannel("127.0.0.1:" + std::to_string(listener.Port())));
    Outcome o = RunHost({"--channel", path, "--plugin", ORVO_PLUGIN_PATH}, {"ORVO_OP_PASSWORD=pw-1234"});
    EXPECT_EQ(o.iExit, 1) << o.output;
    EXPECT_NE(o.output.find("done    reach the back office"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("FAILED  init                    Init gave -1"), std::string::npos) << o.output;
    // Nothing that needs a running channel is tried; the teardown still runs.
    EXPECT_EQ(o.output.find("sign-in"), std::string::npos) << o.output;
    for (const char* step : {"done    stop", "done    uninit", "done    free"}) {
        EXPECT_NE(o.output.find(step), std::string::npos) << step << "\n" << o.output;
    }
}

}  // namespace
