// GetModuleFileNameA for the running executable, from /proc/self/exe. As on
// Windows, a path that does not fit is cut to nSize - 1 characters and
// NUL-ended, the result is then nSize and the last error
// ERROR_INSUFFICIENT_BUFFER. A failed readlink leaves its errno as the last
// error.
#include "WinModule.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "WinCodePage.h"

namespace {

constexpr std::size_t kMaxPath = 1 << 16;

bool ReadSelfExe(std::string& path) {
    for (std::size_t nSize = 256; nSize <= kMaxPath; nSize *= 2) {
        path.assign(nSize, '\0');
        ssize_t n = readlink("/proc/self/exe", &path[0], nSize);
        if (n < 0) {
            return false;
        }
        if (static_cast<std::size_t>(n) < nSize) {
            path.resize(static_cast<std::size_t>(n));
            return true;
        }
    }
    errno = ENAMETOOLONG;
    return false;
}

}  // namespace

unsigned long GetModuleFileNameA(void* hModule, char* szFileName, unsigned long nSize) {
    // Only the process's own executable is known here.
    if (hModule != nullptr || szFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    try {
        std::string path;
        if (!ReadSelfExe(path)) {
            SetLastError(static_cast<unsigned long>(errno));
            return 0;
        }
        if (path.size() < nSize) {
            std::memcpy(szFileName, path.c_str(), path.size() + 1);
            return static_cast<unsigned long>(path.size());
        }
        std::memcpy(szFileName, path.data(), nSize - 1);
        szFileName[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    } catch (...) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}
