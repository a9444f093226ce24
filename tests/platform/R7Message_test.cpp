#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "r7sdk.h"
#include "support/SdkRef.h"

namespace {

using Bytes = std::vector<unsigned char>;

CSdkRef<r7sdk::IR7Message> MakeMessage(const char* szFunction = nullptr) {
    return AdoptSdkRef(NewMessage(0, szFunction, r7sdk::kMessageTypeBusiness));
}

Bytes Packed(r7sdk::IR7Message* msg) {
    int len = -1;
    const auto* p = static_cast<const unsigned char*>(msg->GetBuffer(&len));
    EXPECT_NE(p, nullptr);
    EXPECT_GT(len, 0);
    return p == nullptr || len <= 0 ? Bytes() : Bytes(p, p + len);
}

void FillAnswer(r7sdk::IR7Message* msg) {
    msg->SetFunction("315014");
    msg->SetService("qvbroker.dqs");
    msg->SetPartition("p-7");
    msg->SetTraceId("trace-0001");
    msg->SetHeaderInt(r7sdk::kHeaderTagDataId, 880021);
    msg->SetHeaderInt(-3, 9);
    msg->SetReturnCode(-12);
    msg->SetErrorNo(1004);
    msg->SetErrorInfo("\xE4\xB8\xAD error");
    msg->SetMessageType(2);
}

void ExpectEmpty(r7sdk::IR7Message* msg) {
    EXPECT_STREQ(msg->GetFunction(), "");
    EXPECT_STREQ(msg->GetService(), "");
    EXPECT_STREQ(msg->GetPartition(), "");
    EXPECT_STREQ(msg->GetTraceId(), "");
    EXPECT_STREQ(msg->GetErrorInfo(), "");
    EXPECT_EQ(msg->GetHeaderInt(r7sdk::kHeaderTagDataId), 0);
    EXPECT_EQ(msg->GetMessageType(), 0);
    EXPECT_EQ(msg->GetReturnCode(), 0);
    EXPECT_EQ(msg->GetErrorNo(), 0);
    int len = -1;
    EXPECT_EQ(msg->GetBody(&len), nullptr);
    EXPECT_EQ(len, 0);
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

TEST(R7MessageTest, NewMessageCarriesFunctionAndType) {
    auto msg = MakeMessage("315013");
    ASSERT_NE(msg, nullptr);
    EXPECT_STREQ(msg->GetFunction(), "315013");
    EXPECT_EQ(msg->GetMessageType(), r7sdk::kMessageTypeBusiness);
    EXPECT_STREQ(msg->GetService(), "");
    EXPECT_EQ(msg->GetReturnCode(), 0);
    int len = -1;
    EXPECT_EQ(msg->GetBody(&len), nullptr);
    EXPECT_EQ(len, 0);

    auto unnamed = MakeMessage(nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(unnamed->GetFunction(), "");
}

struct BodyCase {
    const char* szName;
    bool bSet;
    std::string body;
};

class R7MessageBodyTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(R7MessageBodyTest, EveryFieldSurvivesPackAndLoad) {
    const BodyCase& c = GetParam();
    auto src = MakeMessage();
    ASSERT_NE(src, nullptr);
    FillAnswer(src.get());
    if (c.bSet) {
        ASSERT_EQ(src->SetBody(c.body.data(), static_cast<int>(c.body.size()), 1, 0, 0), 0);
    }
    Bytes packed = Packed(src.get());

    auto dst = MakeMessage("to be replaced");
    ASSERT_NE(dst, nullptr);
    ASSERT_EQ(dst->SetBuffer(packed.data(), static_cast<int>(packed.size())), 0);
    EXPECT_STREQ(dst->GetFunction(), "315014");
    EXPECT_STREQ(dst->GetService(), "qvbroker.dqs");
    EXPECT_STREQ(dst->GetPartition(), "p-7");
    EXPECT_STREQ(dst->GetTraceId(), "trace-0001");
    EXPECT_EQ(dst->GetHeaderInt(r7sdk::kHeaderTagDataId), 880021);
    EXPECT_EQ(dst->GetHeaderInt(-3), 9);
    EXPECT_EQ(dst->GetHeaderInt(2), 0);
    EXPECT_EQ(dst->GetReturnCode(), -12);
    EXPECT_EQ(dst->GetErrorNo(), 1004);
    EXPECT_STREQ(dst->GetErrorInfo(), "\xE4\xB8\xAD error");
    EXPECT_EQ(dst->GetMessageType(), 2);

    int len = -1;
    const char* body = dst->GetBody(&len);
    if (!c.bSet) {
        EXPECT_EQ(body, nullptr);
        EXPECT_EQ(len, 0);
    } else {
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(std::string(body, len), c.body);
        EXPECT_EQ(body[len], '\0');
    }
    // The loaded message packs to the very same bytes.
    EXPECT_EQ(Packed(dst.get()), packed);
}

INSTANTIATE_TEST_SUITE_P(Bodies, R7MessageBodyTest,
                         ::testing::Values(BodyCase{"None", false, ""}, BodyCase{"Empty", true, ""},
                                           BodyCase{"Json", true, "[{\"a\":\"\xE4\xB8\xAD\"}]"},
                                           BodyCase{"Binary", true, std::string("\0\xFF\x01\0R7MG", 8)}),
                         [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.szName; });

TEST(R7MessageTest, BufferStaysUntilTheMessageChanges) {
    auto msg = MakeMessage("f1");
    ASSERT_NE(msg, nullptr);
    int len1 = 0;
    int len2 = 0;
    const void* p1 = msg->GetBuffer(&len1);
    const void* p2 = msg->GetBuffer(&len2);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(len1, len2);
    Bytes before = Packed(msg.get());
    msg->SetService("qvbroker.pbs");
    EXPECT_NE(Packed(msg.get()), before);
    EXPECT_NE(msg->GetBuffer(nullptr), nullptr);
}

TEST(R7MessageTest, BodyArgumentsAreChecked) {
    auto msg = MakeMessage();
    ASSERT_NE(msg, nullptr);
    ASSERT_EQ(msg->SetBody("abc", 3, 1, 0, 0), 0);
    EXPECT_NE(msg->SetBody("abc", -1, 1, 0, 0), 0);
    EXPECT_NE(msg->SetBody(nullptr, 4, 1, 0, 0), 0);
    int len = 0;
    const char* body = msg->GetBody(&len);
    EXPECT_EQ(std::string(body, len), "abc");  // refused calls change nothing
    EXPECT_NE(msg->GetBody(nullptr), nullptr);

    ASSERT_EQ(msg->SetBody(nullptr, 0, 1, 0, 0), 0);
    EXPECT_EQ(msg->GetBody(&len), nullptr);
    EXPECT_EQ(len, 0);

    msg->SetFunction("x");
    msg->SetFunction(nullptr);
    EXPECT_STREQ(msg->GetFunction(), "");
}

TEST(R7MessageTest, ResetClearsEverything) {
    auto msg = MakeMessage("f");
    ASSERT_NE(msg, nullptr);
    FillAnswer(msg.get());
    msg->SetBody("{}", 2, 1, 0, 0);
    msg->Reset();
    ExpectEmpty(msg.get());
}

// A valid packed message whose field positions the malformed cases patch.
class R7MessageMalformedTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto msg = MakeMessage("abc");
        ASSERT_NE(msg, nullptr);
        msg->SetHeaderInt(1, 5);
        msg->SetHeaderInt(4, 6);
        msg->SetBody("body!", 5, 1, 0, 0);
        m_valid = Packed(msg.get());
        m_target = MakeMessage();
        ASSERT_NE(m_target, nullptr);
    }

    // Loads into a full message and requires refusal and an empty message.
    void ExpectRefused(const Bytes& bytes, int len) {
        FillAnswer(m_target.get());
        m_target->SetBody("old", 3, 1, 0, 0);
        EXPECT_NE(m_target->SetBuffer(bytes.empty() ? nullptr : bytes.data(), len), 0);
        ExpectEmpty(m_target.get());
    }
    void ExpectRefused(const Bytes& bytes) { ExpectRefused(bytes, static_cast<int>(bytes.size())); }

    // Layout: magic 4, version 2, flags 2, total 4, three ints 12, then the
    // function's length at 24 and its 3 bytes, four empty texts of 4 bytes.
    static constexpr std::size_t kFlags = 6;
    static constexpr std::size_t kTotal = 8;
    static constexpr std::size_t kFunctionLen = 24;
    static constexpr std::size_t kServiceLen = kFunctionLen + 4 + 3;
    static constexpr std::size_t kHeaderCount = kServiceLen + 4 * 4;
    static constexpr std::size_t kFirstTag = kHeaderCount + 4;
    static constexpr std::size_t kSecondTag = kFirstTag + 8;
    static constexpr std::size_t kBodyLen = kSecondTag + 8;

    Bytes m_valid;
    CSdkRef<r7sdk::IR7Message> m_target;
};

TEST_F(R7MessageMalformedTest, TheLayoutIsAsPatched) {
    ASSERT_EQ(m_valid.size(), kBodyLen + 4 + 5);
    EXPECT_EQ(m_valid[kFunctionLen], 3);
    EXPECT_EQ(m_valid[kFunctionLen + 4], 'a');
    EXPECT_EQ(m_valid[kHeaderCount], 2);
    EXPECT_EQ(m_valid[kFirstTag], 1);
    EXPECT_EQ(m_valid[kBodyLen], 5);
    EXPECT_EQ(m_target->SetBuffer(m_valid.data(), static_cast<int>(m_valid.size())), 0);
}

TEST_F(R7MessageMalformedTest, EveryCutShortBufferIsRefused) {
    for (std::size_t n = 0; n < m_valid.size(); ++n) {
        SCOPED_TRACE(n);
        // A copy of exactly n bytes, so reading past it shows under ASan.
        Bytes cut(m_valid.begin(), m_valid.begin() + n);
        if (cut.empty()) {
            Bytes one(1, 'R');
            ExpectRefused(one, 0);
        } else {
            ExpectRefused(cut);
        }
    }
}

TEST_F(R7MessageMalformedTest, NullAndNegativeLengthsAreRefused) {
    ExpectRefused(Bytes(), 0);
    ExpectRefused(Bytes(), 10);
    ExpectRefused(m_valid, -1);
    ExpectRefused(m_valid, INT32_MIN);
}

struct PatchCase {
    const char* szName;
    std::size_t nAt;
    std::uint32_t uValue;
};

TEST_F(R7MessageMalformedTest, PatchedFieldsAreRefused) {
    const PatchCase cases[] = {
        {"bad magic", 0, 0x474D3752u + 1},
        {"unknown version", 4, 2},
        {"unknown flag", kFlags, 3},
        {"body flag cleared", kFlags, 0},
        {"total too small", kTotal, 10},
        {"total too large", kTotal, 1000},
        {"function past end", kFunctionLen, 1000},
        {"function huge", kFunctionLen, 0xFFFFFFFFu},
        {"function near INT_MAX", kFunctionLen, 0x7FFFFFFFu},
        {"function length off by one", kFunctionLen, 4},
        {"service past end", kServiceLen, 60},
        {"header count huge", kHeaderCount, 0x20000000u},
        {"header count past end", kHeaderCount, 5},
        {"header count short", kHeaderCount, 1},
        {"duplicate tag", kSecondTag, 1},
        {"falling tag", kSecondTag, 0},
        {"body past end", kBodyLen, 6},
        {"body huge", kBodyLen, 0xFFFFFFF0u},
        {"body short", kBodyLen, 4},
    };
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(c.szName);
        Bytes b = m_valid;
        PutU32(b, c.nAt, c.uValue);
        ExpectRefused(b);
    }
}

TEST_F(R7MessageMalformedTest, NulInsideATextIsRefused) {
    Bytes b = m_valid;
    b[kFunctionLen + 5] = 0;
    ExpectRefused(b);
}

TEST_F(R7MessageMalformedTest, TrailingBytesAreRefused) {
    Bytes b = m_valid;
    b.push_back(0);
    PutU32(b, kTotal, static_cast<std::uint32_t>(b.size()));
    ExpectRefused(b);
}

TEST_F(R7MessageMalformedTest, GarbageIsRefused) {
    std::mt19937 rng(20270101);
    for (int i = 0; i < 200; ++i) {
        Bytes b(1 + rng() % 96);
        for (auto& c : b) {
            c = static_cast<unsigned char>(rng());
        }
        if (i % 2 == 1 && b.size() >= 12) {
            // Past the magic and the total, so the inner checks get their turn.
            std::memcpy(b.data(), m_valid.data(), 8);
            PutU32(b, kTotal, static_cast<std::uint32_t>(b.size()));
        }
        ExpectRefused(b);
    }
}

TEST(R7MessageRefTest, CountsReferencesAndDiesAtZero) {
    r7sdk::IR7Message* p = NewMessage(0, "f", 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->AddRef(), 1);
    EXPECT_EQ(p->AddRef(), 2);
    EXPECT_EQ(p->Release(), 1);
    EXPECT_STREQ(p->GetFunction(), "f");
    EXPECT_NE(p->QueryInterface(0, 0), 0);
    EXPECT_EQ(p->Release(), 0);  // deleted here; the leak checker sees it otherwise
}

TEST(R7MessageRefTest, ReleaseWithoutReferenceDeletesNothing) {
    r7sdk::IR7Message* p = NewMessage(0, "f", 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Release(), 0);
    EXPECT_STREQ(p->GetFunction(), "f");  // still alive: ASan would see a use after free
    EXPECT_EQ(p->AddRef(), 1);
    EXPECT_EQ(p->Release(), 0);
}

TEST(R7MessageRefTest, ThreadsShareReferencesSafely) {
    r7sdk::IR7Message* p = NewMessage(0, "f", 1);
    ASSERT_NE(p, nullptr);
    p->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([p] {
            for (int i = 0; i < 1000; ++i) {
                p->AddRef();
                p->Release();
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(p->AddRef(), 2);
    EXPECT_EQ(p->Release(), 1);
    EXPECT_EQ(p->Release(), 0);
}

}  // namespace
