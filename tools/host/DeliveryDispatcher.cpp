/*
 * Delivered bytes are copied into a queue on the calling thread, and one worker takes them out in
 * order, unpacks them, acts on the function name and records the outcome in the counts. One mutex
 * guards the queue, the closing flags and the counts, and one condition variable signals changes
 * to both the worker and those waiting on the counts. Start must come before Close, since a closed
 * dispatcher cannot be started again.
 */
#include "tools/host/DeliveryDispatcher.h"

#include <rapidjson/document.h>

#include "tools/host/Console.h"

namespace orvo_host {

const char* const kSignCommandFunction = "101";

const char* const kOnlineCheckFunction = "dqs.pushDqsRecvStatus";

// Both names lead to the same handling, and their results share one list in the counts.
bool IsRecordAnswerFunction(const std::string& fn) { return fn == "315014" || fn == "dqs.putItcuntbptransparam"; }

bool IsOnlineCheckFunction(const std::string& fn) { return fn == kOnlineCheckFunction; }

namespace {

void Show(const std::string& text) { CConsole::Instance().Line("[host]", text); }

// A null body or a length of zero or less becomes an empty string, so callers need no check of
// their own. The bytes are copied, so the result stays usable after the message is released.
std::string BodyOf(r7sdk::IR7Message* pMsg) {
    int iLen = 0;
    const char* p = pMsg->GetBody(&iLen);
    if (p == nullptr || iLen <= 0) return std::string();
    return std::string(p, static_cast<size_t>(iLen));
}

// "refbusi_code" of the one object in a sign command's array body.
std::string SignCode(const std::string& body) {
    rapidjson::Document doc;
    doc.Parse(body.data(), body.size());
    // The order of these tests matters: doc[0] may be used only after the body is known to be an
    // array with at least one element. A body that fails here yields "", and the command is still
    // counted.
    if (doc.HasParseError() || !doc.IsArray() || doc.Empty() || !doc[0].IsObject()) return std::string();
    auto it = doc[0].FindMember("refbusi_code");
    if (it == doc[0].MemberEnd() || !it->value.IsString()) return std::string();
    return it->value.GetString();
}

std::string SignName(const std::string& code) {
    if (code == "0001") return "sign-in";
    if (code == "0002") return "sign-out";
    if (code == "0003") return "password change";
    return "unknown command";
}

}  // namespace

CDeliveryDispatcher::CDeliveryDispatcher(CAccessManagerInterface* pManager, PFN_ACCESS_NEW_MESSAGE pfnNewMessage)
    : m_pManager(pManager), m_pfnNewMessage(pfnNewMessage) {}

CDeliveryDispatcher::~CDeliveryDispatcher() { Close(); }

// A second call does nothing while the worker is joinable, and after Close no new worker is made.
void CDeliveryDispatcher::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_worker.joinable() && !m_bClosed) {
        m_worker = std::thread(&CDeliveryDispatcher::Run, this);
    }
}

// The flag is set under the mutex so that the worker cannot miss it between testing its condition
// and going to sleep. The mutex is released before the join because the worker needs it to finish
// the queue. It must not be called from the worker itself, which would then wait for its own end.
void CDeliveryDispatcher::Close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bClosing = true;
    }
    m_cv.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bClosed = true;
}

void CDeliveryDispatcher::OnDelivered(const void* lpData, int iLen) {
    std::string bytes;
    if (lpData != nullptr && iLen > 0) {
        // A null pointer or a length of zero or less is queued as an empty message, so it still
        // reaches Handle and is counted there.
        bytes.assign(static_cast<const char*>(lpData), static_cast<size_t>(iLen));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bClosing) {
            m_queue.push_back(std::move(bytes));
            // WaitFor callers sleep on the same condition variable, so waking just one thread
            // could wake one of them and leave the worker asleep.
            m_cv.notify_all();
            return;
        }
    }
    Show("a message of " + std::to_string(iLen) + " bytes arrived after the host stopped handling messages; dropped");
}

void CDeliveryDispatcher::Run() {
    try {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [this] { return m_bClosing || !m_queue.empty(); });
            // Waking with an empty queue means that closing was requested. With messages left the
            // loop goes on, so what was queued before Close is handled first.
            if (m_queue.empty()) {
                return;
            }
            std::string bytes = std::move(m_queue.front());
            m_queue.pop_front();
            // Handle runs unlocked: it takes the mutex itself, and deliveries can be queued while
            // the manager is at work, even from inside a manager call.
            lock.unlock();
            Handle(bytes);
            lock.lock();
        }
    } catch (...) {
        Show("the delivery worker stopped on an unexpected failure");
    }
}

void CDeliveryDispatcher::Handle(const std::string& bytes) {
    r7sdk::IR7Message* pMsg = m_pfnNewMessage(0, nullptr, r7sdk::kMessageTypeBusiness);
    if (pMsg == nullptr) {
        Show("AccessNewMessage gave no message; a delivered message of " + std::to_string(bytes.size()) +
             " bytes is not handled");
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts.iDelivered;
        ++m_counts.iUnpackFailures;
        m_cv.notify_all();
        return;
    }
    // This reference is held over the manager calls and given back by Release below, after the
    // function name, code and results have been copied to locals.
    pMsg->AddRef();
    int rc = m_pManager->UnpackMessage(pMsg, bytes.data(), static_cast<int>(bytes.size()));
    std::string fn;
    // The kind stays kNone when UnpackMessage fails, and that is what adds to the unpack failures
    // at the end.
    enum { kNone, kSign, kRecord, kOnline, kOther } kind = kNone;
    std::string sign;
    int iRecord = 0;
    bool bOnline = false;
    if (rc != 0) {
        Show("a delivered message of " + std::to_string(bytes.size()) + " bytes does not unpack (UnpackMessage " +
             std::to_string(rc) + ")");
    } else {
        const char* szFn = m_pManager->GetMessageFunction(pMsg);
        fn = szFn != nullptr ? szFn : "";
        if (fn == kSignCommandFunction) {
            kind = kSign;
            std::string body = BodyOf(pMsg);
            sign = SignCode(body);
            Show("sign command delivered (" + SignName(sign) + "): " + body);
        } else if (IsRecordAnswerFunction(fn)) {
            kind = kRecord;
            iRecord = m_pManager->OnRecordProcessedNoAns(pMsg);
            Show("record-number answer [" + fn + "] checked: OnRecordProcessedNoAns gave " + std::to_string(iRecord));
        } else if (IsOnlineCheckFunction(fn)) {
            kind = kOnline;
            bOnline = m_pManager->CheckOnline(pMsg);
            Show(std::string("online check [") + fn + "] from the back office: CheckOnline gave " +
                 (bOnline ? "true (answered)" : "false (not answered)"));
        } else {
            kind = kOther;
            const char* szService = pMsg->GetService();
            Show("message delivered: function [" + fn + "], service [" + (szService != nullptr ? szService : "") +
                 "], body " + BodyOf(pMsg));
        }
    }
    pMsg->Release();

    // The counts change only after the message has been shown and the manager calls have returned.
    // A waiter that sees a new entry therefore knows that the work behind it is finished.
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_counts.iDelivered;
    switch (kind) {
        case kNone:
            ++m_counts.iUnpackFailures;
            break;
        case kSign:
            m_counts.signCodes.push_back(sign);
            break;
        case kRecord:
            m_counts.recordAnswers.push_back(iRecord);
            break;
        case kOnline:
            m_counts.onlineChecks.push_back(bOnline);
            break;
        case kOther:
            ++m_counts.iOther;
            break;
    }
    m_cv.notify_all();
}

tagDeliveryCounts CDeliveryDispatcher::Counts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts;
}

// The predicate runs with the mutex held, so it must look only at the counts it is given and never
// call Counts. It is tested before the first sleep, so a condition that already holds returns at
// once.
bool CDeliveryDispatcher::WaitFor(const std::function<bool(const tagDeliveryCounts&)>& pred,
                                  std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return pred(m_counts); });
}

}  // namespace orvo_host
