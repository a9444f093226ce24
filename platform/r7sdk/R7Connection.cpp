#include "R7Connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "R7ErrorCodes.h"

namespace r7sdk {

namespace {

constexpr std::chrono::milliseconds kRoundPause(100);
// A Connect given no time still makes one round, each attempt this long at most.
constexpr std::chrono::milliseconds kSingleRoundTimeout(1000);
// With several servers, each attempt gets its share of the timeout, but no less.
constexpr std::chrono::milliseconds kMinAttempt(500);
// What the last Release allows queued sends to drain.
constexpr std::chrono::milliseconds kReleaseDrain(1000);
// Reads per wake-up before the loop looks at its sends and timers again.
constexpr int kReadsPerWake = 16;

std::uintptr_t ReasonArg(int reason) { return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(reason)); }

int PollTimeoutMs(Clock::time_point now, Clock::time_point until) {
    if (until <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::min<long long>(ms, 60 * 1000));
}

}  // namespace

CR7Connection::CR7Connection(IR7Config* pConfig) : m_pConfig(pConfig) {
    if (m_pConfig) m_pConfig->AddRef();
}

CR7Connection::~CR7Connection() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bReleased = true;
        m_bAbortConnect = true;
        if (m_state == kStateOpen && !m_bCloseRequested) {
            m_bCloseRequested = true;
            m_drainDeadline = Clock::now() + kReleaseDrain;
        }
        m_cvState.notify_all();
        m_cvAnswer.notify_all();
    }
    m_wake.Signal();
    if (m_thread.joinable()) m_thread.join();
    if (m_pConfig) m_pConfig->Release();
}

int CR7Connection::QueryInterface(std::uintptr_t iid, std::uintptr_t ppv) {
    if (iid != kR7QueryDroppedAnswers && iid != kR7QueryWaitingReceives && iid != kR7QueryAwaitedHandles &&
        iid != kR7QueryWokenReceiveHook && iid != kR7QueryNextHandle) {
        return kR7ErrNotSupported;
    }
    if (ppv == 0) return kR7ErrBadArgument;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (iid == kR7QueryWokenReceiveHook) {
        m_wokenHook = *reinterpret_cast<const tagR7WokenReceiveHook*>(ppv);
        return kR7Ok;
    }
    if (iid == kR7QueryNextHandle) {
        const int handle = *reinterpret_cast<const int*>(ppv);
        if (handle <= 0 || !m_pending.empty()) return kR7ErrBadArgument;
        m_iNextHandle = handle;
        return kR7Ok;
    }
    std::uint64_t& count = *reinterpret_cast<std::uint64_t*>(ppv);
    if (iid == kR7QueryDroppedAnswers) count = m_nDroppedAnswers;
    if (iid == kR7QueryWaitingReceives) count = m_nWaitingReceives;
    if (iid == kR7QueryAwaitedHandles) count = m_pending.size();
    return kR7Ok;
}

int CR7Connection::AddRef() { return m_iRefs.fetch_add(1, std::memory_order_relaxed) + 1; }

int CR7Connection::Release() {
    // As every SDK object: a Release without a reference changes nothing.
    int refs = m_iRefs.load(std::memory_order_relaxed);
    do {
        if (refs <= 0) return 0;
    } while (!m_iRefs.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel, std::memory_order_relaxed));
    if (refs != 1) return refs - 1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::this_thread::get_id() == m_threadId) {
            // Released from inside a sink call: the SDK thread cannot wait for
            // itself, so it ends the connection and deletes it on its way out.
            m_bReleased = true;
            m_bDeleteOnExit = true;
            if (m_state == kStateOpen && !m_bCloseRequested) {
                m_bCloseRequested = true;
                m_drainDeadline = Clock::now() + kReleaseDrain;
            }
            m_wake.Signal();
            return 0;
        }
    }
    delete this;
    return 0;
}

int CR7Connection::SetCallback(IR7Callback* pCallback) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pCallback = pCallback;
    return kR7Ok;
}

IR7Callback* CR7Connection::SinkForEvent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bReleased ? nullptr : m_pCallback;
}

bool CR7Connection::AbortRequested() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bAbortConnect;
}

void CR7Connection::NoteServer(const tagServerAddress& server) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_szHost = m_hostTexts.insert(server.strHost).first->c_str();
    m_iPort = server.iPort;
}

int CR7Connection::Connect(int timeoutMs) {
    if (!m_wake.Valid()) return kR7ErrResources;
    std::lock_guard<std::mutex> connectLock(m_connectMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bReleased) return kR7ErrNotConnected;
        if (m_state == kStateOpen) return kR7Ok;
        m_state = kStateConnecting;
        m_iStatus = kStatusConnecting;
        m_bAbortConnect = false;
    }
    // The thread of the previous connection has ended, or is finishing its
    // OnClose; when that OnClose is the caller, the thread is let go.
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();
        } else {
            m_thread.join();
        }
    }

    auto fail = [this](int rc) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = kStateClosed;
        m_iStatus = 0;
        return rc;
    };

    tagConnectionSettings settings;
    int rc = ReadConnectionSettings(m_pConfig, settings);
    if (rc != kR7Ok) return fail(rc);
    int fd = -1;
    r7wire::CFrameReader reader(settings.nRecvBufSize);
    rc = ConnectRounds(settings, timeoutMs, reader, fd);
    if (rc != kR7Ok) return fail(rc);

    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bAbortConnect) {
        r7wire::CloseFd(fd);
        m_state = kStateClosed;
        m_iStatus = 0;
        return kR7ErrAborted;
    }
    const std::uint64_t generation = ++m_generation;
    m_outBuf.clear();
    m_nOutFrames = m_nOutBytes = m_nQueuedFrames = m_nQueuedBytes = 0;
    m_nQueueLimit = settings.nSendQueueSize;
    m_bCloseRequested = false;
    try {
        m_thread = std::thread(&CR7Connection::SessionMain, this, fd, generation, settings, std::move(reader));
    } catch (...) {
        r7wire::CloseFd(fd);
        m_state = kStateClosed;
        m_iStatus = 0;
        return kR7ErrResources;
    }
    // Set before the thread can take the lock, so a sink call on it is known.
    m_threadId = m_thread.get_id();
    m_state = kStateOpen;
    m_iStatus = kStatusConnected | kStatusRegistered;
    return kR7Ok;
}

int CR7Connection::ConnectRounds(const tagConnectionSettings& settings, int timeoutMs, r7wire::CFrameReader& reader,
                                 int& fd) {
    const bool singleRound = timeoutMs <= 0;
    const std::size_t count = settings.servers.size();
    const Clock::duration total = singleRound ? kSingleRoundTimeout * static_cast<int>(count)
                                              : Clock::duration(std::chrono::milliseconds(timeoutMs));
    const Clock::time_point deadline = Clock::now() + total;
    // A server that accepts but never answers must leave time for the next.
    const Clock::duration attemptBudget =
        count > 1 ? std::max<Clock::duration>(total / static_cast<int>(count), kMinAttempt) : total;
    const std::function<bool()> aborted = [this] { return AbortRequested(); };
    int last = kR7ErrConnectTimeout;
    for (;;) {
        for (std::size_t k = 0; k < count; ++k) {
            const tagServerAddress& server = settings.servers[(settings.nFirstServer + k) % count];
            NoteServer(server);
            const Clock::time_point attemptEnd = std::min(deadline, Clock::now() + attemptBudget);
            const int rc = DialServer(server, settings.strLoginName, attemptEnd, aborted, reader, fd);
            if (rc == kR7Ok) return kR7Ok;
            reader = r7wire::CFrameReader(settings.nRecvBufSize);
            last = rc;
            if (rc == kR7ErrAborted) return rc;
            if (Clock::now() >= deadline && !singleRound) return last;
        }
        if (singleRound) return last;
        // A server that is down must not make a retrying caller spin.
        std::unique_lock<std::mutex> lock(m_mutex);
        const Clock::time_point pauseEnd = std::min(Clock::now() + kRoundPause, deadline);
        if (m_cvState.wait_until(lock, pauseEnd, [this] { return m_bAbortConnect; })) return kR7ErrAborted;
        if (Clock::now() >= deadline) return last;
    }
}

int CR7Connection::Disconnect(int, int timeoutMs) {
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state == kStateConnecting) {
            m_bAbortConnect = true;
            m_cvState.notify_all();
            return kR7Ok;
        }
        if (m_state != kStateOpen) return kR7ErrNotConnected;
        if (!m_bCloseRequested) {
            m_bCloseRequested = true;
            m_drainDeadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        }
        generation = m_generation;
        if (std::this_thread::get_id() == m_threadId) {
            // Called from a sink: the thread closes once the sink returns.
            m_wake.Signal();
            return kR7Ok;
        }
    }
    m_wake.Signal();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cvState.wait(lock, [&] { return m_endedGeneration >= generation; });
    return kR7Ok;
}

int CR7Connection::Send(const void* data, int len, int flags) {
    if (data == nullptr || len <= 0) return kR7ErrBadArgument;
    if (static_cast<std::uint32_t>(len) > r7wire::kMaxDataPayload) return kR7ErrMessageTooLarge;
    const std::uint16_t frameFlags = (flags & kSendNoAnswer) ? r7wire::kFrameFlagToCallback : 0;
    const std::size_t bytes = static_cast<std::size_t>(len);
    bool wake = false;
    int handle = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state != kStateOpen || m_bCloseRequested) return kR7ErrNotConnected;
        if (m_nQueuedFrames >= m_nQueueLimit || (m_nQueuedBytes > 0 && m_nQueuedBytes + bytes > kMaxQueuedBytes)) {
            return kR7ErrSendQueueFull;
        }
        handle = m_iNextHandle;
        const bool awaited = (flags & kSendNoAnswer) == 0;
        try {
            // A handle met again after the counter wrapped is a new send.
            ForgetHandle_locked(handle);
            if (awaited) {
                if (m_pending.size() >= kMaxAwaited) {
                    auto oldest = OldestUnwaited_locked();
                    if (oldest != m_pending.end()) {
                        m_pending.erase(oldest);
                        ++m_nDroppedAnswers;
                    }
                }
                m_pending.emplace(handle, tagPending{Clock::now(), 0});
            }
            r7wire::AppendFrame(m_outBuf, r7wire::kFrameData, frameFlags, static_cast<std::uint32_t>(handle), data,
                                static_cast<std::uint32_t>(len));
        } catch (const std::bad_alloc&) {
            if (awaited) m_pending.erase(handle);
            return kR7ErrResources;
        }
        m_iNextHandle = handle == 0x7fffffff ? 1 : handle + 1;
        wake = m_nOutFrames == 0;
        ++m_nOutFrames;
        m_nOutBytes += bytes;
        ++m_nQueuedFrames;
        m_nQueuedBytes += bytes;
    }
    if (wake) m_wake.Signal();
    return handle;
}

int CR7Connection::Receive(int handle, void** ppData, int* pLen, int timeoutMs, int) {
    if (ppData == nullptr || pLen == nullptr) return kR7ErrBadArgument;
    *ppData = nullptr;
    *pLen = 0;
    if (handle <= 0) return kR7ErrBadArgument;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::uint64_t generation = m_generation;
    const bool wasOpen = m_state == kStateOpen;
    // Counted on its handle, this call keeps the handle from the age limit
    // and the cap, and the answer that comes for it from every bound.
    auto pending = m_pending.find(handle);
    const bool counted = pending != m_pending.end();
    if (counted) ++pending->second.nWaiters;
    // Leaving without the answer leaves the handle awaited, for a later Receive.
    auto leave = [&](int rc) {
        auto mine = m_pending.find(handle);
        if (counted && mine != m_pending.end()) --mine->second.nWaiters;
        return rc;
    };
    for (;;) {
        auto answer = m_answers.find(handle);
        if (answer != m_answers.end()) {
            // The bytes handed out before to this thread are freed only now.
            std::string& slot = m_claimed[std::this_thread::get_id()];
            slot.swap(answer->second.bytes);
            m_nKeptBytes -= slot.size();
            if (!answer->second.bWaitedFor) m_answerOrder.erase(answer->second.iOrder);
            m_answers.erase(answer);
            *ppData = &slot[0];
            *pLen = static_cast<int>(slot.size());
            return kR7Ok;
        }
        if (m_state != kStateOpen || m_generation != generation || m_bReleased) {
            if (!wasOpen) return leave(kR7ErrNotConnected);
            const bool oversized = m_reasonGeneration == generation && m_iEndReason == kR7ErrFrameOversized;
            return leave(oversized ? kR7ErrFrameOversized : kR7ErrClosed);
        }
        if (Clock::now() >= deadline) return leave(kR7ErrTimeout);
        ++m_nWaitingReceives;
        m_cvAnswer.wait_until(lock, deadline);
        --m_nWaitingReceives;
        if (m_wokenHook.pfnHook != nullptr) {
            const tagR7WokenReceiveHook hook = m_wokenHook;
            lock.unlock();
            hook.pfnHook(hook.pArg);
            lock.lock();
        }
    }
}

const char* CR7Connection::GetServerAddress(int* pPort) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (pPort) *pPort = m_iPort;
    return m_szHost;
}

int CR7Connection::GetStatus() { return m_iStatus; }

const char* CR7Connection::GetErrorMsg(int code) { return R7ErrorText(code); }

void CR7Connection::SessionMain(int fd, std::uint64_t generation, tagConnectionSettings settings,
                                r7wire::CFrameReader reader) {
    int reason = kR7ErrSocket;
    try {
        if (IR7Callback* sink = SinkForEvent()) sink->OnConnect(0);
        if (IR7Callback* sink = SinkForEvent()) sink->OnSafeConnect(0);
        if (IR7Callback* sink = SinkForEvent()) sink->OnRegister(0);
        reason = RunSession(fd, settings, reader);
    } catch (...) {
        reason = kR7ErrResources;
    }
    r7wire::CloseFd(fd);
    IR7Callback* sink = nullptr;
    PendingMap unanswered;  // freed without the lock
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_generation == generation) {
            m_state = kStateClosed;
            m_iStatus = 0;
            m_bCloseRequested = false;
            m_outBuf.clear();
            m_nOutFrames = m_nOutBytes = m_nQueuedFrames = m_nQueuedBytes = 0;
            m_iEndReason = reason;
            m_reasonGeneration = generation;
            // No answer can come any more to a handle still unanswered.
            unanswered.swap(m_pending);
        }
        m_cvAnswer.notify_all();
        sink = m_bReleased ? nullptr : m_pCallback;
    }
    if (sink) {
        try {
            sink->OnClose(ReasonArg(reason));
        } catch (...) {
        }
    }
    bool deleteSelf = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_endedGeneration = std::max(m_endedGeneration, generation);
        m_cvState.notify_all();
        // m_thread is left alone here: a Connect on another thread may be
        // joining it. Only a connection nobody holds any more is ours to end.
        if (m_threadId == std::this_thread::get_id()) {
            deleteSelf = m_bDeleteOnExit;
            if (deleteSelf) {
                m_thread.detach();
            } else {
                // A later thread may get the same id: it is no SDK thread.
                m_threadId = std::thread::id();
            }
        }
    }
    if (deleteSelf) delete this;
}

int CR7Connection::RunSession(int fd, const tagConnectionSettings& settings, r7wire::CFrameReader& reader) {
    std::string writing;
    writing.reserve(settings.nSendBufSize);
    std::size_t offset = 0;
    std::size_t batchFrames = 0;
    std::size_t batchBytes = 0;
    const bool heartbeats = settings.iHeartbeatSeconds > 0;
    const Clock::duration interval = std::chrono::seconds(settings.iHeartbeatSeconds);
    Clock::time_point lastHeard = Clock::now();
    Clock::time_point nextHeartbeat = lastHeard + interval;
    Clock::time_point nextSweep = lastHeard + kSweepInterval;
    int reason = kR7Ok;
    bool shutDown = false;  // our half closed, waiting for the server's

    // Frames that came in behind the registration answer.
    if (!HandleFrames(reader, writing, reason)) return reason;

    for (;;) {
        bool closing = false;
        Clock::time_point drainDeadline;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (offset == writing.size()) {
                writing.clear();
                offset = 0;
                m_nQueuedFrames -= batchFrames;
                m_nQueuedBytes -= batchBytes;
                batchFrames = batchBytes = 0;
                if (m_nOutFrames > 0) {
                    writing.swap(m_outBuf);
                    batchFrames = m_nOutFrames;
                    batchBytes = m_nOutBytes;
                    m_nOutFrames = m_nOutBytes = 0;
                }
            }
            closing = m_bCloseRequested;
            drainDeadline = m_drainDeadline;
        }
        Clock::time_point now = Clock::now();
        if (closing && now >= drainDeadline) return kR7ErrLocalClose;
        if (now >= nextSweep) {
            // In batches, so that a Send never waits out a long sweep.
            for (bool done = false; !done;) {
                std::lock_guard<std::mutex> lock(m_mutex);
                done = Sweep_locked(now, std::chrono::seconds(settings.iUnclaimedSeconds));
            }
            nextSweep = now + kSweepInterval;
        }
        if (closing && offset == writing.size() && !shutDown) {
            // Everything queued is out: end our half and read until the server
            // closes its own, so no unread answer turns the close into a reset
            // that could cost the server the last requests.
            ::shutdown(fd, SHUT_WR);
            shutDown = true;
        }
        if (heartbeats && !shutDown) {
            if (now - lastHeard >= kHeartbeatsMissed * interval) return kR7ErrHeartbeat;
            if (now >= nextHeartbeat) {
                r7wire::AppendFrame(writing, r7wire::kFrameHeartbeat, 0, 0, nullptr, 0);
                nextHeartbeat = now + interval;
            }
        }

        // Write what can go at once; poll for the rest.
        while (!shutDown && offset < writing.size()) {
            const ssize_t n = ::send(fd, writing.data() + offset, writing.size() - offset, MSG_NOSIGNAL);
            if (n > 0) {
                offset += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                return errno == EPIPE || errno == ECONNRESET ? kR7ErrPeerClosed : kR7ErrSocket;
            }
        }
        if (!shutDown && offset == writing.size() && (batchFrames > 0 || closing)) continue;

        int timeout = PollTimeoutMs(now, nextSweep);
        if (heartbeats && !shutDown) {
            timeout = std::min({timeout, PollTimeoutMs(now, nextHeartbeat),
                                PollTimeoutMs(now, lastHeard + kHeartbeatsMissed * interval)});
        }
        if (closing) timeout = std::min(timeout, PollTimeoutMs(now, drainDeadline));
        pollfd fds[2];
        fds[0] = {fd, static_cast<short>(POLLIN | (!shutDown && offset < writing.size() ? POLLOUT : 0)), 0};
        fds[1] = {m_wake.Fd(), POLLIN, 0};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return kR7ErrSocket;
        }
        if (fds[1].revents & POLLIN) m_wake.Drain();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            for (int i = 0; i < kReadsPerWake; ++i) {
                std::size_t available = 0;
                char* space = reader.WriteSpace(available);
                const ssize_t n = ::recv(fd, space, available, 0);
                if (n > 0) {
                    reader.Commit(static_cast<std::size_t>(n));
                    lastHeard = Clock::now();
                    if (!HandleFrames(reader, writing, reason)) return reason;
                    if (static_cast<std::size_t>(n) < available) break;
                } else if (n == 0) {
                    return shutDown ? kR7ErrLocalClose : kR7ErrPeerClosed;
                } else if (errno == EINTR) {
                    continue;
                } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    break;
                } else if (shutDown) {
                    return kR7ErrLocalClose;
                } else {
                    return errno == ECONNRESET ? kR7ErrPeerClosed : kR7ErrSocket;
                }
            }
        }
    }
}

bool CR7Connection::HandleFrames(r7wire::CFrameReader& reader, std::string& writing, int& reason) {
    for (;;) {
        r7wire::tagWireFrame frame;
        const auto next = reader.Next(frame);
        if (next == r7wire::CFrameReader::kNeedMore) return true;
        if (next == r7wire::CFrameReader::kError) {
            reason = kR7ErrFrameBase - reader.Error();
            return false;
        }
        switch (frame.type) {
            case r7wire::kFrameHeartbeat:
                r7wire::AppendFrame(writing, r7wire::kFrameHeartbeatAck, 0, 0, nullptr, 0);
                break;
            case r7wire::kFrameHeartbeatAck:
                break;
            case r7wire::kFrameData:
                HandleData(frame);
                break;
            default:
                reason = kR7ErrUnexpectedFrame;
                return false;
        }
    }
}

void CR7Connection::HandleData(const r7wire::tagWireFrame& frame) {
    const bool toSink =
        frame.handle == 0 || (frame.flags & r7wire::kFrameFlagToCallback) != 0 || frame.handle > 0x7fffffffu;
    if (!toSink) {
        std::lock_guard<std::mutex> lock(m_mutex);
        StoreAnswer_locked(static_cast<int>(frame.handle), frame.payload, frame.length);
        m_cvAnswer.notify_all();
        return;
    }
    if (IR7Callback* sink = SinkForEvent()) {
        try {
            sink->OnReceived(0, 0, frame.payload, static_cast<int>(frame.length));
        } catch (...) {
        }
    }
}

void CR7Connection::StoreAnswer_locked(int handle, const char* data, std::size_t len) {
    auto pending = m_pending.find(handle);
    if (pending == m_pending.end()) {
        // Never sent, given up, claimed or answered twice: nobody can take it.
        ++m_nDroppedAnswers;
        return;
    }
    const bool waitedFor = pending->second.nWaiters > 0;
    // Answers nobody claims must not pile up: the oldest go first, but not
    // one that a woken Receive is about to take.
    while (!m_answerOrder.empty() && (m_answers.size() >= kMaxUnclaimed || m_nKeptBytes + len > kMaxKeptAnswerBytes)) {
        DropAnswer_locked(m_answers.find(m_answerOrder.begin()->second));
    }
    auto answer = m_answers.end();
    try {
        answer = m_answers.emplace(handle, tagAnswer{}).first;
        answer->second.bytes.assign(data, len);
        if (!waitedFor) m_answerOrder.emplace(m_iNextOrder, handle);
    } catch (const std::bad_alloc&) {
        if (answer != m_answers.end()) m_answers.erase(answer);
        m_pending.erase(pending);
        ++m_nDroppedAnswers;
        return;
    }
    m_pending.erase(pending);
    answer->second.arrived = Clock::now();
    answer->second.bWaitedFor = waitedFor;
    answer->second.iOrder = m_iNextOrder++;
    m_nKeptBytes += len;
}

CR7Connection::PendingMap::iterator CR7Connection::OldestUnwaited_locked() {
    // Those at or after the next handle were sent before the counter wrapped.
    const auto wrapped = m_pending.lower_bound(m_iNextHandle);
    for (auto it = wrapped; it != m_pending.end(); ++it) {
        if (it->second.nWaiters == 0) return it;
    }
    for (auto it = m_pending.begin(); it != wrapped; ++it) {
        if (it->second.nWaiters == 0) return it;
    }
    return m_pending.end();
}

void CR7Connection::DropAnswer_locked(AnswerMap::iterator it) {
    m_nKeptBytes -= it->second.bytes.size();
    if (!it->second.bWaitedFor) m_answerOrder.erase(it->second.iOrder);
    m_answers.erase(it);
    ++m_nDroppedAnswers;
}

void CR7Connection::ForgetHandle_locked(int handle) {
    m_pending.erase(handle);
    auto answer = m_answers.find(handle);
    if (answer != m_answers.end()) DropAnswer_locked(answer);
}

bool CR7Connection::Sweep_locked(Clock::time_point now, Clock::duration ttl) {
    // Both run oldest first: each stops at the first that has not expired.
    for (std::size_t n = 0; n < kSweepBatch; ++n) {
        if (!m_answerOrder.empty()) {
            auto answer = m_answers.find(m_answerOrder.begin()->second);
            if (now - answer->second.arrived > ttl) {
                DropAnswer_locked(answer);
                continue;
            }
        }
        auto pending = OldestUnwaited_locked();
        if (pending == m_pending.end() || now - pending->second.sent <= ttl) return true;
        m_pending.erase(pending);
    }
    return false;
}

}  // namespace r7sdk

extern "C" R7SDK_API r7sdk::IR7Connection* NewConnection(r7sdk::IR7Config* config) {
    if (config == nullptr) return nullptr;
    try {
        return new r7sdk::CR7Connection(config);
    } catch (...) {
        return nullptr;
    }
}
