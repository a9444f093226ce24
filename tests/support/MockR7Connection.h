// The SDK's connection as a GoogleMock double, with working reference
// counting and the defaults of a healthy connection (connects, registered
// status, an address, an error text); a test sets only what it looks at.
#ifndef ORVO_TESTS_SUPPORT_MOCK_R7_CONNECTION_H
#define ORVO_TESTS_SUPPORT_MOCK_R7_CONNECTION_H

#include <gmock/gmock.h>

#include <atomic>
#include <cstdint>

#include "r7sdk.h"

namespace orvo_test {

class CMockR7Connection : public r7sdk::IR7Connection {
public:
    CMockR7Connection() {
        using ::testing::_;
        using ::testing::Invoke;
        using ::testing::Return;
        ON_CALL(*this, Connect(_)).WillByDefault(Return(0));
        ON_CALL(*this, GetStatus()).WillByDefault(Return(r7sdk::kStatusRegistered));
        ON_CALL(*this, GetServerAddress(_)).WillByDefault(Invoke([](int* pPort) {
            *pPort = 9000;
            return "127.0.0.1";
        }));
        ON_CALL(*this, GetErrorMsg(_)).WillByDefault(Return("boom"));
        ON_CALL(*this, SetCallback(_)).WillByDefault(Invoke([this](r7sdk::IR7Callback* p) {
            callback = p;
            return 0;
        }));
        // Catch-alls, so a test's own expectation of a later call overrides
        // the default only where it matches.
        EXPECT_CALL(*this, Connect(_)).Times(::testing::AnyNumber());
        EXPECT_CALL(*this, Disconnect(_, _)).Times(::testing::AnyNumber());
        EXPECT_CALL(*this, GetStatus()).Times(::testing::AnyNumber());
    }

    int QueryInterface(std::uintptr_t, std::uintptr_t) override { return 0; }
    int AddRef() override { return ++refs; }
    int Release() override { return --refs; }
    MOCK_METHOD(int, SetCallback, (r7sdk::IR7Callback*), (override));
    MOCK_METHOD(int, Connect, (int), (override));
    MOCK_METHOD(int, Disconnect, (int, int), (override));
    MOCK_METHOD(int, Send, (const void*, int, int), (override));
    MOCK_METHOD(int, Receive, (int, void**, int*, int, int), (override));
    MOCK_METHOD(const char*, GetServerAddress, (int*), (override));
    MOCK_METHOD(int, GetStatus, (), (override));
    MOCK_METHOD(const char*, GetErrorMsg, (int), (override));

    std::atomic<int> refs{0};
    std::atomic<r7sdk::IR7Callback*> callback{nullptr};
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_MOCK_R7_CONNECTION_H
