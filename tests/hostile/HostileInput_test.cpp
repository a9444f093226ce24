// Hostile input to the exports and to every manager operation: null
// pointers, garbage messages and bytes, a host record without a NUL in any
// of its text fields, and, once the channel is up, message bodies nested
// deeply, huge, or of the wrong types everywhere. Each call must give its
// operation's own result or a clear failure, never a crash or an over-read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AccessManagerInterface.h"
#include "rapidjson/document.h"
#include "support/RecordingHost.h"
#include "tests/support/HostMessage.h"
#include "tests/support/ProcessCounts.h"
#include "tests/support/SimulatedChannel.h"

namespace {

using namespace std::chrono_literals;
using orvo_test::CHostMessage;
using orvo_test::RecordingHost;

constexpr auto kWait = 10s;
constexpr char kChannel[] = "hostile01";

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Garbage: bytes that look like nothing, and packed messages cut or bent.
std::vector<std::string> GarbageBytes() {
    CHostMessage m;
    m->SetFunction("315014");
    m.SetBody("[1]");
    int n = 0;
    const char* p = static_cast<const char*>(m->GetBuffer(&n));
    const std::string packed(p, static_cast<size_t>(n));
    std::string bent = packed;
    bent[8] = '\x7F';  // the total length no longer fits
    return {std::string(1, '\0'),
            "R7MG",
            std::string(4096, '\xFF'),
            packed.substr(0, packed.size() - 1),
            packed + "x",
            bent,
            std::string("R7MG\x01\x00\x00\x00", 8)};
}

// ---- exports and a manager that was never initialised ----------------------

TEST(HostileExports, NullAndOutOfRangeArguments) {
    FreeAccessManager(nullptr);
    CAccessManagerInterface* pNone = nullptr;
    FreeAccessManager(&pNone);
    EXPECT_EQ(pNone, nullptr);

    GetBuildTime(nullptr, 64);
    char szBuf[4] = {'x', 'x', 'x', 'x'};
    for (int size : {0, -1, INT_MIN}) {
        GetBuildTime(szBuf, size);
        EXPECT_EQ(std::string(szBuf, 4), "xxxx") << size;
    }
    GetBuildTime(szBuf, 1);
    EXPECT_EQ(szBuf[0], '\0');
    EXPECT_STREQ(GetVersionInfo(), "V1.0.0.20");

    // Whatever the SDK makes of odd arguments comes back as it is.
    for (int flags : {-1, INT_MAX}) {
        r7sdk::IR7Message* pMsg = AccessNewMessage(flags, nullptr, -7);
        if (pMsg != nullptr) {
            pMsg->AddRef();
            pMsg->Release();
        }
    }
}

TEST(HostileManager, EveryOperationBeforeInitWithNullsAndGarbage) {
    RecordingHost::Instance().Clear();
    CAccessManagerInterface* pManager = CreateAccessManager();
    ASSERT_NE(pManager, nullptr);

    EXPECT_EQ(pManager->Init(nullptr, nullptr, nullptr), -1);
    // A failed Init leaves what it made; every operation still answers.
    EXPECT_EQ(pManager->Init(nullptr, nullptr, RecordingHost::Instance().Callbacks()), -1);
    EXPECT_TRUE(RecordingHost::Instance().HasLog("szTransName或pCmd为空", LOG_LEVEL_ERROR));

    CHostMessage msg;
    EXPECT_FALSE(pManager->CheckOnline(nullptr));
    EXPECT_TRUE(RecordingHost::Instance().HasLog("入参pMsg为空", LOG_LEVEL_ERROR));
    EXPECT_FALSE(pManager->CheckOnline(msg.get()));
    EXPECT_EQ(pManager->RecordProcessedNo(0, nullptr, nullptr, 0), -1);
    EXPECT_EQ(pManager->RecordProcessedNo(1, "1", nullptr, 1), -1);
    EXPECT_EQ(pManager->RecordProcessedNo(1, "1", "2", 1), -1);  // no connection up
    EXPECT_EQ(pManager->OnRecordProcessedNoAns(nullptr), -2);
    EXPECT_EQ(pManager->OnRecordProcessedNoAns(msg.get()), -2);
    EXPECT_EQ(pManager->UnpackMessage(nullptr, "x", 1), -1);
    EXPECT_EQ(pManager->UnpackMessage(msg.get(), nullptr, 5), -1);
    for (const std::string& bytes : GarbageBytes()) {
        EXPECT_NE(pManager->UnpackMessage(msg.get(), bytes.data(), static_cast<int>(bytes.size())), 0);
        EXPECT_STREQ(pManager->GetMessageFunction(msg.get()), "");
    }
    EXPECT_NE(pManager->UnpackMessage(msg.get(), "R7MG", -1), 0);
    EXPECT_NE(pManager->UnpackMessage(msg.get(), "R7MG", INT_MIN), 0);
    EXPECT_EQ(pManager->GetMessageFunction(nullptr), nullptr);
    pManager->SendLoginCommand(nullptr, 0);
    for (int index : {-1, 2, INT_MIN, INT_MAX}) {
        EXPECT_EQ(pManager->GetConnection(index), nullptr) << index;
        EXPECT_EQ(pManager->GetFunction(index), nullptr) << index;
    }

    auto pfnSend = reinterpret_cast<PFN_SEND_ESB_MSG>(pManager->GetFunction(0));
    auto pfnRecv = reinterpret_cast<PFN_RECV_ESB_MSG>(pManager->GetFunction(1));
    ASSERT_TRUE(pfnSend != nullptr && pfnRecv != nullptr);
    r7sdk::IR7Connection* pPush = pManager->GetConnection(0);
    EXPECT_EQ(pfnSend(nullptr, "x", 1, 0, 0), -1);
    EXPECT_EQ(pfnSend(pPush, nullptr, 1, 0, 0), -1);
    EXPECT_EQ(pfnSend(pPush, "x", 0, 0, 1), -1);
    EXPECT_EQ(pfnSend(pPush, "x", INT_MIN, 0, 1), -1);
    void* pData = nullptr;
    int iLen = 0;
    EXPECT_EQ(pfnRecv(nullptr, 1, &pData, &iLen, 0, 0), -1);
    if (pPush != nullptr) {
        EXPECT_LE(pfnSend(pPush, "garbage", 7, 0, 0), 0);  // not connected
        EXPECT_NE(pfnRecv(pPush, -5, &pData, &iLen, 0, 0), 0);
    }

    EXPECT_EQ(pManager->Start(nullptr), 0);
    pManager->Stop();
    pManager->Stop();
    pManager->Uninit();
    pManager->Uninit();
    EXPECT_EQ(pManager->GetConfig(), nullptr);
    FreeAccessManager(&pManager);
    EXPECT_EQ(pManager, nullptr);
}

// Every byte of the host's record set, no NUL anywhere: the fields are read
// within their widths. The record is allocated to its exact size, so any
// read past it is an over-read the address sanitizer reports.
TEST(HostileManager, RecordWithoutAnyNul) {
    RecordingHost::Instance().Clear();
    auto pCmd = std::make_unique<tagAccessCmd>();
    std::memset(pCmd.get(), 'A', sizeof(tagAccessCmd));
    pCmd->iLoadModel = 0;
    const std::string longName(70, 'N');
    CAccessManagerInterface* pManager = CreateAccessManager();
    ASSERT_NE(pManager, nullptr);
    // 67 letters are no server list: Init stops at the connection.
    EXPECT_EQ(pManager->Init(longName.c_str(), pCmd.get(), RecordingHost::Instance().Callbacks()), -1);
    CConfigInterface* pConfig = pManager->GetConfig();
    ASSERT_NE(pConfig, nullptr);
    const std::string name(60, 'N');
    EXPECT_EQ(std::string(pConfig->GetString("r7sdk", "login_name", "")), name);
    EXPECT_EQ(std::string(pConfig->GetString("r7sdk", "servers", "")), std::string(67, 'A'));
    for (const char* key : {"op_branch_no", "operator_no", "op_password", "op_station", "branch_no"}) {
        EXPECT_EQ(std::string(pConfig->GetString(name.c_str(), key, "")), std::string(16, 'A')) << key;
    }
    EXPECT_EQ(pConfig->GetInt(name.c_str(), "product_type", 0), 0x41414141);

    // The password change from such a record carries exactly 16 characters.
    pCmd->iCmdCode = 1006;
    pManager->SendLoginCommand(pCmd.get(), INT_MIN);
    ASSERT_EQ(RecordingHost::Instance().Delivered().size(), 1u);
    CHostMessage sign;
    const std::string bytes = RecordingHost::Instance().Delivered()[0].bytes;
    ASSERT_EQ(sign->SetBuffer(bytes.data(), static_cast<int>(bytes.size())), 0);
    int n = 0;
    const char* pBody = sign->GetBody(&n);
    rapidjson::Document doc;
    doc.Parse(pBody, static_cast<size_t>(n));
    ASSERT_TRUE(doc.IsArray() && doc.Size() == 1 && doc[0].IsObject());
    EXPECT_EQ(std::string(doc[0]["password_new"].GetString()), std::string(16, 'A'));
    EXPECT_EQ(doc[0]["hwnd"].GetInt(), INT_MIN);

    pManager->Stop();
    pManager->Uninit();
    FreeAccessManager(&pManager);
}

// ---- a channel that is up -------------------------------------------------

class HostileSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecordingHost::Instance().Clear();
        ASSERT_TRUE(m_channel.StartSimulator());
        ASSERT_TRUE(m_channel.Init(m_channel.Cmd().OperatorNo("op-h").ProductType(1)));
        m_pManager = m_channel.Manager();
        m_channel.Sim().ClearRequests();
    }

    orvo_test::CSimulatedChannel m_channel{kChannel, kWait};
    CAccessManagerInterface* m_pManager = nullptr;
};

struct BodyCase {
    const char* name;
    bool hasBody;
    std::string body;
    int returnCode;
    int answerResult;  // OnRecordProcessedNoAns
};

std::vector<BodyCase> BodyCases() {
    const std::string wrong = R"({"trans_status":[],"trans_name":5,"key_trans":{"a":[1,2]},"x":null})";
    return {
        {"NoBody", false, "", 0, -2},
        {"EmptyBody", true, "", 0, -2},
        {"NestedHundredThousandDeep", true, std::string(100000, '[') + std::string(100000, ']'), 0, -1},
        {"NestedObjects", true, Repeat("{\"a\":", 50000) + "1" + std::string(50000, '}'), 0, -1},
        {"HalfAMillionElements", true, "[" + Repeat("{},", 499999) + "{}]", 0, 500000},
        {"HugeFailedAnswer", true, "[" + Repeat("1,", 99999) + "1]", -1, 100000},
        {"WrongTypesEverywhere", true, wrong, 0, -1},
        {"ArrayOfWrongTypes", true, "[" + wrong + ",null,true,\"s\",1.5e308]", 0, 5},
        // The body's length ends it, not a NUL: a NUL inside is not JSON.
        {"NulBytes", true, std::string("[1]\0[2]", 7), 0, -1},
        {"InvalidUtf8", true, "[\"\xFF\xFE\xC0\x80\"]", 0, 1},
        {"NumbersOutOfRange", true, "[1e999999,-1e999999,123456789012345678901234567890]", 0, -1},
        {"NotJsonAtAll", true, std::string(1 << 16, '\x01'), 0, -1},
    };
}

class HostileBodyTest : public HostileSessionTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(HostileBodyTest, CheckOnlineAndRecordAnswerGiveTheirOwnResults) {
    const BodyCase& c = GetParam();
    CHostMessage msg;
    msg->SetFunction("315014");
    msg->SetReturnCode(c.returnCode);
    msg->SetErrorInfo("\xFF\xFE bad text");
    if (c.hasBody) msg.SetBody(c.body);

    EXPECT_EQ(m_pManager->OnRecordProcessedNoAns(msg.get()), c.answerResult);
    if (c.returnCode != 0 && c.answerResult > 0) {
        EXPECT_TRUE(RecordingHost::Instance().HasLog("返回错误信息", LOG_LEVEL_ERROR));
    }

    // The online check answers anything with a body, without reading more
    // than it can parse.
    EXPECT_EQ(m_pManager->CheckOnline(msg.get()), c.hasBody);
    if (c.hasBody) {
        ASSERT_TRUE(m_channel.Sim().WaitForRequests(1, kWait));
        const orvo_sim::tagSimRequest answer = m_channel.Sim().Requests().back();
        rapidjson::Document doc;
        doc.Parse(answer.strBody.c_str(), answer.strBody.size());
        ASSERT_TRUE(doc.IsObject()) << answer.strBody;
        EXPECT_STREQ(doc["trans_status"].GetString(), c.name == std::string("WrongTypesEverywhere") ? "1" : "0");
        EXPECT_STREQ(doc["trans_name"].GetString(), "-1");
        EXPECT_STREQ(doc["key_trans"].GetString(), " ");
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, HostileBodyTest, ::testing::ValuesIn(BodyCases()),
                         [](const ::testing::TestParamInfo<BodyCase>& i) { return std::string(i.param.name); });

// Texts of any size and bytes go into the report as JSON strings, escaped,
// and reach the back office as a body that parses back to them.
TEST_F(HostileSessionTest, RecordNumbersWithHostileTexts) {
    const std::vector<std::string> texts = {std::string(1 << 20, '7'), "\"\\\x01\x1f</script>", "\xFF\xFE\xD6\xD0",
                                            "-2147483649", "  +12abc"};
    for (const std::string& text : texts) {
        m_channel.Sim().ClearRequests();
        ASSERT_GT(m_pManager->RecordProcessedNo(INT_MIN, text.c_str(), text.c_str(), INT_MAX), 0);
        ASSERT_TRUE(m_channel.Sim().WaitForRequests(1, kWait));
        const std::string body = m_channel.Sim().Requests()[0].strBody;
        rapidjson::Document doc;
        doc.Parse(body.c_str(), body.size());
        ASSERT_TRUE(doc.IsObject()) << body.substr(0, 200);
        EXPECT_EQ(std::string(doc["en_business_num"].GetString(), doc["en_business_num"].GetStringLength()), text);
        EXPECT_EQ(doc["pubdata_num"].GetInt(), INT_MIN);
        EXPECT_TRUE(doc["business_num"].IsInt());
    }
}

// Garbage bytes handed to the manager to unpack clear the message; the
// connection carries on.
TEST_F(HostileSessionTest, GarbageToUnpackLeavesAnEmptyMessage) {
    CHostMessage msg;
    msg->SetFunction("keep");
    for (const std::string& bytes : GarbageBytes()) {
        EXPECT_NE(m_pManager->UnpackMessage(msg.get(), bytes.data(), static_cast<int>(bytes.size())), 0);
        EXPECT_STREQ(m_pManager->GetMessageFunction(msg.get()), "");
        int n = -1;
        EXPECT_EQ(msg->GetBody(&n), nullptr);
    }
    EXPECT_GT(m_pManager->RecordProcessedNo(1, "1", "2", 0), 0);
}

}  // namespace
