// A back-office simulator in place of the message-routing server and the
// back office: it listens on loopback, speaks the SDK's frames, registers
// clients, and carries requests to the back office's answers
// (CBackOfficeAnswers: a data set, overridable per service and function by a
// test) and the answers back.
//
// - One thread runs the server: the listener, every client, delayed answers.
//   Every public operation may be called from any thread; those that act on
//   clients run on the server thread and wait for it (bounded).
// - Every request is
//   recorded (service, function, exact body bytes, trace id, handle), also
//   when it is not answered, so tests assert on what a client sent.
// - Roles: both connections of a channel register with the same login name.
//   The first to register while the login has none is the push connection,
//   the next one the poll connection; a connection that carries a request is
//   the push connection from then on (requests go on the push connection).
// - Test modes: answer heartbeats or not; echo every data frame back as it
//   came (for connection tests that carry opaque bytes); answer nothing;
//   stop reading; refuse connections for a while (accepted and closed at
//   once); refuse registrations with a result code; delay, fail or garble an
//   answer through SetAnswer; push an online check or raw bytes; drop
//   connections; Stop and Start again on the same port.
#ifndef ORVO_TOOLS_SIMULATOR_BACK_OFFICE_SIMULATOR_H
#define ORVO_TOOLS_SIMULATOR_BACK_OFFICE_SIMULATOR_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/simulator/BackOfficeAnswers.h"

namespace orvo_sim {

enum class ESimRole { kPush, kPoll };
// Which connections of a login an operation targets.
enum class ESimTarget { kPush, kPoll, kAll };

struct tagSimClient {
    int iId = 0;
    std::string strLogin;
    ESimRole role = ESimRole::kPush;
    std::size_t nRequests = 0;
};

class CBackOfficeSimulator {
public:
    CBackOfficeSimulator();
    ~CBackOfficeSimulator();
    CBackOfficeSimulator(const CBackOfficeSimulator&) = delete;
    CBackOfficeSimulator& operator=(const CBackOfficeSimulator&) = delete;

    // The data set; replaceable while running.
    bool LoadData(const std::string& strJson, std::string* pError = nullptr);
    bool LoadDataFile(const std::string& strPath, std::string* pError = nullptr);
    bool LoadDefaultData(std::string* pError = nullptr);

    // Listens on 127.0.0.1:port (0 picks a free port). false when already
    // running or the port cannot be had.
    bool Start(std::uint16_t port = 0, std::string* pError = nullptr);
    // Closes every connection and the listener; records stay.
    void Stop();
    bool Running() const;
    std::uint16_t Port() const;

    // Answers given in place of the data set's, until cleared.
    void SetAnswer(const std::string& strService, const std::string& strFunction, const tagSimAnswer& answer);
    void ClearAnswer(const std::string& strService, const std::string& strFunction);
    void ClearAnswers();

    void SetAnswerHeartbeats(bool bAnswer);
    void SetEchoMode(bool bEcho);
    void SetSilent(bool bSilent);
    void SetReadPaused(bool bPaused);
    void RefuseConnections(std::chrono::milliseconds duration);
    void SetRegisterResult(int iResult);
    // Recording is on from the start; a benchmark turns it off to keep the
    // memory flat.
    void SetRecordRequests(bool bRecord);

    // Each returns the number of connections it reached. An empty login
    // means every login.
    int PushOnlineCheck(const std::string& strLogin = "", ESimTarget target = ESimTarget::kPush,
                        const std::string& strBody = "");
    int PushRaw(const std::string& strLogin, ESimTarget target, const std::string& strPayload,
                std::uint32_t uHandle = 0, std::uint16_t uFlags = 0);
    int SendRawBytes(const std::string& strLogin, ESimTarget target, const std::string& strBytes);
    int Drop(const std::string& strLogin = "", ESimTarget target = ESimTarget::kAll);

    std::vector<tagSimClient> Clients() const;
    std::vector<tagSimRequest> Requests() const;
    void ClearRequests();
    std::vector<std::string> ProtocolErrors() const;
    std::size_t HeartbeatsSeen() const { return m_nHeartbeats; }
    std::size_t RefusedConnections() const { return m_nRefused; }

    // Bounded waits: true once the condition holds.
    bool WaitForClients(std::size_t count, std::chrono::milliseconds timeout, const std::string& strLogin = "") const;
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForHeartbeats(std::size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForProtocolErrors(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    struct tagConn;
    struct tagDelayed {
        int iClientId;
        std::string frame;
    };

    void Loop();
    void AcceptAll();
    void ServeClient(tagConn& conn, short revents);
    bool HandleFrames(tagConn& conn);
    void HandleRegister(tagConn& conn, const char* login, std::uint32_t len);
    void HandleRequest(tagConn& conn, std::uint32_t handle, std::uint16_t flags, const char* data, std::uint32_t len);
    void Queue(tagConn& conn, const std::string& bytes);
    void Flush(tagConn& conn);
    void CloseConn(tagConn& conn);
    void ProtocolError(tagConn& conn, const std::string& text);
    std::vector<tagConn*> Targets_loop(const std::string& strLogin, ESimTarget target);
    // Runs task on the server thread and waits for it; 0 when not running.
    int RunOnLoop(const std::function<int()>& task);

    CBackOfficeAnswers m_answers;
    mutable std::mutex m_mutex;  // settings, tasks, records
    mutable std::condition_variable m_cvRecords;
    bool m_bAnswerHeartbeats = true;
    bool m_bEcho = false;
    bool m_bSilent = false;
    bool m_bReadPaused = false;
    std::chrono::steady_clock::time_point m_refuseUntil;
    int m_iRegisterResult = 0;
    bool m_bRecord = true;
    std::vector<tagSimRequest> m_requests;
    std::vector<tagSimClient> m_clientsView;  // registered clients, for other threads
    std::vector<std::string> m_protocolErrors;
    std::deque<std::function<void()>> m_tasks;
    std::atomic<std::size_t> m_nHeartbeats{0};
    std::atomic<std::size_t> m_nRefused{0};

    // Owned by the server thread while it runs.
    int m_listenFd = -1;
    std::vector<std::unique_ptr<tagConn>> m_conns;
    std::multimap<std::chrono::steady_clock::time_point, tagDelayed> m_delayed;
    int m_iNextClientId = 1;

    std::mutex m_lifeMutex;  // Start and Stop
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bRunning{false};
    std::atomic<std::uint16_t> m_port{0};
    struct tagWake;
    std::unique_ptr<tagWake> m_wake;
};

}  // namespace orvo_sim

#endif  // ORVO_TOOLS_SIMULATOR_BACK_OFFICE_SIMULATOR_H
