// What the host does with delivered messages, against a scripted manager and
// messages: each kind goes to its manager operation, on the host's worker.
#include "tools/host/DeliveryDispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "tests/support/EmptyR7Message.h"
#include "tools/host/Console.h"

namespace {

using namespace orvo_host;
using ::testing::_;
using ::testing::Return;

// A message that holds a function and a body; the packed form is
// "function|body".
class FakeMessage : public orvo_test::CEmptyR7Message {
public:
    int AddRef() override { return ++m_refs; }
    // The last release counts the object and then deletes it. The result is kept in a local
    // because m_refs no longer exists after the delete.
    int Release() override {
        int n = --m_refs;
        if (n == 0) {
            ++s_released;
            delete this;
        }
        return n;
    }
    int SetFunction(const char* f) override {
        m_fn = f;
        return 0;
    }
    const char* GetFunction() override { return m_fn.c_str(); }
    // Only the bytes and their length are kept; the other three arguments are ignored.
    int SetBody(const void* d, int n, int, int, int) override {
        m_body.assign(static_cast<const char*>(d), static_cast<size_t>(n));
        return 0;
    }
    // An empty body gives null with length 0. Otherwise the pointer goes into m_body and holds
    // only until the body changes or the message is deleted.
    const char* GetBody(int* pLen) override {
        *pLen = static_cast<int>(m_body.size());
        return m_body.empty() ? nullptr : m_body.data();
    }
    const char* GetService() override { return "svc"; }
    // Splits at the first bar, so the body may contain more of them: "101|[1]" gives function 101
    // and body [1]. Without a bar it returns -1 and leaves both fields as they were.
    int SetBuffer(const void* d, int n) override {
        std::string packed(static_cast<const char*>(d), static_cast<size_t>(n));
        size_t bar = packed.find('|');
        if (bar == std::string::npos) return -1;
        m_fn = packed.substr(0, bar);
        m_body = packed.substr(bar + 1);
        return 0;
    }
    void Reset() override {
        m_fn.clear();
        m_body.clear();
    }

    // Both counters are atomic because messages are handled on the dispatcher's worker while the
    // test reads the counters from its own thread.
    static std::atomic<int> s_made;
    static std::atomic<int> s_released;

private:
    // A new message starts with no references, so its user has to call AddRef before Release. A
    // Release alone would take the count to -1 and delete nothing, and the released total would
    // fall short of the made total.
    int m_refs = 0;
    std::string m_fn;
    std::string m_body;
};

std::atomic<int> FakeMessage::s_made{0};
std::atomic<int> FakeMessage::s_released{0};

// Stands in for the plug-in's message factory. The arguments are ignored; a test compares s_made
// with s_released to find messages that were not released.
r7sdk::IR7Message* NewFakeMessage(int, const char*, int) {
    ++FakeMessage::s_made;
    return new FakeMessage();
}

// The manager the dispatcher talks to. Most operations are scripted by each test, while unpacking
// and reading the function do real work on the fake message so that the dispatcher has something
// to choose by.
class MockManager : public CAccessManagerInterface {
public:
    MOCK_METHOD(int, Init, (const char*, const tagAccessCmd*, const tagHostCallbacks*), (override));
    MOCK_METHOD(void, Uninit, (), (override));
    MOCK_METHOD(int, Start, (CHostInterface*), (override));
    MOCK_METHOD(void, Stop, (), (override));
    MOCK_METHOD(bool, CheckOnline, (r7sdk::IR7Message*), (override));
    MOCK_METHOD(CConfigInterface*, GetConfig, (), (override));
    MOCK_METHOD(r7sdk::IR7Connection*, GetConnection, (int), (override));
    MOCK_METHOD(void*, GetFunction, (int), (override));
    MOCK_METHOD(int, RecordProcessedNo, (int, const char*, const char*, int), (override));
    MOCK_METHOD(void, SendLoginCommand, (const tagAccessCmd*, int), (override));
    MOCK_METHOD(int, OnRecordProcessedNoAns, (r7sdk::IR7Message*), (override));
    // Unpacking and reading the function behave as the plug-in's do.
    int UnpackMessage(r7sdk::IR7Message* pMsg, const void* lpData, int iLen) override {
        // Remembers the calling thread, so a test can check that unpacking did not happen on the
        // thread that delivered.
        m_unpackThread = std::this_thread::get_id();
        // Clearing first means that a buffer that fails to unpack leaves an empty message and not
        // the content of an earlier one.
        pMsg->Reset();
        return pMsg->SetBuffer(lpData, iLen);
    }
    const char* GetMessageFunction(r7sdk::IR7Message* pMsg) override { return pMsg->GetFunction(); }

    std::thread::id m_unpackThread;
};

// Lines are printed from the worker as well as the test thread, so m_mutex guards m_lines wherever
// either may touch it. Dispatchers are locals of the test bodies and so are destroyed before
// TearDown removes the writer.
class HostDeliveryDispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        CConsole::Instance().SetWriter([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        });
        // The counters are static and would otherwise carry over from the previous test.
        FakeMessage::s_made = 0;
        FakeMessage::s_released = 0;
    }
    void TearDown() override { CConsole::Instance().SetWriter(nullptr); }
    // Callers pass temporary strings that are gone once this returns. The dispatcher handles
    // messages later on its worker, so it cannot rely on the caller's bytes staying there.
    void Deliver(CDeliveryDispatcher& d, const std::string& packed) {
        d.OnDelivered(packed.data(), static_cast<int>(packed.size()));
    }
    // Looks for a fragment within any line printed so far. It takes m_mutex, so a test that
    // already holds that mutex must not call it.
    bool Printed(const std::string& fragment) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& l : m_lines) {
            if (l.find(fragment) != std::string::npos) return true;
        }
        return false;
    }

    MockManager m_manager;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    // The longest a test waits for the worker, not a fixed delay.
    const std::chrono::milliseconds kWait{5000};
};

TEST_F(HostDeliveryDispatcher, EachKindOfMessageGoesToItsOperationOnTheWorker) {
    EXPECT_CALL(m_manager, OnRecordProcessedNoAns(_)).WillOnce(Return(2));
    // The answers are given in call order: true for the first online check below, false for the
    // second. The expected list {true, false} therefore also shows that messages are handled in
    // the order they arrive.
    EXPECT_CALL(m_manager, CheckOnline(_)).WillOnce(Return(true)).WillOnce(Return(false));
    CDeliveryDispatcher d(&m_manager, &NewFakeMessage);
    d.Start();
    Deliver(d, R"(101|[{"init_date":20270101,"refbusi_code":"0001","password_new":"","hwnd":0}])");
    // The two entries in the body are one message and lead to one call of the manager, whose
    // scripted result 2 is what gets recorded.
    Deliver(d, R"(315014|[{"a":1},{"a":2}])");
    Deliver(d, std::string(kOnlineCheckFunction) + R"(|{"trans_status":"1"})");
    Deliver(d, std::string(kOnlineCheckFunction) + R"(|{})");
    Deliver(d, R"(999|{"x":1})");
    // There is no bar, so SetBuffer returns -1 and the message counts as an unpack failure.
    Deliver(d, "no separator");
    // All six deliveries count, handled or not: one sign command, one record answer, two online
    // checks, one unknown function and one that does not unpack.
    ASSERT_TRUE(d.WaitFor([](const tagDeliveryCounts& c) { return c.iDelivered == 6; }, kWait));
    tagDeliveryCounts c = d.Counts();
    EXPECT_EQ(c.signCodes, std::vector<std::string>{"0001"});
    EXPECT_EQ(c.recordAnswers, std::vector<int>{2});
    EXPECT_EQ(c.onlineChecks, (std::vector<bool>{true, false}));
    EXPECT_EQ(c.iOther, 1);
    EXPECT_EQ(c.iUnpackFailures, 1);
    EXPECT_NE(m_manager.m_unpackThread, std::this_thread::get_id());
    EXPECT_TRUE(Printed("sign command delivered (sign-in)"));
    EXPECT_TRUE(Printed("function [999]"));
    EXPECT_TRUE(Printed("does not unpack"));
    // Closing before the counters are compared lets the worker finish, so no message is still held
    // when the released total is read.
    d.Close();
    // Every message the host made is released again.
    EXPECT_EQ(FakeMessage::s_made.load(), 6);
    EXPECT_EQ(FakeMessage::s_released.load(), 6);
}

TEST_F(HostDeliveryDispatcher, TheNamedRecordFunctionIsARecordAnswerToo) {
    // A negative result is recorded like any other and does not turn the message into an unpack
    // failure.
    EXPECT_CALL(m_manager, OnRecordProcessedNoAns(_)).WillOnce(Return(-1));
    CDeliveryDispatcher d(&m_manager, &NewFakeMessage);
    d.Start();
    // The function is a name here and not 315014, yet it has to reach the same manager operation.
    Deliver(d, "dqs.putItcuntbptransparam|[]");
    ASSERT_TRUE(d.WaitFor([](const tagDeliveryCounts& c) { return c.recordAnswers.size() == 1; }, kWait));
    EXPECT_EQ(d.Counts().recordAnswers[0], -1);
}

TEST_F(HostDeliveryDispatcher, APasswordInASignCommandIsNotShown) {
    CDeliveryDispatcher d(&m_manager, &NewFakeMessage);
    d.Start();
    Deliver(d, R"(101|[{"init_date":1,"refbusi_code":"0003","password_new":"n3w-secret","hwnd":0}])");
    ASSERT_TRUE(d.WaitFor([](const tagDeliveryCounts& c) { return c.signCodes.size() == 1; }, kWait));
    EXPECT_TRUE(Printed("password change"));
    // The lock is held for the whole loop, which is why Printed is called before it: std::mutex
    // cannot be locked twice by the same thread.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& l : m_lines) EXPECT_EQ(l.find("n3w-secret"), std::string::npos) << l;
}

TEST_F(HostDeliveryDispatcher, AfterCloseTheManagerIsLeftAloneAndMessagesAreDropped) {
    // Once Close has returned, the manager may be on its way down, so even one call would be an
    // error.
    EXPECT_CALL(m_manager, CheckOnline(_)).Times(0);
    CDeliveryDispatcher d(&m_manager, &NewFakeMessage);
    d.Start();
    d.Close();
    Deliver(d, std::string(kOnlineCheckFunction) + "|{}");
    EXPECT_EQ(d.Counts().iDelivered, 0);
    EXPECT_TRUE(Printed("after the host stopped handling messages; dropped"));
    // The message is dropped before a message object is made for it, so nothing has to be released
    // either.
    EXPECT_EQ(FakeMessage::s_made.load(), 0);
    d.Close();  // twice is harmless
}

TEST_F(HostDeliveryDispatcher, CloseHandlesWhatWasAlreadyQueued) {
    EXPECT_CALL(m_manager, OnRecordProcessedNoAns(_)).Times(3).WillRepeatedly(Return(1));
    CDeliveryDispatcher d(&m_manager, &NewFakeMessage);
    // Delivered before Start, so all three have to wait in the queue until there is a worker.
    Deliver(d, "315014|[1]");
    Deliver(d, "315014|[1]");
    Deliver(d, "315014|[1]");
    d.Start();
    // Close returns only after the queue has been worked off. That is why the count can be checked
    // next without a WaitFor.
    d.Close();
    EXPECT_EQ(d.Counts().recordAnswers.size(), 3u);
}

TEST_F(HostDeliveryDispatcher, NoMessageObjectIsCountedAsNotHandled) {
    // A factory that gives null stands for a failed allocation. The delivery still counts as
    // delivered, and it is listed among the unpack failures.
    CDeliveryDispatcher d(&m_manager, [](int, const char*, int) -> r7sdk::IR7Message* { return nullptr; });
    d.Start();
    Deliver(d, "315014|[1]");
    ASSERT_TRUE(d.WaitFor([](const tagDeliveryCounts& c) { return c.iDelivered == 1; }, kWait));
    EXPECT_EQ(d.Counts().iUnpackFailures, 1);
    EXPECT_TRUE(Printed("AccessNewMessage gave no message"));
}

}  // namespace
