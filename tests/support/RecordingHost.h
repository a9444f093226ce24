// The host side of the tests: records every log line (converted back to
// UTF-8), trace line and delivered message that the plug-in hands over, with
// the thread that handed it, and lets a test wait on them with a bound.
//
// The host's callbacks are process-wide in the plug-in, so there is one
// recorder per process; each test clears it first.
#ifndef ORVO_TESTS_SUPPORT_RECORDING_HOST_H
#define ORVO_TESTS_SUPPORT_RECORDING_HOST_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HostInterface.h"
#include "support/HostCalls.h"

namespace orvo_test {

struct LogLine {
    int level;
    std::string text;  // UTF-8
    std::thread::id thread;
};

struct Captured {
    std::string bytes;  // as the plug-in handed them
    std::thread::id thread;
};

class RecordingHost {
public:
    static RecordingHost& Instance();

    // The callback table to give to Init.
    const tagHostCallbacks* Callbacks() const { return &m_callbacks; }

    void Clear();

    std::vector<LogLine> Logs() const;
    std::vector<Captured> Traces() const;
    std::vector<Captured> Delivered() const;

    // Lines whose UTF-8 text contains the fragment (any level when level is 0).
    size_t CountLogs(const std::string& fragment, int level = 0) const;
    bool HasLog(const std::string& fragment, int level = 0) const { return CountLogs(fragment, level) > 0; }

    // Waits until the predicate, evaluated under the recorder's lock, holds.
    bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) const;
    bool WaitForLog(const std::string& fragment, std::chrono::milliseconds timeout, size_t count = 1) const;
    bool WaitForTraces(size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForDelivered(size_t count, std::chrono::milliseconds timeout) const;

    // Runs on the deliver callback's thread after the message was recorded.
    void SetDeliverHook(std::function<void(const void*, int)> hook);
    // Makes every trace call sleep first, to hold the trace worker.
    void SetTraceDelay(std::chrono::milliseconds delay);

private:
    RecordingHost();
    static int OnLog(int iLevel, const char* szFormat, ...);
    static int OnTrace(const char* szText, int iLen);
    static int OnDeliver(const void* lpData, int iLen);
    size_t CountLogsLocked(const std::string& fragment, int level) const;

    tagHostCallbacks m_callbacks;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    std::vector<LogLine> m_logs;
    std::vector<Captured> m_traces;
    std::vector<Captured> m_delivered;
    std::function<void(const void*, int)> m_deliverHook;
    std::chrono::milliseconds m_traceDelay{0};
};

// The log lines recorded so far, as (level, UTF-8 text).
inline std::vector<std::pair<int, std::string>> LoggedLines() {
    std::vector<std::pair<int, std::string>> lines;
    for (const LogLine& l : RecordingHost::Instance().Logs()) lines.emplace_back(l.level, l.text);
    return lines;
}

// Routes the plug-in's log to the recorder, emptied first.
inline void InstallRecordingLog() {
    RecordingHost::Instance().Clear();
    g_pfnLog.store(RecordingHost::Instance().Callbacks()->pfnLog);
}

}  // namespace orvo_test

#endif
