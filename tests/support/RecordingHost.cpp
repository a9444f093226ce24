#include "support/RecordingHost.h"

#include <cstdarg>
#include <cstdio>

#include "support/Gbk.h"

namespace orvo_test {

RecordingHost& RecordingHost::Instance() {
    static RecordingHost host;
    return host;
}

RecordingHost::RecordingHost() : m_callbacks{&OnLog, &OnTrace, &OnDeliver} {}

void RecordingHost::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logs.clear();
    m_traces.clear();
    m_delivered.clear();
    m_deliverHook = nullptr;
    m_traceDelay = std::chrono::milliseconds(0);
}

std::vector<LogLine> RecordingHost::Logs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logs;
}

std::vector<Captured> RecordingHost::Traces() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_traces;
}

std::vector<Captured> RecordingHost::Delivered() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delivered;
}

size_t RecordingHost::CountLogsLocked(const std::string& fragment, int level) const {
    size_t n = 0;
    for (const LogLine& line : m_logs) {
        if ((level == 0 || line.level == level) && line.text.find(fragment) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

size_t RecordingHost::CountLogs(const std::string& fragment, int level) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return CountLogsLocked(fragment, level);
}

bool RecordingHost::WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, timeout, pred);
}

bool RecordingHost::WaitForLog(const std::string& fragment, std::chrono::milliseconds timeout, size_t count) const {
    return WaitUntil([&] { return CountLogsLocked(fragment, 0) >= count; }, timeout);
}

bool RecordingHost::WaitForTraces(size_t count, std::chrono::milliseconds timeout) const {
    return WaitUntil([&] { return m_traces.size() >= count; }, timeout);
}

bool RecordingHost::WaitForDelivered(size_t count, std::chrono::milliseconds timeout) const {
    return WaitUntil([&] { return m_delivered.size() >= count; }, timeout);
}

void RecordingHost::SetDeliverHook(std::function<void(const void*, int)> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deliverHook = std::move(hook);
}

void RecordingHost::SetTraceDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_traceDelay = delay;
}

int RecordingHost::OnLog(int iLevel, const char* szFormat, ...) {
    char buf[8192];
    va_list args;
    va_start(args, szFormat);
    std::vsnprintf(buf, sizeof(buf), szFormat, args);
    va_end(args);
    std::string text = GbkToUtf8(buf);
    RecordingHost& self = Instance();
    {
        std::lock_guard<std::mutex> lock(self.m_mutex);
        self.m_logs.push_back(LogLine{iLevel, std::move(text), std::this_thread::get_id()});
    }
    self.m_cond.notify_all();
    return 0;
}

int RecordingHost::OnTrace(const char* szText, int iLen) {
    RecordingHost& self = Instance();
    std::chrono::milliseconds delay;
    {
        std::lock_guard<std::mutex> lock(self.m_mutex);
        delay = self.m_traceDelay;
    }
    if (delay.count() > 0) {
        std::this_thread::sleep_for(delay);
    }
    {
        std::lock_guard<std::mutex> lock(self.m_mutex);
        self.m_traces.push_back(
            Captured{std::string(szText, iLen > 0 ? static_cast<size_t>(iLen) : 0), std::this_thread::get_id()});
    }
    self.m_cond.notify_all();
    return 0;
}

int RecordingHost::OnDeliver(const void* lpData, int iLen) {
    RecordingHost& self = Instance();
    std::function<void(const void*, int)> hook;
    {
        std::lock_guard<std::mutex> lock(self.m_mutex);
        const char* p = static_cast<const char*>(lpData);
        self.m_delivered.push_back(
            Captured{p != nullptr && iLen > 0 ? std::string(p, static_cast<size_t>(iLen)) : std::string(),
                     std::this_thread::get_id()});
        hook = self.m_deliverHook;
    }
    self.m_cond.notify_all();
    if (hook) {
        hook(lpData, iLen);
    }
    return 0;
}

}  // namespace orvo_test
