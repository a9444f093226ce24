// Calls into the host's callbacks through their process-wide copies. A copy
// that is still null (before the first Init) makes the call a no-op.
#ifndef ORVO_PLUGIN_HOST_LOG_H
#define ORVO_PLUGIN_HOST_LOG_H

#include <cstdint>

#include "plugin/ProcessState.h"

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
inline const char* TextOrEmpty(const char* szText) {
    return szText != nullptr ? szText : "";
}

// The log texts print addresses with "0x%x", which takes an unsigned int;
// on a 64-bit build that is the address's low 32 bits.
inline unsigned int PtrLogArg(const void* p) {
    return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(p));
}

#endif  // ORVO_PLUGIN_HOST_LOG_H
