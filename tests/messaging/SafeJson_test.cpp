/*
 * Checks ParseJsonSafe, which parses a body of a given length into a RapidJSON document and
 * refuses nesting deeper than kMaxJsonDepth. Valid bodies are compared with RapidJSON's own
 * default parse, and bad ones must both return false and leave a parse error on the document. The
 * depth tests build bodies from repeated brackets at the cap, one past it and far beyond it. The
 * deepest ones also run on a thread with a small stack, where unbounded recursion would crash.
 */
#include "messaging/SafeJson.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

namespace {

// Wraps inner in depth pairs of square brackets: Nested(2, "1") gives "[[1]]", and the innermost
// array is empty when inner is left out.
std::string Nested(size_t depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(SafeJson, ParsesOrdinaryBodies) {
    rapidjson::Document doc;
    std::string body = R"([{"a":1,"b":"x"},{"c":[1,2,{"d":null}]}])";
    ASSERT_TRUE(ParseJsonSafe(doc, body.data(), body.size()));
    ASSERT_TRUE(doc.IsArray());
    EXPECT_EQ(doc.Size(), 2u);
    // Element 2 of "c" is {"d":null}, an object whose one member counts although its value is
    // null.
    EXPECT_EQ(doc[1]["c"][2].MemberCount(), 1u);
}

TEST(SafeJson, ReadsAsADefaultParseOfTheSameBytes) {
    // Escapes, numbers, a NUL escaped inside a string, and the bytes of a
    // byte-order mark at the start, which RapidJSON skips one by one.
    const std::string kBodies[] = {
        R"([{"k":"a\"b\\c\u4e2d\u0000d","n":-1.5e3,"u":18446744073709551615,"key\u0041":true}])",
        "\xEF\xBB\xBF[1]",
        "\xBB\"x\"",
        "\xEF\xBF{}",
        " \t\n[null] ",
    };
    for (const std::string& body : kBodies) {
        rapidjson::Document expected;
        expected.Parse(body.data(), body.size());
        // The reference parse must succeed first, or two failed documents could compare as equal.
        ASSERT_FALSE(expected.HasParseError()) << body;
        std::string copy = body;
        rapidjson::Document doc;
        ASSERT_TRUE(ParseJsonSafe(doc, copy.data(), copy.size())) << body;
        // The document keeps nothing of the caller's bytes.
        copy.assign(copy.size(), '#');
        EXPECT_TRUE(doc == expected) << body;
    }
    rapidjson::Document doc;
    ASSERT_TRUE(ParseJsonSafe(doc, kBodies[0].data(), kBodies[0].size()));
    // The length is given because the text holds a NUL: five ASCII characters, three bytes for
    // U+4E2D, the NUL and "d" make 10.
    const std::string decoded("a\"b\\c\xE4\xB8\xAD\0d", 10);
    ASSERT_EQ(doc[0]["k"].GetStringLength(), decoded.size());
    EXPECT_EQ(std::string(doc[0]["k"].GetString(), decoded.size()), decoded);
}

TEST(SafeJson, TheLengthEndsTheTextNotANul) {
    rapidjson::Document doc;
    std::string body = R"({"a":1}trailing)";
    // Seven bytes cover exactly {"a":1}, so the first call never sees the trailing text that makes
    // the second one fail.
    EXPECT_TRUE(ParseJsonSafe(doc, body.data(), 7));
    EXPECT_FALSE(ParseJsonSafe(doc, body.data(), body.size()));
    EXPECT_TRUE(doc.HasParseError());

    // A NUL within the length does not end the text early: the body is not JSON.
    for (const std::string& withNul :
         {std::string("[1]\0[2]", 7), std::string("[1]\0", 4), std::string("[\"a\0b\"]", 7)}) {
        rapidjson::Document nulDoc;
        // The lengths 7, 4 and 7 count the NUL, which stands between two arrays, after a complete
        // array, and raw inside a string.
        EXPECT_FALSE(ParseJsonSafe(nulDoc, withNul.data(), withNul.size())) << withNul.size();
        EXPECT_TRUE(nulDoc.HasParseError());
    }
}

TEST(SafeJson, FailuresReportAParseError) {
    const char* kBad[] = {"", "{", "[1,", "not json", "{\"a\":}"};
    for (const char* body : kBad) {
        rapidjson::Document doc;
        EXPECT_FALSE(ParseJsonSafe(doc, body, std::char_traits<char>::length(body))) << body;
        EXPECT_TRUE(doc.HasParseError()) << body;
    }
    rapidjson::Document doc;
    // A null pointer with a non-zero length must be reported as a parse error, not read.
    EXPECT_FALSE(ParseJsonSafe(doc, nullptr, 10));
    EXPECT_TRUE(doc.HasParseError());

    // A document used again holds only what the last parse gave it.
    const std::string good = "[7]";
    ASSERT_TRUE(ParseJsonSafe(doc, good.data(), good.size()));
    EXPECT_FALSE(doc.HasParseError());
    ASSERT_TRUE(doc.IsArray());
    EXPECT_EQ(doc[0].GetInt(), 7);
    const std::string deep = Nested(kMaxJsonDepth + 1);
    // The document still holds [7] here, so the null check below shows that a refused body also
    // clears the earlier value.
    EXPECT_FALSE(ParseJsonSafe(doc, deep.data(), deep.size()));
    EXPECT_TRUE(doc.HasParseError());
    EXPECT_TRUE(doc.IsNull());
}

TEST(SafeJson, DepthCapIsInclusive) {
    rapidjson::Document doc;
    std::string atCap = Nested(kMaxJsonDepth);
    EXPECT_TRUE(ParseJsonSafe(doc, atCap.data(), atCap.size()));

    std::string pastCap = Nested(kMaxJsonDepth + 1);
    EXPECT_FALSE(ParseJsonSafe(doc, pastCap.data(), pastCap.size()));
    EXPECT_TRUE(doc.HasParseError());

    std::string objects;
    // The loop includes its upper bound, so it opens kMaxJsonDepth + 1 objects, one past the cap.
    // Objects must count towards depth just as arrays do.
    for (size_t i = 0; i <= kMaxJsonDepth; ++i) objects += "{\"k\":";
    objects += "1";
    objects += std::string(kMaxJsonDepth + 1, '}');
    EXPECT_FALSE(ParseJsonSafe(doc, objects.data(), objects.size()));
}

TEST(SafeJson, VeryDeepBodyFailsWithoutExhaustingTheStack) {
    rapidjson::Document doc;
    std::string deep = Nested(1000000);
    EXPECT_FALSE(ParseJsonSafe(doc, deep.data(), deep.size()));
    // This body is never closed, so the refusal cannot depend on finding matching brackets first.
    std::string open(1000000, '[');
    EXPECT_FALSE(ParseJsonSafe(doc, open.data(), open.size()));
}

// Runs fn on a thread with a stack of nBytes, as a host thread may have.
template <typename F>
void OnSmallStack(size_t nBytes, F fn) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, nBytes), 0);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer pthread_create
    // takes. fn travels as its address, which stays valid because the thread is joined before this
    // function returns.
    auto run = [](void* p) -> void* {
        (*static_cast<F*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &fn), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(SafeJson, TheDeepestBodiesFitASmallThreadStack) {
    // A megabyte, also under the sanitizers' larger frames.
    bool bAtCap = false;
    // Each flag starts at the value that fails its check. A failed ASSERT in OnSmallStack returns
    // only from that helper, so a thread that never ran must still fail the test here.
    bool bPastCap = true;
    bool bObjects = false;
    OnSmallStack(1 << 20, [&] {
        rapidjson::Document doc;
        // The object inside the arrays adds the last level, so kMaxJsonDepth - 1 arrays plus one
        // object land exactly on the cap.
        const std::string atCap = Nested(kMaxJsonDepth - 1, "{\"k\":\"v\"}");
        bAtCap = ParseJsonSafe(doc, atCap.data(), atCap.size());
        const std::string deep = Nested(1000000);
        bPastCap = ParseJsonSafe(doc, deep.data(), deep.size());
        std::string objects;
        // Here the bound is exclusive, giving exactly kMaxJsonDepth objects, which must be
        // accepted.
        for (size_t i = 0; i < kMaxJsonDepth; ++i) objects += "{\"k\":";
        objects += "1" + std::string(kMaxJsonDepth, '}');
        bObjects = ParseJsonSafe(doc, objects.data(), objects.size());
    });
    EXPECT_TRUE(bAtCap);
    EXPECT_FALSE(bPastCap);
    EXPECT_TRUE(bObjects);
}

TEST(SafeJson, BracketsInsideStringsDoNotCount) {
    rapidjson::Document doc;
    std::string body = "{\"s\":\"" + std::string(2000, '[') + "\\\"" + std::string(2000, '{') + "\"}";
    ASSERT_TRUE(ParseJsonSafe(doc, body.data(), body.size()));
    // 2000 square brackets, one quote decoded from its escape and 2000 braces make 4001. The
    // escaped quote must not be taken as the end of the string.
    EXPECT_EQ(doc["s"].GetStringLength(), 4001u);
}

TEST(SafeJson, SiblingsDoNotAddDepth) {
    rapidjson::Document doc;
    std::string body = "[";
    // Each sibling is two arrays deep inside the outer one, so depth never passes 3 however many
    // there are. A counter that failed to drop on a closing bracket would keep growing.
    for (int i = 0; i < 2000; ++i) body += (i ? ",[[]]" : "[[]]");
    body += "]";
    EXPECT_TRUE(ParseJsonSafe(doc, body.data(), body.size()));
    EXPECT_EQ(doc.Size(), 2000u);
}

}  // namespace
