// The local date and time, from the system's wall clock. Re-entrant: the
// local-time conversion fills a record of the caller's.
#ifndef ORVO_MESSAGING_TIME_HELPERS_H
#define ORVO_MESSAGING_TIME_HELPERS_H

#include <cstdint>
#include <ctime>

// Today's local date as YYYYMMDD.
int GetCurrentDate();

// One clock reading split into local parts; month 1-12; any pointer may be null.
void GetCurrentTimeParts(int* pYear, int* pMonth, int* pDay, int* pHour, int* pMinute, int* pSecond, int* pMillisecond);

// Broken-down local time of *pTime, or of now when pTime is null.
struct tm GetLocalTm(const time_t* pTime);

// The same for a given reading in milliseconds since 1970: the clock-free
// core of the two above.
void GetTimePartsAt(int64_t nMsSince1970, int* pYear, int* pMonth, int* pDay, int* pHour, int* pMinute, int* pSecond,
                    int* pMillisecond);
int GetDateAt(int64_t nMsSince1970);

#endif  // ORVO_MESSAGING_TIME_HELPERS_H
