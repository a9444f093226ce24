// Calls into the host's callbacks through their process-wide copies. A copy
// that is still null (before the first Init) makes the call a no-op.
#ifndef ORVO_SUPPORT_HOST_CALLS_H
#define ORVO_SUPPORT_HOST_CALLS_H

#include <atomic>
#include <cstdint>

#include "HostInterface.h"

// The copies (defined with the other process-wide objects in
// plugin/ProcessState.cpp): written by every Init, never cleared; each is one
// atomic pointer, so an Init may replace them while others call them.
extern std::atomic<PFN_HOST_LOG> g_pfnLog;
extern std::atomic<PFN_HOST_TRACE> g_pfnTrace;
extern std::atomic<PFN_HOST_DELIVER> g_pfnDeliver;

// The format and its arguments reach the host unchanged, as printf takes them.
template <typename... Args>
inline void HostLog(int iLevel, const char* szFormat, Args... args) {
    PFN_HOST_LOG pfn = g_pfnLog.load(std::memory_order_acquire);
    if (pfn != nullptr) {
        pfn(iLevel, szFormat, args...);
    }
}

inline void HostTrace(const char* szText, int iLen) {
    PFN_HOST_TRACE pfn = g_pfnTrace.load(std::memory_order_acquire);
    if (pfn != nullptr) {
        pfn(szText, iLen);
    }
}

inline void HostDeliver(const void* lpData, int iLen) {
    PFN_HOST_DELIVER pfn = g_pfnDeliver.load(std::memory_order_acquire);
    if (pfn != nullptr) {
        pfn(lpData, iLen);
    }
}

// A text for a "%s": the host's printf must never see a null.
inline const char* TextOrEmpty(const char* szText) { return szText != nullptr ? szText : ""; }

// The log texts print addresses with "0x%x", which takes an unsigned int;
// on a 64-bit build that is the address's low 32 bits.
inline unsigned int PtrLogArg(const void* p) { return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(p)); }

#endif  // ORVO_SUPPORT_HOST_CALLS_H
