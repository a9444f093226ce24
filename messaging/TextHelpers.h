// Text helpers shared by the back-office operations and the start-up stage.
//
// Configuration entries, log texts and tables are in the local code page
// (CP_ACP, GBK); message bodies are UTF-8. Every conversion between the two
// passes through UTF-16 and goes through the system converters with no flags,
// so malformed bytes and unmappable characters are replaced, not reported.
//
// pErr: owned by the caller and set to 0 beforehand; written only when a
// conversion fails, with the thread's last system error.
//
// No helper keeps state: all of them may run on any thread at once.
#ifndef ORVO_MESSAGING_TEXT_HELPERS_H
#define ORVO_MESSAGING_TEXT_HELPERS_H

#include <string>

std::u16string AnsiToWide(const char* szText, int* pErr);
std::string WideToAnsi(const char16_t* szText);
std::string WideToUtf8(const char16_t* szText, int* pErr);
std::u16string Utf8ToWide(const char* szText);

// Empty when pErr is not 0 after the first step, also when it was not 0 on entry.
std::string AnsiToUtf8Ex(const char* szText, int* pErr);
// A failure shows only as an empty result.
std::string AnsiToUtf8(const char* szText);
std::string Utf8ToAnsi(const char* szText);
std::string Utf8ToAnsiStr(const std::string& strText);

// True only for a text that follows the lead-and-continuation pattern of
// UTF-8 (six-byte form, overlong forms pass) and holds a byte of 0x80 or
// above: empty and pure-ASCII texts are not UTF-8. uLen 0: up to the NUL.
bool IsUtf8(const char* szText, unsigned int uLen);

// Trims spaces (0x20 only) at both ends, in place; returns szBuf.
char* TrimSpace(char* szBuf);

#endif  // ORVO_MESSAGING_TEXT_HELPERS_H
