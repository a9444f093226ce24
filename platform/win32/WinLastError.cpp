// The last error of the Windows stand-ins, one per thread as on Windows.
#include "WinCodePage.h"

namespace {
thread_local unsigned long t_ulLastError = 0;
}

unsigned long GetLastError() { return t_ulLastError; }

void SetLastError(unsigned long code) { t_ulLastError = code; }
