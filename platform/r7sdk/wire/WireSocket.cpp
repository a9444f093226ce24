#include "r7sdk/wire/WireSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace r7wire {

int ListenLoopback(std::uint16_t port, std::uint16_t& boundPort, std::string* pError) {
    auto fail = [pError](const char* what, int fd) {
        if (pError) *pError = std::string(what) + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return -1;
    };
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail("socket", -1);
    int one = 1;
    // A restarted server takes its port back at once.
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return fail("bind", fd);
    if (::listen(fd, 128) != 0) return fail("listen", fd);
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return fail("getsockname", fd);
    boundPort = ntohs(addr.sin_port);
    return fd;
}

int AcceptNonBlocking(int listenFd) {
    for (;;) {
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

bool SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void SetNoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

CWakeEvent::CWakeEvent() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CWakeEvent::~CWakeEvent() { CloseFd(m_fd); }

void CWakeEvent::Signal() {
    const std::uint64_t one = 1;
    // A full counter already wakes the loop; nothing to do on failure.
    ssize_t n = ::write(m_fd, &one, sizeof one);
    (void)n;
}

void CWakeEvent::Drain() {
    std::uint64_t value = 0;
    ssize_t n = ::read(m_fd, &value, sizeof value);
    (void)n;
}

}  // namespace r7wire
