// orvo-simulator: the back-office simulator as a process of its own.
//
//   orvo-simulator [--port N] [--control-port N] [--data FILE]
//
// Listens for SDK connections on 127.0.0.1:N (0, the default, picks a free
// port) and for control connections on a second loopback port, answers from
// the data set FILE (default: the data set that ships with the simulator),
// and prints one line once both ports are open:
//
//   ORVO_SIMULATOR port=<sdk port> control=<control port>
//
// The control port takes the line commands of SimulatorControlServer.h (ping,
// push-online-check, drop push|poll|all, refuse SECONDS, heartbeats on|off,
// clients, requests, quit), one answer line per command. It ends on "quit",
// SIGINT or SIGTERM, exit status 0; a bad argument, a data set that does not
// load or a port that cannot be had ends it at once with a message on
// standard error and status 2.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "r7sdk/wire/WireSocket.h"
#include "tools/simulator/BackOfficeSimulator.h"
#include "tools/simulator/SimulatorControlServer.h"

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

int Usage(const char* reason) {
    std::fprintf(stderr, "orvo-simulator: %s\nusage: orvo-simulator [--port N] [--control-port N] [--data FILE]\n",
                 reason);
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
    const bool loaded = dataPath.empty() ? simulator.LoadDefaultData(&error) : simulator.LoadDataFile(dataPath, &error);
    if (!loaded) return Usage(("the data set does not load: " + error).c_str());

    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return Usage("no signal pipe");
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    if (!simulator.Start(port, &error)) return Usage(("cannot listen for connections: " + error).c_str());
    std::uint16_t boundControl = 0;
    int controlFd = r7wire::ListenLoopback(controlPort, boundControl, &error);
    if (controlFd < 0) return Usage(("cannot listen for control: " + error).c_str());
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
