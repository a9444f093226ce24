#include "GbkCodec.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "IconvConverter.h"

namespace orvo_win32 {
namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr const char* kUtf16 = "UTF-16BE";
#else
constexpr const char* kUtf16 = "UTF-16LE";
#endif
constexpr const char* kGbk = "GBK";

CIconvConverter& GbkToUtf16Converter() {
    static CModuleConverter s_conv(kUtf16, kGbk);
    return s_conv.Converter();
}

CIconvConverter& Utf16ToGbkConverter() {
    static CModuleConverter s_conv(kGbk, kUtf16);
    return s_conv.Converter();
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

bool GbkToUtf16(const char* pSrc, std::size_t nLen, std::u16string& out) {
    CIconvConverter& conv = GbkToUtf16Converter();
    std::lock_guard<std::mutex> lock(conv.Mutex());
    if (!conv.Ok_locked()) {
        return false;
    }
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
    CIconvConverter& conv = Utf16ToGbkConverter();
    std::lock_guard<std::mutex> lock(conv.Mutex());
    if (!conv.Ok_locked()) {
        return false;
    }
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
