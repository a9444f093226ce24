// What the fuzz targets share beyond tests/support: a host log that formats
// every line, and an abort that libFuzzer reports as a finding.
#ifndef ORVO_FUZZ_FUZZ_WORK_OBJECT_H
#define ORVO_FUZZ_FUZZ_WORK_OBJECT_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "PublishedRecords.h"
#include "config/AccessOrvoConfigImpl.h"
#include "core/AccessOrvoImpl.h"
#include "r7sdk.h"
#include "support/HostCalls.h"
#include "tests/support/ImplProbe.h"

namespace orvo_fuzz {

inline void Check(bool bHolds) {
    if (!bHolds) {
        std::abort();
    }
}

// Formats every log line as the host would, so that a wrong argument for a
// format shows.
inline int FormattingLog(int, const char* szFormat, ...) {
    char szLine[8192];
    va_list args;
    va_start(args, szFormat);
    std::vsnprintf(szLine, sizeof(szLine), szFormat, args);
    va_end(args);
    return 0;
}

inline void InstallFormattingLog() { g_pfnLog.store(&FormattingLog); }

}  // namespace orvo_fuzz

#endif  // ORVO_FUZZ_FUZZ_WORK_OBJECT_H
