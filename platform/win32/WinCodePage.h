// Stand-in for the Windows code-page calls, over iconv. The local code page
// (CP_ACP) is GBK, code page 936. UTF-16 text is char16_t.
//
// As on Windows: with an output size of 0 the result is the length the
// output needs (its NUL included when the input length is -1); the whole
// input is converted; 0 means failure and GetLastError tells why. Malformed
// UTF-8 becomes U+FFFD and a character GBK lacks becomes '?', both without
// an error.
#ifndef ORVO_PLATFORM_WIN_CODE_PAGE_H
#define ORVO_PLATFORM_WIN_CODE_PAGE_H

constexpr unsigned int CP_ACP = 0;
constexpr unsigned int CP_UTF8 = 65001;

constexpr unsigned long ERROR_INSUFFICIENT_BUFFER = 122;
constexpr unsigned long ERROR_INVALID_PARAMETER = 87;
constexpr unsigned long ERROR_NO_UNICODE_TRANSLATION = 1113;

// srcLen -1: the input ends at its NUL, which is converted too.
int MultiByteToWideChar(unsigned int codePage, unsigned long flags, const char* src, int srcLen, char16_t* dst,
                        int dstLen);
int WideCharToMultiByte(unsigned int codePage, unsigned long flags, const char16_t* src, int srcLen, char* dst,
                        int dstLen, const char* defaultChar, int* usedDefaultChar);

// The calling thread's last error.
unsigned long GetLastError();
void SetLastError(unsigned long code);

#endif  // ORVO_PLATFORM_WIN_CODE_PAGE_H
