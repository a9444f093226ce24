// A push connection that answers each send from a script, in turn, and
// records what went out and every receive; a send past the script gets the
// default answer, an empty body. Header-only, for the fuzz targets too.
#ifndef ORVO_TESTS_SUPPORT_SCRIPTED_CONNECTION_H
#define ORVO_TESTS_SUPPORT_SCRIPTED_CONNECTION_H

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "r7sdk.h"
#include "tests/support/EmptyR7Connection.h"
#include "tests/support/PackedMessage.h"

namespace orvo_test {

// What the back office does with one request.
struct ScriptedAnswer : tagAnswerFields {
    int sendResult = 7;       // above 0: the send handle
    int recvResult = 0;       // not 0: the receive fails with it
    bool badPacking = false;  // bytes that no message loads
};

class ScriptedConnection : public orvo_test::CEmptyR7Connection {
public:
    int Send(const void* data, int len, int flags) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        DecodedMessage sent = DecodePacked(data, len);
        sent.flags = flags;
        m_sent.push_back(sent);
        m_current = m_script.empty() ? ScriptedAnswer() : m_script.front();
        if (!m_script.empty()) m_script.pop_front();
        return m_current.sendResult;
    }

    int Receive(int handle, void** ppData, int* pLen, int timeoutMs, int flags) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_receives.push_back(Receipt{handle, timeoutMs, flags, *ppData == nullptr && *pLen == 0});
        if (m_current.recvResult != 0) {
            return m_current.recvResult;
        }
        m_packed = m_current.badPacking ? std::string("not a packed message") : PackAnswer(m_current);
        *ppData = &m_packed[0];
        *pLen = static_cast<int>(m_packed.size());
        return 0;
    }

    const char* GetErrorMsg(int code) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_errorTexts[code] = "err" + std::to_string(code);
        return m_errorTexts[code].c_str();
    }

    // Test side.
    struct Receipt {
        int handle;
        int timeoutMs;
        int flags;
        bool outsCleared;
    };
    void Script(const ScriptedAnswer& a) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script.push_back(a);
    }
    void Answer(const std::string& body) {
        ScriptedAnswer a;
        a.body = body;
        Script(a);
    }
    std::vector<DecodedMessage> Sent() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    std::vector<Receipt> Receives() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_receives;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<ScriptedAnswer> m_script;
    ScriptedAnswer m_current;
    std::vector<DecodedMessage> m_sent;
    std::vector<Receipt> m_receives;
    std::string m_packed;
    std::map<int, std::string> m_errorTexts;
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_SCRIPTED_CONNECTION_H
