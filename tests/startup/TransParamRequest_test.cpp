// The offer-parameter request on a scripted push connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/Gbk.h"
#include "tests/support/StartupFixture.h"

namespace {

using orvo_test::CountedMessages;
using orvo_test::ScriptedAnswer;
using orvo_test::StartupFixture;
using orvo_test::Utf8ToGbk;

using RequestTest = StartupFixture;

std::string Request(CAccessOrvoImpl& obj) { return CAccessOrvoImplProbe::RequestTransParam(obj); }

TEST_F(RequestTest, EmptyOperatorEntriesGoOutAsUnknown) {
    m_push.Answer("[1]");
    EXPECT_EQ(Request(m_obj), "[1]");

    const auto sent = m_push.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].service, "qvbroker.dqs");
    EXPECT_EQ(sent[0].function, "315013");
    EXPECT_EQ(sent[0].flags, 0);
    EXPECT_EQ(sent[0].body,
              "{\"op_branch_no\":\"unknown\",\"operator_no\":\"unknown\",\"op_password\":\"unknown\","
              "\"op_station\":\"unknown\",\"op_entrust_way\":\"4\",\"trans_name\":\"ch\",\"system_id\":0}");
    EXPECT_EQ(CountedMessages::Instance().LastFunctionArg(), "315013");

    const auto receives = m_push.Receives();
    ASSERT_EQ(receives.size(), 1u);
    EXPECT_EQ(receives[0].handle, 7);
    EXPECT_EQ(receives[0].timeoutMs, 5000);
    EXPECT_EQ(receives[0].flags, 0);
    EXPECT_TRUE(receives[0].outsCleared);
    EXPECT_TRUE(Lines().empty());
}

struct ProductCase {
    const char* name;
    int productType;  // 0: entry absent
    std::string function;
    std::string tail;  // what follows "system_id":0
};

class RequestProductTest : public StartupFixture, public ::testing::WithParamInterface<ProductCase> {};

TEST_P(RequestProductTest, FunctionAndBranchByProductType) {
    const ProductCase& c = GetParam();
    if (c.productType != 0) PutInt("product_type", c.productType);
    Put("op_branch_no", "8888");
    Put("operator_no", "op1");
    Put("op_password", "pw");
    Put("op_station", "st");
    m_push.Answer("[]");
    EXPECT_EQ(Request(m_obj), "[]");
    const auto sent = m_push.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].function, c.function);
    EXPECT_EQ(CountedMessages::Instance().LastFunctionArg(), c.function);
    EXPECT_EQ(sent[0].body,
              "{\"op_branch_no\":\"8888\",\"operator_no\":\"op1\",\"op_password\":\"pw\",\"op_station\":\"st\","
              "\"op_entrust_way\":\"4\",\"trans_name\":\"ch\",\"system_id\":0" +
                  c.tail + "}");
}

INSTANTIATE_TEST_SUITE_P(Products, RequestProductTest,
                         ::testing::Values(ProductCase{"Absent", 0, "315013", ""}, ProductCase{"One", 1, "315013", ""},
                                           ProductCase{"Three", 3, "315013", ",\"branch_no\":30000"},
                                           ProductCase{"Four", 4, "dqs.getItcuntbptransparam", ""}),
                         [](const ::testing::TestParamInfo<ProductCase>& info) { return info.param.name; });

TEST_F(RequestTest, TransNameGoesOutInUtf8AndOperatorValuesAsHeld) {
    CAccessOrvoImplProbe::SetTransName(m_obj, Utf8ToGbk("通道一"));
    m_config.Put(Utf8ToGbk("通道一"), "operator_no", Utf8ToGbk("操作员"));
    m_push.Answer("[]");
    Request(m_obj);
    const auto sent = m_push.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_THAT(sent[0].body, ::testing::HasSubstr("\"trans_name\":\"通道一\""));
    EXPECT_THAT(sent[0].body, ::testing::HasSubstr("\"operator_no\":\"" + Utf8ToGbk("操作员") + "\""));
}

TEST_F(RequestTest, PasswordAppearsInNoLogLine) {
    Put("op_password", "s3cret-pw");
    ScriptedAnswer a;
    a.sendResult = -1;
    m_push.Script(a);
    Request(m_obj);
    EXPECT_FALSE(Lines().empty());
    EXPECT_EQ(Count("s3cret-pw"), 0u);
}

}  // namespace
