#include "R7Dialer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "R7ErrorCodes.h"
#include "r7sdk/wire/WireSocket.h"

namespace r7sdk {

namespace {

// An abort is noticed within this long, whatever the deadline.
constexpr std::chrono::milliseconds kAbortSlice(50);

// 0 when fd is ready for events, else the code of the deadline or the abort.
int WaitFd(int fd, short events, Clock::time_point deadline, const std::function<bool()>& aborted) {
    for (;;) {
        if (aborted && aborted()) return kR7ErrAborted;
        const auto now = Clock::now();
        if (now >= deadline) return kR7ErrConnectTimeout;
        const auto slice = std::min<Clock::duration>(deadline - now, kAbortSlice);
        const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count());
        pollfd pfd{fd, events, 0};
        const int n = ::poll(&pfd, 1, std::max(ms, 1));
        if (n > 0) return kR7Ok;
        if (n < 0 && errno != EINTR) return kR7ErrSocket;
    }
}

int ConnectAddress(const addrinfo* ai, Clock::time_point deadline, const std::function<bool()>& aborted, int& fd) {
    fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) return errno == EMFILE || errno == ENFILE ? kR7ErrResources : kR7ErrSocket;
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            const int rc = errno == ECONNREFUSED ? kR7ErrConnectRefused : kR7ErrSocket;
            r7wire::CloseFd(fd);
            return rc;
        }
        int rc = WaitFd(fd, POLLOUT, deadline, aborted);
        if (rc == kR7Ok) {
            int error = 0;
            socklen_t len = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
            if (error != 0) rc = error == ECONNREFUSED ? kR7ErrConnectRefused : kR7ErrSocket;
        }
        if (rc != kR7Ok) {
            r7wire::CloseFd(fd);
            return rc;
        }
    }
    r7wire::SetNoDelay(fd);
    return kR7Ok;
}

int WriteAll(int fd, const std::string& bytes, Clock::time_point deadline, const std::function<bool()>& aborted) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n > 0) {
            off += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int rc = WaitFd(fd, POLLOUT, deadline, aborted);
            if (rc != kR7Ok) return rc;
            continue;
        }
        return errno == EPIPE || errno == ECONNRESET ? kR7ErrRegisterLost : kR7ErrSocket;
    }
    return kR7Ok;
}

int AwaitRegisterAck(int fd, Clock::time_point deadline, const std::function<bool()>& aborted,
                     r7wire::CFrameReader& reader) {
    for (;;) {
        r7wire::tagWireFrame frame;
        const auto next = reader.Next(frame);
        if (next == r7wire::CFrameReader::kError) return kR7ErrFrameBase - reader.Error();
        if (next == r7wire::CFrameReader::kFrame) {
            std::int32_t result = 0;
            if (!r7wire::ReadRegisterAck(frame, result)) return kR7ErrUnexpectedFrame;
            return result == 0 ? kR7Ok : kR7ErrRegisterRefused;
        }
        const int rc = WaitFd(fd, POLLIN, deadline, aborted);
        if (rc != kR7Ok) return rc;
        std::size_t available = 0;
        char* space = reader.WriteSpace(available);
        const ssize_t n = ::recv(fd, space, available, 0);
        if (n > 0) {
            reader.Commit(static_cast<std::size_t>(n));
        } else if (n == 0) {
            return kR7ErrRegisterLost;
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return errno == ECONNRESET ? kR7ErrRegisterLost : kR7ErrSocket;
        }
    }
}

}  // namespace

int DialServer(const tagServerAddress& server, const std::string& strLoginName, Clock::time_point deadline,
               const std::function<bool()>& aborted, r7wire::CFrameReader& reader, int& fd) {
    fd = -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(server.iPort);
    if (::getaddrinfo(server.strHost.c_str(), port.c_str(), &hints, &list) != 0 || list == nullptr) {
        return kR7ErrResolve;
    }
    int rc = kR7ErrConnectRefused;
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        rc = ConnectAddress(ai, deadline, aborted, fd);
        if (rc == kR7Ok || rc == kR7ErrAborted || rc == kR7ErrConnectTimeout) break;
    }
    ::freeaddrinfo(list);
    if (rc != kR7Ok) return rc;

    std::string hello;
    r7wire::AppendFrame(hello, r7wire::kFrameRegister, 0, 0, strLoginName.data(),
                        static_cast<std::uint32_t>(strLoginName.size()));
    rc = WriteAll(fd, hello, deadline, aborted);
    if (rc == kR7Ok) rc = AwaitRegisterAck(fd, deadline, aborted, reader);
    if (rc != kR7Ok) r7wire::CloseFd(fd);
    return rc;
}

}  // namespace r7sdk
