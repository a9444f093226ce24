// The branch-prefix table on a scripted push connection, read back through
// the published address by byte offset.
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

// One 24-byte row as the host reads it.
std::string Row(int32_t branchNo, const std::string& prefix, const std::string& rpt) {
    // The number fills bytes 0 to 3, the prefix starts at 9 and the reporting branch at 16;
    // whatever is not set stays zero. The prefix thus has 7 bytes up to 16 and the last field 8 up
    // to 24, which with a NUL gives the 6 and 7 characters seen in the cut texts below.
    std::string row(24, '\0');
    row.replace(0, 4, orvo_test::Int32Bytes(branchNo));
    row.replace(9, prefix.size(), prefix);
    row.replace(16, rpt.size(), rpt);
    return row;
}

const std::string kZeroRow(24, '\0');
// Marks a row expected to be wholly zero. A plain 0 would not do, as a row with branch number 0
// can still hold texts.
constexpr int32_t kZero = INT32_MIN;

class BranchTableTest : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        // An empty name makes the build return -1 before any request, so the tests here start from
        // a filled one.
        Put("trade_dll", "t.dll");
    }
    int Build() { return CAccessOrvoImplProbe::GetBrachTable(m_obj); }

    std::vector<std::string> PublishedRows() { return TableRows("branch_info", "branch_count", 24); }
};

// The body is compared as text, so the order of the fields and the second "operator_no" are part
// of what is checked. Of the list "1,2,H" only "1" is sent.
TEST_F(BranchTableTest, RequestBodyWithRepeatedOperator) {
    Put("op_branch_no", "8888");
    Put("operator_no", "op1");
    Put("op_password", "pw");
    Put("op_station", "st");
    Put("en_exchange_type", "1,2,H");
    m_push.Answer("[{\"branch_no\":1,\"contract_prefix\":\"p\",\"rpt_branch_id\":\"r\"}]");
    EXPECT_EQ(Build(), 0);
    const auto sent = m_push.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].service, "qvbroker.pbs");
    EXPECT_EQ(sent[0].function, "220132");
    EXPECT_EQ(CountedMessages::Instance().LastFunctionArg(), "<null>");
    EXPECT_EQ(sent[0].body,
              "{\"op_branch_no\":\"8888\",\"operator_no\":\"op1\",\"op_password\":\"pw\",\"op_station\":\"st\","
              "\"op_entrust_way\":\"4\",\"exchange_type\":\"1\",\"operator_no\":\"op1\",\"branch_no\":0}");
    const auto receives = m_push.Receives();
    ASSERT_EQ(receives.size(), 1u);
    EXPECT_EQ(receives[0].timeoutMs, 5000);
    EXPECT_TRUE(receives[0].outsCleared);
}

struct BodyCase {
    const char* name;
    std::string exchange;
    std::string operatorNo;
    // 0 leaves "product_type" out of the configuration instead of storing a 0.
    int productType;
    std::string function;
    // The part before it is the same for all cases but for the operator, and the test builds it
    // itself.
    std::string expectedTail;  // from "exchange_type" on
};

class BranchBodyTest : public BranchTableTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(BranchBodyTest, ExchangeTypeAndSecondOperator) {
    const BodyCase& c = GetParam();
    Put("en_exchange_type", c.exchange);
    Put("operator_no", c.operatorNo);
    if (c.productType != 0) PutInt("product_type", c.productType);
    m_push.Answer("[{}]");
    EXPECT_EQ(Build(), 0);
    const auto sent = m_push.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].function, c.function);
    // The two operator fields treat the same entry differently. An empty one is sent as "unknown"
    // first and as "" the second time; one of 20 characters goes out whole first and cut to 15 the
    // second time.
    const std::string first = c.operatorNo.empty() ? "unknown" : c.operatorNo;
    EXPECT_EQ(sent[0].body, "{\"op_branch_no\":\"unknown\",\"operator_no\":\"" + first +
                                "\",\"op_password\":\"unknown\",\"op_station\":\"unknown\",\"op_entrust_way\":\"4\"," +
                                c.expectedTail);
}

// The exchange type is the text before the first comma, at most four characters: "ABCDE" gives
// "ABCD" and ",1" gives an empty text. Product type 4 changes the function name and leaves the
// body as it is.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BranchBodyTest,
    ::testing::Values(BodyCase{"FirstOfList", "1,2,H", "op", 0, "220132",
                               "\"exchange_type\":\"1\",\"operator_no\":\"op\",\"branch_no\":0}"},
                      BodyCase{"CutToFour", "ABCDE", "op", 1, "220132",
                               "\"exchange_type\":\"ABCD\",\"operator_no\":\"op\",\"branch_no\":0}"},
                      BodyCase{"LeadingComma", ",1", "op", 0, "220132",
                               "\"exchange_type\":\"\",\"operator_no\":\"op\",\"branch_no\":0}"},
                      BodyCase{"EmptyOperator", "1", "", 0, "220132",
                               "\"exchange_type\":\"1\",\"operator_no\":\"\",\"branch_no\":0}"},
                      BodyCase{"LongOperator", "1", "12345678901234567890", 0, "220132",
                               "\"exchange_type\":\"1\",\"operator_no\":\"123456789012345\",\"branch_no\":0}"},
                      BodyCase{"ProductFour", "1", "op", 4, "pbs.getBranchprefixInner",
                               "\"exchange_type\":\"1\",\"operator_no\":\"op\",\"branch_no\":0}"}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

// An element that can't be used keeps its place in the table, so row i belongs to element i of the
// answer. Texts that are too long are cut, here to 6 and 7 characters, and a field of the wrong
// type counts as missing: the number 5 gives an empty prefix and the text "9" gives branch number
// 0.
TEST_F(BranchTableTest, RowsHoldTheirFieldsAtTheirOffsets) {
    m_push.Answer(
        "[{\"branch_no\":8888,\"contract_prefix\":\"AB\",\"rpt_branch_id\":\"R1\"},"
        "{\"branch_no\":-2,\"contract_prefix\":\"12345678\",\"rpt_branch_id\":\"123456789\"},"
        "{\"branch_no\":7,\"contract_prefix\":\"P\"},"
        "{\"contract_prefix\":5,\"rpt_branch_id\":\"X\"},"
        "\"not an object\","
        "{\"branch_no\":\"9\",\"rpt_branch_id\":\"Y\"}]");
    EXPECT_EQ(Build(), 0);

    EXPECT_EQ(PublishedRows(), (std::vector<std::string>{Row(8888, "AB", "R1"), Row(-2, "123456", "1234567"),
                                                         Row(7, "P", ""), Row(0, "", "X"), kZeroRow, Row(0, "", "Y")}));
    // The configuration holds the address of the object's own table, not of a copy, so a reader
    // depends on that table staying alive.
    EXPECT_EQ(m_config.GetPtrValue("ch", "branch_info"),
              reinterpret_cast<std::intptr_t>(CAccessOrvoImplProbe::BranchInfo(m_obj)));
    EXPECT_TRUE(m_config.IsInt("ch", "branch_count"));
    // Exactly two writes, the address before the count.
    EXPECT_THAT(m_config.WrittenKeys(), ::testing::ElementsAre("branch_info", "branch_count"));

    // One line for each element, in the order of the answer. A missing reporting branch gets the
    // failure line, yet the third row still keeps its number 7 and prefix "P".
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "收到营业部信息，营业部: 8888, 申报营业部: R1。营业部前缀: AB"},
        {1, "收到营业部信息，营业部: -2, 申报营业部: 1234567。营业部前缀: 123456"},
        {1, "收到营业部信息，RptBranchID解析失败, 对应的营业部为：7!"},
        {1, "收到营业部信息，营业部: 0, 申报营业部: X。营业部前缀: "},
        {1, "收到营业部信息，RptBranchID解析失败, 对应的营业部为：0!"},
        {1, "收到营业部信息，营业部: 0, 申报营业部: Y。营业部前缀: "},
    };
    EXPECT_EQ(Lines(), expected);
}

struct FilterCase {
    const char* name;
    int multicenter;
    std::string branches;  // "en_branch_no"
    std::string answer;
    std::vector<int32_t> kept;  // branch number per row, kZero for a zero row
    // Branch numbers that must be reported as filtered out; a row without a number is reported as
    // 0.
    std::vector<int> filteredLines;
};

class BranchFilterTest : public BranchTableTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(BranchFilterTest, MultiCentreListAsRead) {
    const FilterCase& c = GetParam();
    PutInt("multicenter", c.multicenter);
    Put("en_branch_no", c.branches);
    m_push.Answer(c.answer);
    EXPECT_EQ(Build(), 0);
    const auto rows = PublishedRows();
    ASSERT_EQ(rows.size(), c.kept.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // The answers of this table carry no prefix, so a kept row has just its number and "r".
        EXPECT_EQ(rows[i], c.kept[i] == kZero ? kZeroRow : Row(c.kept[i], "", "r")) << "row " << i;
    }
    for (int b : c.filteredLines) {
        EXPECT_EQ(Count("获取营业部前缀，因为启用了多通道, 营业部[" + std::to_string(b) +
                            "]不在允许列表中, 该营业部无法正常申报和回报!",
                        LOG_LEVEL_DETAIL),
                  1u);
    }
    // Counts the filter lines of whatever branch, so a line for a branch that was let through
    // would show up as one too many.
    EXPECT_EQ(Count("因为启用了多通道"), c.filteredLines.size());
}

// Both elements have a reporting branch, so a zero row can come from the filter alone.
const std::string kTwoBranches =
    "[{\"branch_no\":8888,\"rpt_branch_id\":\"r\"},{\"branch_no\":7777,\"rpt_branch_id\":\"r\"}]";
const std::string kBranch9999 =
    "[{\"branch_no\":8888,\"rpt_branch_id\":\"r\"},{\"branch_no\":9999,\"rpt_branch_id\":\"r\"}]";

// The filter works with "multicenter" 1 and a list that holds more than spaces; with 2 the list is
// ignored. Entries are not trimmed: in "8888, 9999" the second one begins with a space, so branch
// 9999 is not found and its row is zeroed. An element without a number is looked up as 0, which
// passes with "0,8888" and not with "8888".
INSTANTIATE_TEST_SUITE_P(
    Filters, BranchFilterTest,
    ::testing::Values(FilterCase{"OutsideTheListIsZero", 1, "8888,9999", kTwoBranches, {8888, kZero}, {7777}},
                      FilterCase{"SpacesOnlyFilterNothing", 1, "   ", kTwoBranches, {8888, 7777}, {}},
                      FilterCase{"EmptyFiltersNothing", 1, "", kTwoBranches, {8888, 7777}, {}},
                      FilterCase{"MulticenterTwoFiltersNothing", 2, "8888", kTwoBranches, {8888, 7777}, {}},
                      FilterCase{"SpaceAfterCommaFiltersTheNext", 1, "8888, 9999", kBranch9999, {8888, kZero}, {9999}},
                      FilterCase{"NoBranchNoPassesOnlyWithZero",
                                 1,
                                 "0,8888",
                                 "[{\"rpt_branch_id\":\"r\"},{\"branch_no\":7777,\"rpt_branch_id\":\"r\"}]",
                                 {0, kZero},
                                 {7777}},
                      FilterCase{
                          "NoBranchNoFilteredWithoutZero", 1, "8888", "[{\"rpt_branch_id\":\"r\"}]", {kZero}, {0}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

// The table above has no prefixes, so this adds that a row let through as branch 0 keeps both of
// its texts.
TEST_F(BranchTableTest, PassingRowWithoutBranchNoHoldsItsTexts) {
    PutInt("multicenter", 1);
    Put("en_branch_no", "0");
    m_push.Answer("[{\"contract_prefix\":\"CP\",\"rpt_branch_id\":\"r\"}]");
    EXPECT_EQ(Build(), 0);
    EXPECT_EQ(PublishedRows(), std::vector<std::string>{Row(0, "CP", "r")});
}

// Skipping the table counts as success: the result is 0, yet no address is published, so a 0 does
// not tell that a table exists.
TEST_F(BranchTableTest, NoTableForAccountPlatforms) {
    Put("transplat_type", "E1");
    EXPECT_EQ(Build(), 0);
    EXPECT_TRUE(m_push.Sent().empty());
    EXPECT_EQ(Lines(), (std::vector<std::pair<int, std::string>>{
                           {LOG_LEVEL_PROGRESS, "获取营业部信息，账户报盘业务不需要营业部信息：E1！"}}));
    EXPECT_FALSE(m_config.HasPtr("ch", "branch_info"));
}

// The match on the platform type is case sensitive: "E1" above skips the request and "e" does not.
// The absent type is covered by the tests that leave the entry unset and still see a request.
TEST_F(BranchTableTest, LowerCaseEAndAbsentTypeMakeTheRequest) {
    Put("transplat_type", "e");
    m_push.Answer("[{}]");
    EXPECT_EQ(Build(), 0);
    EXPECT_EQ(m_push.Sent().size(), 1u);
}

TEST_F(BranchTableTest, EmptyTradeDllRequestsNothing) {
    // Overwrites the name stored by SetUp.
    Put("trade_dll", "");
    EXPECT_EQ(Build(), -1);
    EXPECT_TRUE(m_push.Sent().empty());
    EXPECT_EQ(Lines(), (std::vector<std::pair<int, std::string>>{
                           {LOG_LEVEL_ERROR, "[CAccessOrvoImpl::_GetBrachTable]从配置对象中获取交易所插件失败!"}}));
}

// The second answer replaces the first and is not appended: one row and count 1 remain, and the
// published address follows the object to its present table.
TEST_F(BranchTableTest, SecondRunReplacesTheTable) {
    m_push.Answer("[{\"branch_no\":1,\"rpt_branch_id\":\"a\"},{\"branch_no\":2,\"rpt_branch_id\":\"b\"}]");
    ASSERT_EQ(Build(), 0);
    m_push.Answer("[{\"branch_no\":3,\"rpt_branch_id\":\"c\"}]");
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(PublishedRows(), std::vector<std::string>{Row(3, "", "c")});
    EXPECT_EQ(m_config.GetPtrValue("ch", "branch_info"),
              reinterpret_cast<std::intptr_t>(CAccessOrvoImplProbe::BranchInfo(m_obj)));
    EXPECT_EQ(Text("branch_count"), "1");
}

// The first table is gone once the rebuild has failed. The address and count published for it must
// therefore be reset to 0, or a reader would follow a pointer to released memory.
TEST_F(BranchTableTest, FailedRebuildPublishesNoReleasedTable) {
    m_push.Answer("[{\"branch_no\":1,\"rpt_branch_id\":\"a\"}]");
    ASSERT_EQ(Build(), 0);
    m_push.Answer("[{},{},{}]");
    // Set after the first build and sized for three rows, to match the three elements of the
    // second answer.
    orvo_test::FailNothrowArrayNew(3 * sizeof(tagBranchInfo));
    EXPECT_EQ(Build(), -1);
    EXPECT_EQ(Count("获取营业部前缀，创建营业部前缀对象数组失败。", LOG_LEVEL_ERROR), 1u);
    EXPECT_EQ(CAccessOrvoImplProbe::BranchInfo(m_obj), nullptr);
    EXPECT_EQ(m_config.GetPtrValue("ch", "branch_info"), 0);
    EXPECT_EQ(Text("branch_count"), "0");
}

// Nothing was published before, so there is nothing to reset and the failure writes no entry at
// all, not even a 0.
TEST_F(BranchTableTest, FailedFirstBuildPublishesNothing) {
    m_push.Answer("[{},{}]");
    orvo_test::FailNothrowArrayNew(2 * sizeof(tagBranchInfo));
    EXPECT_EQ(Build(), -1);
    EXPECT_TRUE(m_config.Writes().empty());
}

}  // namespace
