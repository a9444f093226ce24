#include "tools/host/TextCodec.h"

#include "platform/win32/IconvConverter.h"
#include "platform/win32/Utf8Codec.h"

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

// The codec turns every ill-formed part into U+FFFD, so only well-formed
// text comes back byte for byte.
bool IsWellFormedUtf8(const std::string& s) {
    std::u16string wide;
    orvo_win32::Utf8ToUtf16(reinterpret_cast<const unsigned char*>(s.data()), s.size(), wide);
    std::string back;
    orvo_win32::Utf16ToUtf8(wide.data(), wide.size(), back);
    return back == s;
}

}  // namespace orvo_host
