#include "GbkCodec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace orvo_win32 {
namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr const char* kUtf16 = "UTF-16BE";
#else
constexpr const char* kUtf16 = "UTF-16LE";
#endif
constexpr const char* kGbk = "GBK";

// One descriptor per direction for the whole process, used under its mutex.
// Opening and closing a descriptor per call loads and unloads the converter
// module each time, and those loads race inside the dynamic loader when
// threads convert at once; a descriptor that stays open keeps it loaded.
class CSharedIconv {
public:
    CSharedIconv(const char* szTo, const char* szFrom) : m_cd(iconv_open(szTo, szFrom)) {}
    CSharedIconv(const CSharedIconv&) = delete;
    CSharedIconv& operator=(const CSharedIconv&) = delete;

    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    std::mutex& Mutex() { return m_mutex; }

    // Starts a conversion from the initial shift state.
    void Reset_locked() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

    // Converts as far as it can; false at a unit it cannot convert (or cut
    // short), with pIn left at that unit.
    bool Run_locked(char*& pIn, std::size_t& nInLeft, char*& pOut, std::size_t& nOutLeft) {
        return iconv(m_cd, &pIn, &nInLeft, &pOut, &nOutLeft) != static_cast<std::size_t>(-1);
    }

private:
    iconv_t m_cd;
    std::mutex m_mutex;
};

// Never destroyed: converters may run while the process exits.
CSharedIconv& GbkToUtf16Converter() {
    static CSharedIconv* s_pConv = new CSharedIconv(kUtf16, kGbk);
    return *s_pConv;
}

CSharedIconv& Utf16ToGbkConverter() {
    static CSharedIconv* s_pConv = new CSharedIconv(kGbk, kUtf16);
    return *s_pConv;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

bool GbkToUtf16(const char* pSrc, std::size_t nLen, std::u16string& out) {
    CSharedIconv& conv = GbkToUtf16Converter();
    if (!conv.Ok()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(conv.Mutex());
    conv.Reset_locked();
    // One GBK byte or byte pair gives one UTF-16 unit, so nLen units suffice.
    out.assign(nLen, u'\0');
    char* pIn = const_cast<char*>(pSrc);
    std::size_t nInLeft = nLen;
    char* pOut = reinterpret_cast<char*>(&out[0]);
    std::size_t nOutLeft = nLen * sizeof(char16_t);
    while (nInLeft > 0) {
        if (conv.Run_locked(pIn, nInLeft, pOut, nOutLeft)) {
            break;
        }
        if ((errno != EILSEQ && errno != EINVAL) || nOutLeft < sizeof(char16_t)) {
            return false;
        }
        const char16_t cMark = u'?';
        std::memcpy(pOut, &cMark, sizeof(cMark));
        pOut += sizeof(cMark);
        nOutLeft -= sizeof(cMark);
        ++pIn;
        --nInLeft;
    }
    out.resize(nLen - nOutLeft / sizeof(char16_t));
    return true;
}

bool Utf16ToGbk(const char16_t* pSrc, std::size_t nLen, char cDefault, std::string& out, bool* pUsedDefault) {
    CSharedIconv& conv = Utf16ToGbkConverter();
    if (!conv.Ok()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(conv.Mutex());
    conv.Reset_locked();
    // A unit gives at most two GBK bytes.
    out.assign(nLen * 2, '\0');
    char* pIn = reinterpret_cast<char*>(const_cast<char16_t*>(pSrc));
    std::size_t nInLeft = nLen * sizeof(char16_t);
    char* pOut = &out[0];
    std::size_t nOutLeft = out.size();
    while (nInLeft > 0) {
        if (conv.Run_locked(pIn, nInLeft, pOut, nOutLeft)) {
            break;
        }
        if ((errno != EILSEQ && errno != EINVAL) || nOutLeft < 1 || nInLeft < sizeof(char16_t)) {
            return false;
        }
        // Skip the whole character: a surrogate pair, or one unit.
        char16_t units[2] = {0, 0};
        std::memcpy(&units[0], pIn, sizeof(char16_t));
        std::size_t nSkip = sizeof(char16_t);
        if (IsHighSurrogate(units[0]) && nInLeft >= 2 * sizeof(char16_t)) {
            std::memcpy(&units[1], pIn + sizeof(char16_t), sizeof(char16_t));
            if (IsLowSurrogate(units[1])) {
                nSkip *= 2;
            }
        }
        *pOut++ = cDefault;
        --nOutLeft;
        pIn += nSkip;
        nInLeft -= nSkip;
        if (pUsedDefault != nullptr) {
            *pUsedDefault = true;
        }
    }
    out.resize(out.size() - nOutLeft);
    return true;
}

}  // namespace orvo_win32
