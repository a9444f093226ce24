/*
 * Runs the back-office simulator inside the test process and talks to it through real SDK
 * connections on the loopback address. The fixture starts the simulator first, because the port it
 * got goes into the client configuration, and then opens one connection whose callbacks land in a
 * recording sink. A request is packed, sent and fetched by its handle, or its answer is awaited in
 * the sink; the simulator's own record of requests and clients shows the other side of the same
 * exchange. Overrides, pushes, drops and restarts are made directly on the simulator object. The
 * last tests need no connection and check how answer data is loaded, refused and kept.
 */
#include "tools/simulator/BackOfficeSimulator.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/r7sdk/R7ErrorCodes.h"
#include "platform/r7sdk/R7Result.h"
#include "platform/r7sdk/wire/WireFrame.h"
#include "r7sdk.h"
#include "support/SdkRef.h"
#include "tests/support/RecordingSink.h"
#include "tools/simulator/BackOfficeData.h"

namespace {

using namespace std::chrono_literals;
using orvo_sim::CBackOfficeSimulator;
using orvo_sim::ESimRole;
using orvo_sim::ESimTarget;
using orvo_sim::tagSimAnswer;
using orvo_test::RecordingSink;

// Upper limit given to the waits on sinks and on the simulator, so an event that does not come
// fails the test and does not hang it.
constexpr auto kWait = 5s;
const char* const kLogin = "深A报盘01";

// A plain copy of what a test wants from an answer, usable after the SDK message is gone. rc tells
// whether an answer arrived, returnCode what the answer says: a refused request has rc 0 and a
// non-zero returnCode.
struct Answer {
    int rc = -1;  // Receive's result
    bool loaded = false;
    std::string function;
    std::string service;
    std::string traceId;
    int returnCode = 0;
    int errorNo = 0;
    std::string errorInfo;
    bool hasBody = false;
    std::string body;
};

// The bytes are already received when this is called, so rc is simply 0. Whether they form a
// message is kept apart in loaded, and the getters are read even when loading failed.
Answer Unpack(const void* data, int len) {
    Answer answer;
    answer.rc = 0;
    auto msg = AdoptSdkRef(NewMessage(0, nullptr, r7sdk::kMessageTypeBusiness));
    answer.loaded = msg->SetBuffer(data, len) == 0;
    answer.function = msg->GetFunction();
    answer.service = msg->GetService();
    answer.traceId = msg->GetTraceId();
    answer.returnCode = msg->GetReturnCode();
    answer.errorNo = msg->GetErrorNo();
    answer.errorInfo = msg->GetErrorInfo();
    int bodyLen = 0;
    const char* body = msg->GetBody(&bodyLen);
    // A null body pointer means the answer has no body, which is not the same as a body of length
    // zero; the override test depends on the difference.
    answer.hasBody = body != nullptr;
    // Copied by length while msg is still held, since the pointer belongs to the message.
    if (body) answer.body.assign(body, bodyLen);
    return answer;
}

// Each test gets its own simulator and one registered connection, m_push. Tests that need a second
// connection, or one with another login, call Open themselves.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_sim.LoadDefaultData(&error)) << error;
        // Start comes before the configuration is built, because Port() supplies the address that
        // the connections use.
        ASSERT_TRUE(m_sim.Start());
        m_config = AdoptSdkRef(NewConfig());
        m_config->SetString("r7sdk", "servers", ("127.0.0.1:" + std::to_string(m_sim.Port())).c_str());
        m_config->SetString("r7sdk", "login_name", kLogin);
        m_push = Open(m_pushSink);
    }

    // Connects with m_config as it stands at the time of the call, so a login name changed
    // beforehand applies to the new connection. The sink must outlive the connection that is
    // returned.
    CSdkRef<r7sdk::IR7Connection> Open(RecordingSink& sink) {
        auto conn = AdoptSdkRef(NewConnection(m_config.get()));
        // The sink is set before Connect, so that no event of the new connection can come before
        // there is somewhere to record it.
        conn->SetCallback(&sink);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function
        // cannot do.
        EXPECT_EQ(conn->Connect(5000), 0);
        return conn;
    }

    // Packs a request; the trace id lets a test see it come back.
    static std::string Request(const std::string& service, const std::string& function, const std::string& body,
                               const char* traceId = "trace-1") {
        auto msg = AdoptSdkRef(NewMessage(0, function.c_str(), r7sdk::kMessageTypeBusiness));
        msg->SetService(service.c_str());
        msg->SetFunction(function.c_str());
        msg->SetTraceId(traceId);
        msg->SetBody(body.data(), static_cast<int>(body.size()), 1, 0, 0);
        int len = 0;
        const void* p = msg->GetBuffer(&len);
        // The packed bytes are copied out before msg is released at the end of the function.
        return std::string(static_cast<const char*>(p), len);
    }

    // One full round trip on m_push: pack, send, then wait for the answer that belongs to the
    // handle Send returned. The default limit of five seconds is far above the delay used in the
    // timeout test.
    Answer Ask(const std::string& service, const std::string& function, const std::string& body = "{}",
               int timeoutMs = 5000) {
        const std::string packed = Request(service, function, body);
        const int handle = m_push->Send(packed.data(), static_cast<int>(packed.size()), 0);
        EXPECT_GT(handle, 0);
        void* data = nullptr;
        int len = 0;
        const int rc = m_push->Receive(handle, &data, &len, timeoutMs, 0);
        // On failure there is no buffer to unpack, so the result carries only the code and leaves
        // loaded false.
        if (rc != 0) {
            Answer failed;
            failed.rc = rc;
            return failed;
        }
        return Unpack(data, len);
    }

    // Text that does not parse leaves the document null, so a later IsArray() or IsObject() check
    // fails on it. Callers make that check before they index.
    static rapidjson::Document Json(const std::string& text) {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        return doc;
    }

    // Members are destroyed from the last to the first: the connection goes before the
    // configuration, the sink it reports to and the simulator it is connected to. Keep this order
    // when adding members.
    CBackOfficeSimulator m_sim;
    RecordingSink m_pushSink;
    CSdkRef<r7sdk::IR7Config> m_config;
    CSdkRef<r7sdk::IR7Connection> m_push;
};

TEST_F(SimulatorTest, OfferParametersComeForBothFunctionNames) {
    // The same data is served under a number and under a name, and the answer must carry back the
    // one that was asked for.
    for (const char* function : {"315013", "dqs.getItcuntbptransparam"}) {
        SCOPED_TRACE(function);
        const Answer answer = Ask("qvbroker.dqs", function);
        ASSERT_EQ(answer.rc, 0);
        ASSERT_TRUE(answer.loaded);
        EXPECT_EQ(answer.function, function);
        EXPECT_EQ(answer.service, "qvbroker.dqs");
        EXPECT_EQ(answer.traceId, "trace-1");
        EXPECT_EQ(answer.returnCode, 0);
        const auto doc = Json(answer.body);
        ASSERT_TRUE(doc.IsArray());
        ASSERT_EQ(doc.Size(), 1u);
        const auto& element = doc[0];
        for (const char* text : {"trans_config", "other_config", "other_config1", "en_exchange_type", "en_seat_no",
                                 "en_branch_no", "transplat_type"}) {
            // HasMember comes first, because indexing a member that does not exist is an assertion
            // failure in rapidjson and would end the whole run.
            EXPECT_TRUE(element.HasMember(text) && element[text].IsString()) << text;
        }
        EXPECT_TRUE(element["clear_date"].IsInt());
        EXPECT_NE(std::string(element["trans_config"].GetString()).find("trade_dll="), std::string::npos);
        EXPECT_NE(std::string(element["other_config"].GetString()).find("深圳"), std::string::npos);
    }
}

TEST_F(SimulatorTest, BranchAndSeatTablesAreRealisticAndFitTheChannel) {
    // Both names of the branch query are held to the same limits: 6 bytes for the contract prefix
    // and 7 for the report branch. A longer value in the data set fails here and not later in a
    // channel.
    for (const char* function : {"220132", "pbs.getBranchprefixInner"}) {
        const Answer branches = Ask("qvbroker.pbs", function);
        ASSERT_EQ(branches.rc, 0);
        const auto doc = Json(branches.body);
        ASSERT_TRUE(doc.IsArray());
        EXPECT_GE(doc.Size(), 24u);
        for (const auto& b : doc.GetArray()) {
            EXPECT_TRUE(b["branch_no"].IsInt());
            EXPECT_LE(b["contract_prefix"].GetStringLength(), 6u);
            EXPECT_LE(b["rpt_branch_id"].GetStringLength(), 7u);
        }
        EXPECT_NE(std::string(doc[0]["branch_name"].GetString()).find("营业部"), std::string::npos);
    }
    const Answer seats = Ask("qvbroker.sps", "sps.getSeatsInner");
    ASSERT_EQ(seats.rc, 0);
    const auto doc = Json(seats.body);
    ASSERT_TRUE(doc.IsArray());
    EXPECT_GE(doc.Size(), 24u);
    const auto offer = Json(Ask("qvbroker.dqs", "315013").body);
    // The list and the seat are both wrapped in commas, so only whole entries match. Without them,
    // seat 123 would also be found inside 1234.
    const std::string list = std::string(",") + offer[0]["en_seat_no"].GetString() + ",";
    std::size_t kept = 0;
    for (const auto& s : doc.GetArray()) {
        EXPECT_LE(s["seat_no"].GetStringLength(), 7u);
        EXPECT_EQ(s["seat_prop"].GetStringLength(), 1u);
        EXPECT_TRUE(s["branch_no"].IsInt());
        EXPECT_TRUE(s["trustee_seat_no"].IsString());
        // Counts the seats that appear in the offer's en_seat_no list; the two bounds after the
        // loop need this to be more than half of them but not the full number.
        kept += list.find(std::string(",") + s["seat_no"].GetString() + ",") != std::string::npos ? 1 : 0;
    }
    // Most seats are the channel's; a few are not, so the filter shows.
    EXPECT_GT(kept, doc.Size() / 2);
    EXPECT_LT(kept, doc.Size());
}

TEST_F(SimulatorTest, RequestsAreRecordedByteForByte) {
    // The body mixes ASCII and multi-byte UTF-8, so a conversion or a re-formatting of the JSON on
    // the way would show in the comparison.
    const std::string body = "{\"op_branch_no\":\"unknown\",\"trans_name\":\"深A报盘01\",\"system_id\":0}";
    ASSERT_EQ(Ask("qvbroker.dqs", "315013", body).rc, 0);
    const auto requests = m_sim.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].bDecoded);
    EXPECT_EQ(requests[0].strService, "qvbroker.dqs");
    EXPECT_EQ(requests[0].strFunction, "315013");
    EXPECT_EQ(requests[0].strBody, body);
    // The request itself does not contain the login as a field of its own; the simulator takes it
    // from the connection the request came in on.
    EXPECT_EQ(requests[0].strLogin, kLogin);
    EXPECT_FALSE(requests[0].bNoAnswer);
    m_sim.ClearRequests();
    EXPECT_TRUE(m_sim.Requests().empty());
}

TEST_F(SimulatorTest, RecordNumberAnswersGoToTheSinkAndOnlineCheckAnswersGetNone) {
    const std::string report = Request("qvbroker.dqs", "315014", "{\"action_in\":6}");
    // kSendNoAnswer means that nobody will call Receive for this handle. The simulator answers all
    // the same, and the answer reaches the client through the callback.
    ASSERT_GT(m_push->Send(report.data(), static_cast<int>(report.size()), r7sdk::kSendNoAnswer), 0);
    ASSERT_TRUE(m_pushSink.WaitFor(RecordingSink::kReceived, 1, kWait));
    const std::string bytes = m_pushSink.Of(RecordingSink::kReceived)[0].bytes;
    const Answer answer = Unpack(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(answer.function, "315014");
    EXPECT_EQ(answer.returnCode, 0);
    const auto doc = Json(answer.body);
    ASSERT_TRUE(doc.IsArray());
    EXPECT_GE(doc.Size(), 1u);

    const std::string status = Request("qvbroker.dqs", "dqs.putDqsRecvStatus", "{\"trans_status\":\"1\"}");
    ASSERT_GT(m_push->Send(status.data(), static_cast<int>(status.size()), r7sdk::kSendNoAnswer), 0);
    // No answer will come for the status report, so the simulator's own count is what tells that
    // it has arrived. The count is 2 because the 315014 request came before it.
    ASSERT_TRUE(m_sim.WaitForRequests(2, kWait));
    EXPECT_EQ(m_sim.Requests()[1].strFunction, "dqs.putDqsRecvStatus");
    EXPECT_TRUE(m_sim.Requests()[1].bNoAnswer);
    // One more round trip: had the status been answered, it would be here first.
    ASSERT_EQ(Ask("qvbroker.dqs", "315013").rc, 0);
    // Still one: the answer to 315014. The answer to the last request was collected by its handle
    // and did not pass through the sink.
    EXPECT_EQ(m_pushSink.Count(RecordingSink::kReceived), 1u);
}

TEST_F(SimulatorTest, TestsCanOverrideAnAnswer) {
    // Pairs an answer with a name for the trace output. The three cases are a business error with
    // a body, a body that is not JSON, and an answer with no body at all.
    struct Case {
        const char* name;
        tagSimAnswer answer;
    };
    tagSimAnswer failed;
    failed.iReturnCode = -1;
    failed.iErrorNo = 2001;
    failed.strErrorInfo = "营业部不存在";
    failed.strBody = "[]";
    tagSimAnswer notJson;
    notJson.strBody = "<html>not json";
    tagSimAnswer noBody;
    noBody.bHasBody = false;
    for (const Case& c : {Case{"failed", failed}, Case{"not JSON", notJson}, Case{"no body", noBody}}) {
        SCOPED_TRACE(c.name);
        // The override for the same service and function is replaced on each pass, so nothing has
        // to be cleared between the cases.
        m_sim.SetAnswer("qvbroker.pbs", "220132", c.answer);
        const Answer answer = Ask("qvbroker.pbs", "220132");
        ASSERT_EQ(answer.rc, 0);
        // The fields are compared with the override itself, so the values it leaves at their
        // defaults are checked as well.
        EXPECT_EQ(answer.returnCode, c.answer.iReturnCode);
        EXPECT_EQ(answer.errorNo, c.answer.iErrorNo);
        EXPECT_EQ(answer.errorInfo, c.answer.strErrorInfo);
        EXPECT_EQ(answer.hasBody, c.answer.bHasBody);
        EXPECT_EQ(answer.body, c.answer.strBody);
    }
    // Other functions keep the data set's answer, and clearing restores it.
    EXPECT_EQ(Ask("qvbroker.sps", "220132").returnCode, 0);
    m_sim.ClearAnswer("qvbroker.pbs", "220132");
    EXPECT_TRUE(Json(Ask("qvbroker.pbs", "220132").body).IsArray());
}

TEST_F(SimulatorTest, ADelayedAnswerMissesTheCallersTimeout) {
    tagSimAnswer late;
    // The body differs from the data set's, so receiving it proves that the delayed override was
    // what answered.
    late.strBody = "[1]";
    late.iDelayMs = 400;
    m_sim.SetAnswer("qvbroker.dqs", "315013", late);
    const std::string packed = Request("qvbroker.dqs", "315013", "{}");
    const int handle = m_push->Send(packed.data(), static_cast<int>(packed.size()), 0);
    void* data = nullptr;
    int len = 0;
    // 50 ms is well short of the 400 ms delay, so this first wait has to run out.
    EXPECT_EQ(m_push->Receive(handle, &data, &len, 50, 0), r7sdk::kR7ErrTimeout);
    // Waiting long enough, the same handle still gets it.
    ASSERT_EQ(m_push->Receive(handle, &data, &len, 5000, 0), 0);
    EXPECT_EQ(Unpack(data, len).body, "[1]");
    // Starts at 1, so that reading 0 afterwards proves the query really wrote the counter.
    std::uint64_t dropped = 1;
    // The query takes its output address as an integer, hence the cast. A count of 0 shows that
    // the answer was kept for its handle after the timeout and not thrown away.
    ASSERT_EQ(m_push->QueryInterface(r7sdk::kR7QueryDroppedAnswers, reinterpret_cast<std::uintptr_t>(&dropped)), 0);
    EXPECT_EQ(dropped, 0u);
    // A later request gets the same answer.
    const Answer waited = Ask("qvbroker.dqs", "315013");
    ASSERT_EQ(waited.rc, 0);
    EXPECT_EQ(waited.body, "[1]");
}

TEST_F(SimulatorTest, UnknownFunctionsAndUndecodableBytesGetAFailedAnswer) {
    // An unknown function still gets an answer, so rc is 0 and the failure is in returnCode. The
    // text names the function, which is what tells a user what was asked for.
    const Answer unknown = Ask("qvbroker.xyz", "999999");
    ASSERT_EQ(unknown.rc, 0);
    EXPECT_NE(unknown.returnCode, 0);
    EXPECT_NE(unknown.errorInfo.find("999999"), std::string::npos);
    EXPECT_FALSE(unknown.hasBody);

    // These 13 bytes are sent raw, without going through Request, so the simulator cannot read a
    // service or function from them. It must still answer the handle, or the caller would wait
    // until its timeout.
    const int handle = m_push->Send("not a message", 13, 0);
    void* data = nullptr;
    int len = 0;
    ASSERT_EQ(m_push->Receive(handle, &data, &len, 5000, 0), 0);
    EXPECT_NE(Unpack(data, len).returnCode, 0);
    ASSERT_TRUE(m_sim.WaitForRequests(2, kWait));
    // Index 1, since the unknown function was recorded first. An undecodable request keeps its raw
    // bytes in strPacked.
    EXPECT_FALSE(m_sim.Requests()[1].bDecoded);
    EXPECT_EQ(m_sim.Requests()[1].strPacked, "not a message");
}

TEST_F(SimulatorTest, AnAnswerAFrameCannotCarryIsReplacedByAFailedAnswerThatSaysWhy) {
    tagSimAnswer huge;
    // The body alone is as large as a whole payload may be, so with the rest of the message around
    // it the packed answer is certain to be too big.
    huge.strBody.assign(r7wire::kMaxDataPayload, 'h');
    m_sim.SetAnswer("qvbroker.pbs", "220132", huge);
    const Answer refused = Ask("qvbroker.pbs", "220132");
    ASSERT_EQ(refused.rc, 0);
    EXPECT_EQ(refused.returnCode, 1);
    EXPECT_EQ(refused.errorNo, 413);
    // The message must begin with this text. The packed size that follows is not fixed here, since
    // it depends on the envelope; the limit is compared exactly.
    EXPECT_EQ(refused.errorInfo.find("the answer to qvbroker.pbs 220132 packs to "), 0u) << refused.errorInfo;
    EXPECT_NE(refused.errorInfo.find(" bytes; a frame carries at most " + std::to_string(r7wire::kMaxDataPayload)),
              std::string::npos)
        << refused.errorInfo;
    EXPECT_FALSE(refused.hasBody);
    // The connection stays up: the next answer comes as before.
    m_sim.ClearAnswer("qvbroker.pbs", "220132");
    EXPECT_TRUE(Json(Ask("qvbroker.pbs", "220132").body).IsArray());
    EXPECT_TRUE(m_sim.ProtocolErrors().empty());
}

TEST_F(SimulatorTest, TheOnlineCheckIsPushedOnThePushConnectionWithTheLogin) {
    // The fixture's connection registered first and this one second, and no request has been sent,
    // so the roles follow from the order of connecting.
    RecordingSink pollSink;
    auto poll = Open(pollSink);
    ASSERT_TRUE(m_sim.WaitForClients(2, kWait, kLogin));
    const auto clients = m_sim.Clients();
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(clients[0].role, ESimRole::kPush);
    EXPECT_EQ(clients[1].role, ESimRole::kPoll);

    // The return value is the number of connections the check was sent to. With no target given,
    // only the push connection gets it, so the count is 1 although two share the login.
    EXPECT_EQ(m_sim.PushOnlineCheck(kLogin), 1);
    ASSERT_TRUE(m_pushSink.WaitFor(RecordingSink::kReceived, 1, kWait));
    const std::string bytes = m_pushSink.Of(RecordingSink::kReceived)[0].bytes;
    const Answer check = Unpack(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(check.service, "qvbroker.dqs");
    EXPECT_EQ(check.function, "dqs.pushDqsRecvStatus");
    const auto doc = Json(check.body);
    ASSERT_TRUE(doc.IsObject());
    EXPECT_STREQ(doc["trans_name"].GetString(), kLogin);
    EXPECT_TRUE(doc.HasMember("trans_status"));
    // Read after the check has arrived on the other connection, so a push to both would have had
    // its chance to show.
    EXPECT_EQ(pollSink.Count(RecordingSink::kReceived), 0u);

    EXPECT_EQ(m_sim.PushOnlineCheck("someone else"), 0);
    // With kAll both connections are counted. A body given by the caller is sent as it is, in
    // place of the one built from the login.
    EXPECT_EQ(m_sim.PushOnlineCheck(kLogin, ESimTarget::kAll, "{\"trans_status\":0}"), 2);
    ASSERT_TRUE(pollSink.WaitFor(RecordingSink::kReceived, 1, kWait));
    const std::string custom = pollSink.Of(RecordingSink::kReceived)[0].bytes;
    EXPECT_EQ(Unpack(custom.data(), static_cast<int>(custom.size())).body, "{\"trans_status\":0}");
}

TEST_F(SimulatorTest, AGbkLoginIsSentInUtf8InTheOnlineCheck) {
    // The plug-in registers its channel name in the local code page.
    const std::string gbk = "\xC9\xEE\xDB\xDA\xB1\xA8\xC5\xCC";  // 深圳报盘
    // Changes the configuration after m_push has connected, so only the connection opened below
    // registers under the GBK name. That is why the wait and the push both count one client.
    m_config->SetString("r7sdk", "login_name", gbk.c_str());
    RecordingSink sink;
    auto conn = Open(sink);
    ASSERT_TRUE(m_sim.WaitForClients(1, kWait, gbk));
    EXPECT_EQ(m_sim.PushOnlineCheck(gbk, ESimTarget::kAll), 1);
    ASSERT_TRUE(sink.WaitFor(RecordingSink::kReceived, 1, kWait));
    const std::string bytes = sink.Of(RecordingSink::kReceived)[0].bytes;
    const auto doc = Json(Unpack(bytes.data(), static_cast<int>(bytes.size())).body);
    ASSERT_TRUE(doc.IsObject());
    // The login is looked up by its GBK bytes, but JSON text is UTF-8, so the name has to be
    // converted on its way into the body.
    EXPECT_STREQ(doc["trans_name"].GetString(), "深圳报盘");
}

TEST_F(SimulatorTest, DropPushClosesOnlyThePushConnection) {
    RecordingSink pollSink;
    auto poll = Open(pollSink);
    ASSERT_TRUE(m_sim.WaitForClients(2, kWait));
    // Drop returns how many connections it closed. Both connections use the same login, so only
    // the role can tell them apart.
    EXPECT_EQ(m_sim.Drop(kLogin, ESimTarget::kPush), 1);
    ASSERT_TRUE(m_pushSink.WaitFor(RecordingSink::kClose, 1, kWait));
    EXPECT_EQ(pollSink.Count(RecordingSink::kClose), 0u);
    // Status is a set of bits, so the registered bit is masked out and compared with zero.
    EXPECT_NE(poll->GetStatus() & r7sdk::kStatusRegistered, 0);
    // The push connection comes back and takes its role again.
    ASSERT_EQ(m_push->Connect(5000), 0);
    ASSERT_TRUE(m_sim.WaitForClients(2, kWait));
    // The push connection has now registered after the poll connection, yet kPoll must still close
    // the other one. The order of registering is therefore not enough to find the roles again.
    EXPECT_EQ(m_sim.Drop(kLogin, ESimTarget::kPoll), 1);
    ASSERT_TRUE(pollSink.WaitFor(RecordingSink::kClose, 1, kWait));
    EXPECT_NE(m_push->GetStatus() & r7sdk::kStatusRegistered, 0);
}

TEST_F(SimulatorTest, TheConnectionThatCarriesRequestsIsThePushConnection) {
    // Connected in the other order: the poll connection registered first.
    m_push.reset();
    RecordingSink pollSink;
    // This connection registers first, which by order alone would make it the push connection; the
    // request sent below has to overrule that.
    auto poll = Open(pollSink);
    auto push = Open(m_pushSink);
    ASSERT_TRUE(m_sim.WaitForClients(2, kWait));
    const std::string packed = Request("qvbroker.dqs", "315013", "{}");
    ASSERT_GT(push->Send(packed.data(), static_cast<int>(packed.size()), r7sdk::kSendNoAnswer), 0);
    // Waiting for the answer makes sure the simulator has handled the request, and so settled the
    // role, before Drop asks for it.
    ASSERT_TRUE(m_pushSink.WaitFor(RecordingSink::kReceived, 1, kWait));
    EXPECT_EQ(m_sim.Drop(kLogin, ESimTarget::kPush), 1);
    ASSERT_TRUE(m_pushSink.WaitFor(RecordingSink::kClose, 1, kWait));
    EXPECT_EQ(pollSink.Count(RecordingSink::kClose), 0u);
}

TEST_F(SimulatorTest, StopKeepsTheRecordsAndStartServesAgain) {
    ASSERT_EQ(Ask("qvbroker.dqs", "315013").rc, 0);
    // Read before Stop, because the restart must use the same port: the client configuration still
    // holds the old address.
    const std::uint16_t port = m_sim.Port();
    m_sim.Stop();
    EXPECT_FALSE(m_sim.Running());
    EXPECT_EQ(m_sim.Requests().size(), 1u);
    // With the simulator stopped there are no connections left to act on, so both calls report 0
    // and do not fail.
    EXPECT_EQ(m_sim.Drop(), 0);
    EXPECT_EQ(m_sim.PushOnlineCheck(), 0);
    ASSERT_TRUE(m_pushSink.WaitFor(RecordingSink::kClose, 1, kWait));
    ASSERT_TRUE(m_sim.Start(port));
    // A second Start while it is running is refused and leaves the running one in service, as the
    // connection made next shows.
    EXPECT_FALSE(m_sim.Start(port));
    // The client does not come back by itself here; the same connection object has to connect
    // again.
    ASSERT_EQ(m_push->Connect(5000), 0);
    EXPECT_EQ(Ask("qvbroker.dqs", "315013").returnCode, 0);
}

TEST(BackOfficeData, RefusesABadDataSetAndKeepsWhatItHad) {
    orvo_sim::CBackOfficeData data;
    std::string error;
    // One entry lists two functions, and a lookup of either must find the same answer. A pair that
    // is not listed gives a null pointer.
    ASSERT_TRUE(
        data.LoadText(R"({"answers":[{"service":"s","functions":["f","g"],"return_code":3,"body_text":"x"}]})", &error))
        << error;
    ASSERT_NE(data.Find("s", "g"), nullptr);
    EXPECT_EQ(data.Find("s", "g")->iReturnCode, 3);
    EXPECT_EQ(data.Find("s", "g")->strBody, "x");
    EXPECT_EQ(data.Find("s", "h"), nullptr);
    // In order: no JSON at all, a root that is no object, answers that is no array, an entry
    // without functions, a function that is no string, and a return code given as text.
    for (const char* bad : {"", "[]", "{\"answers\":{}}", "{\"answers\":[{\"service\":\"s\"}]}",
                            "{\"answers\":[{\"service\":\"s\",\"functions\":[1]}]}",
                            "{\"answers\":[{\"service\":\"s\",\"functions\":[\"f\"],\"return_code\":\"0\"}]}"}) {
        SCOPED_TRACE(bad);
        // Emptied on each pass, so a message left over from the previous one cannot satisfy the
        // check below.
        error.clear();
        EXPECT_FALSE(data.LoadText(bad, &error));
        EXPECT_FALSE(error.empty());
        // A refused load must not touch the data set loaded at the start, so its entry is looked
        // up again after each bad text.
        EXPECT_NE(data.Find("s", "f"), nullptr);
    }
    EXPECT_FALSE(data.LoadFile("/nonexistent/data.json", &error));
    EXPECT_NE(error.find("/nonexistent/data.json"), std::string::npos);
}

// The largest answer a frame carries loads; one byte more refuses the whole
// data set, naming the answer and the limit, and the data held before stays.
TEST(BackOfficeAnswers, RefusesToLoadAnAnswerAFrameCannotCarry) {
    orvo_sim::CBackOfficeAnswers answers;
    std::string error;
    ASSERT_TRUE(answers.LoadData(R"({"answers":[{"service":"s","functions":["kept"],"body_text":"x"}]})", &error))
        << error;
    orvo_sim::tagSimRequest request;
    request.bDecoded = true;
    request.strService = "s";
    request.strFunction = "big";
    tagSimAnswer one;
    one.strBody = "x";
    // Packs the answer with a one-byte body and takes that byte off again, which leaves the size
    // of the envelope. With an envelope of 60 bytes Pack would give 61, and the largest body would
    // be the limit minus 60.
    const std::size_t fits = r7wire::kMaxDataPayload - (orvo_sim::CBackOfficeAnswers::Pack(request, one).size() - 1);
    // The body is a run of plain letters, which JSON does not escape, so nBody characters in the
    // text are nBody bytes in the answer.
    auto dataSet = [](std::size_t nBody) {
        return R"({"answers":[{"service":"s","functions":["big"],"body_text":")" + std::string(nBody, 'b') + "\"}]}";
    };
    const std::string tooLarge = "the answer to s big packs to " + std::to_string(r7wire::kMaxDataPayload + 1u) +
                                 " bytes; a frame carries at most " + std::to_string(r7wire::kMaxDataPayload);

    EXPECT_FALSE(answers.LoadData(dataSet(fits + 1), &error));
    EXPECT_EQ(error, tooLarge);
    EXPECT_EQ(answers.AnswerFor(request).iErrorNo, 404) << "nothing of the refused data set is kept";
    request.strFunction = "kept";
    EXPECT_EQ(answers.AnswerFor(request).strBody, "x");

    // A file names itself first.
    char path[] = "/tmp/orvo_sim_data_XXXXXX";
    // mkstemp is used for the unique name only. The descriptor is closed at once and the file is
    // written again by name.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the simulator reads the file.
    std::ofstream(path, std::ios::binary) << dataSet(fits + 1);
    CBackOfficeSimulator sim;
    EXPECT_FALSE(sim.LoadDataFile(path, &error));
    EXPECT_EQ(error, std::string(path) + ": " + tooLarge);
    std::remove(path);

    // Done last, because a successful load replaces the data set that the checks above still
    // needed.
    ASSERT_TRUE(answers.LoadData(dataSet(fits), &error)) << error;
    request.strFunction = "big";
    EXPECT_EQ(answers.AnswerFor(request).strBody.size(), fits);
}

TEST(BackOfficeData, TheShippedDataSetLoads) {
    orvo_sim::CBackOfficeData data;
    std::string error;
    ASSERT_TRUE(data.LoadDefault(&error)) << error;
    // Naming std::pair in the first element gives the type for the plain braces after it. 220132
    // appears under two services, so a lookup by function alone would mix up branches and seats.
    for (auto [service, function] : {std::pair{"qvbroker.dqs", "315013"},
                                     {"qvbroker.dqs", "dqs.getItcuntbptransparam"},
                                     {"qvbroker.dqs", "315014"},
                                     {"qvbroker.dqs", "dqs.putItcuntbptransparam"},
                                     {"qvbroker.dqs", "dqs.putDqsRecvStatus"},
                                     {"qvbroker.pbs", "220132"},
                                     {"qvbroker.pbs", "pbs.getBranchprefixInner"},
                                     {"qvbroker.sps", "220132"},
                                     {"qvbroker.sps", "sps.getSeatsInner"}}) {
        EXPECT_NE(data.Find(service, function), nullptr) << service << " " << function;
    }
    // This entry is in the data set so that the function counts as known, while the flag keeps the
    // simulator from answering it.
    EXPECT_TRUE(data.Find("qvbroker.dqs", "dqs.putDqsRecvStatus")->bSilent);
}

}  // namespace
