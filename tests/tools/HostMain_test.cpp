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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackServer.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

// What one run of the host gave. The initial -1 also comes back when the pipe or the process could
// not be created, so no check for a real exit code passes by accident.
struct Outcome {
    int iExit = -1;      // -1: did not exit in time or was killed
    std::string output;  // stdout and stderr together
};

// Runs the host with the arguments and the extra environment, bounded.
Outcome RunHost(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                std::chrono::seconds limit = std::chrono::seconds(60)) {
    Outcome out;
    int fds[2];
    // Close-on-exec keeps the child from inheriting the two pipe ends themselves. The copies made
    // below on descriptors 1 and 2 do not carry the flag and stay open.
    if (pipe2(fds, O_CLOEXEC) != 0) return out;
    std::vector<std::string> argv{ORVO_HOST_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // These pointers go into the strings of argv, so argv must not change from here until the
    // process is started.
    for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    std::vector<std::string> envs;
    for (char** e = environ; *e != nullptr; ++e) {
        // A password in the developer's own environment would change the results, above all of the
        // test that expects it to be missing. Only the variables passed in env may set it.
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
    // The parent must give up its write end, or the read below would never see the end of the
    // output.
    close(fds[1]);
    // posix_spawn returns its error number directly instead of setting errno.
    if (rc != 0) {
        close(fds[0]);
        return out;
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    for (;;) {
        // The remaining time is worked out anew in each round, so the limit covers the whole run.
        // A host that keeps printing cannot extend it.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // The kill also lets waitpid below return; the signal then shows as exit -1.
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check instead of ending the
        // run.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        ssize_t n = read(fds[0], buf, sizeof buf);
        // Zero means that nobody holds the write end any more, which normally happens when the
        // host exits. Reading while it runs also keeps a full pipe from blocking it.
        if (n <= 0) break;
        out.output.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // Collects the child in every case, so no zombie is left behind, even after a kill.
    waitpid(pid, &status, 0);
    out.iExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Gives each test a directory of its own for channel files.
class HostMain : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char dir[] = "/tmp/orvo_host_main_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override {
        // The files go first, because rmdir removes only an empty directory.
        for (const auto& f : m_files) std::remove(f.c_str());
        rmdir(m_dir.c_str());
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = m_dir + "/" + name;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the host starts. Writing the same name again replaces the old text.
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
    // Exit 2 stands for bad input, found before any step is run. Exit 1, in later tests, means the
    // run began and a step failed.
    EXPECT_EQ(o.iExit, 2) << o.output;
    EXPECT_NE(o.output.find("orvo-host: cannot open channel file '" + m_dir + "/absent.ini': No such file"),
              std::string::npos)
        << o.output;
}

TEST_F(HostMain, AChannelFileWithoutARequiredKeyIsNamed) {
    std::string path = Write("c.ini", "[channel]\ntrans_name = T\n");
    // The password is supplied so that it is not missing as well; servers is the key to be named.
    Outcome o = RunHost({"--channel", path, "--plugin", ORVO_PLUGIN_PATH}, {"ORVO_OP_PASSWORD=pw-1234"});
    EXPECT_EQ(o.iExit, 2) << o.output;
    EXPECT_NE(o.output.find(path + ": missing required key 'servers' in [channel]"), std::string::npos) << o.output;
}

TEST_F(HostMain, APasswordMissingFromFileAndEnvironmentIsNamed) {
    std::string path = Write("c.ini", GoodChannel());
    // No environment is passed and RunHost removes an inherited password, so neither source has
    // one.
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
    // This library does load, so the run gets past the loading error of the previous test and
    // fails at looking up the export.
    Outcome o = RunHost({"--channel", path, "--plugin", ORVO_R7SDK_PATH}, {"ORVO_OP_PASSWORD=pw-1234"});
    EXPECT_EQ(o.iExit, 2) << o.output;
    EXPECT_NE(o.output.find("has no export 'CreateAccessManager'"), std::string::npos) << o.output;
}

// The channel file with the line of key replaced, or key = value added.
std::string WithValue(std::string text, const std::string& key, const std::string& value) {
    // The line feed in front ties the match to the start of a line, so a key is not found inside a
    // longer name or a value.
    size_t at = text.find("\n" + key + " = ");
    // A key such as wt, which GoodChannel lacks, is added as a last line. This relies on the text
    // ending with a line feed.
    if (at == std::string::npos) return text + key + " = " + value + "\n";
    // at is the line feed before the key, so the search starts one further on to find the one that
    // ends the key's line. Both line feeds stay: only "load_model = 0" between them becomes
    // "load_model = 2".
    size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, key + " = " + value);
    return text;
}

// Adding a NUL after each byte gives UTF-16 little-endian only for ASCII input, which the channel
// text is.
std::string Utf16Le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string(1, c) + '\0';
    return out;
}

// Every bad channel file is bad input: refused before the plug-in is loaded,
// with exit 2 and a line naming the fault; values at the edge still run. An
// IPv6 server is read as the SDK reads it.
TEST_F(HostMain, BadChannelFilesAreRefusedBeforeThePluginLoads) {
    const std::string good = GoodChannel();
    std::string fifo = m_dir + "/fifo.ini";
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. The host has to look at the file type before it opens the path in that way.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    m_files.push_back(fifo);
    const std::string password = "ORVO_OP_PASSWORD=pw-1234";
    // Each row gives either a text to write or an existing path. Rows with exit 1 are accepted
    // files: the host gets as far as connecting and fails there because nothing listens on port 1.
    // That is how the edge is tested, with 61 bytes of trans_name refused and 60 let through.
    // Texts with a NUL are built with an explicit length of 6, or they would end at the NUL.
    const struct {
        const char* name;
        std::string text;
        std::string path;  // instead of a file written from text
        std::string env;
        int iExit;
        std::string expected;
    } cases[] = {
        {"trans_name over 60 bytes", WithValue(good, "trans_name", std::string(61, 'T')), "", password, 2,
         "trans_name is 61 bytes in the local code page; the plug-in keeps at most 60"},
        {"trans_name of 60 bytes", WithValue(good, "trans_name", std::string(60, 'T')), "", password, 1,
         "FAILED  reach the back office"},
        {"a number with bytes after a NUL", WithValue(good, "wt", std::string("1\0junk", 6)), "", password, 2,
         "wt holds a NUL byte"},
        {"a text with bytes after a NUL", WithValue(good, "trans_name", std::string("T\0junk", 6)), "", password, 2,
         "trans_name holds a NUL byte"},
        {"an IPv6 server", WithValue(good, "servers", "[::1]:1"), "", password, 1, "nothing answers at [::1]:1 ("},
        {"a FIFO", "", fifo, password, 2,
         "orvo-host: channel file '" + fifo + "' is a FIFO (named pipe), not a regular file"},
        {"a character device", "", "/dev/zero", password, 2,
         "orvo-host: channel file '/dev/zero' is a character device, not a regular file"},
        {"a directory", "", m_dir, password, 2,
         "orvo-host: channel file '" + m_dir + "' is a directory, not a regular file"},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + good, "", password, 2,
         "the file starts with a UTF-8 byte-order mark; save it as UTF-8 without one"},
        {"UTF-16 with its byte-order mark", "\xFF\xFE" + Utf16Le(good), "", password, 2,
         "the file is UTF-16 little-endian (it starts with that byte-order mark); save it as UTF-8"},
        {"UTF-16 without a byte-order mark", Utf16Le(good), "", password, 2,
         "the file is UTF-16 little-endian (every other byte is NUL); save it as UTF-8"},
        {"CR-only line ends",
         [&] {
             // Turns each line feed into a carriage return, so the file has no line feed left and
             // would read as one long line.
             std::string t = good;
             for (char& c : t) c = c == '\n' ? '\r' : c;
             return t;
         }(),
         "", password, 2, "the file ends its lines with CR alone; save it with LF or CR LF line ends"},
        {"load_model 2", WithValue(good, "load_model", "2"), "", password, 2,
         "load_model is 2; it is 0 (offer parameters from the back office) or 1"},
        {"init_date with month 13", WithValue(good, "init_date", "20271399"), "", password, 2,
         "init_date 20271399 is no calendar date (YYYYMMDD)"},
        {"init_date -1", WithValue(good, "init_date", "-1"), "", password, 2, "init_date -1 is no calendar date"},
        {"a control character in trans_name", WithValue(good, "trans_name", "T\x01X"), "", password, 2,
         "trans_name holds a control character (0x01)"},
        {"a second [channel] header", good + "[channel]\n", "", password, 2,
         ":10: second [channel] header (first on line 1)"},
        {"an empty password variable over the file's op_password", good + "op_password = file-pw\n", "",
         "ORVO_OP_PASSWORD=", 2, "environment variable ORVO_OP_PASSWORD is set but empty"},
        {"a trans_name GBK cannot hold", WithValue(good, "trans_name", "T\xf0\x9f\x98\x80"), "", password, 2,
         "trans_name holds a character that the local code page (GBK) cannot carry"},
        {"an operator_no GBK cannot hold", WithValue(good, "operator_no", "op\xf0\x9f\x98\x80"), "", password, 2,
         "operator_no holds a character that the local code page (GBK) cannot carry"},
        {"a password GBK cannot hold", good, "", "ORVO_OP_PASSWORD=pw\xf0\x9f\x98\x80", 2,
         "the password in environment variable ORVO_OP_PASSWORD holds a character that the local code page (GBK) "
         "cannot carry"},
        {"servers longer than the record holds", WithValue(good, "servers", std::string(67, 's')), "", password, 2,
         "servers is 67 bytes in the local code page; the record holds at most 66"},
    };
    for (const auto& c : cases) {
        // The rows with a text all reuse c.ini, each one overwriting the last.
        std::string path = c.path.empty() ? Write("c.ini", c.text) : c.path;
        // Bounded well below the test's own timeout: a host that waits on the
        // FIFO shows as not exiting.
        Outcome o = RunHost({"--channel", path, "--plugin", ORVO_PLUGIN_PATH}, {c.env}, std::chrono::seconds(20));
        EXPECT_EQ(o.iExit, c.iExit) << c.name << "\n" << o.output;
        EXPECT_NE(o.output.find(c.expected), std::string::npos) << c.name << "\n" << o.output;
        // No row may fail on a name lookup. For [::1]:1 this shows that the brackets and colons
        // were read as an address and a port, not as a host name.
        EXPECT_EQ(o.output.find("cannot resolve"), std::string::npos) << c.name << "\n" << o.output;
        if (c.iExit == 2) {
            // Lines marked [host] come from the running host, so their absence shows that it
            // stopped at the file check.
            EXPECT_EQ(o.output.find("[host]"), std::string::npos) << c.name << ": got past the file check\n"
                                                                  << o.output;
            if (c.path.empty()) {
                // A fault inside a file is reported with its path first, so the user knows which
                // file to open. The rows with a path of their own spell out the full message in
                // expected.
                EXPECT_NE(o.output.find("orvo-host: " + path + ":"), std::string::npos) << c.name << "\n" << o.output;
            }
        }
        // Holds for accepted and refused files alike: no message may repeat the password.
        EXPECT_EQ(o.output.find("pw-1234"), std::string::npos) << c.name << "\n" << o.output;
    }
}

TEST_F(HostMain, BadArgumentsAreNamed) {
    std::string path = Write("c.ini", GoodChannel());
    // bUsage separates two kinds of mistake. An unknown option, a missing value or a wrong
    // --load-model brings up the usage text; a value that is well placed but cannot be used gets
    // only its own line.
    const struct {
        std::vector<std::string> args;
        bool bUsage;
        std::string expected;
    } cases[] = {
        {{"--bogus"}, true, "orvo-host: unknown argument '--bogus'"},
        {{"--channel"}, true, "orvo-host: option --channel needs a value"},
        {{"--load-model", "x"}, true, "orvo-host: --load-model takes 0 or 1, not 'x'"},
        {{"--load-model", "-1"}, true, "orvo-host: --load-model takes 0 or 1, not '-1'"},
        {{"--load-model", "2"}, true, "orvo-host: --load-model takes 0 or 1, not '2'"},
        {{"--control", "nohost"}, false, "orvo-host: --control 'nohost': "},
        {{"--servers", std::string(67, 's')},
         false,
         "orvo-host: --servers '" + std::string(67, 's') +
             "': servers is 67 bytes in the local code page; the record holds at most 66"},
    };
    for (const auto& c : cases) {
        // The arguments under test come after a valid set, so they are the only fault. A lone
        // --channel is then the last argument and has nothing after it to take as its value, while
        // -1 after --load-model is read as a value and not as an option.
        std::vector<std::string> full{"--channel", path, "--plugin", ORVO_PLUGIN_PATH};
        full.insert(full.end(), c.args.begin(), c.args.end());
        Outcome o = RunHost(full, {"ORVO_OP_PASSWORD=pw-1234"});
        EXPECT_EQ(o.iExit, 2) << c.args[0] << ": " << o.output;
        EXPECT_NE(o.output.find(c.expected), std::string::npos) << c.args[0] << ": " << o.output;
        // Compares both ways, so usage text that appears where it should not fails the test too.
        EXPECT_EQ(o.output.find("usage: orvo-host") != std::string::npos, c.bUsage) << c.args[0] << ": " << o.output;
        EXPECT_EQ(o.output.find("[host]"), std::string::npos) << c.args[0] << ": " << o.output;
    }
    // Asking for help is no error: it exits with 0 and needs neither a channel file nor a plug-in.
    Outcome help = RunHost({"--help"});
    EXPECT_EQ(help.iExit, 0);
    EXPECT_NE(help.output.find("usage: orvo-host"), std::string::npos);
    EXPECT_NE(help.output.find("The online-check step needs --control"), std::string::npos) << help.output;
}

}  // namespace

namespace {

TEST_F(HostMain, NoBackOfficeIsReportedAsSuchAndTheRunFails) {
    // Port 1 on loopback: nothing listens there.
    std::string path = Write("c.ini", GoodChannel("127.0.0.1:1"));
    // An unusual password, so that finding it in the output could only mean that it leaked.
    Outcome o = RunHost({"--channel", path, "--plugin", ORVO_PLUGIN_PATH}, {"ORVO_OP_PASSWORD=Zq7-never-shown"});
    // The input is good here, so the failure belongs to the run and gives 1, not 2.
    EXPECT_EQ(o.iExit, 1) << o.output;
    EXPECT_NE(o.output.find("FAILED  reach the back office   nothing answers at 127.0.0.1:1"), std::string::npos)
        << o.output;
    EXPECT_NE(o.output.find("is the simulator running?"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("steps done: FAILED"), std::string::npos) << o.output;
    EXPECT_EQ(o.output.find("Zq7-never-shown"), std::string::npos) << o.output;
    // The host still tells where the password came from, with stars in place of its value.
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
    // The listener's own port is used, so the test does not depend on a fixed port being free.
    std::string path = Write("c.ini", GoodChannel("127.0.0.1:" + std::to_string(listener.Port())));
    Outcome o = RunHost({"--channel", path, "--plugin", ORVO_PLUGIN_PATH}, {"ORVO_OP_PASSWORD=pw-1234"});
    EXPECT_EQ(o.iExit, 1) << o.output;
    // This step needs only an accepted connection, so it passes even though the listener closes at
    // once. The failure comes one step later, in Init.
    EXPECT_NE(o.output.find("done    reach the back office"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("FAILED  init                    Init gave -1"), std::string::npos) << o.output;
    // Nothing that needs a running channel is tried; the teardown still runs.
    EXPECT_EQ(o.output.find("sign-in"), std::string::npos) << o.output;
    // A failed Init must not skip the end of the run: stop, uninit and free each have to report
    // done, although the exit code stays 1.
    for (const char* step : {"done    stop", "done    uninit", "done    free"}) {
        EXPECT_NE(o.output.find(step), std::string::npos) << step << "\n" << o.output;
    }
}

}  // namespace
