// One iconv descriptor for a pair of encodings, open for the whole life of
// the module that holds it and used under its own mutex. Opening and closing
// a descriptor per call loads and unloads the converter module each time,
// and those loads race inside the dynamic loader when threads convert at
// once; a descriptor that stays open keeps the module loaded. The code-page
// stand-in, the tools and the tests all convert through these.
#ifndef ORVO_PLATFORM_WIN32_ICONV_CONVERTER_H
#define ORVO_PLATFORM_WIN32_ICONV_CONVERTER_H

#include <iconv.h>

#include <cstddef>
#include <mutex>
#include <new>
#include <string>

namespace orvo_win32 {

class CIconvConverter {
public:
    CIconvConverter(const char* szTo, const char* szFrom);
    CIconvConverter(const CIconvConverter&) = delete;
    CIconvConverter& operator=(const CIconvConverter&) = delete;

    // Closes the descriptor, if open.
    ~CIconvConverter();

    // False when iconv could not open the pair, or after Close.
    bool Ok_locked() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    std::mutex& Mutex() { return m_mutex; }

    // Closes the descriptor once no conversion runs; every conversion after
    // it fails.
    void Close();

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

// A converter for the whole module: opened on its first use, closed when the
// module that holds it unloads (its static objects are destroyed) or the
// process exits, so a host that loads and unloads the plug-in again and
// again keeps no descriptor of an unloaded copy. The converter itself is
// never destroyed: a thread still converting while the process exits finds
// it closed and fails, instead of using a freed descriptor.
class CModuleConverter {
public:
    CModuleConverter(const char* szTo, const char* szFrom) : m_pConv(new (m_storage) CIconvConverter(szTo, szFrom)) {}
    CModuleConverter(const CModuleConverter&) = delete;
    CModuleConverter& operator=(const CModuleConverter&) = delete;
    ~CModuleConverter() { m_pConv->Close(); }

    CIconvConverter& Converter() { return *m_pConv; }

private:
    alignas(CIconvConverter) unsigned char m_storage[sizeof(CIconvConverter)];
    CIconvConverter* m_pConv;
};

// The module's converters between GBK and UTF-8 (CModuleConverter).
CIconvConverter& GbkToUtf8Converter();
CIconvConverter& Utf8ToGbkConverter();

}  // namespace orvo_win32

#endif  // ORVO_PLATFORM_WIN32_ICONV_CONVERTER_H
