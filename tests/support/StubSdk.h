// A factory table that hands out the shared SDK doubles in order (or gives
// null at a chosen call), for the work object's tests.
#ifndef ORVO_TESTS_SUPPORT_STUB_SDK_H
#define ORVO_TESTS_SUPPORT_STUB_SDK_H

#include <gmock/gmock.h>

#include <atomic>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "r7sdk.h"
#include "support/SdkFactory.h"
#include "tests/support/EmptyR7Message.h"
#include "tests/support/FakeR7Config.h"
#include "tests/support/MockR7Connection.h"

namespace orvo_test {

// Only reference counting matters to the lifecycle.
class StubR7Message : public orvo_test::CEmptyR7Message {
public:
    int AddRef() override { return ++refs; }
    int Release() override { return --refs; }

    std::atomic<int> refs{0};
};

// Hands out one config, two connections and two messages, in creation order.
// A call numbered in failConnectionCall / failMessageCall (0-based, counting
// every call) gives null once.
class StubSdk {
public:
    StubSdk() {
        s_current = this;
        m_previous = SetSdkFactory(tagSdkFactory{&NewConfigStub, &NewConnectionStub, &NewMessageStub});
    }
    ~StubSdk() {
        SetSdkFactory(m_previous);
        s_current = nullptr;
    }
    StubSdk(const StubSdk&) = delete;
    StubSdk& operator=(const StubSdk&) = delete;

    CFakeR7Config config;
    ::testing::NiceMock<CMockR7Connection> connection[2];
    StubR7Message message[2];

    int configCalls = 0;
    int connectionCalls = 0;
    int messageCalls = 0;
    int connectionsMade = 0;
    int messagesMade = 0;
    int failConnectionCall = -1;
    int failMessageCall = -1;
    r7sdk::IR7Config* lastConfigGiven = nullptr;

private:
    static r7sdk::IR7Config* NewConfigStub() {
        ++s_current->configCalls;
        return &s_current->config;
    }
    static r7sdk::IR7Connection* NewConnectionStub(r7sdk::IR7Config* pConfig) {
        StubSdk& self = *s_current;
        self.lastConfigGiven = pConfig;
        if (self.connectionCalls++ == self.failConnectionCall || self.connectionsMade >= 2) {
            return nullptr;
        }
        return &self.connection[self.connectionsMade++];
    }
    static r7sdk::IR7Message* NewMessageStub(int, const char*, int) {
        StubSdk& self = *s_current;
        if (self.messageCalls++ == self.failMessageCall || self.messagesMade >= 2) {
            return nullptr;
        }
        return &self.message[self.messagesMade++];
    }

    static inline StubSdk* s_current = nullptr;
    tagSdkFactory m_previous;
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_STUB_SDK_H
