// Stand-in for GetModuleFileNameA: with a null module, the path of the
// running executable (from /proc/self/exe). Returns the characters written
// without the NUL, 0 on failure (GetLastError tells why); a path longer than
// the buffer is cut and NUL-ended, as on Windows.
#ifndef ORVO_PLATFORM_WIN_MODULE_H
#define ORVO_PLATFORM_WIN_MODULE_H

unsigned long GetModuleFileNameA(void* hModule, char* szFileName, unsigned long nSize);

#endif  // ORVO_PLATFORM_WIN_MODULE_H
