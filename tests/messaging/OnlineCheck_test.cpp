// The online-check answer, the record-number report and the check of its
// answer, on a hand-wired work object over a scripted push connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "messaging/OperationFixture.h"
#include "support/Gbk.h"

namespace {

using orvo_test::CMockR7Message;
using orvo_test::NewHeldMessage;
using orvo_test::OperationTest;
using orvo_test::RecordingHost;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

r7sdk::IR7Message* NoMessage(int, const char*, int) { return nullptr; }

// A message the host hands back, with the given body (none for null).
class HeldMessage {
public:
    explicit HeldMessage(const char* szBody, int iReturnCode = 0, const char* szError = nullptr) {
        m_p = NewHeldMessage();
        m_p->SetFunction("315014");
        if (szBody != nullptr) {
            m_p->SetBody(szBody, static_cast<int>(std::strlen(szBody)), 1, 0, 0);
        }
        m_p->SetReturnCode(iReturnCode);
        if (szError != nullptr) {
            m_p->SetErrorInfo(szError);
        }
    }
    HeldMessage(const std::string& body) : HeldMessage(body.c_str()) {}
    ~HeldMessage() { m_p->Release(); }
    r7sdk::IR7Message* get() const { return m_p; }

private:
    r7sdk::IR7Message* m_p;
};

// ---- CheckOnline ----

struct OnlineCase {
    const char* name;
    std::string body;
    std::string answer;
};

void PrintTo(const OnlineCase& c, std::ostream* os) { *os << c.name; }

class CheckOnlineAnswerTest : public OperationTest, public ::testing::WithParamInterface<OnlineCase> {};

TEST_P(CheckOnlineAnswerTest, AnswersWithTheThreeMembers) {
    HeldMessage check(GetParam().body);
    EXPECT_TRUE(m_obj.CheckOnline(check.get()));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0].ok);
    EXPECT_EQ(sent[0].service, "qvbroker.dqs");
    EXPECT_EQ(sent[0].function, "dqs.putDqsRecvStatus");
    EXPECT_EQ(sent[0].body, GetParam().answer);
    EXPECT_EQ(SentFlags(), std::vector<int>{1});
    EXPECT_TRUE(RecordingHost::Instance().Logs().empty());
}

const std::string kNoCheck = R"({"trans_status":"0","trans_name":"-1","key_trans":" "})";

const OnlineCase kOnlineCases[] = {
    {"EmptyObject", "{}", kNoCheck},
    {"NotJson", "heartbeat?", kNoCheck},
    {"ArrayRoot", R"([{"trans_status":"1","trans_name":"a"}])", kNoCheck},
    {"EmptyBody", "", kNoCheck},
    {"AnyStatusValue", R"({"trans_status":0,"trans_name":"ch1","key_trans":5})",
     R"({"trans_status":"1","trans_name":"ch1","key_trans":" "})"},
    {"NameAsNumber", R"({"trans_status":null,"trans_name":12,"key_trans":"k"})",
     R"({"trans_status":"1","trans_name":"-1","key_trans":"k"})"},
    {"Utf8NameCopiedAsItIs", "{\"trans_name\":\"\xE9\x80\x9A\xE9\x81\x93\",\"key_trans\":\"k\\\"1\"}",
     "{\"trans_status\":\"0\",\"trans_name\":\"\xE9\x80\x9A\xE9\x81\x93\",\"key_trans\":\"k\\\"1\"}"},
    {"TooDeep", "{\"trans_status\":" + std::string(600, '[') + std::string(600, ']') + ",\"trans_name\":\"x\"}",
     kNoCheck},
};

INSTANTIATE_TEST_SUITE_P(Bodies, CheckOnlineAnswerTest, ::testing::ValuesIn(kOnlineCases),
                         [](const ::testing::TestParamInfo<OnlineCase>& info) { return std::string(info.param.name); });

TEST_F(OperationTest, CheckOnlineRefusals) {
    EXPECT_FALSE(m_obj.CheckOnline(nullptr));
    EXPECT_EQ(RecordingHost::Instance().CountLogs("检查在线失败, 入参pMsg为空!!!", LOG_LEVEL_ERROR), 1u);

    HeldMessage noBody(nullptr);
    EXPECT_FALSE(m_obj.CheckOnline(noBody.get()));
    EXPECT_EQ(RecordingHost::Instance().CountLogs("检查在线获取包体数据失败！", LOG_LEVEL_ERROR), 1u);

    RecordingHost::Instance().Clear();
    HeldMessage check("{}");
    EXPECT_CALL(m_push, GetStatus()).WillOnce(Return(0x1f));
    EXPECT_FALSE(m_obj.CheckOnline(check.get()));
    EXPECT_TRUE(RecordingHost::Instance().Logs().empty());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(OperationTest, CheckOnlineWithoutAPushConnectionDoesNothing) {
    CAccessOrvoImplProbe::SetPushConnection(m_obj, nullptr);
    HeldMessage check("{}");
    EXPECT_FALSE(m_obj.CheckOnline(check.get()));
    EXPECT_TRUE(RecordingHost::Instance().Logs().empty());
}

TEST_F(OperationTest, CheckOnlineFailedSend) {
    m_sendResult = -3;
    EXPECT_CALL(m_push, GetErrorMsg(-3)).WillRepeatedly(Return("link down"));
    HeldMessage check("{}");
    EXPECT_FALSE(m_obj.CheckOnline(check.get()));
    EXPECT_EQ(RecordingHost::Instance().CountLogs("发送心跳应答失败，返回错误：link down", LOG_LEVEL_ERROR), 1u);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(OperationTest, CheckOnlineWithoutAMessageObjectSendsNothing) {
    tagSdkFactory factory = DefaultSdkFactory();
    HeldMessage check("{}");
    factory.pfnNewMessage = &NoMessage;
    tagSdkFactory saved = SetSdkFactory(factory);
    EXPECT_FALSE(m_obj.CheckOnline(check.get()));
    SetSdkFactory(saved);
    EXPECT_TRUE(Sent().empty());
}

// ---- RecordProcessedNo ----

struct ReportCase {
    const char* name;
    int mode;
    const char* business;
    const char* confirm;
    int pubdata;
    const char* productType;  // null: no entry
    const char* function;
    std::string body;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class RecordReportTest : public OperationTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(RecordReportTest, BodyHasEveryKeyInOrder) {
    const ReportCase& c = GetParam();
    m_config.Put(kTransName, "operator_no", "op7");
    if (c.productType != nullptr) {
        m_config.Put(kTransName, "product_type", c.productType);
    }
    EXPECT_EQ(m_obj.RecordProcessedNo(c.pubdata, c.business, c.confirm, c.mode), 11);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].service, "qvbroker.dqs");
    EXPECT_EQ(sent[0].function, c.function);
    EXPECT_EQ(sent[0].body, c.body);
    EXPECT_EQ(SentFlags(), std::vector<int>{1});
}

const ReportCase kReportCases[] = {
    {"Mode0", 0, "", "12", 3, nullptr, "315014",
     R"({"operator_no":"op7","trans_name":"chan1","action_in":6,"business_num":0,"confirm_num":0,"pubdata_num":3,)"
     R"("en_business_num":" ","en_confirm_num":"12"})"},
    {"Mode1", 1, "100", "200", 0, "1", "315014",
     R"({"operator_no":"op7","trans_name":"chan1","action_in":6,"business_num":100,"confirm_num":200,)"
     R"("pubdata_num":0,"en_business_num":" ","en_confirm_num":" "})"},
    {"Mode2", 2, "100,7", "abc", -4, "1", "315014",
     R"({"operator_no":"op7","trans_name":"chan1","action_in":6,"business_num":100,"confirm_num":0,)"
     R"("pubdata_num":-4,"en_business_num":"100,7","en_confirm_num":"abc"})"},
    {"LeadingSpaceAndSign", 5, "  -42x", "+7", 1, "1", "315014",
     R"({"operator_no":"op7","trans_name":"chan1","action_in":6,"business_num":-42,"confirm_num":7,)"
     R"("pubdata_num":1,"en_business_num":"  -42x","en_confirm_num":"+7"})"},
    {"HugeNumberSaturates", 1, "99999999999999", "-99999999999999", 1, "1", "315014",
     R"({"operator_no":"op7","trans_name":"chan1","action_in":6,"business_num":2147483647,)"
     R"("confirm_num":-2147483648,"pubdata_num":1,"en_business_num":" ","en_confirm_num":" "})"},
    {"ProductType3", 2, "5", "", 2, "3", "315014",
     R"({"operator_no":"op7","trans_name":"chan1","action_in":6,"business_num":5,"confirm_num":0,"pubdata_num":2,)"
     R"("en_business_num":"5","en_confirm_num":" ","branch_no":30000})"},
    {"ProductType4", 2, "5", "6", 2, "4", "dqs.putItcuntbptransparam",
     R"({"operator_no":"op7","trans_name":"chan1","action_in":6,"business_num":5,"confirm_num":6,"pubdata_num":2,)"
     R"("en_business_num":"5","en_confirm_num":"6"})"},
};

INSTANTIATE_TEST_SUITE_P(Modes, RecordReportTest, ::testing::ValuesIn(kReportCases),
                         [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

TEST_F(OperationTest, ReportTransNameGoesOutInUtf8) {
    struct {
        std::string name;
        std::string sent;
    } cases[] = {
        {"\xE9\x80\x9A\xE9\x81\x93"
         "A",
         "\xE9\x80\x9A\xE9\x81\x93"
         "A"},  // already UTF-8
        {"\xCD\xA8\xB5\xC0"
         "B",
         "\xE9\x80\x9A\xE9\x81\x93"
         "B"},  // GBK, converted
        {"plain", "plain"},
        // GBK bytes that happen to follow the UTF-8 pattern stay as they are.
        {"\xC0\x80\xC0\x81", "\xC0\x80\xC0\x81"},
    };
    for (const auto& c : cases) {
        CAccessOrvoImplProbe::SetTransName(m_obj, c.name);
        ASSERT_GT(m_obj.RecordProcessedNo(0, "", "", 0), 0);
    }
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_NE(sent[i].body.find("\"trans_name\":\"" + cases[i].sent + "\""), std::string::npos) << i;
    }
}

TEST_F(OperationTest, ReportRefusals) {
    EXPECT_EQ(m_obj.RecordProcessedNo(1, nullptr, "1", 0), -1);
    EXPECT_EQ(m_obj.RecordProcessedNo(1, "1", nullptr, 0), -1);
    EXPECT_TRUE(RecordingHost::Instance().Logs().empty());

    m_sendResult = 0;
    EXPECT_CALL(m_push, GetErrorMsg(0)).WillRepeatedly(Return("closed"));
    EXPECT_EQ(m_obj.RecordProcessedNo(1, "1", "1", 0), -1);
    EXPECT_EQ(RecordingHost::Instance().CountLogs("获取已处理的记录号,发送功能[315014]失败，返回错误：closed",
                                                  LOG_LEVEL_ERROR),
              1u);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(OperationTest, ReportBeforeInitDoesNothing) {
    CAccessOrvoImplProbe::Detach(m_obj);
    EXPECT_EQ(m_obj.RecordProcessedNo(1, "1", "1", 0), -1);
    EXPECT_TRUE(RecordingHost::Instance().Logs().empty());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(OperationTest, ReportWithoutPackedBytes) {
    NiceMock<CMockR7Message> msg;
    ON_CALL(msg, GetBuffer(_)).WillByDefault(Return(nullptr));
    CAccessOrvoImplProbe::SetRecordNoMsg(m_obj, &msg);
    EXPECT_EQ(m_obj.RecordProcessedNo(1, "1", "1", 0), -1);
    EXPECT_EQ(RecordingHost::Instance().CountLogs("获取已处理的记录号，获取二进制文件失败", LOG_LEVEL_ERROR), 1u);
    EXPECT_TRUE(Sent().empty());
    CAccessOrvoImplProbe::SetRecordNoMsg(m_obj, m_pRecordNoMsg);
}

TEST_F(OperationTest, ReportsReuseTheRecordNumberMessage) {
    m_config.Put(kTransName, "product_type", "4");
    ASSERT_GT(m_obj.RecordProcessedNo(1, "1", "2", 0), 0);
    m_config.Put(kTransName, "product_type", "1");
    ASSERT_GT(m_obj.RecordProcessedNo(1, "1", "2", 0), 0);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].function, "315014");
    EXPECT_STREQ(m_pRecordNoMsg->GetFunction(), "315014");
}

// ---- OnRecordProcessedNoAns ----

TEST_F(OperationTest, AnswerCheck) {
    struct {
        const char* body;
        int returnCode;
        int result;
        const char* log;  // fragment, or null for no line
    } cases[] = {
        {R"([{"a":1},{"b":2}])", 0, 2, nullptr},
        {"[]", 0, -1, "记录已处理记录号功能响应，后台推送的json数据格式无效，错误码:-3。"},
        {R"({"a":1})", 0, -1, "记录已处理记录号功能响应，后台推送的json数据格式无效，错误码:-2。"},
        {"[1,", 0, -1, "记录已处理记录号功能响应，后台推送的json数据格式无效，错误码:-1。"},
        {nullptr, 0, -2, "记录已处理记录号功能响应，获取包体数据失败，包体长度：0。"},
        {"", 0, -2, "记录已处理记录号功能响应，获取包体数据失败，包体长度：0。"},
    };
    for (const auto& c : cases) {
        RecordingHost::Instance().Clear();
        HeldMessage answer(c.body, c.returnCode);
        EXPECT_EQ(m_obj.OnRecordProcessedNoAns(answer.get()), c.result) << (c.body ? c.body : "(none)");
        auto logs = RecordingHost::Instance().Logs();
        if (c.log == nullptr) {
            EXPECT_TRUE(logs.empty());
        } else {
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_EQ(logs[0].level, LOG_LEVEL_ERROR);
            EXPECT_EQ(logs[0].text, c.log);
        }
    }
}

TEST_F(OperationTest, AnswerWithAReportedFailureStillCounts) {
    HeldMessage answer(R"([{},{}])", 1, "\xE8\xAE\xB0\xE5\xBD\x95\xE5\xA4\xB1\xE8\xB4\xA5");  // UTF-8 "记录失败"
    EXPECT_EQ(m_obj.OnRecordProcessedNoAns(answer.get()), 2);
    EXPECT_EQ(RecordingHost::Instance().CountLogs("记录已处理记录号功能[315014]响应, 返回错误信息：记录失败.",
                                                  LOG_LEVEL_ERROR),
              1u);
}

TEST_F(OperationTest, AnswerNullOrTooDeep) {
    EXPECT_EQ(m_obj.OnRecordProcessedNoAns(nullptr), -2);
    EXPECT_EQ(RecordingHost::Instance().CountLogs("包体长度：0。"), 1u);
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    HeldMessage answer(deep);
    EXPECT_EQ(m_obj.OnRecordProcessedNoAns(answer.get()), -1);
    EXPECT_EQ(RecordingHost::Instance().CountLogs("错误码:-1。"), 1u);
}

}  // namespace
