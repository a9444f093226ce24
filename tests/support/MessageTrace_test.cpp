// The trace task on the test's own thread, with a scripted message object:
// the exact lines, the cuts and the raw fall-backs.
#include "support/MessageTrace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/HostCalls.h"
#include "support/RecordingHost.h"
#include "support/SdkFactory.h"
#include "support/ThreadPool.h"
#include "tests/support/MockR7Message.h"

namespace {

using orvo_test::CMockR7Message;
using orvo_test::RecordingHost;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

CMockR7Message* g_pNextMessage = nullptr;

r7sdk::IR7Message* NewScriptedMessage(int, const char*, int) { return g_pNextMessage; }

class TraceTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecordingHost::Instance().Clear();
        g_pfnLog.store(RecordingHost::Instance().Callbacks()->pfnLog);
        g_pfnTrace.store(RecordingHost::Instance().Callbacks()->pfnTrace);
        tagSdkFactory factory = DefaultSdkFactory();
        factory.pfnNewMessage = &NewScriptedMessage;
        m_saved = SetSdkFactory(factory);
        g_pNextMessage = &m_msg;
        ON_CALL(m_msg, SetBuffer(_, _)).WillByDefault(Return(0));
        ON_CALL(m_msg, GetMessageType()).WillByDefault(Return(r7sdk::kMessageTypeBusiness));
        ON_CALL(m_msg, GetFunction()).WillByDefault(Return("315014"));
        ON_CALL(m_msg, GetPartition()).WillByDefault(Return("p1"));
        ON_CALL(m_msg, GetService()).WillByDefault(Return("qvbroker.dqs"));
        ON_CALL(m_msg, GetHeaderInt(r7sdk::kHeaderTagDataId)).WillByDefault(Return(42));
        ON_CALL(m_msg, GetTraceId()).WillByDefault(Return("t-9"));
        ON_CALL(m_msg, GetErrorNo()).WillByDefault(Return(-7));
        ON_CALL(m_msg, GetReturnCode()).WillByDefault(Return(1));
        ON_CALL(m_msg, GetErrorInfo()).WillByDefault(Return("bad"));
        SetBody("{\"a\":1}");
    }
    void TearDown() override {
        SetSdkFactory(m_saved);
        g_pNextMessage = nullptr;
    }

    void SetBody(const std::string& body) {
        m_body = body;
        ON_CALL(m_msg, GetBody(_)).WillByDefault([this](int* pLen) {
            *pLen = static_cast<int>(m_body.size());
            return m_body.data();
        });
    }

    std::string RunTask(const std::string& bytes, bool bSend) {
        TraceLogTask(std::make_shared<tagLogData>(bytes.data(), static_cast<int>(bytes.size()), bSend));
        auto traces = RecordingHost::Instance().Traces();
        EXPECT_EQ(traces.size(), 1u);
        return traces.empty() ? std::string() : traces.back().bytes;
    }

    NiceMock<CMockR7Message> m_msg;
    std::string m_body;
    tagSdkFactory m_saved{};
};

TEST(LogData, CopiesTheBytesAndKeepsTheFlag) {
    char src[] = "abc";
    tagLogData data(src, 3, true);
    src[0] = 'x';
    ASSERT_NE(data.lpData, nullptr);
    EXPECT_EQ(std::string(data.lpData, data.iLen), "abc");
    EXPECT_TRUE(data.bSend);

    tagLogData empty(nullptr, 5, false);
    EXPECT_EQ(empty.lpData, nullptr);
    EXPECT_EQ(empty.iLen, 0);
    tagLogData zero(src, 0, true);
    EXPECT_EQ(zero.lpData, nullptr);
    EXPECT_EQ(zero.iLen, 0);
}

// The one-block record that PostTraceLog queues: the same fields as the
// record with its own array, and the bytes gone with the last reference.
TEST(LogData, OneBlockRecordCopiesTheBytesAndDiesWithItsLastReference) {
    char src[] = "abc";
    std::shared_ptr<tagLogData> pData = MakeLogData(src, 3, true);
    src[0] = 'x';
    ASSERT_NE(pData->lpData, nullptr);
    EXPECT_EQ(std::string(pData->lpData, pData->iLen), "abc");
    EXPECT_TRUE(pData->bSend);
    std::weak_ptr<tagLogData> watch = pData;
    pData.reset();
    EXPECT_TRUE(watch.expired());

    std::string big(70000, 'q');
    big.back() = 'z';
    pData = MakeLogData(big.data(), static_cast<int>(big.size()), false);
    EXPECT_EQ(std::string(pData->lpData, pData->iLen), big);
    EXPECT_FALSE(pData->bSend);

    struct tagCase {
        const char* szName;
        const void* lpSrc;
        int iLen;
    };
    for (const tagCase& c :
         {tagCase{"null data", nullptr, 5}, tagCase{"zero length", src, 0}, tagCase{"negative length", src, -1}}) {
        SCOPED_TRACE(c.szName);
        pData = MakeLogData(c.lpSrc, c.iLen, true);
        EXPECT_EQ(pData->lpData, nullptr);
        EXPECT_EQ(pData->iLen, 0);
        EXPECT_TRUE(pData->bSend);
    }
}

TEST_F(TraceTaskTest, SentLineHasItsFieldsInOrder) {
    EXPECT_CALL(m_msg, AddRef()).Times(1);
    EXPECT_CALL(m_msg, Release()).Times(1);
    EXPECT_CALL(m_msg, SetBuffer(_, 5)).WillOnce(Return(0));
    EXPECT_EQ(RunTask("bytes", true), "Func:315014,Partion:p1,Service:qvbroker.dqs, Dataid:42, SendMsg:{{\"a\":1}}");
}

TEST_F(TraceTaskTest, ReceivedLineCarriesTheErrorNumberNotTheReturnCode) {
    EXPECT_EQ(RunTask("bytes", false),
              "Func:315014,Partion:p1,Service:qvbroker.dqs, Dataid:42, TraceID:t-9, RetCode:-7, RetMsg:bad, "
              "Recv:{{\"a\":1}}");
}

TEST_F(TraceTaskTest, AbsentTextsPrintEmpty) {
    ON_CALL(m_msg, GetFunction()).WillByDefault(Return(nullptr));
    ON_CALL(m_msg, GetPartition()).WillByDefault(Return(nullptr));
    ON_CALL(m_msg, GetService()).WillByDefault(Return(nullptr));
    ON_CALL(m_msg, GetTraceId()).WillByDefault(Return(nullptr));
    ON_CALL(m_msg, GetErrorInfo()).WillByDefault(Return(nullptr));
    ON_CALL(m_msg, GetBody(_)).WillByDefault([](int* pLen) {
        *pLen = 0;
        return nullptr;
    });
    EXPECT_EQ(RunTask("x", false), "Func:,Partion:,Service:, Dataid:42, TraceID:, RetCode:-7, RetMsg:, Recv:{}");
}

TEST_F(TraceTaskTest, BodyEndsAtItsFirstNul) {
    SetBody(std::string("{\"a\":2}\0{\"hidden\":1}", 20));
    EXPECT_EQ(RunTask("x", true), "Func:315014,Partion:p1,Service:qvbroker.dqs, Dataid:42, SendMsg:{{\"a\":2}}");
}

TEST_F(TraceTaskTest, PasswordsAreMaskedInTheLine) {
    SetBody(R"({"op_password":"s3cr\"et","operator_no":"1001","op_password":"other"})");
    std::string line = RunTask("x", true);
    EXPECT_EQ(line,
              "Func:315014,Partion:p1,Service:qvbroker.dqs, Dataid:42, "
              "SendMsg:{{\"op_password\":\"******\",\"operator_no\":\"1001\",\"op_password\":\"******\"}}");
}

TEST_F(TraceTaskTest, RetMsgKeepsItsFirst300Bytes) {
    std::string error(300, 'e');
    error += std::string(200, 'f');
    ON_CALL(m_msg, GetErrorInfo()).WillByDefault(Return(error.c_str()));
    std::string line = RunTask("x", false);
    EXPECT_NE(line.find("RetMsg:" + std::string(300, 'e') + ", Recv:"), std::string::npos);
    EXPECT_EQ(line.find('f'), std::string::npos);
}

TEST_F(TraceTaskTest, LongLineIsCutToItsBuffer) {
    std::string body = "{\"k\":\"" + std::string(100, 'b') + "\"}";
    SetBody(body);
    std::string func(600, 'F');
    ON_CALL(m_msg, GetFunction()).WillByDefault(Return(func.c_str()));
    std::string full = "Func:" + func + ",Partion:p1,Service:qvbroker.dqs, Dataid:42, SendMsg:{" + body + "}";
    std::string line = RunTask("x", true);
    ASSERT_EQ(line.size(), body.size() + 495);
    EXPECT_EQ(line, full.substr(0, body.size() + 495));
}

TEST_F(TraceTaskTest, LineThatFitsIsNotCut) {
    std::string func(400, 'F');
    ON_CALL(m_msg, GetFunction()).WillByDefault(Return(func.c_str()));
    std::string line = RunTask("x", true);
    EXPECT_EQ(line, "Func:" + func + ",Partion:p1,Service:qvbroker.dqs, Dataid:42, SendMsg:{{\"a\":1}}");
}

TEST_F(TraceTaskTest, OtherMessageTypeIsPassedRaw) {
    ON_CALL(m_msg, GetMessageType()).WillByDefault(Return(2));
    EXPECT_CALL(m_msg, Release()).Times(1);
    std::string raw("\x02\x00raw bytes\xff", 12);
    EXPECT_EQ(RunTask(raw, false), raw);
}

TEST_F(TraceTaskTest, BytesThatDoNotLoadArePassedRaw) {
    ON_CALL(m_msg, SetBuffer(_, _)).WillByDefault(Return(-3));
    EXPECT_CALL(m_msg, GetBody(_)).Times(0);
    EXPECT_EQ(RunTask("garbage", true), "garbage");
}

TEST_F(TraceTaskTest, RawBytesStillHidePasswordValues) {
    ON_CALL(m_msg, SetBuffer(_, _)).WillByDefault(Return(-3));
    EXPECT_EQ(RunTask(R"(hdr{"op_password":"abc"})", true), R"(hdr{"op_password":"******"})");
}

TEST_F(TraceTaskTest, WithoutAMessageObjectTheBytesArePassedRaw) {
    g_pNextMessage = nullptr;
    EXPECT_EQ(RunTask("raw", true), "raw");
}

TEST_F(TraceTaskTest, NoTraceFunctionMeansNoLine) {
    g_pfnTrace.store(nullptr);
    TraceLogTask(std::make_shared<tagLogData>("x", 1, true));
    g_pfnTrace.store(RecordingHost::Instance().Callbacks()->pfnTrace);
    EXPECT_TRUE(RecordingHost::Instance().Traces().empty());
}

// With the SDK's own message object on both sides: packed by the test,
// decoded by the trace.
class RealMessageTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecordingHost::Instance().Clear();
        g_pfnTrace.store(RecordingHost::Instance().Callbacks()->pfnTrace);
    }
    static std::string Pack(r7sdk::IR7Message* pMsg) {
        int n = 0;
        const void* p = pMsg->GetBuffer(&n);
        return std::string(static_cast<const char*>(p), static_cast<size_t>(n));
    }
    static std::string Trace(const std::string& bytes, bool bSend) {
        RecordingHost::Instance().Clear();
        TraceLogTask(std::make_shared<tagLogData>(bytes.data(), static_cast<int>(bytes.size()), bSend));
        auto traces = RecordingHost::Instance().Traces();
        return traces.size() == 1 ? traces[0].bytes : "<" + std::to_string(traces.size()) + " lines>";
    }
};

TEST_F(RealMessageTraceTest, RequestAndAnswerLines) {
    r7sdk::IR7Message* pReq = SdkNewMessage(0, nullptr, r7sdk::kMessageTypeBusiness);
    ASSERT_NE(pReq, nullptr);
    pReq->AddRef();
    pReq->SetService("qvbroker.pbs");
    pReq->SetFunction("220132");
    pReq->SetPartition("P0");
    pReq->SetHeaderInt(r7sdk::kHeaderTagDataId, 7);
    std::string body = R"({"op_branch_no":"1","op_password":"Pw1\"x","op_entrust_way":"4"})";
    pReq->SetBody(body.data(), static_cast<int>(body.size()), 1, 0, 0);
    EXPECT_EQ(Trace(Pack(pReq), true),
              "Func:220132,Partion:P0,Service:qvbroker.pbs, Dataid:7, "
              "SendMsg:{{\"op_branch_no\":\"1\",\"op_password\":\"******\",\"op_entrust_way\":\"4\"}}");

    pReq->SetTraceId("tr-1");
    pReq->SetErrorNo(1012);
    pReq->SetReturnCode(1);
    std::string error(500, 'x');
    pReq->SetErrorInfo(error.c_str());
    std::string answer = R"([{"branch_no":"10"}])";
    pReq->SetBody(answer.data(), static_cast<int>(answer.size()), 1, 0, 0);
    EXPECT_EQ(Trace(Pack(pReq), false),
              "Func:220132,Partion:P0,Service:qvbroker.pbs, Dataid:7, TraceID:tr-1, "
              "RetCode:1012, RetMsg:" +
                  std::string(300, 'x') + ", Recv:{[{\"branch_no\":\"10\"}]}");
    pReq->Release();
}

TEST_F(RealMessageTraceTest, OtherTypeAndJunkArePassedRaw) {
    r7sdk::IR7Message* pMsg = SdkNewMessage(0, "101", 2);
    ASSERT_NE(pMsg, nullptr);
    pMsg->AddRef();
    std::string packed = Pack(pMsg);
    pMsg->Release();
    ASSERT_FALSE(packed.empty());
    EXPECT_EQ(Trace(packed, true), packed);
    EXPECT_EQ(Trace("not a packed message", false), "not a packed message");
}

// Through the process-wide pool: who calls the host, and in what order.
class PostedTraceTest : public TraceTaskTest {
protected:
    void SetUp() override {
        TraceTaskTest::SetUp();
        g_pNextMessage = nullptr;  // every trace goes out as its raw bytes
        std::lock_guard<std::mutex> lock(g_threadPoolMutex);
        g_pThreadPool = std::make_shared<ThreadPool>(1);
        m_pool = g_pThreadPool;
    }
    void TearDown() override {
        Drain();
        TraceTaskTest::TearDown();
    }
    void Drain() {
        {
            std::lock_guard<std::mutex> lock(g_threadPoolMutex);
            g_pThreadPool.reset();
        }
        if (m_pool) {
            m_pool->Stop(true);
            m_pool.reset();
        }
    }
    std::shared_ptr<ThreadPool> m_pool;
};

TEST_F(PostedTraceTest, LinesReachTheHostOnTheWorkerInPostingOrder) {
    std::mutex postMutex;
    std::vector<std::string> posted;
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                std::string text = "t" + std::to_string(t) + "-" + std::to_string(i);
                std::lock_guard<std::mutex> lock(postMutex);
                PostTraceLog(text.data(), static_cast<int>(text.size()), (i % 2) == 0);
                posted.push_back(text);
            }
        });
    }
    for (std::thread& s : senders) s.join();
    Drain();

    auto traces = RecordingHost::Instance().Traces();
    ASSERT_EQ(traces.size(), posted.size());
    for (size_t i = 0; i < traces.size(); ++i) {
        EXPECT_EQ(traces[i].bytes, posted[i]);
        EXPECT_EQ(traces[i].thread, traces[0].thread);
        EXPECT_NE(traces[i].thread, std::this_thread::get_id());
    }
}

TEST_F(PostedTraceTest, CallerMayReuseItsBufferAtOnce) {
    RecordingHost::Instance().SetTraceDelay(std::chrono::milliseconds(20));
    std::string buffer = "first";
    PostTraceLog(buffer.data(), static_cast<int>(buffer.size()), true);
    buffer.assign("XXXXX");
    PostTraceLog(buffer.data(), static_cast<int>(buffer.size()), true);
    Drain();
    auto traces = RecordingHost::Instance().Traces();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].bytes, "first");
    EXPECT_EQ(traces[1].bytes, "XXXXX");
}

// The worker sleeps once the queue has stayed empty a while; a trace posted
// then must wake it, and so must each one of a burst after it.
TEST_F(PostedTraceTest, TraceAfterTheWorkerFellAsleepStillArrives) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        size_t nBefore = RecordingHost::Instance().Traces().size();
        for (int i = 0; i <= round * 10; ++i) {
            PostTraceLog("late", 4, true);
        }
        EXPECT_TRUE(RecordingHost::Instance().WaitForTraces(nBefore + round * 10 + 1, std::chrono::seconds(5)));
    }
}

TEST_F(PostedTraceTest, NoPoolNoLine) {
    Drain();
    PostTraceLog("abc", 3, true);
    PostTraceLog("abc", 3, false);
    EXPECT_TRUE(RecordingHost::Instance().Traces().empty());
}

TEST_F(PostedTraceTest, EmptyMessageStillTracesAnEmptyLine) {
    PostTraceLog(nullptr, 0, false);
    Drain();
    auto traces = RecordingHost::Instance().Traces();
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].bytes, "");
}

}  // namespace
