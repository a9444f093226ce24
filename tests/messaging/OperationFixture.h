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
#include "tests/support/PackedMessage.h"
#include "tests/support/WiredWorkObjectTest.h"

namespace orvo_test {

// Returns a message with one reference taken here, which the caller must give back with Release. A
// null from the factory is passed on, so callers check before they release.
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
        // The object gets the pointer while the fixture keeps it too, for the Release in TearDown.
        CAccessOrvoImplProbe::SetRecordNoMsg(m_obj, m_pRecordNoMsg);
        ON_CALL(m_push, GetStatus()).WillByDefault(::testing::Return(r7sdk::kStatusRegistered | 0x01));
        ON_CALL(m_push, GetErrorMsg(::testing::_)).WillByDefault(::testing::Return("why"));
        // The lambda captures this, so m_sendResult is read at each send and a test can change it
        // after SetUp. An EXPECT_CALL with its own action overrides this default.
        ON_CALL(m_push, Send(::testing::_, ::testing::_, ::testing::_))
            .WillByDefault([this](const void* p, int n, int flags) {
                // One lock covers both pushes, so entry i of m_sent and entry i of m_sentFlags
                // belong to the same send.
                std::lock_guard<std::mutex> lock(m_sentMutex);
                m_sent.push_back(DecodePacked(p, n));
                m_sentFlags.push_back(flags);
                return m_sendResult;
            });
    }
    // The login message is released before the base teardown, and the no-record message only after
    // it, since m_obj was given that pointer in SetUp.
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

    // The copy is made under the lock, so a caller can walk it while another thread still sends.
    std::vector<DecodedMessage> Sent() {
        std::lock_guard<std::mutex> lock(m_sentMutex);
        return m_sent;
    }
    std::vector<int> SentFlags() {
        std::lock_guard<std::mutex> lock(m_sentMutex);
        return m_sentFlags;
    }

    r7sdk::IR7Message* m_pRecordNoMsg = nullptr;
    int m_sendResult = 11;
    // A test clears this when the login message must not be released by TearDown.
    bool m_bReleaseLogin = true;
    std::mutex m_sentMutex;
    std::vector<DecodedMessage> m_sent;
    std::vector<int> m_sentFlags;
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_MESSAGING_OPERATION_FIXTURE_H
