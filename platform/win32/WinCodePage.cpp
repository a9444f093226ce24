// MultiByteToWideChar and WideCharToMultiByte for CP_ACP (GBK) and CP_UTF8.
// The whole input is converted first, then either its length is returned
// (output size 0) or it is copied out whole; a buffer too small gets nothing.
// Flags are not read: the plug-in passes none, and without flags nothing in
// the input is an error (see Utf8Codec.h, GbkCodec.h).
#include "WinCodePage.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "GbkCodec.h"
#include "Utf8Codec.h"

namespace {

constexpr unsigned long ERROR_NOT_ENOUGH_MEMORY = 8;

bool KnownCodePage(unsigned int codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

template <class TChar>
bool ValidArguments(const void* src, int srcLen, const TChar* dst, int dstLen) {
    return src != nullptr && (srcLen > 0 || srcLen == -1) && dstLen >= 0 && (dstLen == 0 || dst != nullptr);
}

// The input's length in units; -1 means up to and with its NUL.
template <class TChar>
std::size_t InputLength(const TChar* src, int srcLen) {
    if (srcLen != -1) {
        return static_cast<std::size_t>(srcLen);
    }
    std::size_t n = 0;
    while (src[n] != TChar(0)) {
        ++n;
    }
    return n + 1;
}

int Fail(unsigned long code) {
    SetLastError(code);
    return 0;
}

template <class TString>
int CopyOut(const TString& converted, typename TString::value_type* dst, int dstLen) {
    if (converted.size() > static_cast<std::size_t>(INT_MAX)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const int iNeeded = static_cast<int>(converted.size());
    if (dstLen == 0) {
        return iNeeded;
    }
    if (dstLen < iNeeded) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(dst, converted.data(), converted.size() * sizeof(typename TString::value_type));
    return iNeeded;
}

}  // namespace

int MultiByteToWideChar(unsigned int codePage, unsigned long, const char* src, int srcLen, char16_t* dst, int dstLen) {
    if (!KnownCodePage(codePage) || !ValidArguments(src, srcLen, dst, dstLen)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    try {
        const std::size_t nLen = InputLength(src, srcLen);
        std::u16string wide;
        if (codePage == CP_UTF8) {
            orvo_win32::Utf8ToUtf16(reinterpret_cast<const unsigned char*>(src), nLen, wide);
        } else if (!orvo_win32::GbkToUtf16(src, nLen, wide)) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        return CopyOut(wide, dst, dstLen);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

int WideCharToMultiByte(unsigned int codePage, unsigned long, const char16_t* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, int* usedDefaultChar) {
    if (!KnownCodePage(codePage) || !ValidArguments(src, srcLen, dst, dstLen)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // As on Windows: UTF-8 has no default character to use or report.
    if (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefaultChar != nullptr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    try {
        const std::size_t nLen = InputLength(src, srcLen);
        std::string narrow;
        bool bUsedDefault = false;
        if (codePage == CP_UTF8) {
            orvo_win32::Utf16ToUtf8(src, nLen, narrow);
        } else {
            const char cDefault = defaultChar != nullptr && *defaultChar != '\0' ? *defaultChar : '?';
            if (!orvo_win32::Utf16ToGbk(src, nLen, cDefault, narrow, &bUsedDefault)) {
                return Fail(ERROR_INVALID_PARAMETER);
            }
        }
        const int iResult = CopyOut(narrow, dst, dstLen);
        if (iResult > 0 && usedDefaultChar != nullptr) {
            *usedDefaultChar = bUsedDefault ? 1 : 0;
        }
        return iResult;
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}
