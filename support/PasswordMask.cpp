#include "support/PasswordMask.h"

#include <cstring>

namespace {

const char kMask[] = "******";
const char kKeyword[] = "password";
const size_t kKeywordLen = sizeof(kKeyword) - 1;

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContainsKeyword(const char* p, size_t n) {
    if (n < kKeywordLen) {
        return false;
    }
    for (size_t i = 0; i + kKeywordLen <= n; ++i) {
        size_t k = 0;
        while (k < kKeywordLen && LowerAscii(p[i + k]) == kKeyword[k]) {
            ++k;
        }
        if (k == kKeywordLen) {
            return true;
        }
    }
    return false;
}

// From just after an opening quote: the index of the closing quote, or n
// when the string does not end. A backslash always takes the next byte with
// it, so \\" ends the string and \" does not.
size_t FindStringEnd(const char* p, size_t i, size_t n) {
    while (i < n) {
        if (p[i] == '\\') {
            i += 2;
        } else if (p[i] == '"') {
            return i;
        } else {
            ++i;
        }
    }
    return n;
}

size_t SkipSpace(const char* p, size_t i, size_t n) {
    while (i < n && IsJsonSpace(p[i])) {
        ++i;
    }
    return i;
}

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

}  // namespace

std::string MaskPasswordValues(const char* pText, size_t nLen) {
    if (pText == nullptr || nLen == 0) {
        return std::string();
    }
    // Most bodies hold no such member: copy them without scanning tokens.
    if (!ContainsKeyword(pText, nLen)) {
        return std::string(pText, nLen);
    }

    std::string out;
    out.reserve(nLen);
    size_t i = 0;
    while (i < nLen) {
        if (pText[i] != '"') {
            out.push_back(pText[i++]);
            continue;
        }
        // A string token: a member name when a colon follows it.
        size_t nameEnd = FindStringEnd(pText, i + 1, nLen);
        if (nameEnd >= nLen) {
            out.append(pText + i, nLen - i);
            break;
        }
        size_t afterName = nameEnd + 1;
        out.append(pText + i, afterName - i);
        size_t colon = SkipSpace(pText, afterName, nLen);
        if (colon >= nLen || pText[colon] != ':' || !ContainsKeyword(pText + i + 1, nameEnd - i - 1)) {
            i = afterName;
            continue;
        }
        size_t value = SkipSpace(pText, colon + 1, nLen);
        out.append(pText + afterName, value - afterName);
        if (value < nLen && pText[value] == '"') {
            size_t valueEnd = FindStringEnd(pText, value + 1, nLen);
            out.push_back('"');
            out.append(kMask);
            if (valueEnd >= nLen) {
                break;  // the secret runs to the end of the text
            }
            out.push_back('"');
            i = valueEnd + 1;
        } else if (value < nLen && IsNumberChar(pText[value])) {
            size_t valueEnd = value;
            while (valueEnd < nLen && IsNumberChar(pText[valueEnd])) {
                ++valueEnd;
            }
            out.append(kMask);
            i = valueEnd;
        } else {
            i = value;
        }
    }
    return out;
}
