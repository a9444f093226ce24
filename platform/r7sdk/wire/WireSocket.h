// Socket helpers shared by the SDK connection and the back-office simulator:
// loopback listening, non-blocking descriptors, and a wake-up event that a
// poll loop watches beside its sockets.
#ifndef R7SDK_WIRE_WIRE_SOCKET_H
#define R7SDK_WIRE_WIRE_SOCKET_H

#include <cstdint>
#include <string>

namespace r7wire {

// Listens on 127.0.0.1:port (0 picks a free port); the port in use goes to
// boundPort. -1 on failure, with the reason in *pError when given.
int ListenLoopback(std::uint16_t port, std::uint16_t& boundPort, std::string* pError);

// A non-blocking, close-on-exec descriptor of the next waiting connection, or -1.
int AcceptNonBlocking(int listenFd);

bool SetNonBlocking(int fd);
void SetNoDelay(int fd);
// Closes fd when it is not -1 and sets it to -1.
void CloseFd(int& fd);

// An event a poll loop wakes on. Signal may be called from any thread.
class CWakeEvent {
public:
    CWakeEvent();
    ~CWakeEvent();
    CWakeEvent(const CWakeEvent&) = delete;
    CWakeEvent& operator=(const CWakeEvent&) = delete;

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Signal();
    void Drain();

private:
    int m_fd;
};

}  // namespace r7wire

#endif  // R7SDK_WIRE_WIRE_SOCKET_H
