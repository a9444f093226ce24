// SendESBMsg, RecvESBMsg and GetFunction over a scripted connection.
#include "messaging/EsbMessaging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AccessManagerInterface.h"
#include "core/AccessOrvoImpl.h"
#include "messaging/SendSpeedLimiter.h"
#include "support/HostCalls.h"
#include "support/MessageTrace.h"
#include "support/RecordingHost.h"
#include "support/ThreadPool.h"
#include "tests/support/MockR7Connection.h"

namespace {

using orvo_test::CMockR7Connection;
using orvo_test::RecordingHost;
using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;
using namespace std::chrono_literals;

// The trace worker decodes with a real message object when one exists; what
// these tests look at is that a trace reaches the host, in the right form.
class EsbMessagingTest : public ::testing::Test {
protected:
    // The recorder, the two callback pointers and the pool are process-wide, so each test sets
    // them afresh before it touches the send and receive code.
    void SetUp() override {
        RecordingHost::Instance().Clear();
        g_pfnLog.store(RecordingHost::Instance().Callbacks()->pfnLog);
        g_pfnTrace.store(RecordingHost::Instance().Callbacks()->pfnTrace);
        std::lock_guard<std::mutex> lock(g_threadPoolMutex);
        // One worker runs the posted traces one at a time. The fixture keeps a second reference in
        // m_pool, so the pool outlives the reset of the global pointer and can still be stopped by
        // hand.
        g_pThreadPool = std::make_shared<ThreadPool>(1);
        m_pool = g_pThreadPool;
        ON_CALL(m_conn, GetErrorMsg(_)).WillByDefault(Return("boom"));
    }
    // The lock covers just the reset of the global pointer; the wait inside Stop happens after it
    // is released, so no thread that needs the mutex is held up by the join. After Drain m_pool is
    // already null and the stop is skipped.
    void TearDown() override {
        {
            std::lock_guard<std::mutex> lock(g_threadPoolMutex);
            g_pThreadPool.reset();
        }
        if (m_pool) {
            m_pool->Stop(true);
        }
        // The limiter is global too, and the quota of one send per slice that a test below sets
        // would otherwise slow the tests after it.
        g_sendSpeedLimiter.SetSpeed(0, 20);
    }

    // Stops the pool with waiting: every trace posted so far has run.
    void Drain() {
        {
            std::lock_guard<std::mutex> lock(g_threadPoolMutex);
            g_pThreadPool.reset();
        }
        // Call this at most once per test: it clears m_pool, and a second call would go through a
        // null pointer. Afterwards the global pool is gone as well, so later sends have nowhere to
        // post a trace. Counts of logs and traces are read after it because the worker can add no
        // more by then.
        m_pool->Stop(true);
        m_pool.reset();
    }

    NiceMock<CMockR7Connection> m_conn;
    std::shared_ptr<ThreadPool> m_pool;
};

TEST_F(EsbMessagingTest, SendRejectsBadArguments) {
    const char data[] = "abc";
    struct {
        r7sdk::IR7Connection* conn;
        const void* data;
        int len;
    } cases[] = {{nullptr, data, 3}, {&m_conn, nullptr, 3}, {&m_conn, data, 0}, {&m_conn, data, -1}};
    // The explicit zero matters, since a NiceMock would let an unexpected Send pass in silence.
    EXPECT_CALL(m_conn, Send(_, _, _)).Times(0);
    for (const auto& c : cases) {
        EXPECT_EQ(SendESBMsg(c.conn, c.data, c.len, 1, 1), -1);
    }
    Drain();
    // All four rows log the same opening text, matched up to the pointer value, which changes from
    // run to run. Just the last row has a length of -1, hence 4 and 1.
    EXPECT_EQ(RecordingHost::Instance().CountLogs("发送ESB消息，输入参数错误！pConnection[0x", LOG_LEVEL_ERROR), 4u);
    EXPECT_EQ(RecordingHost::Instance().CountLogs("iLen[-1].", LOG_LEVEL_ERROR), 1u);
    EXPECT_TRUE(RecordingHost::Instance().Traces().empty());
}

TEST_F(EsbMessagingTest, SendPassesTheSdkResultAndFlags) {
    const char data[] = "packed";
    // The fourth argument of SendESBMsg arrives as the third of Send: 0 in the first call, 1 in
    // the second. The fifth, 0 and then 2, is not handed to the connection.
    EXPECT_CALL(m_conn, Send(data, 6, 0)).WillOnce(Return(17));
    EXPECT_EQ(SendESBMsg(&m_conn, data, 6, 0, 0), 17);
    EXPECT_CALL(m_conn, Send(data, 6, 1)).WillOnce(Return(18));
    EXPECT_EQ(SendESBMsg(&m_conn, data, 6, 1, 2), 18);
    Drain();
    EXPECT_TRUE(RecordingHost::Instance().Logs().empty());
    EXPECT_EQ(RecordingHost::Instance().Traces().size(), 2u);
}

TEST_F(EsbMessagingTest, FailedSendIsLoggedReturnedAndStillTraced) {
    const char data[] = "packed";
    // Zero counts as a failure just like a negative result. Each value must come back unchanged
    // and be the one whose error text is looked up.
    for (int result : {0, -5}) {
        EXPECT_CALL(m_conn, Send(_, _, _)).WillOnce(Return(result));
        EXPECT_CALL(m_conn, GetErrorMsg(result)).WillOnce(Return("no route"));
        EXPECT_EQ(SendESBMsg(&m_conn, data, 6, 1, 0), result);
    }
    Drain();
    EXPECT_EQ(RecordingHost::Instance().CountLogs("发送数据错误，错误号：0，错误信息：no route。", LOG_LEVEL_ERROR),
              1u);
    EXPECT_EQ(RecordingHost::Instance().CountLogs("发送数据错误，错误号：-5，错误信息：no route。", LOG_LEVEL_ERROR),
              1u);
    EXPECT_EQ(RecordingHost::Instance().Traces().size(), 2u);
}

TEST_F(EsbMessagingTest, TraceIsQueuedBeforeTheSdkSends) {
    const char data[] = "packed";
    bool tracedBeforeSend = false;
    EXPECT_CALL(m_conn, Send(_, _, _)).WillOnce([&](const void*, int, int) {
        // The trace runs on the worker while the send is still in the SDK.
        tracedBeforeSend = RecordingHost::Instance().WaitForTraces(1, 5s);
        return 1;
    });
    EXPECT_EQ(SendESBMsg(&m_conn, data, 6, 1, 0), 1);
    EXPECT_TRUE(tracedBeforeSend);
}

TEST_F(EsbMessagingTest, TraceIsACopyMadeOnTheCallersThread) {
    char data[] = "original";
    EXPECT_CALL(m_conn, Send(_, _, _)).WillOnce(Return(1));
    RecordingHost::Instance().SetTraceDelay(20ms);
    SendESBMsg(&m_conn, data, 8, 1, 0);
    // The buffer changes as soon as the send has returned. A trace that still pointed at it could
    // read "Xriginal" instead of the text that was sent.
    data[0] = 'X';
    Drain();
    auto traces = RecordingHost::Instance().Traces();
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].thread, std::this_thread::get_id());
    // These bytes are no packed message, so they come back raw.
    EXPECT_EQ(traces[0].bytes, "original");
}

TEST_F(EsbMessagingTest, OnlyLimitOneWaitsOnTheLimiter) {
    // One send per 1000 ms slice. A second throttled send sleeps inside the
    // limiter, holding its mutex; sends with any other limit must pass it
    // meanwhile, so the order of the SDK's sends shows who waited.
    g_sendSpeedLimiter.SetSpeed(1, 1);
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<int> order;
    ON_CALL(m_conn, Send(_, _, _)).WillByDefault([&](const void* p, int, int) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Each payload is a single character, so its first byte identifies the send. The lock
            // is needed because the throttled thread and the test's own thread both end up here.
            order.push_back(*static_cast<const char*>(p));
        }
        cond.notify_all();
        return 1;
    });
    std::thread throttled([&] {
        SendESBMsg(&m_conn, "A", 1, 1, 1);  // opens the slice
        SendESBMsg(&m_conn, "B", 1, 1, 1);  // finds the quota spent
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Until A is recorded the slice may not be open, and the unthrottled sends could overtake
        // it and spoil the expected order.
        ASSERT_TRUE(cond.wait_for(lock, 5s, [&] { return !order.empty(); }));
    }
    SendESBMsg(&m_conn, "0", 1, 1, 0);
    SendESBMsg(&m_conn, "2", 1, 1, 2);
    SendESBMsg(&m_conn, "-", 1, 1, -1);
    throttled.join();
    // B comes last because it sleeps out the rest of the slice while the other three pass. This
    // relies on those three finishing well within 1000 ms of A.
    EXPECT_EQ(order, (std::vector<int>{'A', '0', '2', '-', 'B'}));
}

TEST_F(EsbMessagingTest, ReceiveRejectsANullConnection) {
    void* p = nullptr;
    int n = 0;
    // The log is the only other effect checked here, as there is no connection that could be asked
    // for an error text.
    EXPECT_EQ(RecvESBMsg(nullptr, 3, &p, &n, 5000, 0), -1);
    Drain();
    EXPECT_EQ(RecordingHost::Instance().CountLogs("接收ESB消息响应，输入参数错误！", LOG_LEVEL_ERROR), 1u);
}

TEST_F(EsbMessagingTest, ReceivedAnswerIsTraced) {
    static char answer[] = "answer-bytes";
    // SetArgPointee counts arguments from zero, so 1 is the answer pointer and 2 its length, 12
    // for "answer-bytes". A return of 0 means success.
    EXPECT_CALL(m_conn, Receive(9, _, _, 5000, 0))
        .WillOnce(DoAll(SetArgPointee<1>(static_cast<void*>(answer)), SetArgPointee<2>(12), Return(0)));
    void* p = nullptr;
    int n = 0;
    EXPECT_EQ(RecvESBMsg(&m_conn, 9, &p, &n, 5000, 0), 0);
    // The caller gets the connection's own pointer, not a copy.
    EXPECT_EQ(p, answer);
    EXPECT_EQ(n, 12);
    Drain();
    EXPECT_TRUE(RecordingHost::Instance().Logs().empty());
    EXPECT_EQ(RecordingHost::Instance().Traces().size(), 1u);
}

// This differs from a failed send, which is traced all the same: there the bytes exist before the
// call, here no answer has arrived.
TEST_F(EsbMessagingTest, FailedReceiveIsLoggedAndNotTraced) {
    EXPECT_CALL(m_conn, Receive(_, _, _, _, _)).WillOnce(Return(-4));
    EXPECT_CALL(m_conn, GetErrorMsg(-4)).WillOnce(Return("timeout"));
    void* p = nullptr;
    int n = 0;
    EXPECT_EQ(RecvESBMsg(&m_conn, 9, &p, &n, 10, 0), -4);
    Drain();
    EXPECT_EQ(RecordingHost::Instance().CountLogs("接收数据错误，错误号：-4，错误信息：timeout。", LOG_LEVEL_ERROR),
              1u);
    EXPECT_TRUE(RecordingHost::Instance().Traces().empty());
}

TEST_F(EsbMessagingTest, WithoutAPoolNothingIsTracedAndMessagesStillFlow) {
    // Draining first leaves the global pool pointer empty for the calls below. Both must cope with
    // that and still return the connection's results, 5 for the send and 0 for the receive.
    Drain();
    const char data[] = "packed";
    EXPECT_CALL(m_conn, Send(_, _, _)).WillOnce(Return(5));
    EXPECT_EQ(SendESBMsg(&m_conn, data, 6, 1, 0), 5);
    static char answer[] = "a";
    EXPECT_CALL(m_conn, Receive(_, _, _, _, _))
        .WillOnce(DoAll(SetArgPointee<1>(static_cast<void*>(answer)), SetArgPointee<2>(1), Return(0)));
    void* p = nullptr;
    int n = 0;
    EXPECT_EQ(RecvESBMsg(&m_conn, 5, &p, &n, 10, 0), 0);
    EXPECT_TRUE(RecordingHost::Instance().Traces().empty());
}

// An exception from the connection becomes -1, the same value as for bad arguments, so a caller
// cannot tell the two apart by the result.
TEST_F(EsbMessagingTest, NothingRaisedInsideReachesTheHost) {
    EXPECT_CALL(m_conn, Send(_, _, _)).WillOnce([](const void*, int, int) -> int { throw std::bad_alloc(); });
    EXPECT_CALL(m_conn, Receive(_, _, _, _, _)).WillOnce([](int, void**, int*, int, int) -> int {
        throw std::runtime_error("sdk");
    });
    void* p = nullptr;
    int n = 0;
    EXPECT_EQ(SendESBMsg(&m_conn, "x", 1, 1, 0), -1);
    EXPECT_EQ(RecvESBMsg(&m_conn, 1, &p, &n, 10, 0), -1);
}

TEST(GetFunction, HandsOutSendAndReceiveOnly) {
    CAccessOrvoImpl impl;
    // The cast back to the function type must match the signature of SendESBMsg exactly, or the
    // comparison does not compile. No Init is needed before asking.
    EXPECT_EQ(reinterpret_cast<PFN_SEND_ESB_MSG>(impl.GetFunction(0)), &SendESBMsg);
    EXPECT_EQ(reinterpret_cast<PFN_RECV_ESB_MSG>(impl.GetFunction(1)), &RecvESBMsg);
    // The values -1 and 2 sit directly beside the valid indices 0 and 1.
    for (int index : {-1, 2, 100}) {
        EXPECT_EQ(impl.GetFunction(index), nullptr) << index;
    }
}

}  // namespace
