// The messaging operations of a real manager over the SDK's loopback
// connection to the back-office simulator, which records every request as
// it arrived. The host's side is the recording host: what it is delivered
// it unpacks and hands back, as a host does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "AccessManagerInterface.h"
#include "support/Gbk.h"
#include "support/MessageTrace.h"
#include "support/RecordingHost.h"
#include "tests/support/HostMessage.h"
#include "tests/support/SimulatedChannel.h"

namespace {

using namespace std::chrono_literals;
using orvo_sim::ESimTarget;
using orvo_sim::tagSimAnswer;
using orvo_sim::tagSimRequest;
using orvo_test::CHostMessage;
using orvo_test::RecordingHost;

constexpr auto kWait = 5s;
const char kChannel[] = "sess01";
const char kOpPassword[] = "Op#Pw-7391";
const char kNewPassword[] = "Nw#Pw-5528qzX";

class MessagingSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecordingHost::Instance().Clear();
        ASSERT_TRUE(m_channel.StartSimulator());
    }

    void InitOrFail() {
        ASSERT_TRUE(m_channel.Init(m_channel.Cmd()
                                       .OpBranchNo("8001")
                                       .OperatorNo("op-sess")
                                       .OpPassword(kOpPassword)
                                       .OpStation("st-sess")
                                       .InitDate(20270101)
                                       .ProductType(1)
                                       .LoadModel(0)));
    }
    CAccessManagerInterface* Manager() { return m_channel.Manager(); }
    orvo_sim::CBackOfficeSimulator& Sim() { return m_channel.Sim(); }
    // Forgets what came before: requests, lines and deliveries. A marker
    // trace behind the queued ones tells when the worker has caught up.
    void Forget() {
        static const char kMarker[] = "--marker--";
        PostTraceLog(kMarker, sizeof(kMarker) - 1, true);
        bool seen = false;
        for (auto until = std::chrono::steady_clock::now() + kWait;
             !seen && std::chrono::steady_clock::now() < until;) {
            auto traces = RecordingHost::Instance().Traces();
            for (const auto& t : traces) seen = seen || t.bytes == kMarker;
            if (!seen) RecordingHost::Instance().WaitForTraces(traces.size() + 1, 100ms);
        }
        EXPECT_TRUE(seen);
        Sim().ClearRequests();
        RecordingHost::Instance().Clear();
    }
    tagSimRequest OnlyRequest() {
        EXPECT_TRUE(Sim().WaitForRequests(1, kWait));
        std::vector<tagSimRequest> requests = Sim().Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? tagSimRequest() : requests[0];
    }
    // The first delivered message whose function is szFunction, unpacked
    // through the manager into msg.
    bool TakeDelivered(const char* szFunction, CHostMessage& msg) {
        bool found = false;
        for (auto until = std::chrono::steady_clock::now() + kWait;
             !found && std::chrono::steady_clock::now() < until;) {
            for (const auto& d : RecordingHost::Instance().Delivered()) {
                if (Manager()->UnpackMessage(msg.get(), d.bytes.data(), static_cast<int>(d.bytes.size())) == 0 &&
                    std::strcmp(Manager()->GetMessageFunction(msg.get()), szFunction) == 0) {
                    found = true;
                    break;
                }
            }
            if (!found) {
                size_t seen = RecordingHost::Instance().Delivered().size();
                RecordingHost::Instance().WaitForDelivered(seen + 1, 100ms);
            }
        }
        return found;
    }

    orvo_test::CSimulatedChannel m_channel{kChannel, kWait};
};

// ---- the record-number report ----

struct ReportRow {
    int mode;
    int productType;
    const char* function;
    const char* body;
};

TEST_F(MessagingSessionTest, ReportBodiesAsTheBackOfficeReceivedThem) {
    InitOrFail();
    const ReportRow rows[] = {
        {0, 1, "315014",
         R"({"operator_no":"op-sess","trans_name":"sess01","action_in":6,"business_num":0,"confirm_num":0,)"
         R"("pubdata_num":9,"en_business_num":"100","en_confirm_num":" "})"},
        {1, 1, "315014",
         R"({"operator_no":"op-sess","trans_name":"sess01","action_in":6,"business_num":100,"confirm_num":0,)"
         R"("pubdata_num":9,"en_business_num":" ","en_confirm_num":" "})"},
        {2, 3, "315014",
         R"({"operator_no":"op-sess","trans_name":"sess01","action_in":6,"business_num":100,"confirm_num":0,)"
         R"("pubdata_num":9,"en_business_num":"100","en_confirm_num":" ","branch_no":30000})"},
        {0, 3, "315014",
         R"({"operator_no":"op-sess","trans_name":"sess01","action_in":6,"business_num":0,"confirm_num":0,)"
         R"("pubdata_num":9,"en_business_num":"100","en_confirm_num":" ","branch_no":30000})"},
        {1, 4, "dqs.putItcuntbptransparam",
         R"({"operator_no":"op-sess","trans_name":"sess01","action_in":6,"business_num":100,"confirm_num":0,)"
         R"("pubdata_num":9,"en_business_num":" ","en_confirm_num":" "})"},
        {2, 4, "dqs.putItcuntbptransparam",
         R"({"operator_no":"op-sess","trans_name":"sess01","action_in":6,"business_num":100,"confirm_num":0,)"
         R"("pubdata_num":9,"en_business_num":"100","en_confirm_num":" "})"},
    };
    for (const ReportRow& row : rows) {
        SCOPED_TRACE("mode " + std::to_string(row.mode) + ", product type " + std::to_string(row.productType));
        Manager()->GetConfig()->SetInt(kChannel, "product_type", row.productType);
        Forget();
        EXPECT_GT(Manager()->RecordProcessedNo(9, "100", "", row.mode), 0);
        tagSimRequest request = OnlyRequest();
        EXPECT_EQ(request.strService, "qvbroker.dqs");
        EXPECT_EQ(request.strFunction, row.function);
        EXPECT_EQ(request.strBody, row.body);
        EXPECT_TRUE(request.bNoAnswer);
    }
}

TEST_F(MessagingSessionTest, ReportAnswersCheckedByTheHost) {
    InitOrFail();
    struct {
        const char* name;
        tagSimAnswer answer;
        int result;
        const char* log;
    } cases[] = {
        {"two elements", {0, 0, "", true, R"([{"a":1},{"b":2}])"}, 2, nullptr},
        {"reported failure",
         {-1, 77, "\xE8\xAE\xB0\xE5\xBD\x95\xE5\xB7\xB2\xE5\xAD\x98\xE5\x9C\xA8", true, R"([{},{}])"},
         2,
         "记录已处理记录号功能[315014]响应, 返回错误信息：记录已存在."},
        {"empty array", {0, 0, "", true, "[]"}, -1, "错误码:-3。"},
        {"object", {0, 0, "", true, R"({"a":1})"}, -1, "错误码:-2。"},
        {"no body", {0, 0, "", false, ""}, -2, "获取包体数据失败，包体长度：0。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sim().SetAnswer("qvbroker.dqs", "315014", c.answer);
        Forget();
        ASSERT_GT(Manager()->RecordProcessedNo(1, "5", "6", 2), 0);
        CHostMessage answer;
        ASSERT_TRUE(TakeDelivered("315014", answer));
        EXPECT_EQ(Manager()->OnRecordProcessedNoAns(answer.get()), c.result);
        if (c.log == nullptr) {
            EXPECT_EQ(RecordingHost::Instance().CountLogs("", LOG_LEVEL_ERROR), 0u);
        } else {
            EXPECT_EQ(RecordingHost::Instance().CountLogs(c.log, LOG_LEVEL_ERROR), 1u);
        }
    }
}

// ---- the online check ----

TEST_F(MessagingSessionTest, PushedOnlineChecksAreAnswered) {
    InitOrFail();
    const std::string kNone = R"({"trans_status":"0","trans_name":"-1","key_trans":" "})";
    struct {
        std::string check;
        std::string answer;
    } cases[] = {
        {"{}", kNone},
        {"no json here", kNone},
        {R"([{"trans_status":"1"}])", kNone},
        {R"({"trans_status":0,"trans_name":"sess01","key_trans":12})",
         R"({"trans_status":"1","trans_name":"sess01","key_trans":" "})"},
        {R"({"trans_name":3,"key_trans":"k-1"})", R"({"trans_status":"0","trans_name":"-1","key_trans":"k-1"})"},
        {R"({"trans_status":"0","trans_name":"\u901a\u9053","key_trans":"1"})",
         R"({"trans_status":"1","trans_name":"通道","key_trans":"1"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check);
        Forget();
        ASSERT_EQ(Sim().PushOnlineCheck(kChannel, ESimTarget::kPush, c.check), 1);
        CHostMessage check;
        ASSERT_TRUE(TakeDelivered("dqs.pushDqsRecvStatus", check));
        EXPECT_TRUE(Manager()->CheckOnline(check.get()));
        tagSimRequest request = OnlyRequest();
        EXPECT_EQ(request.strService, "qvbroker.dqs");
        EXPECT_EQ(request.strFunction, "dqs.putDqsRecvStatus");
        EXPECT_EQ(request.strBody, c.answer);
        EXPECT_TRUE(request.bNoAnswer);
    }
}

// ---- sign commands ----

TEST_F(MessagingSessionTest, SignCommandsAreDeliveredAndUnpackedAgain) {
    InitOrFail();
    struct {
        int code;
        std::string fields;  // after "init_date"
    } cases[] = {
        {1004, R"("refbusi_code":"0001","password_new":"","hwnd":4660)"},
        {1005, R"("refbusi_code":"0002","password_new":"","hwnd":4660)"},
        {1006, std::string(R"("refbusi_code":"0003","password_new":")") + kNewPassword + R"(","hwnd":4660)"},
        {1234, R"("hwnd":4660)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Forget();
        const tagAccessCmd cmd = orvo_test::CAccessCmdBuilder().CmdCode(c.code).OpPassword(kNewPassword);
        Manager()->SendLoginCommand(&cmd, 0x1234);
        auto delivered = RecordingHost::Instance().Delivered();
        ASSERT_EQ(delivered.size(), 1u);
        CHostMessage msg;
        ASSERT_EQ(
            Manager()->UnpackMessage(msg.get(), delivered[0].bytes.data(), static_cast<int>(delivered[0].bytes.size())),
            0);
        EXPECT_STREQ(Manager()->GetMessageFunction(msg.get()), "101");
        EXPECT_THAT(msg.Body(), ::testing::MatchesRegex(R"(\[\{"init_date":20[0-9]{6},)" + c.fields + R"(\}\])"))
            << msg.Body();
        // The command goes to the host only: nothing on the wire, no trace.
        EXPECT_TRUE(Sim().Requests().empty());
        EXPECT_TRUE(RecordingHost::Instance().Traces().empty());
    }
}

// ---- the host's own send and receive, and their trace lines ----

TEST_F(MessagingSessionTest, HostRequestAndAnswerAreTracedInOrder) {
    InitOrFail();
    Forget();
    auto pfnSend = reinterpret_cast<PFN_SEND_ESB_MSG>(Manager()->GetFunction(0));
    auto pfnRecv = reinterpret_cast<PFN_RECV_ESB_MSG>(Manager()->GetFunction(1));
    ASSERT_NE(pfnSend, nullptr);
    ASSERT_NE(pfnRecv, nullptr);

    Sim().SetAnswer("qvbroker.pbs", "220132", {3, 1019, std::string(500, 'E'), true, R"([{"branch_no":"8001"}])"});
    CHostMessage request;
    request.get()->SetService("qvbroker.pbs");
    request.get()->SetFunction("220132");
    const std::string body =
        R"({"op_branch_no":"8001","op_password":")" + std::string(kOpPassword) + R"(","op_entrust_way":"4"})";
    request.get()->SetBody(body.data(), static_cast<int>(body.size()), 1, 0, 0);
    int n = 0;
    const void* packed = request.get()->GetBuffer(&n);
    int handle = pfnSend(Manager()->GetConnection(0), packed, n, 0, 0);
    ASSERT_GT(handle, 0);
    void* pAnswer = nullptr;
    int iAnswerLen = 0;
    ASSERT_EQ(pfnRecv(Manager()->GetConnection(0), handle, &pAnswer, &iAnswerLen, 5000, 0), 0);
    CHostMessage answer;
    ASSERT_EQ(Manager()->UnpackMessage(answer.get(), pAnswer, iAnswerLen), 0);
    std::string traceId = answer.get()->GetTraceId();

    ASSERT_TRUE(RecordingHost::Instance().WaitForTraces(2, kWait));
    auto traces = RecordingHost::Instance().Traces();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].bytes,
              "Func:220132,Partion:,Service:qvbroker.pbs, Dataid:0, "
              "SendMsg:{{\"op_branch_no\":\"8001\",\"op_password\":\"******\",\"op_entrust_way\":\"4\"}}");
    EXPECT_EQ(traces[1].bytes, "Func:220132,Partion:,Service:qvbroker.pbs, Dataid:0, TraceID:" + traceId +
                                   ", RetCode:1019, RetMsg:" + std::string(300, 'E') +
                                   ", Recv:{[{\"branch_no\":\"8001\"}]}");
    EXPECT_EQ(OnlyRequest().strBody, body);  // the wire still carries the real value
}

// ---- no password in the clear, anywhere the host or a user can read ----

TEST_F(MessagingSessionTest, WholeSessionShowsNoPassword) {
    ::testing::internal::CaptureStdout();
    InitOrFail();
    ASSERT_TRUE(m_channel.Start());

    ASSERT_GT(Manager()->RecordProcessedNo(1, "10", "20", 2), 0);
    Manager()->GetConfig()->SetInt(kChannel, "product_type", 3);
    ASSERT_GT(Manager()->RecordProcessedNo(2, "11", "21", 0), 0);
    for (int code : {1004, 1006, 1005}) {
        const tagAccessCmd cmd = orvo_test::CAccessCmdBuilder().CmdCode(code).OpPassword(kNewPassword);
        Manager()->SendLoginCommand(&cmd, 1);
    }
    ASSERT_EQ(Sim().PushOnlineCheck(kChannel), 1);
    CHostMessage check;
    ASSERT_TRUE(TakeDelivered("dqs.pushDqsRecvStatus", check));
    EXPECT_TRUE(Manager()->CheckOnline(check.get()));
    ASSERT_TRUE(Sim().WaitForRequests(1, kWait));

    // The host's own request with the operator's password in its body.
    auto pfnSend = reinterpret_cast<PFN_SEND_ESB_MSG>(Manager()->GetFunction(0));
    CHostMessage request;
    request.get()->SetService("qvbroker.pbs");
    request.get()->SetFunction("220132");
    std::string body =
        std::string(R"({"op_password" : ")") + kOpPassword + R"(","password_new":")" + kNewPassword + R"("})";
    request.get()->SetBody(body.data(), static_cast<int>(body.size()), 1, 0, 0);
    int n = 0;
    const void* packed = request.get()->GetBuffer(&n);
    EXPECT_GT(pfnSend(Manager()->GetConnection(0), packed, n, 1, 0), 0);

    m_channel.Close();  // drains the trace queue
    m_channel.StopSimulator();
    std::string out = ::testing::internal::GetCapturedStdout();

    auto traces = RecordingHost::Instance().Traces();
    auto logs = RecordingHost::Instance().Logs();
    ASSERT_GE(traces.size(), 8u);
    ASSERT_FALSE(logs.empty());
    size_t masked = 0;
    for (const char* secret : {kOpPassword, kNewPassword}) {
        SCOPED_TRACE(secret);
        for (const auto& t : traces) {
            EXPECT_EQ(t.bytes.find(secret), std::string::npos) << t.bytes;
        }
        for (const auto& l : logs) {
            EXPECT_EQ(l.text.find(secret), std::string::npos) << l.text;
            EXPECT_EQ(orvo_test::Utf8ToGbk(l.text).find(secret), std::string::npos);
        }
        EXPECT_EQ(out.find(secret), std::string::npos) << out;
    }
    for (const auto& t : traces) {
        masked += t.bytes.find("\"op_password\":\"******\"") != std::string::npos ? 1 : 0;
    }
    // The start-up requests and the host's request carried the password.
    EXPECT_GE(masked, 3u);
    EXPECT_NE(out.find("COrvoCallback::OnRegister"), std::string::npos);
    // The password change still reached the host, which is its purpose.
    bool delivered = false;
    for (const auto& d : RecordingHost::Instance().Delivered()) {
        delivered = delivered || d.bytes.find(kNewPassword) != std::string::npos;
    }
    EXPECT_TRUE(delivered);
}

}  // namespace
