// A listener of the test's own on a loopback port: it runs the script on
// each connection it accepts, on its own thread, then closes the connection;
// up to a number of connections, or every one until it is destroyed.
#ifndef ORVO_TESTS_SUPPORT_LOOPBACK_SERVER_H
#define ORVO_TESTS_SUPPORT_LOOPBACK_SERVER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <utility>

namespace orvo_test {

class CLoopbackServer {
public:
    // nConnections 0: every connection, until the server is destroyed.
    explicit CLoopbackServer(std::function<void(int)> script, int nConnections = 0) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_fd, 16);
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this, script = std::move(script), nConnections] {
            for (int n = 0; nConnections == 0 || n < nConnections; ++n) {
                const int c = accept(m_fd, nullptr, nullptr);
                if (c < 0) return;
                if (script) script(c);
                close(c);
            }
        });
    }
    ~CLoopbackServer() {
        shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        close(m_fd);
    }
    CLoopbackServer(const CLoopbackServer&) = delete;
    CLoopbackServer& operator=(const CLoopbackServer&) = delete;

    int Port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
    std::thread m_thread;
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_LOOPBACK_SERVER_H
