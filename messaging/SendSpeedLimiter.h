// The process-wide send-rate limiter: a quota of sends per time slice.
//
// A second is cut into slices; each slice lets its quota through at once and
// the send that finds the quota spent sleeps until the slice has lasted its
// full length, then opens the next slice. The last slice of each second also
// takes the remainder of speed / slices. A quota of 0 or less means no limit.
// The mutex is held across the sleep on purpose: throttled senders queue
// behind the sleeping one and are counted in the slice it opens.
//
// The clock and the sleep are injectable so that quotas and sleeps can be
// checked without real time; the default is the wall clock in ms since 1970
// and std::this_thread::sleep_for.
#ifndef ORVO_MESSAGING_SEND_SPEED_LIMITER_H
#define ORVO_MESSAGING_SEND_SPEED_LIMITER_H

#include <cstdint>
#include <functional>
#include <mutex>

class CSendSpeedLimiter {
public:
    // Milliseconds since 1 January 1970.
    using NowFn = std::function<int64_t()>;
    // Sleeps for the given number of milliseconds.
    using SleepFn = std::function<void(int64_t)>;

    CSendSpeedLimiter(int64_t nSpeed, int64_t nSlices);
    CSendSpeedLimiter(int64_t nSpeed, int64_t nSlices, NowFn fnNow, SleepFn fnSleep);

    CSendSpeedLimiter(const CSendSpeedLimiter&) = delete;
    CSendSpeedLimiter& operator=(const CSendSpeedLimiter&) = delete;

    // Slices of 0 or less count as 1. The slice in progress goes on under the
    // new quotas. Returns the last-slice quota.
    int64_t SetSpeed(int64_t nSpeed, int64_t nSlices);

    // Throttles one send; returns after any sleep.
    void Wait();

private:
    void _ApplySpeed_locked(int64_t nSpeed, int64_t nSlices);

    NowFn m_fnNow;
    SleepFn m_fnSleep;

    int64_t m_nNowMs = 0;
    int64_t m_nQuota = 0;
    int64_t m_nLastQuota = 0;
    int64_t m_nSliceIndex = 0;
    int64_t m_nSlices = 1;
    int64_t m_nCounter = 0;
    int64_t m_nSliceStart = 0;
    std::mutex m_mutex;
};

// The process-wide limiter (defined with the other process-wide objects in
// plugin/ProcessState.cpp): built at load with no limit.
extern CSendSpeedLimiter g_sendSpeedLimiter;

#endif  // ORVO_MESSAGING_SEND_SPEED_LIMITER_H
