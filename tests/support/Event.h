// A counter that test doubles bump from any thread and tests wait on with a bound.
#ifndef ORVO_TESTS_SUPPORT_EVENT_H
#define ORVO_TESTS_SUPPORT_EVENT_H

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvo_test {

class Event {
public:
    void Signal() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_count;
        }
        m_cond.notify_all();
    }
    bool WaitFor(int count, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] { return m_count >= count; });
    }
    int Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_count = 0;
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_EVENT_H
