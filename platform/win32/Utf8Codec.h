// UTF-8 to and from UTF-16, replacing what cannot be converted instead of
// failing, as the Windows converter does without flags:
// - each maximal ill-formed part of the UTF-8 input (a bad byte, a form cut
//   short, an overlong form, an encoded surrogate, a value past U+10FFFF)
//   becomes one U+FFFD;
// - a lone surrogate in the UTF-16 input becomes U+FFFD.
// Neither reads past the length it is given.
#ifndef ORVO_PLATFORM_WIN32_UTF8CODEC_H
#define ORVO_PLATFORM_WIN32_UTF8CODEC_H

#include <cstddef>
#include <string>

namespace orvo_win32 {

void Utf8ToUtf16(const unsigned char* pSrc, std::size_t nLen, std::u16string& out);
void Utf16ToUtf8(const char16_t* pSrc, std::size_t nLen, std::string& out);

}  // namespace orvo_win32

#endif  // ORVO_PLATFORM_WIN32_UTF8CODEC_H
