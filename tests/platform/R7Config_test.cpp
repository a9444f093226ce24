/*
 * Exercises the configuration store, whose entries are addressed by section and key, written as
 * text or integer and readable as either. Much of it concerns the texts handed out: a returned
 * pointer must stay valid after its entry is rewritten, and equal texts must share one copy. The
 * price of that is memory, so the tests also count the texts held and measure the growth of the
 * process. The last test repeats these promises with several threads writing at once.
 */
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
    // The count comes back through an address passed as an integer, and a return of 0 means it was
    // filled in. n stays 0 if the query is refused, besides the failure reported.
    std::uint64_t TextsHeld() {
        std::uint64_t n = 0;
        EXPECT_EQ(m_config->QueryInterface(r7sdk::kR7QueryTextsHeld, reinterpret_cast<std::uintptr_t>(&n)), 0);
        return n;
    }

    // googletest builds a new fixture for each test, so every test has its own store and its count
    // of held texts starts afresh.
    CSdkRef<r7sdk::IR7Config> m_config = AdoptSdkRef(NewConfig());
};

struct TextAsIntCase {
    const char* szText;
    int iExpected;
};

TEST_F(R7ConfigTest, TextEntryReadsAsItsLeadingInteger) {
    // Blanks and one sign may lead, then decimal digits are read up to the first other character:
    // "20abc" gives 20 and "0x10" stops at the x and gives 0. A text without digits gives 0, and
    // values out of range are clamped to the nearest end of int.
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
        // 12345 is no expected value, so a reader that falls back to the default for an unreadable
        // text is caught. The default is for absent entries only.
        EXPECT_EQ(m_config->GetInt("chan", "wt", 12345), c.iExpected);
        // Reading as an integer must not alter the stored text: "  15" keeps its blanks.
        EXPECT_STREQ(m_config->GetString("chan", "wt", "dflt"), c.szText);
    }
}

TEST_F(R7ConfigTest, IntEntryReadsAsItsDecimalText) {
    // INT_MIN is here because its magnitude does not fit an int, which trips conversions that
    // negate first.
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
    // Compares pointers, not characters: the caller gets its own default back, not a copy. Null is
    // passed through in the same way.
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
    // "x9" has no leading digits and reads as 0. Getting -1 would mean that the entry was treated
    // as absent.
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
    // The integer gets its text at this read, so the pointer tests a text made on demand as well
    // as one that was written.
    const char* szInt = m_config->GetString("chan", "count", "");

    // Rewrites both entries and adds others, giving the store many chances to move or free what
    // the two saved pointers refer to.
    for (int i = 0; i < 100; ++i) {
        m_config->SetString("other", ("k" + std::to_string(i % 7)).c_str(), ("rewrite " + std::to_string(i)).c_str());
        m_config->SetInt("other", "n", i);
        m_config->SetString("chan", "operator_no", ("rewrite " + std::to_string(i)).c_str());
        m_config->SetInt("chan", "count", i);
        // Reads the integer as text in each round, because writing it alone creates no text that
        // could displace the old one.
        m_config->GetString("chan", "count", "");
    }
    EXPECT_STREQ(szFirst, "first value");
    EXPECT_STREQ(szInt, "41");
    EXPECT_STREQ(m_config->GetString("chan", "operator_no", ""), "rewrite 99");
    EXPECT_STREQ(m_config->GetString("chan", "count", ""), "99");
}

// Integers get a text only when read as one, and a text written again is the
// copy held already: the texts held are the distinct ones, however many writes.
TEST_F(R7ConfigTest, TextsHeldAreTheDistinctTextsNotTheWrites) {
    ASSERT_NE(m_config, nullptr);
    constexpr int kEntries = 5;
    // Odd, so the last round is number 4000, an even one, and every entry ends as an integer.
    constexpr int kRounds = 4001;
    constexpr int kValues = 10;
    const std::string pad(100, 'x');
    for (int r = 0; r < kRounds; ++r) {
        for (int e = 0; e < kEntries; ++e) {
            const std::string key = "k" + std::to_string(e);
            if (r % 2 == 0) {
                // These integers are not read as text inside the loop, so they must add nothing to
                // the count.
                m_config->SetInt("chan", key.c_str(), r);
            } else {
                // The suffix is a single digit: r = 1 with e = 4 gives 5, and r = 9 with e = 1
                // gives 0. Thousands of writes thus produce just ten different texts.
                m_config->SetString("chan", key.c_str(), (pad + std::to_string((r + e) % kValues)).c_str());
            }
        }
    }
    EXPECT_EQ(TextsHeld(), std::uint64_t{kValues});
    EXPECT_EQ(m_config->GetInt("chan", "k0", -1), kRounds - 1);

    // Every entry now holds the integer 4000: one text for all of them.
    const char* szFirst = m_config->GetString("chan", "k0", "");
    EXPECT_STREQ(szFirst, std::to_string(kRounds - 1).c_str());
    for (int e = 0; e < kEntries; ++e) {
        // Equal addresses prove that the five entries share one text, not just equal ones.
        EXPECT_EQ(m_config->GetString("chan", ("k" + std::to_string(e)).c_str(), ""), szFirst);
    }
    // Hands the store a pointer to its own text, which must be recognised as the copy already
    // held.
    m_config->SetString("chan", "k9", szFirst);
    EXPECT_EQ(m_config->GetString("chan", "k9", ""), szFirst);
    // The ten padded texts plus "4000".
    EXPECT_EQ(TextsHeld(), std::uint64_t{kValues + 1});
}

// What the process grows by: a counter kept in one entry, a text cycling
// through ten values, and ever new texts, every one of which is kept.
TEST_F(R7ConfigTest, ProcessGrowsWithTheDistinctTextsNotTheWrites) {
    ASSERT_NE(m_config, nullptr);
    // The sanitizers' heaps make the figures meaningless and the run slow.
    const int nWrites = orvo_test::kPlainHeap ? 2000000 : 100000;
    const int nDistinct = orvo_test::kPlainHeap ? 200000 : 10000;
    constexpr int kCycle = 10;
    const std::string pad(100, 'v');  // and 7 digits: 107 bytes a text
    std::vector<std::string> cycle;
    for (int i = 0; i < kCycle; ++i) {
        // Both number ranges have seven digits, keeping all texts 107 bytes long, and they do not
        // overlap, so the cycle and the distinct texts can simply be added up later.
        cycle.push_back(pad + std::to_string(1000000 + i));
    }
    std::vector<std::pair<const char*, std::string>> kept;

    const double before = orvo_test::RssMib();
    for (int i = 0; i < nWrites; ++i) {
        // Never read as text during the loop, so two million values should leave no trace but the
        // last.
        m_config->SetInt("chan", "counter", i);
    }
    const double afterInts = orvo_test::RssMib();
    for (int i = 0; i < nWrites; ++i) {
        m_config->SetString("chan", "cycle", cycle[i % kCycle].c_str());
    }
    const double afterCycle = orvo_test::RssMib();
    for (int i = 0; i < nDistinct; ++i) {
        m_config->SetString("chan", "text", (pad + std::to_string(2000000 + i)).c_str());
        if (i % 1000 == 0) {
            // Saves every thousandth pointer beside an independent copy, so that the comparison at
            // the end notices a text that was freed or overwritten.
            kept.emplace_back(m_config->GetString("chan", "text", ""), pad + std::to_string(2000000 + i));
        }
    }
    const double afterDistinct = orvo_test::RssMib();
    // Turns MiB into bytes for each new text: growth of 40 MiB over 200000 texts is about 210
    // bytes each.
    const double perText = (afterDistinct - afterCycle) * 1024.0 * 1024.0 / nDistinct;
    std::printf(
        "[ figure   ] RSS: %d SetInt on one entry +%.1f MiB; %d SetString of %d values +%.1f MiB; "
        "%d distinct texts of %zu bytes +%.1f MiB (%.0f bytes a text)\n",
        nWrites, afterInts - before, nWrites, kCycle, afterCycle - afterInts, nDistinct, cycle[0].size(),
        afterDistinct - afterCycle, perText);

    EXPECT_EQ(m_config->GetInt("chan", "counter", -1), nWrites - 1);
    // Exact on any heap, as it counts texts and not memory; the limits below apply only where the
    // figures mean something.
    EXPECT_EQ(TextsHeld(), std::uint64_t(kCycle + nDistinct));
    for (const auto& k : kept) {
        EXPECT_EQ(std::string(k.first), k.second);
    }
    if (orvo_test::kPlainHeap) {
        // A store that kept a text a write would grow by well over 100 MiB here.
        EXPECT_LT(afterInts - before, 1.0);
        EXPECT_LT(afterCycle - afterInts, 1.0);
        // Leaves room for bookkeeping and allocator overhead around the 107 bytes of the text
        // itself.
        EXPECT_LT(perText, 400.0);
    }
}

TEST_F(R7ConfigTest, EqualValuesShareOneText) {
    ASSERT_NE(m_config, nullptr);
    m_config->SetString("a", "k1", "same");
    m_config->SetString("b", "k2", "same");
    m_config->SetInt("c", "k3", 12);
    m_config->SetString("c", "k4", "12");
    EXPECT_EQ(m_config->GetString("a", "k1", nullptr), m_config->GetString("b", "k2", nullptr));
    // The integer 12 finds the text "12" already held for k4, so both reads give the same address.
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
    // A refused write must leave the earlier value in place instead of clearing it.
    EXPECT_NE(m_config->SetString("s", "k", nullptr), 0);
    EXPECT_STREQ(m_config->GetString("s", "k", "d"), "kept");
}

TEST_F(R7ConfigTest, ReservedOperationsDoNothing) {
    ASSERT_NE(m_config, nullptr);
    m_config->SetInt("s", "k", 1);
    EXPECT_EQ(m_config->FirstOperation(0), 0);
    EXPECT_EQ(m_config->SecondOperation(123), 0);
    EXPECT_EQ(m_config->GetInt("s", "k", 0), 1);
    // A query the store does not answer reports failure with a nonzero result.
    EXPECT_NE(m_config->QueryInterface(1, 0), 0);
}

TEST(R7ConfigRefTest, CountsReferencesAndDiesAtZero) {
    r7sdk::IR7Config* p = NewConfig();
    ASSERT_NE(p, nullptr);
    // The first AddRef returns 1, so a new object starts with a count of zero and the creator has
    // to take its own reference.
    EXPECT_EQ(p->AddRef(), 1);
    EXPECT_EQ(p->AddRef(), 2);
    EXPECT_EQ(p->Release(), 1);
    // One reference is left after the first Release, so the object must still work.
    p->SetString("s", "k", "v");
    EXPECT_STREQ(p->GetString("s", "k", ""), "v");
    EXPECT_EQ(p->Release(), 0);  // deleted here; the leak checker sees it otherwise
}

// Decimal digits of a value below the bound, with no leading zero.
bool IsWholeValue(const char* sz, int iBound) {
    const std::string text(sz);
    // Nine digits at most keep std::stoi below from overflowing. A leading zero is refused because
    // std::to_string never writes one, so it would point to a mixed-up text; "0" itself is fine.
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return std::stoi(text) < iBound;
}

// Every thread rewrites one shared entry, as text and as integer in turn,
// and reads it back as text while the others rewrite it; each also writes
// and reads an entry of its own. Some texts read are kept to the end.
TEST_F(R7ConfigTest, ConcurrentWritersAndReadersSeeWholeValues) {
    ASSERT_NE(m_config, nullptr);
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> bad{0};
    // Sized before the threads start, and thread t appends only to kept[t], so no lock is needed.
    std::vector<std::vector<std::pair<const char*, std::string>>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string key = "k" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                if (i % 2 == 0) {
                    m_config->SetString("shared", "text", std::to_string(t * kRounds + i).c_str());
                    m_config->SetString("own", key.c_str(), std::to_string(i).c_str());
                } else {
                    // Thread t writes t * 2000 + i, so the four ranges do not overlap and the
                    // largest value is 7999, just below the bound of 8000.
                    m_config->SetInt("shared", "text", t * kRounds + i);
                    m_config->SetInt("own", key.c_str(), i);
                }
                // Every value ever written is a whole number below the bound.
                const char* szShared = m_config->GetString("shared", "text", "0");
                // Another thread may write between the two reads, so the text and the integer are
                // each checked for range and never compared with each other.
                const int v = m_config->GetInt("shared", "text", 0);
                if (!IsWholeValue(szShared, kThreads * kRounds) || v < 0 || v >= kThreads * kRounds) {
                    ++bad;
                }
                if (i % 100 == 0) {
                    // Stores the pointer and, as a string, a copy of what it shows now. They are
                    // compared after all the rewriting is over.
                    kept[t].emplace_back(szShared, szShared);
                }
                const char* szOwn = m_config->GetString("own", key.c_str(), "");
                // Only this thread writes this key, so here both reads must give exactly the value
                // just written.
                if (std::string(szOwn) != std::to_string(i) || m_config->GetInt("own", key.c_str(), -1) != i) {
                    ++bad;
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(bad.load(), 0);
    for (const auto& ofThread : kept) {
        for (const auto& k : ofThread) {
            EXPECT_EQ(std::string(k.first), k.second);
        }
    }
    // The texts held: at least those written as text and the own entries'
    // integers read as text; at most one for every value written at all.
    std::set<std::string> surely;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(m_config->GetInt("own", ("k" + std::to_string(t)).c_str(), -1), kRounds - 1);
        for (int i = 0; i < kRounds; ++i) {
            // Even values were written as text and odd ones were read as text by their own thread,
            // so 0 to 1999 must all be held.
            surely.insert(std::to_string(i));
            if (i % 2 == 0) {
                // Shared values written as text. The odd ones went in as integers and have a text
                // only if some thread read them in time, so they cannot be counted on.
                surely.insert(std::to_string(t * kRounds + i));
            }
        }
    }
    // The set holds 5000 texts: 2000 from the own entries and the 3000 even numbers from 2000 to
    // 7998.
    EXPECT_GE(TextsHeld(), surely.size());
    // The own values fall inside thread 0's shared range, so no more than 8000 different numbers
    // exist.
    EXPECT_LE(TextsHeld(), std::uint64_t{kThreads * kRounds});
}

}  // namespace
