// The stand-in SDK's connection to a message-routing server over TCP.
//
// Contract (beyond r7sdk.h):
// - Connect reads the settings again from the configuration, tries the servers
//   in order, round after round with a pause of about 100 ms between rounds,
//   until one accepts and registers the login name or the timeout has passed.
//   Calling it again on a closed connection reconnects.
// - Each live connection has one SDK thread. It writes the queued sends, reads
//   the frames, keeps heartbeats, and calls the sink: OnConnect, OnSafeConnect,
//   OnRegister once the connection is up, OnReceived for every push and every
//   answer the server marks for the callback (a send with kSendNoAnswer),
//   and exactly one OnClose when the
//   connection ends (peer close, socket error, missed heartbeats, malformed
//   frame, Disconnect); OnClose's argument is the reason, a result code.
// - No lock of the connection is held while the sink runs. A sink replaced by
//   SetCallback may still be in a call that began before. The SDK thread
//   reads nothing while the sink runs, so a sink that waits in Receive on its
//   own connection waits until its timeout. A sink may call Send, Disconnect
//   and Release; a Connect made from inside OnClose must not meet another
//   thread's Connect, which would wait for the very thread that runs it.
// - After the last Release no sink call is made and no SDK thread is left (a
//   last Release made from inside a sink call lets the SDK thread finish by
//   itself).
// - Send never blocks: a send beyond the queue bound fails at once.
// - An answer is kept only for a handle this connection sent awaiting one and
//   that no Receive has claimed yet; any other answer is dropped, and the
//   connection goes on. A Receive that times out leaves its handle awaited.
//   Kept answers are bounded: at most kMaxUnclaimed of them and
//   kMaxKeptAnswerBytes in all (past either, the oldest that no Receive waits
//   for goes first), none kept longer than r7sdk/unclaimed_answer_seconds (60
//   by default). At most kMaxAwaited handles await an answer: past that, the
//   oldest that no Receive waits for is given up. A handle never answered is
//   given up as long after its send unless a Receive waits for it. An answer
//   that arrives for a waiting Receive is that Receive's: no bound drops it.
//   Expiry runs on the SDK thread's clock, every kSweepInterval, and touches
//   only what it drops.
//   QueryInterface with kR7QueryDroppedAnswers counts the answers dropped
//   unclaimed, for whatever reason, and the handles the cap gave up; with
//   kR7QueryWaitingReceives, the Receive calls waiting on an open connection
//   now (a test's peer acts once one waits); with kR7QueryAwaitedHandles, the
//   handles awaiting an answer now; kR7QueryWokenReceiveHook sets the hook of
//   tagR7WokenReceiveHook, kR7QueryNextHandle the next send's handle.
// - A Receive waiting when a frame above the wire's limit ends the connection
//   returns kR7ErrFrameOversized, the close reason, instead of kR7ErrClosed.
// - The answer bytes handed out by Receive stay valid until the same thread's
//   next successful Receive on this connection, or the connection's release.
#ifndef R7SDK_R7_CONNECTION_H
#define R7SDK_R7_CONNECTION_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

#include "R7ConnectionSettings.h"
#include "R7Dialer.h"
#include "R7Result.h"
#include "r7sdk.h"
#include "r7sdk/wire/FrameReader.h"
#include "r7sdk/wire/WireSocket.h"

namespace r7sdk {

class CR7Connection final : public IR7Connection {
public:
    static constexpr std::size_t kMaxUnclaimed = 1024;
    static constexpr std::size_t kMaxAwaited = 65536;  // as r7sdk.h and the README say
    static constexpr std::size_t kMaxQueuedBytes = 64u * 1024u * 1024u;
    static constexpr std::size_t kMaxKeptAnswerBytes = 64u * 1024u * 1024u;
    static constexpr std::chrono::seconds kSweepInterval{1};
    // What one sweep drops before it lets Send and Receive in again.
    static constexpr std::size_t kSweepBatch = 1024;
    // Silence for this many heartbeat intervals ends the connection.
    static constexpr int kHeartbeatsMissed = 3;

    // Takes a reference to the configuration for the connection's life.
    explicit CR7Connection(IR7Config* pConfig);
    ~CR7Connection() override;
    CR7Connection(const CR7Connection&) = delete;
    CR7Connection& operator=(const CR7Connection&) = delete;

    int QueryInterface(std::uintptr_t iid, std::uintptr_t ppv) override;
    int AddRef() override;
    int Release() override;

    int SetCallback(IR7Callback* pCallback) override;
    int Connect(int timeoutMs) override;
    int Disconnect(int reason, int timeoutMs) override;
    int Send(const void* data, int len, int flags) override;
    int Receive(int handle, void** ppData, int* pLen, int timeoutMs, int flags) override;
    const char* GetServerAddress(int* pPort) override;
    int GetStatus() override;
    const char* GetErrorMsg(int code) override;

private:
    enum EState { kStateClosed, kStateConnecting, kStateOpen };

    // A handle sent awaiting an answer that has not come yet.
    struct tagPending {
        Clock::time_point sent;
        int nWaiters = 0;  // Receive calls waiting for it now
    };
    // Handles count up to 0x7fffffff and then again from 1, and a handle met
    // again is a new send: in handle order starting at m_iNextHandle, the map
    // runs oldest first.
    using PendingMap = std::map<int, tagPending>;

    struct tagAnswer {
        Clock::time_point arrived;
        bool bWaitedFor = false;   // a Receive waited for it: no bound drops it
        std::uint64_t iOrder = 0;  // else its place in m_answerOrder
        std::string bytes;
    };
    using AnswerMap = std::unordered_map<int, tagAnswer>;

    int ConnectRounds(const tagConnectionSettings& settings, int timeoutMs, r7wire::CFrameReader& reader, int& fd);
    bool AbortRequested();
    void NoteServer(const tagServerAddress& server);

    void SessionMain(int fd, std::uint64_t generation, tagConnectionSettings settings, r7wire::CFrameReader reader);
    int RunSession(int fd, const tagConnectionSettings& settings, r7wire::CFrameReader& reader);
    // false when a frame ends the connection; reason then says why.
    bool HandleFrames(r7wire::CFrameReader& reader, std::string& writing, int& reason);
    void HandleData(const r7wire::tagWireFrame& frame);
    void StoreAnswer_locked(int handle, const char* data, std::size_t len);
    // The oldest handle awaited that no Receive waits for, or end().
    PendingMap::iterator OldestUnwaited_locked();
    // Drops a kept answer and counts it.
    void DropAnswer_locked(AnswerMap::iterator it);
    // Forgets whatever a handle given again left behind.
    void ForgetHandle_locked(int handle);
    // false while what has expired is not all dropped yet.
    bool Sweep_locked(Clock::time_point now, Clock::duration ttl);
    // The sink to call now, or null once released; taken under the lock,
    // called without it.
    IR7Callback* SinkForEvent();

    std::atomic<int> m_iRefs{0};
    IR7Config* m_pConfig;

    std::mutex m_connectMutex;           // one Connect at a time
    std::mutex m_mutex;                  // guards everything below
    std::condition_variable m_cvAnswer;  // an answer stored, a session ended
    std::condition_variable m_cvState;   // a connect abandoned, a session ended

    IR7Callback* m_pCallback = nullptr;
    bool m_bReleased = false;
    bool m_bDeleteOnExit = false;
    EState m_state = kStateClosed;
    std::atomic<int> m_iStatus{0};
    bool m_bAbortConnect = false;
    bool m_bCloseRequested = false;
    Clock::time_point m_drainDeadline;
    std::uint64_t m_generation = 0;
    std::uint64_t m_endedGeneration = 0;

    std::string m_outBuf;  // frames not yet taken by the SDK thread
    std::size_t m_nOutFrames = 0;
    std::size_t m_nOutBytes = 0;
    std::size_t m_nQueuedFrames = 0;  // in m_outBuf and in the batch being written
    std::size_t m_nQueuedBytes = 0;
    std::size_t m_nQueueLimit = 20000;
    int m_iNextHandle = 1;

    PendingMap m_pending;
    AnswerMap m_answers;                         // every answer kept, by handle
    std::map<std::uint64_t, int> m_answerOrder;  // those no Receive waited for, oldest first
    std::uint64_t m_iNextOrder = 0;
    std::size_t m_nKeptBytes = 0;  // of every answer kept
    std::uint64_t m_nDroppedAnswers = 0;
    std::uint64_t m_nWaitingReceives = 0;
    tagR7WokenReceiveHook m_wokenHook{nullptr, nullptr};
    // Why the session of m_reasonGeneration ended, for its waiting Receives.
    int m_iEndReason = kR7Ok;
    std::uint64_t m_reasonGeneration = 0;
    std::unordered_map<std::thread::id, std::string> m_claimed;

    std::set<std::string> m_hostTexts;  // every host text handed out stays put
    const char* m_szHost = "";
    int m_iPort = 0;

    r7wire::CWakeEvent m_wake;
    std::thread m_thread;
    std::thread::id m_threadId;
};

}  // namespace r7sdk

#endif  // R7SDK_R7_CONNECTION_H
