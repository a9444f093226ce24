// orvo-simulator: the back-office simulator as a process of its own.
//
//   orvo-simulator [--port N] [--control-port N] [--data FILE] | --help
//
// Listens for SDK connections on 127.0.0.1:N (0, the default, picks a free
// port) and for control connections on a second loopback port, answers from
// the data set FILE, and prints one line once both ports are open:
//
//   ORVO_SIMULATOR port=<sdk port> control=<control port>
//
// The control port takes the line commands of SimulatorControlServer.h (ping,
// push-online-check, drop push|poll|all, refuse SECONDS, heartbeats on|off,
// clients, requests, quit), one answer line per command. It ends on "quit",
// SIGINT or SIGTERM, exit status 0; a bad argument, a data set that does not
// load or a port that cannot be had ends it at once with a message on
// standard error and status 2. --help prints the usage and ends with 0.
//
// Without --data it reads the data set installed beside it: the file
// ORVO_SIM_DATA_FROM_BIN names relative to its own folder, so a moved prefix
// keeps working. The simulator in the build folder reads the source tree's.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "r7sdk/wire/WireSocket.h"
#include "tools/simulator/BackOfficeData.h"
#include "tools/simulator/BackOfficeSimulator.h"
#include "tools/simulator/SimulatorControlServer.h"
#include "win32/WinModule.h"

#ifndef ORVO_SIM_DATA_FROM_BIN
#define ORVO_SIM_DATA_FROM_BIN "../share/OrvoAccess/simulator/default.json"
#endif

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    (void)n;
}

bool ParsePort(const char* text, std::uint16_t& port) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// The folder of this executable, resolved, or empty.
std::string OwnFolder() {
    char szPath[4096] = {};
    const unsigned long nLen = GetModuleFileNameA(nullptr, szPath, sizeof(szPath));
    if (nLen == 0 || nLen >= sizeof(szPath)) return std::string();
    std::string path(szPath, nLen);
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool SameFolder(const std::string& a, const char* b) {
    char szA[PATH_MAX];
    char szB[PATH_MAX];
    return ::realpath(a.c_str(), szA) != nullptr && ::realpath(b, szB) != nullptr && std::strcmp(szA, szB) == 0;
}

// The data set to read without --data.
std::string DefaultDataPath() {
    const std::string folder = OwnFolder();
#ifdef ORVO_SIM_BUILD_DIR
    if (folder.empty() || SameFolder(folder, ORVO_SIM_BUILD_DIR)) return orvo_sim::CBackOfficeData::DefaultPath();
#endif
    return folder + "/" + ORVO_SIM_DATA_FROM_BIN;
}

void PrintUsage(std::FILE* pOut) {
    std::fprintf(pOut,
                 "usage: orvo-simulator [--port N] [--control-port N] [--data FILE] | --help\n"
                 "  --port N          the port for SDK connections on 127.0.0.1 (default 0: a free one)\n"
                 "  --control-port N  the port for control connections on 127.0.0.1 (default 0: a free one)\n"
                 "  --data FILE       the data set to answer from (default: %s)\n"
                 "Once both ports are open it prints \"ORVO_SIMULATOR port=<sdk port> control=<control port>\".\n"
                 "The control port takes one command a line: ping, push-online-check, drop push|poll|all,\n"
                 "refuse SECONDS, heartbeats on|off, clients, requests, quit.\n",
                 DefaultDataPath().c_str());
}

// A bad argument.
int Usage(const char* reason) {
    std::fprintf(stderr, "orvo-simulator: %s\n", reason);
    PrintUsage(stderr);
    return 2;
}

// Anything else that keeps the simulator from serving.
int Fail(const std::string& reason) {
    std::fprintf(stderr, "orvo-simulator: %s\n", reason.c_str());
    return 2;
}

struct tagControlClient {
    int fd;
    std::string input;
};

// Answers the complete lines of a client; false once it asked to quit.
bool ServeLines(orvo_sim::CSimulatorControlServer& control, tagControlClient& client) {
    std::size_t eol;
    while ((eol = client.input.find('\n')) != std::string::npos) {
        std::string line = client.input.substr(0, eol);
        client.input.erase(0, eol + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        bool quit = false;
        const std::string answer = control.Execute(line, quit) + "\n";
        // Answers are short; a client that cannot take one is dropped.
        if (::send(client.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
            static_cast<ssize_t>(answer.size())) {
            r7wire::CloseFd(client.fd);
            return true;
        }
        if (quit) return false;
    }
    // A line longer than any command is no command.
    if (client.input.size() > 4096) r7wire::CloseFd(client.fd);
    return true;
}

int Run(int argc, char** argv) {
    std::uint16_t port = 0;
    std::uint16_t controlPort = 0;
    std::string dataPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if ((arg == "--port" || arg == "--control-port" || arg == "--data") && i + 1 >= argc) {
            return Usage(("missing value after " + arg).c_str());
        }
        if (arg == "--port") {
            if (!ParsePort(argv[++i], port)) return Usage("bad --port");
        } else if (arg == "--control-port") {
            if (!ParsePort(argv[++i], controlPort)) return Usage("bad --control-port");
        } else if (arg == "--data") {
            dataPath = argv[++i];
        } else {
            return Usage(("unknown argument " + arg).c_str());
        }
    }

    orvo_sim::CBackOfficeSimulator simulator;
    std::string error;
    if (dataPath.empty()) dataPath = DefaultDataPath();
    if (!simulator.LoadDataFile(dataPath, &error)) {
        return Fail("the data set does not load: " + error);
    }

    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return Fail("no signal pipe");
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    if (!simulator.Start(port, &error)) return Fail("cannot listen for connections: " + error);
    std::uint16_t boundControl = 0;
    int controlFd = r7wire::ListenLoopback(controlPort, boundControl, &error);
    if (controlFd < 0) return Fail("cannot listen for control: " + error);
    std::printf("ORVO_SIMULATOR port=%u control=%u\n", static_cast<unsigned>(simulator.Port()),
                static_cast<unsigned>(boundControl));
    std::fflush(stdout);

    orvo_sim::CSimulatorControlServer control(simulator);
    std::vector<tagControlClient> clients;
    bool running = true;
    while (running) {
        std::vector<pollfd> fds;
        fds.push_back({g_signalPipe[0], POLLIN, 0});
        fds.push_back({controlFd, POLLIN, 0});
        for (const auto& client : clients) fds.push_back({client.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents & POLLIN) break;
        for (std::size_t i = 0; i < clients.size() && running; ++i) {
            if (!(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[1024];
            const ssize_t n = ::recv(clients[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) r7wire::CloseFd(clients[i].fd);
                continue;
            }
            clients[i].input.append(buffer, static_cast<std::size_t>(n));
            running = ServeLines(control, clients[i]);
        }
        if (fds[1].revents & POLLIN) {
            int fd;
            while ((fd = r7wire::AcceptNonBlocking(controlFd)) >= 0) clients.push_back({fd, std::string()});
        }
        std::vector<tagControlClient> open;
        for (auto& client : clients) {
            if (client.fd >= 0) open.push_back(std::move(client));
        }
        clients.swap(open);
    }
    for (auto& client : clients) r7wire::CloseFd(client.fd);
    r7wire::CloseFd(controlFd);
    simulator.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvo-simulator: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "orvo-simulator: unexpected failure\n");
    }
    return 2;
}
