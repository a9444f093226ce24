// What a channel's life must give back to the process: its threads
// (/proc/self/task) and its file descriptors (/proc/self/fd).
#ifndef ORVO_TESTS_SUPPORT_PROCESS_COUNTS_H
#define ORVO_TESTS_SUPPORT_PROCESS_COUNTS_H

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace orvo_test {

// Entries of a /proc folder, without "." and "..". The descriptor of the
// listing itself is left out again.
inline size_t CountProcEntries(const char* szDir) {
    size_t n = 0;
    if (DIR* pDir = ::opendir(szDir)) {
        while (const dirent* pEntry = ::readdir(pDir)) {
            if (pEntry->d_name[0] != '.') ++n;
        }
        ::closedir(pDir);
    }
    return std::string(szDir) == "/proc/self/fd" && n > 0 ? n - 1 : n;
}

// What the descriptors are, for a failure message.
inline std::string DescribeFds() {
    std::string out;
    if (DIR* pDir = ::opendir("/proc/self/fd")) {
        while (const dirent* pEntry = ::readdir(pDir)) {
            if (pEntry->d_name[0] == '.') continue;
            char szTarget[512] = {0};
            const std::string link = std::string("/proc/self/fd/") + pEntry->d_name;
            const ssize_t n = ::readlink(link.c_str(), szTarget, sizeof(szTarget) - 1);
            out += std::string(pEntry->d_name) + " -> " + (n > 0 ? std::string(szTarget, n) : "?") + "\n";
        }
        ::closedir(pDir);
    }
    return out;
}

inline size_t ThreadCount() { return CountProcEntries("/proc/self/task"); }
inline size_t FdCount() { return CountProcEntries("/proc/self/fd"); }

struct ProcessCounts {
    size_t threads;
    size_t fds;
    bool operator==(const ProcessCounts& o) const { return threads == o.threads && fds == o.fds; }
};

inline ProcessCounts CountsNow() { return ProcessCounts{ThreadCount(), FdCount()}; }

// The counts to come back to. A thread is started and joined first: the
// thread sanitizer's runtime starts a thread of its own with the first one.
inline ProcessCounts BaselineCounts() {
    std::thread([] {}).join();
    return CountsNow();
}

// Threads end and sockets close a moment after the calls that end them
// return; waits, with a bound, until the counts are back to these.
inline ProcessCounts WaitForCounts(const ProcessCounts& expected, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    ProcessCounts now = CountsNow();
    while (!(now == expected) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = CountsNow();
    }
    return now;
}

// Polls a condition that takes locks of its own (which the recording host's
// WaitUntil must not run under its lock), with a bound.
template <typename Pred>
bool PollUntil(Pred pred, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A count from the environment, for runs longer than the default one.
inline int EnvCount(const char* szName, int iDefault) {
    const char* sz = std::getenv(szName);
    const int i = sz != nullptr ? std::atoi(sz) : 0;
    return i > 0 ? i : iDefault;
}

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_PROCESS_COUNTS_H
