// The connection event sinks: their log lines, the reconnect request of a
// close, the hand-over of arriving messages, and their inert reference counts.
#include "core/OrvoCallback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/MessageTrace.h"
#include "support/ThreadPool.h"
#include "tests/support/ImplProbe.h"
#include "tests/support/WorkObjectFixture.h"

namespace orvo_test {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using Probe = CAccessOrvoImplProbe;

class OrvoCallbackTest : public WorkObjectTest {
protected:
    void SetUp() override {
        WorkObjectTest::SetUp();
        ASSERT_EQ(InitDefault(), 0);
        host().Clear();
    }
    COrvoCallback& sink(int i) { return *Probe::Callback(*impl, i); }
};

struct CloseCase {
    int index;
    const char* first;
    const char* second;
};

class OnCloseTest : public OrvoCallbackTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(OnCloseTest, LogsTwoLinesAndRequestsItsOwnReconnect) {
    const CloseCase& c = GetParam();
    sink(c.index).OnClose(0);
    EXPECT_THAT(LoggedLines(), ElementsAre(Pair(2, c.first), Pair(2, c.second)));
    EXPECT_TRUE(Probe::ReconnectRequested(*impl, c.index));
    EXPECT_FALSE(Probe::ReconnectRequested(*impl, 1 - c.index));
}

INSTANTIATE_TEST_SUITE_P(Connections, OnCloseTest,
                         ::testing::Values(CloseCase{0, "主推连接,COrvoCallback::OnClose", "主推连接,与ZT连接被关闭"},
                                           CloseCase{1, "轮询连接,COrvoCallback::OnClose", "轮询连接,与ZT连接被关闭"}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                             return std::string(info.param.index == 0 ? "Push" : "Poll");
                         });

TEST_F(OrvoCallbackTest, CloseOnASinkWithAnUnknownIndexDoesNothing) {
    COrvoCallback stray(2, impl.get());
    stray.OnClose(0);
    COrvoCallback negative(-1, impl.get());
    negative.OnClose(0);
    EXPECT_TRUE(host().Logs().empty());
    EXPECT_FALSE(Probe::ReconnectRequested(*impl, 0));
    EXPECT_FALSE(Probe::ReconnectRequested(*impl, 1));
}

TEST_F(OrvoCallbackTest, ConnectionEventsLogAtDetailLevel) {
    sink(0).OnConnect(1);
    sink(1).OnSafeConnect(2);
    sink(0).OnOtherEvent(1, 2, 3, 4);
    EXPECT_THAT(LoggedLines(),
                ElementsAre(Pair(1, "COrvoCallback::OnConnect"), Pair(1, "COrvoCallback::OnSafeConnect")));
}

TEST_F(OrvoCallbackTest, OnRegisterWritesOneStandardOutputLineEachTime) {
    ::testing::internal::CaptureStdout();
    sink(0).OnRegister(0);
    const std::string once = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(once, "COrvoCallback::OnRegister\n");
    ::testing::internal::CaptureStdout();
    sink(1).OnRegister(0);
    sink(1).OnRegister(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "COrvoCallback::OnRegister\nCOrvoCallback::OnRegister\n");
    EXPECT_EQ(host().CountLogs("COrvoCallback::OnRegister", 1), 3u);
}

TEST_F(OrvoCallbackTest, OnReceivedDeliversTheBytesAsTheyCame) {
    const std::string bytes("a\0b\xff", 4);
    sink(0).OnReceived(7, 8, bytes.data(), static_cast<int>(bytes.size()));
    sink(1).OnReceived(0, 0, bytes.data(), 0);
    const std::vector<Captured> delivered = host().Delivered();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].bytes, bytes);
    EXPECT_EQ(delivered[1].bytes, "");
    EXPECT_TRUE(host().Logs().empty());
}

TEST_F(OrvoCallbackTest, WithoutATracePoolTheMessageIsStillDelivered) {
    {
        std::lock_guard<std::mutex> lock(g_threadPoolMutex);
        ASSERT_EQ(g_pThreadPool, nullptr);
    }
    sink(0).OnReceived(0, 0, "abc", 3);
    ASSERT_EQ(host().Delivered().size(), 1u);
    EXPECT_TRUE(host().Traces().empty());
}

TEST_F(OrvoCallbackTest, TraceIsQueuedBeforeTheHostGetsTheMessage) {
    auto pool = std::make_shared<ThreadPool>(1);
    {
        std::lock_guard<std::mutex> lock(g_threadPoolMutex);
        g_pThreadPool = pool;
    }
    // Draining the one-worker pool from inside the deliver call runs every
    // trace queued so far: the message's own trace must be among them.
    size_t tracesAtDeliver = 0;
    host().SetDeliverHook([&](const void*, int) {
        pool->Stop(true);
        tracesAtDeliver = host().Traces().size();
    });
    sink(1).OnReceived(0, 0, "abc", 3);
    {
        std::lock_guard<std::mutex> lock(g_threadPoolMutex);
        g_pThreadPool.reset();
    }
    EXPECT_EQ(tracesAtDeliver, 1u);
    EXPECT_EQ(host().Delivered().size(), 1u);
}

TEST_F(OrvoCallbackTest, ReferenceOperationsCountNothing) {
    COrvoCallback& s = sink(0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.AddRef(), 0);
        EXPECT_EQ(s.Release(), 0);
        EXPECT_EQ(s.Release(), 0);
        EXPECT_EQ(s.QueryInterface(1, 2), 0);
    }
    s.OnConnect(0);  // still alive
    EXPECT_EQ(host().CountLogs("COrvoCallback::OnConnect"), 1u);
}

}  // namespace
}  // namespace orvo_test
