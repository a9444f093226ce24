#include "messaging/TimeHelpers.h"

#include <chrono>

namespace {

void Store(int* p, int iValue) {
    if (p != nullptr) {
        *p = iValue;
    }
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

struct tm GetLocalTm(const time_t* pTime) {
    time_t t = pTime != nullptr ? *pTime : std::time(nullptr);
    struct tm tmLocal {};
    localtime_r(&t, &tmLocal);
    return tmLocal;
}

void GetTimePartsAt(int64_t nMsSince1970, int* pYear, int* pMonth, int* pDay, int* pHour, int* pMinute, int* pSecond,
                    int* pMillisecond) {
    const int64_t nSeconds = FloorDiv(nMsSince1970, 1000);
    Store(pMillisecond, static_cast<int>(nMsSince1970 - nSeconds * 1000));
    const time_t t = static_cast<time_t>(nSeconds);
    const struct tm tmLocal = GetLocalTm(&t);
    Store(pYear, tmLocal.tm_year + 1900);
    Store(pMonth, tmLocal.tm_mon + 1);
    Store(pDay, tmLocal.tm_mday);
    Store(pHour, tmLocal.tm_hour);
    Store(pMinute, tmLocal.tm_min);
    Store(pSecond, tmLocal.tm_sec);
}

int GetDateAt(int64_t nMsSince1970) {
    int iYear = 0;
    int iMonth = 0;
    int iDay = 0;
    GetTimePartsAt(nMsSince1970, &iYear, &iMonth, &iDay, nullptr, nullptr, nullptr, nullptr);
    return iYear * 10000 + iMonth * 100 + iDay;
}

void GetCurrentTimeParts(int* pYear, int* pMonth, int* pDay, int* pHour, int* pMinute, int* pSecond,
                         int* pMillisecond) {
    const int64_t nNowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    GetTimePartsAt(nNowMs, pYear, pMonth, pDay, pHour, pMinute, pSecond, pMillisecond);
}

int GetCurrentDate() {
    int iYear = 0;
    int iMonth = 0;
    int iDay = 0;
    GetCurrentTimeParts(&iYear, &iMonth, &iDay, nullptr, nullptr, nullptr, nullptr);
    return iYear * 10000 + iMonth * 100 + iDay;
}
