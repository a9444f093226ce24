// One iconv descriptor for a pair of encodings, open for the whole process
// and used under its own mutex. Opening and closing a descriptor per call
// loads and unloads the converter module each time, and those loads race
// inside the dynamic loader when threads convert at once; a descriptor that
// stays open keeps the module loaded. The code-page stand-in, the tools and
// the tests all convert through these.
#ifndef ORVO_PLATFORM_WIN32_ICONV_CONVERTER_H
#define ORVO_PLATFORM_WIN32_ICONV_CONVERTER_H

#include <iconv.h>

#include <cstddef>
#include <mutex>
#include <string>

namespace orvo_win32 {

class CIconvConverter {
public:
    CIconvConverter(const char* szTo, const char* szFrom);
    CIconvConverter(const CIconvConverter&) = delete;
    CIconvConverter& operator=(const CIconvConverter&) = delete;

    // False when iconv could not open the pair.
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    std::mutex& Mutex() { return m_mutex; }

    // Starts a conversion from the initial shift state.
    void Reset_locked();
    // Converts as far as it can; false at a unit it cannot convert (or cut
    // short), with pIn left at that unit and errno telling which.
    bool Run_locked(char*& pIn, std::size_t& nInLeft, char*& pOut, std::size_t& nOutLeft);

    // The whole text, under the lock. At a sequence that does not convert
    // (or is cut short at the end): bSubstitute puts '?' for its first byte
    // and goes on after it; otherwise the conversion gives up. False when it
    // gave up or the pair is not open; *pOut is written only on success.
    bool Convert(const std::string& in, bool bSubstitute, std::string* pOut);

private:
    iconv_t m_cd;
    std::mutex m_mutex;
};

// The process-wide converters between GBK and UTF-8, opened on first use and
// never closed: a thread may still convert while the process exits.
CIconvConverter& GbkToUtf8Converter();
CIconvConverter& Utf8ToGbkConverter();

}  // namespace orvo_win32

#endif  // ORVO_PLATFORM_WIN32_ICONV_CONVERTER_H
