#include "tools/host/SimulatorControlClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "r7sdk/R7ConnectionSettings.h"

namespace orvo_host {
namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// As a server list writes it: an IPv6 address in brackets.
std::string Name(const tagEndpoint& e) {
    bool bV6 = e.szHost.find(':') != std::string::npos;
    return (bV6 ? "[" + e.szHost + "]" : e.szHost) + ":" + std::to_string(e.iPort);
}

// A connected socket, or -1 with the reason.
int Connect(const tagEndpoint& endpoint, int iTimeoutMs, std::string* pError) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pList = nullptr;
    std::string port = std::to_string(endpoint.iPort);
    int rc = getaddrinfo(endpoint.szHost.c_str(), port.c_str(), &hints, &pList);
    if (rc != 0) {
        *pError = "cannot resolve " + endpoint.szHost + ": " + gai_strerror(rc);
        return -1;
    }
    std::string why = "no address";
    int fd = -1;
    for (addrinfo* a = pList; a != nullptr && fd < 0; a = a->ai_next) {
        int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0) {
            why = std::strerror(errno);
            continue;
        }
        int r = connect(s, a->ai_addr, a->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            r = poll(&p, 1, iTimeoutMs);
            if (r == 1) {
                int err = 0;
                socklen_t len = sizeof err;
                getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
                r = err == 0 ? 0 : -1;
                errno = err;
            } else {
                errno = r == 0 ? ETIMEDOUT : errno;
                r = -1;
            }
        }
        if (r == 0) {
            fd = s;
        } else {
            why = std::strerror(errno);
            close(s);
        }
    }
    freeaddrinfo(pList);
    if (fd < 0) *pError = "nothing answers at " + Name(endpoint) + " (" + why + ")";
    return fd;
}

}  // namespace

bool ParseEndpoints(const std::string& text, std::vector<tagEndpoint>* pEndpoints, std::string* pError) {
    std::vector<tagEndpoint> out;
    size_t i = 0;
    while (i <= text.size()) {
        size_t j = text.find_first_of(",;", i);
        std::string item = Trim(text.substr(i, j == std::string::npos ? std::string::npos : j - i));
        i = j == std::string::npos ? text.size() + 1 : j + 1;
        if (item.empty()) continue;
        // The SDK reads each item; one it would skip is refused here, named.
        std::vector<r7sdk::tagServerAddress> read = r7sdk::ParseServerList(item.c_str());
        if (read.size() != 1) {
            *pError = "server '" + item + "' is not host:port with a port of 1 to 65535";
            return false;
        }
        out.push_back({read[0].strHost, read[0].iPort});
    }
    if (out.empty()) {
        *pError = "no server given";
        return false;
    }
    *pEndpoints = std::move(out);
    return true;
}

bool ProbeEndpoint(const tagEndpoint& endpoint, int iTimeoutMs, std::string* pError) {
    int fd = Connect(endpoint, iTimeoutMs, pError);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool SendControlCommand(const tagEndpoint& endpoint, const std::string& command, int iTimeoutMs, std::string* pReply,
                        std::string* pError) {
    int fd = Connect(endpoint, iTimeoutMs, pError);
    if (fd < 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
    auto left = [&] {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(ms.count() > 0 ? ms.count() : 0);
    };
    std::string line = command + "\n";
    size_t sent = 0;
    while (sent < line.size()) {
        ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, left()) == 1) continue;
        }
        *pError = "cannot send to the control port " + Name(endpoint);
        close(fd);
        return false;
    }
    std::string reply;
    for (;;) {
        size_t nl = reply.find('\n');
        if (nl != std::string::npos) {
            reply.resize(nl);
            if (!reply.empty() && reply.back() == '\r') reply.pop_back();
            break;
        }
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, left());
        if (r <= 0) {
            *pError = "no reply from the control port " + Name(endpoint) + " to '" + command + "'";
            close(fd);
            return false;
        }
        char buf[512];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            reply.append(buf, static_cast<size_t>(n));
            if (reply.size() > 65536) break;
        } else if (n == 0) {
            if (reply.empty()) {
                *pError = "the control port " + Name(endpoint) + " closed without a reply to '" + command + "'";
                close(fd);
                return false;
            }
            break;
        } else if (errno != EAGAIN && errno != EINTR) {
            *pError = "cannot read from the control port " + Name(endpoint) + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
    }
    close(fd);
    *pReply = reply;
    return true;
}

}  // namespace orvo_host
