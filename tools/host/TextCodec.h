// Conversion between the plug-in's local code page (GBK) and the terminal's
// UTF-8, done with iconv so the host needs nothing of the plug-in's own.
#ifndef ORVO_HOST_TEXT_CODEC_H
#define ORVO_HOST_TEXT_CODEC_H

#include <string>

namespace orvo_host {

// Opens the converters; the host calls it before it starts any thread.
void PrepareTextCodec();

// A byte sequence that does not convert becomes '?', so a broken line still
// shows what it can.
std::string GbkToUtf8(const std::string& gbk);

// False when the text holds a character that GBK cannot carry or is not
// UTF-8; the host then refuses the value instead of sending a mangled one.
bool Utf8ToGbk(const std::string& utf8, std::string* pGbk);

// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing past U+10FFFF. Lets the host say that a text is in
// another encoding rather than that GBK cannot carry it.
bool IsWellFormedUtf8(const std::string& s);

}  // namespace orvo_host

#endif  // ORVO_HOST_TEXT_CODEC_H
