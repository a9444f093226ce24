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

}  // namespace orvo_host
