#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/r7sdk/R7Result.h"
#include "r7sdk.h"
#include "support/ProcessMemory.h"
#include "support/SdkRef.h"

namespace {

class R7ConfigTest : public ::testing::Test {
protected:
    std::uint64_t TextsHeld() {
        std::uint64_t n = 0;
        EXPECT_EQ(m_config->QueryInterface(r7sdk::kR7QueryTextsHeld, reinterpret_cast<std::uintptr_t>(&n)), 0);
        return n;
    }

    CSdkRef<r7sdk::IR7Config> m_config = AdoptSdkRef(NewConfig());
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

TEST_F(R7ConfigTest, ReturnedTextOutlivesOneRewriteOfItsEntry) {
    ASSERT_NE(m_config, nullptr);
    m_config->SetString("chan", "operator_no", "first value");
    const char* szFirst = m_config->GetString("chan", "operator_no", "");
    m_config->SetInt("chan", "count", 41);
    const char* szInt = m_config->GetString("chan", "count", "");

    // Writes of other entries, however many, leave both alone.
    for (int i = 0; i < 100; ++i) {
        m_config->SetString("other", ("k" + std::to_string(i % 7)).c_str(), ("rewrite " + std::to_string(i)).c_str());
        m_config->SetInt("other", "n", i);
    }
    m_config->SetString("chan", "operator_no", "second value");
    m_config->SetInt("chan", "count", 42);
    EXPECT_STREQ(szFirst, "first value");
    EXPECT_STREQ(szInt, "41");
    EXPECT_STREQ(m_config->GetString("chan", "operator_no", ""), "second value");
    EXPECT_STREQ(m_config->GetString("chan", "count", ""), "42");
}

// Texts held stay within two per entry, whatever the number of writes.
TEST_F(R7ConfigTest, TextsHeldAreBoundedByTheEntriesNotTheWrites) {
    ASSERT_NE(m_config, nullptr);
    constexpr int kEntries = 5;
    constexpr int kRounds = 4001;
    for (int r = 0; r < kRounds; ++r) {
        for (int e = 0; e < kEntries; ++e) {
            const std::string key = "k" + std::to_string(e);
            if (r % 2 == 0) {
                m_config->SetInt("chan", key.c_str(), r);
            } else {
                m_config->SetString("chan", key.c_str(), (std::string(100, 'x') + std::to_string(r)).c_str());
            }
        }
    }
    EXPECT_LE(TextsHeld(), 2u * kEntries);
    EXPECT_EQ(m_config->GetInt("chan", "k0", -1), kRounds - 1);
    EXPECT_STREQ(m_config->GetString("chan", "k4", ""), std::to_string(kRounds - 1).c_str());
}

// A counter kept in the configuration, and a text rewritten with ever new
// values. Prints what the process grew by.
TEST_F(R7ConfigTest, RewritesOfOneEntryLeaveTheProcessSize) {
    ASSERT_NE(m_config, nullptr);
    // The sanitizers' heaps make the figure meaningless and the run slow.
    const int nInts = orvo_test::kPlainHeap ? 2000000 : 100000;
    const int nTexts = orvo_test::kPlainHeap ? 200000 : 10000;
    const std::string pad(100, 'v');
    const double before = orvo_test::RssMib();
    for (int i = 0; i < nInts; ++i) {
        m_config->SetInt("chan", "counter", i);
    }
    const double afterInts = orvo_test::RssMib();
    for (int i = 0; i < nTexts; ++i) {
        m_config->SetString("chan", "text", (pad + std::to_string(1000000 + i)).c_str());
    }
    const double afterTexts = orvo_test::RssMib();
    std::printf("[ figure   ] %d SetInt on one entry: RSS +%.1f MiB; %d SetString of %zu bytes: +%.1f MiB more\n",
                nInts, afterInts - before, nTexts, pad.size() + 7, afterTexts - afterInts);
    EXPECT_EQ(m_config->GetInt("chan", "counter", -1), nInts - 1);
    EXPECT_LE(TextsHeld(), 4u);
    if (orvo_test::kPlainHeap) {
        EXPECT_LT(afterTexts - before, 20.0);
    }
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

// A text is read back by the one thread that writes its entry; the shared
// entry, written by all, is read as an integer, which no rewrite can free.
// Equal values of different entries share a text, so the threads meet on
// the texts' counts too.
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
                    m_config->SetString("own", key.c_str(), std::to_string(i).c_str());
                } else {
                    m_config->SetInt("shared", "text", t * kRounds + i);
                    m_config->SetInt("own", key.c_str(), i);
                }
                // Every value ever written is a whole number below the bound.
                const int v = m_config->GetInt("shared", "text", 0);
                if (v < 0 || v >= kThreads * kRounds) {
                    ++bad;
                }
                const char* sz = m_config->GetString("own", key.c_str(), "");
                if (std::string(sz) != std::to_string(i) || m_config->GetInt("own", key.c_str(), -1) != i) {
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
    EXPECT_LE(TextsHeld(), 2u * (kThreads + 1));
}

}  // namespace
