/*
 * Fixes the process time zone through TZ and compares the local-time helpers with instants
 * computed from UTC calendar fields. UtcMs builds those instants independently of TZ, so the
 * expected values do not depend on the zone of the machine. TZ is shared by the whole process, so
 * a ScopedTz has to live for as long as the helpers under test are being called. The tests that
 * read the real clock take a reading on either side of the call and try again if the two differ.
 */
#include "messaging/TimeHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sets TZ for one test and puts the earlier value back afterwards.
class ScopedTz {
public:
    explicit ScopedTz(const char* szTz) {
        // Copies the old value before setenv runs, because the pointer from getenv may no longer
        // be valid once the environment changes.
        if (const char* szOld = std::getenv("TZ")) {
            m_old = szOld;
        }
        setenv("TZ", szTz, 1);
        // The C library caches the zone. Without tzset a reentrant conversion such as localtime_r
        // may go on using the previous one.
        tzset();
    }
    ~ScopedTz() {
        if (m_old) {
            setenv("TZ", m_old->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    // Empty means TZ was not set at all, in which case the destructor removes the variable instead
    // of writing a value.
    std::optional<std::string> m_old;
};

// Milliseconds since 1970 of a UTC calendar time.
int64_t UtcMs(int iYear, int iMonth, int iDay, int iHour, int iMinute, int iSecond, int iMs = 0) {
    struct tm tmUtc {};
    // struct tm counts years from 1900 and months from 0, so 2026 and March become 126 and 2.
    tmUtc.tm_year = iYear - 1900;
    tmUtc.tm_mon = iMonth - 1;
    tmUtc.tm_mday = iDay;
    tmUtc.tm_hour = iHour;
    tmUtc.tm_min = iMinute;
    tmUtc.tm_sec = iSecond;
    // timegm reads the fields as UTC whatever TZ says, which matters because the case table is
    // built before any ScopedTz exists. The cast comes before the multiplication so that the
    // product is computed in 64 bits.
    return static_cast<int64_t>(timegm(&tmUtc)) * 1000 + iMs;
}

struct DateCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* szName;
    const char* szTz;
    int64_t nMs;
    // The local date as year * 10000 + month * 100 + day: 1 March 2026 is 20260301.
    int iDate;
};

class LocalDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(LocalDateTest, TakesTheLocalDay) {
    ScopedTz tz(GetParam().szTz);
    EXPECT_EQ(GetDateAt(GetParam().nMs), GetParam().iDate);
}

// POSIX zone strings need no zone database: "CST-8" is UTC+8, "EST5" UTC-5.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalDateTest,
    ::testing::Values(DateCase{"UtcMidnight", "UTC0", UtcMs(2026, 3, 1, 0, 0, 0), 20260301},
                      // Just after local midnight in UTC+8, still the day before in UTC.
                      DateCase{"Utc8JustAfterMidnight", "CST-8", UtcMs(2026, 2, 28, 16, 0, 1), 20260301},
                      DateCase{"Utc8JustBeforeMidnight", "CST-8", UtcMs(2026, 2, 28, 15, 59, 59), 20260228},
                      // Just after local midnight in UTC-5, already the next day in UTC before it.
                      DateCase{"UtcMinus5JustAfterMidnight", "EST5", UtcMs(2026, 3, 1, 5, 0, 1), 20260301},
                      DateCase{"UtcMinus5JustBeforeMidnight", "EST5", UtcMs(2026, 3, 1, 4, 59, 59), 20260228},
                      DateCase{"Utc8LeapDay", "CST-8", UtcMs(2028, 2, 28, 16, 0, 0), 20280229},
                      DateCase{"Utc8NewYear", "CST-8", UtcMs(2026, 12, 31, 16, 0, 0), 20270101},
                      DateCase{"UtcLastMillisecondOfTheDay", "UTC0", UtcMs(2026, 11, 9, 23, 59, 59, 999), 20261109}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.szName); });

TEST(TimePartsTest, SplitsOneReadingIntoLocalParts) {
    ScopedTz tz("CST-8");
    int iYear = 0, iMonth = 0, iDay = 0, iHour = 0, iMinute = 0, iSecond = 0, iMs = 0;
    // 16:05:07.089 UTC plus eight hours is 00:05:07.089 on 1 March, since February 2026 has 28
    // days. Hour, day and month all roll over, and the month comes back counted from 1.
    GetTimePartsAt(UtcMs(2026, 2, 28, 16, 5, 7, 89), &iYear, &iMonth, &iDay, &iHour, &iMinute, &iSecond, &iMs);
    EXPECT_EQ(iYear, 2026);
    EXPECT_EQ(iMonth, 3);
    EXPECT_EQ(iDay, 1);
    EXPECT_EQ(iHour, 0);
    EXPECT_EQ(iMinute, 5);
    EXPECT_EQ(iSecond, 7);
    EXPECT_EQ(iMs, 89);
}

TEST(TimePartsTest, NullPointersAreSkipped) {
    ScopedTz tz("UTC0");
    // -1 is neither a month nor a millisecond count, so an output that was never written shows up.
    int iMonth = -1, iMs = -1;
    GetTimePartsAt(UtcMs(2026, 1, 2, 3, 4, 5, 999), nullptr, &iMonth, nullptr, nullptr, nullptr, nullptr, &iMs);
    EXPECT_EQ(iMonth, 1);
    EXPECT_EQ(iMs, 999);
    // Nothing to compare here: the two calls pass by returning without touching a null pointer.
    GetTimePartsAt(UtcMs(2026, 1, 2, 3, 4, 5), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    GetCurrentTimeParts(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(GetLocalTmTest, ConvertsAGivenTimeInTheLocalZone) {
    ScopedTz tz("EST5");
    // 04:30 UTC less five hours is 23:30 on 28 February. The helper takes whole seconds, hence the
    // division.
    const time_t t = static_cast<time_t>(UtcMs(2026, 3, 1, 4, 30, 0) / 1000);
    const struct tm tmLocal = GetLocalTm(&t);
    // The record keeps the raw struct tm conventions: 126 is 2026 and month 1 is February, unlike
    // the month from GetTimePartsAt.
    EXPECT_EQ(tmLocal.tm_year, 126);
    EXPECT_EQ(tmLocal.tm_mon, 1);
    EXPECT_EQ(tmLocal.tm_mday, 28);
    EXPECT_EQ(tmLocal.tm_hour, 23);
    EXPECT_EQ(tmLocal.tm_min, 30);
}

TEST(GetLocalTmTest, NullMeansNow) {
    ScopedTz tz("CST-8");
    // Bracket the call between two clock readings so that a change of second cannot fail the test.
    for (int iTry = 0; iTry < 5; ++iTry) {
        const time_t tBefore = std::time(nullptr);
        const struct tm tmNow = GetLocalTm(nullptr);
        const time_t tAfter = std::time(nullptr);
        if (tBefore != tAfter) {
            continue;
        }
        // Equal readings mean the call fell within that same second, so converting tBefore must
        // give the same fields.
        const struct tm tmExpected = GetLocalTm(&tBefore);
        EXPECT_EQ(tmNow.tm_year, tmExpected.tm_year);
        EXPECT_EQ(tmNow.tm_yday, tmExpected.tm_yday);
        EXPECT_EQ(tmNow.tm_hour, tmExpected.tm_hour);
        EXPECT_EQ(tmNow.tm_min, tmExpected.tm_min);
        EXPECT_EQ(tmNow.tm_sec, tmExpected.tm_sec);
        return;
    }
    FAIL() << "the clock kept changing second";
}

TEST(GetCurrentDateTest, IsTodaysLocalDate) {
    ScopedTz tz("CST-8");
    for (int iTry = 0; iTry < 5; ++iTry) {
        const time_t tBefore = std::time(nullptr);
        const int iDate = GetCurrentDate();
        const time_t tAfter = std::time(nullptr);
        if (tBefore != tAfter) {
            continue;
        }
        // GetDateAt takes milliseconds. The widening comes first so that the product cannot
        // overflow a narrower time_t.
        EXPECT_EQ(iDate, GetDateAt(static_cast<int64_t>(tBefore) * 1000));
        return;
    }
    FAIL() << "the clock kept changing second";
}

// No shared static record: threads converting different times at once each
// get their own result.
TEST(GetLocalTmTest, ConcurrentCallsKeepTheirOwnResults) {
    // Set before the threads start and restored after they are joined, because changing the
    // environment while other threads read it is a data race.
    ScopedTz tz("UTC0");
    std::vector<std::thread> vThreads;
    // Each thread writes only its own int, so the counters need no lock, and they are read after
    // the joins.
    std::vector<int> vBad(4, 0);
    for (int t = 0; t < 4; ++t) {
        vThreads.emplace_back([t, &vBad] {
            // Thread t converts day t + 1 of month t + 1, so the four expected dates are 20260101,
            // 20260202, 20260303 and 20260404 and a result taken from another thread cannot match.
            const int64_t nMs = UtcMs(2026, t + 1, t + 1, 0, 0, 0);
            for (int i = 0; i < 2000; ++i) {
                if (GetDateAt(nMs) != 20260000 + (t + 1) * 100 + (t + 1)) {
                    ++vBad[t];
                }
            }
        });
    }
    for (auto& th : vThreads) {
        th.join();
    }
    EXPECT_EQ(vBad, std::vector<int>(4, 0));
}

}  // namespace
