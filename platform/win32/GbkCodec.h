// GBK (code page 936) to and from UTF-16, over iconv, replacing what cannot
// be converted instead of failing, as the Windows converter does without
// flags:
// - a GBK byte that starts no valid character, or a lead byte cut short at
//   the end of the input, becomes '?' and the conversion goes on after it;
// - a character GBK lacks, and a lone surrogate, becomes the default byte
//   ('?' unless the caller gives another), and *pUsedDefault is set.
// Neither reads past the length it is given. False only when iconv cannot
// be opened, or once the module's converters are closed (at its unload).
#ifndef ORVO_PLATFORM_WIN32_GBKCODEC_H
#define ORVO_PLATFORM_WIN32_GBKCODEC_H

#include <cstddef>
#include <string>

namespace orvo_win32 {

bool GbkToUtf16(const char* pSrc, std::size_t nLen, std::u16string& out);
bool Utf16ToGbk(const char16_t* pSrc, std::size_t nLen, char cDefault, std::string& out, bool* pUsedDefault);

}  // namespace orvo_win32

#endif  // ORVO_PLATFORM_WIN32_GBKCODEC_H
