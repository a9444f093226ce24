// The limiter runs on a fake clock: a sleep advances the clock by exactly
// the time asked, so every quota and every sleep is checked without real time.
#include "messaging/SendSpeedLimiter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int64_t kStartMs = 1'767'225'600'000;  // 2026-01-01 00:00:00 UTC

struct FakeClock {
    int64_t nNowMs = kStartMs;
    int nReads = 0;
    // Each sleep: the clock reading when it began and its length.
    std::vector<int64_t> vSleepStart;
    std::vector<int64_t> vSleepMs;
    // 1-based number of the send during which each sleep happened.
    std::vector<int> vSleepAtSend;
    int nSends = 0;
};

class SendSpeedLimiterTest : public ::testing::Test {
protected:
    CSendSpeedLimiter MakeLimiter(int64_t nSpeed, int64_t nSlices) {
        return CSendSpeedLimiter(
            nSpeed, nSlices,
            [this] {
                ++m_clock.nReads;
                return m_clock.nNowMs;
            },
            [this](int64_t nMs) {
                m_clock.vSleepStart.push_back(m_clock.nNowMs);
                m_clock.vSleepMs.push_back(nMs);
                m_clock.vSleepAtSend.push_back(m_clock.nSends);
                m_clock.nNowMs += nMs;
            });
    }

    void Send(CSendSpeedLimiter& limiter) {
        ++m_clock.nSends;
        limiter.Wait();
    }

    FakeClock m_clock;
};

TEST_F(SendSpeedLimiterTest, BuiltAtLoadWithNoLimit) {
    CSendSpeedLimiter limiter = MakeLimiter(0, 1);
    for (int i = 0; i < 5000; ++i) {
        Send(limiter);
    }
    EXPECT_THAT(m_clock.vSleepMs, IsEmpty());
    // An unlimited send does not even read the clock.
    EXPECT_EQ(m_clock.nReads, 0);
}

// Case names of the speed and slice figures: gtest names take letters, digits
// and '_' only, so a minus sign is spelled out.
std::string FigureName(int64_t n) { return n < 0 ? "Minus" + std::to_string(-n) : std::to_string(n); }

std::string SpeedName(int64_t nSpeed, int64_t nSlices) {
    return "Speed" + FigureName(nSpeed) + "Slices" + FigureName(nSlices);
}

struct NoLimitCase {
    int64_t nSpeed;
    int64_t nSlices;
};

class SendSpeedLimiterNoLimitTest : public SendSpeedLimiterTest, public ::testing::WithParamInterface<NoLimitCase> {};

TEST_P(SendSpeedLimiterNoLimitTest, NeverThrottles) {
    CSendSpeedLimiter limiter = MakeLimiter(100, 20);
    limiter.SetSpeed(GetParam().nSpeed, GetParam().nSlices);
    for (int i = 0; i < 5000; ++i) {
        Send(limiter);
    }
    EXPECT_THAT(m_clock.vSleepMs, IsEmpty());
    EXPECT_EQ(m_clock.nReads, 0);
}

// Below one send per slice the quota is 0; the last-slice quota alone never throttles.
INSTANTIATE_TEST_SUITE_P(SpeedBelowSlices, SendSpeedLimiterNoLimitTest,
                         ::testing::Values(NoLimitCase{0, 20}, NoLimitCase{19, 20}, NoLimitCase{-1, 20},
                                           NoLimitCase{-100, 20}, NoLimitCase{0, 0}),
                         [](const ::testing::TestParamInfo<NoLimitCase>& info) {
                             return SpeedName(info.param.nSpeed, info.param.nSlices);
                         });

struct SetSpeedCase {
    int64_t nSpeed;
    int64_t nSlices;
    int64_t nLastQuota;
};

class SendSpeedLimiterSetSpeedTest : public SendSpeedLimiterTest, public ::testing::WithParamInterface<SetSpeedCase> {};

TEST_P(SendSpeedLimiterSetSpeedTest, ReturnsLastSliceQuota) {
    CSendSpeedLimiter limiter = MakeLimiter(0, 1);
    EXPECT_EQ(limiter.SetSpeed(GetParam().nSpeed, GetParam().nSlices), GetParam().nLastQuota);
}

INSTANTIATE_TEST_SUITE_P(Quotas, SendSpeedLimiterSetSpeedTest,
                         ::testing::Values(SetSpeedCase{105, 20, 10}, SetSpeedCase{0, 20, 0}, SetSpeedCase{100, 20, 5},
                                           SetSpeedCase{20, 20, 1}, SetSpeedCase{19, 20, 19}, SetSpeedCase{100, 0, 100},
                                           SetSpeedCase{100, -3, 100}, SetSpeedCase{-45, 20, -7}),
                         [](const ::testing::TestParamInfo<SetSpeedCase>& info) {
                             return SpeedName(info.param.nSpeed, info.param.nSlices);
                         });

TEST_F(SendSpeedLimiterTest, SixthOfABurstSleepsUntilTheSliceIsOver) {
    CSendSpeedLimiter limiter = MakeLimiter(0, 1);
    limiter.SetSpeed(100, 20);
    const int64_t nFirst = m_clock.nNowMs;
    for (int i = 0; i < 5; ++i) {
        Send(limiter);
        m_clock.nNowMs += 2;
    }
    EXPECT_THAT(m_clock.vSleepMs, IsEmpty());

    Send(limiter);  // at first + 10 ms
    ASSERT_THAT(m_clock.vSleepMs, ElementsAre(40));
    EXPECT_EQ(m_clock.nNowMs, nFirst + 50);

    // The sixth opened the next slice: four more go at once, the fifth after it waits.
    for (int i = 0; i < 4; ++i) {
        Send(limiter);
    }
    EXPECT_EQ(m_clock.vSleepMs.size(), 1u);
    Send(limiter);
    EXPECT_THAT(m_clock.vSleepMs, ElementsAre(40, 50));
    EXPECT_EQ(m_clock.nNowMs, nFirst + 100);
}

TEST_F(SendSpeedLimiterTest, LastSliceOfASecondTakesTheRemainder) {
    CSendSpeedLimiter limiter = MakeLimiter(0, 1);
    limiter.SetSpeed(105, 20);
    for (int i = 0; i < 2 * 105 + 1; ++i) {
        Send(limiter);
    }
    // Sends per slice, read off where the sleeps fell.
    std::vector<int> vPerSlice;
    int nPrev = 1;
    for (int nAt : m_clock.vSleepAtSend) {
        vPerSlice.push_back(nAt - nPrev);
        nPrev = nAt;
    }
    std::vector<int> vExpected(19, 5);
    vExpected.push_back(10);
    vExpected.insert(vExpected.end(), 19, 5);
    vExpected.push_back(10);
    EXPECT_EQ(vPerSlice, vExpected);
    // In a burst every sleep waits out a whole slice.
    for (int64_t nMs : m_clock.vSleepMs) {
        EXPECT_EQ(nMs, 50);
    }
    EXPECT_EQ(m_clock.nNowMs, kStartMs + 2 * 1000);
}

TEST_F(SendSpeedLimiterTest, NoSlicesMeansOneSliceOfASecond) {
    CSendSpeedLimiter limiter = MakeLimiter(0, 1);
    limiter.SetSpeed(100, 0);
    for (int i = 0; i < 100; ++i) {
        Send(limiter);
        m_clock.nNowMs += 3;
    }
    EXPECT_THAT(m_clock.vSleepMs, IsEmpty());
    Send(limiter);  // at first + 300 ms
    EXPECT_THAT(m_clock.vSleepMs, ElementsAre(700));
    EXPECT_EQ(m_clock.nNowMs, kStartMs + 1000);
}

struct SpacedCase {
    int64_t nSpeed;
    int64_t nSlices;
    int64_t nGapMs;
};

class SendSpeedLimiterSpacedTest : public SendSpeedLimiterTest, public ::testing::WithParamInterface<SpacedCase> {};

TEST_P(SendSpeedLimiterSpacedTest, SendsSlowerThanTheRateNeverSleep) {
    CSendSpeedLimiter limiter = MakeLimiter(0, 1);
    limiter.SetSpeed(GetParam().nSpeed, GetParam().nSlices);
    for (int i = 0; i < 1000; ++i) {
        Send(limiter);
        m_clock.nNowMs += GetParam().nGapMs;
    }
    EXPECT_THAT(m_clock.vSleepMs, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Gaps, SendSpeedLimiterSpacedTest,
                         ::testing::Values(SpacedCase{100, 20, 11}, SpacedCase{100, 20, 10}, SpacedCase{105, 20, 10},
                                           SpacedCase{20, 20, 50}, SpacedCase{100, 0, 10}),
                         [](const ::testing::TestParamInfo<SpacedCase>& info) {
                             return SpeedName(info.param.nSpeed, info.param.nSlices) + "Gap" +
                                    FigureName(info.param.nGapMs) + "Ms";
                         });

TEST_F(SendSpeedLimiterTest, ClockGoingBackwardsOpensTheNextSliceAtOnce) {
    CSendSpeedLimiter limiter = MakeLimiter(0, 1);
    limiter.SetSpeed(100, 20);
    for (int i = 0; i < 5; ++i) {
        Send(limiter);
    }
    m_clock.nNowMs -= 1000;
    const int64_t nBack = m_clock.nNowMs;
    Send(limiter);
    EXPECT_THAT(m_clock.vSleepMs, IsEmpty());

    // The new slice started at the earlier reading and is measured from it.
    m_clock.nNowMs += 20;
    for (int i = 0; i < 4; ++i) {
        Send(limiter);
    }
    Send(limiter);
    EXPECT_THAT(m_clock.vSleepMs, ElementsAre(30));
    EXPECT_EQ(m_clock.nNowMs, nBack + 50);
}

TEST_F(SendSpeedLimiterTest, NewSpeedAppliesToTheSliceInProgress) {
    CSendSpeedLimiter limiter = MakeLimiter(0, 1);
    limiter.SetSpeed(100, 20);
    for (int i = 0; i < 3; ++i) {
        Send(limiter);
    }
    limiter.SetSpeed(60, 20);  // 3 per slice: this slice is already full
    Send(limiter);
    EXPECT_THAT(m_clock.vSleepMs, ElementsAre(50));
}

TEST_F(SendSpeedLimiterTest, FirstThrottledSendStartsTheFirstSlice) {
    CSendSpeedLimiter limiter = MakeLimiter(0, 1);
    for (int i = 0; i < 10; ++i) {
        Send(limiter);  // unlimited: no slice starts here
    }
    m_clock.nNowMs += 5000;
    const int64_t nFirst = m_clock.nNowMs;
    limiter.SetSpeed(100, 20);
    for (int i = 0; i < 5; ++i) {
        Send(limiter);
    }
    m_clock.nNowMs += 30;
    Send(limiter);
    EXPECT_THAT(m_clock.vSleepMs, ElementsAre(20));
    EXPECT_EQ(m_clock.nNowMs, nFirst + 50);
}

// Every field is read and written under the limiter's mutex, so concurrent
// senders count exactly as one sender would: 420 sends in slices of 5.
TEST_F(SendSpeedLimiterTest, ConcurrentSendersShareTheQuota) {
    CSendSpeedLimiter limiter = MakeLimiter(0, 1);
    limiter.SetSpeed(100, 20);
    std::vector<std::thread> vThreads;
    for (int t = 0; t < 4; ++t) {
        vThreads.emplace_back([&limiter, this] {
            for (int i = 0; i < 105; ++i) {
                limiter.Wait();
                if (i == 50) {
                    limiter.SetSpeed(100, 20);
                }
            }
        });
    }
    for (auto& th : vThreads) {
        th.join();
    }
    EXPECT_EQ(m_clock.vSleepMs.size(), 420u / 5 - 1);
    for (int64_t nMs : m_clock.vSleepMs) {
        EXPECT_EQ(nMs, 50);
    }
}

}  // namespace
