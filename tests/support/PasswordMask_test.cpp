#include "support/PasswordMask.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MaskCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class PasswordMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(PasswordMaskTest, MasksOnlyPasswordValues) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(MaskPasswordValues(c.input.data(), c.input.size()), c.expected);
}

const MaskCase kCases[] = {
    {"NoSuchMember", R"({"operator_no":"1001","op_station":"x"})", R"({"operator_no":"1001","op_station":"x"})"},
    {"OneMember", R"({"op_password":"secret1"})", R"({"op_password":"******"})"},
    {"TwoMembers", R"({"op_password":"a","x":"b","op_password":"longersecret"})",
     R"({"op_password":"******","x":"b","op_password":"******"})"},
    {"EmptyValue", R"({"password_new":""})", R"({"password_new":"******"})"},
    {"EscapedQuoteInValue", R"({"op_password":"ab\"c:d\"","next":"v"})", R"({"op_password":"******","next":"v"})"},
    {"EscapedBackslashEndsValue", R"({"op_password":"ab\\","next":"v"})", R"({"op_password":"******","next":"v"})"},
    {"SpaceAroundColon", "{\"op_password\" \t:\r\n \"s3\" , \"k\":1}",
     "{\"op_password\" \t:\r\n \"******\" , \"k\":1}"},
    {"NameInAnyCase", R"({"Op_PassWord":"s"})", R"({"Op_PassWord":"******"})"},
    {"NumericValue", R"({"op_password":123456,"k":"v"})", R"({"op_password":******,"k":"v"})"},
    {"OtherLiteralsKept", R"({"op_password":null,"password_set":true})", R"({"op_password":null,"password_set":true})"},
    {"NestedInArray", R"([{"init_date":20270101,"password_new":"abc","hwnd":0}])",
     R"([{"init_date":20270101,"password_new":"******","hwnd":0}])"},
    {"PasswordAsValueNotName", R"({"hint":"password","other":"op_password"})",
     R"({"hint":"password","other":"op_password"})"},
    {"ValueThatLooksLikeMember", R"({"note":"\"op_password\":\"x\"","op_password":"y"})",
     R"({"note":"\"op_password\":\"x\"","op_password":"******"})"},
    {"UnterminatedValueMaskedToEnd", R"({"op_password":"abcdef)", R"({"op_password":"******)"},
    {"UnterminatedName", R"({"op_pass)", R"({"op_pass)"},
    {"ColonAtEnd", R"({"op_password":)", R"({"op_password":)"},
    {"NotJson", "plain text with password in it", "plain text with password in it"},
    {"NulBytesKept", std::string("\x01\x00{\"op_password\":\"s\"}\x00", 22),
     std::string("\x01\x00{\"op_password\":\"******\"}\x00", 27)},
};

INSTANTIATE_TEST_SUITE_P(Cases, PasswordMaskTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST(PasswordMask, EmptyAndNullTexts) {
    EXPECT_EQ(MaskPasswordValues(nullptr, 5), "");
    EXPECT_EQ(MaskPasswordValues("abc", 0), "");
}

TEST(PasswordMask, UnicodeValueIsHiddenWholly) {
    std::string body = "{\"op_password\":\"\xE5\xAF\x86\xE7\xA0\x81\\u0041\"}";
    EXPECT_EQ(MaskPasswordValues(body.data(), body.size()), "{\"op_password\":\"******\"}");
}

}  // namespace
