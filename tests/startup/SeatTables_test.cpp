// The seat tables on a scripted push connection, read back through the
// published addresses by byte offset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "startup/TableTestCases.h"
#include "support/FailingAllocation.h"
#include "tests/support/StartupFixture.h"

namespace {

using orvo_test::CountedMessages;
using orvo_test::StartupFixture;
using LineList = std::vector<std::pair<int, std::string>>;

// A 9-byte seat row as the host reads it.
std::string Point(const std::string& seat, char prop) {
    std::string row(9, '\0');
    row.replace(0, seat.size(), seat);
    row[8] = prop;
    return row;
}

// A 20-byte seat-to-branch row as the host reads it.
std::string NoInt(int32_t branchNo, const std::string& seat, const std::string& trustee) {
    std::string row(20, '\0');
    row.replace(0, 4, orvo_test::Int32Bytes(branchNo));
    row.replace(4, seat.size(), seat);
    row.replace(11, trustee.size(), trustee);
    return row;
}

const std::string kZeroPoint(9, '\0');
const std::string kZeroNoInt(20, '\0');

std::string SeatRow(const std::string& seat, const std::string& prop = "A", int branch = 8888,
                    const std::string& trustee = "T1") {
    return "{\"seat_no\":\"" + seat + "\",\"seat_prop\":\"" + prop + "\",\"branch_no\":" + std::to_string(branch) +
           ",\"trustee_seat_no\":\"" + trustee + "\"}";
}

class SeatTablesTest : public StartupFixture {
protected:
    int Build() { return CAccessOrvoImplProbe::GetSeatProp(m_obj); }

    std::vector<std::string> Points() { return TableRows("seats_point", "seats_count", 9); }
    std::vector<std::string> NoInts() { return TableRows("seatno_int", "seats_count", 20); }
};

TEST_F(SeatTablesTest, RequestBodyWithRepeatedPassword) {
    Put("op_branch_no", "8888");
    Put("op_password", "pw");
    Put("en_exchange_type", "1,2");
    m_push.Answer("[" + SeatRow("001") + "]");
    Put("en_seat_no", "001");
    EXPECT_EQ(Build(), 0);
    const auto sent = m_push.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].service, "qvbroker.sps");
    EXPECT_EQ(sent[0].function, "220132");
    EXPECT_EQ(CountedMessages::Instance().LastFunctionArg(), "<null>");
    EXPECT_EQ(
        sent[0].body,
        "{\"op_branch_no\":\"8888\",\"operator_no\":\"unknown\",\"op_password\":\"pw\",\"op_station\":\"unknown\","
        "\"op_entrust_way\":\"4\",\"function_str\":\"220132\",\"en_exchange_type\":\"1,2\",\"action_in\":\"3\","
        "\"seat_no\":\"\",\"menu_id\":101206,\"op_password\":\"pw\"}");
    const auto receives = m_push.Receives();
    ASSERT_EQ(receives.size(), 1u);
    EXPECT_EQ(receives[0].timeoutMs, 5000);
    EXPECT_TRUE(receives[0].outsCleared);
}

TEST_F(SeatTablesTest, EmptyEntriesInTheBodyAndProductFour) {
    PutInt("product_type", 4);
    m_push.Answer("[{}]");
    EXPECT_EQ(Build(), 0);
    const auto sent = m_push.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].function, "sps.getSeatsInner");
    EXPECT_EQ(sent[0].body,
              "{\"op_branch_no\":\"unknown\",\"operator_no\":\"unknown\",\"op_password\":\"unknown\","
              "\"op_station\":\"unknown\",\"op_entrust_way\":\"4\",\"function_str\":\"sps.getSeatsInner\","
              "\"en_exchange_type\":\"\",\"action_in\":\"3\",\"seat_no\":\"\",\"menu_id\":101206,"
              "\"op_password\":\"\"}");
}

TEST_F(SeatTablesTest, RowsInAnswerOrderWithTheFilteredRowZero) {
    Put("en_seat_no", "001,003");
    m_push.Answer("[" + SeatRow("001", "A", 8888, "T1") + "," + SeatRow("002") + "," + SeatRow("003", "BC", -5, "T3") +
                  "]");
    EXPECT_EQ(Build(), 0);
    EXPECT_EQ(Points(), (std::vector<std::string>{Point("001", 'A'), kZeroPoint, Point("003", 'B')}));
    EXPECT_EQ(NoInts(), (std::vector<std::string>{NoInt(8888, "001", "T1"), kZeroNoInt, NoInt(-5, "003", "T3")}));
    EXPECT_EQ(Text("seats_count"), "3");
    EXPECT_THAT(m_config.WrittenKeys(), ::testing::ElementsAre("seats_point", "seatno_int", "seats_count"));
    EXPECT_EQ(m_config.GetPtrValue("ch", "seats_point"),
              reinterpret_cast<std::intptr_t>(CAccessOrvoImplProbe::SeatsPoint(m_obj)));
    EXPECT_EQ(m_config.GetPtrValue("ch", "seatno_int"),
              reinterpret_cast<std::intptr_t>(CAccessOrvoImplProbe::SeatNoInt(m_obj)));
    EXPECT_EQ(Lines(), (LineList{{1, "获取席位属性，席位号: 001, 席位属性: A。"},
                                 {1, "获取席位属性，席位号: 003, 席位属性: B。"}}));
}

struct FilterCase {
    const char* name;
    std::string seats;  // "en_seat_no"
    std::vector<std::string> answerSeats;
    std::vector<bool> kept;
};

class SeatFilterTest : public SeatTablesTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(SeatFilterTest, SeatListSearchedAsRead) {
    const FilterCase& c = GetParam();
    Put("en_seat_no", c.seats);
    std::string answer = "[";
    for (size_t i = 0; i < c.answerSeats.size(); ++i) answer += (i ? "," : "") + SeatRow(c.answerSeats[i]);
    m_push.Answer(answer + "]");
    EXPECT_EQ(Build(), 0);
    const auto points = Points();
    ASSERT_EQ(points.size(), c.kept.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i], c.kept[i] ? Point(c.answerSeats[i].substr(0, 7), 'A') : kZeroPoint) << "row " << i;
    }
}

const std::string k30(30, 's');

INSTANTIATE_TEST_SUITE_P(
    Filters, SeatFilterTest,
    ::testing::Values(FilterCase{"WholeItemsOnly", "001,002", {"001", "002", "01", "0010"}, {true, true, false, false}},
                      FilterCase{"SpaceAfterComma", "001, 002", {"001", "002"}, {true, false}},
                      FilterCase{"EmptyListKeepsOnlyEmptySeat", "", {"001", ""}, {false, true}},
                      FilterCase{"EmptyItemKeepsEmptySeat", "001,,002", {"", "003"}, {true, false}},
                      FilterCase{"LongSeatMatchesByItsFirstThirtyBytes",
                                 "x," + k30 + "tail",
                                 {k30 + "zz", k30, k30.substr(0, 29)},
                                 {true, true, false}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST_F(SeatTablesTest, SeatNumbersCutToTheirFields) {
    Put("en_seat_no", "1234567,12345678");
    m_push.Answer("[" + SeatRow("1234567", "A", 1, "12345678") + "," + SeatRow("12345678", "", 2, "T") + "]");
    EXPECT_EQ(Build(), 0);
    EXPECT_EQ(Points(), (std::vector<std::string>{Point("1234567", 'A'), Point("1234567", '\0')}));
    EXPECT_EQ(NoInts(), (std::vector<std::string>{NoInt(1, "123456", "123456"), NoInt(2, "123456", "T")}));
}

TEST_F(SeatTablesTest, RowsThatLackFieldsKeepWhatCameBefore) {
    Put("en_seat_no", "001,002,003,004");
    m_push.Answer(
        "[{\"seat_prop\":\"A\",\"branch_no\":1,\"trustee_seat_no\":\"T\"},"
        "{\"seat_no\":\"001\",\"seat_prop\":7,\"branch_no\":1,\"trustee_seat_no\":\"T\"},"
        "{\"seat_no\":\"002\",\"seat_prop\":\"B\",\"branch_no\":1.5,\"trustee_seat_no\":\"T\"},"
        "{\"seat_no\":\"003\",\"seat_prop\":\"C\",\"branch_no\":3},"
        "[\"004\"],"
        "{\"seat_no\":\"004\",\"seat_prop\":\"D\",\"branch_no\":4,\"trustee_seat_no\":\"T4\"}]");
    EXPECT_EQ(Build(), 0);
    EXPECT_EQ(Points(), (std::vector<std::string>{kZeroPoint, Point("001", '\0'), Point("002", 'B'), Point("003", 'C'),
                                                  kZeroPoint, Point("004", 'D')}));
    EXPECT_EQ(NoInts(), (std::vector<std::string>{kZeroNoInt, kZeroNoInt, kZeroNoInt, NoInt(3, "003", ""), kZeroNoInt,
                                                  NoInt(4, "004", "T4")}));
    EXPECT_EQ(Lines(), (LineList{{8, "获取席位属性，解析席位号失败！"},
                                 {8, "获取席位属性，解析席位属性失败！"},
                                 {8, "获取席位属性，解析营业部号失败，席位号: 002。"},
                                 {8, "获取席位属性，解析trustee_seat_no字段失败，席位号: 003。"},
                                 {8, "获取席位属性，解析席位号失败！"},
                                 {1, "获取席位属性，席位号: 004, 席位属性: D。"}}));
}

TEST_F(SeatTablesTest, NoSeatListTextPublishesZeroTablesWithTheFullCount) {
    m_config.AnswerNullFor("en_seat_no");
    m_push.Answer("[" + SeatRow("001") + "," + SeatRow("") + "]");
    EXPECT_EQ(Build(), 0);
    EXPECT_EQ(Points(), (std::vector<std::string>{kZeroPoint, kZeroPoint}));
    EXPECT_EQ(NoInts(), (std::vector<std::string>{kZeroNoInt, kZeroNoInt}));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(SeatTablesTest, NoTablesForAccountAndDcomPlatforms) {
    for (const char* type : {"E", "A9"}) {
        orvo_test::RecordingHost::Instance().Clear();
        Put("transplat_type", type);
        EXPECT_EQ(Build(), 0);
        EXPECT_EQ(Lines(),
                  (LineList{{2, std::string("获取席位属性，账户和DCOM报盘业务不需要获取席位属性：") + type + "！"}}));
    }
    EXPECT_TRUE(m_push.Sent().empty());
    EXPECT_TRUE(m_config.Writes().empty());
}

TEST_F(SeatTablesTest, LowerCaseTypesMakeTheRequest) {
    for (const char* type : {"e", "a"}) {
        Put("transplat_type", type);
        m_push.Answer("[{}]");
        EXPECT_EQ(Build(), 0);
    }
    EXPECT_EQ(m_push.Sent().size(), 2u);
}

TEST_F(SeatTablesTest, SecondRunReplacesBothTables) {
    Put("en_seat_no", "001,002");
    m_push.Answer("[" + SeatRow("001") + "," + SeatRow("002") + "]");
    ASSERT_EQ(Build(), 0);
    m_push.Answer("[" + SeatRow("002", "Z", 9, "T9") + "]");
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(Points(), std::vector<std::string>{Point("002", 'Z')});
    EXPECT_EQ(NoInts(), std::vector<std::string>{NoInt(9, "002", "T9")});
    EXPECT_EQ(Text("seats_count"), "1");
}

struct AllocFailure {
    const char* name;
    size_t failBytes;
    bool pointKept;  // the seat table's own allocation succeeded
    bool noIntKept;
};

class SeatAllocFailureTest : public SeatTablesTest, public ::testing::WithParamInterface<AllocFailure> {};

TEST_P(SeatAllocFailureTest, FailedRebuildPublishesNoReleasedTable) {
    const AllocFailure& c = GetParam();
    Put("en_seat_no", "001");
    m_push.Answer("[" + SeatRow("001") + "]");
    ASSERT_EQ(Build(), 0);
    m_push.Answer("[{},{},{}]");
    orvo_test::FailNothrowArrayNew(c.failBytes);
    EXPECT_EQ(Build(), -1);
    EXPECT_EQ(Count("获取席位属性，创建营业部前缀对象数组失败。", LOG_LEVEL_ERROR), 1u);
    EXPECT_EQ(CAccessOrvoImplProbe::SeatsPoint(m_obj) != nullptr, c.pointKept);
    EXPECT_EQ(CAccessOrvoImplProbe::SeatNoInt(m_obj) != nullptr, c.noIntKept);
    EXPECT_EQ(m_config.GetPtrValue("ch", "seats_point"), 0);
    EXPECT_EQ(m_config.GetPtrValue("ch", "seatno_int"), 0);
    EXPECT_EQ(Text("seats_count"), "0");
}

INSTANTIATE_TEST_SUITE_P(Allocations, SeatAllocFailureTest,
                         ::testing::Values(AllocFailure{"SeatToBranch", 3 * sizeof(tagSeatNoInt), true, false},
                                           AllocFailure{"Seat", 3 * sizeof(tagSeatPoint), false, true}),
                         [](const ::testing::TestParamInfo<AllocFailure>& info) { return info.param.name; });

TEST_F(SeatTablesTest, AllocSeatTablesZeroesBothArrays) {
    ASSERT_EQ(CAccessOrvoImplProbe::AllocSeatTables(m_obj, 4), 0);
    const char* p = reinterpret_cast<const char*>(CAccessOrvoImplProbe::SeatsPoint(m_obj));
    const char* q = reinterpret_cast<const char*>(CAccessOrvoImplProbe::SeatNoInt(m_obj));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::string(p, 36), std::string(36, '\0'));
    EXPECT_EQ(std::string(q, 80), std::string(80, '\0'));
    // Nothing was published before, so nothing is cleared either.
    EXPECT_TRUE(m_config.Writes().empty());
}

}  // namespace
