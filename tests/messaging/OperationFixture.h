// A work object wired by hand for the back-office operations: a fake
// configuration, a scripted push connection and real SDK messages, without
// Init. The probe detaches everything again before the object dies, so its
// destructor releases nothing of the test's.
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

class OperationTest : public ::testing::Test {
protected:
    static constexpr const char* kTransName = "chan1";

    void SetUp() override {
        RecordingHost::Instance().Clear();
        g_pfnLog.store(RecordingHost::Instance().Callbacks()->pfnLog);
        g_pfnTrace.store(RecordingHost::Instance().Callbacks()->pfnTrace);
        g_pfnDeliver.store(RecordingHost::Instance().Callbacks()->pfnDeliver);
        CAccessOrvoImplProbe::SetTransName(m_impl, kTransName);
        CAccessOrvoImplProbe::SetConfig(m_impl, &m_config);
        CAccessOrvoImplProbe::SetPushConnection(m_impl, &m_push);
        m_pRecordNoMsg = NewHeldMessage();
        CAccessOrvoImplProbe::SetRecordNoMsg(m_impl, m_pRecordNoMsg);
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
        r7sdk::IR7Message*& pLogin = CAccessOrvoImplProbe::LoginMsg(m_impl);
        if (pLogin != nullptr && m_bReleaseLogin) {
            pLogin->Release();
        }
        CAccessOrvoImplProbe::Detach(m_impl);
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

    CAccessOrvoImpl m_impl;
    CFakeConfig m_config;
    ::testing::NiceMock<CMockR7Connection> m_push;
    r7sdk::IR7Message* m_pRecordNoMsg = nullptr;
    int m_sendResult = 11;
    bool m_bReleaseLogin = true;
    std::mutex m_sentMutex;
    std::vector<Unpacked> m_sent;
    std::vector<int> m_sentFlags;
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_MESSAGING_OPERATION_FIXTURE_H
