// Doubles of the SDK objects for the work object's tests, and a factory table
// that hands them out in order (or gives null at a chosen call).
//
// FakeR7Config is a real in-memory store that records every write in order;
// MockR7Connection is a GoogleMock double with working reference counting
// and defaults of a healthy connection (connects, registered status).
#ifndef ORVO_TESTS_CORE_SDK_DOUBLES_H
#define ORVO_TESTS_CORE_SDK_DOUBLES_H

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

namespace orvo_test {

struct ConfigWrite {
    std::string section;
    std::string key;
    std::string value;  // integers as their decimal text, prefixed with "int:"
    bool operator==(const ConfigWrite& o) const { return section == o.section && key == o.key && value == o.value; }
};

inline std::ostream& operator<<(std::ostream& os, const ConfigWrite& w) {
    return os << "[" << w.section << "] " << w.key << "=" << w.value;
}

class FakeR7Config : public r7sdk::IR7Config {
public:
    int QueryInterface(std::uintptr_t, std::uintptr_t) override { return 0; }
    int AddRef() override { return ++refs; }
    int Release() override { return --refs; }
    int FirstOperation(std::uintptr_t) override { return 0; }
    int SecondOperation(std::uintptr_t) override { return 0; }

    const char* GetString(const char* section, const char* entry, const char* defaultValue) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(Key(section, entry));
        if (it == m_entries.end()) {
            return defaultValue;
        }
        // Texts handed out stay valid for the store's life.
        m_handedOut.push_back(it->second);
        return m_handedOut.back().c_str();
    }
    int GetInt(const char* section, const char* entry, int defaultValue) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(Key(section, entry));
        return it == m_entries.end() ? defaultValue : std::atoi(it->second.c_str());
    }
    int SetString(const char* section, const char* entry, const char* value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries[Key(section, entry)] = value;
        m_writes.push_back(ConfigWrite{section, entry, value});
        return 0;
    }
    int SetInt(const char* section, const char* entry, int value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries[Key(section, entry)] = std::to_string(value);
        m_writes.push_back(ConfigWrite{section, entry, "int:" + std::to_string(value)});
        return 0;
    }

    bool Has(const std::string& section, const std::string& entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.count(Key(section.c_str(), entry.c_str())) > 0;
    }
    std::string Value(const std::string& section, const std::string& entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(Key(section.c_str(), entry.c_str()));
        return it == m_entries.end() ? std::string("<absent>") : it->second;
    }
    std::vector<ConfigWrite> Writes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }
    void ClearWrites() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writes.clear();
    }

    std::atomic<int> refs{0};

private:
    static std::pair<std::string, std::string> Key(const char* s, const char* e) { return {s, e}; }
    std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, std::string> m_entries;
    std::vector<ConfigWrite> m_writes;
    std::list<std::string> m_handedOut;
};

class MockR7Connection : public r7sdk::IR7Connection {
public:
    MockR7Connection() {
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

    FakeR7Config config;
    ::testing::NiceMock<MockR7Connection> connection[2];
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

#endif  // ORVO_TESTS_CORE_SDK_DOUBLES_H
