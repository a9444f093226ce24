// An SDK connection sink for tests: records every event with its argument,
// its bytes and its thread, and lets a test wait for events with a bound.
// A hook may run inside OnReceived (on the SDK thread) for tests that act
// from there.
#ifndef ORVO_TESTS_SUPPORT_RECORDING_SINK_H
#define ORVO_TESTS_SUPPORT_RECORDING_SINK_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "r7sdk.h"

namespace orvo_test {

class RecordingSink : public r7sdk::IR7Callback {
public:
    enum EKind { kConnect, kSafeConnect, kRegister, kClose, kOther, kReceived };

    struct Event {
        EKind kind;
        std::intptr_t arg;
        std::string bytes;
        std::thread::id thread;
    };

    int QueryInterface(std::uintptr_t, std::uintptr_t) override { return 0; }
    int AddRef() override { return 0; }
    int Release() override { return 0; }

    void OnConnect(std::uintptr_t a) override { Add(kConnect, a, nullptr, 0); }
    void OnSafeConnect(std::uintptr_t a) override { Add(kSafeConnect, a, nullptr, 0); }
    void OnRegister(std::uintptr_t a) override { Add(kRegister, a, nullptr, 0); }
    void OnClose(std::uintptr_t a) override { Add(kClose, a, nullptr, 0); }
    void OnOtherEvent(std::uintptr_t a, std::uintptr_t, std::uintptr_t, std::uintptr_t) override {
        Add(kOther, a, nullptr, 0);
    }
    void OnReceived(std::uintptr_t, std::uintptr_t, const void* data, int len) override {
        Add(kReceived, 0, data, len);
        std::function<void(const void*, int)> hook;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            hook = m_receivedHook;
        }
        if (hook) hook(data, len);
    }

    void SetReceivedHook(std::function<void(const void*, int)> hook) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_receivedHook = std::move(hook);
    }

    std::vector<Event> Events() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<Event> Of(EKind kind) const {
        std::vector<Event> found;
        for (const Event& e : Events()) {
            if (e.kind == kind) found.push_back(e);
        }
        return found;
    }
    std::size_t Count(EKind kind) const { return Of(kind).size(); }
    bool WaitFor(EKind kind, std::size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const Event& e : m_events) n += e.kind == kind ? 1 : 0;
            return n >= count;
        });
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }

private:
    void Add(EKind kind, std::uintptr_t arg, const void* data, int len) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back({kind, static_cast<std::intptr_t>(arg),
                                data && len > 0 ? std::string(static_cast<const char*>(data), len) : std::string(),
                                std::this_thread::get_id()});
        }
        m_cv.notify_all();
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<Event> m_events;
    std::function<void(const void*, int)> m_receivedHook;
};

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_RECORDING_SINK_H
