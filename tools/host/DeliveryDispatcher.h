// What the host does with every message the plug-in delivers: copy it off
// the delivering thread, then on the host's own worker unpack it into a new
// message (AccessNewMessage, UnpackMessage, GetMessageFunction) and act on
// its function:
// - an online check from the back office is answered with CheckOnline;
// - a record-number answer goes to OnRecordProcessedNoAns;
// - a sign command (function "101") is shown;
// - anything else is shown by its function.
// The manager is called only from the worker, never from the SDK's thread.
// Close stops the worker before the host uninitialises the manager; what
// arrives after that is shown and dropped.
#ifndef ORVO_HOST_DELIVERY_DISPATCHER_H
#define ORVO_HOST_DELIVERY_DISPATCHER_H

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AccessManagerInterface.h"
#include "tools/host/HostCallbacks.h"

namespace orvo_host {

// Function names the host knows.
extern const char* const kSignCommandFunction;  // "101"
extern const char* const kOnlineCheckFunction;
bool IsRecordAnswerFunction(const std::string& fn);
bool IsOnlineCheckFunction(const std::string& fn);

// What has been handled so far.
struct tagDeliveryCounts {
    int iDelivered = 0;
    int iUnpackFailures = 0;
    std::vector<std::string> signCodes;  // "refbusi_code" of each sign command ("" when absent)
    std::vector<int> recordAnswers;      // OnRecordProcessedNoAns of each record-number answer
    std::vector<bool> onlineChecks;      // CheckOnline of each online check
    int iOther = 0;
};

class CDeliveryDispatcher : public IDeliverySink {
public:
    CDeliveryDispatcher(CAccessManagerInterface* pManager, PFN_ACCESS_NEW_MESSAGE pfnNewMessage);
    ~CDeliveryDispatcher() override;
    CDeliveryDispatcher(const CDeliveryDispatcher&) = delete;
    CDeliveryDispatcher& operator=(const CDeliveryDispatcher&) = delete;

    void Start();
    // Handles what is queued, then ends the worker. Safe to call twice.
    void Close();

    void OnDelivered(const void* lpData, int iLen) override;

    tagDeliveryCounts Counts() const;
    // Waits until pred holds over the counts; false on timeout.
    bool WaitFor(const std::function<bool(const tagDeliveryCounts&)>& pred, std::chrono::milliseconds timeout) const;

private:
    void Run();
    void Handle(const std::string& bytes);

    CAccessManagerInterface* const m_pManager;
    const PFN_ACCESS_NEW_MESSAGE m_pfnNewMessage;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;  // queue and counts changes
    std::deque<std::string> m_queue;
    bool m_bClosing = false;
    bool m_bClosed = false;
    tagDeliveryCounts m_counts;
    std::thread m_worker;
};

}  // namespace orvo_host

#endif  // ORVO_HOST_DELIVERY_DISPATCHER_H
