// The process's memory as the kernel counts it, for tests and benchmarks that
// print how much a load made the process grow.
#ifndef ORVO_TESTS_SUPPORT_PROCESS_MEMORY_H
#define ORVO_TESTS_SUPPORT_PROCESS_MEMORY_H

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace orvo_test {

// The sanitizers keep heaps of their own (quarantine, shadow): their figures
// say nothing of ours, so bounds on them are only checked without.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPlainHeap = false;
#else
constexpr bool kPlainHeap = true;
#endif

// A "VmRSS:"-like line of /proc/self/status in KiB, or 0 when absent.
inline std::size_t StatusKib(const char* szField) {
    std::size_t nKib = 0;
    if (std::FILE* pFile = std::fopen("/proc/self/status", "r")) {
        char szLine[256];
        const std::size_t nField = std::strlen(szField);
        while (std::fgets(szLine, sizeof(szLine), pFile) != nullptr) {
            if (std::strncmp(szLine, szField, nField) == 0 && szLine[nField] == ':') {
                unsigned long ulValue = 0;
                if (std::sscanf(szLine + nField + 1, "%lu", &ulValue) == 1) nKib = ulValue;
                break;
            }
        }
        std::fclose(pFile);
    }
    return nKib;
}

inline double RssMib() { return static_cast<double>(StatusKib("VmRSS")) / 1024.0; }
inline double PeakRssMib() { return static_cast<double>(StatusKib("VmHWM")) / 1024.0; }

// Starts the peak ("VmHWM") again from the present RSS, so that it tells the
// peak of what runs from now on; false where the kernel refuses.
inline bool ResetPeakRss() {
    std::FILE* pFile = std::fopen("/proc/self/clear_refs", "w");
    if (pFile == nullptr) {
        return false;
    }
    const bool bWritten = std::fputs("5", pFile) >= 0;
    return std::fclose(pFile) == 0 && bWritten;
}

}  // namespace orvo_test

#endif  // ORVO_TESTS_SUPPORT_PROCESS_MEMORY_H
