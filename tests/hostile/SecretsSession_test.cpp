// A whole session with the operator's password and a new password: Init's
// start-up requests, sign-in, record numbers, online checks, drops of the
// push and poll connections with their reconnects, the password change, the
// host's own request carrying both passwords, sign-out, Stop, Uninit, Free.
// Every log line, trace line, delivered message but the sign commands,
// standard output and standard error are captured; neither password may
// show in any of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "AccessManagerInterface.h"
#include "support/Gbk.h"
#include "support/RecordingHost.h"
#include "tests/support/HostMessage.h"
#include "tests/support/ProcessCounts.h"
#include "tests/support/SimulatedChannel.h"

namespace {

using namespace std::chrono_literals;
using orvo_sim::ESimTarget;
using orvo_test::CHostMessage;
using orvo_test::RecordingHost;

constexpr auto kWait = 10s;
constexpr char kChannel[] = "secret01";
// Both fill their 16-byte fields: no NUL follows them in the host's record.
constexpr char kOpPassword[] = "Op#Pw-7391xyzQ!8";
constexpr char kNewPassword[] = "Nw#Pw-5528qzX@12";
static_assert(sizeof(kOpPassword) == 17 && sizeof(kNewPassword) == 17, "16 characters each");

TEST(SecretsSession, NoPasswordAnywhereTheHostOrAUserReads) {
    RecordingHost& host = RecordingHost::Instance();
    host.Clear();
    orvo_test::CSimulatedChannel channel(kChannel, kWait);
    ASSERT_TRUE(channel.StartSimulator());
    orvo_sim::CBackOfficeSimulator& sim = channel.Sim();
    const std::string reconnected = "重连成功!";

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();

    ASSERT_TRUE(channel.Init(channel.Cmd()
                                 .OpBranchNo("8001")
                                 .OperatorNo("op-secret")
                                 .OpPassword(kOpPassword)
                                 .OpStation("st-secret")
                                 .InitDate(20270101)
                                 .ProductType(3)));
    CAccessManagerInterface* pManager = channel.Manager();
    pManager->GetConfig()->SetInt(kChannel, "wt", 1);
    ASSERT_TRUE(channel.Start());

    auto signCommand = [&](int code) {
        const tagAccessCmd c = orvo_test::CAccessCmdBuilder().CmdCode(code).OpPassword(kNewPassword);
        pManager->SendLoginCommand(&c, 77);
    };
    auto onlineCheck = [&] {
        const size_t seen = host.Delivered().size();
        ASSERT_EQ(sim.PushOnlineCheck(kChannel), 1);
        ASSERT_TRUE(host.WaitForDelivered(seen + 1, kWait));
        const std::string bytes = host.Delivered()[seen].bytes;
        CHostMessage check;
        ASSERT_EQ(pManager->UnpackMessage(check.get(), bytes.data(), static_cast<int>(bytes.size())), 0);
        EXPECT_TRUE(pManager->CheckOnline(check.get()));
    };
    auto dropAndWait = [&](ESimTarget target, int expected) {
        const size_t before = host.CountLogs(reconnected);
        ASSERT_EQ(sim.Drop(kChannel, target), expected);
        ASSERT_TRUE(orvo_test::PollUntil([&] { return host.CountLogs(reconnected) >= before + expected; }, kWait));
        ASSERT_TRUE(sim.WaitForClients(2, kWait, kChannel));
    };

    signCommand(1004);
    EXPECT_GT(pManager->RecordProcessedNo(3, "100", "200", 2), 0);
    onlineCheck();
    dropAndWait(ESimTarget::kPush, 1);
    onlineCheck();
    dropAndWait(ESimTarget::kAll, 2);
    signCommand(1006);
    dropAndWait(ESimTarget::kPoll, 1);
    EXPECT_GT(pManager->RecordProcessedNo(4, "101", "201", 0), 0);

    // The host's own request, both passwords in its body, and its answer.
    auto pfnSend = reinterpret_cast<PFN_SEND_ESB_MSG>(pManager->GetFunction(0));
    auto pfnRecv = reinterpret_cast<PFN_RECV_ESB_MSG>(pManager->GetFunction(1));
    CHostMessage request;
    request->SetService("qvbroker.pbs");
    request->SetFunction("220132");
    const std::string body = std::string(R"({"op_password" : ")") + kOpPassword + R"(","password_new":")" +
                             kNewPassword + R"(","op_station":"st"})";
    request->SetBody(body.data(), static_cast<int>(body.size()), 1, 0, 0);
    int iLen = 0;
    const void* pPacked = request->GetBuffer(&iLen);
    const int handle = pfnSend(pManager->GetConnection(0), pPacked, iLen, 0, 1);
    ASSERT_GT(handle, 0);
    void* pAnswer = nullptr;
    int iAnswer = 0;
    EXPECT_EQ(pfnRecv(pManager->GetConnection(0), handle, &pAnswer, &iAnswer, 5000, 0), 0);

    signCommand(1005);
    channel.Close();  // the queued traces run first
    channel.StopSimulator();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    // What was captured, sign commands aside.
    std::vector<std::string> seen;
    for (const auto& l : host.Logs()) {
        seen.push_back(l.text);
        seen.push_back(orvo_test::Utf8ToGbk(l.text));
    }
    size_t masked = 0;
    for (const auto& t : host.Traces()) {
        seen.push_back(t.bytes);
        masked += t.bytes.find("\"op_password\":\"******\"") != std::string::npos ? 1 : 0;
        masked += t.bytes.find("\"op_password\" : \"******\"") != std::string::npos ? 1 : 0;
    }
    size_t signCommands = 0;
    bool newPasswordDelivered = false;
    for (const auto& d : host.Delivered()) {
        CHostMessage m;
        if (m->SetBuffer(d.bytes.data(), static_cast<int>(d.bytes.size())) == 0 &&
            std::strcmp(m->GetFunction(), "101") == 0) {
            ++signCommands;
            newPasswordDelivered = newPasswordDelivered || d.bytes.find(kNewPassword) != std::string::npos;
            continue;
        }
        seen.push_back(d.bytes);
    }
    seen.push_back(out);
    seen.push_back(err);

    for (const char* secret : {kOpPassword, kNewPassword}) {
        SCOPED_TRACE(secret);
        for (const std::string& text : seen) {
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
    }
    // The capture is not empty of what matters: the passwords went through
    // every path, masked where the host reads them.
    EXPECT_EQ(signCommands, 3u);
    EXPECT_TRUE(newPasswordDelivered);
    // Three start-up requests and the host's own request.
    EXPECT_GE(masked, 4u);
    EXPECT_GE(host.CountLogs(reconnected), 4u);
    EXPECT_NE(out.find("OnRegister"), std::string::npos);
}

}  // namespace
