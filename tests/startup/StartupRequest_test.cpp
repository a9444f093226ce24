// The one exchange that the three start-up requests make (the offer
// parameters, the branch prefixes, the seat tables), failed at each of its
// steps: for each request and failure, the request's line and the result.
// A table request keeps the tables and entries of its earlier run; the offer
// request hands back whatever body it could read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/StartupFixture.h"

namespace {

using orvo_test::CountedMessages;
using orvo_test::ScriptedAnswer;
using orvo_test::StartupFixture;
using LineList = std::vector<std::pair<int, std::string>>;

enum class ERequest { kOffer, kBranch, kSeat };

ScriptedAnswer Body(const std::string& body, int iReturnCode = 0, int iErrorNo = 0, const std::string& info = "") {
    ScriptedAnswer a;
    a.body = body;
    a.returnCode = iReturnCode;
    a.errorNo = iErrorNo;
    a.errorInfo = info;
    return a;
}

// The failures, by name; "NoMessage" is the message factory refusing.
const std::map<std::string, ScriptedAnswer>& Failures() {
    static const std::map<std::string, ScriptedAnswer> kFailures = [] {
        std::map<std::string, ScriptedAnswer> m;
        m["SendNegative"].sendResult = -3;
        m["SendZero"].sendResult = 0;
        m["ReceiveNegative"].recvResult = -110;
        m["ReceivePositive"].recvResult = 3;
        m["Unloadable"].badPacking = true;
        m["NoBody"].hasBody = false;
        m["NoBody"].errorInfo = "无体";
        m["ErrorOneOneRaw"] = Body("[{}]", 1, 1, "\xB4\xED");  // GBK bytes
        m["ErrorOneTwo"] = Body("[{}]", 1, 2, "错");           // UTF-8
        m["ErrorTwoOne"] = Body("[{}]", 2, 1, "拒绝");
        m["NotJson"] = Body("[{]");
        m["NotJsonInARow"] = Body("[{\"seat_no\":}]");
        m["NestedArraysPastTheCap"] = Body(std::string(1000, '[') + std::string(1000, ']'));
        m["OpenObjectsPastTheCap"] = Body(std::string(600, '{'));
        m["EmptyArray"] = Body("[]");
        m["EmptyObject"] = Body("{}");
        m["Null"] = Body("null");
        m["True"] = Body("true");
        m["False"] = Body("false");
        m["ObjectWithMembers"] = Body("{\"branch_no\":1}");
        m["Number"] = Body("5");
        m["Fraction"] = Body("1.5");
        m["String"] = Body("\"x\"");
        m["NoMessage"] = ScriptedAnswer();
        return m;
    }();
    return kFailures;
}

struct FailureCase {
    ERequest request;
    const char* failure;  // a key of Failures()
    std::string line;     // the request's line at level 8; empty: no line at all
    std::string result;   // the offer request's text, a table step's return code
    int productType = 0;  // 0: entry absent
};

const char* RequestName(ERequest r) {
    switch (r) {
        case ERequest::kOffer:
            return "Offer";
        case ERequest::kBranch:
            return "Branch";
        case ERequest::kSeat:
            return "Seat";
    }
    return "?";
}

std::vector<FailureCase> FailureCases() {
    const std::string offerSend = "获取报盘参数，发送功能[315013]失败！错误信息：";
    const std::string offerRecv = "获取报盘参数，接受功能[";
    const std::string branchSend = "获取营业部前缀，发送功能[220132]失败!错误信息：";
    const std::string branchRecv = "获取营业部前缀，接收功能[220132]响应失败，错误信息：";
    const std::string branchLoad = "获取营业部前缀，接收功能[220132]响应，获取包体数据失败，错误信息：";
    const std::string branchError = "获取营业部前缀返回错误，";
    const std::string branchNotJson = "获取营业部前缀，解析json应答包失败！";
    const std::string branchEmpty = "获取营业部前缀，返回业务包体为空！";
    const std::string branchNotArray = "获取营业部前缀，返回的json应答包非数组格式！";
    const std::string seatSend = "获取席位属性，发送功能[220132]失败!错误信息：";
    const std::string seatRecv = "获取席位属性，发送功能[220132]响应失败，错误信息：";
    const std::string seatError = "获取席位属性返回错误，";
    const std::string seatNotJson = "获取席位属性，解析json应答包失败！";
    const std::string seatEmpty = "获取席位属性，返回业务包体为空！";
    const std::string seatNotArray = "获取席位属性，返回的json应答包非数组格式！";
    using R = ERequest;
    return {
        {R::kOffer, "SendNegative", offerSend + "err-3。", ""},
        {R::kOffer, "SendZero", offerSend + "err0。", ""},
        {R::kOffer, "ReceiveNegative", offerRecv + "dqs.getItcuntbptransparam]响应失败！错误信息：err-110。", "", 4},
        {R::kOffer, "ReceivePositive", offerRecv + "315013]响应失败！错误信息：err3。", ""},
        {R::kOffer, "NoMessage", "获取报盘参数，创建ESB消息失败!", ""},
        // The offer request checks nothing of its answer but that it loads
        // and has a body.
        {R::kOffer, "Unloadable", "", ""},
        {R::kOffer, "NoBody", "", ""},
        {R::kOffer, "ErrorOneTwo", "", "[{}]"},
        {R::kOffer, "ErrorTwoOne", "", "[{}]"},
        {R::kOffer, "NotJson", "", "[{]"},
        {R::kOffer, "EmptyArray", "", "[]"},
        {R::kOffer, "String", "", "\"x\""},

        {R::kBranch, "SendNegative", branchSend + "err-3！", "-1"},
        {R::kBranch, "SendZero", branchSend + "err0！", "-1"},
        {R::kBranch, "ReceiveNegative", branchRecv + "err-110！", "-1"},
        {R::kBranch, "ReceivePositive", branchRecv + "err3！", "-1"},
        {R::kBranch, "NoMessage", "获取营业部前缀，创建ESB对象失败!", "-1"},
        // An answer that does not load and one without a body share a line.
        {R::kBranch, "Unloadable", branchLoad + "！", "-1"},
        {R::kBranch, "NoBody", branchLoad + "无体！", "-1"},
        // The error text as received when the code and the number are both 1.
        {R::kBranch, "ErrorOneOneRaw", branchError + "返回码：1，错误号：1,错误信息：错", "-1"},
        {R::kBranch, "ErrorOneTwo", branchError + "返回码：1，错误号：2,错误信息：错", "-1"},
        {R::kBranch, "ErrorTwoOne", branchError + "返回码：2，错误号：1,错误信息：拒绝", "-1"},
        {R::kBranch, "NotJson", branchNotJson, "-1"},
        {R::kBranch, "NotJsonInARow", branchNotJson, "-1"},
        {R::kBranch, "NestedArraysPastTheCap", branchNotJson, "-1"},
        {R::kBranch, "OpenObjectsPastTheCap", branchNotJson, "-1"},
        {R::kBranch, "EmptyArray", branchEmpty, "-1"},
        {R::kBranch, "EmptyObject", branchEmpty, "-1"},
        {R::kBranch, "Null", branchEmpty, "-1"},
        {R::kBranch, "True", branchEmpty, "-1"},
        {R::kBranch, "False", branchEmpty, "-1"},
        {R::kBranch, "ObjectWithMembers", branchNotArray, "-1"},
        {R::kBranch, "Number", branchNotArray, "-1"},
        {R::kBranch, "Fraction", branchNotArray, "-1"},
        {R::kBranch, "String", branchNotArray, "-1"},

        {R::kSeat, "SendNegative", seatSend + "err-3！", "-1"},
        {R::kSeat, "SendZero", seatSend + "err0！", "-1"},
        {R::kSeat, "ReceiveNegative", seatRecv + "err-110！", "-1"},
        {R::kSeat, "ReceivePositive", seatRecv + "err3！", "-1"},
        {R::kSeat, "NoMessage", "获取席位属性，创建消息体失败！", "-1"},
        {R::kSeat, "Unloadable", "获取席位属性，发送功能[220132]响应，获取包体数据失败，错误信息：！", "-1"},
        {R::kSeat, "NoBody", "获取席位属性，发送功能[220132]响应，获取业务体内容失败，错误信息：无体！", "-1"},
        // The error text always converted.
        {R::kSeat, "ErrorOneTwo", seatError + "返回码：1，错误号：2,错误信息：错", "-1"},
        {R::kSeat, "ErrorTwoOne", seatError + "返回码：2，错误号：1,错误信息：拒绝", "-1"},
        {R::kSeat, "NotJson", seatNotJson, "-1"},
        {R::kSeat, "NotJsonInARow", seatNotJson, "-1"},
        {R::kSeat, "NestedArraysPastTheCap", seatNotJson, "-1"},
        {R::kSeat, "OpenObjectsPastTheCap", seatNotJson, "-1"},
        {R::kSeat, "EmptyArray", seatEmpty, "-1"},
        {R::kSeat, "EmptyObject", seatEmpty, "-1"},
        {R::kSeat, "Null", seatEmpty, "-1"},
        {R::kSeat, "True", seatEmpty, "-1"},
        {R::kSeat, "False", seatEmpty, "-1"},
        {R::kSeat, "ObjectWithMembers", seatNotArray, "-1"},
        {R::kSeat, "Number", seatNotArray, "-1"},
        {R::kSeat, "Fraction", seatNotArray, "-1"},
        {R::kSeat, "String", seatNotArray, "-1"},
    };
}

void PrintTo(const FailureCase& c, std::ostream* os) { *os << RequestName(c.request) << " " << c.failure; }

std::string FailureCaseName(const ::testing::TestParamInfo<FailureCase>& info) {
    return std::string(RequestName(info.param.request)) + "_" + info.param.failure;
}

class RequestFailureTest : public StartupFixture, public ::testing::WithParamInterface<FailureCase> {
protected:
    // What a failed run must leave as it was: the tables' addresses and the
    // rows as the host reads them.
    struct Snapshot {
        std::vector<const void*> tables;
        std::vector<std::string> rows;
        bool operator==(const Snapshot& o) const { return tables == o.tables && rows == o.rows; }
    };

    void SetUp() override {
        StartupFixture::SetUp();
        Put("trade_dll", "t.dll");
        Put("en_seat_no", "001");
    }
    // The request's run, with its result as text.
    std::string Run() {
        switch (GetParam().request) {
            case ERequest::kOffer:
                return CAccessOrvoImplProbe::RequestTransParam(m_obj);
            case ERequest::kBranch:
                return std::to_string(CAccessOrvoImplProbe::GetBrachTable(m_obj));
            case ERequest::kSeat:
                return std::to_string(CAccessOrvoImplProbe::GetSeatProp(m_obj));
        }
        return "?";
    }
    // An answer the request takes, and what it gives for it.
    std::pair<std::string, std::string> GoodRun() const {
        switch (GetParam().request) {
            case ERequest::kOffer:
                return {"[1]", "[1]"};
            case ERequest::kBranch:
                return {"[{\"branch_no\":1,\"rpt_branch_id\":\"r\"}]", "0"};
            case ERequest::kSeat:
                return {"[{\"seat_no\":\"001\",\"seat_prop\":\"A\",\"branch_no\":8888,\"trustee_seat_no\":\"T1\"}]",
                        "0"};
        }
        return {};
    }
    Snapshot Take() {
        switch (GetParam().request) {
            case ERequest::kOffer:
                return {};
            case ERequest::kBranch:
                return {{CAccessOrvoImplProbe::BranchInfo(m_obj)}, TableRows("branch_info", "branch_count", 24)};
            case ERequest::kSeat: {
                Snapshot s{{CAccessOrvoImplProbe::SeatsPoint(m_obj), CAccessOrvoImplProbe::SeatNoInt(m_obj)},
                           TableRows("seats_point", "seats_count", 9)};
                for (const std::string& row : TableRows("seatno_int", "seats_count", 20)) s.rows.push_back(row);
                return s;
            }
        }
        return {};
    }
};

TEST_P(RequestFailureTest, LogsItsLineAndKeepsTheEarlierRun) {
    const FailureCase& c = GetParam();
    if (c.productType != 0) PutInt("product_type", c.productType);
    const auto good = GoodRun();
    m_push.Answer(good.first);
    ASSERT_EQ(Run(), good.second);
    const Snapshot before = Take();
    const size_t nSent = m_push.Sent().size();
    const size_t nReceived = m_push.Receives().size();
    orvo_test::RecordingHost::Instance().Clear();
    m_config.ClearLog();

    const std::string failure = c.failure;
    if (failure == "NoMessage") {
        CountedMessages::Instance().FailNext();
    } else {
        m_push.Script(Failures().at(failure));
    }
    EXPECT_EQ(Run(), c.result);
    if (c.line.empty()) {
        EXPECT_EQ(Lines(), LineList{});
    } else if (failure == "NoMessage") {
        // Nothing went out, so nothing below the request logged either.
        EXPECT_EQ(Lines(), (LineList{{LOG_LEVEL_ERROR, c.line}}));
    } else {
        EXPECT_EQ(Count(c.line, LOG_LEVEL_ERROR), 1u) << ::testing::PrintToString(Lines());
    }
    EXPECT_EQ(Take(), before);
    EXPECT_TRUE(m_config.Writes().empty());
    // No request without a message, no receive after a failed send.
    EXPECT_EQ(m_push.Sent().size(), nSent + (failure == "NoMessage" ? 0 : 1));
    const bool bReceives = failure != "NoMessage" && failure.compare(0, 4, "Send") != 0;
    EXPECT_EQ(m_push.Receives().size(), nReceived + (bReceives ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Exchange, RequestFailureTest, ::testing::ValuesIn(FailureCases()), FailureCaseName);

}  // namespace
