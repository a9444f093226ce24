// IsUtf8 against a model of its byte walk, with an explicit length over a
// buffer that ends exactly there and with the NUL-ended form; the converters
// over any bytes: their UTF-8 is valid, and a text that came from the local
// code page goes there and back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzWorkObject.h"
#include "messaging/TextHelpers.h"

using orvo_fuzz::Check;

namespace {

bool ModelIsUtf8(const unsigned char* p, size_t n) {
    int nMore = 0;
    bool bAscii = true;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        if (c >= 0x80) bAscii = false;
        if (nMore > 0) {
            if ((c & 0xC0) != 0x80) return false;
            --nMore;
        } else if (c < 0x80) {
        } else if (c >= 0xC0 && c <= 0xDF) {
            nMore = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            nMore = 2;
        } else if (c >= 0xF0 && c <= 0xF7) {
            nMore = 3;
        } else if (c >= 0xF8 && c <= 0xFB) {
            nMore = 4;
        } else if (c >= 0xFC && c <= 0xFD) {
            nMore = 5;
        } else {
            return false;
        }
    }
    return nMore == 0 && !bAscii;
}

// Well-formed UTF-8 in the strict sense: shortest forms, no surrogates,
// nothing above U+10FFFF.
bool StrictUtf8(const std::string& s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size();
    for (size_t i = 0; i < n;) {
        unsigned c = p[i];
        size_t nMore;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            nMore = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            nMore = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            nMore = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= nMore; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        if ((nMore == 2 && cp < 0x800) || (nMore == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += nMore + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) {
        return 0;
    }
    if (size > 0) {
        char* pExact = new char[size];
        std::memcpy(pExact, data, size);
        Check(IsUtf8(pExact, static_cast<unsigned>(size)) == ModelIsUtf8(data, size));
        delete[] pExact;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* sz = text.c_str();
    Check(IsUtf8(sz, 0) == ModelIsUtf8(reinterpret_cast<const unsigned char*>(sz), std::strlen(sz)));

    // From the local code page: valid UTF-8, and back again unchanged.
    std::string utf8 = AnsiToUtf8(sz);
    Check(StrictUtf8(utf8));
    Check(AnsiToUtf8(Utf8ToAnsi(utf8.c_str()).c_str()) == utf8);
    int iErr = 0;
    Check(AnsiToUtf8Ex(sz, &iErr) == utf8);

    // From UTF-8, whatever the bytes: a text of the local code page that
    // itself converts to valid UTF-8.
    std::string ansi = Utf8ToAnsi(sz);
    Check(ansi == Utf8ToAnsiStr(text.substr(0, std::strlen(sz))));
    Check(StrictUtf8(AnsiToUtf8(ansi.c_str())));
    std::u16string wide = Utf8ToWide(sz);
    Check(wide.find(u'\0') == std::u16string::npos);
    iErr = 0;
    Check(StrictUtf8(WideToUtf8(wide.c_str(), &iErr)));
    return 0;
}
