#include "Utf8Codec.h"

namespace orvo_win32 {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The form a lead byte opens: its count of continuation bytes and the range
// the first of them must lie in (narrowed to keep out overlong forms,
// surrogates and values past U+10FFFF). Count -1: no lead byte.
struct tagLead {
    int iFollow;
    unsigned char uLow;
    unsigned char uHigh;
};

tagLead LeadOf(unsigned char b) {
    if (b < 0x80) return {0, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {-1, 0, 0};
}

void PutCodePoint(char32_t cp, std::u16string& out) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

}  // namespace

void Utf8ToUtf16(const unsigned char* pSrc, std::size_t nLen, std::u16string& out) {
    out.clear();
    out.reserve(nLen);
    std::size_t i = 0;
    while (i < nLen) {
        const unsigned char lead = pSrc[i++];
        tagLead form = LeadOf(lead);
        if (form.iFollow < 0) {
            out.push_back(kReplacement);
            continue;
        }
        char32_t cp = form.iFollow == 0 ? lead : lead & (0x3F >> form.iFollow);
        bool bWhole = true;
        for (int k = 0; k < form.iFollow; ++k) {
            unsigned char low = k == 0 ? form.uLow : 0x80;
            unsigned char high = k == 0 ? form.uHigh : 0xBF;
            if (i >= nLen || pSrc[i] < low || pSrc[i] > high) {
                bWhole = false;  // the byte that broke the form starts afresh
                break;
            }
            cp = (cp << 6) | (pSrc[i++] & 0x3F);
        }
        if (bWhole) {
            PutCodePoint(cp, out);
        } else {
            out.push_back(kReplacement);
        }
    }
}

void Utf16ToUtf8(const char16_t* pSrc, std::size_t nLen, std::string& out) {
    out.clear();
    out.reserve(nLen * 3);
    for (std::size_t i = 0; i < nLen; ++i) {
        char32_t cp = pSrc[i];
        if (IsHighSurrogate(pSrc[i]) && i + 1 < nLen && IsLowSurrogate(pSrc[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (pSrc[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(pSrc[i]) || IsLowSurrogate(pSrc[i])) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
}

}  // namespace orvo_win32
