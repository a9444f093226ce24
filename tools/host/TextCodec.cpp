#include "tools/host/TextCodec.h"

#include "platform/win32/IconvConverter.h"

namespace orvo_host {

using orvo_win32::GbkToUtf8Converter;
using orvo_win32::Utf8ToGbkConverter;

// A held converter also keeps the code-page module loaded for the plug-in's
// own conversions.
void PrepareTextCodec() {
    GbkToUtf8Converter();
    Utf8ToGbkConverter();
}

std::string GbkToUtf8(const std::string& gbk) {
    std::string out;
    if (!GbkToUtf8Converter().Convert(gbk, true, &out)) {
        return gbk;
    }
    return out;
}

bool Utf8ToGbk(const std::string& utf8, std::string* pGbk) { return Utf8ToGbkConverter().Convert(utf8, false, pGbk); }

bool IsWellFormedUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        unsigned int cp = 0;
        unsigned int iMin = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
            iMin = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
            iMin = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
            iMin = 0x10000;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < iMin || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace orvo_host
