/*
 * Runs tables of literal JSON texts through rapidjson and checks how CheckJsonArray and
 * CheckJsonMember classify the parsed documents. The array check tells four outcomes apart: 0 for
 * an array with elements, -1 for text that did not parse, -2 for valid JSON of another kind and -3
 * for an empty array. The member check answers 0 or -1 and can also hand back the member it found.
 */
#include <gtest/gtest.h>

#include <string>

#include "messaging/JsonHelpers.h"

namespace {

struct ArrayCase {
    const char* szBody;
    int iExpected;
};

class CheckJsonArrayTest : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(CheckJsonArrayTest, ClassifiesTheBody) {
    rapidjson::Document doc;
    // The parse result is deliberately not asserted, because a document with a parse error is one
    // of the inputs to classify.
    doc.Parse(GetParam().szBody);
    EXPECT_EQ(CheckJsonArray(doc), GetParam().iExpected) << GetParam().szBody;
}

INSTANTIATE_TEST_SUITE_P(Bodies, CheckJsonArrayTest,
                         ::testing::Values(ArrayCase{"", -1}, ArrayCase{"[{\"a\":1}", -1}, ArrayCase{"not json", -1},
                                           ArrayCase{"[1,]", -1}, ArrayCase{"{}", -2}, ArrayCase{"{\"a\":[1]}", -2},
                                           ArrayCase{"\"[1]\"", -2}, ArrayCase{"3", -2}, ArrayCase{"null", -2},
                                           ArrayCase{"[]", -3}, ArrayCase{" [ ] ", -3}, ArrayCase{"[{}]", 0},
                                           ArrayCase{"[1,2,3]", 0}, ArrayCase{"[[]]", 0}));

struct MemberCase {
    const char* szObject;
    const char* szName;
    // In the table 0 accepts integers that fit a signed 32-bit int and 1 accepts strings, even
    // empty ones; 2 and -1 match nothing.
    int iType;
    int iExpected;
};

class CheckJsonMemberTest : public ::testing::TestWithParam<MemberCase> {};

TEST_P(CheckJsonMemberTest, ChecksNameAndType) {
    const MemberCase& c = GetParam();
    rapidjson::Document doc;
    doc.Parse(c.szObject);
    ASSERT_FALSE(doc.HasParseError()) << c.szObject;
    EXPECT_EQ(CheckJsonMember(doc, c.szName, c.iType), c.iExpected)
        << c.szObject << " name " << c.szName << " type " << c.iType;

    // The member handed back is the one that passed, the first namesake;
    // after a failure the caller's pointer is left alone.
    const rapidjson::Value kUntouched;
    // Starts at a real object instead of null, so that a failing call that resets the pointer to
    // null is noticed too.
    const rapidjson::Value* pMember = &kUntouched;
    ASSERT_EQ(CheckJsonMember(doc, c.szName, c.iType, &pMember), c.iExpected);
    if (c.iExpected == 0) {
        // FindMember may only be called on an object; rapidjson asserts otherwise.
        ASSERT_TRUE(doc.IsObject());
        // Compares addresses: the result must point into the document, not at a copy, and
        // FindMember returns the first of several namesakes.
        EXPECT_EQ(pMember, &doc.FindMember(c.szName)->value);
    } else {
        EXPECT_EQ(pMember, &kUntouched);
    }
}

// The number rows sit on both edges of int: 2147483647 passes and 2147483648 does not. 4294967296
// is 2^32, which would turn into 0 if cut to 32 bits. 5.0 and 5e0 are parsed as doubles, so they
// fail although their value is whole.
INSTANTIATE_TEST_SUITE_P(
    Members, CheckJsonMemberTest,
    ::testing::Values(MemberCase{"{\"n\":5}", "n", 0, 0}, MemberCase{"{\"n\":5}", "n", 1, -1},
                      MemberCase{"{\"n\":5}", "n", 2, -1}, MemberCase{"{\"n\":5}", "n", -1, -1},
                      MemberCase{"{\"n\":\"5\"}", "n", 0, -1}, MemberCase{"{\"n\":\"5\"}", "n", 1, 0},
                      MemberCase{"{\"n\":\"\"}", "n", 1, 0}, MemberCase{"{\"n\":5.0}", "n", 0, -1},
                      MemberCase{"{\"n\":5e0}", "n", 0, -1}, MemberCase{"{\"n\":-5}", "n", 0, 0},
                      MemberCase{"{\"n\":2147483647}", "n", 0, 0}, MemberCase{"{\"n\":-2147483648}", "n", 0, 0},
                      MemberCase{"{\"n\":2147483648}", "n", 0, -1}, MemberCase{"{\"n\":-2147483649}", "n", 0, -1},
                      MemberCase{"{\"n\":4294967296}", "n", 0, -1}, MemberCase{"{\"n\":true}", "n", 0, -1},
                      MemberCase{"{\"n\":null}", "n", 1, -1}, MemberCase{"{\"n\":[5]}", "n", 0, -1},
                      MemberCase{"{\"n\":5}", "m", 0, -1}, MemberCase{"{\"n\":5}", "N", 0, -1},
                      MemberCase{"{}", "n", 1, -1},
                      // Of namesakes the first counts.
                      MemberCase{"{\"n\":\"x\",\"n\":5}", "n", 0, -1}, MemberCase{"{\"n\":\"x\",\"n\":5}", "n", 1, 0},
                      // Not an object: no members.
                      MemberCase{"[{\"n\":5}]", "n", 0, -1}, MemberCase{"5", "n", 0, -1},
                      MemberCase{"\"n\"", "n", 1, -1}));

TEST(CheckJsonMemberTest, ChecksEachRowOfAnArray) {
    rapidjson::Document doc;
    doc.Parse("[{\"seat\":\"A1\",\"no\":7},{\"seat\":3,\"no\":\"7\"}]");
    // Must hold before doc[0] and doc[1] are used, since indexing needs an array that has those
    // elements.
    ASSERT_EQ(CheckJsonArray(doc), 0);
    EXPECT_EQ(CheckJsonMember(doc[0], "seat", JSON_MEMBER_STRING), 0);
    EXPECT_EQ(CheckJsonMember(doc[0], "no", JSON_MEMBER_INT), 0);
    EXPECT_EQ(CheckJsonMember(doc[1], "seat", JSON_MEMBER_STRING), -1);
    EXPECT_EQ(CheckJsonMember(doc[1], "no", JSON_MEMBER_INT), -1);
}

TEST(CheckJsonMemberTest, NullNameIsNoMember) {
    rapidjson::Document doc;
    doc.Parse("{\"n\":5}");
    EXPECT_EQ(CheckJsonMember(doc, nullptr, 0), -1);
}

}  // namespace
