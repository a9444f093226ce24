#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SdkRef.h"
#include "r7sdk.h"

namespace {

using orvo_test::Adopt;
using orvo_test::SdkRef;

class R7ConfigTest : public ::testing::Test {
protected:
    SdkRef<r7sdk::IR7Config> m_config = Adopt(NewConfig());
};

struct TextAsIntCase {
    const char* szText;
    int iExpected;
};

TEST_F(R7ConfigTest, TextEntryReadsAsItsLeadingInteger) {
    const TextAsIntCase cases[] = {
        {"1", 1},
        {"0", 0},
        {"-42", -42},
        {"+7", 7},
        {"20abc", 20},
        {"  15", 15},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"0x10", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"99999999999999999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN},
    };
    ASSERT_NE(m_config, nullptr);
    for (const TextAsIntCase& c : cases) {
        SCOPED_TRACE(c.szText);
        EXPECT_EQ(m_config->SetString("chan", "wt", c.szText), 0);
        EXPECT_EQ(m_config->GetInt("chan", "wt", 12345), c.iExpected);
        EXPECT_STREQ(m_config->GetString("chan", "wt", "dflt"), c.szText);
    }
}

TEST_F(R7ConfigTest, IntEntryReadsAsItsDecimalText) {
    const int values[] = {0, 5, -1, 4096, INT_MAX, INT_MIN};
    ASSERT_NE(m_config, nullptr);
    for (int v : values) {
        SCOPED_TRACE(v);
        EXPECT_EQ(m_config->SetInt("r7sdk", "event_count", v), 0);
        EXPECT_EQ(m_config->GetInt("r7sdk", "event_count", 12345), v);
        EXPECT_EQ(std::string(m_config->GetString("r7sdk", "event_count", "dflt")), std::to_string(v));
    }
}

TEST_F(R7ConfigTest, AbsentEntryGivesTheDefaultPassed) {
    ASSERT_NE(m_config, nullptr);
    const char* szDefault = "fallback";
    EXPECT_EQ(m_config->GetString("chan", "missing", szDefault), szDefault);
    EXPECT_EQ(m_config->GetString("chan", "missing", nullptr), nullptr);
    EXPECT_EQ(m_config->GetInt("chan", "missing", -9), -9);

    // The same key in another section is another entry; keys are exact bytes.
    m_config->SetInt("chan", "load_model", 1);
    EXPECT_EQ(m_config->GetInt("other", "load_model", 7), 7);
    EXPECT_EQ(m_config->GetInt("chan", "Load_model", 7), 7);
    EXPECT_EQ(m_config->GetInt("chan", "load_model", 7), 1);
}

TEST_F(R7ConfigTest, RewriteReplacesValueAndType) {
    ASSERT_NE(m_config, nullptr);
    m_config->SetInt("chan", "k", 3);
    m_config->SetString("chan", "k", "x9");
    EXPECT_EQ(m_config->GetInt("chan", "k", -1), 0);
    EXPECT_STREQ(m_config->GetString("chan", "k", nullptr), "x9");
    m_config->SetInt("chan", "k", 8);
    EXPECT_STREQ(m_config->GetString("chan", "k", nullptr), "8");
}

TEST_F(R7ConfigTest, ReturnedTextOutlivesRewritesOfItsEntry) {
    ASSERT_NE(m_config, nullptr);
    m_config->SetString("chan", "operator_no", "first value");
    const char* szFirst = m_config->GetString("chan", "operator_no", "");
    m_config->SetInt("chan", "count", 41);
    const char* szInt = m_config->GetString("chan", "count", "");

    for (int i = 0; i < 100; ++i) {
        m_config->SetString("chan", "operator_no", ("rewrite " + std::to_string(i)).c_str());
        m_config->SetInt("chan", "count", i);
    }
    EXPECT_STREQ(szFirst, "first value");
    EXPECT_STREQ(szInt, "41");
    EXPECT_STREQ(m_config->GetString("chan", "operator_no", ""), "rewrite 99");
}

TEST_F(R7ConfigTest, EqualValuesShareOneText) {
    ASSERT_NE(m_config, nullptr);
    m_config->SetString("a", "k1", "same");
    m_config->SetString("b", "k2", "same");
    m_config->SetInt("c", "k3", 12);
    m_config->SetString("c", "k4", "12");
    EXPECT_EQ(m_config->GetString("a", "k1", nullptr), m_config->GetString("b", "k2", nullptr));
    EXPECT_EQ(m_config->GetString("c", "k3", nullptr), m_config->GetString("c", "k4", nullptr));
}

TEST_F(R7ConfigTest, NullArgumentsNeitherCrashNorStore) {
    ASSERT_NE(m_config, nullptr);
    EXPECT_STREQ(m_config->GetString(nullptr, "k", "d"), "d");
    EXPECT_STREQ(m_config->GetString("s", nullptr, "d"), "d");
    EXPECT_EQ(m_config->GetInt(nullptr, "k", 4), 4);
    EXPECT_EQ(m_config->GetInt("s", nullptr, 4), 4);
    EXPECT_NE(m_config->SetString(nullptr, "k", "v"), 0);
    EXPECT_NE(m_config->SetString("s", nullptr, "v"), 0);
    EXPECT_NE(m_config->SetInt(nullptr, "k", 1), 0);
    EXPECT_NE(m_config->SetInt("s", nullptr, 1), 0);

    m_config->SetString("s", "k", "kept");
    EXPECT_NE(m_config->SetString("s", "k", nullptr), 0);
    EXPECT_STREQ(m_config->GetString("s", "k", "d"), "kept");
}

TEST_F(R7ConfigTest, ReservedOperationsDoNothing) {
    ASSERT_NE(m_config, nullptr);
    m_config->SetInt("s", "k", 1);
    EXPECT_EQ(m_config->FirstOperation(0), 0);
    EXPECT_EQ(m_config->SecondOperation(123), 0);
    EXPECT_EQ(m_config->GetInt("s", "k", 0), 1);
    EXPECT_NE(m_config->QueryInterface(1, 0), 0);
}

TEST(R7ConfigRefTest, CountsReferencesAndDiesAtZero) {
    r7sdk::IR7Config* p = NewConfig();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->AddRef(), 1);
    EXPECT_EQ(p->AddRef(), 2);
    EXPECT_EQ(p->Release(), 1);
    p->SetString("s", "k", "v");
    EXPECT_STREQ(p->GetString("s", "k", ""), "v");
    EXPECT_EQ(p->Release(), 0);  // deleted here; the leak checker sees it otherwise
}

TEST_F(R7ConfigTest, ConcurrentWritersAndReadersSeeWholeValues) {
    ASSERT_NE(m_config, nullptr);
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string key = "k" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                if (i % 2 == 0) {
                    m_config->SetString("shared", "text", std::to_string(t * kRounds + i).c_str());
                } else {
                    m_config->SetInt("shared", "text", t * kRounds + i);
                }
                m_config->SetInt("own", key.c_str(), i);
                // Every value ever written is a whole number below the bound.
                const char* sz = m_config->GetString("shared", "text", "0");
                int v = m_config->GetInt("shared", "text", 0);
                if (std::to_string(std::stoi(sz)) != sz || v < 0 || v >= kThreads * kRounds) {
                    ++bad;
                }
                if (m_config->GetInt("own", key.c_str(), -1) != i) {
                    ++bad;
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(bad.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(m_config->GetInt("own", ("k" + std::to_string(t)).c_str(), -1), kRounds - 1);
    }
}

}  // namespace
