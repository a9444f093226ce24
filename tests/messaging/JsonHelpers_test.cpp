/*
 * Runs tables of small JSON texts through CheckJsonArray and CheckJsonMember and compares the
 * result codes. Each text is parsed by rapidjson first, and the checks work on the resulting
 * document. An array check tells unparsable, non-array and empty bodies apart, while a member
 * check answers just 0 or -1. Two plain tests at the end cover what the tables cannot: rows inside
 * an array, and a null name.
 */
#include "messaging/JsonHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ArrayCase {
    // Becomes part of the test's name, so it must be unique within its table and hold letters and
    // digits only.
    const char* szCase;
    const char* szBody;
    int iExpected;
};

class CheckJsonArrayTest : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(CheckJsonArrayTest, ClassifiesTheBody) {
    rapidjson::Document doc;
    // A parse error is not asserted against here, because the -1 rows need the broken document to
    // reach the check.
    doc.Parse(GetParam().szBody);
    EXPECT_EQ(CheckJsonArray(doc), GetParam().iExpected) << GetParam().szBody;
}

// The codes go by the outermost value: -1 for text that does not parse, -2 for a value that is no
// array, -3 for an array without elements. "[[]]" gives 0, since its outer array holds one
// element, even though that element is empty.
INSTANTIATE_TEST_SUITE_P(
    Bodies, CheckJsonArrayTest,
    ::testing::Values(ArrayCase{"Empty", "", -1}, ArrayCase{"Unclosed", "[{\"a\":1}", -1},
                      ArrayCase{"NotJson", "not json", -1}, ArrayCase{"TrailingComma", "[1,]", -1},
                      ArrayCase{"EmptyObject", "{}", -2}, ArrayCase{"ObjectHoldingArray", "{\"a\":[1]}", -2},
                      ArrayCase{"StringOfArray", "\"[1]\"", -2}, ArrayCase{"Number", "3", -2},
                      ArrayCase{"Null", "null", -2}, ArrayCase{"EmptyArray", "[]", -3},
                      ArrayCase{"EmptyArrayInSpaces", " [ ] ", -3}, ArrayCase{"OneObject", "[{}]", 0},
                      ArrayCase{"Numbers", "[1,2,3]", 0}, ArrayCase{"NestedEmptyArray", "[[]]", 0}),
    [](const ::testing::TestParamInfo<ArrayCase>& info) { return std::string(info.param.szCase); });

struct MemberCase {
    const char* szCase;
    const char* szObject;
    const char* szName;
    int iType;
    int iExpected;
};

class CheckJsonMemberTest : public ::testing::TestWithParam<MemberCase> {};

TEST_P(CheckJsonMemberTest, ChecksNameAndType) {
    const MemberCase& c = GetParam();
    rapidjson::Document doc;
    doc.Parse(c.szObject);
    // Without this stop, a typing slip in a table row could yield -1 for the wrong reason and let
    // a failure case pass.
    ASSERT_FALSE(doc.HasParseError()) << c.szObject;
    EXPECT_EQ(CheckJsonMember(doc, c.szName, c.iType), c.iExpected)
        << c.szObject << " name " << c.szName << " type " << c.iType;

    // The member handed back is the one that passed, the first namesake;
    // after a failure the caller's pointer is left alone.
    const rapidjson::Value kUntouched;
    // Starting from a real address rather than null also exposes a check that clears the pointer
    // on failure.
    const rapidjson::Value* pMember = &kUntouched;
    ASSERT_EQ(CheckJsonMember(doc, c.szName, c.iType, &pMember), c.iExpected);
    if (c.iExpected == 0) {
        // FindMember may be called on objects only, so a wrong 0 for another root stops here.
        ASSERT_TRUE(doc.IsObject());
        EXPECT_EQ(pMember, &doc.FindMember(c.szName)->value);
    } else {
        EXPECT_EQ(pMember, &kUntouched);
    }
}

// Type 0 wants an integer that fits 32 signed bits, type 1 a string, and other types fail even
// when the member exists. rapidjson reads 5.0 and 5e0 as doubles, so neither is an integer.
// 4294967296 is 2 to the 32nd and would turn into 0 if it were cut to 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Members, CheckJsonMemberTest,
    ::testing::Values(
        MemberCase{"IntAsInt", "{\"n\":5}", "n", 0, 0}, MemberCase{"IntAsString", "{\"n\":5}", "n", 1, -1},
        MemberCase{"TypeTwo", "{\"n\":5}", "n", 2, -1}, MemberCase{"TypeMinusOne", "{\"n\":5}", "n", -1, -1},
        MemberCase{"StringAsInt", "{\"n\":\"5\"}", "n", 0, -1},
        MemberCase{"StringAsString", "{\"n\":\"5\"}", "n", 1, 0},
        MemberCase{"EmptyStringAsString", "{\"n\":\"\"}", "n", 1, 0},
        MemberCase{"FractionAsInt", "{\"n\":5.0}", "n", 0, -1}, MemberCase{"ExponentAsInt", "{\"n\":5e0}", "n", 0, -1},
        MemberCase{"NegativeAsInt", "{\"n\":-5}", "n", 0, 0}, MemberCase{"IntMax", "{\"n\":2147483647}", "n", 0, 0},
        MemberCase{"IntMin", "{\"n\":-2147483648}", "n", 0, 0},
        MemberCase{"AboveIntMax", "{\"n\":2147483648}", "n", 0, -1},
        MemberCase{"BelowIntMin", "{\"n\":-2147483649}", "n", 0, -1},
        MemberCase{"TwoToThe32", "{\"n\":4294967296}", "n", 0, -1}, MemberCase{"BoolAsInt", "{\"n\":true}", "n", 0, -1},
        MemberCase{"NullAsString", "{\"n\":null}", "n", 1, -1}, MemberCase{"ArrayAsInt", "{\"n\":[5]}", "n", 0, -1},
        MemberCase{"OtherName", "{\"n\":5}", "m", 0, -1}, MemberCase{"NameInOtherCase", "{\"n\":5}", "N", 0, -1},
        MemberCase{"NoMembers", "{}", "n", 1, -1},
        // Of namesakes the first counts.
        MemberCase{"FirstNamesakeStringAsInt", "{\"n\":\"x\",\"n\":5}", "n", 0, -1},
        MemberCase{"FirstNamesakeStringAsString", "{\"n\":\"x\",\"n\":5}", "n", 1, 0},
        // Not an object: no members.
        MemberCase{"ArrayRoot", "[{\"n\":5}]", "n", 0, -1}, MemberCase{"NumberRoot", "5", "n", 0, -1},
        MemberCase{"StringRoot", "\"n\"", "n", 1, -1}),
    [](const ::testing::TestParamInfo<MemberCase>& info) { return std::string(info.param.szCase); });

TEST(CheckJsonMemberTest, ChecksEachRowOfAnArray) {
    rapidjson::Document doc;
    // The second row swaps the types of both members, so a result carried over from the first row
    // would show.
    doc.Parse("[{\"seat\":\"A1\",\"no\":7},{\"seat\":3,\"no\":\"7\"}]");
    ASSERT_EQ(CheckJsonArray(doc), 0);
    EXPECT_EQ(CheckJsonMember(doc[0], "seat", JSON_MEMBER_STRING), 0);
    EXPECT_EQ(CheckJsonMember(doc[0], "no", JSON_MEMBER_INT), 0);
    EXPECT_EQ(CheckJsonMember(doc[1], "seat", JSON_MEMBER_STRING), -1);
    EXPECT_EQ(CheckJsonMember(doc[1], "no", JSON_MEMBER_INT), -1);
}

TEST(CheckJsonMemberTest, NullNameIsNoMember) {
    rapidjson::Document doc;
    doc.Parse("{\"n\":5}");
    // The object has an integer member that type 0 would accept, so the -1 comes from the null
    // name alone.
    EXPECT_EQ(CheckJsonMember(doc, nullptr, 0), -1);
}

}  // namespace
