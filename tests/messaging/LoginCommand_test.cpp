// Sign commands delivered to the host, and the two message accessors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "messaging/OperationFixture.h"
#include "messaging/TimeHelpers.h"
#include "tests/support/AccessCmdBuilder.h"

namespace {

using orvo_test::CMockR7Message;
using orvo_test::DecodePacked;
using orvo_test::NewHeldMessage;
using orvo_test::OperationTest;
using orvo_test::RecordingHost;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

tagAccessCmd MakeCmd(int iCode, const char* szPassword = "") {
    return orvo_test::CAccessCmdBuilder().CmdCode(iCode).OpPassword(szPassword);
}

class LoginCommandTest : public OperationTest {
protected:
    // The delivered command's body, with "init_date" checked against the
    // local date of the call and then written as DATE.
    std::string DeliveredBody(size_t index = 0) {
        auto delivered = RecordingHost::Instance().Delivered();
        if (delivered.size() <= index) {
            return "<nothing delivered>";
        }
        orvo_test::DecodedMessage u =
            DecodePacked(delivered[index].bytes.data(), static_cast<int>(delivered[index].bytes.size()));
        EXPECT_TRUE(u.ok);
        EXPECT_EQ(u.function, "101");
        EXPECT_EQ(u.service, "");
        std::string body = u.body;
        for (int date : {m_dateBefore, m_dateAfter}) {
            std::string text = "\"init_date\":" + std::to_string(date);
            size_t at = body.find(text);
            if (at != std::string::npos) {
                return body.replace(at, text.size(), "\"init_date\":DATE");
            }
        }
        return body;
    }
    int Send(const tagAccessCmd* pCmd, int hwnd) {
        m_dateBefore = GetCurrentDate();
        int result = m_obj.SendLoginCommand(pCmd, hwnd);
        m_dateAfter = GetCurrentDate();
        return result;
    }
    int m_dateBefore = 0;
    int m_dateAfter = 0;
};

TEST_F(LoginCommandTest, CommandsByCode) {
    struct {
        int code;
        const char* password;
        int hwnd;
        std::string body;
        const char* log;
    } cases[] = {
        {1004, "ignored", 0, R"([{"init_date":DATE,"refbusi_code":"0001","password_new":"","hwnd":0}])",
         "发送【签到】指令, transname[chan1].\n"},
        {1005, "ignored", -9, R"([{"init_date":DATE,"refbusi_code":"0002","password_new":"","hwnd":-9}])",
         "发送【签退】指令, transname[chan1].\n"},
        {1006, "new-Pass1", 77, R"([{"init_date":DATE,"refbusi_code":"0003","password_new":"new-Pass1","hwnd":77}])",
         "发送【变更签到密码】指令, transname[chan1].\n"},
        {1006, "0123456789abcdefOVERFLOW", 1,
         R"([{"init_date":DATE,"refbusi_code":"0003","password_new":"0123456789abcdef","hwnd":1}])",
         "发送【变更签到密码】指令, transname[chan1].\n"},
        {1007, "x", 5, R"([{"init_date":DATE,"hwnd":5}])", nullptr},
    };
    for (const auto& c : cases) {
        RecordingHost::Instance().Clear();
        tagAccessCmd cmd = MakeCmd(c.code, c.password);
        if (std::strlen(c.password) > 16) {
            // A full field has no NUL: the byte after it belongs to the next field.
            std::memcpy(cmd.szOpStation, "OVERFLOW", 8);
        }
        EXPECT_EQ(Send(&cmd, c.hwnd), 0) << c.code;
        EXPECT_EQ(DeliveredBody(), c.body) << c.code;
        auto logs = RecordingHost::Instance().Logs();
        if (c.log == nullptr) {
            EXPECT_TRUE(logs.empty()) << c.code;
        } else {
            ASSERT_EQ(logs.size(), 1u) << c.code;
            EXPECT_EQ(logs[0].level, LOG_LEVEL_PROGRESS);
            EXPECT_EQ(logs[0].text, c.log);
        }
        EXPECT_TRUE(RecordingHost::Instance().Traces().empty());
    }
}

TEST_F(LoginCommandTest, DeliveredBytesStayWithTheHeldMessage) {
    tagAccessCmd cmd = MakeCmd(1004);
    ASSERT_EQ(Send(&cmd, 3), 0);
    r7sdk::IR7Message* pHeld = CAccessOrvoImplProbe::LoginMsg(m_obj);
    ASSERT_NE(pHeld, nullptr);
    int n = 0;
    const void* p = pHeld->GetBuffer(&n);
    auto delivered = RecordingHost::Instance().Delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].bytes, std::string(static_cast<const char*>(p), static_cast<size_t>(n)));
}

TEST_F(LoginCommandTest, NullCommandLeavesTheHeldMessage) {
    tagAccessCmd cmd = MakeCmd(1005);
    ASSERT_EQ(Send(&cmd, 0), 0);
    r7sdk::IR7Message* pHeld = CAccessOrvoImplProbe::LoginMsg(m_obj);
    RecordingHost::Instance().Clear();
    EXPECT_EQ(Send(nullptr, 0), -1);
    EXPECT_EQ(CAccessOrvoImplProbe::LoginMsg(m_obj), pHeld);
    EXPECT_TRUE(RecordingHost::Instance().Delivered().empty());
    EXPECT_TRUE(RecordingHost::Instance().Logs().empty());
}

// The message factory hands out scripted messages, so the test sees when
// each is made and released.
NiceMock<CMockR7Message>* g_pScripted[2] = {nullptr, nullptr};
int g_nMade = 0;
r7sdk::IR7Message* NextScripted(int, const char*, int) { return g_nMade < 2 ? g_pScripted[g_nMade++] : nullptr; }

class ScriptedLoginTest : public LoginCommandTest {
protected:
    void SetUp() override {
        LoginCommandTest::SetUp();
        g_nMade = 0;
        for (int i = 0; i < 2; ++i) {
            g_pScripted[i] = &m_msgs[i];
            ON_CALL(m_msgs[i], GetBuffer(_)).WillByDefault([](int* pLen) {
                *pLen = 4;
                return "pckd";
            });
        }
        tagSdkFactory factory = DefaultSdkFactory();
        factory.pfnNewMessage = &NextScripted;
        m_saved = SetSdkFactory(factory);
        m_bReleaseLogin = false;
    }
    void TearDown() override {
        SetSdkFactory(m_saved);
        LoginCommandTest::TearDown();
    }
    NiceMock<CMockR7Message> m_msgs[2];
    tagSdkFactory m_saved{};
};

TEST_F(ScriptedLoginTest, EachCommandReleasesTheMessageBeforeMakingTheNext) {
    ::testing::InSequence order;
    EXPECT_CALL(m_msgs[0], AddRef());
    EXPECT_CALL(m_msgs[0], SetFunction(::testing::StrEq("101")));
    EXPECT_CALL(m_msgs[0], SetBody(_, _, 1, 0, 0));
    EXPECT_CALL(m_msgs[0], Release()).WillOnce([] {
        EXPECT_EQ(g_nMade, 1);  // the second message is not made yet
        return 0;
    });
    EXPECT_CALL(m_msgs[1], AddRef());
    tagAccessCmd cmd = MakeCmd(1004);
    EXPECT_EQ(Send(&cmd, 0), 0);
    EXPECT_EQ(Send(&cmd, 0), 0);
    EXPECT_EQ(CAccessOrvoImplProbe::LoginMsg(m_obj), &m_msgs[1]);
    EXPECT_EQ(RecordingHost::Instance().Delivered().size(), 2u);
}

TEST_F(ScriptedLoginTest, NoMessageObject) {
    tagAccessCmd cmd = MakeCmd(1004);
    g_nMade = 2;  // the factory gives nothing
    EXPECT_EQ(Send(&cmd, 0), -1);
    EXPECT_EQ(CAccessOrvoImplProbe::LoginMsg(m_obj), nullptr);
    EXPECT_EQ(RecordingHost::Instance().CountLogs("创建签到签退和变更消息体失败！", LOG_LEVEL_ERROR), 1u);
    EXPECT_TRUE(RecordingHost::Instance().Delivered().empty());
}

TEST_F(ScriptedLoginTest, NoPackedBytesNothingDelivered) {
    ON_CALL(m_msgs[0], GetBuffer(_)).WillByDefault(Return(nullptr));
    tagAccessCmd cmd = MakeCmd(1005);
    EXPECT_EQ(Send(&cmd, 0), -1);
    EXPECT_TRUE(RecordingHost::Instance().Delivered().empty());
    EXPECT_CALL(m_msgs[0], Release());
    CAccessOrvoImplProbe::LoginMsg(m_obj)->Release();
}

TEST_F(LoginCommandTest, NewPasswordAppearsInNoLogOrTrace) {
    tagAccessCmd cmd = MakeCmd(1006, "Zq9#secretPw");
    ASSERT_EQ(Send(&cmd, 0), 0);
    for (const auto& line : RecordingHost::Instance().Logs()) {
        EXPECT_EQ(line.text.find("Zq9#secretPw"), std::string::npos);
    }
    EXPECT_TRUE(RecordingHost::Instance().Traces().empty());
}

// ---- UnpackMessage and GetMessageFunction ----

TEST_F(LoginCommandTest, UnpackWhatWasDelivered) {
    tagAccessCmd cmd = MakeCmd(1006, "pw");
    ASSERT_EQ(Send(&cmd, 0), 0);
    std::string bytes = RecordingHost::Instance().Delivered().at(0).bytes;

    r7sdk::IR7Message* pMsg = NewHeldMessage();
    pMsg->SetFunction("old");
    EXPECT_EQ(m_obj.UnpackMessage(pMsg, bytes.data(), static_cast<int>(bytes.size())), 0);
    EXPECT_STREQ(m_obj.GetMessageFunction(pMsg), "101");

    // Null bytes leave the earlier content; a count of 0 is the SDK's to refuse.
    EXPECT_EQ(m_obj.UnpackMessage(pMsg, nullptr, 10), -1);
    EXPECT_STREQ(m_obj.GetMessageFunction(pMsg), "101");
    int iResult = m_obj.UnpackMessage(pMsg, bytes.data(), 0);
    EXPECT_NE(iResult, 0);
    EXPECT_STREQ(m_obj.GetMessageFunction(pMsg), "");
    pMsg->Release();

    EXPECT_EQ(m_obj.UnpackMessage(nullptr, bytes.data(), 4), -1);
    EXPECT_EQ(m_obj.GetMessageFunction(nullptr), nullptr);
}

TEST_F(LoginCommandTest, UnpackClearsBeforeLoading) {
    NiceMock<CMockR7Message> msg;
    ::testing::InSequence order;
    EXPECT_CALL(msg, Reset());
    EXPECT_CALL(msg, SetBuffer(_, 3)).WillOnce(Return(-12));
    EXPECT_EQ(m_obj.UnpackMessage(&msg, "abc", 3), -12);
}

}  // namespace
