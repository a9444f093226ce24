#include "messaging/SendSpeedLimiter.h"

#include <chrono>
#include <thread>
#include <utility>

namespace {

int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void SleepMs(int64_t nMs) { std::this_thread::sleep_for(std::chrono::milliseconds(nMs)); }

}  // namespace

CSendSpeedLimiter::CSendSpeedLimiter(int64_t nSpeed, int64_t nSlices)
    : CSendSpeedLimiter(nSpeed, nSlices, WallClockMs, SleepMs) {}

CSendSpeedLimiter::CSendSpeedLimiter(int64_t nSpeed, int64_t nSlices, NowFn fnNow, SleepFn fnSleep)
    : m_fnNow(fnNow ? std::move(fnNow) : NowFn(WallClockMs)),
      m_fnSleep(fnSleep ? std::move(fnSleep) : SleepFn(SleepMs)) {
    _ApplySpeed_locked(nSpeed, nSlices);
}

void CSendSpeedLimiter::_ApplySpeed_locked(int64_t nSpeed, int64_t nSlices) {
    if (nSlices <= 0) {
        nSlices = 1;
    }
    m_nSlices = nSlices;
    m_nQuota = nSpeed / nSlices;
    m_nLastQuota = nSpeed % nSlices + m_nQuota;
}

int64_t CSendSpeedLimiter::SetSpeed(int64_t nSpeed, int64_t nSlices) {
    std::lock_guard<std::mutex> lock(m_mutex);
    _ApplySpeed_locked(nSpeed, nSlices);
    return m_nLastQuota;
}

void CSendSpeedLimiter::Wait() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nQuota <= 0) {
        return;
    }
    if (m_nSliceStart == 0) {
        m_nSliceStart = m_fnNow();
    }
    if (m_nSliceIndex == m_nSlices) {
        m_nSliceIndex = 0;
    }
    const int64_t nLimit = (m_nSliceIndex == m_nSlices - 1) ? m_nLastQuota : m_nQuota;
    if (m_nCounter++ < nLimit) {
        return;
    }

    m_nNowMs = m_fnNow();
    const int64_t nElapsed = m_nNowMs - m_nSliceStart;
    const int64_t nSliceMs = 1000 / m_nSlices;
    // A clock that went backwards gives no sleep: the next slice opens at once.
    if (nElapsed >= 0 && nElapsed < nSliceMs) {
        m_fnSleep(nSliceMs - nElapsed);
    }
    m_nSliceStart = m_fnNow();
    m_nCounter = 1;
    ++m_nSliceIndex;
}
