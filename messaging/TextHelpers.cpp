#include "messaging/TextHelpers.h"

#include <cstring>
#include <vector>

#include "platform/win32/WinCodePage.h"

namespace {

void SetErr(int* pErr) {
    if (pErr != nullptr) {
        *pErr = static_cast<int>(GetLastError());
    }
}

// A failed length query still gets a one-unit buffer, which stays zeroed: the
// converters without a failure test then give an empty result. A length of 0
// is not passed on, as that would ask for the length again.
size_t BufferUnits(int iLen) { return static_cast<size_t>(iLen > 0 ? iLen : 0) + 1; }

}  // namespace

std::u16string AnsiToWide(const char* szText, int* pErr) {
    int iLen = MultiByteToWideChar(CP_ACP, 0, szText, -1, nullptr, 0);
    if (iLen <= 0) {
        SetErr(pErr);
        return std::u16string();
    }
    std::vector<char16_t> buf(BufferUnits(iLen), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, szText, -1, buf.data(), iLen) <= 0) {
        SetErr(pErr);
        return std::u16string();
    }
    return std::u16string(buf.data());
}

std::string WideToAnsi(const char16_t* szText) {
    int iLen = WideCharToMultiByte(CP_ACP, 0, szText, -1, nullptr, 0, nullptr, nullptr);
    std::vector<char> buf(BufferUnits(iLen), '\0');
    if (iLen > 0) {
        WideCharToMultiByte(CP_ACP, 0, szText, -1, buf.data(), iLen, nullptr, nullptr);
    }
    return std::string(buf.data());
}

std::string WideToUtf8(const char16_t* szText, int* pErr) {
    int iLen = WideCharToMultiByte(CP_UTF8, 0, szText, -1, nullptr, 0, nullptr, nullptr);
    if (iLen <= 0) {
        SetErr(pErr);
        return std::string();
    }
    std::vector<char> buf(BufferUnits(iLen), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, szText, -1, buf.data(), iLen, nullptr, nullptr) <= 0) {
        SetErr(pErr);
        return std::string();
    }
    return std::string(buf.data());
}

std::u16string Utf8ToWide(const char* szText) {
    int iLen = MultiByteToWideChar(CP_UTF8, 0, szText, -1, nullptr, 0);
    std::vector<char16_t> buf(BufferUnits(iLen), u'\0');
    if (iLen > 0) {
        MultiByteToWideChar(CP_UTF8, 0, szText, -1, buf.data(), iLen);
    }
    return std::u16string(buf.data());
}

std::string AnsiToUtf8Ex(const char* szText, int* pErr) {
    int iLocalErr = 0;
    if (pErr == nullptr) {
        pErr = &iLocalErr;
    }
    std::u16string wide = AnsiToWide(szText, pErr);
    if (*pErr != 0) {
        return std::string();
    }
    return WideToUtf8(wide.c_str(), pErr);
}

std::string AnsiToUtf8(const char* szText) {
    int iErr = 0;
    return AnsiToUtf8Ex(szText, &iErr);
}

std::string Utf8ToAnsi(const char* szText) { return WideToAnsi(Utf8ToWide(szText).c_str()); }

std::string Utf8ToAnsiStr(const std::string& strText) { return Utf8ToAnsi(strText.c_str()); }

bool IsUtf8(const char* szText, unsigned int uLen) {
    if (szText == nullptr) {
        return false;
    }
    size_t nLen = uLen != 0 ? uLen : std::strlen(szText);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(szText);
    int iExpected = 0;
    bool bAllAscii = true;
    for (size_t i = 0; i < nLen; ++i) {
        unsigned char c = p[i];
        if (c >= 0x80) {
            bAllAscii = false;
        }
        if (iExpected > 0) {
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            --iExpected;
        } else if (c < 0x80) {
            continue;
        } else if (c >= 0xC0 && c <= 0xDF) {
            iExpected = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            iExpected = 2;
        } else if (c >= 0xF0 && c <= 0xF7) {
            iExpected = 3;
        } else if (c >= 0xF8 && c <= 0xFB) {
            iExpected = 4;
        } else if (c >= 0xFC && c <= 0xFD) {
            iExpected = 5;
        } else {
            return false;  // 0x80-0xBF as a lead byte, 0xFE, 0xFF
        }
    }
    return iExpected == 0 && !bAllAscii;
}

char* TrimSpace(char* szBuf) {
    if (szBuf == nullptr || szBuf[0] == '\0') {
        return szBuf;
    }
    size_t nEnd = std::strlen(szBuf);
    while (nEnd > 0 && szBuf[nEnd - 1] == ' ') {
        --nEnd;
    }
    szBuf[nEnd] = '\0';
    size_t nLead = 0;
    while (szBuf[nLead] == ' ') {
        ++nLead;
    }
    if (nLead > 0) {
        std::memmove(szBuf, szBuf + nLead, nEnd - nLead + 1);
    }
    return szBuf;
}
