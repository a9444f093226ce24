// A message that the host holds and reuses, as it would one made with
// AccessNewMessage: one reference taken when made, given back when the
// holder goes.
#ifndef ORVO_TESTS_SUPPORT_HOST_MESSAGE_H
#define ORVO_TESTS_SUPPORT_HOST_MESSAGE_H

#include <string>

#include "AccessManagerInterface.h"
#include "r7sdk.h"

namespace orvo_test {

class CHostMessage {
public:
    CHostMessage() : m_p(AccessNewMessage(0, nullptr, r7sdk::kMessageTypeBusiness)) {
        if (m_p != nullptr) m_p->AddRef();
    }
    ~CHostMessage() {
        if (m_p != nullptr) m_p->Release();
    }
    CHostMessage(const CHostMessage&) = delete;
    CHostMessage& operator=(const CHostMessage&) = delete;

    r7sdk::IR7Message* get() const { return m_p; }
    r7sdk::IR7Message* operator->() const { return m_p; }
    std::string Body() const {
        int n = 0;
        const char* p = m_p->GetBody(&n);
        return p != nullptr ? std::string(p, static_cast<size_t>(n)) : std::string();
    }
    void SetBody(const std::string& body) { m_p->SetBody(body.data(), static_cast<int>(body.size()), 1, 0, 0); }

private:
    r7sdk::IR7Message* m_p;
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_HOST_MESSAGE_H
