#include "tools/simulator/BackOfficeSimulator.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>

#include "r7sdk/wire/FrameReader.h"
#include "r7sdk/wire/WireFrame.h"
#include "r7sdk/wire/WireSocket.h"

namespace orvo_sim {

using Clock = std::chrono::steady_clock;

namespace {

// A client that reads nothing while answers pile up is dropped past this.
constexpr std::size_t kMaxPendingOutput = 256u * 1024u * 1024u;
constexpr std::chrono::seconds kLoopTaskWait(10);

}  // namespace

struct CBackOfficeSimulator::tagWake {
    r7wire::CWakeEvent event;
};

struct CBackOfficeSimulator::tagConn {
    int iId = 0;
    int fd = -1;
    r7wire::CFrameReader reader;
    std::string out;
    std::size_t offset = 0;
    bool bRegistered = false;
    bool bCloseAfterFlush = false;
    bool bClosed = false;
    std::string strLogin;
    ESimRole role = ESimRole::kPush;
    std::size_t nRequests = 0;
};

CBackOfficeSimulator::CBackOfficeSimulator() : m_wake(new tagWake) {}

CBackOfficeSimulator::~CBackOfficeSimulator() { Stop(); }

bool CBackOfficeSimulator::LoadData(const std::string& strJson, std::string* pError) {
    return m_answers.LoadData(strJson, pError);
}

bool CBackOfficeSimulator::LoadDataFile(const std::string& strPath, std::string* pError) {
    return m_answers.LoadDataFile(strPath, pError);
}

bool CBackOfficeSimulator::LoadDefaultData(std::string* pError) { return m_answers.LoadDefaultData(pError); }

bool CBackOfficeSimulator::Start(std::uint16_t port, std::string* pError) {
    std::lock_guard<std::mutex> life(m_lifeMutex);
    if (m_bRunning) {
        if (pError) *pError = "already running";
        return false;
    }
    if (!m_wake->event.Valid()) {
        if (pError) *pError = "no wake-up event";
        return false;
    }
    std::uint16_t bound = 0;
    m_listenFd = r7wire::ListenLoopback(port, bound, pError);
    if (m_listenFd < 0) return false;
    m_port = bound;
    m_bStop = false;
    try {
        m_thread = std::thread(&CBackOfficeSimulator::Loop, this);
    } catch (...) {
        r7wire::CloseFd(m_listenFd);
        if (pError) *pError = "cannot start the server thread";
        return false;
    }
    m_bRunning = true;
    return true;
}

void CBackOfficeSimulator::Stop() {
    std::lock_guard<std::mutex> life(m_lifeMutex);
    if (!m_bRunning) return;
    m_bStop = true;
    m_wake->event.Signal();
    if (m_thread.joinable()) m_thread.join();
    m_bRunning = false;
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        tasks.swap(m_tasks);
        m_clientsView.clear();
    }
    // Waiters of tasks that never ran get their answer now.
    for (auto& task : tasks) task();
}

bool CBackOfficeSimulator::Running() const { return m_bRunning; }

std::uint16_t CBackOfficeSimulator::Port() const { return m_port; }

void CBackOfficeSimulator::SetAnswer(const std::string& strService, const std::string& strFunction,
                                     const tagSimAnswer& answer) {
    m_answers.SetAnswer(strService, strFunction, answer);
}

void CBackOfficeSimulator::ClearAnswer(const std::string& strService, const std::string& strFunction) {
    m_answers.ClearAnswer(strService, strFunction);
}

void CBackOfficeSimulator::ClearAnswers() { m_answers.ClearAnswers(); }

void CBackOfficeSimulator::SetAnswerHeartbeats(bool bAnswer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bAnswerHeartbeats = bAnswer;
}

void CBackOfficeSimulator::SetEchoMode(bool bEcho) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bEcho = bEcho;
}

void CBackOfficeSimulator::SetSilent(bool bSilent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSilent = bSilent;
}

void CBackOfficeSimulator::SetReadPaused(bool bPaused) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bReadPaused = bPaused;
    }
    m_wake->event.Signal();
}

void CBackOfficeSimulator::RefuseConnections(std::chrono::milliseconds duration) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuseUntil = Clock::now() + duration;
}

void CBackOfficeSimulator::SetRegisterResult(int iResult) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_iRegisterResult = iResult;
}

void CBackOfficeSimulator::SetRecordRequests(bool bRecord) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRecord = bRecord;
}

int CBackOfficeSimulator::RunOnLoop(const std::function<int()>& task) {
    if (!m_bRunning) return 0;
    auto promise = std::make_shared<std::promise<int>>();
    std::future<int> result = promise->get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stop answers a task left over with 0.
        m_tasks.emplace_back([this, task, promise] {
            try {
                promise->set_value(m_bStop && m_listenFd < 0 ? 0 : task());
            } catch (...) {
                promise->set_value(0);
            }
        });
    }
    m_wake->event.Signal();
    if (result.wait_for(kLoopTaskWait) != std::future_status::ready) return 0;
    return result.get();
}

std::vector<CBackOfficeSimulator::tagConn*> CBackOfficeSimulator::Targets_loop(const std::string& strLogin,
                                                                               ESimTarget target) {
    std::vector<tagConn*> found;
    for (auto& conn : m_conns) {
        if (conn->bClosed || !conn->bRegistered) continue;
        if (!strLogin.empty() && conn->strLogin != strLogin) continue;
        if (target == ESimTarget::kPush && conn->role != ESimRole::kPush) continue;
        if (target == ESimTarget::kPoll && conn->role != ESimRole::kPoll) continue;
        found.push_back(conn.get());
    }
    return found;
}

int CBackOfficeSimulator::PushOnlineCheck(const std::string& strLogin, ESimTarget target, const std::string& strBody) {
    return RunOnLoop([=] {
        int count = 0;
        for (tagConn* conn : Targets_loop(strLogin, target)) {
            const std::string packed = m_answers.PackOnlineCheck(conn->strLogin, strBody);
            if (packed.empty()) continue;
            std::string frame;
            r7wire::AppendFrame(frame, r7wire::kFrameData, 0, 0, packed.data(),
                                static_cast<std::uint32_t>(packed.size()));
            Queue(*conn, frame);
            ++count;
        }
        return count;
    });
}

int CBackOfficeSimulator::PushRaw(const std::string& strLogin, ESimTarget target, const std::string& strPayload,
                                  std::uint32_t uHandle, std::uint16_t uFlags) {
    std::string frame;
    r7wire::AppendFrame(frame, r7wire::kFrameData, uFlags, uHandle, strPayload.data(),
                        static_cast<std::uint32_t>(strPayload.size()));
    return SendRawBytes(strLogin, target, frame);
}

int CBackOfficeSimulator::SendRawBytes(const std::string& strLogin, ESimTarget target, const std::string& strBytes) {
    return RunOnLoop([=] {
        int count = 0;
        for (tagConn* conn : Targets_loop(strLogin, target)) {
            Queue(*conn, strBytes);
            ++count;
        }
        return count;
    });
}

int CBackOfficeSimulator::Drop(const std::string& strLogin, ESimTarget target) {
    return RunOnLoop([=] {
        int count = 0;
        for (tagConn* conn : Targets_loop(strLogin, target)) {
            CloseConn(*conn);
            ++count;
        }
        return count;
    });
}

std::vector<tagSimClient> CBackOfficeSimulator::Clients() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clientsView;
}

std::vector<tagSimRequest> CBackOfficeSimulator::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void CBackOfficeSimulator::ClearRequests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

std::vector<std::string> CBackOfficeSimulator::ProtocolErrors() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_protocolErrors;
}

bool CBackOfficeSimulator::WaitForClients(std::size_t count, std::chrono::milliseconds timeout,
                                          const std::string& strLogin) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cvRecords.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(
                   m_clientsView.begin(), m_clientsView.end(),
                   [&](const tagSimClient& c) { return strLogin.empty() || c.strLogin == strLogin; })) >= count;
    });
}

bool CBackOfficeSimulator::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cvRecords.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
}

bool CBackOfficeSimulator::WaitForHeartbeats(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cvRecords.wait_for(lock, timeout, [&] { return m_nHeartbeats >= count; });
}

bool CBackOfficeSimulator::WaitForProtocolErrors(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cvRecords.wait_for(lock, timeout, [&] { return m_protocolErrors.size() >= count; });
}

// ---- the server thread ----

void CBackOfficeSimulator::Loop() {
    try {
        std::vector<pollfd> fds;
        while (!m_bStop) {
            std::deque<std::function<void()>> tasks;
            bool paused = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                tasks.swap(m_tasks);
                paused = m_bReadPaused;
            }
            for (auto& task : tasks) task();

            const Clock::time_point now = Clock::now();
            while (!m_delayed.empty() && m_delayed.begin()->first <= now) {
                const tagDelayed delayed = m_delayed.begin()->second;
                m_delayed.erase(m_delayed.begin());
                for (auto& conn : m_conns) {
                    if (conn->iId == delayed.iClientId && !conn->bClosed) Queue(*conn, delayed.frame);
                }
            }
            m_conns.erase(std::remove_if(m_conns.begin(), m_conns.end(),
                                         [](const std::unique_ptr<tagConn>& c) { return c->bClosed; }),
                          m_conns.end());

            fds.clear();
            fds.push_back({m_wake->event.Fd(), POLLIN, 0});
            fds.push_back({m_listenFd, POLLIN, 0});
            for (auto& conn : m_conns) {
                short events = paused ? 0 : POLLIN;
                if (conn->offset < conn->out.size()) events |= POLLOUT;
                fds.push_back({conn->fd, events, 0});
            }
            int timeout = -1;
            if (!m_delayed.empty()) {
                const auto wait = m_delayed.begin()->first - Clock::now();
                timeout = static_cast<int>(
                    std::max<long long>(1, std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
            }
            const int ready = ::poll(fds.data(), fds.size(), timeout);
            if (ready < 0 && errno != EINTR) break;
            if (ready <= 0) continue;
            if (fds[0].revents & POLLIN) m_wake->event.Drain();
            if (fds[1].revents & POLLIN) AcceptAll();
            // New connections sit behind the ones polled.
            const std::size_t polled = fds.size() - 2;
            for (std::size_t i = 0; i < polled && i < m_conns.size(); ++i) {
                if (fds[i + 2].revents) ServeClient(*m_conns[i], fds[i + 2].revents);
            }
        }
    } catch (...) {
        // The thread ends; Stop still joins it and closes what is open.
    }
    for (auto& conn : m_conns) CloseConn(*conn);
    m_conns.clear();
    m_delayed.clear();
    r7wire::CloseFd(m_listenFd);
}

void CBackOfficeSimulator::AcceptAll() {
    for (;;) {
        const int fd = r7wire::AcceptNonBlocking(m_listenFd);
        if (fd < 0) return;
        bool refuse = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            refuse = Clock::now() < m_refuseUntil;
        }
        if (refuse) {
            ::close(fd);
            ++m_nRefused;
            continue;
        }
        r7wire::SetNoDelay(fd);
        auto conn = std::make_unique<tagConn>();
        conn->iId = m_iNextClientId++;
        conn->fd = fd;
        m_conns.push_back(std::move(conn));
    }
}

void CBackOfficeSimulator::ServeClient(tagConn& conn, short revents) {
    if (conn.bClosed) return;
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        for (int i = 0; i < 16 && !conn.bClosed; ++i) {
            std::size_t available = 0;
            char* space = conn.reader.WriteSpace(available);
            const ssize_t n = ::recv(conn.fd, space, available, 0);
            if (n > 0) {
                conn.reader.Commit(static_cast<std::size_t>(n));
                if (!HandleFrames(conn)) return;
                if (static_cast<std::size_t>(n) < available) break;
            } else if (n == 0) {
                CloseConn(conn);
                return;
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            } else {
                CloseConn(conn);
                return;
            }
        }
    }
    if (!conn.bClosed) Flush(conn);
}

bool CBackOfficeSimulator::HandleFrames(tagConn& conn) {
    for (;;) {
        r7wire::tagWireFrame frame;
        const auto next = conn.reader.Next(frame);
        if (next == r7wire::CFrameReader::kNeedMore) return true;
        if (next == r7wire::CFrameReader::kError) {
            ProtocolError(conn, r7wire::WireErrorText(conn.reader.Error()));
            return false;
        }
        if (!conn.bRegistered && frame.type != r7wire::kFrameRegister) {
            ProtocolError(conn, "a frame before the registration");
            return false;
        }
        switch (frame.type) {
            case r7wire::kFrameRegister:
                if (conn.bRegistered) {
                    ProtocolError(conn, "a second registration");
                    return false;
                }
                HandleRegister(conn, frame.payload, frame.length);
                if (conn.bClosed || conn.bCloseAfterFlush) return false;
                break;
            case r7wire::kFrameHeartbeat: {
                bool answer = true;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    answer = m_bAnswerHeartbeats;
                    ++m_nHeartbeats;
                }
                m_cvRecords.notify_all();
                if (answer) {
                    std::string ack;
                    r7wire::AppendFrame(ack, r7wire::kFrameHeartbeatAck, 0, 0, nullptr, 0);
                    Queue(conn, ack);
                }
                break;
            }
            case r7wire::kFrameHeartbeatAck:
                break;
            case r7wire::kFrameData:
                HandleRequest(conn, frame.handle, frame.flags, frame.payload, frame.length);
                break;
            default:
                ProtocolError(conn, "a frame a client does not send");
                return false;
        }
    }
}

void CBackOfficeSimulator::HandleRegister(tagConn& conn, const char* login, std::uint32_t len) {
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        result = m_iRegisterResult;
    }
    std::string ack;
    r7wire::AppendRegisterAck(ack, result);
    if (result != 0) {
        Queue(conn, ack);
        conn.bCloseAfterFlush = true;
        Flush(conn);
        return;
    }
    conn.strLogin.assign(login ? login : "", len);
    // The login's other live connection keeps its role; this one takes the other.
    bool pushTaken = false;
    for (auto& other : m_conns) {
        if (other.get() != &conn && !other->bClosed && other->bRegistered && other->strLogin == conn.strLogin &&
            other->role == ESimRole::kPush) {
            pushTaken = true;
        }
    }
    conn.role = pushTaken ? ESimRole::kPoll : ESimRole::kPush;
    conn.bRegistered = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clientsView.push_back({conn.iId, conn.strLogin, conn.role, 0});
    }
    m_cvRecords.notify_all();
    Queue(conn, ack);
}

void CBackOfficeSimulator::HandleRequest(tagConn& conn, std::uint32_t handle, std::uint16_t flags, const char* data,
                                         std::uint32_t len) {
    tagSimRequest request;
    request.iClientId = conn.iId;
    request.strLogin = conn.strLogin;
    request.uHandle = handle;
    request.bNoAnswer = (flags & r7wire::kFrameFlagToCallback) != 0;
    request.strPacked.assign(data, len);
    CBackOfficeAnswers::Decode(data, len, request);

    // Requests go on the push connection: the one that carries them is it.
    if (conn.role != ESimRole::kPush) {
        for (auto& other : m_conns) {
            if (other->strLogin == conn.strLogin && other->role == ESimRole::kPush) other->role = ESimRole::kPoll;
        }
        conn.role = ESimRole::kPush;
    }
    ++conn.nRequests;

    bool echo = false;
    bool silent = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& view : m_clientsView) {
            if (view.strLogin == conn.strLogin) view.role = view.iId == conn.iId ? ESimRole::kPush : ESimRole::kPoll;
            if (view.iId == conn.iId) view.nRequests = conn.nRequests;
        }
        echo = m_bEcho;
        silent = m_bSilent;
    }
    // Chosen before the request shows in the records, so a test that waits
    // for it and then changes an answer changes only later ones.
    tagSimAnswer answer;
    if (!echo && !silent) answer = m_answers.AnswerFor(request);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bRecord) m_requests.push_back(request);
    }
    m_cvRecords.notify_all();
    if (silent || (!echo && answer.bSilent)) return;

    std::string frame;
    if (echo) {
        r7wire::AppendFrame(frame, r7wire::kFrameData, flags, handle, data, len);
    } else {
        const std::string packed = CBackOfficeAnswers::PackForFrame(request, answer);
        if (packed.empty()) return;
        r7wire::AppendFrame(frame, r7wire::kFrameData, flags & r7wire::kFrameFlagToCallback, handle, packed.data(),
                            static_cast<std::uint32_t>(packed.size()));
    }
    if (answer.iDelayMs > 0 && !echo) {
        m_delayed.emplace(Clock::now() + std::chrono::milliseconds(answer.iDelayMs), tagDelayed{conn.iId, frame});
        return;
    }
    Queue(conn, frame);
}

void CBackOfficeSimulator::Queue(tagConn& conn, const std::string& bytes) {
    if (conn.bClosed) return;
    if (conn.out.size() - conn.offset + bytes.size() > kMaxPendingOutput) {
        ProtocolError(conn, "the client reads nothing: its answers pile up");
        return;
    }
    conn.out.append(bytes);
    Flush(conn);
}

void CBackOfficeSimulator::Flush(tagConn& conn) {
    while (!conn.bClosed && conn.offset < conn.out.size()) {
        const ssize_t n = ::send(conn.fd, conn.out.data() + conn.offset, conn.out.size() - conn.offset, MSG_NOSIGNAL);
        if (n > 0) {
            conn.offset += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            CloseConn(conn);
            return;
        }
    }
    if (conn.offset == conn.out.size()) {
        conn.out.clear();
        conn.offset = 0;
        if (conn.bCloseAfterFlush) CloseConn(conn);
    }
}

void CBackOfficeSimulator::CloseConn(tagConn& conn) {
    if (conn.bClosed) return;
    conn.bClosed = true;
    r7wire::CloseFd(conn.fd);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clientsView.erase(std::remove_if(m_clientsView.begin(), m_clientsView.end(),
                                           [&](const tagSimClient& c) { return c.iId == conn.iId; }),
                            m_clientsView.end());
    }
    m_cvRecords.notify_all();
}

void CBackOfficeSimulator::ProtocolError(tagConn& conn, const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_protocolErrors.push_back(text);
    }
    CloseConn(conn);
}

}  // namespace orvo_sim
