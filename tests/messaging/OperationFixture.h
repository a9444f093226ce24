// The shared hand-wired work object, for the back-office operations: a
// GoogleMock push connection whose sends are unpacked and kept, and real SDK
// messages.
#ifndef ORVO_TESTS_MESSAGING_OPERATION_FIXTURE_H
#define ORVO_TESTS_MESSAGING_OPERATION_FIXTURE_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/AccessOrvoImpl.h"
#include "support/HostCalls.h"
#include "support/RecordingHost.h"
#include "support/SdkFactory.h"
#include "support/ThreadPool.h"
#include "tests/support/FakeConfig.h"
#include "tests/support/ImplProbe.h"
#include "tests/support/MockR7Connection.h"
#include "tests/support/MockR7Message.h"
#include "tests/support/WiredWorkObjectTest.h"

namespace orvo_test {

// What a packed message holds, read back with the SDK's own message.
struct Unpacked {
    bool ok = false;
    std::string function;
    std::string service;
    std::string body;
};

inline Unpacked UnpackBytes(const void* p, int n) {
    Unpacked out;
    r7sdk::IR7Message* pMsg = SdkNewMessage(0, nullptr, 1);
    if (pMsg == nullptr) {
        return out;
    }
    pMsg->AddRef();
    if (pMsg->SetBuffer(p, n) == 0) {
        out.ok = true;
        out.function = pMsg->GetFunction() ? pMsg->GetFunction() : "";
        out.service = pMsg->GetService() ? pMsg->GetService() : "";
        int iLen = 0;
        const char* pBody = pMsg->GetBody(&iLen);
        out.body = pBody != nullptr ? std::string(pBody, static_cast<size_t>(iLen)) : "";
    }
    pMsg->Release();
    return out;
}

inline r7sdk::IR7Message* NewHeldMessage() {
    r7sdk::IR7Message* p = SdkNewMessage(0, nullptr, 1);
    if (p != nullptr) {
        p->AddRef();
    }
    return p;
}

class OperationTest : public CWiredWorkObjectTest<::testing::NiceMock<CMockR7Connection>> {
protected:
    static constexpr const char* kTransName = "chan1";

    OperationTest() : CWiredWorkObjectTest(kTransName) {}

    void SetUp() override {
        CWiredWorkObjectTest::SetUp();
        m_pRecordNoMsg = NewHeldMessage();
        CAccessOrvoImplProbe::SetRecordNoMsg(m_obj, m_pRecordNoMsg);
        ON_CALL(m_push, GetStatus()).WillByDefault(::testing::Return(r7sdk::kStatusRegistered | 0x01));
        ON_CALL(m_push, GetErrorMsg(::testing::_)).WillByDefault(::testing::Return("why"));
        ON_CALL(m_push, Send(::testing::_, ::testing::_, ::testing::_))
            .WillByDefault([this](const void* p, int n, int flags) {
                std::lock_guard<std::mutex> lock(m_sentMutex);
                m_sent.push_back(UnpackBytes(p, n));
                m_sentFlags.push_back(flags);
                return m_sendResult;
            });
    }
    void TearDown() override {
        r7sdk::IR7Message*& pLogin = CAccessOrvoImplProbe::LoginMsg(m_obj);
        if (pLogin != nullptr && m_bReleaseLogin) {
            pLogin->Release();
        }
        CWiredWorkObjectTest::TearDown();
        if (m_pRecordNoMsg != nullptr) {
            m_pRecordNoMsg->Release();
        }
    }

    std::vector<Unpacked> Sent() {
        std::lock_guard<std::mutex> lock(m_sentMutex);
        return m_sent;
    }
    std::vector<int> SentFlags() {
        std::lock_guard<std::mutex> lock(m_sentMutex);
        return m_sentFlags;
    }

    r7sdk::IR7Message* m_pRecordNoMsg = nullptr;
    int m_sendResult = 11;
    bool m_bReleaseLogin = true;
    std::mutex m_sentMutex;
    std::vector<Unpacked> m_sent;
    std::vector<int> m_sentFlags;
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_MESSAGING_OPERATION_FIXTURE_H
